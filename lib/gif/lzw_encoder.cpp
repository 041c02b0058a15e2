#include "lib/gif/lzw_encoder.h"

#include <algorithm>
#include <cstring>

namespace slatix {

namespace {
constexpr std::uint32_t kCodeMask = (1u << gif::kMaxCodeBits) - 1;
}

void GifLzwEncoder::Encode(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out)
{
    GifLzwEncoder encoder;  // about 20 KB of table: fine on any thread's stack
    encoder.run(pixels);
    encoder.cutIntoSubBlocks(out);
}

void GifLzwEncoder::run(std::span<const std::uint8_t> pixels)
{
    // At most one code per pixel, plus a clear code per ~3 800 codes, the first
    // clear and the end code; at most 12 bits (1.5 bytes) each.
    const std::size_t maxCodes = pixels.size() + pixels.size() / 1024 + 3;
    m_bytes.resize(maxCodes + maxCodes / 2 + 2);
    m_write = m_bytes.data();

    clearTable();
    emit(gif::kClearCode);
    if (pixels.empty()) {
        emit(gif::kEndCode);
        return;
    }

    std::uint32_t prefix = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const std::uint32_t pixel = pixels[i];
        const std::uint32_t key = (pixel << gif::kMaxCodeBits) + prefix;
        int slot = int((pixel << gif::kHashShift) ^ prefix);

        std::uint32_t entry = m_table[std::size_t(slot)];
        if (entry != 0 && (entry >> gif::kMaxCodeBits) != key) {
            // Secondary probe: step back by a slot-dependent distance, wrapping at 0.
            const int step = slot == 0 ? 1 : gif::kHashSize - slot;
            do {
                slot -= step;
                if (slot < 0) slot += gif::kHashSize;
                entry = m_table[std::size_t(slot)];
            } while (entry != 0 && (entry >> gif::kMaxCodeBits) != key);
        }
        if (entry != 0) {
            prefix = entry & kCodeMask;
            continue;
        }

        emit(int(prefix));
        prefix = pixel;
        if (m_nextCode < gif::kCodeLimit) {
            m_table[std::size_t(slot)] = (key << gif::kMaxCodeBits) | std::uint32_t(m_nextCode++);
        } else {
            // Table full: start again rather than keep using a stale dictionary.
            clearTable();
            m_nextCode = gif::kFirstFreeCode;
            m_cleared = true;
            emit(gif::kClearCode);
        }
    }
    emit(int(prefix));
    emit(gif::kEndCode);
}

void GifLzwEncoder::emit(int code)
{
    m_accum |= std::uint32_t(code) << m_accumBits;
    m_accumBits += m_codeBits;
    while (m_accumBits >= 8) {
        *m_write++ = std::uint8_t(m_accum & 0xFF);
        m_accum >>= 8;
        m_accumBits -= 8;
    }

    // The code width changes only after a whole code went out, so the decoder,
    // which adds each table entry one code later, switches at the same place.
    if (m_cleared) {
        m_codeBits = gif::kInitialCodeBits;
        m_maxCode = (1 << gif::kInitialCodeBits) - 1;
        m_cleared = false;
    } else if (m_nextCode > m_maxCode) {
        ++m_codeBits;
        m_maxCode = m_codeBits == gif::kMaxCodeBits ? gif::kCodeLimit : (1 << m_codeBits) - 1;
    }

    if (code == gif::kEndCode && m_accumBits > 0) {
        *m_write++ = std::uint8_t(m_accum & 0xFF);
        m_accum = 0;
        m_accumBits = 0;
    }
}

void GifLzwEncoder::cutIntoSubBlocks(std::vector<std::uint8_t>& out) const
{
    const std::uint8_t* data = m_bytes.data();
    const std::size_t total = std::size_t(m_write - data);
    const std::size_t at = out.size();
    out.resize(at + total + (total + gif::kSubBlockBytes - 1) / gif::kSubBlockBytes);
    std::uint8_t* dst = out.data() + at;
    for (std::size_t done = 0; done < total;) {
        const std::size_t n = std::min<std::size_t>(gif::kSubBlockBytes, total - done);
        *dst++ = std::uint8_t(n);
        std::memcpy(dst, data + done, n);
        dst += n;
        done += n;
    }
}

}  // namespace slatix
