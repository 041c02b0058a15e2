/*
 * Checks how MapProfile picks encoders and formats from a codec catalogue for a given RGB32
 * source. FakeCatalogue returns whatever codec lists a test puts into it. Each offered format is
 * built with placeholder values, so a test can tell which fields the profile overwrites and which
 * it keeps. The last test runs against the catalogue of the FFmpeg actually linked, so its outcome
 * depends on that build.
 */
#include "Lensix/writer/profile.h"

#include <gtest/gtest.h>

namespace slatix::lensix {
namespace {

// A format as a codec would offer it. Width, height, frame time and bit rate are placeholders the
// profile must replace, and dwBitErrorRate 7 is a marker that must survive. biCompression takes
// the subtype's Data1.
MediaType VideoFormat(const Guid& subtype)
{
    VideoInfoHeader vih;
    vih.bmiHeader.biCompression = subtype.Data1;
    vih.bmiHeader.biWidth = 320;  // a codec's own defaults, overwritten by the profile
    vih.bmiHeader.biHeight = 240;
    vih.AvgTimePerFrame = 1;
    vih.dwBitRate = 1;
    vih.dwBitErrorRate = 7;
    return MediaType::Video(vih, subtype);
}

MediaType Wma(std::uint32_t rate, std::uint16_t channels, std::uint32_t bytesPerSecond, std::uint16_t bits = 16,
              std::uint16_t tag = WAVE_FORMAT_WMAUDIO2)
{
    WaveFormatEx w;
    w.wFormatTag = tag;
    w.nSamplesPerSec = rate;
    w.nChannels = channels;
    w.nAvgBytesPerSec = bytesPerSecond;
    w.wBitsPerSample = bits;
    return MediaType::Audio(w);
}

// Returns copies of the lists as set, in their order, so tests control both what is offered and in
// what sequence.
class FakeCatalogue : public CodecCatalogue
{
public:
    std::vector<Codec> video, audio;
    std::vector<Codec> VideoCodecs() const override { return video; }
    std::vector<Codec> AudioCodecs() const override { return audio; }
};

MediaType Source(int width, int height, REFERENCE_TIME frame)
{
    VideoInfoHeader vih;
    vih.AvgTimePerFrame = frame;
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biBitCount = 32;
    return MediaType::Video(vih, MEDIASUBTYPE_RGB32);
}

// Four stereo wmav2 formats in this order: 44100 Hz at 16000 bytes/s, then 32000 Hz at 4000, 6000
// and 8000 bytes/s. The WMV tests expect the 32000 Hz, 6000 bytes/s one (48000 bit/s) to be
// chosen. The 44100 Hz format listed first is passed over, and 4000 is too little.
FakeCatalogue WithAudio()
{
    FakeCatalogue c;
    c.audio = {
        {"wmav2", {{Wma(44100, 2, 16000)}, {Wma(32000, 2, 4000)}, {Wma(32000, 2, 6000)}, {Wma(32000, 2, 8000)}}}};
    return c;
}

TEST(MapProfileTest, PrefersWmv3AndFallsBackToWmv2)
{
    struct Case
    {
        std::vector<std::pair<std::string, Guid>> codecs;
        std::string encoder;  // empty: the profile fails
    } cases[] = {
        {{{"wmv2", WMMEDIASUBTYPE_WMV2}, {"wmv3", WMMEDIASUBTYPE_WMV3}}, "wmv3"},
        {{{"wmv3", WMMEDIASUBTYPE_WMV3}}, "wmv3"},
        {{{"wmv1", MakeGuid("31564D57-0000-0010-8000-00AA00389B71")}, {"wmv2", WMMEDIASUBTYPE_WMV2}}, "wmv2"},
        {{{"wmv1", MakeGuid("31564D57-0000-0010-8000-00AA00389B71")}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        FakeCatalogue catalogue = WithAudio();
        for (const auto& [name, subtype] : c.codecs) catalogue.video.push_back({name, {{VideoFormat(subtype)}}});
        Profile p;
        const HRESULT hr = MapProfile(catalogue, Source(1196, 768, 333333), p);
        if (c.encoder.empty()) {
            EXPECT_EQ(hr, E_FAIL);
            continue;
        }
        ASSERT_EQ(hr, S_OK) << c.encoder;
        EXPECT_EQ(p.video.encoder, c.encoder);
    }
}

TEST(MapProfileTest, VideoStreamTakesTheSourcesFrameTimeAndSizeAndNothingElse)
{
    FakeCatalogue catalogue = WithAudio();
    catalogue.video = {{"wmv2", {{VideoFormat(WMMEDIASUBTYPE_WMV2)}}}};
    Profile p;
    // The source's frame time and size are carried over. The 500000 bit/s video rate does not come
    // from the source or from the codec's format.
    ASSERT_EQ(MapProfile(catalogue, Source(1196, 768, 333333), p), S_OK);
    const auto vih = p.video.mediaType.VideoInfo();
    ASSERT_TRUE(vih.has_value());
    EXPECT_EQ(vih->AvgTimePerFrame, 333333);
    EXPECT_EQ(vih->dwBitRate, 500000u);
    EXPECT_EQ(vih->bmiHeader.biWidth, 1196);
    EXPECT_EQ(vih->bmiHeader.biHeight, 768);
    EXPECT_EQ(vih->dwBitErrorRate, 7u) << "fields the profile does not set keep the codec's values";
    EXPECT_EQ(p.video.mediaType.subtype, WMMEDIASUBTYPE_WMV2);
    EXPECT_EQ(p.video.streamNumber, 2);
    EXPECT_EQ(p.video.streamName, "Video Stream");
    EXPECT_EQ(p.video.connectionName, "Video");
    EXPECT_EQ(p.video.bitrate, 500000u);
    EXPECT_EQ(p.video.bufferWindowMs, 5000u);
    // In REFERENCE_TIME units of 100 ns this is 2 s.
    EXPECT_EQ(p.video.maxKeyFrameSpacing, 20000000);
    EXPECT_EQ(p.video.quality, 100u);
    EXPECT_EQ(p.version, 0x00090000u);
}

TEST(MapProfileTest, AudioTakesTheFirstFormatAtLeastAsRichAsWanted)
{
    FakeCatalogue catalogue = WithAudio();
    catalogue.video = {{"wmv2", {{VideoFormat(WMMEDIASUBTYPE_WMV2)}}}};
    // A codec of another family is passed over even when a format would fit.
    catalogue.audio.insert(catalogue.audio.begin(), {"wmav1", {{Wma(32000, 2, 6000, 16, 0x0160)}}});
    Profile p;
    ASSERT_EQ(MapProfile(catalogue, Source(640, 480, 666666), p), S_OK);
    const auto wfx = p.audio.mediaType.WaveFormat();
    ASSERT_TRUE(wfx.has_value());
    EXPECT_EQ(wfx->wFormatTag, 0x0161);
    EXPECT_EQ(wfx->nSamplesPerSec, 32000u);
    EXPECT_EQ(wfx->nChannels, 2);
    EXPECT_EQ(wfx->nAvgBytesPerSec, 6000u);
    EXPECT_EQ(p.audio.encoder, "wmav2");
    EXPECT_EQ(p.audio.streamNumber, 1);
    EXPECT_EQ(p.audio.bitrate, 48000u);
    EXPECT_EQ(p.audio.bufferWindowMs, 3000u);
    EXPECT_EQ(p.audio.streamName, "Audio Stream");
}

TEST(MapProfileTest, NoFittingAudioFormatFails)
{
    FakeCatalogue catalogue;
    catalogue.video = {{"wmv2", {{VideoFormat(WMMEDIASUBTYPE_WMV2)}}}};
    // Each format misses in one way only: mono, one byte per second short of 6000, and 8-bit
    // samples.
    catalogue.audio = {{"wmav2", {{Wma(32000, 1, 6000)}, {Wma(32000, 2, 5999)}, {Wma(32000, 2, 6000, 8)}}}};
    Profile p;
    EXPECT_EQ(MapProfile(catalogue, Source(640, 480, 666666), p), E_FAIL);
}

// The MP4 choice takes only H.264 and AAC, and a catalogue that has both
// families never lets one format's codecs leak into the other.
TEST(MapProfileTest, Mp4TakesH264AndAacAndWmvKeepsItsCodecs)
{
    FakeCatalogue catalogue = WithAudio();
    catalogue.video = {{"libx264", {{VideoFormat(MEDIASUBTYPE_H264)}}}, {"wmv2", {{VideoFormat(WMMEDIASUBTYPE_WMV2)}}}};
    // For MP4 the aac entry's 48000 Hz format is expected over its 44100 Hz one, while the WMV
    // profile from the same catalogue still takes wmav2 at 32000 Hz.
    catalogue.audio.insert(catalogue.audio.begin(), {"aac",
                                                     {{Wma(44100, 2, 16000, 16, WAVE_FORMAT_MPEG_HEAAC)},
                                                      {Wma(48000, 2, 16000, 16, WAVE_FORMAT_MPEG_HEAAC)}}});
    Profile mp4;
    ASSERT_EQ(MapProfile(catalogue, Source(1196, 768, 666666), mp4, FileFormat::Mp4), S_OK);
    EXPECT_EQ(mp4.format, FileFormat::Mp4);
    EXPECT_EQ(mp4.video.encoder, "libx264");
    EXPECT_EQ(mp4.video.mediaType.VideoInfo()->bmiHeader.biWidth, 1196);
    EXPECT_EQ(mp4.video.mediaType.VideoInfo()->AvgTimePerFrame, 666666);
    EXPECT_EQ(mp4.audio.encoder, "aac");
    EXPECT_EQ(mp4.audio.mediaType.WaveFormat()->nSamplesPerSec, 48000u);
    EXPECT_EQ(mp4.audio.mediaType.WaveFormat()->nChannels, 2);

    Profile wmv;
    ASSERT_EQ(MapProfile(catalogue, Source(1196, 768, 666666), wmv), S_OK);
    EXPECT_EQ(wmv.format, FileFormat::Wmv);
    EXPECT_EQ(wmv.video.encoder, "wmv2");
    EXPECT_EQ(wmv.audio.encoder, "wmav2");
    EXPECT_EQ(wmv.audio.mediaType.WaveFormat()->nSamplesPerSec, 32000u);

    // Removing libx264 leaves only wmv2, which MP4 must not fall back to. The failure is expected
    // to print its reason on stdout.
    catalogue.video.erase(catalogue.video.begin());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(MapProfile(catalogue, Source(640, 480, 666666), mp4, FileFormat::Mp4), E_FAIL);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("no H.264 video encoder"), std::string::npos);
}

TEST(MapProfileTest, ThisMachinesFfmpegGivesWmv2AndWma2)
{
    // The catalogue comes from the FFmpeg encoders this test is linked against, not from a fake.
    const auto catalogue = MakeFfmpegCodecCatalogue();
    Profile p;
    ASSERT_EQ(MapProfile(*catalogue, Source(640, 480, 666666), p), S_OK);
    EXPECT_EQ(p.video.mediaType.subtype, WMMEDIASUBTYPE_WMV2) << "FFmpeg 5.1 has no WMV3 encoder";
    EXPECT_EQ(p.audio.encoder, "wmav2");
    ASSERT_EQ(MapProfile(*catalogue, Source(640, 480, 666666), p, FileFormat::Mp4), S_OK);
    EXPECT_EQ(p.video.encoder, "libx264");
    EXPECT_EQ(p.audio.encoder, "aac");
}

}  // namespace
}  // namespace slatix::lensix
