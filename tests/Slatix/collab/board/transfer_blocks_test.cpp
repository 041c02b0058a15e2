#include "Slatix/collab/board/transfer_blocks.h"

#include <gtest/gtest.h>

#include <numeric>

namespace slatix {
namespace {

std::vector<std::uint8_t> counting(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), std::uint8_t(1));
    return v;
}

// Drives an upload the way the file server does: ack 0 to start, then the
// position received so far after every block. Returns the sizes of the blocks
// sent, in order, and checks each lands where the record says.
std::vector<std::size_t> runUpload(UploadRecord& up)
{
    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> received(up.Size());
    auto block = up.OnAck(0, up.FileId());
    while (block) {
        std::copy(block->bytes.begin(), block->bytes.end(), received.begin() + block->position);
        sizes.push_back(block->bytes.size());
        block = up.OnAck(block->position + std::uint32_t(block->bytes.size()), up.FileId());
    }
    EXPECT_TRUE(up.IsComplete());
    EXPECT_EQ(up.Position(), up.Size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), up.Data().begin()));
    return sizes;
}

TEST(UploadRecord, BlockSplitAtTheBoundary)
{
    struct Case
    {
        std::size_t size;
        std::vector<std::size_t> blocks;
    } const cases[] = {
        {1, {1}},
        {4082, {4082}},
        {4083, {4082, 1}},
        {3 * 4082 + 7, {4082, 4082, 4082, 7}},
    };
    for (const auto& c : cases) {
        UploadRecord up(77, counting(c.size));
        EXPECT_EQ(up.BlockCount(), c.blocks.size()) << c.size;
        EXPECT_EQ(runUpload(up), c.blocks) << c.size;
    }
}

TEST(UploadRecord, EmptyFileIsCompleteAtOnce)
{
    UploadRecord up(5, {});
    EXPECT_FALSE(up.OnAck(0, 5));
    EXPECT_TRUE(up.IsComplete());
}

TEST(UploadRecord, AckZeroResendsFirstUnacknowledgedBlock)
{
    UploadRecord up(9, counting(3 * 4082));
    ASSERT_EQ(up.OnAck(0, 9)->index, 0U);
    ASSERT_EQ(up.OnAck(4082, 9)->index, 1U);
    // The server lost its place (restart): position 0 resumes at block 1, not 0.
    const auto again = up.OnAck(0, 9);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->index, 1U);
    EXPECT_EQ(again->position, 4082U);
    EXPECT_TRUE(up.IsAcknowledged(0));
    EXPECT_FALSE(up.IsAcknowledged(1));
}

TEST(UploadRecord, AcknowledgementsOutsideTheWindowOrForAnotherFileAreIgnored)
{
    UploadRecord up(9, counting(3 * 4082));
    up.OnAck(0, 9);
    ASSERT_EQ(up.OnAck(4082, 9)->index, 1U);  // current block 1 at 4082
    struct Case
    {
        std::uint32_t position;
        std::uint32_t fileId;
    } const ignored[] = {
        {2 * 4082, 10},     // right position, foreign id
        {4081, 9},          // before the current block
        {2 * 4082 + 1, 9},  // past the window
    };
    for (const auto& c : ignored) {
        EXPECT_FALSE(up.OnAck(c.position, c.fileId)) << c.position << "/" << c.fileId;
        EXPECT_FALSE(up.IsAcknowledged(1));
        EXPECT_EQ(up.CurrentBlock(), 1U);
    }
    // Both ends of the window count.
    EXPECT_EQ(up.OnAck(4082, 9)->index, 2U);
    EXPECT_FALSE(up.OnAck(3 * 4082, 9));
    EXPECT_TRUE(up.IsComplete());
}

TEST(ReceiveRecord, BlocksAssembleAndPositionFollowsTheFirstMissing)
{
    const auto file = counting(2 * 4078 + 5);
    ReceiveRecord rec;
    ASSERT_TRUE(rec.Reset(3, std::uint32_t(file.size())));
    EXPECT_EQ(rec.BlockCount(), 3U);
    const std::span<const std::uint8_t> all(file);
    // Out of order: the second block first leaves the position at block 0.
    EXPECT_EQ(rec.OnBlock(4078, all.subspan(4078, 4078)), ReceiveRecord::BlockResult::Copied);
    EXPECT_EQ(rec.Position(), 0U);
    rec.OnBlock(0, all.first(4078));
    EXPECT_EQ(rec.Position(), 2 * 4078U);
    // The last short block: p / n is far past the end, limited to the last index.
    rec.OnBlock(2 * 4078, all.subspan(2 * 4078));
    EXPECT_TRUE(rec.IsComplete());
    EXPECT_EQ(rec.Position(), rec.Size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), rec.Data().begin()));
}

TEST(ReceiveRecord, BlockPastTheEndIsMarkedButNotCopied)
{
    ReceiveRecord rec;
    ASSERT_TRUE(rec.Reset(3, 4078 + 10));
    const std::vector<std::uint8_t> tooLong(4078, 0xAB);
    // Starts inside the file but ends 4068 bytes past it.
    EXPECT_EQ(rec.OnBlock(4078, tooLong), ReceiveRecord::BlockResult::OutOfBounds);
    EXPECT_TRUE(rec.IsReceived(1));
    EXPECT_EQ(rec.Position(), 0U);
    for (auto b : rec.Data()) ASSERT_EQ(b, 0);
    // A position near 4 GiB must not wrap around into the buffer.
    EXPECT_EQ(rec.OnBlock(0xFFFFFFF0U, std::vector<std::uint8_t>(32, 1)), ReceiveRecord::BlockResult::OutOfBounds);
    for (auto b : rec.Data()) ASSERT_EQ(b, 0);
}

TEST(ReceiveRecord, RefusesASizeBeyondTheCeiling)
{
    ReceiveRecord rec;
    EXPECT_FALSE(rec.Reset(1, ReceiveRecord::kMaxFileSize + 1));
    EXPECT_EQ(rec.Size(), 0U);
    EXPECT_TRUE(rec.Reset(1, 0));
    EXPECT_TRUE(rec.IsComplete());
}

}  // namespace
}  // namespace slatix
