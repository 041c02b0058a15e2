/*
 * Checks the byte layouts MediaType uses for its format blocks. VideoInfoHeader serialises to 88
 * little-endian bytes and WaveFormatEx to 18, and both round-trip through FromBytes. Shorter
 * blocks decode to nothing. SameFormat compares the subtype, the length and every byte of the
 * format block. DibImageSize pads each row to four bytes.
 */
#include "Lensix/graph/media_type.h"

#include <gtest/gtest.h>

namespace slatix::lensix {
namespace {

// Reads a little-endian 32-bit value starting at `at`; the caller makes sure four bytes are there.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

TEST(MediaTypeTest, VideoInfoHeaderFieldsSitAtTheirByteOffsets)
{
    VideoInfoHeader v;
    v.rcSource = {1, 2, 3, 4};
    v.dwBitRate = 500000;
    v.AvgTimePerFrame = 666666;
    v.bmiHeader.biWidth = 1196;
    v.bmiHeader.biHeight = 768;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = 32;
    v.bmiHeader.biSizeImage = DibImageSize(1196, 768, 32);
    const auto b = v.ToBytes();
    ASSERT_EQ(b.size(), 88u);
    // rcSource fills the first four 32-bit words, so its last value sits at 12.
    EXPECT_EQ(U32At(b, 0), 1u);
    EXPECT_EQ(U32At(b, 12), 4u);
    EXPECT_EQ(U32At(b, 32), 500000u);
    EXPECT_EQ(U32At(b, 40), 666666u);
    // The frame time is 8 bytes at 40, and its upper half at 44 is zero. The bitmap header
    // therefore starts at 48 with its size field.
    EXPECT_EQ(U32At(b, 44), 0u);
    EXPECT_EQ(U32At(b, 48), 40u);  // biSize
    EXPECT_EQ(U32At(b, 52), 1196u);
    EXPECT_EQ(U32At(b, 56), 768u);
    // Planes and bit count are 16-bit fields at 60 and 62.
    EXPECT_EQ(b[60] | b[61] << 8, 1);
    EXPECT_EQ(b[62] | b[63] << 8, 32);
    // 1196 * 4 = 4784 bytes per row, already a multiple of four, so no padding is added.
    EXPECT_EQ(U32At(b, 68), 1196u * 768u * 4u);
    EXPECT_EQ(VideoInfoHeader::FromBytes(b), v);
}

TEST(MediaTypeTest, WaveFormatIsEighteenBytesAndRoundTrips)
{
    // 2 channels of 16 bits give a block of 4 bytes, and 48000 * 4 = 192000 bytes per second.
    const WaveFormatEx f = Pcm16Format(48000, 2);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.nAvgBytesPerSec, 192000u);
    const auto b = f.ToBytes();
    ASSERT_EQ(b.size(), 18u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(U32At(b, 4), 48000u);
    EXPECT_EQ(U32At(b, 8), 192000u);
    EXPECT_EQ(WaveFormatEx::FromBytes(b), f);
}

TEST(MediaTypeTest, ShortBlocksDoNotDecode)
{
    // Each block is one byte short of its full size.
    EXPECT_FALSE(VideoInfoHeader::FromBytes(std::vector<std::uint8_t>(87)).has_value());
    EXPECT_FALSE(WaveFormatEx::FromBytes(std::vector<std::uint8_t>(17)).has_value());
    MediaType mt = MediaType::Audio(Pcm16Format(8000, 1));
    // The formattype names a video header, but the block holds an 18-byte wave format, so neither
    // accessor decodes it.
    mt.formattype = FORMAT_VideoInfo;
    EXPECT_FALSE(mt.VideoInfo().has_value());
    EXPECT_FALSE(mt.WaveFormat().has_value());
}

TEST(MediaTypeTest, SameFormatNoticesEveryByteOfTheFormatBlock)
{
    VideoInfoHeader v;
    v.bmiHeader.biWidth = 102;
    v.bmiHeader.biHeight = 50;
    v.bmiHeader.biBitCount = 32;
    const MediaType base = MediaType::Video(v, MEDIASUBTYPE_RGB32);
    for (std::size_t i = 0; i < base.format.size(); ++i) {
        MediaType changed = base;
        // Flips the low bit of each byte in turn.
        changed.format[i] ^= 0x01;
        EXPECT_FALSE(SameFormat(base, changed)) << "byte " << i;
    }
    MediaType longer = base;
    longer.format.push_back(0);
    EXPECT_FALSE(SameFormat(base, longer));
    MediaType otherSub = base;
    otherSub.subtype = MEDIASUBTYPE_RGB24;
    EXPECT_FALSE(SameFormat(base, otherSub));
    EXPECT_TRUE(SameFormat(base, base));
}

TEST(MediaTypeTest, DibRowsArePaddedToFourBytes)
{
    // 640 * 3 = 1920 is already a multiple of four, giving 1920 * 480. A single 3-byte pixel pads
    // to 4. 5 * 3 = 15 pads to 16, and height -2 counts as 2 rows, giving 32.
    EXPECT_EQ(DibImageSize(640, 480, 24), 921600u);
    EXPECT_EQ(DibImageSize(1, 1, 24), 4u);
    EXPECT_EQ(DibImageSize(5, -2, 24), 32u);
    EXPECT_EQ(SubtypeFromBitmapHeader({.biBitCount = 24}), MEDIASUBTYPE_RGB24);
    // A bit count with no matching subtype gives GUID_NULL.
    EXPECT_TRUE(SubtypeFromBitmapHeader({.biBitCount = 12}) == GUID_NULL);
}

TEST(MediaTypeTest, GuidLiteralsMatchTheirStoredBytes)
{
    // Spot-checks a few stored bytes, then checks that GuidFromBytes rebuilds the same GUID.
    const auto bytes = GuidBytes(PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(bytes[0], 0x81);
    EXPECT_EQ(bytes[3], 0xFB);
    EXPECT_EQ(bytes[8], 0x90);
    EXPECT_EQ(GuidFromBytes(bytes.data()), PIN_CATEGORY_CAPTURE);
}

}  // namespace
}  // namespace slatix::lensix
