#pragma once
// UTF-8 <-> UTF-16 without locale or library dependencies. Malformed input becomes
// U+FFFD rather than an error: texts cross from files, the network and containers.

#include <string>
#include <string_view>

namespace slatix {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace slatix
