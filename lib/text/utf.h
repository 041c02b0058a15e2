#pragma once
// UTF-8 <-> UTF-16 without locale or library dependencies.
//
// Two forms each way. The strict form refuses malformed input (an empty
// optional): for texts whose exact value matters, such as file names. The
// lenient form never fails: each maximal ill-formed subsequence (the longest
// start of a well-formed sequence, or else one byte) becomes one U+FFFD, and the
// character after it is decoded as if nothing had gone before, so one bad byte
// never swallows a good one. Malformed means, in UTF-8: a stray continuation
// byte, a lead byte C0, C1 or F5-FF, a missing continuation byte, an overlong
// form, an encoded surrogate (D800-DFFF) or a value above U+10FFFF; in UTF-16:
// an unpaired surrogate.

#include <optional>
#include <string>
#include <string_view>

namespace slatix {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);

std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);
std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8);

}  // namespace slatix
