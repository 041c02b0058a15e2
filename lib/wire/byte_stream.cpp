/*
 * Implements VByteStream's cursor arithmetic and its failure latch. Every write first passes
 * reserveForWrite, which grows only an owned buffer, and every read checks the span between the
 * read and write cursors; any refusal goes through fail(), which sets state -1 so later reads and
 * writes do nothing. Scalars pass through writeScalar and readScalar, which swap bytes for
 * big-endian streams, and every counted read goes through readCounted.
 */
#include "lib/wire/byte_stream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>

#include "lib/bytes/byte_reader.h"
#include "lib/bytes/byte_writer.h"

namespace slatix::wire {

// A negative capacity counts as zero; the vector is sized, not reserved, so writable() can index
// it directly.
VByteStream::VByteStream(std::int32_t capacity)
    : m_owned(std::size_t(std::max(capacity, 0))), m_capacity(std::max(capacity, 0))
{
}

void VByteStream::Attach(const std::uint8_t* data, std::int32_t n)
{
    m_owned.clear();
    m_owned.shrink_to_fit();
    n = data ? std::max(n, 0) : 0;
    // A null pointer would make Data() fall back to the empty owned buffer;
    // point at a static byte so that the stream stays non-owning.
    static const std::uint8_t kEmpty = 0;
    m_external = data ? data : &kEmpty;
    m_capacity = n;
    m_readPos = 0;
    // The whole attached buffer is unread, and since the write position equals the capacity, any
    // non-empty write fails in reserveForWrite.
    m_writePos = n;
    // Attaching clears an earlier failure; the byte order is kept.
    m_state = 0;
}

void VByteStream::Attach(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        Attach(nullptr, 0);
        m_state = -1;
        return;
    }
    Attach(bytes.data(), std::int32_t(bytes.size()));
}

int VByteStream::fail()
{
    m_state = -1;
    return -1;
}

bool VByteStream::reserveForWrite(std::int32_t n)
{
    if (m_state != 0 || n < 0) return false;
    const std::int64_t needed = std::int64_t(m_writePos) + n;
    if (needed <= m_capacity) return true;
    if (!OwnsBuffer() || needed > std::numeric_limits<std::int32_t>::max()) return false;
    // Example: capacity 256, write position 250, n 10: needed 260, grown 512. From capacity 0
    // doubling gives 0, so needed is used.
    std::int64_t grown = std::int64_t(m_capacity) * 2;
    if (grown < needed) grown = needed;
    grown = std::min<std::int64_t>(grown, std::numeric_limits<std::int32_t>::max());
    m_owned.resize(std::size_t(grown));
    m_capacity = std::int32_t(grown);
    return true;
}

bool VByteStream::canRead(std::int32_t n) { return m_state == 0 && n >= 0 && n <= m_writePos - m_readPos; }

template <std::unsigned_integral T>
int VByteStream::writeScalar(T v)
{
    if (!reserveForWrite(sizeof v)) return fail();
    if (m_byteOrder == kBigEndian) v = bytes::ByteSwap(v);
    bytes::ByteWriter::Filling(writable()).integer(v);
    m_writePos += std::int32_t(sizeof v);
    return 0;
}

template <std::unsigned_integral T>
int VByteStream::readScalar(T& v)
{
    // A stream already failed returns without calling fail() again; a short read fails through
    // r.ok() and leaves v and the read position as they were.
    if (m_state != 0) return -1;
    bytes::ByteReader r(Unread());
    const T got = r.integer<T>();
    if (!r.ok()) return fail();
    m_readPos += std::int32_t(sizeof got);
    v = m_byteOrder == kBigEndian ? bytes::ByteSwap(got) : got;
    return 0;
}

int VByteStream::WriteByte(std::uint8_t v) { return writeScalar(v); }
int VByteStream::WriteInt16(std::int16_t v) { return writeScalar(std::uint16_t(v)); }
int VByteStream::WriteInt32(std::int32_t v) { return writeScalar(std::uint32_t(v)); }

int VByteStream::WritePoint(POINT p)
{
    // Once both coordinates are reserved the two writes below cannot fail, so a point is written
    // whole or not at all.
    if (!reserveForWrite(8)) return fail();
    WriteInt32(p.x);
    return WriteInt32(p.y);
}

int VByteStream::WriteFloat(float v) { return writeScalar(std::bit_cast<std::uint32_t>(v)); }

int VByteStream::WriteBytes(const void* data, std::int32_t n)
{
    if (n < 0 || (n > 0 && data == nullptr) || !reserveForWrite(n)) return fail();
    if (n > 0) bytes::ByteWriter::Filling(writable()).bytes({static_cast<const std::uint8_t*>(data), std::size_t(n)});
    m_writePos += n;
    return 0;
}

int VByteStream::WriteBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > std::size_t(std::numeric_limits<std::int32_t>::max())) return fail();
    return WriteBytes(bytes.data(), std::int32_t(bytes.size()));
}

int VByteStream::WriteBlob(std::span<const std::uint8_t> bytes)
{
    // The bound keeps n + 4 within int32.
    if (bytes.size() > std::size_t(std::numeric_limits<std::int32_t>::max() - 4)) return fail();
    const auto n = std::int32_t(bytes.size());
    // Reserve once so that a failure leaves neither the length nor the bytes.
    if (!reserveForWrite(n + 4)) return fail();
    WriteInt32(n);
    return WriteBytes(bytes.data(), n);
}

