#pragma once
// Names of camera snapshots: the date and time of UTC+8 (the classroom's time
// zone, whatever the machine's) and a random digit, as yyyyMMddhhmmss, the digit
// in two places, then ".bmp".

#include <QDateTime>
#include <QString>

namespace slatix {

// utc: the current time in UTC; digit 0–9 (others are reduced modulo 10).
QString SnapshotFileName(const QDateTime& utc, int digit);

}  // namespace slatix
