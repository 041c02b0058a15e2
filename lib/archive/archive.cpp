#include "lib/archive/archive.h"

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
    m_data.push_back(std::uint8_t(v));
    m_data.push_back(std::uint8_t(v >> 8));
}

void Archive::WriteU32(std::uint32_t v)
{
    requireStoring();
    for (int i = 0; i < 4; ++i) m_data.push_back(std::uint8_t(v >> (8 * i)));
}

void Archive::WriteBytes(std::span<const std::uint8_t> bytes)
{
    requireStoring();
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

void Archive::WriteString(std::u16string_view s)
{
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
    for (char16_t c : s) WriteU16(std::uint16_t(c));
}

const std::uint8_t* Archive::take(std::size_t n)
{
    requireLoading();
    if (n > Remaining()) throw ArchiveError("archive: unexpected end of data");
    const std::uint8_t* p = m_data.data() + m_pos;
    m_pos += n;
    return p;
}

std::uint8_t Archive::ReadU8() { return *take(1); }

std::uint16_t Archive::ReadU16()
{
    const std::uint8_t* p = take(2);
    return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t Archive::ReadU32()
{
    const std::uint8_t* p = take(4);
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

std::vector<std::uint8_t> Archive::ReadBytes(std::size_t n)
{
    const std::uint8_t* p = take(n);
    return std::vector<std::uint8_t>(p, p + n);
}

void Archive::RequireAvailable(std::uint64_t count, std::uint64_t elementSize) const
{
    requireLoading();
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
            if (length == kByteLengthEscape) length = ReadU16();
        }
        if (length == kWordLengthEscape) length = ReadU32();
    }
    std::u16string out;
    if (wide) {
        RequireAvailable(length, 2);
        out.resize(length);
        for (std::uint32_t i = 0; i < length; ++i) out[i] = char16_t(ReadU16());
    } else {
        RequireAvailable(length, 1);
        out.resize(length);
        for (std::uint32_t i = 0; i < length; ++i) out[i] = char16_t(ReadU8());
    }
    return out;
}

}  // namespace slatix
