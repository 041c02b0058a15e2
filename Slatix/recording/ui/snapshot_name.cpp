#include "Slatix/recording/ui/snapshot_name.h"

#include <QTimeZone>

namespace slatix {

QString SnapshotFileName(const QDateTime& utc, int digit)
{
    // Eight hours on from UTC, carried into the date (and month and year).
    const QDateTime t = utc.toUTC().addSecs(8 * 3600);
    const QDate d = t.date();
    const QTime h = t.time();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + two(d.month()) + two(d.day()) + two(h.hour()) +
           two(h.minute()) + two(h.second()) + two(((digit % 10) + 10) % 10) + QStringLiteral(".bmp");
}

}  // namespace slatix
