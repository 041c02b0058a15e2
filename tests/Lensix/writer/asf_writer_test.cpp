/*
 * Drives AsfWriter inside a filter graph fed by the synthetic sources, then checks the finished
 * file from outside with ffprobe and ffmpeg decodes. Build wires both sources to the writer,
 * derives a profile from the video type actually connected, and names the output file. The
 * recording tests run, pause or stop the graph and compare decoded lengths with a RecordedSpan.
 * RecordingSink swaps the file output for an in-memory byte log, so one test can feed a cut-off
 * prefix to the mux helper. The last two tests check the writer's inputs and SetFileName without
 * running a graph.
 */
#include "Lensix/writer/asf_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "Lensix/graph/filter_graph.h"
#include "Lensix/writer/mux_stream.h"
#include "tests/Lensix/support/media_probe.h"
#include "tests/Lensix/support/synthetic_sources.h"

namespace slatix::lensix {
namespace {

using namespace std::chrono_literals;
using testing::DecodedSeconds;
using testing::DecodeErrors;
using testing::ProbeFile;
using testing::SyntheticAudioSource;
using testing::SyntheticVideoSource;
using testing::TempDir;

// One frame at 15 frames a second in 100 ns units: 10'000'000 / 15, rounded down.
constexpr REFERENCE_TIME k15Fps = 666666;

// Keeps every record the writer sends, so a test can replay any prefix of it.
class RecordingSink : public MuxSink
{
public:
    explicit RecordingSink(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    // The header record goes first, so the log reads as a header followed by packets in send
    // order.
    HRESULT Open(const std::string&, const std::vector<StreamInfo>& streams) override
    {
        Append(EncodeMuxHeader(streams));
        return S_OK;
    }
    HRESULT Write(const EncodedPacket& p) override
    {
        Append(EncodeMuxPacketHeader(p));
        // Each packet is its header record followed directly by its payload bytes.
        m_bytes.insert(m_bytes.end(), p.data.begin(), p.data.end());
        return S_OK;
    }
    // Close finishes nothing, so the log holds only what was sent, as a recorder that died would
    // leave it.
    HRESULT Close() override { return S_OK; }
    std::string LastError() const override { return {}; }

private:
    void Append(const std::vector<std::uint8_t>& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
    std::vector<std::uint8_t>& m_bytes;
};

class AsfWriterTest : public ::testing::Test
{
protected:
    // The profile comes from the type the video pin actually agreed on, so both connections must
    // come before it, and the file name is set last.
    void Build(int width, int height, AsfWriter::SinkFactory sinks = MakeDefaultMuxSink)
    {
        video = std::make_shared<SyntheticVideoSource>(width, height, k15Fps);
        audio = std::make_shared<SyntheticAudioSource>();
        writer = std::make_shared<AsfWriter>(std::move(sinks));
        ASSERT_EQ(graph.AddFilter(audio, "audio"), S_OK);
        ASSERT_EQ(graph.AddFilter(video, "video"), S_OK);
        ASSERT_EQ(graph.AddFilter(writer, "iAsfWriter"), S_OK);
        ASSERT_EQ(graph.ConnectDirect(*audio->GetPin(0), writer->AudioInput()), S_OK);
        ASSERT_EQ(graph.ConnectDirect(*video->GetPin(0), writer->VideoInput()), S_OK);
        MediaType connected;
        ASSERT_EQ(video->GetPin(0)->ConnectionMediaType(connected), S_OK);
        Profile profile;
        ASSERT_EQ(MapProfile(*MakeFfmpegCodecCatalogue(), connected, profile), S_OK);
        ASSERT_EQ(writer->ConfigureFilterUsingProfile(profile), S_OK);
        ASSERT_EQ(writer->SetFileName(path, nullptr), S_OK);
    }

    TempDir dir;
    std::string path = dir.File("out.wmv");
    FilterGraph graph;
    std::shared_ptr<SyntheticVideoSource> video;
    std::shared_ptr<SyntheticAudioSource> audio;
    std::shared_ptr<AsfWriter> writer;
};

TEST_F(AsfWriterTest, RecordingWithAPauseHasTheUnpausedLengthInBothStreams)
{
    Build(320, 240);
    testing::RecordedSpan span;
    // Each Starting or Ending wraps the graph call that begins or ends one recorded stretch.
    span.Starting([&] { ASSERT_EQ(graph.Run(), S_OK); });
    std::this_thread::sleep_for(1500ms);
    span.Ending([&] { ASSERT_EQ(graph.Pause(), S_OK); });
    // The 1 s pause must not appear in either stream: about 1.5 + 1.5 = 3 s is expected, not 4.
    std::this_thread::sleep_for(1000ms);
    span.Starting([&] { ASSERT_EQ(graph.Run(), S_OK); });
    std::this_thread::sleep_for(1500ms);
    span.Ending([&] { ASSERT_EQ(graph.Stop(), S_OK); });
    ASSERT_EQ(writer->LastResult(), S_OK) << writer->LastError();

    const auto probe = ProbeFile(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.Get("format.format_name"), "asf");
    EXPECT_EQ(probe.Stream(0, "codec_name"), "wmav2");
    // The source sends 48000 Hz, yet the file's audio is expected at 32000 Hz.
    EXPECT_EQ(probe.Stream(0, "sample_rate"), "32000");
    EXPECT_EQ(probe.Stream(0, "channels"), "2");
    EXPECT_EQ(probe.Stream(1, "codec_name"), "wmv2");
    EXPECT_EQ(probe.Stream(1, "width"), "320");
    EXPECT_EQ(probe.Stream(1, "height"), "240");
    EXPECT_DOUBLE_EQ(probe.Number("streams.stream.1.r_frame_rate"), 15.0);
    EXPECT_EQ(DecodeErrors(path), "");
    for (const char* stream : {"video", "audio"}) {
        // Both streams must decode to the recorded length, give or take 0.2 s.
        EXPECT_GE(DecodedSeconds(path, stream), span.Shortest() - 0.2) << stream;
        EXPECT_LE(DecodedSeconds(path, stream), span.Longest() + 0.2) << stream;
    }
    EXPECT_LT(span.Longest(), 3.8) << "the sleeps ran too long to tell a pause from none";
    // The decoded tone must still be 440 Hz within 5 Hz, so the change from 48000 to 32000 Hz kept
    // the pitch.
    EXPECT_NEAR(testing::ToneFrequency(testing::DecodeAudioMono(path, 32000), 32000), 440.0, 5.0);
    const EncodeStats stats = writer->LastStats();
    EXPECT_EQ(stats.videoFramesDropped, 0);
    // About 3 s at 15 frames a second is 45 frames, with 3 frames of slack each way.
    EXPECT_GE(stats.videoFrames, span.Shortest() * 15 - 3);  // 15 frames a second
    EXPECT_LE(stats.videoFrames, span.Longest() * 15 + 3);
}

TEST_F(AsfWriterTest, SilentMicrophoneIsCoveredSoTheFileStillGrowsAndPlays)
{
    Build(160, 120);
    // Stalled before the run, the source never delivers a chunk, so all audio in the file is
    // silence the writer supplied.
    audio->stalled = true;
    testing::RecordedSpan span;
    span.Starting([&] { ASSERT_EQ(graph.Run(), S_OK); });
    std::this_thread::sleep_for(2500ms);
    span.Ending([&] { ASSERT_EQ(graph.Stop(), S_OK); });
    ASSERT_EQ(writer->LastResult(), S_OK) << writer->LastError();
    EXPECT_GT(writer->LastStats().silenceFrames, 0);
    EXPECT_EQ(writer->LastStats().audioFramesIn, 0);
    EXPECT_EQ(DecodeErrors(path), "");
    for (const char* stream : {"video", "audio"}) {
        EXPECT_GE(DecodedSeconds(path, stream), span.Shortest() - 0.2) << stream;
        EXPECT_LE(DecodedSeconds(path, stream), span.Longest() + 0.2) << stream;
    }
}

TEST_F(AsfWriterTest, InProcessMuxerWritesTheSameKindOfFile)
{
    // MakeInProcessMuxSink replaces the default sink. The file must still carry wmav2 audio and
    // wmv2 video and decode cleanly.
    Build(160, 120, MakeInProcessMuxSink);
    ASSERT_EQ(graph.Run(), S_OK);
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(graph.Stop(), S_OK);
    ASSERT_EQ(writer->LastResult(), S_OK) << writer->LastError();
    const auto probe = ProbeFile(path);
    EXPECT_EQ(probe.Stream(0, "codec_name"), "wmav2");
    EXPECT_EQ(probe.Stream(1, "codec_name"), "wmv2");
    EXPECT_EQ(DecodeErrors(path), "");
}

TEST_F(AsfWriterTest, HelperFinishesAFileWhoseInputWasCutMidPacket)
{
    std::vector<std::uint8_t> bytes;
    Build(160, 120, [&] { return std::make_unique<RecordingSink>(bytes); });
    ASSERT_EQ(graph.Run(), S_OK);
    std::this_thread::sleep_for(3000ms);
    ASSERT_EQ(graph.Stop(), S_OK);
    // The log must be large enough that a two-thirds prefix is still a real recording.
    ASSERT_GT(bytes.size(), 4096u);

    // What a recorder killed two thirds of the way through would have sent.
    const std::size_t cut = bytes.size() * 2 / 3 + 5;
    const std::string helper = FindMuxHelper();
    ASSERT_FALSE(helper.empty());
    // The helper takes the output path as its argument and reads the record stream on standard
    // input, which popen in write mode provides.
    FILE* p = ::popen((helper + " '" + path + "'").c_str(), "w");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, cut, p), cut);
    // pclose gives the helper's wait status, which is 0 only for a normal exit with code 0.
    const int status = ::pclose(p);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(DecodeErrors(path), "");
    // About 2 of the 3 recorded seconds were sent, so more than 1.5 s of each stream must survive.
    EXPECT_GT(DecodedSeconds(path, "video"), 1.5);
    EXPECT_GT(DecodedSeconds(path, "audio"), 1.5);
}

TEST_F(AsfWriterTest, InputsTakeOnlyWhatTheEncodersCanUse)
{
    writer = std::make_shared<AsfWriter>();
    // Only size, bit depth and subtype are set. A negative height means top-down rows.
    auto videoType = [](int width, int height, int bits, const Guid& sub) {
        VideoInfoHeader vih;
        vih.bmiHeader.biWidth = width;
        vih.bmiHeader.biHeight = height;
        vih.bmiHeader.biBitCount = std::uint16_t(bits);
        return MediaType::Video(vih, sub);
    };
    // Each case names the input it goes to and whether CheckMediaType should accept it. Width 101
    // is the odd width beside the accepted 102, and the 8-bit PCM type is the 16-bit format with
    // bits and block align lowered.
    struct Case
    {
        const char* what;
        MediaType mt;
        bool video, accepted;
    } cases[] = {
        {"RGB32 bottom-up", videoType(102, 50, 32, MEDIASUBTYPE_RGB32), true, true},
        {"RGB24 top-down", videoType(640, -480, 24, MEDIASUBTYPE_RGB24), true, true},
        {"odd width", videoType(101, 50, 32, MEDIASUBTYPE_RGB32), true, false},
        {"sub-type disagrees with the header", videoType(102, 50, 32, MEDIASUBTYPE_RGB24), true, false},
        {"16-bit", videoType(102, 50, 16, MEDIASUBTYPE_RGB565), true, false},
        {"audio on the video input", MediaType::Audio(Pcm16Format(48000, 2)), true, false},
        {"16-bit PCM", MediaType::Audio(Pcm16Format(44100, 1)), false, true},
        {"8-bit PCM",
         [] {
             auto f = Pcm16Format(8000, 1);
             f.wBitsPerSample = 8;
             f.nBlockAlign = 1;
             return MediaType::Audio(f);
         }(),
         false, false},
        {"video on the audio input", videoType(102, 50, 32, MEDIASUBTYPE_RGB32), false, false},
    };
    for (const auto& c : cases) {
        AsfWriterInput& pin = c.video ? writer->VideoInput() : writer->AudioInput();
        // Any result other than S_OK counts as a rejection.
        EXPECT_EQ(pin.CheckMediaType(c.mt) == S_OK, c.accepted) << c.what;
    }
}

TEST_F(AsfWriterTest, AFileThatCannotBeCreatedFailsAtSetFileName)
{
    writer = std::make_shared<AsfWriter>();
    // The folder does not exist, so creating the file fails in SetFileName itself, before any
    // graph runs. An empty name is an invalid argument.
    EXPECT_EQ(writer->SetFileName(dir.File("missing/out.wmv"), nullptr), E_FAIL);
    EXPECT_EQ(writer->SetFileName("", nullptr), E_INVALIDARG);
}

}  // namespace
}  // namespace slatix::lensix
