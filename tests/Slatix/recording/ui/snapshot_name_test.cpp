/*
 * Checks that SnapshotFileName writes an instant as year, month, day, hour, minute and second
 * eight hours ahead of UTC, then two digits from its second argument and ".bmp", whatever zone the
 * QDateTime carries.
 */
#include "Slatix/recording/ui/snapshot_name.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace slatix {
namespace {

TEST(SnapshotName, TheClassroomTimeCarriesIntoDayMonthAndYear)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
    };
    const struct
    {
        QDateTime at;
        int digit;
        const char* name;
    } cases[] = {
        {utc(2026, 3, 10, 20, 30, 15), 7, "2026031104301507.bmp"},
        {utc(2026, 3, 10, 15, 59, 59), 0, "2026031023595900.bmp"},
        {utc(2025, 12, 31, 16, 0, 0), 9, "2026010100000009.bmp"},
        {utc(2024, 2, 28, 18, 5, 1), 3, "2024022902050103.bmp"},
        {utc(2026, 1, 1, 0, 0, 0), 12, "2026010108000002.bmp"},
    };
    // Worked: 20:30:15 UTC on 10 March plus eight hours is 04:30:15 on 11 March, giving
    // 20260311043015, then 07 for digit 7.
    for (const auto& c : cases) EXPECT_EQ(SnapshotFileName(c.at, c.digit), QString::fromLatin1(c.name)) << c.name;
    // A local time is the same instant: the name does not depend on the machine's zone.
    const QDateTime instant = utc(2026, 3, 10, 20, 30, 15);
    EXPECT_EQ(SnapshotFileName(instant.toTimeZone(QTimeZone("America/New_York")), 7),
              QStringLiteral("2026031104301507.bmp"));
}

}  // namespace
}  // namespace slatix
