/*
 * Converts the format structures to and from fixed byte layouts and builds media types around
 * them. Each structure writes its fields in declaration order with ByteWriter and reads them back
 * with ByteReader, and the video header embeds the bitmap header at kBitmapHeaderOffset.
 * MediaType::Video and Audio store those bytes as the format block, which VideoInfo and WaveFormat
 * decode only when formattype matches.
 */
#include "Lensix/graph/media_type.h"

#include "Lensix/graph/byte_io.h"

namespace slatix::lensix {

void BitmapInfoHeader::Write(std::uint8_t* out) const
{
    auto w = ByteWriter::Filling({out, kSize});
    w.u32(biSize).i32(biWidth).i32(biHeight).u16(biPlanes).u16(biBitCount).u32(biCompression).u32(biSizeImage);
    w.i32(biXPelsPerMeter).i32(biYPelsPerMeter).u32(biClrUsed).u32(biClrImportant);
}

// Reads kSize bytes with no length check, so the caller must supply a whole header, as FromBytes
// does after its size test.
BitmapInfoHeader BitmapInfoHeader::Read(const std::uint8_t* in)
{
    ByteReader r({in, kSize});
    BitmapInfoHeader h;
    h.biSize = r.u32();
    h.biWidth = r.i32();
    h.biHeight = r.i32();
    h.biPlanes = r.u16();
    h.biBitCount = r.u16();
    h.biCompression = r.u32();
    h.biSizeImage = r.u32();
    h.biXPelsPerMeter = r.i32();
    h.biYPelsPerMeter = r.i32();
    h.biClrUsed = r.u32();
    h.biClrImportant = r.u32();
    return h;
}

std::uint32_t DibImageSize(std::int32_t width, std::int32_t height, int bitCount)
{
    // Absolute values go through int64 so that negating the most negative int32 cannot overflow. A
    // negative (top-down) height gives the same size as a positive one.
    const std::uint64_t w = width < 0 ? std::uint64_t(-std::int64_t(width)) : std::uint64_t(width);
    const std::uint64_t h = height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    // Rows are rounded up to whole 32-bit words: width 641 at 24 bits is 15384 bits, (15384+31)/32
    // = 481 words, 1924 bytes, so 480 rows take 923520 bytes.
    const std::uint64_t stride = ((w * std::uint64_t(bitCount) + 31) / 32) * 4;
    return std::uint32_t(stride * h);
}

BitmapInfoHeader Rgb32Header(std::int32_t width, std::int32_t height)
{
    // biSize and biCompression keep their defaults, kSize and 0. For 1920 by -1080 the size is
    // 7680 bytes a row times 1080 rows, 8294400.
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biSizeImage = DibImageSize(width, height, 32);
    return h;
}

std::vector<std::uint8_t> VideoInfoHeader::ToBytes() const
{
    std::vector<std::uint8_t> b(kSize, 0);
    auto w = ByteWriter::Filling(b);
    // Two RECTs (32 bytes) plus the two rates (8) put AvgTimePerFrame at byte 40 and the bitmap
    // header at 48, ending at 88, which is kSize.
    for (const RECT& r : {rcSource, rcTarget}) w.i32(r.left).i32(r.top).i32(r.right).i32(r.bottom);
    w.u32(dwBitRate).u32(dwBitErrorRate).i64(AvgTimePerFrame);
    bmiHeader.Write(b.data() + kBitmapHeaderOffset);
    return b;
}

std::optional<VideoInfoHeader> VideoInfoHeader::FromBytes(std::span<const std::uint8_t> block)
{
    // Longer blocks are accepted, and their extra bytes are ignored.
    if (block.size() < kSize) return std::nullopt;
    ByteReader r(block);
    VideoInfoHeader v;
    for (RECT* rc : {&v.rcSource, &v.rcTarget}) {
        rc->left = r.i32();
        rc->top = r.i32();
        rc->right = r.i32();
        rc->bottom = r.i32();
    }
    v.dwBitRate = r.u32();
    v.dwBitErrorRate = r.u32();
    v.AvgTimePerFrame = r.i64();
    v.bmiHeader = BitmapInfoHeader::Read(block.data() + kBitmapHeaderOffset);
    return v;
}

std::vector<std::uint8_t> WaveFormatEx::ToBytes() const
{
    std::vector<std::uint8_t> b(kSize, 0);
    ByteWriter::Filling(b)
        .u16(wFormatTag)
        .u16(nChannels)
        .u32(nSamplesPerSec)
        .u32(nAvgBytesPerSec)
        .u16(nBlockAlign)
        .u16(wBitsPerSample)
        .u16(cbSize);
    return b;
}

std::optional<WaveFormatEx> WaveFormatEx::FromBytes(std::span<const std::uint8_t> block)
{
    if (block.size() < kSize) return std::nullopt;
    ByteReader r(block);
    WaveFormatEx f;
    f.wFormatTag = r.u16();
    f.nChannels = r.u16();
    f.nSamplesPerSec = r.u32();
    f.nAvgBytesPerSec = r.u32();
    f.nBlockAlign = r.u16();
    f.wBitsPerSample = r.u16();
    f.cbSize = r.u16();
    return f;
}

WaveFormatEx Pcm16Format(std::uint32_t sampleRate, std::uint16_t channels)
{
    WaveFormatEx f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = sampleRate;
    f.wBitsPerSample = 16;
    // Two bytes per 16-bit sample per channel: 48000 Hz stereo gives nBlockAlign 4 and
    // nAvgBytesPerSec 192000, while cbSize stays 0.
    f.nBlockAlign = std::uint16_t(channels * 2);
    f.nAvgBytesPerSec = f.nBlockAlign * sampleRate;
    return f;
}

std::optional<VideoInfoHeader> MediaType::VideoInfo() const
{
    if (formattype != FORMAT_VideoInfo) return std::nullopt;
    return VideoInfoHeader::FromBytes(format);
}

std::optional<WaveFormatEx> MediaType::WaveFormat() const
{
    if (formattype != FORMAT_WaveFormatEx) return std::nullopt;
    return WaveFormatEx::FromBytes(format);
}

MediaType MediaType::Video(const VideoInfoHeader& vih, const Guid& subtype)
{
    MediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    mt.formattype = FORMAT_VideoInfo;
    mt.format = vih.ToBytes();
    mt.bTemporalCompression = false;
    mt.bFixedSizeSamples = true;
    // Each sample is one whole image, so this is biSizeImage as given, not recomputed.
    mt.lSampleSize = vih.bmiHeader.biSizeImage;
    return mt;
}

MediaType MediaType::Audio(const WaveFormatEx& wfx)
{
    MediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = wfx.wFormatTag == WAVE_FORMAT_PCM ? MEDIASUBTYPE_PCM : WaveSubtype(wfx.wFormatTag);
    mt.formattype = FORMAT_WaveFormatEx;
    mt.format = wfx.ToBytes();
    mt.bFixedSizeSamples = true;
    mt.lSampleSize = wfx.nBlockAlign;
    return mt;
}

bool SameFormat(const MediaType& a, const MediaType& b)
{
    // Unlike operator==, this ignores lSampleSize and the two flags, so types that differ only in
    // those still match when their format bytes agree.
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype && a.format == b.format;
}

Guid SubtypeFromBitmapHeader(const BitmapInfoHeader& bih)
{
    // Any compressed bitmap yields an empty Guid whatever its bit count, and 16 bits is taken as
    // RGB565.
    if (bih.biCompression != 0) return {};
    switch (bih.biBitCount) {
        case 32:
            return MEDIASUBTYPE_RGB32;
        case 24:
            return MEDIASUBTYPE_RGB24;
        case 16:
            return MEDIASUBTYPE_RGB565;
        case 8:
            return MEDIASUBTYPE_RGB8;
        default:
            return {};
    }
}

}  // namespace slatix::lensix
