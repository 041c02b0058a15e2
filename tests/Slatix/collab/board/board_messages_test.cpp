// The layer, operator and erase commands: their layouts against bytes written
// out by hand, and the receiving board's reading of them.

#include "Slatix/collab/board/board_messages.h"

#include <gtest/gtest.h>

#include "lib/wire/byte_stream.h"
#include "tests/support/hex.h"

namespace slatix {
namespace {

using wire::test::FromHex;
using wire::test::ToHex;

// Each case compares both sides as hex text, so a mismatch prints readable bytes. Every field is a
// little-endian 32-bit word: kEntity 0x0A0B0C0D appears as 0D0C0B0A, and 301 (0x12D) as 2D010000.
TEST(BoardMessages, LayoutsByteForByte)
{
    // Entity and page differ so that a swapped pair shows.
    constexpr std::uint32_t kEntity = 0x0A0B0C0D;
    // Each case pairs a label for the failure trace with the built payload and the bytes it must
    // equal.
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* expected;
    } cases[] = {
        {"layer: operation, page, entity", LayerPayload(kLayerUp, 3, kEntity), "02000000 03000000 0D0C0B0A"},
        {"operator 2: operation, entity, page, start, end, handle",
         OperatorDragPayload(kOperatorRotateDrag, kEntity, 3, {301, -150}, {321, 200}, 5),
         "02000000 0D0C0B0A 03000000 2D010000 6AFFFFFF 41010000 C8000000 05000000"},
        {"operator 1 is laid out as 2", OperatorDragPayload(kOperatorMove, kEntity, 3, {1, 2}, {3, 4}, 8),
         "01000000 0D0C0B0A 03000000 01000000 02000000 03000000 04000000 08000000"},
        {"operator 9: operation, entity, page, angle as a float", OperatorAnglePayload(kEntity, 3, -45.5f),
         "09000000 0D0C0B0A 03000000 000036C2"},
        {"operator 9, a right angle", OperatorAnglePayload(kEntity, 3, 90.0f), "09000000 0D0C0B0A 03000000 0000B442"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // -150 is written in two's complement, so it appears as 6AFFFFFF.
        EXPECT_EQ(ToHex(c.bytes), ToHex(FromHex(c.expected)));
    }
}

// The free eraser (kind 0) appends a length-prefixed record; the area eraser (kind 1) stops after
// its end point.
TEST(Erase, PayloadsByteForByte)
{
    const std::vector<POINT> pts = {{1, 2}, {3, 4}};
    // The record is 24 bytes: 4 for the width, 4 for the count and 8 for each of the two points,
    // matching the blob length written before it.
    const std::vector<std::uint8_t> free = ErasePayload(0, 7, {10, 20}, {30, 40}, 20, pts);
    const std::vector<std::uint8_t> expectedFree = {
        0,  0, 0, 0, 7, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0,  // kind, page, start, end
        24, 0, 0, 0,                                                                  // blob length
        20, 0, 0, 0, 2, 0, 0, 0, 1,  0, 0, 0, 2,  0, 0, 0, 3,  0, 0, 0, 4,  0, 0, 0,  // width, count, points
    };
    EXPECT_EQ(free, expectedFree);
    // Six words of 4 bytes each make 24 bytes, with no blob length after them.
    const std::vector<std::uint8_t> area = ErasePayload(1, 7, {10, 20}, {30, 40}, 20, {});
    const std::vector<std::uint8_t> expectedArea = {1,  0, 0, 0, 7,  0, 0, 0, 10, 0, 0, 0,
                                                    20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0};
    EXPECT_EQ(area, expectedArea);
}

// Each payload is built and then parsed again; fields that an operation does not carry come back
// zero.
TEST(BoardMessages, TheReceivingBoardReadsBackWhatWasLaidOut)
{
    const std::vector<POINT> pts = {{1, 2}, {3, 4}, {-5, 6}};
    EXPECT_EQ(ReadLayer(LayerPayload(kLayerDown, 3, 9)), (LayerMessage{kLayerDown, 3, 9, {}}));
    EXPECT_EQ(ReadOperator(OperatorDragPayload(kOperatorRotateDrag, 9, 3, {301, -150}, {321, 200}, 5)),
              (OperatorMessage{kOperatorRotateDrag, 9, 3, {301, -150}, {321, 200}, 5, 0}));
    // Operation 1 uses the same layout as operation 2, so it reads back the same way.
    EXPECT_EQ(ReadOperator(OperatorDragPayload(kOperatorMove, 9, 3, {1, 2}, {3, 4}, 8)),
              (OperatorMessage{kOperatorMove, 9, 3, {1, 2}, {3, 4}, 8, 0}));
    // An angle message carries no points or handle, so those read as zero and only the float is
    // filled.
    EXPECT_EQ(ReadOperator(OperatorAnglePayload(9, 3, -45.5f)),
              (OperatorMessage{kOperatorAngle, 9, 3, {}, {}, 0, -45.5f}));
    EXPECT_EQ(ReadErase(ErasePayload(0, 7, {10, 20}, {30, 40}, 20, pts)),
              (EraseMessage{0, 7, {10, 20}, {30, 40}, 20, pts}));
    // The area eraser carries no record.
    EXPECT_EQ(ReadErase(ErasePayload(1, 7, {10, 20}, {30, 40}, 20, pts)),
              (EraseMessage{1, 7, {10, 20}, {30, 40}, 0, {}}));
}

// A cut payload yields zero for every field it no longer reaches, not a failure.
TEST(BoardMessages, ShortPayloadsReadTheirMissingFieldsAsZero)
{
    // A paste names where it goes after the entity; other layer operations stop before.
    EXPECT_EQ(ReadLayer(FromHex("06000000 03000000 09000000 64000000 C8000000")),
              (LayerMessage{kLayerPaste, 3, 9, {100, 200}}));
    // A paste cut right after its page reads entity 0 and no target point.
    EXPECT_EQ(ReadLayer(FromHex("06000000 03000000")), (LayerMessage{kLayerPaste, 3, 0, {}}));
    // An operator drag cut inside its end point; an unknown operation reads no more.
    EXPECT_EQ(ReadOperator(FromHex("02000000 09000000 03000000 01000000 02000000 03000000")),
              (OperatorMessage{kOperatorRotateDrag, 9, 3, {1, 2}, {}, 0, 0}));
    // The start point bytes are present, but operation 5 is not read past the page.
    EXPECT_EQ(ReadOperator(FromHex("05000000 09000000 03000000 01000000 02000000")),
              (OperatorMessage{5, 9, 3, {}, {}, 0, 0}));
    // An empty payload yields a default-built message.
    EXPECT_EQ(ReadOperator({}), OperatorMessage{});
}

// In each case the record's width is still read, but a count that does not match the bytes after
// it yields no points.
TEST(BoardMessages, ABadEraserRecordReadsAsNoPoints)
{
    const struct
    {
        const char* what;
        const char* record;  // width, count, points
    } cases[] = {
        {"more points than it holds", "14000000 40420F00 01000000 02000000"},
        {"one point short", "14000000 02000000 01000000 02000000 03000000"},
        {"a negative count", "14000000 FFFFFFFF 01000000 02000000"},
        {"no points", "14000000 00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> record = FromHex(c.record);
        wire::NetPacket payload;
        // The header is kind 0 (free eraser, so the record is parsed), page 2, start (0,0), end
        // (5,5); the blob follows it.
        for (std::int32_t v : {0, 2, 0, 0, 5, 5}) payload.WriteInt32(v);
        payload.WriteBlob(record);
        const EraseMessage m = ReadErase(payload.Bytes());
        // 0x14 is 20, the width at the head of every record above.
        EXPECT_EQ(m.width, 20);
        EXPECT_TRUE(m.points.empty());
    }
}

}  // namespace
}  // namespace slatix
