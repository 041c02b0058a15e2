/*
 * Parses and writes length-prefixed frames, and sets the FrameAssembler's limit on body size.
 */
#include "lib/wire/frame.h"

#include <algorithm>
#include <limits>

namespace slatix::wire {

ParsedFrame ParseFrame(std::span<const std::uint8_t> bytes, std::uint32_t maxBody)
{
    ParsedFrame f;
    if (bytes.size() < kFrameHeaderSize) return f;
    f.bodyLength = LoadU32(bytes.data());
    // This check runs before the MIN_PACK test, so an oversized length reports TooLarge rather
    // than Bad.
    if (f.bodyLength > maxBody) {
        f.status = FrameStatus::TooLarge;
        return f;
    }
    // Streams are sized by int32, so a length beyond that can never be valid.
    if (f.bodyLength < kMinPack || f.bodyLength > std::uint32_t(std::numeric_limits<std::int32_t>::max())) {
        f.status = FrameStatus::Bad;
        return f;
    }
    // A valid length with too few bytes stays NeedMore, with bodyLength already set. The
    // subtraction cannot wrap, because at least four bytes are present here.
    if (bytes.size() - kFrameHeaderSize < f.bodyLength) return f;
    f.status = FrameStatus::Complete;
    f.body = bytes.subspan(kFrameHeaderSize, f.bodyLength);
    f.frameSize = kFrameHeaderSize + f.bodyLength;
    return f;
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> body)
{
    std::vector<std::uint8_t> out(kFrameHeaderSize + body.size());
    StoreU32(out.data(), std::uint32_t(body.size()));
    std::copy(body.begin(), body.end(), out.begin() + kFrameHeaderSize);
    return out;
}

// The floor of header plus MIN_PACK keeps maxBody() at 2 or more, so a minimal frame always fits.
FrameAssembler::FrameAssembler(std::size_t maxRemainder)
    : m_maxRemainder(std::max(maxRemainder, kFrameHeaderSize + kMinPack))
{
}

std::uint32_t FrameAssembler::maxBody() const
{
    const std::size_t body = m_maxRemainder - kFrameHeaderSize;
    // The value is capped for platforms where size_t is wider than 32 bits.
    return std::uint32_t(std::min<std::size_t>(body, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace slatix::wire
