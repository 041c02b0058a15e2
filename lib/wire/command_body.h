#pragma once
// Command bodies and the addressed wrapper (CC_USERDATA).
//
//   command body:  code | int32 L | L payload bytes | 0x0D           (N = L + 6)
//   addressed:     0x20 | int32 target | inner frame | 0x09           (N = L + 16)
//                  where the inner frame is int32 L + 6 | code|0x80 | int32 L |
//                  payload | 0x0D

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace slatix::wire {

constexpr std::size_t kCommandBodyOverhead = 6;     // code, L, terminator
constexpr std::size_t kAddressedBodyOverhead = 16;  // wrapper around a command body
constexpr std::size_t kAddressedHeaderSize = 9;     // 0x20, target, inner length

// Whole frame (length field included) of a command body: L + 10 bytes.
std::vector<std::uint8_t> EncodeCommandFrame(std::uint8_t code, std::span<const std::uint8_t> payload);

// Whole frame of a command body addressed to one user: L + 20 bytes. The inner
// code carries the forwarded mark.
std::vector<std::uint8_t> EncodeAddressedFrame(std::uint32_t target, std::uint8_t code,
                                               std::span<const std::uint8_t> payload);

// Wraps an already encoded frame for one user: 0x20, target, the frame, 0x09.
// The inner frame is copied unchanged.
std::vector<std::uint8_t> EncodeAddressedWrapper(std::uint32_t target, std::span<const std::uint8_t> innerFrame);

// The payload of a command body: the blob at body offset 1. Empty optional when
// the body is shorter than the blob says. The terminator is not required.
std::optional<std::span<const std::uint8_t>> CommandPayload(std::span<const std::uint8_t> body);

struct AddressedBody
{
    std::uint32_t target = 0;
    // The inner frame: its length field and its body, exactly as sent.
    std::span<const std::uint8_t> innerFrame;
    std::span<const std::uint8_t> innerBody;
};

// Splits a CC_USERDATA body. Fails when the code is not 0x20, the inner length
// is below MIN_PACK or the inner frame does not fit into the body.
std::optional<AddressedBody> ParseAddressed(std::span<const std::uint8_t> body);

}  // namespace slatix::wire
