/*
 * Tests the microphone source filter against a scripted capture device that hands out exactly the
 * packets a test queues. The source is connected in a filter graph to a renderer whose Receive can
 * be blocked. A shared state object is reached both by the test and by every device the source's
 * factory builds. A manual clock lets each test choose the stream time at which a packet arrives.
 * The tests cover the advertised output format, refusal of a non-float mix, time stamps and
 * discontinuity flags, overflow of the accumulation buffer, pause and restart, buffer size
 * negotiation and the stream configuration interface.
 */
#include "Lensix/audio/microphone_source.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

#include "Lensix/graph/filter_graph.h"
#include "Lensix/graph/renderer.h"
#include "tests/Lensix/graph/test_filters.h"

namespace slatix::lensix {
namespace {

using testing::Eventually;

// REFERENCE_TIME counts 100 ns units, so one millisecond is 10000.
constexpr REFERENCE_TIME kMs = 10000;

// A capture device that delivers exactly the packets a test queues.
struct ScriptedDeviceState
{
    std::mutex mutex;
    MixFormat mix;
    std::deque<std::pair<std::vector<std::uint8_t>, std::uint32_t>> packets;  // bytes, flags
    int flushes = 0;
    int starts = 0;
    // Start sets this to the block align of the format the device is started with, and byte counts
    // are turned into frames with it. The tests rely on 4 bytes per frame.
    std::uint16_t blockAlign = 4;

    void Queue(std::size_t bytes, std::uint32_t flags = 0)
    {
        std::lock_guard lock(mutex);
        // Packets hold one repeated byte; the tests look only at their sizes and flags.
        packets.emplace_back(std::vector<std::uint8_t>(bytes, 0x11), flags);
    }
};

class ScriptedDevice : public AudioCaptureDevice
{
public:
    explicit ScriptedDevice(std::shared_ptr<ScriptedDeviceState> s) : m_s(std::move(s)) {}
    HRESULT GetMixFormat(MixFormat& out, std::string&) override
    {
        std::lock_guard lock(m_s->mutex);
        out = m_s->mix;
        return S_OK;
    }
    HRESULT Start(const WaveFormatEx& format, REFERENCE_TIME, std::string&) override
    {
        std::lock_guard lock(m_s->mutex);
        m_s->blockAlign = format.nBlockAlign;
        ++m_s->starts;
        return S_OK;
    }
    HRESULT GetNextPacketSize(std::uint32_t& frames) override
    {
        std::lock_guard lock(m_s->mutex);
        // Reports the front packet's frame count, or 0 when nothing is queued.
        frames = m_s->packets.empty() ? 0 : std::uint32_t(m_s->packets.front().first.size() / m_s->blockAlign);
        return S_OK;
    }
    HRESULT GetBuffer(Packet& p) override
    {
        std::lock_guard lock(m_s->mutex);
        // The packet is moved into m_current so its bytes stay valid until the next GetBuffer.
        m_current = std::move(m_s->packets.front());
        m_s->packets.pop_front();
        p.data = m_current.first.data();
        p.frames = std::uint32_t(m_current.first.size() / m_s->blockAlign);
        p.flags = m_current.second;
        return S_OK;
    }
    HRESULT ReleaseBuffer(std::uint32_t) override { return S_OK; }
    HRESULT Flush() override
    {
        std::lock_guard lock(m_s->mutex);
        ++m_s->flushes;
        // Flush drops every queued packet, which lets the pause test see that what gathered while
        // paused was thrown away.
        m_s->packets.clear();
        return S_OK;
    }
    void Stop() override {}

private:
    std::shared_ptr<ScriptedDeviceState> m_s;
    std::pair<std::vector<std::uint8_t>, std::uint32_t> m_current;
};

// A mix format of 32-bit float samples. The extensible flag changes only the format tag; the
// subformat is set either way.
MixFormat FloatMix(std::uint32_t rate, std::uint16_t channels, bool extensible = false)
{
    MixFormat m;
    m.wave.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_IEEE_FLOAT;
    m.wave.nChannels = channels;
    m.wave.nSamplesPerSec = rate;
    m.wave.wBitsPerSample = 32;
    m.subFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    return m;
}

// An audio renderer whose Receive can be held shut, so the source's
// streaming thread stops draining the accumulation buffer.
class GatedRenderer : public RendererFilter
{
public:
    GatedRenderer() : RendererFilter(Guid{9, 9, 9, {}}), input(*this) {}
    int PinCount() override { return 1; }
    Pin* GetPin(int i) override { return i == 0 ? &input : nullptr; }

