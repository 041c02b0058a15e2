#pragma once
// The ASF writer filter: two inputs (audio, video) that take uncompressed
// samples at their start times, as a renderer does, and a file it writes in
// Windows Media form through the recording profile.
//
// The file is created empty by SetFileName; the recording starts when the
// graph leaves the stopped state and the file is finished when it stops.
// Threads: see EncodeSession; the filter's own state belongs to the thread
// that drives the graph.

#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "Lensix/graph/interfaces.h"
#include "Lensix/graph/renderer.h"
#include "Lensix/writer/encode_session.h"

namespace slatix::lensix {

class ConfigAsfWriter
{
public:
    static constexpr InterfaceId kId = InterfaceId::ConfigAsfWriter;
    virtual ~ConfigAsfWriter() = default;
    virtual HRESULT ConfigureFilterUsingProfile(const Profile& profile) = 0;
    virtual HRESULT GetCurrentProfile(Profile& out) = 0;
};

class AsfWriter;

class AsfWriterInput : public InputPin
{
public:
    AsfWriterInput(AsfWriter& writer, std::string name, bool video);
    HRESULT CheckMediaType(const MediaType& mt) override;
    HRESULT GetMediaType(int position, MediaType& out) override;
    HRESULT Receive(MediaSample& sample) override;
    HRESULT EndOfStream() override;
    bool IsVideo() const { return m_video; }

private:
    AsfWriter& m_writer;
    bool m_video;
};

class AsfWriter : public RendererFilter, public FileSinkFilter, public ConfigAsfWriter
{
public:
    static constexpr Guid kClassId = MakeGuid("7C23220E-55BB-11D3-8B16-00C04FB6BD3D");
    using SinkFactory = std::function<std::unique_ptr<MuxSink>()>;

    explicit AsfWriter(SinkFactory sinkFactory = MakeDefaultMuxSink);
    ~AsfWriter() override;

    int PinCount() override { return 2; }
    Pin* GetPin(int index) override;
    AsfWriterInput& AudioInput() { return m_audioIn; }
    AsfWriterInput& VideoInput() { return m_videoIn; }
    void* NonDelegatingQueryInterface(InterfaceId id) override;

    HRESULT Stop() override;
    HRESULT Pause() override;

    // FileSinkFilter: creates (truncates) the file now, so an unwritable name fails here.
    HRESULT SetFileName(const std::string& path, const MediaType* mt) override;
    HRESULT GetCurFile(std::string& path) override;
    // ConfigAsfWriter: only while stopped.
    HRESULT ConfigureFilterUsingProfile(const Profile& profile) override;
    HRESULT GetCurrentProfile(Profile& out) override;

    // The last recording's figures and result (S_OK: the file was written),
    // and the reason when it failed.
    EncodeStats LastStats() const;
    HRESULT LastResult() const { return m_lastResult; }
    std::string LastError() const { return m_lastError; }

private:
    friend class AsfWriterInput;
    HRESULT ReceiveSample(AsfWriterInput& pin, MediaSample& sample);
    void EndOfStreamOn(AsfWriterInput& pin);
    HRESULT StartSession();

    SinkFactory m_sinkFactory;
    AsfWriterInput m_audioIn;
    AsfWriterInput m_videoIn;
    std::string m_path;
    std::optional<Profile> m_profile;

    // Streaming threads use the session under a shared lock; the driving
    // thread replaces it under the exclusive lock, after BeginStop has woken
    // any thread waiting inside it.
    mutable std::shared_mutex m_sessionMutex;
    std::unique_ptr<EncodeSession> m_session;  // guarded by m_sessionMutex
    BitmapInfoHeader m_videoLayout;            // video streaming thread while running
    EncodeStats m_lastStats;                   // guarded by m_sessionMutex
    HRESULT m_lastResult = S_FALSE;
    std::string m_lastError;
    std::mutex m_eosMutex;
    int m_endOfStreams = 0;  // guarded by m_eosMutex
};

}  // namespace slatix::lensix
