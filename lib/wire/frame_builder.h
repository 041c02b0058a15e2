#pragma once
// Internal helpers of the wire library for fixed-layout bodies.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lib/wire/frame.h"

namespace slatix::wire::detail {

// Appends little-endian fields after a length field that Finish() fills in.
class FrameBuilder
{
public:
    explicit FrameBuilder(std::uint8_t code, std::size_t reserve = 32)
    {
        m_bytes.reserve(reserve + kFrameHeaderSize + 1);
        m_bytes.resize(kFrameHeaderSize);
        m_bytes.push_back(code);
    }
    FrameBuilder& u8(std::uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    FrameBuilder& u32(std::uint32_t v)
    {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        StoreU32(m_bytes.data() + at, v);
        return *this;
    }
    FrameBuilder& i32(std::int32_t v) { return u32(std::uint32_t(v)); }
    FrameBuilder& bytes(std::span<const std::uint8_t> b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    FrameBuilder& text(std::string_view s)
    {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<std::uint8_t> Finish()
    {
        StoreU32(m_bytes.data(), std::uint32_t(m_bytes.size() - kFrameHeaderSize));
        return std::move(m_bytes);
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Bounds-checked little-endian reads over a body.
class BodyReader
{
public:
    explicit BodyReader(std::span<const std::uint8_t> body, std::size_t at = 1) : m_body(body), m_at(at) {}
    bool ok() const { return m_ok; }
    std::size_t position() const { return m_at; }
    std::size_t remaining() const { return m_at <= m_body.size() ? m_body.size() - m_at : 0; }
    std::uint8_t u8()
    {
        if (!need(1)) return 0;
        return m_body[m_at++];
    }
    std::uint32_t u32()
    {
        if (!need(4)) return 0;
        const std::uint32_t v = LoadU32(m_body.data() + m_at);
        m_at += 4;
        return v;
    }
    std::int32_t i32() { return std::int32_t(u32()); }
    std::span<const std::uint8_t> bytes(std::size_t n)
    {
        if (!need(n)) return {};
        auto s = m_body.subspan(m_at, n);
        m_at += n;
        return s;
    }
    void skip(std::size_t n)
    {
        if (need(n)) m_at += n;
    }

private:
    bool need(std::size_t n)
    {
        if (!m_ok || m_at > m_body.size() || n > m_body.size() - m_at) {
            m_ok = false;
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> m_body;
    std::size_t m_at;
    bool m_ok = true;
};

inline std::string_view AsText(std::span<const std::uint8_t> b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace slatix::wire::detail
