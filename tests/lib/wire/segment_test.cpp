/*
 * Checks how a command frame too large to send whole is split into segment frames and rebuilt on
 * receipt. BuildCommandFrames returns either the single encoded frame or a chain of CC_SEGMENTMSG
 * frames. Each segment payload carries a pack id, the previous pack id and a chunk, with ids drawn
 * from a SegmentCounter. SegmentReassembler accepts such payloads in any order and links them by
 * their ids. It returns the original frame once a chain from first to last piece is whole, within
 * limits on message size, buffered bytes and piece count.
 */
#include "lib/wire/segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "tests/support/hex.h"

namespace slatix::wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Skips the frame header, so the span begins at the command code.
std::span<const std::uint8_t> bodyOf(const Bytes& frame) { return std::span(frame).subspan(kFrameHeaderSize); }

// Payload of a segment frame as the receive dispatcher hands it over.
std::span<const std::uint8_t> segmentPayload(const Bytes& frame) { return *CommandPayload(bodyOf(frame)); }

// The payload is 4086 bytes, and ten bytes of framing bring the frame to exactly 4096. That still
// goes out as one frame and takes no id from the counter.
TEST(Segments, AFrameOfExactly4096BytesIsSentWhole)
{
    SegmentCounter counter(100);
    const auto payload = test::Pattern(4096 - 10);
    const auto frames = BuildCommandFrames(CC_DRAWENTITY, payload, 0, counter);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], EncodeCommandFrame(CC_DRAWENTITY, payload));
    EXPECT_EQ(counter.Value(), 100);
}

TEST(Segments, OneByteMoreMakesTwoSegmentsByteForByte)
{
    SegmentCounter counter(100);
    const auto payload = test::Pattern(4097 - 10);
    const auto whole = EncodeCommandFrame(CC_DRAWENTITY, payload);
    const auto frames = BuildCommandFrames(CC_DRAWENTITY, payload, 0, counter);
    ASSERT_EQ(frames.size(), 2u);

    // Segment header: length 4092 (0x0FFC), the segment code, payload length 4086, pack id 101
    // from the counter, previous id 0 for the first piece, and chunk length 4074. The 4074 chunk
    // bytes plus 22 bytes of framing fill 4096.
    Bytes first{0xFC, 0x0F, 0, 0, CC_SEGMENTMSG, 0xF6, 0x0F, 0, 0, 101, 0, 0, 0, 0, 0, 0, 0, 0xEA, 0x0F, 0, 0};
    first.insert(first.end(), whole.begin(), whole.begin() + 4074);
    first.push_back(0x0D);
    EXPECT_EQ(frames[0], first);
    EXPECT_EQ(frames[0].size(), 4096u);

    // The last piece has pack id -1 and points back to 101. Its 23 remaining bytes of the
    // 4097-byte frame give length 41 and payload length 35 (three four-byte fields plus the
    // chunk).
    Bytes second{23 + 18, 0, 0, 0, CC_SEGMENTMSG, 23 + 12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 101, 0, 0, 0, 23, 0, 0, 0};
    second.insert(second.end(), whole.begin() + 4074, whole.end());
    second.push_back(0x0D);
    EXPECT_EQ(frames[1], second);
    EXPECT_EQ(counter.Value(), 102) << "the last segment also advances the counter";
}

