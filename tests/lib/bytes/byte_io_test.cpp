/*
 * Tests ByteWriter and ByteReader, which lay out and read back little-endian fields. A writer
 * either appends to a vector or fills a fixed span, refusing anything past its end. A reader and a
 * filling writer both fail stickily: once one operation does not fit, it and every later one do
 * nothing, the position stays put, and ok() turns false, so a caller can chain reads or writes and
 * check ok() once at the end. The encode and decode helpers below chain every kind of field the
 * way the formats do.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lib/bytes/byte_reader.h"
#include "lib/bytes/byte_writer.h"
#include "tests/support/hex.h"

namespace slatix::bytes {
namespace {

using wire::test::FromHex;
using wire::test::ToHex;

// Short alias for the numeric limits used in the cases.
template <class T>
using Limits = std::numeric_limits<T>;

// Every width at its edges, with the bytes each value must become.
TEST(ByteIo, IntegersRoundTripAtTheirLimitsInLittleEndianOrder)
{
    // One case: a write, a predicate that reads the value back and compares it, and the bytes the
    // write must produce.
    struct Case
    {
        const char* name;
        void (*write)(ByteWriter&);
        bool (*readBack)(ByteReader&);
        const char* hex;
    };
    const Case cases[] = {
        {"u8 max", [](ByteWriter& w) { w.u8(0xFF); }, [](ByteReader& r) { return r.u8() == 0xFF; }, "FF"},
        {"i8 min", [](ByteWriter& w) { w.i8(Limits<std::int8_t>::min()); },
         [](ByteReader& r) { return r.i8() == Limits<std::int8_t>::min(); }, "80"},
        {"u16", [](ByteWriter& w) { w.u16(0x0102); }, [](ByteReader& r) { return r.u16() == 0x0102; }, "02 01"},
        {"u16 max", [](ByteWriter& w) { w.u16(0xFFFF); }, [](ByteReader& r) { return r.u16() == 0xFFFF; }, "FF FF"},
        {"i16 -2", [](ByteWriter& w) { w.i16(-2); }, [](ByteReader& r) { return r.i16() == -2; }, "FE FF"},
        {"i16 min", [](ByteWriter& w) { w.i16(Limits<std::int16_t>::min()); },
         [](ByteReader& r) { return r.i16() == Limits<std::int16_t>::min(); }, "00 80"},
        {"u32", [](ByteWriter& w) { w.u32(0x01020304); }, [](ByteReader& r) { return r.u32() == 0x01020304; },
         "04 03 02 01"},
        {"u32 max", [](ByteWriter& w) { w.u32(Limits<std::uint32_t>::max()); },
         [](ByteReader& r) { return r.u32() == Limits<std::uint32_t>::max(); }, "FF FF FF FF"},
        {"i32 min", [](ByteWriter& w) { w.i32(Limits<std::int32_t>::min()); },
         [](ByteReader& r) { return r.i32() == Limits<std::int32_t>::min(); }, "00 00 00 80"},
        {"i32 max", [](ByteWriter& w) { w.i32(Limits<std::int32_t>::max()); },
         [](ByteReader& r) { return r.i32() == Limits<std::int32_t>::max(); }, "FF FF FF 7F"},
        {"u64", [](ByteWriter& w) { w.u64(0x0102030405060708); },
         [](ByteReader& r) { return r.u64() == 0x0102030405060708; }, "08 07 06 05 04 03 02 01"},
        {"u64 max", [](ByteWriter& w) { w.u64(Limits<std::uint64_t>::max()); },
         [](ByteReader& r) { return r.u64() == Limits<std::uint64_t>::max(); }, "FF FF FF FF FF FF FF FF"},
        {"i64 min", [](ByteWriter& w) { w.i64(Limits<std::int64_t>::min()); },
         [](ByteReader& r) { return r.i64() == Limits<std::int64_t>::min(); }, "00 00 00 00 00 00 00 80"},
        {"i64 -1", [](ByteWriter& w) { w.i64(-1); }, [](ByteReader& r) { return r.i64() == -1; },
         "FF FF FF FF FF FF FF FF"},
        {"f32", [](ByteWriter& w) { w.f32(1.5f); }, [](ByteReader& r) { return r.f32() == 1.5f; }, "00 00 C0 3F"},
        {"f32 NaN", [](ByteWriter& w) { w.f32(Limits<float>::quiet_NaN()); },
         [](ByteReader& r) { return std::isnan(r.f32()); }, "00 00 C0 7F"},
        {"f64", [](ByteWriter& w) { w.f64(-2.0); }, [](ByteReader& r) { return r.f64() == -2.0; },
         "00 00 00 00 00 00 00 C0"},
    };
    // Each case is checked three ways: the appended bytes, a filling writer of exactly that size,
    // and a read back that must use every byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> appended;
        auto a = ByteWriter::AppendingTo(appended);
        c.write(a);
        EXPECT_EQ(ToHex(appended), c.hex);

        // A filling writer of exactly the right size lays out the same bytes.
        std::vector<std::uint8_t> filled(appended.size(), 0xEE);
        auto f = ByteWriter::Filling(filled);
        c.write(f);
        EXPECT_TRUE(f.ok());
        EXPECT_EQ(filled, appended);

        ByteReader r(appended);
        EXPECT_TRUE(c.readBack(r));
        EXPECT_TRUE(r.ok());
        // Nothing may be left, so the read used exactly the width the write produced.
        EXPECT_EQ(r.remaining(), 0u);
    }
}

// One record with every kind of field, as the formats chain them.
struct Record
{
    // The fields cover every width and kind the formats chain: integers, a float, raw bytes whose
    // count the reader must already know, a length-prefixed blob, and a counted UTF-16 name.
    std::uint8_t tag = 0;
    std::int16_t small = 0;
    std::uint32_t id = 0;
    std::int64_t time = 0;
    float scale = 0;
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> blob;
    std::u16string name;
};

// The name is written as its unit count, then the units, so decode reads the count before the
// text.
std::vector<std::uint8_t> encode(const Record& rec)
{
    std::vector<std::uint8_t> out;
    ByteWriter::AppendingTo(out)
        .u8(rec.tag)
        .i16(rec.small)
        .u32(rec.id)
        .i64(rec.time)
        .f32(rec.scale)
        .bytes(rec.raw)
        .blob32(rec.blob)
        .u32(std::uint32_t(rec.name.size()))
        .utf16(rec.name);
    return out;
}

// Reads every field without checking in between; a failed read makes all later reads fail, so one
// ok() at the end covers the whole record.
bool decode(std::span<const std::uint8_t> in, Record& rec, std::size_t rawSize)
{
    ByteReader r(in);
    rec.tag = r.u8();
    rec.small = r.i16();
    rec.id = r.u32();
    rec.time = r.i64();
    rec.scale = r.f32();
    // Raw bytes carry no length on the wire, so the caller passes rawSize.
    const auto raw = r.bytes(rawSize);
    rec.raw.assign(raw.begin(), raw.end());
    // The blob may be at most 64 bytes long.
    const auto blob = r.blob32(64);
    rec.blob.assign(blob.begin(), blob.end());
    rec.name = r.utf16(r.u32());
    return r.ok();
}

TEST(ByteIo, EveryProperPrefixOfARecordFailsToDecode)
{
    // Encoded, this record is 38 bytes: 1 + 2 + 4 + 8 + 4, then 3 raw, 4 + 4 of blob, 4 of count
    // and 4 for the two UTF-16 units.
    const Record rec{7, -300, 0xCAFEBABE, -5, 0.25f, {1, 2, 3}, {9, 8, 7, 6}, u"\u4E2Dx"};
    const std::vector<std::uint8_t> full = encode(rec);
    Record back;
    ASSERT_TRUE(decode(full, back, rec.raw.size()));
    EXPECT_EQ(back.tag, rec.tag);
    EXPECT_EQ(back.small, rec.small);
    EXPECT_EQ(back.id, rec.id);
    EXPECT_EQ(back.time, rec.time);
    EXPECT_EQ(back.scale, rec.scale);
    EXPECT_EQ(back.raw, rec.raw);
    EXPECT_EQ(back.blob, rec.blob);
    EXPECT_EQ(back.name, rec.name);
    // Every prefix from 0 to 37 bytes must fail, so every field, including the last byte of the
    // name, is required.
    for (std::size_t n = 0; n < full.size(); ++n) {
        Record partial;
        EXPECT_FALSE(decode(std::span(full).first(n), partial, rec.raw.size())) << "prefix of " << n << " bytes";
    }
}

// Each read asks for more than the three bytes there are (or a length that says
// more, or more than the caller allows): it fails without moving, returns
// nothing, and every later read fails too, even one that would fit.
TEST(ByteIo, ReadsPastTheEndFailWithoutMovingAndStayFailed)
{
    // Each case reads from three bytes and returns the size of what it got, which must be 0.
    struct Case
    {
        const char* name;
        const char* hex;
        // Wider values are cast, so any value that came back non-zero shows up as a non-zero size.
        std::size_t (*read)(ByteReader&);  // the size of what the read returned
    };
    // In the forged count, max / 2 + 1 units times 2 bytes would wrap around to 1, which would fit
    // in three bytes; the read must still fail. The three blob32 cases fail on length: 5 is longer
    // than the data, FF FF FF FF is far longer, and 3 fits the data but exceeds the maximum of 2.
    const Case cases[] = {
        {"u32 of three bytes", "01 02 03", [](ByteReader& r) { return std::size_t(r.u32()); }},
        {"u64", "01 02 03", [](ByteReader& r) { return std::size_t(r.u64()); }},
        {"bytes", "01 02 03", [](ByteReader& r) { return r.bytes(4).size(); }},
        {"skip", "01 02 03",
         [](ByteReader& r) {
             r.skip(4);
             return std::size_t(0);
         }},
        {"utf16 of two units", "01 02 03", [](ByteReader& r) { return r.utf16(2).size(); }},
        {"utf16 of a forged count", "01 02 03",
         [](ByteReader& r) { return r.utf16(Limits<std::size_t>::max() / 2 + 1).size(); }},
        {"blob32 longer than the data", "05 00 00 00 01 02 03", [](ByteReader& r) { return r.blob32(64).size(); }},
        {"blob32 of a negative length", "FF FF FF FF 01 02 03", [](ByteReader& r) { return r.blob32(64).size(); }},
        {"blob32 over the maximum", "03 00 00 00 01 02 03", [](ByteReader& r) { return r.blob32(2).size(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> in = FromHex(c.hex);
        ByteReader r(in);
        EXPECT_EQ(c.read(r), 0u);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.position(), 0u);
        EXPECT_EQ(r.remaining(), in.size());
        // The sticky failure: a one-byte read that would fit still returns 0 and leaves the
        // position at 0.
        EXPECT_EQ(r.u8(), 0);
        EXPECT_EQ(r.position(), 0u);
    }
}

TEST(ByteIo, AReadThatFitsExactlySucceedsAndOneMoreByteFails)
{
    // A 3-byte length, then exactly three bytes.
    const std::vector<std::uint8_t> in = FromHex("03 00 00 00 0A 0B 0C");
    ByteReader r(in);
    const auto blob = r.blob32(3);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(ToHex(blob), "0A 0B 0C");
    // A read of zero bytes at the very end fits.
    EXPECT_TRUE(r.bytes(0).empty());
    EXPECT_TRUE(r.ok()) << "an empty read at the end fits";
    r.u8();
    // The failed read leaves the position at 7, the end of the input.
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.position(), in.size());
}

TEST(ByteIo, FillingWriterRefusesWhatDoesNotFitAndWritesNothingMore)
{
    struct Case
    {
        const char* name;
        void (*write)(ByteWriter&);
    };
    // After the first byte, three bytes of room remain; each case needs more: four for a u32,
    // eight for a u64, four for bytes, zeros and "abcd", five for a blob32 of one byte, four for
    // "ab" in UTF-16, and a patch at offset 1 reaches past the single byte written.
    const Case cases[] = {
        {"u32", [](ByteWriter& w) { w.u32(0x11111111); }},
        {"u64", [](ByteWriter& w) { w.u64(1); }},
        {"bytes", [](ByteWriter& w) { w.bytes(std::vector<std::uint8_t>(4, 0x11)); }},
        {"zeros", [](ByteWriter& w) { w.zeros(4); }},
        {"text", [](ByteWriter& w) { w.text("abcd"); }},
        {"blob32 whose bytes do not fit", [](ByteWriter& w) { w.blob32(std::vector<std::uint8_t>(1, 0x11)); }},
        {"utf16", [](ByteWriter& w) { w.utf16(u"ab"); }},
        {"patch past the written bytes", [](ByteWriter& w) { w.patchU32(1, 0x11111111); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five bytes, but the writer gets only the first four; the fifth guards against writes
        // past the span.
        std::vector<std::uint8_t> buf(5, 0xEE);
        auto w = ByteWriter::Filling(std::span(buf).first(4));
        w.u8(0x42);
        c.write(w);
        EXPECT_FALSE(w.ok());
        // Once failed, even a one-byte write that would fit is refused, and the position stays at
        // 1.
        w.u8(0x43);
        EXPECT_EQ(ToHex(buf), "42 EE EE EE EE") << "nothing after the failure, nothing past the buffer";
        EXPECT_EQ(w.position(), 1u);
    }
}

TEST(ByteIo, AppendingWriterKeepsWhatTheVectorHeldAndPatchesByOffset)
{
    // The vector already holds 0xAA, and the appending writer adds after it.
    std::vector<std::uint8_t> out{0xAA};
    auto w = ByteWriter::AppendingTo(out);
    // Positions count from where the writer began, so this is 0 even though the vector already
    // holds one byte.
    const std::size_t sizeAt = w.position();
    w.u32(0).text("hi").zeros(2).blob32({}).utf16(u"\u00E9");
    // The written bytes come to 14 (4 + 2 + 2 + 4 + 2), so the patch writes 14 - 0 - 4 = 10, the
    // 0A after AA.
    w.patchU32(sizeAt, std::uint32_t(w.position() - sizeAt - 4));
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(ToHex(out), "AA 0A 00 00 00 68 69 00 00 00 00 00 00 E9 00");
    // The vector now has 15 bytes, so this patch at offset 12 needs bytes 12 to 15, past the 14
    // the writer wrote.
    w.patchU32(out.size() - 3, 0);
    EXPECT_FALSE(w.ok()) << "a patch must lie within what was written";
}

}  // namespace
}  // namespace slatix::bytes
