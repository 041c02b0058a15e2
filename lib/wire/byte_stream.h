#pragma once
// The byte stream every network message is built and read with.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/core/wintypes.h"

namespace slatix::wire {

// A growable buffer with a read cursor and a write cursor. Multi-byte values are
// converted per value in the stream's byte order (little-endian unless changed).
//
// State rules: every operation returns 0 on success and -1 on failure. The first
// failure puts the stream into state -1; from then on every read and write does
// nothing and returns -1. A read past the write position fails and leaves its
// destination untouched. A write that does not fit grows a stream that owns its
// buffer (to twice its capacity, or to exactly what is needed when that is more);
// an attached stream never grows, so a write to it fails.
//
// Copying an owning stream copies its bytes; copying an attached stream copies
// the view, which stays valid only as long as the attached buffer.
class VByteStream
{
public:
    static constexpr std::uint8_t kLittleEndian = 0;
    static constexpr std::uint8_t kBigEndian = 1;

    VByteStream() = default;
    explicit VByteStream(std::int32_t capacity);

    // Reads an existing buffer of n bytes: read position 0, write position n,
    // not owning. The caller keeps the bytes alive while the stream reads them.
    void Attach(const std::uint8_t* data, std::int32_t n);
    void Attach(std::span<const std::uint8_t> bytes);

    int WriteByte(std::uint8_t v);
    int WriteInt16(std::int16_t v);
    int WriteInt32(std::int32_t v);
    int WriteUInt32(std::uint32_t v) { return WriteInt32(std::int32_t(v)); }
    int WritePoint(POINT p);
    int WriteFloat(float v);
    int WriteBytes(const void* data, std::int32_t n);
    int WriteBytes(std::span<const std::uint8_t> bytes);
    // int32 length n, then the n bytes.
    int WriteBlob(std::span<const std::uint8_t> bytes);

    int ReadByte(std::uint8_t& v);
    int ReadInt16(std::int16_t& v);
    int ReadInt32(std::int32_t& v);
    int ReadUInt32(std::uint32_t& v);
    int ReadPoint(POINT& p);
    int ReadFloat(float& v);
    int ReadBytes(void* dest, std::int32_t n);
    int Skip(std::int32_t n);
    // int32 length n, then n bytes, returned as a fresh copy.
    int ReadBlob(std::vector<std::uint8_t>& out);
    // int32 length n, then n bytes copied to buf and terminated by a zero byte.
    // Fails when n + 1 bytes do not fit into bufSize.
    int ReadString(char* buf, std::int32_t bufSize);
    int ReadString(std::string& out, std::int32_t maxBytes);
    // int32 byte length n, then n bytes of UTF-16LE copied to buf and terminated
    // by a zero character. Fails when n / 2 + 1 characters do not fit into
    // bufChars. An odd last byte is consumed and dropped.
    int ReadWString(char16_t* buf, std::int32_t bufChars);
    int ReadWString(std::u16string& out, std::int32_t maxBytes);

    std::int32_t State() const { return m_state; }
    bool Ok() const { return m_state == 0; }
    std::int32_t Capacity() const { return m_capacity; }
    std::int32_t ReadPosition() const { return m_readPos; }
    std::int32_t WritePosition() const { return m_writePos; }
    std::int32_t Length() const { return m_writePos; }
    std::int32_t Remaining() const { return m_writePos - m_readPos; }
    bool OwnsBuffer() const { return m_external == nullptr; }
    std::uint8_t ByteOrder() const { return m_byteOrder; }
    void SetByteOrder(std::uint8_t order) { m_byteOrder = order; }

    const std::uint8_t* Data() const { return m_external ? m_external : m_owned.data(); }
    // Everything written so far.
    std::span<const std::uint8_t> Bytes() const { return {Data(), std::size_t(m_writePos)}; }
    // From the read position to the write position: what SendPacket sends.
    std::span<const std::uint8_t> Unread() const { return {Data() + m_readPos, std::size_t(m_writePos - m_readPos)}; }
    std::vector<std::uint8_t> ToVector() const { return {Bytes().begin(), Bytes().end()}; }

private:
    bool reserveForWrite(std::int32_t n);
    bool canRead(std::int32_t n);
    int fail();
    std::span<std::uint8_t> writable() { return std::span(m_owned).subspan(std::size_t(m_writePos)); }
    // One value in the stream's byte order.
    template <std::unsigned_integral T>
    int writeScalar(T v);
    template <std::unsigned_integral T>
    int readScalar(T& v);
    // int32 length n, then n bytes: a pointer to them when n fits the stream and
    // `limit`, else null, the stream failed and the read position unchanged.
    const std::uint8_t* readCounted(std::int32_t& n, std::int64_t limit);

    std::vector<std::uint8_t> m_owned;
    const std::uint8_t* m_external = nullptr;
    std::int32_t m_capacity = 0;
    std::int32_t m_readPos = 0;
    std::int32_t m_writePos = 0;
    std::int32_t m_state = 0;
    std::uint8_t m_byteOrder = kLittleEndian;
};

// The stream every message is built with: a fresh 256-byte buffer of its own,
// both cursors 0, little-endian.
class NetPacket : public VByteStream
{
public:
    static constexpr std::int32_t kInitialCapacity = 256;
    NetPacket() : VByteStream(kInitialCapacity) {}
};

}  // namespace slatix::wire
