/*
 * Builds the recording profile from a codec catalogue. FfmpegCodecCatalogue lists the video and
 * audio codecs whose FFmpeg encoders can be found, each with the media types it offers. MapProfile
 * searches such a list through FindVideoFormat and FindAudioFormat, video first and then audio,
 * and copies the source's frame time and size into the chosen video type. Any catalogue
 * implementation can be passed; the result depends on the order in which it returns codecs and
 * formats.
 */
#include "Lensix/writer/profile.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace slatix::lensix {

namespace {

// Used for WMV video; MP4 uses kH264MaxBitrate instead.
constexpr std::uint32_t kVideoBitrate = 500000;
// H.264 is encoded for constant quality; this caps the rate of busy scenes.
constexpr std::uint32_t kH264MaxBitrate = 2000000;
// The same value sets the AAC formats' byte rate (16000 bytes per second) and the MP4 audio
// bitrate.
constexpr std::uint32_t kAacBitrate = 128000;

// Video codecs in order of preference.
const Guid* const kVideoPreference[] = {&WMMEDIASUBTYPE_WMV3, &WMMEDIASUBTYPE_WMV2};

// Compares only format 0 of each video codec, and the first codec in catalogue order wins. It
// returns both the codec's whole entry and that format.
bool FindVideoFormat(const CodecCatalogue& catalogue, const Guid& subtype, CodecCatalogue::Codec& codec,
                     MediaType& format)
{
    for (const auto& c : catalogue.VideoCodecs()) {
        if (c.formats.empty()) continue;
        if (c.formats[0].mediaType.subtype == subtype) {
            codec = c;
            format = c.formats[0].mediaType;
            return true;
        }
    }
    return false;
}

// Rate, channels and bits must match exactly, while the byte rate may be higher; the first match
// in catalogue order wins. For WMV the wanted format is 32000 Hz stereo at 6000 bytes per second.
// WmaFormats lists 32000 Hz stereo at 4000, 6000, 8000 and more bytes per second, so the 48000
// bit/s entry is picked.
bool FindAudioFormat(const CodecCatalogue& catalogue, const Guid& subtype, const WaveFormatEx& wanted,
                     CodecCatalogue::Codec& codec, MediaType& format)
{
    for (const auto& c : catalogue.AudioCodecs()) {
        // A codec whose format 0 is not the requested sub-type is skipped whole, even if its later
        // formats would match.
        if (c.formats.empty() || c.formats[0].mediaType.subtype != subtype) continue;
        for (const auto& f : c.formats) {
            const auto wfx = f.mediaType.WaveFormat();
            // Formats without a wave format header cannot be compared, so they are skipped.
            if (!wfx) continue;
            if (wfx->nSamplesPerSec == wanted.nSamplesPerSec && wfx->nChannels == wanted.nChannels &&
                wfx->wBitsPerSample == wanted.wBitsPerSample && wfx->nAvgBytesPerSec >= wanted.nAvgBytesPerSec) {
                codec = c;
                format = f.mediaType;
                return true;
            }
        }
    }
    return false;
}

// Sets only compression, bit depth and plane count here; MapProfile later fills in frame time, bit
// rate and size.
MediaType CompressedVideoFormat(const Guid& subtype)
{
    VideoInfoHeader vih;
    vih.bmiHeader.biCompression = subtype.Data1;  // the FOURCC
    vih.bmiHeader.biBitCount = 24;
    vih.bmiHeader.biPlanes = 1;
    MediaType mt = MediaType::Video(vih, subtype);
    // Compressed samples vary in size between key and delta frames, so the sample size is 0 and
    // fixed-size samples are off.
    mt.bFixedSizeSamples = false;
    mt.bTemporalCompression = true;
    mt.lSampleSize = 0;
    return mt;
}

class FfmpegCodecCatalogue : public CodecCatalogue
{
public:
    std::vector<Codec> VideoCodecs() const override
    {
        std::vector<Codec> codecs;
        // WMV3 has no encoder in FFmpeg; a build that adds one under this name is used.
        const std::pair<const char*, const Guid*> video[] = {{"wmv3", &WMMEDIASUBTYPE_WMV3},
                                                             {"wmv2", &WMMEDIASUBTYPE_WMV2}};
        for (const auto& [name, subtype] : video) {
            // A codec is listed only when its encoder is found. The listing order is wmv3, wmv2,
            // then libx264, and FindVideoFormat walks them in that order.
            if (avcodec_find_encoder_by_name(name)) codecs.push_back({name, {{CompressedVideoFormat(*subtype)}}});
        }
        if (avcodec_find_encoder_by_name("libx264"))
            codecs.push_back({"libx264", {{CompressedVideoFormat(MEDIASUBTYPE_H264)}}});
        return codecs;
    }

