#pragma once
// CC_NAV_URL: a web page of the teacher's board navigated, and every other board
// follows. Payload: int32 page id; the address, the request headers and the
// target frame name, each an int32 byte length and that many bytes of UTF-16LE
// (no terminator); the posted data as an int32 length and its bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace slatix::wire {

struct NavUrl
{
    std::int32_t pageId = 0;
    std::u16string address;
    std::u16string headers;
    std::u16string target;
    std::vector<std::uint8_t> postData;
    friend bool operator==(const NavUrl&, const NavUrl&) = default;
};

// The payload only (no code, length or trailer).
std::vector<std::uint8_t> EncodeNavUrl(const NavUrl& nav);
// Empty when a length is negative or runs past the payload, or a text's byte
// count is odd: such a message is refused whole rather than applied in part.
// Each text is cut at its first zero character.
std::optional<NavUrl> ParseNavUrl(std::span<const std::uint8_t> payload);

}  // namespace slatix::wire
