#pragma once
// The web bar's address history and the page scripts' user id: small rules kept
// apart from the browsers so that they read (and test) on their own.

#include <QString>
#include <cstdint>
#include <string_view>

class QComboBox;

namespace slatix {

// Every completed navigation passes through here. An entry that begins with the
// address (case ignored) is selected and nothing is added; otherwise the oldest
// entry goes once the list holds more than 10, and the address is appended.
void AddToAddressHistory(QComboBox& box, const QString& address);
inline constexpr int kAddressHistoryLimit = 11;

// The user name read as a decimal integer, the way the page's GetUserID()
// reports it: leading white space and one sign allowed, reading stops at the
// first other character, 0 without digits; clamped to the 32-bit range.
std::int32_t ParseUserId(std::u16string_view name);

}  // namespace slatix
