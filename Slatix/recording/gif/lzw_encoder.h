#pragma once
// Variable-length-code LZW for GIF image data with 8-bit pixels: 9-bit codes
// growing to 12, clear code 256, end code 257, a 5003-slot open hash table, and
// the output cut into sub-blocks of 254 bytes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "Slatix/recording/gif/gif_format.h"

namespace slatix {

class GifLzwEncoder {
public:
    // Appends the sub-blocks (each a length byte and that many bytes) for `pixels`
    // to `out`. Writes neither the minimum-code-size byte before them nor the
    // block terminator after them. An empty `pixels` still gives clear and end.
    static void Encode(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out);

private:
    explicit GifLzwEncoder(std::vector<std::uint8_t>& out) : m_out(out) {}
    void run(std::span<const std::uint8_t> pixels);
    void clearTable();
    void emit(int code);
    void putByte(std::uint8_t b);
    void flushBlock();

    std::vector<std::uint8_t>& m_out;
    std::uint32_t m_accum = 0;  // pending bits, least significant first
    int m_accumBits = 0;
    int m_codeBits = gif::kInitialCodeBits;
    int m_maxCode = (1 << gif::kInitialCodeBits) - 1;
    int m_nextCode = gif::kFirstFreeCode;
    bool m_cleared = false;  // a clear code was just queued: the next emit drops back to 9 bits
    // Key (pixel << 12) + prefix, or -1 for an empty slot; m_codes holds the
    // code assigned to that string.
    std::array<std::int32_t, gif::kHashSize> m_keys{};
    std::array<std::uint16_t, gif::kHashSize> m_codes{};
    std::array<std::uint8_t, gif::kSubBlockBytes> m_block{};
    int m_blockLen = 0;
};

}  // namespace slatix
