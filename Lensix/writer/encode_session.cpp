/*
 * Runs one recording: Start opens the audio encoder, then the video encoder, opens the sink with
 * their stream descriptions and only then starts the encoder thread. Streaming threads convert and
 * queue samples under m_mutex through PushVideo and PushAudio, and EncoderThread takes them in
 * batches and feeds EncodeVideo or EncodeAudio, whose packets reach the sink through SendPacket.
 * Placed audio waits in m_heldAudio and is released only up to the latest video end time.
 * BeginStop refuses new samples and keeps the stop time; Finish wakes and joins the thread, which
 * covers lagging video, pads the audio, flushes both encoders and closes the sink.
 */
#include "Lensix/writer/encode_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace slatix::lensix {

namespace {
// Audio time stamps within this of where the time line is count as continuous.
constexpr REFERENCE_TIME kAudioJitter = 300'000;  // 30 ms

// The encoders report harmless details (clipped coefficients) per frame; only
// errors are worth standard error. LENSIX_FFMPEG_LOG=1 keeps FFmpeg's default.
void QuietFfmpegLog()
{
    // A function-local static, so the level is set once per process even when sessions start on
    // several threads; an empty variable counts as unset.
    static const bool once = [] {
        const char* keep = std::getenv("LENSIX_FFMPEG_LOG");
        if (!keep || !*keep) av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)once;
}
}  // namespace

// On any failure `out` is left as it was and `s` is destroyed; its destructor finds no thread to
// join, so EncoderThread never runs for it.
HRESULT EncodeSession::Start(const Settings& settings, std::unique_ptr<MuxSink> sink,
                             std::unique_ptr<EncodeSession>& out, std::string& error)
{
    QuietFfmpegLog();
    std::unique_ptr<EncodeSession> s(new EncodeSession());
    s->m_settings = settings;
    std::vector<StreamInfo> streams;
    // Audio first: ASF stream numbers follow the order, and the audio stream is number 1.
    if (settings.audioInput) {
        const auto wanted = settings.profile.audio.mediaType.WaveFormat();
        if (!wanted) {
            error = "the profile has no audio format";
            return E_INVALIDARG;
        }
        s->m_audio.emplace();
        // The stream index passed last is streams.size(), which is 0 here because audio is opened
        // first.
        HRESULT hr = s->m_audio->Open(settings.profile.audio.encoder, int(settings.audioInput->nSamplesPerSec),
                                      settings.audioInput->nChannels, int(wanted->nSamplesPerSec), wanted->nChannels,
                                      int(settings.profile.audio.bitrate), int(streams.size()), error);
        if (FAILED(hr)) return hr;
        // The time line counts frames at the input rate, so frame positions match the PCM that
        // PushAudio copies.
        s->m_timeline.emplace(int(settings.audioInput->nSamplesPerSec), kAudioJitter);
        streams.push_back(s->m_audio->Info());
    }
    if (settings.videoInput) {
        const auto vih = settings.profile.video.mediaType.VideoInfo();
        if (!vih) {
            error = "the profile has no video format";
            return E_INVALIDARG;
        }
        const int width = vih->bmiHeader.biWidth;
        // A negative biHeight only marks a top-down bitmap; the size is its magnitude.
        const int height = std::abs(vih->bmiHeader.biHeight);
        // For example 1366 by 768 passes, while 1365 by 768 is refused.
        if (width <= 0 || height <= 0 || width % 2 || height % 2) {
            error = "the video size must be even";
            return E_INVALIDARG;
        }
        s->m_video.emplace();
        HRESULT hr = s->m_video->Open(settings.profile.video.encoder, width, height, vih->AvgTimePerFrame,
                                      int(settings.profile.video.bitrate), settings.profile.video.maxKeyFrameSpacing,
                                      int(streams.size()), error);
        if (FAILED(hr)) return hr;
        // The converter takes its coded height and stride from the encoder, so the frames it
        // builds fit what the encoder was opened with.
        s->m_converter =
            std::make_unique<FrameConverter>(width, height, s->m_video->CodedHeight(), s->m_video->InPlaceStride());
        streams.push_back(s->m_video->Info());
    }
    if (streams.empty()) {
        error = "nothing to record";
        return E_UNEXPECTED;
    }
    s->m_sink = std::move(sink);
    // The sink is opened only once every stream is described, because its stream list is fixed at
    // open.
    HRESULT hr = s->m_sink->Open(settings.path, streams);
    if (FAILED(hr)) {
        error = s->m_sink->LastError();
        return hr;
    }
    // The thread gets a raw pointer; this is sound because the destructor joins it through Finish
    // before any member is destroyed.
    s->m_thread = std::thread([p = s.get()] { p->EncoderThread(); });
    out = std::move(s);
    return S_OK;
}

