#pragma once
// The recording profile: what the ASF writer encodes, and the profile manager
// that builds it from the codecs this machine offers (MapProfile).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Lensix/graph/media_type.h"
#include "Lensix/graph/results.h"

namespace slatix::lensix {

// The kind of file a recording makes. Windows Media is what the whiteboard has
// always written; MP4 (H.264 + AAC) is for recordings shared on platforms that
// no longer play WMV. The values are the capture control's evcSetFileFormat argument.
enum class FileFormat : int { Wmv = 0, Mp4 = 1 };

struct VideoStreamProfile
{
    std::string streamName = "Video Stream";
    std::string connectionName = "Video";
    std::uint16_t streamNumber = 2;
    std::uint32_t bitrate = 500000;
    std::uint32_t bufferWindowMs = 5000;
    MediaType mediaType;  // the codec's sub-type with the source's frame time and size
    std::string encoder;  // FFmpeg encoder name
    // Stream settings of the profile. The encoder uses the bit rate and the
    // key-frame spacing; it has no equivalent for the others.
    std::uint32_t quality = 100;
    REFERENCE_TIME maxKeyFrameSpacing = 20000000;
    bool vbrEnabled = true;
    std::uint32_t vbrQuality = 70;
    std::uint16_t complexity = 1;
    std::uint32_t maxBitrate = 0;  // 0: unconstrained
    std::uint32_t maxBuffer = 0;
};

struct AudioStreamProfile
{
    std::string streamName = "Audio Stream";
    std::string connectionName = "Audio";
    std::uint16_t streamNumber = 1;
    std::uint32_t bitrate = 48000;
    std::uint32_t bufferWindowMs = 3000;
    MediaType mediaType;  // wave format of the codec (tag, rate, channels, bits, byte rate)
    std::string encoder;
};

struct Profile
{
    std::uint32_t version = 0x00090000;
    FileFormat format = FileFormat::Wmv;
    VideoStreamProfile video;
    AudioStreamProfile audio;
};

// The codecs a profile can use, in the order the profile manager walks them.
// Each codec lists its formats; format 0 names the codec's sub-type.
class CodecCatalogue
{
public:
    struct Format
    {
        MediaType mediaType;
    };
    struct Codec
    {
        std::string encoder;
        std::vector<Format> formats;
    };
    virtual ~CodecCatalogue() = default;
    virtual std::vector<Codec> VideoCodecs() const = 0;
    virtual std::vector<Codec> AudioCodecs() const = 0;
};

// The Windows Media codecs, H.264 and AAC FFmpeg can encode here.
std::unique_ptr<CodecCatalogue> MakeFfmpegCodecCatalogue();

// Builds the recording profile for a video source type (its frame time and
// size are copied). Windows Media: the video codec is WMV3 when one exists,
// otherwise WMV2; audio is WMA v2 at 32000 Hz stereo 16-bit with at least 6000
// bytes per second. MP4: H.264 and AAC at 48000 Hz stereo. E_FAIL when no
// codec fits; the failure is also written to standard output.
HRESULT MapProfile(const CodecCatalogue& catalogue, const MediaType& sourceVideo, Profile& out,
                   FileFormat format = FileFormat::Wmv);

// The wave format the profile asks the audio codec for.
WaveFormatEx WantedAudioFormat(FileFormat format = FileFormat::Wmv);

}  // namespace slatix::lensix
