#include "Slatix/web/address_history.h"

#include <gtest/gtest.h>

#include <QComboBox>

namespace slatix {
namespace {

QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
    return out;
}

TEST(AddressHistory, KeepsElevenAndSelectsAnEntryTheAddressBegins)
{
    QComboBox box;
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    for (int i = 1; i <= 11; ++i) AddToAddressHistory(box, QStringLiteral("http://h/%1.html").arg(i));
    ASSERT_EQ(box.count(), 11);

    // The beginning of an entry, in any case: that entry is selected, nothing added.
    AddToAddressHistory(box, QStringLiteral("HTTP://H/7"));
    EXPECT_EQ(box.count(), 11);
    EXPECT_EQ(box.currentText(), QStringLiteral("http://h/7.html"));

    // A twelfth address pushes the oldest out.
    AddToAddressHistory(box, QStringLiteral("http://h/new"));
    const QStringList now = items(box);
    EXPECT_EQ(now.size(), 11);
    EXPECT_EQ(now.first(), QStringLiteral("http://h/2.html"));
    EXPECT_EQ(now.last(), QStringLiteral("http://h/new"));

    // A longer address than an entry is not its beginning: it is added.
    AddToAddressHistory(box, QStringLiteral("http://h/new/deeper"));
    EXPECT_EQ(items(box).last(), QStringLiteral("http://h/new/deeper"));
    EXPECT_EQ(box.count(), 11);
}

TEST(AddressHistory, UserIdIsTheNameReadAsADecimalNumber)
{
    const struct
    {
        std::u16string_view name;
        std::int32_t id;
    } cases[] = {
        {u"42", 42},
        {u"  \t+17abc", 17},
        {u"-8", -8},
        {u"Bo", 0},
        {u"", 0},
        {u"- 5", 0},
        {u"007", 7},
        {u"99999999999", 2147483647},
        {u"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseUserId(c.name), c.id) << QString::fromStdU16String(std::u16string(c.name)).toStdString();
}

}  // namespace
}  // namespace slatix