EncodeSession::~EncodeSession()
{
    // With the default of -1, BeginStop keeps any stop time already recorded, and a session never
    // given one covers no video at the end.
    BeginStop();
    Finish();
}

HRESULT EncodeSession::PushVideo(const MediaSample& sample, const BitmapInfoHeader& layout)
{
    if (!m_video) return S_FALSE;
    REFERENCE_TIME start = 0, end = 0;
    if (FAILED(sample.GetTime(start, end))) return VFW_E_SAMPLE_TIME_NOT_SET;
    Item item;
    item.video = true;
    item.start = start;
    item.end = end;
    // Conversion runs on the streaming thread outside the lock; a null frame means the sample
    // could not be converted.
    item.frame = m_converter->Convert(sample.Pointer(), std::size_t(sample.GetActualDataLength()), layout,
                                      sample.Changes(), &item.same, &item.changedShare);
    if (!item.frame) return E_INVALIDARG;

    std::unique_lock lock(m_mutex);
    m_stats.conversion = m_converter->Stats();
    // Blocks while kMaxQueuedVideo frames are queued; the encoder thread's pops, BeginStop and
    // Finish all notify m_cv and end the wait.
    m_cv.wait(lock, [&] { return m_stopping || m_queuedVideo < kMaxQueuedVideo; });
    if (m_stopping) return VFW_E_WRONG_STATE;
    m_queue.push_back(std::move(item));
    ++m_queuedVideo;
    m_cv.notify_all();
    return S_OK;
}

HRESULT EncodeSession::PushAudio(const MediaSample& sample)
{
    if (!m_audio) return S_FALSE;
    Item item;
    REFERENCE_TIME end = 0;
    if (FAILED(sample.GetTime(item.start, end))) return VFW_E_SAMPLE_TIME_NOT_SET;
    // Two bytes per sample: with 2 channels a frame is 4 bytes, so 4410 bytes give 1102 frames and
    // the trailing 2 bytes are left out.
    const std::size_t frameBytes = std::size_t(m_settings.audioInput->nChannels) * 2;
    const std::size_t frames = std::size_t(sample.GetActualDataLength()) / frameBytes;
    item.pcm.resize(frames * m_settings.audioInput->nChannels);
    std::memcpy(item.pcm.data(), sample.Pointer(), frames * frameBytes);

    std::lock_guard lock(m_mutex);
    if (m_stopping) return VFW_E_WRONG_STATE;
    // Audio items are the queue size minus the video count; at kMaxQueuedAudio the sample is
    // discarded but S_OK is returned, so audio never blocks its thread.
    if (m_queue.size() - m_queuedVideo >= kMaxQueuedAudio) return S_OK;  // the encoder is stuck; drop
    m_queue.push_back(std::move(item));
    m_cv.notify_all();
    return S_OK;
}

void EncodeSession::BeginStop(REFERENCE_TIME streamTime)
{
    std::lock_guard lock(m_mutex);
    // Only the first call records a time, so the destructor's later BeginStop with -1 keeps it.
    if (!m_stopping) m_stopTime = streamTime;
    m_stopping = true;
    m_cv.notify_all();
}

// Safe to call again: a joined thread is no longer joinable, and the first failure's code is
// returned.
HRESULT EncodeSession::Finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_finishing = true;
        m_cv.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_result;
}

EncodeStats EncodeSession::Stats() const
{
    std::lock_guard lock(m_mutex);
    return m_stats;
}

