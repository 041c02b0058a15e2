#pragma once
// Variable-length-code LZW for GIF image data with 8-bit pixels: 9-bit codes
// growing to 12, clear code 256, end code 257, a 5003-slot open hash table, and
// the output cut into sub-blocks of 254 bytes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lib/gif/gif_format.h"

namespace slatix {

class GifLzwEncoder
{
public:
    // Appends the sub-blocks (each a length byte and that many bytes) for `pixels`
    // to `out`. Writes neither the minimum-code-size byte before them nor the
    // block terminator after them. An empty `pixels` still gives clear and end.
    // May throw std::bad_alloc.
    static void Encode(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out);

private:
    GifLzwEncoder() = default;
    void run(std::span<const std::uint8_t> pixels);
    void clearTable() { m_table.fill(0); }
    void emit(int code);
    void cutIntoSubBlocks(std::vector<std::uint8_t>& out) const;

    // Packed bytes before they are cut into sub-blocks. Sized up front for the
    // worst case, so writing a byte needs no test.
    std::vector<std::uint8_t> m_bytes;
    std::uint8_t* m_write = nullptr;
    std::uint32_t m_accum = 0;  // pending bits, least significant first
    int m_accumBits = 0;
    int m_codeBits = gif::kInitialCodeBits;
    int m_maxCode = (1 << gif::kInitialCodeBits) - 1;
    int m_nextCode = gif::kFirstFreeCode;
    bool m_cleared = false;  // a clear code was just queued: the next emit drops back to 9 bits
    // Each slot: string key (pixel << 12) + prefix in the high 20 bits, its code
    // in the low 12. Codes in the table are at least 258, so 0 marks an empty slot.
    std::array<std::uint32_t, gif::kHashSize> m_table{};
};

}  // namespace slatix
