/*
 * Turns file names from the wire into a single harmless path component. IsSafeBaseName checks one
 * UTF-16 name and SafeBaseName applies it to the part after the last separator. The CP936 forms
 * decode strictly first and then run the same checks, so a failed decode counts as unsafe.
 */
#include "lib/wire/safe_name.h"

#include "lib/text/cp936.h"

namespace slatix::wire {

bool IsSafeBaseName(std::u16string_view name)
{
    // The length is counted in UTF-16 units, so a surrogate pair counts as 2.
    if (name.empty() || name.size() > kMaxBaseNameLength || name == u"." || name == u"..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':') return false;
        if (c >= 0xD800 && c < 0xDC00) {
            // A high surrogate must be followed directly by a low one, and the pair is stepped
            // over together so that the low half is not refused alone on the next pass.
            if (i + 1 >= name.size() || name[i + 1] < 0xDC00 || name[i + 1] >= 0xE000) return false;
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
    }
    return true;
}

std::optional<std::u16string> SafeBaseName(std::u16string_view path)
{
    const std::size_t cut = path.find_last_of(u"/\\");
    // u"a/b\\c.txt" gives "c.txt". A trailing separator leaves an empty base, which is then
    // refused.
    const std::u16string_view base = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    if (!IsSafeBaseName(base)) return std::nullopt;
    return std::u16string(base);
}

std::optional<std::u16string> SafeBaseNameCp936(std::string_view bytes)
{
    const auto text = Cp936ToUtf16Strict(bytes);
    if (!text) return std::nullopt;
    return SafeBaseName(*text);
}

bool IsSafeBaseNameCp936(std::string_view bytes)
{
    const auto text = Cp936ToUtf16Strict(bytes);
    return text && IsSafeBaseName(*text);
}

}  // namespace slatix::wire
