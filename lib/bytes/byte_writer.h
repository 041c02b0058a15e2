#pragma once
// Little-endian writes that append to a vector or fill a fixed buffer.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/bytes/little_endian.h"

namespace slatix::bytes {

// Writes fields front to back. Each write returns the writer so that a record
// reads as one chain.
//
// An appending writer grows its vector and never fails. A filling writer owns
// no memory: a write that does not fit the rest of its buffer writes nothing and
// fails, and so does every later write; ok() tells. Either way the target is
// not owned and must outlive the writer.
class ByteWriter
{
public:
    static ByteWriter AppendingTo(std::vector<std::uint8_t>& out) { return ByteWriter(&out, {}); }
    static ByteWriter Filling(std::span<std::uint8_t> out) { return ByteWriter(nullptr, out); }

    bool ok() const { return m_ok; }
    // Offset of the next write in the target (for an appending writer, the
    // vector's size: bytes it held before count).
    std::size_t position() const { return m_vector ? m_vector->size() : m_pos; }

    template <std::integral T>
    ByteWriter& integer(T v)
    {
        std::uint8_t b[sizeof(T)];
        StoreLE(b, std::make_unsigned_t<T>(v));
        return put(b, sizeof b);
    }
    ByteWriter& u8(std::uint8_t v) { return put(&v, 1); }
    ByteWriter& u16(std::uint16_t v) { return integer(v); }
    ByteWriter& u32(std::uint32_t v) { return integer(v); }
    ByteWriter& u64(std::uint64_t v) { return integer(v); }
    ByteWriter& i8(std::int8_t v) { return integer(v); }
    ByteWriter& i16(std::int16_t v) { return integer(v); }
    ByteWriter& i32(std::int32_t v) { return integer(v); }
    ByteWriter& i64(std::int64_t v) { return integer(v); }
    ByteWriter& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    ByteWriter& f64(double v) { return u64(std::bit_cast<std::uint64_t>(v)); }

    ByteWriter& bytes(std::span<const std::uint8_t> b) { return put(b.data(), b.size()); }
    ByteWriter& text(std::string_view s) { return put(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }
    ByteWriter& zeros(std::size_t n)
    {
        std::uint8_t* p = claim(n);
        if (p && n > 0) std::memset(p, 0, n);
        return *this;
    }
    // The counterpart of ByteReader::blob32: a 32-bit length, then the bytes.
    ByteWriter& blob32(std::span<const std::uint8_t> b)
    {
        if (b.size() > std::numeric_limits<std::uint32_t>::max()) {
            m_ok = false;
            return *this;
        }
        // Claim both at once so that a blob that does not fit leaves no length behind.
        std::uint8_t* p = claim(4 + b.size());
        if (!p) return *this;
        StoreLE32(p, std::uint32_t(b.size()));
        if (!b.empty()) std::memcpy(p + 4, b.data(), b.size());
        return *this;
    }
    // Each code unit as a 16-bit value: the counterpart of ByteReader::utf16.
    ByteWriter& utf16(std::u16string_view s)
    {
        std::uint8_t* p = claim(2 * s.size());
        if (!p) return *this;
        for (std::size_t i = 0; i < s.size(); ++i) StoreLE16(p + 2 * i, std::uint16_t(s[i]));
        return *this;
    }

    // Overwrites four bytes already written, for a size or checksum that is
    // known only at the end.
    ByteWriter& patchU32(std::size_t at, std::uint32_t v)
    {
        if (!m_ok || at > position() || position() - at < 4) {
            m_ok = false;
            return *this;
        }
        StoreLE32((m_vector ? m_vector->data() : m_span.data()) + at, v);
        return *this;
    }

private:
    ByteWriter(std::vector<std::uint8_t>* vector, std::span<std::uint8_t> span) : m_vector(vector), m_span(span) {}

    // Room for n more bytes, or null when they do not fit.
    std::uint8_t* claim(std::size_t n)
    {
        if (m_vector) {
            const std::size_t at = m_vector->size();
            m_vector->resize(at + n);
            return m_vector->data() + at;
        }
        if (!m_ok || n > m_span.size() - m_pos) {
            m_ok = false;
            return nullptr;
        }
        std::uint8_t* p = m_span.data() + m_pos;
        m_pos += n;
        return p;
    }
    ByteWriter& put(const std::uint8_t* b, std::size_t n)
    {
        if (m_vector) {
            m_vector->insert(m_vector->end(), b, b + n);
        } else if (std::uint8_t* p = claim(n); p && n > 0) {
            std::memcpy(p, b, n);
        }
        return *this;
    }

    std::vector<std::uint8_t>* m_vector;
    std::span<std::uint8_t> m_span;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace slatix::bytes
