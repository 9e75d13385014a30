#pragma once
// Dates as the tests write them: calendar dates turned into the stored doubles and day numbers.
#include "core/datetime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zf::test {

// Midnight of a date as a date-time double.
inline double day(int y, int m, int d) { return toDouble(QDate(y, m, d)); }

// The whole day number of a date, as rows and the day index key it.
inline int dayNumber(int y, int m, int d) { return wholeDay(day(y, m, d)); }

// A date with a time of day as a date-time double.
inline double at(int y, int m, int d, int h, int min, int s = 0) {
    return toDouble(QDate(y, m, d), h, min, s);
}

// Noon UTC of a date: where the fixed clocks of the tests stand, far from any midnight in any time zone.
inline QDateTime noon(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC); }

} // namespace zf::test
