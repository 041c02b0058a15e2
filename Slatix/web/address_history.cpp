/*
 * The web bar's address history and the user id read from a name, both plain rules on their
 * arguments.
 */
#include "Slatix/web/address_history.h"

#include <QComboBox>
#include <limits>

namespace slatix {

void AddToAddressHistory(QComboBox& box, const QString& address)
{
    for (int i = 0; i < box.count(); ++i) {
        // A prefix match is enough: "abc" selects an existing "abcd".
        if (box.itemText(i).startsWith(address, Qt::CaseInsensitive)) {
            box.setCurrentIndex(i);
            return;
        }
    }
    // Removing once 11 entries are held, before appending, keeps the list at 11 at most.
    if (box.count() >= kAddressHistoryLimit) box.removeItem(0);
    box.addItem(address);
}

std::int32_t ParseUserId(std::u16string_view name)
{
    std::size_t i = 0;
    auto space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < name.size() && space(name[i])) ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == u'+' || name[i] == u'-')) negative = name[i++] == u'-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    for (; i < name.size() && name[i] >= u'0' && name[i] <= u'9'; ++i) {
        // Past the range the value stays at its end, as the C library's reading does.
        value = std::min<std::int64_t>(value * 10 + (name[i] - u'0'), kMax + 1);
    }
    if (negative) return std::int32_t(-value);
    return std::int32_t(std::min(value, kMax));
}

}  // namespace slatix
