/*
 * A renderer filter with an audio and a video input that feeds uncompressed samples into an
 * EncodeSession. SetFileName and ConfigureFilterUsingProfile supply the path and profile, and
 * leaving the stopped state through Pause starts a session using the formats of the connected
 * pins. Each sample waits for its render time and is then pushed to the session under a shared
 * lock. Stop first asks the session to begin stopping, then stops the base renderer, then finishes
 * and destroys the session under the exclusive lock, keeping its result, stats and error. End of
 * stream is counted over the connected pins, and EC_COMPLETE is raised when all have ended.
 */
#include "Lensix/writer/asf_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Lensix/graph/filter_graph.h"
#include "platform/core/trace.h"

namespace slatix::lensix {

AsfWriterInput::AsfWriterInput(AsfWriter& writer, std::string name, bool video)
    : InputPin(writer, std::move(name)), m_writer(writer), m_video(video)
{
}

HRESULT AsfWriterInput::CheckMediaType(const MediaType& mt)
{
    if (m_video) {
        const auto vih = mt.VideoInfo();
        if (mt.majortype != MEDIATYPE_Video || !vih) return E_INVALIDARG;
        const BitmapInfoHeader& bih = vih->bmiHeader;
        // The subtype must agree with the one derived from the bitmap header, so a type whose
        // subtype and bit depth disagree is refused.
        if (mt.subtype != SubtypeFromBitmapHeader(bih) || (bih.biBitCount != 32 && bih.biBitCount != 24))
            return E_INVALIDARG;
        // The Windows Media encoders take even widths only.
        if (bih.biWidth <= 0 || bih.biWidth % 2 != 0 || bih.biHeight == 0) return E_INVALIDARG;
        return S_OK;
    }
    const auto wfx = mt.WaveFormat();
    if (mt.majortype != MEDIATYPE_Audio || mt.subtype != MEDIASUBTYPE_PCM || !wfx) return E_INVALIDARG;
    // The block alignment must be exactly two bytes per channel: stereo needs 4 and mono needs 2.
    if (wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->wBitsPerSample != 16 || wfx->nChannels < 1 || wfx->nChannels > 8 ||
        wfx->nSamplesPerSec < 8000 || wfx->nSamplesPerSec > 192000 || wfx->nBlockAlign != wfx->nChannels * 2)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT AsfWriterInput::GetMediaType(int position, MediaType&)
{
    // The writer takes what its sources offer; it proposes nothing itself.
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

// All the work happens in the writer, which holds the session and its lock.
HRESULT AsfWriterInput::Receive(MediaSample& sample) { return m_writer.ReceiveSample(*this, sample); }

HRESULT AsfWriterInput::EndOfStream()
{
    // Counting is done by the writer, so this always reports success.
    m_writer.EndOfStreamOn(*this);
    return S_OK;
}

// GetPin returns the audio pin at index 0 and the video pin at index 1.
AsfWriter::AsfWriter(SinkFactory sinkFactory)
    : RendererFilter(kClassId),
      m_sinkFactory(std::move(sinkFactory)),
      m_audioIn(*this, "Audio Input 01", false),
      m_videoIn(*this, "Video Input 01", true)
{
}

// A session still running is finished here, so the file gets its trailer when the filter is
// destroyed.
AsfWriter::~AsfWriter() { AsfWriter::Stop(); }

Pin* AsfWriter::GetPin(int index)
{
    switch (index) {
        case 0:
            return &m_audioIn;
        case 1:
            return &m_videoIn;
        default:
            return nullptr;
    }
}

void* AsfWriter::NonDelegatingQueryInterface(InterfaceId id)
{
    // Only these two interfaces are exposed; any other id yields nullptr.
    if (id == InterfaceId::FileSink) return static_cast<FileSinkFilter*>(this);
    if (id == InterfaceId::ConfigAsfWriter) return static_cast<ConfigAsfWriter*>(this);
    return nullptr;
}

HRESULT AsfWriter::SetFileName(const std::string& path, const MediaType*)
{
    if (path.empty()) return E_INVALIDARG;
    // O_TRUNC empties an existing file; the descriptor only proves the path is writable, and the
    // session writes the file later.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return E_FAIL;
    ::close(fd);
    m_path = path;
    return S_OK;
}

HRESULT AsfWriter::GetCurFile(std::string& path)
{
    path = m_path;
    // With no file set, the empty path is returned along with E_FAIL.
    return m_path.empty() ? E_FAIL : S_OK;
}

HRESULT AsfWriter::ConfigureFilterUsingProfile(const Profile& profile)
{
    if (State() != FilterState::Stopped) return VFW_E_NOT_STOPPED;
    // Both halves of the profile must carry a format block, since the session reads them.
    if (!profile.video.mediaType.VideoInfo() || !profile.audio.mediaType.WaveFormat()) return E_INVALIDARG;
    m_profile = profile;
    return S_OK;
}

HRESULT AsfWriter::GetCurrentProfile(Profile& out)
{
    if (!m_profile) return E_FAIL;
    out = *m_profile;
    return S_OK;
}

HRESULT AsfWriter::StartSession()
{
    // Format settings are filled in only for connected pins. A failure is kept in m_lastResult and
    // m_lastError and printed.
    if (m_path.empty() || !m_profile) return VFW_E_WRONG_STATE;
    EncodeSession::Settings settings;
    settings.profile = *m_profile;
    settings.path = m_path;
    if (m_videoIn.IsConnected()) {
        // Kept for PushVideo, because a later media type change on a sample can replace it.
        m_videoLayout = m_videoIn.CurrentMediaType().VideoInfo()->bmiHeader;
        settings.videoInput = m_videoLayout;
    }
    if (m_audioIn.IsConnected()) settings.audioInput = m_audioIn.CurrentMediaType().WaveFormat();
    std::unique_ptr<EncodeSession> session;
    std::string error;
    HRESULT hr = EncodeSession::Start(settings, m_sinkFactory(), session, error);
    if (FAILED(hr)) {
        m_lastResult = hr;
        m_lastError = error;
        std::printf("ASF writer: cannot start recording to %s: %s\n", m_path.c_str(), error.c_str());
        std::fflush(stdout);
        return hr;
    }
    // The exclusive lock keeps streaming threads from seeing the session while it is being
    // replaced.
    std::unique_lock lock(m_sessionMutex);
    m_session = std::move(session);
    // S_FALSE stands until Stop records the result of the session's Finish.
    m_lastResult = S_FALSE;
    m_lastError.clear();
    {
        std::lock_guard eos(m_eosMutex);
        // The end-of-stream counter restarts with each recording.
        m_endOfStreams = 0;
    }
    return S_OK;
}

HRESULT AsfWriter::Pause()
{
    std::lock_guard lock(StateLock());
    // A session starts only from the stopped state. If it cannot start, the base Pause is never
    // reached and the filter stays stopped.
    if (State() == FilterState::Stopped) {
        HRESULT hr = StartSession();
        if (FAILED(hr)) return hr;
    }
    return RendererFilter::Pause();
}

HRESULT AsfWriter::Stop()
{
    std::lock_guard lock(StateLock());
    {
        // The graph stops this filter first, while the stream time still runs.
        REFERENCE_TIME now = -1;
        // now stays -1 when the filter is already stopped or the stream time cannot be read.
        if (State() == FilterState::Stopped || FAILED(StreamTime(now))) now = -1;
        std::shared_lock shared(m_sessionMutex);
        // Only the shared lock is held here, so streaming threads inside the session keep running
        // while BeginStop wakes them.
        if (m_session) m_session->BeginStop(now);
    }
    // The base Stop's result is what the caller sees; the recording's own result goes to
    // m_lastResult.
    HRESULT hr = RendererFilter::Stop();
    std::unique_lock exclusive(m_sessionMutex);
    if (m_session) {
        // Result, stats and error are copied out before the session is destroyed.
        m_lastResult = m_session->Finish();
        m_lastStats = m_session->Stats();
        m_lastError = m_session->LastError();
        if (TraceEnabled()) {
            const EncodeStats& s = m_lastStats;
            Trace(
                "AsfWriter: %d frames encoded, %d repeated, %d dropped, %d covered; converted %d whole, %d same, "
                "%d copied first, %lld rows",
                s.videoFrames, s.videoFramesRepeated, s.videoFramesDropped, s.videoFramesCovered, s.conversion.whole,
                s.conversion.same, s.conversion.copied, static_cast<long long>(s.conversion.rows));
        }
        m_session.reset();
    }
    return hr;
}

EncodeStats AsfWriter::LastStats() const
{
    std::shared_lock lock(m_sessionMutex);
    // Returns live figures while recording and the last recording's figures afterwards.
    return m_session ? m_session->Stats() : m_lastStats;
}

HRESULT AsfWriter::ReceiveSample(AsfWriterInput& pin, MediaSample& sample)
{
    HRESULT hr = WaitForRenderTime(sample);
    // Any result other than S_OK, including other success codes, returns without pushing the
    // sample.
    if (hr != S_OK) return hr;
    std::shared_lock lock(m_sessionMutex);
    if (!m_session) return VFW_E_WRONG_STATE;
    // Audio samples are pushed as they are, and their type changes are not examined here.
    if (!pin.IsVideo()) return m_session->PushAudio(sample);
    if (const auto& change = sample.MediaTypeChange()) {
        // A re-targeted source: frames of a new size are scaled to the stream's size.
        if (pin.CheckMediaType(*change) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        // Updated before the push, so this frame and later ones are read with the new layout.
        m_videoLayout = change->VideoInfo()->bmiHeader;
    }
    return m_session->PushVideo(sample, m_videoLayout);
}

void AsfWriter::EndOfStreamOn(AsfWriterInput&)
{
    // Recounted on each call. With both pins connected, EC_COMPLETE follows the second end of
    // stream, and with only video, the first. The == test keeps an extra call from raising it
    // again.
    int connected = int(m_audioIn.IsConnected()) + int(m_videoIn.IsConnected());
    std::lock_guard lock(m_eosMutex);
    if (++m_endOfStreams == connected) NotifyEvent(EC_COMPLETE, 0, 0);
}

}  // namespace slatix::lensix
