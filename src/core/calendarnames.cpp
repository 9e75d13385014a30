/*
 * Picks names by number and cuts the short forms from the full ones, so a number out of range
 * gives empty text in both.
 */
#include "core/calendarnames.h"

#include "core/datetime.h"

namespace zf {

namespace {

constexpr qsizetype kShortMonth = 3;
constexpr qsizetype kShortDay = 2;

} // namespace

QString monthName(int month) {
    return month >= 1 && month <= 12 ? kMonthNames[month - 1].toString() : QString();
}

QString shortMonthName(int month) { return monthName(month).left(kShortMonth); }

QString dayName(int isoDay) {
    return isoDay >= 1 && isoDay <= 7 ? kDayNames[isoDay - 1].toString() : QString();
}

QString shortDayName(int isoDay) { return dayName(isoDay).left(kShortDay); }

// weekdayMonday1 gives 1 to 7 for every input, so the name is never empty.
QString todayLabelText(double date) {
    return QStringLiteral("   ") + dayName(weekdayMonday1(date)) + QStringLiteral(", ") + dateKey(date);
}

} // namespace zf