    std::vector<Codec> AudioCodecs() const override
    {
        std::vector<Codec> codecs;
        if (avcodec_find_encoder_by_name("wmav2")) codecs.push_back(WmaFormats());
        // AAC offers 44100 and 48000 Hz stereo at 16000 bytes per second. MP4's wanted 48000 Hz
        // matches the second format.
        if (avcodec_find_encoder_by_name("aac")) {
            Codec aac{"aac", {}};
            for (std::uint32_t rate : {44100u, 48000u}) {
                WaveFormatEx wfx;
                wfx.wFormatTag = WAVE_FORMAT_MPEG_HEAAC;
                wfx.nChannels = 2;
                wfx.nSamplesPerSec = rate;
                wfx.nAvgBytesPerSec = kAacBitrate / 8;
                wfx.wBitsPerSample = 16;
                wfx.nBlockAlign = 1;
                aac.formats.push_back({MediaType::Audio(wfx)});
            }
            codecs.push_back(std::move(aac));
        }
        return codecs;
    }

private:
    // 4 rates × 2 channel counts × 5 bit rates give 40 formats. They are ordered by rate, then
    // channels, then bit rate, so for a given rate and channel count the lowest adequate bit rate
    // is found first.
    static Codec WmaFormats()
    {
        Codec codec{"wmav2", {}};
        for (std::uint32_t rate : {22050u, 32000u, 44100u, 48000u}) {
            for (std::uint16_t channels : {1, 2}) {
                for (std::uint32_t bitrate : {32000u, 48000u, 64000u, 96000u, 128000u}) {
                    WaveFormatEx wfx;
                    wfx.wFormatTag = WAVE_FORMAT_WMAUDIO2;
                    wfx.nChannels = channels;
                    wfx.nSamplesPerSec = rate;
                    wfx.nAvgBytesPerSec = bitrate / 8;
                    wfx.wBitsPerSample = 16;
                    wfx.nBlockAlign = 1;
                    codec.formats.push_back({MediaType::Audio(wfx)});
                }
            }
        }
        return codec;
    }
};

}  // namespace

std::unique_ptr<CodecCatalogue> MakeFfmpegCodecCatalogue() { return std::make_unique<FfmpegCodecCatalogue>(); }

// MP4 asks for 48000 Hz at 16000 bytes per second; WMV asks for 32000 Hz at 6000 bytes per second
// (48000 bit/s). Both are stereo and 16-bit.
WaveFormatEx WantedAudioFormat(FileFormat format)
{
    WaveFormatEx w;
    w.nChannels = 2;
    w.nSamplesPerSec = format == FileFormat::Mp4 ? 48000 : 32000;
    w.wBitsPerSample = 16;
    w.nAvgBytesPerSec = format == FileFormat::Mp4 ? kAacBitrate / 8 : 6000;
    return w;
}

HRESULT MapProfile(const CodecCatalogue& catalogue, const MediaType& sourceVideo, Profile& out, FileFormat format)
{
    const auto source = sourceVideo.VideoInfo();
    // Without a video-info header there is no frame time or size to copy.
    if (!source) {
        std::printf("MapProfile: the source type has no video-info header\n");
        return E_INVALIDARG;
    }
    const bool mp4 = format == FileFormat::Mp4;
    // The profile is built locally and moved into out only at the end, so any failure leaves out
    // untouched.
    Profile profile;
    profile.format = format;

    CodecCatalogue::Codec videoCodec;
    MediaType video;
    bool found = false;
    if (mp4) {
        found = FindVideoFormat(catalogue, MEDIASUBTYPE_H264, videoCodec, video);
    } else {
        // The assignment inside the condition stops the loop at the first sub-type found, so WMV3
        // is tried before WMV2.
        for (const Guid* subtype : kVideoPreference) {
            if ((found = FindVideoFormat(catalogue, *subtype, videoCodec, video))) break;
        }
    }
    if (!found) {
        std::printf("MapProfile: no %s video encoder!  hr=0x%x\n", mp4 ? "H.264" : "WMV3 or WMV2", unsigned(E_FAIL));
        return E_FAIL;
    }
    const std::uint32_t videoBitrate = mp4 ? kH264MaxBitrate : kVideoBitrate;
    // Starting from the codec's header keeps the compression, bit count and planes set by
    // CompressedVideoFormat.
    VideoInfoHeader vih = *video.VideoInfo();
    vih.AvgTimePerFrame = source->AvgTimePerFrame;
    vih.dwBitRate = videoBitrate;
    vih.bmiHeader.biWidth = source->bmiHeader.biWidth;
    vih.bmiHeader.biHeight = source->bmiHeader.biHeight;
    // The edited header is written back into the media type's format bytes; otherwise the changes
    // would stay in the local copy.
    video.format = vih.ToBytes();
    profile.video.mediaType = video;
    profile.video.encoder = videoCodec.encoder;
    // WMV keeps the struct defaults: bitrate 500000 and maxBitrate 0, which means unconstrained.
    // MP4 sets both to 2000000, so the cap on busy scenes applies.
    if (mp4) {
        profile.video.bitrate = videoBitrate;
        profile.video.maxBitrate = videoBitrate;
    }

    CodecCatalogue::Codec audioCodec;
    MediaType audio;
    const Guid& audioSubtype = mp4 ? MEDIASUBTYPE_MPEG_HEAAC : WMMEDIASUBTYPE_WMAudioV8;
    if (!FindAudioFormat(catalogue, audioSubtype, WantedAudioFormat(format), audioCodec, audio)) {
        std::printf("MapProfile: no %s!  hr=0x%x\n",
                    mp4 ? "AAC format at 48000 Hz stereo" : "WMA v2 format at 32000 Hz stereo", unsigned(E_FAIL));
        return E_FAIL;
    }
    // WMV keeps the default 48000. With the FFmpeg catalogue, this equals the rate of the WMA
    // format the search picks.
    if (mp4) profile.audio.bitrate = kAacBitrate;
    profile.audio.mediaType = audio;
    profile.audio.encoder = audioCodec.encoder;
    out = std::move(profile);
    return S_OK;
}

}  // namespace slatix::lensix
