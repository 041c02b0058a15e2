/*
 * Exercises VByteStream, a growable buffer with separate read and write positions, and NetPacket,
 * which starts as an owned 256-byte little-endian stream. Writes append at the write position and
 * reads consume from the read position. Each call returns 0 or -1, and the first failure sets
 * State to -1 and keeps it, so every later read or write is refused without touching its
 * destination. Attach points a stream at outside bytes for reading only.
 */
#include "lib/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/hex.h"

namespace slatix::wire {
namespace {

using test::ToHex;

TEST(VByteStream, NetPacketStartsWithOwnLittleEndianBuffer)
{
    NetPacket p;
    EXPECT_EQ(p.Capacity(), 256);
    EXPECT_EQ(p.ReadPosition(), 0);
    EXPECT_EQ(p.WritePosition(), 0);
    EXPECT_EQ(p.State(), 0);
    EXPECT_EQ(p.ByteOrder(), VByteStream::kLittleEndian);
    EXPECT_TRUE(p.OwnsBuffer());
}

TEST(VByteStream, WritesEveryTypeLittleEndianAndReadsItBack)
{
    NetPacket p;
    const std::vector<std::uint8_t> raw{0xAA, 0xBB};
    ASSERT_EQ(p.WriteByte(0x81), 0);
    ASSERT_EQ(p.WriteInt16(-2), 0);
    ASSERT_EQ(p.WriteInt32(0x01020304), 0);
    ASSERT_EQ(p.WritePoint({-1, 7}), 0);
    ASSERT_EQ(p.WriteFloat(1.5f), 0);
    ASSERT_EQ(p.WriteBytes(raw), 0);
    ASSERT_EQ(p.WriteBlob(raw), 0);
    // Trace: 81 is the byte, FE FF is -2 as int16, 04 03 02 01 the int32, FF FF FF FF 07 00 00 00
    // the point as two int32 coordinates, and 00 00 C0 3F the float 1.5. WriteBytes then adds AA
    // BB bare, while WriteBlob puts the four-byte length 02 00 00 00 in front.
    EXPECT_EQ(ToHex(p.Bytes()), "81 FE FF 04 03 02 01 FF FF FF FF 07 00 00 00 00 00 C0 3F AA BB 02 00 00 00 AA BB");

    std::uint8_t b = 0;
    std::int16_t s = 0;
    std::int32_t i = 0;
    POINT pt;
    float f = 0;
    std::uint8_t bytes[2] = {};
    std::vector<std::uint8_t> blob;
    EXPECT_EQ(p.ReadByte(b), 0);
    EXPECT_EQ(p.ReadInt16(s), 0);
    EXPECT_EQ(p.ReadInt32(i), 0);
    EXPECT_EQ(p.ReadPoint(pt), 0);
    EXPECT_EQ(p.ReadFloat(f), 0);
    // ReadBytes takes its count from the caller because WriteBytes wrote no length, whereas
    // ReadBlob sizes the vector from its prefix.
    EXPECT_EQ(p.ReadBytes(bytes, 2), 0);
    EXPECT_EQ(p.ReadBlob(blob), 0);
    EXPECT_EQ(b, 0x81);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(pt, (POINT{-1, 7}));
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(bytes[1], 0xBB);
    EXPECT_EQ(blob, raw);
    EXPECT_EQ(p.Remaining(), 0);
    EXPECT_EQ(p.State(), 0);
}

TEST(VByteStream, BigEndianModeConvertsPerValue)
{
    NetPacket p;
    // The order is a setting of the stream and is not stored in the bytes, so reading back works
    // only because p is still in big-endian mode.
    p.SetByteOrder(VByteStream::kBigEndian);
    p.WriteInt32(0x01020304);
    p.WriteInt16(0x0506);
    EXPECT_EQ(ToHex(p.Bytes()), "01 02 03 04 05 06");
    std::int32_t v = 0;
    p.ReadInt32(v);
    EXPECT_EQ(v, 0x01020304);
}

TEST(VByteStream, GrowsToTwiceOrExactlyTheNeededSize)
{
    NetPacket doubled;
    doubled.WriteBytes(test::Pattern(256));
    // Filling the 256 bytes exactly does not grow the buffer; the next byte doubles it to 512.
    EXPECT_EQ(doubled.Capacity(), 256);
    doubled.WriteByte(1);
    EXPECT_EQ(doubled.Capacity(), 512);

    NetPacket exact;
    // 600 bytes would not fit even after doubling 256 to 512, so the capacity becomes exactly 600.
    exact.WriteBytes(test::Pattern(600));
    EXPECT_EQ(exact.Capacity(), 600);
    EXPECT_EQ(exact.Length(), 600);
}

TEST(VByteStream, AttachedStreamReadsButNeverWrites)
{
    const std::vector<std::uint8_t> data{1, 0, 0, 0, 9};
    VByteStream s;
    s.Attach(data.data(), std::int32_t(data.size()));
    EXPECT_FALSE(s.OwnsBuffer());
    EXPECT_EQ(s.Length(), 5);
    std::int32_t v = 0;
    EXPECT_EQ(s.ReadInt32(v), 0);
    EXPECT_EQ(v, 1);
    // Writing into an attached buffer fails, and that failure alone poisons the stream.
    EXPECT_EQ(s.WriteByte(3), -1);
    EXPECT_EQ(s.State(), -1);
    std::uint8_t b = 0;
    EXPECT_EQ(s.ReadByte(b), -1) << "a failed stream refuses reads that would fit";
    EXPECT_EQ(b, 0);
}

// Each read below asks for more than the four available bytes (or a length
// field that says more): it fails, leaves its destination alone and poisons the
// stream for every later operation.
TEST(VByteStream, ReadsPastTheEndFailAndStickWithoutTouchingTheDestination)
{
    // Read as an int32 length, four is 16 with no bytes after it; negative is -1 read the same
    // way.
    const std::vector<std::uint8_t> four{0x10, 0, 0, 0};
    const std::vector<std::uint8_t> negative{0xFF, 0xFF, 0xFF, 0xFF};
    struct Case
    {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        std::function<int(VByteStream&)> read;
    };
    // Every destination starts at a known value and is shared by all cases, so the checks after
    // the loop show that no failing read wrote into any of them.
    std::int16_t i16 = 5;
    POINT pt{5, 5};
    std::uint8_t raw[8] = {5};
    std::vector<std::uint8_t> blob{5};
    char str[8] = "keep";
    char16_t wstr[8] = u"keep";
    const std::vector<Case> cases = {
        {"point", &four, [&](VByteStream& s) { return s.ReadPoint(pt); }},
        {"bytes", &four, [&](VByteStream& s) { return s.ReadBytes(raw, 5); }},
        {"blob longer than data", &four, [&](VByteStream& s) { return s.ReadBlob(blob); }},
        {"blob of negative length", &negative, [&](VByteStream& s) { return s.ReadBlob(blob); }},
        {"string longer than data", &four, [&](VByteStream& s) { return s.ReadString(str, 8); }},
        {"wstring longer than data", &four, [&](VByteStream& s) { return s.ReadWString(wstr, 8); }},
        {"negative skip", &four, [&](VByteStream& s) { return s.Skip(-1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VByteStream s;
        s.Attach(*c.bytes);
        EXPECT_EQ(c.read(s), -1);
        EXPECT_EQ(s.State(), -1);
        // A two-byte read after the failure must fail as well, whatever is left in the buffer.
        EXPECT_EQ(s.ReadInt16(i16), -1);
    }
    EXPECT_EQ(i16, 5);
    EXPECT_EQ(pt, (POINT{5, 5}));
    EXPECT_EQ(raw[0], 5);
    EXPECT_EQ(blob, std::vector<std::uint8_t>{5});
    EXPECT_STREQ(str, "keep");
    EXPECT_EQ(std::u16string(wstr), u"keep");
}

TEST(VByteStream, StringsAreTerminatedAndBoundedByTheCallerBuffer)
{
    NetPacket p;
    const std::string text = "abc";
    // The strings are written by hand as a four-byte count followed by raw bytes. For the wide
    // string, the count is 4 bytes for two UTF-16 units.
    p.WriteInt32(3);
    p.WriteBytes(text.data(), 3);
    p.WriteInt32(4);
    p.WriteBytes(u"\u4E2DA", 4);

    // copy is read separately from p, so its string read starts at the first length field.
    NetPacket copy = p;
    char buf[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(p.ReadString(buf, 4), 0);
    EXPECT_STREQ(buf, "abc");
    char16_t wbuf[3];
    // wbuf needs three units: the two characters from the four counted bytes plus the terminator.
    ASSERT_EQ(p.ReadWString(wbuf, 3), 0);
    EXPECT_EQ(std::u16string(wbuf), u"\u4E2DA");

    char small[3];
    EXPECT_EQ(copy.ReadString(small, 3), -1) << "three bytes and a terminator need four";
}

TEST(VByteStream, EveryTruncationOfAMessageFailsToReadCompletely)
{
    NetPacket p;
    p.WriteInt32(42);
    p.WriteBlob(test::Pattern(9));
    p.WritePoint({3, 4});
    p.WriteFloat(2.0f);
    const auto full = p.ToVector();
    // Every prefix from empty up to one byte short is tried. The reads go on after the first
    // failure, and the sticky state must leave State at -1 wherever the cut falls.
    for (std::size_t n = 0; n < full.size(); ++n) {
        VByteStream s;
        s.Attach(std::span(full).first(n));
        std::int32_t i;
        std::vector<std::uint8_t> blob;
        POINT pt;
        float f;
        s.ReadInt32(i);
        s.ReadBlob(blob);
        s.ReadPoint(pt);
        s.ReadFloat(f);
        EXPECT_EQ(s.State(), -1) << "prefix of " << n << " bytes";
    }
}

}  // namespace
}  // namespace slatix::wire
