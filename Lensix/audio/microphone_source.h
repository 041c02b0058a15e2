#pragma once
// CAudioMicrophoneVCam: the push source that delivers the default microphone
// as 16-bit PCM at the input's own rate and channel count. A capture thread
// takes the device's packets as they come (woken by the device, or polling
// every millisecond when it cannot tell) into a 1 MiB accumulation buffer; each
// sample takes everything gathered since the previous one and is stamped from
// the amount of data (first packet and discontinuities from the stream time).
//
// Threads: the thread driving the graph (Pause, Run, state changes), the
// pin's streaming thread (OnThreadCreate, FillBuffer, the wait in Inactive)
// and the capture thread. Lock order: packet lock, then buffer lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Lensix/audio/capture_device.h"
#include "Lensix/graph/interfaces.h"
#include "Lensix/graph/pin_category.h"
#include "Lensix/graph/source.h"

namespace slatix::lensix {

class CAudioMicrophoneVCam;

struct CaptureStatistics
{
    int reads = 0;
    int discontinuities = 0;
    int overflows = 0;
    std::int64_t totalFrames = 0;
};

// "v. 0.4.6 total reads %d total discontinuities %d,  total overflows %d"
// with the initial discontinuity of every start taken off.
std::string StatisticsText(const CaptureStatistics& stats);

// Where the statistics text goes when a capture stops: by default the value
// "last_output" of HKCU\SOFTWARE\Lensix\AudioCapture in the registry store.
using StatisticsSink = std::function<void(const std::string& text)>;
void WriteStatisticsToRegistry(const std::string& text);

class CAudioMicrophoneVCamStream : public SourceStream,
                                   public AMStreamConfig,
                                   public CapturePinCategory,
                                   public AMBufferNegotiation
{
public:
    CAudioMicrophoneVCamStream(HRESULT* phr, CAudioMicrophoneVCam& filter);

    HRESULT GetMediaType(int position, MediaType& out) override;
    HRESULT CheckMediaType(const MediaType& mt) override;
    HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties& request) override;
    HRESULT Inactive() override;

    // AMStreamConfig.
    HRESULT SetFormat(const MediaType* mt) override;
    HRESULT GetFormat(MediaType& out) override;
    HRESULT GetNumberOfCapabilities(int& count, int& size) override;
    HRESULT GetStreamCaps(int index, MediaType& mt, std::vector<std::uint8_t>* caps) override;

    // AMBufferNegotiation.
    HRESULT SuggestAllocatorProperties(const AllocatorProperties& props) override;
    HRESULT GetAllocatorProperties(AllocatorProperties& props) override;

    REFERENCE_TIME PreviousEnd() const { return m_previousEnd; }

    // Exposed so tests can stamp samples without a running graph.
    HRESULT FillBuffer(MediaSample& sample) override;

protected:
    HRESULT OnThreadCreate() override;

private:
    CAudioMicrophoneVCam& m_owner;
    REFERENCE_TIME m_previousEnd = 0;  // streaming thread, under the time-stamp lock
};

class CAudioMicrophoneVCam : public SourceFilter
{
public:
    static constexpr Guid kClassId = MakeGuid("3307E433-4668-463F-BB4C-2D0F67725B42");
    static constexpr int kBufferBytes = 1048576;

    explicit CAudioMicrophoneVCam(HRESULT* phr, CaptureDeviceFactory devices = MakePulseCaptureDevice,
                                  StatisticsSink statistics = WriteStatisticsToRegistry);
    ~CAudioMicrophoneVCam() override;

    HRESULT Pause() override;  // clears the running flag first
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(unsigned timeoutMs, FilterState& state) override;
    void* NonDelegatingQueryInterface(InterfaceId id) override;

    CAudioMicrophoneVCamStream& Stream() { return *m_stream; }
    CaptureStatistics Statistics() const;
    int Capacity() const { return m_capacity.load(); }
    int FillLevel() const;
    // Whether any sample was filled in this process (the first one waits for
    // the graph to run).
    static bool StartedOnce() { return s_startedOnce.load(); }

private:
    friend class CAudioMicrophoneVCamStream;

    HRESULT ReadMixFormat(WaveFormatEx& pcm);
    HRESULT StartCapture();
    void StopCapture();
    void CaptureThread();
    void SetRunning(int running);

    CaptureDeviceFactory m_devices;
    StatisticsSink m_statistics;
    CAudioMicrophoneVCamStream* m_stream;

    std::unique_ptr<AudioCaptureDevice> m_device;  // capture thread while it runs
    std::uint16_t m_blockAlign = 0;
    std::vector<std::uint8_t> m_buffer;  // guarded by m_bufferLock
    int m_fill = 0;                      // guarded by m_bufferLock
    std::atomic<int> m_capacity{kBufferBytes};
    std::atomic<int> m_stop{1};
    std::atomic<int> m_running{1};
    std::atomic<bool> m_firstPacket{false};
    std::atomic<bool> m_discontinuity{false};
    CaptureStatistics m_stats;  // guarded by m_packetLock
    mutable std::mutex m_bufferLock;
    std::condition_variable m_dataAppended;  // with m_bufferLock: the streaming thread waits on it
    std::mutex m_runLock;                    // held while m_running or m_stop changes
    std::condition_variable m_runChanged;    // with m_runLock: the paused capture thread waits on it
    mutable std::mutex m_packetLock;
    std::mutex m_timestampLock;
    std::thread m_captureThread;

    static std::atomic<bool> s_startedOnce;
};

}  // namespace slatix::lensix
