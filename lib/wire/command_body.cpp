/*
 * Builds and splits command bodies, and the CC_USERDATA wrapper that addresses one of them to a
 * single user. Each encoder writes the length field and the body bytes into one vector.
 * EncodeAddressedFrame builds an inner frame with the forwarded mark and passes it to
 * EncodeAddressedWrapper. The parsers return spans into the caller's body, so that body must
 * outlive the results.
 */
#include "lib/wire/command_body.h"

#include <algorithm>

#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"

namespace slatix::wire {

namespace {
void append32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    const std::size_t at = out.size();
    out.resize(at + 4);
    StoreU32(out.data() + at, v);
}

void appendCommandFrame(std::vector<std::uint8_t>& out, std::uint8_t code, std::span<const std::uint8_t> payload)
{
    const auto l = std::uint32_t(payload.size());
    // The length field counts the body: code, the four-byte L, the payload and the terminator. A
    // 3-byte payload therefore gives 9.
    append32(out, l + std::uint32_t(kCommandBodyOverhead));
    out.push_back(code);
    append32(out, l);
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(kTerminatorCR);
}
}  // namespace

std::vector<std::uint8_t> EncodeCommandFrame(std::uint8_t code, std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + kCommandBodyOverhead + kFrameHeaderSize);
    appendCommandFrame(out, code, payload);
    return out;
}

std::vector<std::uint8_t> EncodeAddressedFrame(std::uint32_t target, std::uint8_t code,
                                               std::span<const std::uint8_t> payload)
{
    std::vector<std::uint8_t> inner;
    inner.reserve(payload.size() + kCommandBodyOverhead + kFrameHeaderSize);
    appendCommandFrame(inner, std::uint8_t(code | kForwardedMark), payload);
    return EncodeAddressedWrapper(target, inner);
}

std::vector<std::uint8_t> EncodeAddressedWrapper(std::uint32_t target, std::span<const std::uint8_t> innerFrame)
{
    std::vector<std::uint8_t> out;
    out.reserve(innerFrame.size() + 10 + kFrameHeaderSize);
    // The body is 0x20, the target, the inner frame and the tab, so it is the inner size plus 6. A
    // command frame of L + 10 gives L + 16.
    append32(out, std::uint32_t(innerFrame.size() + 6));
    out.push_back(CC_USERDATA);
    append32(out, target);
    out.insert(out.end(), innerFrame.begin(), innerFrame.end());
    out.push_back(kTerminatorTab);
    return out;
}

std::optional<std::span<const std::uint8_t>> CommandPayload(std::span<const std::uint8_t> body)
{
    if (body.size() < 5) return std::nullopt;
    const std::uint32_t l = LoadU32(body.data() + 1);
    // The check compares L with the bytes left after the code and L, so a huge L cannot overflow
    // the test. The byte after the payload is not checked.
    if (l > body.size() - 5) return std::nullopt;
    return body.subspan(5, l);
}

std::optional<AddressedBody> ParseAddressed(std::span<const std::uint8_t> body)
{
    if (body.size() < kAddressedHeaderSize || (body[0] & kCodeMask) != CC_USERDATA) return std::nullopt;
    const std::uint32_t innerLength = LoadU32(body.data() + 5);
    // Offset 5 holds the inner frame's own length field. Its body must fit after the 9-byte
    // header, and the trailing tab is not checked.
    if (innerLength < kMinPack || innerLength > body.size() - kAddressedHeaderSize) return std::nullopt;
    AddressedBody a;
    a.target = LoadU32(body.data() + 1);
    a.innerFrame = body.subspan(5, kFrameHeaderSize + innerLength);
    a.innerBody = body.subspan(kAddressedHeaderSize, innerLength);
    return a;
}

}  // namespace slatix::wire
