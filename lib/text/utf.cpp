/*
 * Decodes UTF-8 one character at a time with DecodeOne and writes UTF-16 with AppendUtf16, and
 * encodes UTF-16 by joining surrogate pairs and writing UTF-8 with AppendUtf8. Each direction has
 * one worker taking a strict flag: strict returns an empty optional at the first malformed
 * character, lenient puts U+FFFD in its place and goes on. The four public functions only choose
 * the flag.
 */
#include "lib/text/utf.h"

#include <cstdint>

namespace slatix {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded
{
    char32_t cp;      // kReplacement when !valid
    std::size_t len;  // bytes used: the whole sequence, or the ill-formed part alone
    bool valid;
};

// One character from utf8[i...]. The allowed range of the second byte depends on
// the lead byte; narrowing it there is what keeps out overlong forms (E0, F0),
// surrogates (ED) and values above U+10FFFF (F4). A byte outside its range ends
// the ill-formed part without being used.
Decoded DecodeOne(std::string_view utf8, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) return {lead, 1, true};
    int continuations = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        cp = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        cp = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacement, 1, false};
    }
    std::size_t len = 1;
    for (int k = 0; k < continuations; ++k, ++len) {
        // A sequence cut off by the end of the input reports only the bytes it had: len is the
        // lead plus the continuations accepted so far.
        if (i + len >= utf8.size()) return {kReplacement, len, false};
        const auto byte = static_cast<unsigned char>(utf8[i + len]);
        // Example: E2 82 41 gives {U+FFFD, 2, false}; 82 is taken, 41 is not, so the caller
        // decodes 41 as 'A' next.
        if (byte < low || byte > high) return {kReplacement, len, false};
        cp = (cp << 6) | (byte & 0x3Fu);
        // Only the first continuation byte has a narrowed range.
        low = 0x80;
        high = 0xBF;
    }
    return {cp, len, true};
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    // Example: U+1F600 - 0x10000 = 0xF600, giving D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(char16_t(cp));
    }
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Its only caller passes no surrogates and nothing above U+10FFFF, so the four-byte branch
    // ends at U+10FFFF.
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u < 0xE000; }

std::optional<std::u16string> DecodeUtf8(std::string_view utf8, bool strict)
{
    std::u16string out;
    // Each UTF-16 unit takes at least one UTF-8 byte, so the input length bounds the output.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeOne(utf8, i);
        if (!d.valid && strict) return std::nullopt;
        AppendUtf16(out, d.cp);
        i += d.len;
    }
    return out;
}

std::optional<std::string> EncodeUtf8(std::u16string_view text, bool strict)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (IsHighSurrogate(cp) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
            if (strict) return std::nullopt;
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace

// The lenient workers never return an empty optional, so the dereference always has a value.
std::string Utf16ToUtf8(std::u16string_view text) { return *EncodeUtf8(text, false); }

std::u16string Utf8ToUtf16(std::string_view utf8) { return *DecodeUtf8(utf8, false); }

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text) { return EncodeUtf8(text, true); }

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8) { return DecodeUtf8(utf8, true); }

}  // namespace slatix
