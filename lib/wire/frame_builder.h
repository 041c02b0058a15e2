#pragma once
// Internal helpers of the wire library for fixed-layout bodies.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "lib/bytes/byte_reader.h"
#include "lib/bytes/byte_writer.h"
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
        out().u8(v);
        return *this;
    }
    FrameBuilder& u32(std::uint32_t v)
    {
        out().u32(v);
        return *this;
    }
    FrameBuilder& i32(std::int32_t v)
    {
        out().i32(v);
        return *this;
    }
    FrameBuilder& bytes(std::span<const std::uint8_t> b)
    {
        out().bytes(b);
        return *this;
    }
    FrameBuilder& text(std::string_view s)
    {
        out().text(s);
        return *this;
    }
    std::vector<std::uint8_t> Finish()
    {
        out().patchU32(0, std::uint32_t(m_bytes.size() - kFrameHeaderSize));
        return std::move(m_bytes);
    }

private:
    // A writer per field rather than a member: a member would point into
    // m_bytes and break when a builder is moved.
    bytes::ByteWriter out() { return bytes::ByteWriter::AppendingTo(m_bytes); }

    std::vector<std::uint8_t> m_bytes;
};

// Bounds-checked little-endian reads over a body, starting after its command
// code (or at `at`). An `at` beyond the body leaves every read failing.
class BodyReader : public bytes::ByteReader
{
public:
    explicit BodyReader(std::span<const std::uint8_t> body, std::size_t at = 1) : ByteReader(body) { skip(at); }
};

inline std::string_view AsText(std::span<const std::uint8_t> b)
{
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace slatix::wire::detail
