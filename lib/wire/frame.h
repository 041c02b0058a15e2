#pragma once
// Frames: a 32-bit little-endian length N followed by N body bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/bytes/little_endian.h"

namespace slatix::wire {

constexpr std::size_t kFrameHeaderSize = 4;
// Smallest body a frame may carry (MIN_PACK).
constexpr std::uint32_t kMinPack = 2;
// Largest frame, length field included, that a board writes; longer messages are
// split into segments.
constexpr std::size_t kMaxSentFrame = 4096;
// What a board keeps of an incomplete frame before it gives the peer up.
constexpr std::size_t kDefaultMaxRemainder = std::size_t(16) << 20;

enum class FrameStatus {
    Complete,  // a whole frame is at the start of the bytes
    NeedMore,  // the bytes are a proper prefix of a frame that may still be valid
    Bad,       // the length field is below MIN_PACK
    TooLarge,  // the length field exceeds the caller's maximum body size
};

struct ParsedFrame
{
    FrameStatus status = FrameStatus::NeedMore;
    std::uint32_t bodyLength = 0;        // N once the length field was read
    std::span<const std::uint8_t> body;  // valid when Complete
    std::size_t frameSize = 0;           // N + 4 when Complete
};

// Looks at the frame at the start of `bytes` without copying.
ParsedFrame ParseFrame(std::span<const std::uint8_t> bytes, std::uint32_t maxBody);

// Prepends the length field to a body.
std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> body);

// Unchecked: the caller has made sure four bytes are there.
inline std::uint32_t LoadU32(const std::uint8_t* p) { return bytes::LoadLE32(p); }
inline void StoreU32(std::uint8_t* p, std::uint32_t v) { bytes::StoreLE32(p, v); }

// Receive reassembly of one connection: feeds the bytes of each read and hands
// every complete body over, in order, without copying unless bytes of an earlier
// read have to be joined.
//
// A length field below MIN_PACK drops every byte still unparsed in that read
// (the peer's next read starts afresh). A length field that, with its header,
// exceeds maxRemainder can never be held: Feed reports Overflow, forgets
// everything it held, and the owner is expected to drop the connection.
class FrameAssembler
{
public:
    enum class Result { Ok, DroppedShortLength, Overflow };

    explicit FrameAssembler(std::size_t maxRemainder = kDefaultMaxRemainder);

    // onBody(std::span<const std::uint8_t> body) is called for each complete
    // frame; the span is valid only during the call. onBody must not call Feed
    // or Reset.
    template <class OnBody>
    Result Feed(std::span<const std::uint8_t> read, OnBody&& onBody);

    std::size_t RemainderSize() const { return m_remainder.size(); }
    std::size_t MaxRemainder() const { return m_maxRemainder; }
    void Reset() { m_remainder.clear(); }

private:
    std::uint32_t maxBody() const;

    std::vector<std::uint8_t> m_remainder;
    std::size_t m_maxRemainder;
};

template <class OnBody>
FrameAssembler::Result FrameAssembler::Feed(std::span<const std::uint8_t> read, OnBody&& onBody)
{
    // Bytes of an earlier read are joined by appending to the remainder, which
    // grows geometrically, so a frame that trickles in costs linear time.
    const bool joined = !m_remainder.empty();
    if (joined) m_remainder.insert(m_remainder.end(), read.begin(), read.end());
    const std::span<const std::uint8_t> bytes = joined ? std::span<const std::uint8_t>(m_remainder) : read;
    std::size_t cursor = 0;
    while (cursor < bytes.size()) {
        const ParsedFrame f = ParseFrame(bytes.subspan(cursor), maxBody());
        switch (f.status) {
            case FrameStatus::Complete:
                onBody(f.body);
                cursor += f.frameSize;
                break;
            case FrameStatus::NeedMore:
                if (joined) {
                    m_remainder.erase(m_remainder.begin(), m_remainder.begin() + std::ptrdiff_t(cursor));
                } else {
                    m_remainder.assign(bytes.begin() + std::ptrdiff_t(cursor), bytes.end());
                }
                return Result::Ok;
            case FrameStatus::Bad:
                m_remainder.clear();
                return Result::DroppedShortLength;
            case FrameStatus::TooLarge:
                m_remainder.clear();
                return Result::Overflow;
        }
    }
    m_remainder.clear();
    return Result::Ok;
}

}  // namespace slatix::wire