TEST(Segments, AddressedSegmentsCarryTheInnerFrameIn4064ByteChunks)
{
    // Addressed to target 42, the wrapped command carries kForwardedMark. Each piece ends with
    // kTerminatorTab instead of the 0x0D of plain segments.
    SegmentCounter counter(7);
    const auto payload = test::Pattern(9000);
    const auto frames = BuildCommandFrames(CC_DRAWENTITY, payload, 42, counter);
    const auto inner = EncodeCommandFrame(CC_DRAWENTITY | kForwardedMark, payload);
    ASSERT_EQ(frames.size(), 3u);  // 9010 bytes = 4064 + 4064 + 882

    Bytes joined;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_LE(frames[i].size(), kMaxSentFrame);
        const auto wrapped = ParseAddressed(bodyOf(frames[i]));
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(wrapped->target, 42u);
        EXPECT_EQ(wrapped->innerBody[0], CC_SEGMENTMSG | kForwardedMark);
        EXPECT_EQ(bodyOf(frames[i]).back(), kTerminatorTab);
        const auto piece = ParseSegmentPayload(*CommandPayload(wrapped->innerBody));
        ASSERT_TRUE(piece);
        // The counter starts at 7, so the pieces take ids 8 and 9 and the last is -1. Previous ids
        // run 0, 8, 9, chaining each piece to the one before.
        EXPECT_EQ(piece->packId, i == 2 ? -1 : std::int32_t(8 + i));
        EXPECT_EQ(piece->prePackId, i == 0 ? 0 : std::int32_t(7 + i));
        joined.insert(joined.end(), piece->chunk.begin(), piece->chunk.end());
    }
    // 4064 chunk bytes plus the addressed wrapping make the first frame exactly 4096 bytes.
    EXPECT_EQ(frames[0].size(), 4096u);
    EXPECT_EQ(joined, inner);
}

TEST(Segments, CounterStepsOverTheChainMarkers)
{
    SegmentCounter counter(0xFFFFFFFEu);
    // From 0xFFFFFFFE the next value would be 0xFFFFFFFF, which reads as -1 (the last-piece
    // marker), and then 0 (the no-previous marker). Both are stepped over, so 1 comes out.
    EXPECT_EQ(counter.Next(), 1);
}

class Reassembly : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SegmentCounter counter(1000);
        // Three full chunks plus 500 bytes, with the frame's own framing, need a fourth piece. The
        // ASSERT pins that count for every test using the fixture.
        payload = test::Pattern(3 * kSegmentChunk + 500);
        whole = EncodeCommandFrame(CC_DRAWENTITY, payload);
        frames = BuildCommandFrames(CC_DRAWENTITY, payload, 0, counter);
        ASSERT_EQ(frames.size(), 4u);
    }
    SegmentReassembler::Result add(SegmentReassembler& r, std::size_t i) { return r.Add(segmentPayload(frames[i])); }

    Bytes payload;
    Bytes whole;
    std::vector<Bytes> frames;
};

TEST_F(Reassembly, InAnyOrderTheLastArrivingPieceCompletesTheFrame)
{
    std::vector<std::size_t> order{0, 1, 2, 3};
    // A fixed seed gives the same 24 orders on every run, and the first round uses ascending order
    // before any shuffle.
    std::mt19937 rng(5);
    for (int round = 0; round < 24; ++round) {
        SegmentReassembler r;
        for (std::size_t k = 0; k < order.size(); ++k) {
            auto result = add(r, order[k]);
            if (k + 1 < order.size()) {
                ASSERT_EQ(result.status, SegmentReassembler::Status::Pending);
            } else {
                ASSERT_EQ(result.status, SegmentReassembler::Status::Complete);
                EXPECT_EQ(result.frame, whole);
                EXPECT_TRUE(std::ranges::equal(result.Body(), bodyOf(whole)));
            }
        }
        // A completed chain leaves nothing buffered behind.
        EXPECT_EQ(r.WaitingSegments(), 0u);
        std::shuffle(order.begin(), order.end(), rng);
    }
}

TEST_F(Reassembly, AMissingMiddleLeavesTheOthersWaiting)
{
    SegmentReassembler r;
    EXPECT_EQ(add(r, 0).status, SegmentReassembler::Status::Pending);
    EXPECT_EQ(add(r, 1).status, SegmentReassembler::Status::Pending);
    // Piece 3 is the last piece but cannot complete the chain while piece 2 is missing.
    EXPECT_EQ(add(r, 3).status, SegmentReassembler::Status::Pending);
    EXPECT_EQ(r.WaitingSegments(), 3u);
    const auto done = add(r, 2);
    EXPECT_EQ(done.status, SegmentReassembler::Status::Complete);
    EXPECT_EQ(done.frame, whole);
}