std::string EncodeSession::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void EncodeSession::Fail(HRESULT hr, const std::string& why)
{
    std::lock_guard lock(m_mutex);
    // The first failure wins, so later errors caused by it do not replace the reason.
    if (SUCCEEDED(m_result)) {
        m_result = hr;
        m_error = why;
    }
}

HRESULT EncodeSession::SendPacket(const EncodedPacket& p)
{
    HRESULT hr = m_sink->Write(p);
    if (FAILED(hr)) Fail(hr, m_sink->LastError());
    return hr;
}

void EncodeSession::EncoderThread()
{
    const PacketFn send = [this](const EncodedPacket& p) { return SendPacket(p); };
    bool failed = false;
    bool draining = false;  // working through the queue until it is empty
    for (;;) {
        Item item;
        {
            std::unique_lock lock(m_mutex);
            if (!draining) {
                // Sleeps until work arrives or Finish is called; BeginStop alone only ends the
                // batch wait below.
                m_cv.wait(lock, [&] { return !m_queue.empty() || m_finishing; });
                if (m_video) {
                    // With video, waits up to kBatchWait for kBatchFrames frames, or less once
                    // stopping, then drains the queue to empty before sleeping again.
                    m_cv.wait_for(lock, kBatchWait,
                                  [&] { return m_stopping || m_finishing || m_queuedVideo >= kBatchFrames; });
                }
                draining = true;
            }
            if (m_queue.empty()) {
                // The thread ends only with an empty queue after Finish, so every queued item is
                // popped first.
                if (m_finishing) break;
                draining = false;
                continue;
            }
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (item.video) --m_queuedVideo;
            m_cv.notify_all();
        }
        // After a failure items are still popped and discarded, which frees producers waiting on
        // the video limit.
        if (failed) continue;  // keep draining so producers never wait on a dead encoder
        HRESULT hr = item.video ? EncodeVideo(item) : EncodeAudio(item);
        if (FAILED(hr)) {
            failed = true;
            Fail(hr, "encoding failed");
        }
    }

    HRESULT hr = S_OK;
    REFERENCE_TIME stopTime = -1;
    {
        std::lock_guard lock(m_mutex);
        stopTime = m_stopTime;
    }
    // Covering needs a positive stop time from BeginStop and a prior success.
    if (!failed && m_video && stopTime > 0) {
        hr = CoverVideoUntil(stopTime);
        if (FAILED(hr)) {
            failed = true;
            Fail(hr, "encoding failed");
        }
    }
    // The kept picture is released before the flushes, as nothing needs it any longer.
    m_lastVideoFrame.reset();
    if (!failed && m_audio) {
        // Audio as long as the video, so neither stream ends early in players.
        REFERENCE_TIME videoEnd = 0;
        {
            std::lock_guard lock(m_mutex);
            videoEnd = m_stats.lastVideoEnd;
        }
        // With video, audio is padded with silence to the video end and released up to it; held
        // frames beyond that are counted and never encoded.
        if (m_video && videoEnd > 0) {
            hr = FillSilence(m_timeline->SilenceUntil(videoEnd));
            if (SUCCEEDED(hr)) hr = ReleaseAudio(videoEnd);
            std::lock_guard lock(m_mutex);
            m_stats.audioFramesBeyondVideo = HeldFrames();
        } else if (SUCCEEDED(hr)) {
            // Without video, or with no video end yet, all held audio is released.
            hr = ReleaseAllAudio();
        }
        if (SUCCEEDED(hr)) hr = m_audio->Finish(send);
    }
    // A null frame flushes the video encoder after the audio is finished.
    if (!failed && SUCCEEDED(hr) && m_video) hr = m_video->Encode(nullptr, send);
    if (FAILED(hr)) Fail(hr, "flushing the encoders failed");
    // The sink is closed even after a failure, so whatever was written is finished.
    hr = m_sink->Close();
    if (FAILED(hr)) Fail(hr, m_sink->LastError());
    std::lock_guard lock(m_mutex);
    if (m_audio) m_stats.audioSamplesEncoded = m_audio->SamplesEncoded();
}

