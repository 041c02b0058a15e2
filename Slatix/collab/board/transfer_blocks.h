#pragma once
// Block bookkeeping of the stop-and-wait file transfers: which blocks of a file
// went up and were acknowledged, which came down and were received. Plain data
// and arithmetic; the callers own the sockets, the locks and the threads.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slatix {

// A file going up to the file server in 4082-byte blocks, each acknowledged
// before the next is sent. A retry keeps the record, so it resumes at the first
// block not yet acknowledged.
class UploadRecord
{
public:
    static constexpr std::uint32_t kBlockSize = 4082;

    UploadRecord() = default;
    UploadRecord(std::uint32_t fileId, std::vector<std::uint8_t> data) { Reset(fileId, std::move(data)); }

    // Takes the whole file; every block unacknowledged.
    void Reset(std::uint32_t fileId, std::vector<std::uint8_t> data);

    // One block to send: where it starts and its bytes (views into the record).
    struct Block
    {
        std::uint32_t index = 0;
        std::uint32_t position = 0;
        std::span<const std::uint8_t> bytes;
    };

    // An acknowledgement from the file server. Position 0 asks for the next
    // block; a position within [current, current + 4082] for this file marks the
    // current block. Returns the block to send now, or none when the upload is
    // complete or the acknowledgement is not for this record (see IsComplete).
    std::optional<Block> OnAck(std::uint32_t position, std::uint32_t fileId);
    // The first block not yet acknowledged, made current; none when complete
    // (the position then becomes the size).
    std::optional<Block> NextBlock();

    bool IsComplete() const { return FirstUnacknowledged() == BlockCount(); }
    bool HasData() const { return m_hasData; }
    std::uint32_t FileId() const { return m_fileId; }
    std::uint32_t Size() const { return std::uint32_t(m_data.size()); }
    std::uint32_t BlockCount() const { return std::uint32_t(m_state.size()); }
    std::uint32_t CurrentBlock() const { return m_current; }
    std::uint32_t Position() const { return m_position; }
    bool IsAcknowledged(std::uint32_t index) const { return index < m_state.size() && m_state[index] == kDone; }
    std::span<const std::uint8_t> Data() const { return m_data; }

    // What the upload is for; kept with the record so a retry needs nothing else.
    std::u16string path;
    std::int32_t pageId = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t tries = 0;

private:
    static constexpr std::uint8_t kPending = 0xFF;
    static constexpr std::uint8_t kDone = 0;
    std::uint32_t FirstUnacknowledged() const;

    std::uint32_t m_fileId = 0;
    std::vector<std::uint8_t> m_data;
    std::vector<std::uint8_t> m_state;  // one byte per block
    std::uint32_t m_current = 0;
    std::uint32_t m_position = 0;
    bool m_hasData = false;
};

// A file coming down from the file server in 4078-byte blocks.
class ReceiveRecord
{
public:
    static constexpr std::uint32_t kBlockSize = 4078;
    // Largest file a board accepts; the size comes from the wire and sizes the
    // buffer, so it needs a ceiling.
    static constexpr std::uint32_t kMaxFileSize = 256U * 1024U * 1024U;

    ReceiveRecord() = default;
    // False (and the record left empty) when the size is beyond kMaxFileSize.
    bool Reset(std::uint32_t fileId, std::uint32_t size);

    enum class BlockResult {
        Copied,       // bytes taken
        OutOfBounds,  // block marked but nothing copied: it ends past the file
    };
    // Takes one block at position p: copies it only when it lies within the
    // file, but marks its block received in any case (index p / n, at most the
    // last block), then moves the position to the first missing block.
    BlockResult OnBlock(std::uint32_t position, std::span<const std::uint8_t> bytes);

    bool IsComplete() const { return FirstMissing() == BlockCount(); }
    std::uint32_t FileId() const { return m_fileId; }
    std::uint32_t Size() const { return std::uint32_t(m_buffer.size()); }
    std::uint32_t BlockCount() const { return std::uint32_t(m_state.size()); }
    // First missing block x block size, or the size when none is missing.
    std::uint32_t Position() const { return m_position; }
    std::uint32_t FirstMissing() const;
    bool IsReceived(std::uint32_t index) const { return index < m_state.size() && m_state[index] == kDone; }
    std::span<const std::uint8_t> Data() const { return m_buffer; }

    std::u16string path;
    std::uint32_t reserved = 0;  // reserved B of the file record; 0 = attach to the picture entity
    std::int32_t pageId = 0;
    std::int32_t tries = 0;
    std::uint64_t lastBlockTime = 0;

private:
    static constexpr std::uint8_t kPending = 0xFF;
    static constexpr std::uint8_t kDone = 0;

    std::uint32_t m_fileId = 0;
    std::vector<std::uint8_t> m_buffer;
    std::vector<std::uint8_t> m_state;
    std::uint32_t m_position = 0;
};

}  // namespace slatix
