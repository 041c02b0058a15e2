#pragma once
// Media types: major, sub and format type plus the format block, kept as the
// exact bytes the format structures occupy (88-byte video-info header, 18-byte
// wave format), so two types compare byte for byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Lensix/graph/guid.h"
#include "lib/core/wintypes.h"

namespace slatix::lensix {

using REFERENCE_TIME = std::int64_t;  // 100-ns units
constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;

struct BitmapInfoHeader
{
    static constexpr std::size_t kSize = 40;
    std::uint32_t biSize = kSize;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows bottom-up
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;  // 0 = uncompressed RGB
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    void Write(std::uint8_t* out) const;
    static BitmapInfoHeader Read(const std::uint8_t* in);
    friend bool operator==(const BitmapInfoHeader&, const BitmapInfoHeader&) = default;
};

// Bytes of an uncompressed RGB image with rows padded to 4 bytes.
std::uint32_t DibImageSize(std::int32_t width, std::int32_t height, int bitCount);

// The header of an uncompressed 32-bit picture, the screen's own layout
// (a negative height: rows top-down).
BitmapInfoHeader Rgb32Header(std::int32_t width, std::int32_t height);

struct VideoInfoHeader
{
    static constexpr std::size_t kSize = 88;
    static constexpr std::size_t kAvgTimePerFrameOffset = 40;
    static constexpr std::size_t kBitmapHeaderOffset = 48;
    RECT rcSource;
    RECT rcTarget;
    std::uint32_t dwBitRate = 0;
    std::uint32_t dwBitErrorRate = 0;
    REFERENCE_TIME AvgTimePerFrame = 0;
    BitmapInfoHeader bmiHeader;

    std::vector<std::uint8_t> ToBytes() const;
    // Nothing when the block is shorter than the header.
    static std::optional<VideoInfoHeader> FromBytes(std::span<const std::uint8_t> block);
    friend bool operator==(const VideoInfoHeader&, const VideoInfoHeader&) = default;
};

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr std::uint16_t WAVE_FORMAT_WMAUDIO2 = 0x0161;
constexpr std::uint16_t WAVE_FORMAT_MPEG_HEAAC = 0x1610;
constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

struct WaveFormatEx
{
    static constexpr std::size_t kSize = 18;
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;

    std::vector<std::uint8_t> ToBytes() const;
    static std::optional<WaveFormatEx> FromBytes(std::span<const std::uint8_t> block);
    friend bool operator==(const WaveFormatEx&, const WaveFormatEx&) = default;
};

// 16-bit PCM at the given rate and channel count, all derived fields filled.
WaveFormatEx Pcm16Format(std::uint32_t sampleRate, std::uint16_t channels);

struct MediaType
{
    Guid majortype;
    Guid subtype;
    bool bFixedSizeSamples = true;
    bool bTemporalCompression = false;
    std::uint32_t lSampleSize = 1;
    Guid formattype;
    std::vector<std::uint8_t> format;

    friend bool operator==(const MediaType&, const MediaType&) = default;
    bool IsEmpty() const { return majortype == GUID_NULL; }

    // The decoded block when the format type says so and the block is long enough.
    std::optional<VideoInfoHeader> VideoInfo() const;
    std::optional<WaveFormatEx> WaveFormat() const;

    static MediaType Video(const VideoInfoHeader& vih, const Guid& subtype);
    static MediaType Audio(const WaveFormatEx& wfx);
};

// Major type, sub-type, format type and every byte of the format block agree.
bool SameFormat(const MediaType& a, const MediaType& b);

// The uncompressed RGB sub-type that a bitmap header's bit count implies; null
// for bit counts without one.
Guid SubtypeFromBitmapHeader(const BitmapInfoHeader& bih);

}  // namespace slatix::lensix