HRESULT EncodeSession::EncodeVideo(Item& item)
{
    const int fps = m_video->Fps();
    // pts counts frames: a start half a second in at 30 fps gives 15.
    const std::int64_t pts = std::llround(double(item.start) * fps / double(kUnitsPerSecond));
    {
        std::lock_guard lock(m_mutex);
        if (m_stats.firstVideoStart < 0) m_stats.firstVideoStart = item.start;
        // A frame that rounds to the pts of one already encoded is dropped, and its end does not
        // extend lastVideoEnd.
        if (pts <= m_lastVideoPts) {
            ++m_stats.videoFramesDropped;
            // The frames after it are "the same" as a picture the encoder never saw.
            if (!item.same) m_changeNotEncoded = true;
            return S_OK;
        }
        m_stats.lastVideoEnd = std::max(m_stats.lastVideoEnd, item.end);
    }
    m_lastVideoPts = pts;
    // A microphone that went quiet must not hold the muxer back.
    if (m_audio && item.start - m_timeline->End() > kStallLimit) {
        HRESULT hr = FillSilence(m_timeline->SilenceUntil(item.start - kStallFillTo));
        if (FAILED(hr)) return hr;
    }
    item.frame->pts = pts;
    // A dropped changed frame means this picture differs from the one encoded last, so it cannot
    // be sent as the same, and its whole area counts as changed.
    const bool same = item.same && !m_changeNotEncoded;
    // A dropped frame's change is part of what this picture changed, and its size is not known.
    const double changedShare = m_changeNotEncoded ? 1.0 : item.changedShare;
    m_changeNotEncoded = false;
    HRESULT hr = m_video->Encode(
        item.frame.get(), [this](const EncodedPacket& p) { return SendPacket(p); }, same, changedShare);
    if (SUCCEEDED(hr)) {
        std::lock_guard lock(m_mutex);
        ++m_stats.videoFrames;
        m_stats.videoFramesRepeated = m_video->PacketsRepeated();
        m_stats.videoFramesWithoutSearch = m_video->FramesWithoutSearch();
    }
    // Kept for CoverVideoUntil, which repeats the picture encoded last.
    m_lastVideoFrame = std::move(item.frame);
    // Each encoded frame lets held audio through up to its end time.
    if (SUCCEEDED(hr) && m_audio) hr = ReleaseAudio(item.end);
    return hr;
}

// Frames are timed by count at the source, so one starved of CPU ends behind
// the stream time, and without this the sound recorded meanwhile would be cut
// to the picture. The frame slot the stop falls in is the last one, as it is
// for frames delivered on time.
HRESULT EncodeSession::CoverVideoUntil(REFERENCE_TIME stop)
{
    if (!m_lastVideoFrame || m_lastVideoPts < 0) return S_OK;
    const int fps = m_video->Fps();
    {
        std::lock_guard lock(m_mutex);
        // Never covers more than kStallLimit past the last real frame end.
        stop = std::min(stop, m_stats.lastVideoEnd + kStallLimit);
    }
    // The ceiling of stop times fps, less one: at 30 fps a stop at exactly 1 s gives 29, and one
    // at 1.01 s gives 30, the slot it falls in.
    const std::int64_t lastPts = (stop * fps + kUnitsPerSecond - 1) / kUnitsPerSecond - 1;
    const PacketFn send = [this](const EncodedPacket& p) { return SendPacket(p); };
    for (std::int64_t pts = m_lastVideoPts + 1; pts <= lastPts; ++pts) {
        // A fresh frame per pts, referencing the kept picture's data, since each one passed to the
        // encoder needs its own pts.
        ff::Frame frame(av_frame_clone(m_lastVideoFrame.get()));
        if (!frame) return E_OUTOFMEMORY;
        frame->pts = pts;
        // The very picture the encoder was given last, whatever was dropped since.
        const HRESULT hr = m_video->Encode(frame.get(), send, true);
        if (FAILED(hr)) return hr;
        m_lastVideoPts = pts;
        std::lock_guard lock(m_mutex);
        ++m_stats.videoFrames;
        ++m_stats.videoFramesCovered;
        m_stats.videoFramesRepeated = m_video->PacketsRepeated();
        m_stats.videoFramesWithoutSearch = m_video->FramesWithoutSearch();
        // Advances the video end to the end of the slot just added, (pts + 1) / fps seconds.
        m_stats.lastVideoEnd = std::max(m_stats.lastVideoEnd, REFERENCE_TIME((pts + 1) * kUnitsPerSecond / fps));
    }
    return S_OK;
}