    struct Input : InputPin
    {
        explicit Input(GatedRenderer& r) : InputPin(r, "In"), owner(r) {}
        HRESULT CheckMediaType(const MediaType& mt) override { return mt.majortype == MEDIATYPE_Audio ? S_OK : E_FAIL; }
        HRESULT Receive(MediaSample& s) override
        {
            // Waits on the graph clock until the sample is due, then records it before blocking.
            // Delivered therefore counts a sample even while the gate holds the streaming thread.
            HRESULT hr = owner.WaitForRenderTime(s);
            if (hr != S_OK) return hr;
            REFERENCE_TIME start = 0, end = 0;
            s.GetTime(start, end);
            std::unique_lock lock(owner.mutex);
            owner.got.push_back({start, end, s.GetActualDataLength(), s.IsDiscontinuity()});
            owner.cv.notify_all();
            // Blocks until the gate is open or the filter has stopped, which keeps the source's
            // streaming thread stuck inside Receive.
            owner.cv.wait(lock, [&] { return owner.open || owner.State() == FilterState::Stopped; });
            return S_OK;
        }
        GatedRenderer& owner;
    } input;

    HRESULT Stop() override
    {
        {
            std::lock_guard lock(mutex);
            // The gate opens before the base Stop so that a Receive blocked on it wakes and
            // returns.
            open = true;
            cv.notify_all();
        }
        return RendererFilter::Stop();
    }
    void SetOpen(bool on)
    {
        std::lock_guard lock(mutex);
        open = on;
        cv.notify_all();
    }
    struct Got
    {
        REFERENCE_TIME start, end;
        long bytes;
        bool discontinuity;
    };
    std::vector<Got> Snapshot()
    {
        std::lock_guard lock(mutex);
        return got;
    }

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Got> got;
    bool open = true;
};

class MicrophoneSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from a 48 kHz stereo float mix. The factory gives every device it
        // builds the same shared state, and the statistics lines the source reports are collected
        // here.
        device->mix = FloatMix(48000, 2);
        HRESULT hr = E_FAIL;
        mic = std::make_shared<CAudioMicrophoneVCam>(
            &hr, [d = device] { return std::make_unique<ScriptedDevice>(d); },
            [this](const std::string& text) { statistics.push_back(text); });
        ASSERT_EQ(hr, S_OK);
        // The stamps checked below are stream times counted from Run, not this absolute reading.
        clock->Set(5'000'000'000);
        graph.AddFilter(mic, "iAudioMicroPhoneRecord");
        graph.AddFilter(renderer, "render");
    }
    // Stopping here ends streaming before the fixture's members are destroyed.
    void TearDown() override { graph.Stop(); }
    void ConnectAndRun()
    {
        ASSERT_EQ(graph.ConnectDirect(mic->Stream(), renderer->input), S_OK);
        ASSERT_EQ(graph.Run(), S_OK);
    }
    std::size_t Delivered() { return renderer->Snapshot().size(); }

