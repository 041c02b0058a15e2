/*
 * Splits long command frames into CC_SEGMENTMSG segments and rebuilds them on receipt. On the
 * sending side, BuildCommandFrames encodes the frame and only splits it when it exceeds
 * kMaxSentFrame; SplitIntoSegments numbers each chunk from the socket's SegmentCounter and links
 * it to the previous chunk through PrePackId. On the receiving side, SegmentReassembler keeps
 * pieces in arrival order with an index by PackId, evicts the oldest under its limits, and walks
 * back from a last segment to a first one to rebuild the frame. At most one message completes per
 * Add.
 */
#include "lib/wire/segment.h"

#include <algorithm>
#include <unordered_set>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"

namespace slatix::wire {

std::int32_t SegmentCounter::Next()
{
    ++m_value;
    while (m_value == 0 || m_value == 0xFFFFFFFFu) ++m_value;
    return std::int32_t(m_value);
}

std::vector<std::uint8_t> EncodeSegmentFrame(std::uint8_t code, std::int32_t packId, std::int32_t prePackId,
                                             std::span<const std::uint8_t> chunk)
{
    const auto c = std::uint32_t(chunk.size());
    // Body size C + 18: code 1, inner length 4, PackId 4, PrePackId 4, chunk count 4, chunk C, CR
    // 1.
    std::vector<std::uint8_t> out(kFrameHeaderSize + c + 18);
    std::uint8_t* p = out.data();
    StoreU32(p, c + 18);
    p[4] = code;
    // The inner length covers the three int32 fields and the chunk, not the code or the CR.
    StoreU32(p + 5, c + 12);
    StoreU32(p + 9, std::uint32_t(packId));
    StoreU32(p + 13, std::uint32_t(prePackId));
    StoreU32(p + 17, c);
    std::copy(chunk.begin(), chunk.end(), p + 21);
    p[21 + c] = kTerminatorCR;
    return out;
}

std::vector<std::vector<std::uint8_t>> SplitIntoSegments(std::span<const std::uint8_t> frame, std::size_t chunkSize,
                                                         std::uint32_t target, SegmentCounter& counter)
{
    std::vector<std::vector<std::uint8_t>> out;
    if (frame.empty() || chunkSize == 0) return out;
    // Rounds up: 10000 bytes in chunks of 4074 make 3 segments, the last holding 1852.
    const std::size_t count = frame.size() / chunkSize + (frame.size() % chunkSize ? 1 : 0);
    const std::uint8_t code = target ? std::uint8_t(CC_SEGMENTMSG | kForwardedMark) : CC_SEGMENTMSG;
    std::int32_t previous = 0;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The last segment still takes a counter value, even though its PackId is written as -1.
        const std::int32_t value = counter.Next();
        const std::int32_t packId = i + 1 == count ? kLastSegment : value;
        // Three segments give (v1, 0), (v2, v1), (-1, v2), and a single segment gives (-1, 0).
        // Each PrePackId is the previous segment's PackId, since only the last one is replaced by
        // -1.
        const std::int32_t prePackId = i == 0 ? 0 : previous;
        previous = value;
        const std::size_t at = i * chunkSize;
        const auto chunk = frame.subspan(at, std::min(chunkSize, frame.size() - at));
        auto segment = EncodeSegmentFrame(code, packId, prePackId, chunk);
        out.push_back(target ? EncodeAddressedWrapper(target, segment) : std::move(segment));
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> BuildCommandFrames(std::uint8_t code, std::span<const std::uint8_t> payload,
                                                          std::uint32_t target, SegmentCounter& counter)
{
    std::vector<std::vector<std::uint8_t>> out;
    if (target == 0) {
        auto frame = EncodeCommandFrame(code, payload);
        if (frame.size() <= kMaxSentFrame) {
            out.push_back(std::move(frame));
            return out;
        }
        return SplitIntoSegments(frame, kSegmentChunk, 0, counter);
    }
    // An addressed message first tries to fit whole in one wrapper.
    auto wrapped = EncodeAddressedFrame(target, code, payload);
    if (wrapped.size() <= kMaxSentFrame) {
        out.push_back(std::move(wrapped));
        return out;
    }
    // When it does not fit, the inner frame's code carries the forwarded mark and each segment
    // gets its own wrapper, so the smaller chunk leaves room for the wrapper bytes.
    const auto inner = EncodeCommandFrame(std::uint8_t(code | kForwardedMark), payload);
    return SplitIntoSegments(inner, kAddressedSegmentChunk, target, counter);
}

std::optional<SegmentPiece> ParseSegmentPayload(std::span<const std::uint8_t> payload)
{
    if (payload.size() < 12) return std::nullopt;
    SegmentPiece s;
    s.packId = std::int32_t(LoadU32(payload.data()));
    s.prePackId = std::int32_t(LoadU32(payload.data() + 4));
    const std::uint32_t c = LoadU32(payload.data() + 8);
    // After the 12 bytes of the three fields, the chunk must fit in what is left: a 20-byte
    // payload allows C up to 8. Trailing bytes such as the CR are ignored.
    if (c > payload.size() - 12) return std::nullopt;
    s.chunk = payload.subspan(12, c);
    return s;
}

std::span<const std::uint8_t> SegmentReassembler::Result::Body() const
{
    if (frame.size() < kFrameHeaderSize) return {};
    const std::uint32_t n = LoadU32(frame.data());
    // A declared length longer than the bytes that follow yields an empty body.
    if (n > frame.size() - kFrameHeaderSize) return {};
    return std::span<const std::uint8_t>(frame).subspan(kFrameHeaderSize, n);
}

SegmentReassembler::SegmentReassembler(SegmentLimits limits) : m_limits(limits)
{
    // At least one segment may wait, and the buffer holds at least one whole message, so any
    // accepted chunk fits after eviction.
    m_limits.maxSegments = std::max<std::size_t>(m_limits.maxSegments, 1);
    m_limits.maxBufferedBytes = std::max(m_limits.maxBufferedBytes, m_limits.maxMessageBytes);
}

void SegmentReassembler::Clear()
{
    m_records.clear();
    m_byPackId.clear();
    m_bytes = 0;
}

SegmentReassembler::Result SegmentReassembler::Add(std::span<const std::uint8_t> payload)
{
    const auto piece = ParseSegmentPayload(payload);
    if (!piece) return {Status::Rejected, {}};
    return Add(*piece);
}

SegmentReassembler::Result SegmentReassembler::Add(const SegmentPiece& piece)
{
    // A chunk larger than a whole message cannot belong to a valid message.
    if (piece.chunk.size() > m_limits.maxMessageBytes) return {Status::Rejected, {}};
    // Eviction runs before storing, so the new piece always fits within both limits.
    makeRoom(piece.chunk.size());
    // Sequence numbers only grow, so the first entry of the ordered map is always the oldest
    // piece.
    const std::uint64_t seq = m_nextSeq++;
    m_records.emplace(seq, Record{piece.packId, piece.prePackId, {piece.chunk.begin(), piece.chunk.end()}});
    // Several pieces can share a PackId, for example -1 from different messages or repeats, so
    // each id maps to a set of sequence numbers.
    m_byPackId[piece.packId].insert(seq);
    m_bytes += piece.chunk.size();
    return tryComplete();
}

void SegmentReassembler::makeRoom(std::size_t chunkBytes)
{
    while (!m_records.empty() &&
           (m_records.size() >= m_limits.maxSegments || m_bytes + chunkBytes > m_limits.maxBufferedBytes)) {
        remove(m_records.begin()->first);
        ++m_evicted;
    }
}

void SegmentReassembler::remove(std::uint64_t seq)
{
    auto it = m_records.find(seq);
    if (it == m_records.end()) return;
    auto ids = m_byPackId.find(it->second.packId);
    if (ids != m_byPackId.end()) {
        ids->second.erase(seq);
        if (ids->second.empty()) m_byPackId.erase(ids);
    }
    m_bytes -= it->second.chunk.size();
    m_records.erase(it);
}

std::optional<std::uint64_t> SegmentReassembler::firstWithPackId(std::int32_t packId) const
{
    auto it = m_byPackId.find(packId);
    // Among pieces with the same PackId, the earliest arrival is taken.
    if (it == m_byPackId.end() || it->second.empty()) return std::nullopt;
    return *it->second.begin();
}

SegmentReassembler::Result SegmentReassembler::tryComplete()
{
    auto lasts = m_byPackId.find(kLastSegment);
    // Only a last segment can end a chain, so without one nothing can complete.
    if (lasts == m_byPackId.end()) return {Status::Pending, {}};

    // A walk is deterministic, so a record already seen on a walk that failed
    // leads to the same dead end (or cycle); this keeps one Add linear.
    std::unordered_set<std::uint64_t> seen;
    std::vector<std::uint64_t> chain;
    for (const std::uint64_t last : lasts->second) {
        if (!seen.insert(last).second) continue;
        chain.assign(1, last);
        std::size_t total = m_records.at(last).chunk.size();
        bool complete = false;
        for (;;) {
            // The walk goes backward through PrePackIds until it reaches 0, the first segment.
            const std::int32_t pre = m_records.at(chain.back()).prePackId;
            if (pre == 0) {
                complete = true;
                break;
            }
            const auto next = firstWithPackId(pre);
            // The walk stops on a missing predecessor or on a record already visited, which covers
            // both cycles and paths that already failed.
            if (!next || !seen.insert(*next).second) break;
            chain.push_back(*next);
            total += m_records.at(*next).chunk.size();
        }
        if (!complete) continue;

        Result r;
        // A chain that is too long is still removed below, so that its pieces do not wait for
        // nothing.
        if (total > m_limits.maxMessageBytes) {
            r.status = Status::Discarded;
        } else {
            r.frame.reserve(total);
            // The chain was collected from last to first, so it is joined in reverse.
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                const auto& chunk = m_records.at(*it).chunk;
                r.frame.insert(r.frame.end(), chunk.begin(), chunk.end());
            }
            // The rebuilt frame must hold a header and at least kMinPack bytes, and its declared
            // length must be at least kMinPack and no more than the bytes after the header.
            const bool validFrame = r.frame.size() >= kFrameHeaderSize + kMinPack &&
                                    LoadU32(r.frame.data()) >= kMinPack &&
                                    LoadU32(r.frame.data()) <= r.frame.size() - kFrameHeaderSize;
            r.status = validFrame ? Status::Complete : Status::Discarded;
            if (!validFrame) r.frame.clear();
        }
        // The function returns right after these removals, so the iterator over lasts, which
        // remove may erase, is never used again. Pieces from walks that failed stay stored.
        for (const std::uint64_t seq : chain) remove(seq);
        return r;
    }
    return {Status::Pending, {}};
}

}  // namespace slatix::wire