HRESULT EncodeSession::EncodeAudio(Item& item)
{
    const int channels = m_settings.audioInput->nChannels;
    const std::int64_t frames = std::int64_t(item.pcm.size()) / channels;
    // Place gives the silence needed before this sample and how many of its leading frames overlap
    // earlier audio or fall before time 0.
    const auto placement = m_timeline->Place(item.start, frames);
    {
        std::lock_guard lock(m_mutex);
        if (m_stats.firstAudioStart < 0) m_stats.firstAudioStart = item.start;
        m_stats.audioFramesIn += frames;
        m_stats.audioFramesCut += placement.skip;
    }
    HRESULT hr = FillSilence(placement.silenceBefore);
    if (FAILED(hr)) return hr;
    // Only the frames after the skipped ones are held; a sample wholly skipped adds nothing.
    if (placement.skip < frames) HoldAudio(item.pcm.data() + placement.skip * channels, frames - placement.skip);
    // Without video nothing holds the audio back, so all of it goes straight to the encoder.
    if (!m_video) return ReleaseAllAudio();
    REFERENCE_TIME videoEnd = 0;
    {
        std::lock_guard lock(m_mutex);
        videoEnd = m_stats.lastVideoEnd;
    }
    return ReleaseAudio(videoEnd);
}

HRESULT EncodeSession::FillSilence(std::int64_t frames)
{
    if (frames <= 0) return S_OK;
    {
        std::lock_guard lock(m_mutex);
        m_stats.silenceFrames += frames;
    }
    // A null pointer appends zeros, which is the silence.
    HoldAudio(nullptr, frames);
    return S_OK;
}

void EncodeSession::HoldAudio(const std::int16_t* pcm, std::int64_t frames)
{
    const std::size_t samples = std::size_t(frames) * m_settings.audioInput->nChannels;
    if (pcm)
        m_heldAudio.insert(m_heldAudio.end(), pcm, pcm + samples);
    else
        m_heldAudio.resize(m_heldAudio.size() + samples, 0);
}

std::int64_t EncodeSession::HeldFrames() const
{
    // Frames not yet released: unreleased samples divided by the channel count.
    return std::int64_t(m_heldAudio.size() - m_heldOffset) / m_settings.audioInput->nChannels;
}

HRESULT EncodeSession::ReleaseAudio(REFERENCE_TIME until)
{
    // FrameAt gives the time line's frame count at `until`; what has been released already is
    // subtracted, and the clamp keeps the result between none and all that is held.
    const std::int64_t allowed = m_timeline->FrameAt(until) - m_releasedFrames;
    const std::int64_t n = std::clamp<std::int64_t>(allowed, 0, HeldFrames());
    if (n == 0) return S_OK;
    HRESULT hr =
        m_audio->Push(m_heldAudio.data() + m_heldOffset, n, [this](const EncodedPacket& p) { return SendPacket(p); });
    m_heldOffset += std::size_t(n) * m_settings.audioInput->nChannels;
    m_releasedFrames += n;
    // Drop what was released once it is the larger part, so the buffer stays small.
    if (m_heldOffset > m_heldAudio.size() / 2) {
        m_heldAudio.erase(m_heldAudio.begin(), m_heldAudio.begin() + std::ptrdiff_t(m_heldOffset));
        m_heldOffset = 0;
    }
    return hr;
}

HRESULT EncodeSession::ReleaseAllAudio()
{
    const std::int64_t n = HeldFrames();
    // The end time of everything held, plus one second so FrameAt's rounding cannot leave a frame
    // behind; __int128 keeps frames times units from overflowing. At 48000 Hz with 96,000 frames
    // in all this asks for 3 s.
    return ReleaseAudio(REFERENCE_TIME(__int128(m_releasedFrames + n) * kUnitsPerSecond /
                                       std::int64_t(m_settings.audioInput->nSamplesPerSec)) +
                        kUnitsPerSecond);
}

}  // namespace slatix::lensix