    std::shared_ptr<ScriptedDeviceState> device = std::make_shared<ScriptedDeviceState>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FilterGraph graph{clock};
    std::shared_ptr<CAudioMicrophoneVCam> mic;
    std::shared_ptr<GatedRenderer> renderer = std::make_shared<GatedRenderer>();
    std::vector<std::string> statistics;
};

TEST_F(MicrophoneSourceTest, FloatMixBecomesSixteenBitPcmAtTheSameRateAndChannels)
{
    struct Case
    {
        MixFormat mix;
        std::uint32_t rate;
        std::uint16_t channels;
    } cases[] = {{FloatMix(48000, 2), 48000, 2}, {FloatMix(44100, 1, true), 44100, 1}, {FloatMix(96000, 6), 96000, 6}};
    // Each case changes the device's mix before asking. The advertised type keeps the rate and
    // channels but uses 16-bit PCM samples; for example, 44100 Hz mono gives a block align of 2
    // and 88200 bytes per second.
    for (const auto& c : cases) {
        device->mix = c.mix;
        MediaType mt;
        ASSERT_EQ(mic->Stream().GetMediaType(0, mt), S_OK);
        const auto wfx = mt.WaveFormat();
        ASSERT_TRUE(wfx.has_value());
        EXPECT_EQ(mt.subtype, MEDIASUBTYPE_PCM);
        EXPECT_EQ(wfx->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wfx->nSamplesPerSec, c.rate);
        EXPECT_EQ(wfx->nChannels, c.channels);
        EXPECT_EQ(wfx->wBitsPerSample, 16);
        EXPECT_EQ(wfx->nBlockAlign, c.channels * 2);
        EXPECT_EQ(wfx->nAvgBytesPerSec, c.rate * c.channels * 2u);
        EXPECT_EQ(wfx->cbSize, 0);
    }
    MediaType mt;
    // There is exactly one media type: index 1 is past the end, and a negative index is rejected.
    EXPECT_EQ(mic->Stream().GetMediaType(1, mt), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(mic->Stream().GetMediaType(-1, mt), E_INVALIDARG);
}

TEST_F(MicrophoneSourceTest, AMixFormatThatIsNotFloatStopsTheGraphFromRunning)
{
    // Connecting while the mix is still float lets the connection succeed, so the failure shows up
    // at Run.
    ASSERT_EQ(graph.ConnectDirect(mic->Stream(), renderer->input), S_OK);
    device->mix.wave.wFormatTag = WAVE_FORMAT_PCM;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(graph.Run(), E_UNEXPECTED);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("IAudioCaptureClient::setup failed"), std::string::npos);
    EXPECT_EQ(graph.State(), FilterState::Stopped);
}

TEST_F(MicrophoneSourceTest, TimeStampsFollowTheFirstPacketContinuityAndDiscontinuityRules)
{
    ConnectAndRun();
    // Each step moves the clock, queues one packet, waits until exactly one more sample reaches
    // the renderer, and returns that sample's record.
    auto step = [&](REFERENCE_TIME advance, std::size_t bytes, std::uint32_t flags) {
        clock->Advance(advance);
        const std::size_t before = Delivered();
        device->Queue(bytes, flags);
        EXPECT_TRUE(Eventually([&] { return Delivered() == before + 1; }));
        return renderer->Snapshot().back();
    };
    // 19200 bytes at 192000 bytes per second last 100 ms.
    auto first = step(100 * kMs, 38400, 0);
    EXPECT_EQ(first.start, 0) << "first packet: the stream time now minus its duration, never before 0";
    EXPECT_EQ(first.end, 200 * kMs);
    EXPECT_TRUE(first.discontinuity);
    // Stream time is now 230 ms, but a continuous packet starts at the previous end, 200 ms, and
    // its 100 ms take it to 300 ms.
    auto next = step(130 * kMs, 19200, 0);
    EXPECT_EQ(next.start, 200 * kMs) << "continuous: the previous end, whatever the clock says";
    EXPECT_EQ(next.end, 300 * kMs);
    EXPECT_FALSE(next.discontinuity);
    // Stream time 500 ms minus 9600 bytes (50 ms) gives 450 ms. That is later than the previous
    // end of 300 ms, so it wins.
    auto gap = step(270 * kMs, 9600, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
    EXPECT_EQ(gap.start, 450 * kMs) << "discontinuity: stream time minus duration when later";
    EXPECT_TRUE(gap.discontinuity);
    // Stream time 520 ms minus 100 ms gives 420 ms. That is earlier than the previous end of 500
    // ms, so the start is 500 ms.
    auto early = step(20 * kMs, 19200, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
    EXPECT_EQ(early.start, 500 * kMs) << "discontinuity: never before the previous end";
    // The silent flag alone does not break continuity, so the start stays at the previous end
    // despite the 100 ms the clock moved.
    auto silent = step(100 * kMs, 4, AUDCLNT_BUFFERFLAGS_SILENT);
    EXPECT_EQ(silent.start, 600 * kMs);
    EXPECT_EQ(silent.end, 600 * kMs + 208) << "4 bytes = 1 frame = 20.8 us, truncated";
}

TEST_F(MicrophoneSourceTest, OverflowEmptiesTheBufferAndCountsInTheStatistics)
{
    // One buffer of 1000 bytes with no prefix gives the source a capacity of 1000.
    AllocatorProperties small{1, 1000, 1, 0};
    ASSERT_EQ(Query<AMBufferNegotiation>(*mic)->SuggestAllocatorProperties(small), S_OK);
    ConnectAndRun();
    // With the gate shut, the first sample is recorded and then holds the streaming thread, so
    // later packets pile up in the accumulation buffer.
    renderer->SetOpen(false);
    device->Queue(400);  // taken by the first sample, which the renderer then holds
    ASSERT_TRUE(Eventually([&] { return Delivered() == 1; }));
    clock->Advance(100 * kMs);  // the next sample is stamped after the first one's end
    device->Queue(1200);        // more than the capacity in use
    device->Queue(400);         // finds the buffer over capacity: overflow, buffer emptied
    device->Queue(400, AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY);
    // Four reads: 400, then 1200, then 400 that finds 1200 over capacity, empties the buffer and
    // stays, then 400 more, for a fill of 800.
    ASSERT_TRUE(Eventually([&] { return mic->Statistics().reads == 4; }));
    EXPECT_EQ(mic->FillLevel(), 800);
    renderer->SetOpen(true);
    ASSERT_TRUE(Eventually([&] { return Delivered() == 2; }));
    const auto after = renderer->Snapshot().back();
    EXPECT_EQ(after.bytes, 800) << "the overflowing bytes were lost";
    EXPECT_TRUE(after.discontinuity);
    graph.Stop();
    const CaptureStatistics stats = mic->Statistics();
    EXPECT_EQ(stats.overflows, 1);
    // The start's own and the device's; an overflow marks the next sample but is counted apart.
    EXPECT_EQ(stats.discontinuities, 2);
    // After Stop, exactly one line has reached the callback given in SetUp.
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0], "v. 0.4.6 total reads 4 total discontinuities 1,  total overflows 1");
}

TEST_F(MicrophoneSourceTest, PausedCaptureReadsNothingAndDropsWhatGatheredMeanwhile)
{
    ConnectAndRun();
    clock->Advance(50 * kMs);
    // 1920 bytes are 10 ms, so the first sample starts at 50 - 10 = 40 ms.
    device->Queue(1920);
    ASSERT_TRUE(Eventually([&] { return Delivered() == 1; }));
    ASSERT_EQ(graph.Pause(), S_OK);
    FilterState state;
    // A paused source answers VFW_S_CANT_CUE while still reporting Paused.
    EXPECT_EQ(mic->GetState(0, state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, FilterState::Paused);
    clock->Advance(1000 * kMs);
    // The short sleeps give the capture thread a chance to read, so the reads count below shows
    // that it did not.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    device->Queue(1920);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(mic->Statistics().reads, 1);
    ASSERT_EQ(graph.Run(), S_OK);
    EXPECT_EQ(mic->GetState(0, state), S_OK);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(device->mutex);
        // Running again flushes the device once, discarding the packet queued while paused.
        return device->flushes == 1;
    }));
    clock->Advance(10 * kMs);
    // Stream time is 60 ms here, so this 10 ms packet starts at 50 ms, exactly at the first
    // sample's end, yet it is still marked discontinuous after the restart.
    device->Queue(1920);
    ASSERT_TRUE(Eventually([&] { return Delivered() == 2; }));
    EXPECT_EQ(mic->Statistics().reads, 2);
    EXPECT_EQ(renderer->Snapshot()[0].start, 40 * kMs);
    EXPECT_EQ(renderer->Snapshot()[1].start, 50 * kMs) << "the stream time stood still while paused";
    EXPECT_TRUE(renderer->Snapshot()[1].discontinuity);
}

