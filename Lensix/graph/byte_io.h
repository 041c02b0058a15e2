#pragma once
// Little-endian field access for the fixed-size structures of format blocks.
// Callers check the block's length once; these helpers then run unchecked.

#include <cstdint>

namespace slatix::lensix {

class ByteWriter
{
public:
    explicit ByteWriter(std::uint8_t* out) : m_p(out) {}
    ByteWriter& u8(std::uint8_t v)
    {
        *m_p++ = v;
        return *this;
    }
    ByteWriter& u16(std::uint16_t v) { return put(v, 2); }
    ByteWriter& u32(std::uint32_t v) { return put(v, 4); }
    ByteWriter& i32(std::int32_t v) { return put(std::uint32_t(v), 4); }
    ByteWriter& u64(std::uint64_t v) { return put(v, 8); }
    ByteWriter& i64(std::int64_t v) { return put(std::uint64_t(v), 8); }
    std::uint8_t* position() const { return m_p; }

private:
    ByteWriter& put(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) *m_p++ = std::uint8_t(v >> (8 * i));
        return *this;
    }
    std::uint8_t* m_p;
};

class ByteReader
{
public:
    explicit ByteReader(const std::uint8_t* in) : m_p(in) {}
    std::uint8_t u8() { return *m_p++; }
    std::uint16_t u16() { return std::uint16_t(get(2)); }
    std::uint32_t u32() { return std::uint32_t(get(4)); }
    std::int32_t i32() { return std::int32_t(std::uint32_t(get(4))); }
    std::uint64_t u64() { return get(8); }
    std::int64_t i64() { return std::int64_t(get(8)); }

private:
    std::uint64_t get(int n)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t(*m_p++) << (8 * i);
        return v;
    }
    const std::uint8_t* m_p;
};

}  // namespace slatix::lensix
