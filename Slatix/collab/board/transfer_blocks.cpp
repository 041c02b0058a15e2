/*
 * Keeps the block bookkeeping for one upload and one download, with one state byte per block that
 * is either pending or done. The position is always derived from the first pending block.
 * UploadRecord moves forward through OnAck, which marks the current block and then picks the next
 * one with NextBlock. ReceiveRecord moves forward through OnBlock, which copies the bytes and
 * marks the block.
 */
#include "Slatix/collab/board/transfer_blocks.h"

#include <algorithm>

namespace slatix {

namespace {
// This divides and rounds up: 10000 bytes in 4082-byte blocks gives 3 blocks, and 0 bytes gives
// none.
std::uint32_t blocksFor(std::size_t size, std::uint32_t blockSize)
{
    return std::uint32_t((size + blockSize - 1) / blockSize);
}
}  // namespace

void UploadRecord::Reset(std::uint32_t fileId, std::vector<std::uint8_t> data)
{
    m_fileId = fileId;
    m_data = std::move(data);
    m_state.assign(blocksFor(m_data.size(), kBlockSize), kPending);
    m_current = 0;
    m_position = 0;
    m_hasData = true;
}

std::uint32_t UploadRecord::FirstUnacknowledged() const
{
    const auto it = std::find(m_state.begin(), m_state.end(), kPending);
    return std::uint32_t(it - m_state.begin());
}

// Position 0 only repeats the request and marks nothing. With the current position at 4082,
// acknowledgements from 4082 through 8164 mark block 1 done, while 100 is rejected.
std::optional<UploadRecord::Block> UploadRecord::OnAck(std::uint32_t position, std::uint32_t fileId)
{
    if (position == 0) return NextBlock();
    // Widened: the window's end may pass 4 GiB for a record near that size.
    const std::uint64_t end = std::uint64_t(m_position) + kBlockSize;
    if (fileId != m_fileId || position < m_position || position > end) return std::nullopt;
    if (m_current < m_state.size()) m_state[m_current] = kDone;
    return NextBlock();
}

// For example, block 2 of a 10000-byte file starts at 8164, and its length is min(4082, 1836),
// which is 1836.
std::optional<UploadRecord::Block> UploadRecord::NextBlock()
{
    const std::uint32_t i = FirstUnacknowledged();
    m_current = i;
    if (i >= m_state.size()) {
        m_position = Size();
        return std::nullopt;
    }
    m_position = i * kBlockSize;
    const std::uint32_t length = std::min(kBlockSize, Size() - m_position);
    return Block{i, m_position, std::span<const std::uint8_t>(m_data).subspan(m_position, length)};
}

// A zero-byte file has no blocks, so it counts as complete at once with its position at 0.
bool ReceiveRecord::Reset(std::uint32_t fileId, std::uint32_t size)
{
    m_fileId = fileId;
    m_position = 0;
    if (size > kMaxFileSize) {
        m_buffer.clear();
        m_state.clear();
        return false;
    }
    m_buffer.assign(size, 0);
    m_state.assign(blocksFor(size, kBlockSize), kPending);
    m_position = IsComplete() ? size : 0;
    return true;
}

std::uint32_t ReceiveRecord::FirstMissing() const
{
    const auto it = std::find(m_state.begin(), m_state.end(), kPending);
    return std::uint32_t(it - m_state.begin());
}

// The block index comes from the length of the arriving block, not from the fixed block size. For
// example, a 4078-byte block at 8156 marks block 2. A block past the end is still marked, though
// nothing is copied.
ReceiveRecord::BlockResult ReceiveRecord::OnBlock(std::uint32_t position, std::span<const std::uint8_t> bytes)
{
    auto result = BlockResult::OutOfBounds;
    if (std::uint64_t(position) + bytes.size() <= m_buffer.size()) {
        std::copy(bytes.begin(), bytes.end(), m_buffer.begin() + position);
        result = BlockResult::Copied;
    }
    if (!m_state.empty() && !bytes.empty()) {
        const std::size_t index = std::min<std::size_t>(position / bytes.size(), m_state.size() - 1);
        m_state[index] = kDone;
    }
    const std::uint32_t missing = FirstMissing();
    // The position moves to the first missing block times 4078, or to the file size once every
    // block is marked.
    m_position = missing == BlockCount() ? Size() : missing * kBlockSize;
    return result;
}

}  // namespace slatix