TEST_F(MicrophoneSourceTest, BufferSuggestionsAboveOneMebibyteAreRefused)
{
    auto* negotiation = Query<AMBufferNegotiation>(*mic);
    ASSERT_NE(negotiation, nullptr);
    struct Case
    {
        AllocatorProperties props;
        HRESULT result;
        int capacity;
    } cases[] = {
        {{2, 4096, 1, 16}, S_OK, 8208},       {{0, 5000, 1, 0}, S_OK, 5000},
        {{1, 1048576, 1, 0}, S_OK, 1048576},  {{1, 1048576, 1, 1}, E_FAIL, 1048576},
        {{3, 400000, 1, 0}, E_FAIL, 1048576},
    };
    // Capacity is cBuffers times cbBuffer plus cbPrefix, for example 2 × 4096 + 16 = 8208; zero
    // buffers give just cbBuffer. A result above 1048576, such as 1048577 or 1200000, is refused
    // and the previous capacity stays.
    for (const auto& c : cases) {
        EXPECT_EQ(negotiation->SuggestAllocatorProperties(c.props), c.result);
        EXPECT_EQ(mic->Capacity(), c.capacity);
    }
    AllocatorProperties untouched{7, 7, 7, 7};
    // GetAllocatorProperties succeeds without changing the struct it is given.
    EXPECT_EQ(negotiation->GetAllocatorProperties(untouched), S_OK);
    EXPECT_EQ(untouched.cBuffers, 7);
}

