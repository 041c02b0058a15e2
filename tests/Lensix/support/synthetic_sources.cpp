/*
 * Two source filters, each with one output pin, make test media on their streaming threads. The
 * video pin paints RGB32 frames with a bar that steps across the picture and stamps them at fixed
 * frame intervals. The audio pin paces itself against the filter's stream time and hands out 10 ms
 * chunks of a sine tone. The owning filter's public atomics link test and thread: the video pin
 * counts into framesFilled, and the audio pin reads stalled on every wait.
 */
#include "tests/Lensix/support/synthetic_sources.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace slatix::lensix::testing {

namespace {

class VideoStream : public SourceStream
{
public:
    VideoStream(SyntheticVideoSource& filter, int width, int height, REFERENCE_TIME frame)
        : SourceStream(filter, "Video"), m_owner(filter)
    {
        VideoInfoHeader vih;
        vih.AvgTimePerFrame = frame;
        vih.bmiHeader.biWidth = width;
        vih.bmiHeader.biHeight = height;
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = 32;
        vih.bmiHeader.biSizeImage = DibImageSize(width, height, 32);
        m_type = MediaType::Video(vih, MEDIASUBTYPE_RGB32);
    }
    // Only position 0 exists. Any higher position ends the enumeration, and a negative one is
    // invalid.
    HRESULT GetMediaType(int position, MediaType& out) override
    {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        out = m_type;
        return S_OK;
    }
    HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties&) override
    {
        AllocatorProperties got;
        // One buffer, the size of one whole frame, taken from the media type's sample size.
        return allocator.SetProperties({1, long(m_type.lSampleSize), 1, 0}, got);
    }

protected:
    HRESULT OnThreadCreate() override
    {
        // Reset on each new streaming thread, so a restarted run stamps its frames from time 0
        // again.
        m_index = 0;
        return S_OK;
    }
    HRESULT FillBuffer(MediaSample& s) override
    {
        const auto vih = *m_type.VideoInfo();
        const int w = vih.bmiHeader.biWidth, h = vih.bmiHeader.biHeight;
        auto* px = reinterpret_cast<std::uint32_t*>(s.Pointer());
        // The bar moves 8 pixels per frame and wraps at the width, and it is w / 8 pixels wide. At
        // width 320, frame 41 puts it at 328 % 320 = 8.
        const int bar = int(m_index * 8 % w);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inBar = x >= bar && x < bar + w / 8;
                // Outside the bar, y * 8 / h picks one of eight horizontal bands. With h = 240,
                // rows 30 to 59 are band 1, and each band adds one step of 0x00200000 to the
                // pixel.
                px[std::size_t(y) * w + x] = inBar ? 0x00FFFFFFu : (0x00200000u * (y * 8 / h) + 0x40u);
            }
        }
        // With k15Fps = 666666, frame 3 runs from 1999998 to 2666664.
        const REFERENCE_TIME start = m_index * vih.AvgTimePerFrame;
        s.SetTime(start, start + vih.AvgTimePerFrame);
        s.SetActualDataLength(s.GetSize());
        s.SetSyncPoint(true);
        ++m_index;
        ++m_owner.framesFilled;
        return S_OK;
    }

private:
    SyntheticVideoSource& m_owner;
    MediaType m_type;
    std::int64_t m_index = 0;
};

class AudioStream : public SourceStream
{
public:
    AudioStream(SyntheticAudioSource& filter, int rate, int channels, double frequency)
        : SourceStream(filter, "Audio"), m_owner(filter), m_frequency(frequency)
    {
        m_format = Pcm16Format(std::uint32_t(rate), std::uint16_t(channels));
        m_type = MediaType::Audio(m_format);
    }
    HRESULT GetMediaType(int position, MediaType& out) override
    {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        out = m_type;
        return S_OK;
    }
    HRESULT DecideBufferSize(MemAllocator& allocator, AllocatorProperties&) override
    {
        AllocatorProperties got;
        // A buffer holds one second of audio, much more than the 10 ms chunk written into it.
        return allocator.SetProperties({1, long(m_format.nAvgBytesPerSec), 1, 0}, got);
    }

protected:
    HRESULT OnThreadCreate() override
    {
        m_phase = 0;
        m_next = 0;
        return S_OK;
    }
    HRESULT FillBuffer(MediaSample& s) override
    {
        constexpr REFERENCE_TIME kChunk = 100'000;  // 10 ms, as a capture device delivers
        // Real time: a chunk is ready when the stream time has passed its end.
        for (;;) {
            // Returning a failure on a stop request ends the wait; otherwise it could go on for
            // time that never comes.
            if (StopRequested()) return E_FAIL;
            REFERENCE_TIME now = 0;
            Filter().StreamTime(now);
            if (!m_owner.stalled && now >= m_next + kChunk) break;
            if (m_owner.stalled) m_next = now;  // what a stall loses is gone
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A 10 ms chunk at 48000 Hz is 480 frames, and with 16-bit stereo that is 480 * 4 bytes.
        const int frames = int(kChunk * m_format.nSamplesPerSec / kUnitsPerSecond);
        auto* out = reinterpret_cast<std::int16_t*>(s.Pointer());
        for (int i = 0; i < frames; ++i) {
            // Every channel gets the same sample. The amplitude of 12000 stays under the 16-bit
            // limit of 32767, and the phase carries on across chunks, so the tone does not jump
            // between them.
            const auto v = std::int16_t(std::lround(12000.0 * std::sin(m_phase)));
            m_phase += 2 * M_PI * m_frequency / m_format.nSamplesPerSec;
            for (int c = 0; c < m_format.nChannels; ++c) *out++ = v;
        }
        s.SetActualDataLength(frames * m_format.nBlockAlign);
        // Stamps follow m_next, not the clock, so chunks stay back to back. After a stall, m_next
        // was moved to the time the stall ended.
        s.SetTime(m_next, m_next + kChunk);
        s.SetSyncPoint(true);
        m_next += kChunk;
        return S_OK;
    }

private:
    SyntheticAudioSource& m_owner;
    double m_frequency;
    WaveFormatEx m_format;
    MediaType m_type;
    double m_phase = 0;
    REFERENCE_TIME m_next = 0;
};

}  // namespace

SyntheticVideoSource::SyntheticVideoSource(int width, int height, REFERENCE_TIME frameDuration)
    : SourceFilter(Guid{0x5E1, 0, 0, {}})
{
    // The filter owns its pin. The pin keeps a reference back to the filter for the shared
    // atomics.
    AddPin(std::make_unique<VideoStream>(*this, width, height, frameDuration));
}

SyntheticAudioSource::SyntheticAudioSource(int rate, int channels, double frequency)
    : SourceFilter(Guid{0x5E2, 0, 0, {}})
{
    AddPin(std::make_unique<AudioStream>(*this, rate, channels, frequency));
}

}  // namespace slatix::lensix::testing
