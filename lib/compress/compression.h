#pragma once
// Payload compression: a zlib stream (RFC 1950) at level 6, produced and consumed
// in 102400-byte chunks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace slatix::wire {

constexpr int kCompressionLevel = 6;
constexpr std::size_t kCompressionChunk = 102400;

// The compressed bytes; empty on failure (the system's "size 0 or less").
std::vector<std::uint8_t> CompressBuffer(std::span<const std::uint8_t> input);

// The inflated bytes; empty on failure. Inflating stops with a failure as soon
// as the output would exceed maxOutput, so a small hostile stream cannot claim
// unbounded memory. A stream that ends early or is corrupt fails; an empty
// result counts as a failure too, as in the system.
std::vector<std::uint8_t> DecompressBuffer(std::span<const std::uint8_t> input, std::size_t maxOutput);

}  // namespace slatix::wire
