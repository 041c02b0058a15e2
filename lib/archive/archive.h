#pragma once
// Little-endian archive over memory, in the layout the board files and drawing
// messages use. Reading throws ArchiveError on truncated or malformed input; the
// entity and board readers catch it at their boundary.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bytes/byte_reader.h"

namespace slatix {

class ArchiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Archive
{
public:
    static Archive ForStoring() { return Archive(true, {}); }
    static Archive ForLoading(std::vector<std::uint8_t> bytes) { return Archive(false, std::move(bytes)); }
    static Archive ForLoading(std::span<const std::uint8_t> bytes)
    {
        return Archive(false, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    bool IsStoring() const { return m_storing; }
    bool IsLoading() const { return !m_storing; }

    void WriteU8(std::uint8_t v);
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    void WriteBytes(std::span<const std::uint8_t> bytes);
    // The framework's string form: 0xFF 0xFFFE marker, then the length, then UTF-16LE.
    void WriteString(std::u16string_view s);

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    // Throws unless n bytes remain, so a forged count never allocates.
    std::vector<std::uint8_t> ReadBytes(std::size_t n);
    std::u16string ReadString();
    // For count fields: throws unless count × elementSize bytes can still follow.
    void RequireAvailable(std::uint64_t count, std::uint64_t elementSize) const;

    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_data.size() - m_pos; }
    const std::vector<std::uint8_t>& Buffer() const { return m_data; }
    std::vector<std::uint8_t> TakeBuffer() { return std::move(m_data); }

private:
    Archive(bool storing, std::vector<std::uint8_t> data) : m_storing(storing), m_data(std::move(data)) {}
    void requireLoading() const;
    void requireStoring() const;
    // The bytes not read yet; consume() moves past what the reader took, or
    // throws when a read of it ran out of data.
    bytes::ByteReader unread() const;
    void consume(const bytes::ByteReader& r);

    bool m_storing;
    std::vector<std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

}  // namespace slatix