int VByteStream::ReadByte(std::uint8_t& v) { return readScalar(v); }

int VByteStream::ReadInt16(std::int16_t& v)
{
    std::uint16_t r = 0;
    if (readScalar(r) != 0) return -1;
    v = std::int16_t(r);
    return 0;
}

int VByteStream::ReadInt32(std::int32_t& v)
{
    std::uint32_t r = 0;
    if (readScalar(r) != 0) return -1;
    v = std::int32_t(r);
    return 0;
}

int VByteStream::ReadUInt32(std::uint32_t& v) { return readScalar(v); }

int VByteStream::ReadPoint(POINT& p)
{
    // Checked for both values at once, so a stream with 4 to 7 bytes left fails without consuming
    // x.
    if (!canRead(8)) return fail();
    std::int32_t x = 0, y = 0;
    ReadInt32(x);
    ReadInt32(y);
    p = {x, y};
    return 0;
}

int VByteStream::ReadFloat(float& v)
{
    std::uint32_t r = 0;
    if (readScalar(r) != 0) return -1;
    v = std::bit_cast<float>(r);
    return 0;
}

int VByteStream::ReadBytes(void* dest, std::int32_t n)
{
    if (!canRead(n) || (n > 0 && dest == nullptr)) return fail();
    const auto taken = bytes::ByteReader(Unread()).bytes(std::size_t(n));
    if (n > 0) std::memcpy(dest, taken.data(), taken.size());
    m_readPos += n;
    return 0;
}

int VByteStream::Skip(std::int32_t n)
{
    if (!canRead(n)) return fail();
    m_readPos += n;
    return 0;
}

const std::uint8_t* VByteStream::readCounted(std::int32_t& n, std::int64_t limit)
{
    // The length is only peeked: a read that fails consumes nothing.
    std::uint32_t length = 0;
    const std::int32_t start = m_readPos;
    if (readScalar(length) != 0) return nullptr;
    // Lengths of 2^31 or more turn negative here, and canRead refuses a negative n, so they fail
    // like any overlong length.
    n = std::int32_t(length);
    if (!canRead(n) || n > limit) {
        // Rewinds over the length prefix, so the failed read leaves the read position where it
        // was; n still holds the length read.
        m_readPos = start;
        fail();
        return nullptr;
    }
    // The pointer is into the stream's own buffer; the callers copy from it at once, since a later
    // write may reallocate an owned buffer.
    const std::uint8_t* p = bytes::ByteReader(Unread()).bytes(std::size_t(n)).data();
    m_readPos += n;
    return p;
}

int VByteStream::ReadBlob(std::vector<std::uint8_t>& out)
{
    std::int32_t n = 0;
    const std::uint8_t* p = readCounted(n, INT32_MAX);
    if (!p) return -1;
    out.assign(p, p + n);
    return 0;
}

int VByteStream::ReadString(char* buf, std::int32_t bufSize)
{
    std::int32_t n = 0;
    // bufSize - 1 leaves room for the terminator (16 allows 15 bytes); a null buf or a bufSize of
    // 0 gives a negative limit, which every length exceeds.
    const std::uint8_t* p = readCounted(n, buf ? std::int64_t(bufSize) - 1 : -1);
    if (!p) return -1;
    std::memcpy(buf, p, std::size_t(n));
    buf[n] = '\0';
    return 0;
}

int VByteStream::ReadString(std::string& out, std::int32_t maxBytes)
{
    std::int32_t n = 0;
    const std::uint8_t* p = readCounted(n, maxBytes);
    if (!p) return -1;
    out.assign(reinterpret_cast<const char*>(p), std::size_t(n));
    return 0;
}

namespace {
char16_t loadUtf16(const std::uint8_t* p, std::uint8_t order)
{
    const std::uint16_t v = bytes::LoadLE16(p);
    return char16_t(order == VByteStream::kBigEndian ? bytes::ByteSwap(v) : v);
}
}  // namespace

int VByteStream::ReadWString(char16_t* buf, std::int32_t bufChars)
{
    // n / 2 characters and the terminator must fit: n / 2 < bufChars.
    std::int32_t n = 0;
    // Example: bufChars 4 gives limit 7, so chars is at most 3 and buf[3] takes the terminator; 64
    // bits keep 2 * bufChars from overflowing.
    const std::uint8_t* p = readCounted(n, buf ? 2 * std::int64_t(bufChars) - 1 : -1);
    if (!p) return -1;
    const std::int32_t chars = n / 2;
    for (std::int32_t i = 0; i < chars; ++i) buf[i] = loadUtf16(p + 2 * i, m_byteOrder);
    buf[chars] = u'\0';
    return 0;
}

int VByteStream::ReadWString(std::u16string& out, std::int32_t maxBytes)
{
    std::int32_t n = 0;
    const std::uint8_t* p = readCounted(n, maxBytes);
    if (!p) return -1;
    // An odd last byte is counted in n and consumed but not converted.
    out.resize(std::size_t(n / 2));
    for (std::int32_t i = 0; i < n / 2; ++i) out[std::size_t(i)] = loadUtf16(p + 2 * i, m_byteOrder);
    return 0;
}

}  // namespace slatix::wire
