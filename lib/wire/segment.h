#pragma once
// Long messages travel as CC_SEGMENTMSG pieces, and are put together again on
// the receiving side.
//
//   segment body: 0x70 (0xF0 addressed) | int32 C + 12 | PackId | PrePackId |
//                 int32 C | C chunk bytes | 0x0D                         (N = C + 18)
//
// PackId is -1 on the last segment of a message; PrePackId is 0 on the first.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

namespace slatix::wire {

// Chunk sizes that keep every segment frame within 4096 bytes (4074 + 22 and
// 4064 + 32).
constexpr std::size_t kSegmentChunk = 4074;
constexpr std::size_t kAddressedSegmentChunk = 4064;
constexpr std::int32_t kLastSegment = -1;

// Numbers the segments one socket sends. The system seeds it with rand() / 2.
// It steps over 0 and -1 when it wraps, because those two values mean "first"
// and "last" in a chain.
class SegmentCounter
{
public:
    explicit SegmentCounter(std::uint32_t seed = 0) : m_value(seed) {}
    std::int32_t Next();
    std::int32_t Value() const { return std::int32_t(m_value); }

private:
    std::uint32_t m_value;
};

// Frames that carry one command message, ready to be written in order: the
// command frame itself (or its addressed wrapper when target != 0) when it is at
// most 4096 bytes, otherwise its segments. A board pauses 20 ms between segments.
std::vector<std::vector<std::uint8_t>> BuildCommandFrames(std::uint8_t code, std::span<const std::uint8_t> payload,
                                                          std::uint32_t target, SegmentCounter& counter);

// Cuts a whole frame into segment frames of at most chunkSize bytes of it each.
// With a target every segment is addressed (code 0xF0 inside a 0x20 wrapper).
std::vector<std::vector<std::uint8_t>> SplitIntoSegments(std::span<const std::uint8_t> frame, std::size_t chunkSize,
                                                         std::uint32_t target, SegmentCounter& counter);

// One segment frame (no addressing) for the given chunk.
std::vector<std::uint8_t> EncodeSegmentFrame(std::uint8_t code, std::int32_t packId, std::int32_t prePackId,
                                             std::span<const std::uint8_t> chunk);

struct SegmentPiece
{
    std::int32_t packId = 0;
    std::int32_t prePackId = 0;
    std::span<const std::uint8_t> chunk;
};

// Reads the payload of a CC_SEGMENTMSG command body (after its own length field).
std::optional<SegmentPiece> ParseSegmentPayload(std::span<const std::uint8_t> payload);

struct SegmentLimits
{
    std::size_t maxMessageBytes = std::size_t(16) << 20;   // one reassembled frame
    std::size_t maxBufferedBytes = std::size_t(32) << 20;  // all waiting chunks
    std::size_t maxSegments = 8192;                        // waiting chunks
};

// Waiting segments of one receiver. A message completes when a last segment's
// chain of PrePackIds leads back to a first segment; the chunks are joined in
// chain order into the frame that was split. Chains that never complete wait
// until the limits push their oldest pieces out.
class SegmentReassembler
{
public:
    enum class Status {
        Pending,    // stored; no message completed
        Complete,   // a message completed; frame and body are set
        Rejected,   // the piece was malformed or larger than a message may be
        Discarded,  // a chain completed but was too long or not a valid frame
    };

    struct Result
    {
        Status status = Status::Pending;
        std::vector<std::uint8_t> frame;  // the whole frame that was split
        std::span<const std::uint8_t> Body() const;
    };

    explicit SegmentReassembler(SegmentLimits limits = {});

    // Adds the payload of one CC_SEGMENTMSG body.
    Result Add(std::span<const std::uint8_t> payload);
    Result Add(const SegmentPiece& piece);

    std::size_t WaitingSegments() const { return m_records.size(); }
    std::size_t WaitingBytes() const { return m_bytes; }
    std::size_t EvictedSegments() const { return m_evicted; }
    void Clear();

private:
    struct Record
    {
        std::int32_t packId;
        std::int32_t prePackId;
        std::vector<std::uint8_t> chunk;
    };

    void makeRoom(std::size_t chunkBytes);
    void remove(std::uint64_t seq);
    std::optional<std::uint64_t> firstWithPackId(std::int32_t packId) const;
    Result tryComplete();

    SegmentLimits m_limits;
    std::map<std::uint64_t, Record> m_records;  // arrival order
    std::unordered_map<std::int32_t, std::set<std::uint64_t>> m_byPackId;
    std::uint64_t m_nextSeq = 1;
    std::size_t m_bytes = 0;
    std::size_t m_evicted = 0;
};

}  // namespace slatix::wire
