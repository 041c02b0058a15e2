#pragma once
// Bounds-checked little-endian reads over bytes someone else owns.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "lib/bytes/little_endian.h"

namespace slatix::bytes {

// Reads fields front to back. Every read checks the bytes left first. A read
// that does not fit fails: it returns 0 (or an empty span or string), does not
// move the position, and puts the reader into a failed state in which every
// later read fails the same way. A format reads a whole record and checks ok()
// once at the end.
//
// The reader only views the bytes: they must outlive it.
class ByteReader
{
public:
    explicit ByteReader(std::span<const std::uint8_t> in) : m_in(in) {}

    bool ok() const { return m_ok; }
    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_in.size() - m_pos; }
    std::span<const std::uint8_t> unread() const { return m_in.subspan(m_pos); }
    // For a value that was read but makes no sense to the format.
    void fail() { m_ok = false; }

    template <std::integral T>
    T integer()
    {
        using U = std::make_unsigned_t<T>;
        if (!need(sizeof(T))) return 0;
        const U v = LoadLE<U>(m_in.data() + m_pos);
        m_pos += sizeof(T);
        return T(v);
    }
    std::uint8_t u8() { return integer<std::uint8_t>(); }
    std::uint16_t u16() { return integer<std::uint16_t>(); }
    std::uint32_t u32() { return integer<std::uint32_t>(); }
    std::uint64_t u64() { return integer<std::uint64_t>(); }
    std::int8_t i8() { return integer<std::int8_t>(); }
    std::int16_t i16() { return integer<std::int16_t>(); }
    std::int32_t i32() { return integer<std::int32_t>(); }
    std::int64_t i64() { return integer<std::int64_t>(); }
    // IEEE bits as stored: NaN and infinities come back as they were written.
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }

    // A view of the next n bytes.
    std::span<const std::uint8_t> bytes(std::size_t n)
    {
        if (!need(n)) return {};
        const auto s = m_in.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    void skip(std::size_t n)
    {
        if (need(n)) m_pos += n;
    }

    // A 32-bit length n, then n bytes. Fails, consuming nothing (not even the
    // length), when n exceeds maxLength or the bytes left.
    std::span<const std::uint8_t> blob32(std::size_t maxLength)
    {
        const std::size_t start = m_pos;
        const std::uint32_t n = u32();
        if (m_ok && (n > maxLength || n > remaining())) {
            m_pos = start;
            m_ok = false;
        }
        return bytes(n);
    }

    // `units` UTF-16LE code units. The count is checked against the bytes left
    // before anything is allocated, so a forged count costs nothing.
    std::u16string utf16(std::size_t units)
    {
        std::u16string out;
        if (units > remaining() / 2) {
            m_ok = false;
            return out;
        }
        const std::span<const std::uint8_t> raw = bytes(units * 2);
        if (!m_ok) return out;
        out.resize(units);
        for (std::size_t i = 0; i < units; ++i) out[i] = char16_t(LoadLE16(raw.data() + 2 * i));
        return out;
    }

private:
    bool need(std::size_t n)
    {
        if (!m_ok || n > m_in.size() - m_pos) m_ok = false;
        return m_ok;
    }

    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace slatix::bytes