TEST_F(MicrophoneSourceTest, StreamConfigDescribesTheOneFormat)
{
    auto* config = Query<AMStreamConfig>(*mic);
    ASSERT_NE(config, nullptr);
    int count = 0, size = 0;
    // One capability, whose caps block is 52 bytes.
    config->GetNumberOfCapabilities(count, size);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(size, 52);
    MediaType mt;
    std::vector<std::uint8_t> caps;
    // Index -1 is invalid, index 1 is past the single entry, and a null caps pointer is refused.
    EXPECT_EQ(config->GetStreamCaps(-1, mt, &caps), E_INVALIDARG);
    EXPECT_EQ(config->GetStreamCaps(1, mt, &caps), S_FALSE);
    EXPECT_EQ(config->GetStreamCaps(0, mt, nullptr), E_POINTER);
    ASSERT_EQ(config->GetStreamCaps(0, mt, &caps), S_OK);
    ASSERT_EQ(caps.size(), 52u);
    // Reads a little-endian 32-bit field at a byte offset; bytes 0 to 15 hold the major type GUID.
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(caps[at] | caps[at + 1] << 8 | caps[at + 2] << 16 | caps[at + 3] << 24);
    };
    EXPECT_EQ(GuidFromBytes(caps.data()), MEDIATYPE_Audio);
    EXPECT_EQ(u32(16), 2u);
    EXPECT_EQ(u32(24), 1u);
    EXPECT_EQ(u32(28), 16u);
    EXPECT_EQ(u32(40), 48000u);
    EXPECT_EQ(u32(48), 11025u);
    // A null format is accepted, while an 8 kHz mono PCM type, which is not the advertised one, is
    // refused.
    EXPECT_EQ(config->SetFormat(nullptr), S_OK);
    MediaType wrong = MediaType::Audio(Pcm16Format(8000, 1));
    EXPECT_EQ(config->SetFormat(&wrong), E_FAIL);
    EXPECT_NE(Query<KsPropertySet>(*mic), nullptr);
}

}  // namespace
}  // namespace slatix::lensix
