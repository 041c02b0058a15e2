/*
 * Converts between UTF-16 text and CP936 bytes through iconv, opening one descriptor per call.
 * UTF-16 crosses iconv as UTF-16LE bytes, packed and unpacked by two helpers. Each direction calls
 * Converter::run in a loop, and at each failure either gives up (strict decoding) or emits a
 * substitute and steps past the bad input before resuming. If iconv cannot open the conversion,
 * the encoder and the lenient decoder return empty text and the strict decoder an empty optional.
 */
#include "lib/text/cp936.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/bytes/little_endian.h"

namespace slatix::wire {

namespace {

// One iconv descriptor per conversion call: descriptors carry shift state and
// must not be shared between threads.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as (iconv_t)-1, so that value, not null, marks a descriptor that
    // must neither be used nor closed.
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible. Returns false at an invalid or incomplete
    // sequence, with `in`/`inLeft` pointing at it.
    bool run(char*& in, std::size_t& inLeft, std::vector<char>& out)
    {
        char buf[1024];
        while (inLeft > 0) {
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            // Output produced before a failure is appended too, so text ahead of a bad sequence is
            // kept; E2BIG only means buf is full, so the loop empties it and goes on.
            const std::size_t rc = iconv(m_cd, &in, &inLeft, &o, &oLeft);
            out.insert(out.end(), buf, o);
            if (rc == std::size_t(-1) && errno != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

std::u16string fromUtf16Le(const std::vector<char>& utf16)
{
    std::u16string s(utf16.size() / 2, u'\0');
    const auto* raw = reinterpret_cast<const std::uint8_t*>(utf16.data());
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = char16_t(bytes::LoadLE16(raw + 2 * i));
    return s;
}

std::vector<char> toUtf16Le(std::u16string_view text)
{
    std::vector<char> out(text.size() * 2);
    auto* raw = reinterpret_cast<std::uint8_t*>(out.data());
    for (std::size_t i = 0; i < text.size(); ++i) bytes::StoreLE16(raw + 2 * i, std::uint16_t(text[i]));
    return out;
}

std::optional<std::u16string> decode(std::string_view bytes, bool strict)
{
    Converter c("UTF-16LE", "CP936");
    if (!c.ok()) return std::nullopt;
    // iconv takes a non-const char**, hence the copy of the input.
    std::vector<char> input(bytes.begin(), bytes.end());
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::vector<char> out;
    while (!c.run(in, inLeft, out)) {
        if (strict) return std::nullopt;
        // The two bytes of U+FFFD in UTF-16LE order; then one input byte is skipped, so each bad
        // byte costs one replacement and decoding resumes at the next byte, also after an
        // incomplete sequence at the end.
        out.push_back(char(0xFD));
        out.push_back(char(0xFF));
        ++in;
        --inLeft;
    }
    return fromUtf16Le(out);
}

}  // namespace

std::string Utf16ToCp936(std::u16string_view text)
{
    Converter c("CP936", "UTF-16LE");
    if (!c.ok()) return {};
    std::vector<char> input = toUtf16Le(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::vector<char> out;
    while (!c.run(in, inLeft, out)) {
        out.push_back('?');
        // Skip the whole unconvertible character (a surrogate pair counts as one).
        const auto unit = char16_t(bytes::LoadLE16(reinterpret_cast<const std::uint8_t*>(in)));
        const std::size_t skip = (unit >= 0xD800 && unit < 0xDC00 && inLeft >= 4) ? 4 : 2;
        in += std::min(skip, inLeft);
        inLeft -= std::min(skip, inLeft);
    }
    return {out.begin(), out.end()};
}

std::u16string Cp936ToUtf16(std::string_view bytes) { return decode(bytes, false).value_or(std::u16string()); }

std::optional<std::u16string> Cp936ToUtf16Strict(std::string_view bytes) { return decode(bytes, true); }

}  // namespace slatix::wire
