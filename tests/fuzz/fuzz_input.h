#pragma once
// How a fuzz input is cut into partial reads: a stream of pieces, each
// [who][n][n bytes], where `who` picks the connection (modulo their number)
// and n the size of that read. The fuzzer thus chooses the split points.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace slatix::fuzz {

struct Read
{
    std::size_t who;
    std::span<const std::uint8_t> bytes;
};

inline std::vector<Read> SplitInput(std::span<const std::uint8_t> input, std::size_t connections)
{
    std::vector<Read> reads;
    std::size_t at = 0;
    while (at + 2 <= input.size()) {
        const std::size_t who = input[at] % connections;
        const std::size_t n = std::min<std::size_t>(input[at + 1], input.size() - at - 2);
        reads.push_back({who, input.subspan(at + 2, n)});
        at += 2 + n;
    }
    return reads;
}

// The inverse, for seeds: frames of each connection cut into reads of at
// most `piece` bytes.
inline void AppendReads(std::vector<std::uint8_t>& out, std::uint8_t who, std::span<const std::uint8_t> bytes,
                        std::size_t piece)
{
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        out.push_back(who);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
    }
}

}  // namespace slatix::fuzz
