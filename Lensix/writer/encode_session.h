#pragma once
// One recording of the ASF writer, from the graph leaving the stopped state
// to its stop: the encoders, the audio time line, the encoder thread and the
// packet sink.
//
// Threads: PushVideo and PushAudio come from the sources' streaming threads
// (one each); everything FFmpeg-side except the colour conversion runs on the
// session's encoder thread; BeginStop and Finish come from the thread that
// stops the graph.
//
// Known FFmpeg traps handled here: the asf muxer holds every packet until each
// stream has one, so a microphone that delivers nothing is covered with
// silence (memory stays bounded and the file keeps growing); the audio encoder
// takes whole frames only (a FIFO in AudioEncoder); every packet carries dts and
// duration.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Lensix/graph/media_sample.h"
#include "Lensix/writer/audio_encoder.h"
#include "Lensix/writer/audio_timeline.h"
#include "Lensix/writer/mux_sink.h"
#include "Lensix/writer/profile.h"
#include "Lensix/writer/video_encoder.h"

namespace slatix::lensix {

struct EncodeStats
{
    int videoFrames = 0;                // frames encoded
    int videoFramesDropped = 0;         // frames whose time repeated an earlier one
    int videoFramesRepeated = 0;        // still frames sent as the packet the encoder settled on, not encoded
    int videoFramesCovered = 0;         // frames of the last picture added at the stop, up to the stream time
    int videoFramesWithoutSearch = 0;   // changed in a small area only, coded without the motion search
    FrameConverter::Counts conversion;  // what converting the frames took
    std::int64_t audioFramesIn = 0;
    std::int64_t audioFramesCut = 0;          // overlapping or before time 0
    std::int64_t silenceFrames = 0;           // inserted in gaps and stalls
    std::int64_t audioFramesBeyondVideo = 0;  // delivered ahead of the video's end, left out
    std::int64_t audioSamplesEncoded = 0;     // at the encoder's rate
    REFERENCE_TIME firstVideoStart = -1;
    REFERENCE_TIME firstAudioStart = -1;
    REFERENCE_TIME lastVideoEnd = 0;
};

class EncodeSession
{
public:
    struct Settings
    {
        Profile profile;
        std::optional<BitmapInfoHeader> videoInput;  // nothing: no video stream
        std::optional<WaveFormatEx> audioInput;      // nothing: no audio stream
        std::string path;
    };

    // A microphone that has delivered nothing for this long behind the video
    // is taken as stalled and covered with silence up to kStallFillTo behind
    // it. Sound servers may hand over a second or more at once, so the limit
    // stays well above that; the muxer holds at most this much video meanwhile.
    static constexpr REFERENCE_TIME kStallLimit = 30'000'000;
    static constexpr REFERENCE_TIME kStallFillTo = 20'000'000;
    // The encoder thread wakes for a batch of frames (or what has come after
    // kBatchWait), not for each: on an otherwise idle machine, short bursts of
    // work after idle gaps took this virtual machine's CPUs half as much time
    // again as the same work run back to back. The queue holds two batches.
    static constexpr std::size_t kBatchFrames = 8;
    static constexpr std::chrono::milliseconds kBatchWait{600};
    static constexpr std::size_t kMaxQueuedVideo = 2 * kBatchFrames;
    static_assert(FrameConverter::kEarlier >= kMaxQueuedVideo + 2, "the converter keeps a frame for each one held");
    static constexpr std::size_t kMaxQueuedAudio = 2000;

    static HRESULT Start(const Settings& settings, std::unique_ptr<MuxSink> sink, std::unique_ptr<EncodeSession>& out,
                         std::string& error);
    ~EncodeSession();
    EncodeSession(const EncodeSession&) = delete;
    EncodeSession& operator=(const EncodeSession&) = delete;

    // Converts the frame and queues it; waits while kMaxQueuedVideo frames wait.
    // `layout` describes the sample's pixels. VFW_E_WRONG_STATE once stopping.
    HRESULT PushVideo(const MediaSample& sample, const BitmapInfoHeader& layout);
    HRESULT PushAudio(const MediaSample& sample);

    // Refuses further samples and wakes any that wait for queue room.
    // `streamTime` is the graph's stream time at the stop, when known: a
    // video that lags behind it (a screen source starved of CPU times its
    // frames by count) is held on its last picture up to it, so the file
    // keeps the sound recorded meanwhile. At most kStallLimit is covered.
    void BeginStop(REFERENCE_TIME streamTime = -1);
    // Encodes what is queued, finishes the streams and the file. S_OK only when
    // the file was written completely.
    HRESULT Finish();
    EncodeStats Stats() const;
    std::string LastError() const;

private:
    struct Item
    {
        bool video = false;
        ff::Frame frame;                // video
        bool same = false;              // video: the picture of the frame before
        double changedShare = 1.0;      // video: of its area, changed since the frame before
        std::vector<std::int16_t> pcm;  // audio
        REFERENCE_TIME start = 0;
        REFERENCE_TIME end = 0;
    };

    EncodeSession() = default;
    void EncoderThread();
    HRESULT EncodeVideo(Item& item);
    HRESULT CoverVideoUntil(REFERENCE_TIME stop);
    HRESULT EncodeAudio(Item& item);
    HRESULT FillSilence(std::int64_t frames);
    // Placed audio waits here until the video has reached its time, so the
    // audio never runs past the video's end (sources that deliver in bursts
    // hand over sound ahead of time). Without video it passes straight on.
    void HoldAudio(const std::int16_t* pcm, std::int64_t frames);
    HRESULT ReleaseAudio(REFERENCE_TIME until);
    HRESULT ReleaseAllAudio();
    std::int64_t HeldFrames() const;
    HRESULT SendPacket(const EncodedPacket& p);
    void Fail(HRESULT hr, const std::string& why);

    Settings m_settings;
    std::unique_ptr<MuxSink> m_sink;
    std::optional<VideoEncoder> m_video;
    std::optional<AudioEncoder> m_audio;
    std::optional<AudioTimeline> m_timeline;
    std::unique_ptr<FrameConverter> m_converter;  // streaming thread of the video input only
    std::int64_t m_lastVideoPts = -1;             // encoder thread only
    ff::Frame m_lastVideoFrame;                   // encoder thread only: the picture encoded last
    bool m_changeNotEncoded = false;              // encoder thread only: a changed frame was dropped
    std::vector<std::int16_t> m_heldAudio;        // encoder thread only, interleaved
    std::size_t m_heldOffset = 0;                 // samples of m_heldAudio already released
    std::int64_t m_releasedFrames = 0;            // frames handed to the audio encoder

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Item> m_queue;        // guarded by m_mutex
    std::size_t m_queuedVideo = 0;   // guarded by m_mutex
    bool m_stopping = false;         // guarded by m_mutex
    REFERENCE_TIME m_stopTime = -1;  // guarded by m_mutex
    bool m_finishing = false;        // guarded by m_mutex
    HRESULT m_result = S_OK;         // guarded by m_mutex
    std::string m_error;             // guarded by m_mutex
    EncodeStats m_stats;             // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace slatix::lensix
