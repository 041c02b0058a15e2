#pragma once
// File names that arrive on the wire must never leave the folder they are
// written to.

#include <optional>
#include <string>
#include <string_view>

namespace slatix::wire {

// Longest base name accepted, in UTF-16 code units (a common file-system limit).
constexpr std::size_t kMaxBaseNameLength = 255;

// True when `name` can be used as a file name inside a folder as it is: not
// empty, not "." or "..", no '/' or '\\', no control characters (below U+0020,
// U+007F), no ':' (a drive or stream on the system's own platform), no unpaired
// surrogates, at most kMaxBaseNameLength units.
bool IsSafeBaseName(std::u16string_view name);

// The part after the last '/' or '\\' (both count as separators, as on the
// system's own platform), when that part is a safe base name.
std::optional<std::u16string> SafeBaseName(std::u16string_view path);

// The same for a CP936 name from the wire. Checking happens after decoding:
// the second byte of a GBK character may be 0x5C, which is not a separator.
// Bytes that are not CP936 make the name unsafe.
std::optional<std::u16string> SafeBaseNameCp936(std::string_view bytes);
bool IsSafeBaseNameCp936(std::string_view bytes);

}  // namespace slatix::wire
