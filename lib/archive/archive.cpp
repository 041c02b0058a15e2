/*
 * Writes values to a byte buffer when storing and reads them back from a moving position when
 * loading. Each write appends through a ByteWriter. Each read wraps the unread bytes in a
 * ByteReader and advances the position only after that reader reports success, so a short read
 * throws ArchiveError and leaves the position unchanged. Strings carry an escaped length prefix,
 * which ReadString decodes in either narrow or UTF-16 form.
 */
#include "lib/archive/archive.h"

#include "lib/bytes/byte_writer.h"

namespace slatix {

namespace {
constexpr std::uint8_t kByteLengthEscape = 0xFF;
constexpr std::uint16_t kUnicodeMarker = 0xFFFE;
constexpr std::uint16_t kWordLengthEscape = 0xFFFF;
}  // namespace

void Archive::requireStoring() const
{
    if (!m_storing) throw ArchiveError("archive: write on a loading archive");
}

void Archive::requireLoading() const
{
    if (m_storing) throw ArchiveError("archive: read on a storing archive");
}

void Archive::WriteU8(std::uint8_t v)
{
    requireStoring();
    m_data.push_back(v);
}

void Archive::WriteU16(std::uint16_t v)
{
    requireStoring();
    bytes::ByteWriter::AppendingTo(m_data).u16(v);
}

void Archive::WriteU32(std::uint32_t v)
{
    requireStoring();
    bytes::ByteWriter::AppendingTo(m_data).u32(v);
}

void Archive::WriteBytes(std::span<const std::uint8_t> bytes)
{
    requireStoring();
    bytes::ByteWriter::AppendingTo(m_data).bytes(bytes);
}

void Archive::WriteString(std::u16string_view s)
{
    // Writes always take the UTF-16 form: 0xFF, then the 0xFFFE marker, then the length.
    WriteU8(kByteLengthEscape);
    WriteU16(kUnicodeMarker);
    const std::size_t n = s.size();
    if (n < kByteLengthEscape) {
        WriteU8(std::uint8_t(n));
    } else if (n < kUnicodeMarker) {
        WriteU8(kByteLengthEscape);
        WriteU16(std::uint16_t(n));
    } else {
        WriteU8(kByteLengthEscape);
        WriteU16(kWordLengthEscape);
        WriteU32(std::uint32_t(n));
    }
    // The characters follow the prefix, two bytes each.
    bytes::ByteWriter::AppendingTo(m_data).utf16(s);
}

bytes::ByteReader Archive::unread() const
{
    requireLoading();
    // The reader starts at m_pos, so its own position counts only the bytes this read took.
    return bytes::ByteReader(std::span(m_data).subspan(m_pos));
}

void Archive::consume(const bytes::ByteReader& r)
{
    // Checking before advancing keeps m_pos unchanged on a failed read.
    if (!r.ok()) throw ArchiveError("archive: unexpected end of data");
    m_pos += r.position();
}

std::uint8_t Archive::ReadU8()
{
    bytes::ByteReader r = unread();
    const std::uint8_t v = r.u8();
    consume(r);
    return v;
}

std::uint16_t Archive::ReadU16()
{
    bytes::ByteReader r = unread();
    const std::uint16_t v = r.u16();
    consume(r);
    return v;
}

std::uint32_t Archive::ReadU32()
{
    bytes::ByteReader r = unread();
    const std::uint32_t v = r.u32();
    consume(r);
    return v;
}

std::vector<std::uint8_t> Archive::ReadBytes(std::size_t n)
{
    bytes::ByteReader r = unread();
    const std::span<const std::uint8_t> taken = r.bytes(n);
    consume(r);
    return std::vector<std::uint8_t>(taken.begin(), taken.end());
}

void Archive::RequireAvailable(std::uint64_t count, std::uint64_t elementSize) const
{
    requireLoading();
    // Dividing the remaining size, rather than multiplying the count, cannot overflow; an element
    // size of zero passes.
    if (elementSize != 0 && count > Remaining() / elementSize) {
        throw ArchiveError("archive: count exceeds the remaining data");
    }
}

std::u16string Archive::ReadString()
{
    // Length prefix: byte, or 0xFF + word, or 0xFF 0xFFFF + dword. A 0xFF 0xFFFE prefix
    // marks UTF-16 and is followed by the length again; without it the characters are bytes.
    bool wide = false;
    std::uint32_t length = ReadU8();
    if (length == kByteLengthEscape) {
        length = ReadU16();
        if (length == kUnicodeMarker) {
            wide = true;
            length = ReadU8();
            // The 0xFFFF check below still applies after the word read here.
            if (length == kByteLengthEscape) length = ReadU16();
        }
        if (length == kWordLengthEscape) length = ReadU32();
    }
    // The length can be no more than the bytes left, so a forged one never allocates.
    RequireAvailable(length, wide ? 2 : 1);
    bytes::ByteReader r = unread();
    std::u16string out;
    if (wide) {
        out = r.utf16(length);
    } else {
        const std::span<const std::uint8_t> narrow = r.bytes(length);
        // Each narrow byte becomes one char16_t of the same value.
        out.assign(narrow.begin(), narrow.end());
    }
    consume(r);
    return out;
}

}  // namespace slatix
