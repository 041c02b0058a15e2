#pragma once
// Narrow texts on the wire (names, room ids, chat, file names) are in code page
// 936 (GBK); the board keeps UTF-16. Conversion goes through iconv ("CP936").

#include <optional>
#include <string>
#include <string_view>

#include "lib/text/utf.h"

namespace slatix::wire {

// Characters without a CP936 form become '?'.
std::string Utf16ToCp936(std::u16string_view text);

// Byte sequences that are not CP936 become U+FFFD.
std::u16string Cp936ToUtf16(std::string_view bytes);

// Strict form: empty optional when any byte sequence is not valid CP936.
std::optional<std::u16string> Cp936ToUtf16Strict(std::string_view bytes);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD), for logs and file
// systems on this side.
using slatix::Utf16ToUtf8;

}  // namespace slatix::wire