TEST_F(Reassembly, InterleavedMessagesFromTwoSendersBothComplete)
{
    // Starting this counter at 50000 keeps its pack ids apart from the fixture's ids just above
    // 1000. Both last pieces still carry -1, so they are told apart only by their previous ids.
    SegmentCounter other(50000);
    const auto otherPayload = test::Pattern(2 * kSegmentChunk, 9);
    const auto otherFrames = BuildCommandFrames(CC_NEWPAGE, otherPayload, 0, other);
    SegmentReassembler r;
    std::vector<Bytes> completed;
    for (std::size_t i = 0; i < 4; ++i) {
        const Bytes* other = i < otherFrames.size() ? &otherFrames[i] : nullptr;
        // Pieces alternate between the two messages. The second message's chain is shorter, so it
        // completes first, as completed[0] expects.
        for (const Bytes* f : {static_cast<const Bytes*>(&frames[i]), other}) {
            if (!f) continue;
            auto result = r.Add(segmentPayload(*f));
            if (result.status == SegmentReassembler::Status::Complete) completed.push_back(result.frame);
        }
    }
    ASSERT_EQ(completed.size(), 2u);
    EXPECT_EQ(completed[0], EncodeCommandFrame(CC_NEWPAGE, otherPayload));
    EXPECT_EQ(completed[1], whole);
}

TEST_F(Reassembly, TooManyWaitingPiecesPushTheOldestOut)
{
    SegmentReassembler r({.maxMessageBytes = 1 << 20, .maxBufferedBytes = 1 << 20, .maxSegments = 3});
    add(r, 0);
    add(r, 1);
    add(r, 2);
    // Without piece 0 the chain has no first piece, so piece 3 cannot finish it.
    EXPECT_EQ(add(r, 3).status, SegmentReassembler::Status::Pending) << "the first piece was evicted";
    EXPECT_EQ(r.EvictedSegments(), 1u);
    EXPECT_LE(r.WaitingSegments(), 3u);
}

TEST_F(Reassembly, AChainLongerThanAMessageMayBeIsDiscarded)
{
    // The message is larger than 2 * kSegmentChunk, so the fourth piece is reported Discarded and
    // all its buffered pieces are freed.
    SegmentReassembler r({.maxMessageBytes = 2 * kSegmentChunk, .maxBufferedBytes = 1 << 20, .maxSegments = 100});
    for (std::size_t i = 0; i < 3; ++i) add(r, i);
    EXPECT_EQ(add(r, 3).status, SegmentReassembler::Status::Discarded);
    EXPECT_EQ(r.WaitingSegments(), 0u);
}

TEST(ReassemblyEdges, CyclesAndBrokenPiecesNeitherHangNorComplete)
{
    SegmentReassembler r;
    const Bytes chunk{1, 2, 3};
    // 5 -> 6 -> 5 never reaches a first piece.
    EXPECT_EQ(r.Add(SegmentPiece{5, 6, chunk}).status, SegmentReassembler::Status::Pending);
    EXPECT_EQ(r.Add(SegmentPiece{6, 5, chunk}).status, SegmentReassembler::Status::Pending);
    // A last piece pointing at 5 joins the cycle and still finds no first piece.
    EXPECT_EQ(r.Add(SegmentPiece{-1, 5, chunk}).status, SegmentReassembler::Status::Pending);
    // A last piece pointing at -1 links to nothing that can start a chain, so it only waits.
    EXPECT_EQ(r.Add(SegmentPiece{-1, -1, chunk}).status, SegmentReassembler::Status::Pending);
    // A complete chain whose bytes are not a frame is dropped.
    EXPECT_EQ(r.Add(SegmentPiece{-1, 0, chunk}).status, SegmentReassembler::Status::Discarded);
    // These bytes read as pack id 1, previous id 2 and a chunk length of 5, but only one chunk
    // byte follows, so the payload is rejected.
    EXPECT_EQ(r.Add(test::FromHex("01 00 00 00 02 00 00 00 05 00 00 00 AA")).status,
              SegmentReassembler::Status::Rejected);
}

}  // namespace
}  // namespace slatix::wire
