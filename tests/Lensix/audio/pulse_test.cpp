/*
 * Runs the microphone source and the mixer helpers against a real sound server, first with none
 * running and then with one started per suite that has a sine source looped to a null sink.
 * Without a server, construction still succeeds but the format query fails. The mixer steps then
 * return 0, and the mute step shows its message on each call. With the server, the source must
 * record the sine source in its own format, with back-to-back time stamps and a 440 Hz tone. The
 * mixer steps must mute the loopback, then unmute and raise the sine source.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Lensix/audio/microphone_source.h"
#include "Lensix/audio/mixer.h"
#include "Lensix/graph/filter_graph.h"
#include "platform/com/registry.h"
#include "tests/Lensix/graph/test_filters.h"
#include "tests/Lensix/support/pulse_server.h"

namespace slatix::lensix {
namespace {

using testing::Eventually;

TEST(NoSoundServerTest, NoInputMeansNoFormatAndTheNoMixerMessageEveryTime)
{
    testing::NoPulseServer none;
    HRESULT hr = E_FAIL;
    CAudioMicrophoneVCam mic(&hr);
    ASSERT_EQ(hr, S_OK) << "construction does not need the server";
    MediaType mt;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(FAILED(mic.Stream().GetMediaType(0, mt)));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("No sound input"), std::string::npos);

    std::vector<std::u16string> shown;
    const MessageFn show = [&](const std::u16string& text) { shown.push_back(text); };
    EXPECT_EQ(MuteMicrophoneMonitor(show), 0);
    EXPECT_EQ(MuteMicrophoneMonitor(show), 0);
    // The select step fails quietly: only the two mute calls add messages.
    EXPECT_EQ(SelectMicrophoneRecording(), 0);
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"没有找到混音设备!", u"没有找到混音设备!"}));
}

class PulseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new testing::PulseServer();
        // The server starts once for the whole suite. If it fails to start, it is deleted and left
        // null, and every test then fails in SetUp with the start error.
        if (!server->Start(startError, "load-module module-loopback source=sine_input sink=nullsink\n")) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override { ASSERT_NE(server, nullptr) << startError; }

    static inline testing::PulseServer* server = nullptr;
    static inline std::string startError;
};

TEST_F(PulseTest, RecordsTheDefaultSourceAsPcmWithContinuousTimes)
{
    testing::TempDir dir;
    // The registry is backed by an ini file in a temporary directory, so the statistics line the
    // source writes can be read back below.
    IniRegistryStore store(dir.File("registry.ini"));
    ScopedRegistry scoped(store);

    HRESULT hr = E_FAIL;
    auto mic = std::make_shared<CAudioMicrophoneVCam>(&hr);
    ASSERT_EQ(hr, S_OK);
    MediaType mt;
    ASSERT_EQ(mic->Stream().GetMediaType(0, mt), S_OK);
    EXPECT_EQ(mt.WaveFormat()->nSamplesPerSec, 48000u) << "the sine source's own rate";
    EXPECT_EQ(mt.WaveFormat()->nChannels, 1) << "and its own channel count";

    // A renderer that keeps every byte, to look at the signal afterwards.
    struct Keeper : RendererFilter
    {
        Keeper() : RendererFilter(Guid{7, 7, 7, {}}), input(*this) {}
        int PinCount() override { return 1; }
        Pin* GetPin(int i) override { return i == 0 ? &input : nullptr; }
        struct In : InputPin
        {
            explicit In(Keeper& k) : InputPin(k, "In"), owner(k) {}
            HRESULT CheckMediaType(const MediaType& m) override
            {
                return m.majortype == MEDIATYPE_Audio ? S_OK : E_FAIL;
            }
            HRESULT Receive(MediaSample& s) override
            {
                REFERENCE_TIME start = 0, end = 0;
                s.GetTime(start, end);
                std::lock_guard lock(owner.mutex);
                owner.bytes.insert(owner.bytes.end(), s.Pointer(), s.Pointer() + s.GetActualDataLength());
                owner.times.emplace_back(start, end);
                return S_OK;
            }
            Keeper& owner;
        } input;
        std::mutex mutex;
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times;
    };
    FilterGraph graph;
    auto keeper = std::make_shared<Keeper>();
    graph.AddFilter(mic, "iAudioMicroPhoneRecord");
    graph.AddFilter(keeper, "keep");
    ASSERT_EQ(graph.ConnectDirect(mic->Stream(), keeper->input), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    // Sound servers may deliver in bursts of a second or more: allow for a few.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    for (;;) {
        {
            std::lock_guard lock(keeper->mutex);
            // 48000 samples of 2 bytes each.
            if (keeper->bytes.size() >= 96000) break;  // one second of 48 kHz mono
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no second of sound arrived";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    graph.Stop();

    std::lock_guard lock(keeper->mutex);
    // Each sample must start exactly where the previous one ended.
    for (std::size_t i = 1; i < keeper->times.size(); ++i)
        EXPECT_EQ(keeper->times[i].first, keeper->times[i - 1].second) << "sample " << i;
    std::vector<float> signal;
    for (std::size_t i = 0; i + 1 < keeper->bytes.size(); i += 2)
        signal.push_back(float(std::int16_t(keeper->bytes[i] | keeper->bytes[i + 1] << 8)) / 32768.0f);
    EXPECT_NEAR(testing::ToneFrequency(signal, 48000), 440.0, 3.0);
    const auto stats = store.GetString(R"(HKCU\SOFTWARE\Lensix\AudioCapture)", "last_output");
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->rfind("v. 0.4.6 total reads ", 0), 0u) << *stats;
    // How many packets count as discontinuous depends on how they bunch up; no overflow happens.
    EXPECT_NE(stats->find(" total discontinuities "), std::string::npos) << *stats;
    EXPECT_NE(stats->find(",  total overflows 0"), std::string::npos) << *stats;
}

TEST_F(PulseTest, MixerStepsMuteTheLoopBackAndRaiseTheMicrophone)
{
    // The sine source starts quiet and muted, so the select step has both to undo.
    server->Pactl("set-source-volume sine_input 40%");
    server->Pactl("set-source-mute sine_input 1");
    std::vector<std::u16string> shown;
    // The mute step returns 1 and shows nothing when it finds the loopback.
    EXPECT_EQ(MuteMicrophoneMonitor([&](const std::u16string& t) { shown.push_back(t); }), 1);
    EXPECT_TRUE(shown.empty());
    const std::string inputs = server->Pactl("list sink-inputs");
    EXPECT_NE(inputs.find("Mute: yes"), std::string::npos) << inputs;

    EXPECT_EQ(SelectMicrophoneRecording(), 1);
    const std::string sources = server->Pactl("list sources");
    const auto at = sources.find("Name: sine_input");
    ASSERT_NE(at, std::string::npos);
    // The block runs from sine_input's Name line to the next source's. If no source follows, find
    // gives npos and substr takes the rest.
    const std::string sine = sources.substr(at, sources.find("Name:", at + 5) - at);
    EXPECT_NE(sine.find("Mute: no"), std::string::npos) << sine;
    EXPECT_NE(sine.find("100%"), std::string::npos) << sine;
    EXPECT_EQ(server->Pactl("get-default-source"), "sine_input\n");
}

}  // namespace
}  // namespace slatix::lensix
