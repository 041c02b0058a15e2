/*
 * Writes and reads the CC_NAV_URL payload. ParseNavUrl reads the fields in the order EncodeNavUrl
 * writes them: the page id, the address, the headers and the target through the two text helpers,
 * then the posted data as the final blob. Any failed read returns empty, so no partly filled
 * NavUrl leaves it.
 */
#include "lib/wire/nav_url.h"

#include "lib/bytes/byte_reader.h"
#include "lib/bytes/byte_writer.h"

namespace slatix::wire {

namespace {

void writeText(bytes::ByteWriter& out, const std::u16string& text)
{
    // The prefix counts bytes, two per code unit: u"ab" writes 4 and then 4 bytes.
    out.u32(std::uint32_t(text.size() * 2));
    out.utf16(text);
}

// The length is read as unsigned, so a negative one counts as past the end.
std::optional<std::u16string> readText(bytes::ByteReader& in)
{
    const std::span<const std::uint8_t> raw = in.blob32(in.remaining());
    // UTF-16 needs whole two-byte units, so an odd count such as 5 fails the message.
    if (!in.ok() || raw.size() % 2 != 0) return std::nullopt;
    // A second reader over only the blob decodes it, leaving the outer reader positioned after the
    // blob for the next field.
    std::u16string text = bytes::ByteReader(raw).utf16(raw.size() / 2);
    // The sender's texts may carry their terminator, or garbage after it.
    if (const auto zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
    return text;
}

}  // namespace

std::vector<std::uint8_t> EncodeNavUrl(const NavUrl& nav)
{
    std::vector<std::uint8_t> out;
    auto w = bytes::ByteWriter::AppendingTo(out);
    w.i32(nav.pageId);
    writeText(w, nav.address);
    writeText(w, nav.headers);
    writeText(w, nav.target);
    w.blob32(nav.postData);
    return out;
}

std::optional<NavUrl> ParseNavUrl(std::span<const std::uint8_t> payload)
{
    bytes::ByteReader in(payload);
    NavUrl nav;
    nav.pageId = in.i32();
    if (!in.ok()) return std::nullopt;
    // This order has to match the writeText calls in EncodeNavUrl.
    for (std::u16string* text : {&nav.address, &nav.headers, &nav.target}) {
        std::optional<std::u16string> read = readText(in);
        if (!read) return std::nullopt;
        *text = std::move(*read);
    }
    // The posted data comes last, after the three texts.
    const std::span<const std::uint8_t> data = in.blob32(in.remaining());
    if (!in.ok()) return std::nullopt;
    nav.postData.assign(data.begin(), data.end());
    return nav;
}

}  // namespace slatix::wire
