#include "Slatix/recording/gif/lzw_encoder.h"

#include <memory>

namespace slatix {

void GifLzwEncoder::Encode(std::span<const std::uint8_t> pixels, std::vector<std::uint8_t>& out)
{
    // The tables are about 40 KB: too big for a caller's stack on small threads.
    auto encoder = std::unique_ptr<GifLzwEncoder>(new GifLzwEncoder(out));
    encoder->run(pixels);
}

void GifLzwEncoder::clearTable()
{
    m_keys.fill(-1);
}

void GifLzwEncoder::run(std::span<const std::uint8_t> pixels)
{
    clearTable();
    emit(gif::kClearCode);
    if (pixels.empty()) {
        emit(gif::kEndCode);
        return;
    }

    int prefix = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const int pixel = pixels[i];
        const std::int32_t key = (std::int32_t(pixel) << gif::kMaxCodeBits) + prefix;
        int slot = (pixel << gif::kHashShift) ^ prefix;

        if (m_keys[slot] == key) {
            prefix = m_codes[slot];
            continue;
        }
        if (m_keys[slot] >= 0) {
            // Secondary probe: step back by a slot-dependent distance, wrapping at 0.
            const int step = slot == 0 ? 1 : gif::kHashSize - slot;
            bool found = false;
            do {
                slot -= step;
                if (slot < 0) slot += gif::kHashSize;
                if (m_keys[slot] == key) {
                    found = true;
                    break;
                }
            } while (m_keys[slot] >= 0);
            if (found) {
                prefix = m_codes[slot];
                continue;
            }
        }

        emit(prefix);
        prefix = pixel;
        if (m_nextCode < gif::kCodeLimit) {
            m_codes[slot] = std::uint16_t(m_nextCode++);
            m_keys[slot] = key;
        } else {
            // Table full: start again rather than keep using a stale dictionary.
            clearTable();
            m_nextCode = gif::kFirstFreeCode;
            m_cleared = true;
            emit(gif::kClearCode);
        }
    }
    emit(prefix);
    emit(gif::kEndCode);
}

void GifLzwEncoder::emit(int code)
{
    m_accum |= std::uint32_t(code) << m_accumBits;
    m_accumBits += m_codeBits;
    while (m_accumBits >= 8) {
        putByte(std::uint8_t(m_accum & 0xFF));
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

    if (code == gif::kEndCode) {
        if (m_accumBits > 0) {
            putByte(std::uint8_t(m_accum & 0xFF));
            m_accum = 0;
            m_accumBits = 0;
        }
        flushBlock();
    }
}

void GifLzwEncoder::putByte(std::uint8_t b)
{
    m_block[std::size_t(m_blockLen++)] = b;
    if (m_blockLen == gif::kSubBlockBytes) flushBlock();
}

void GifLzwEncoder::flushBlock()
{
    if (m_blockLen == 0) return;
    m_out.push_back(std::uint8_t(m_blockLen));
    m_out.insert(m_out.end(), m_block.begin(), m_block.begin() + m_blockLen);
    m_blockLen = 0;
}

}  // namespace slatix
