/*
 * Compares the German month and weekday names with written-out lists, then ties the weekday
 * numbers to real dates. The lookups count from 1 with Monday as day 1, while the name arrays
 * count from 0, so the tests shift by one between them. Numbers outside the range must yield an
 * empty name.
 */
#include "core/calendarnames.h"

#include "core/datetime.h"
#include "support/dates.h"

#include <QDate>
#include <gtest/gtest.h>

#include <set>

using namespace zf;

TEST(CalendarNames, MonthsLongAndShort) {
    // The short forms are what the painter's short month names and the month strip have always shown.
    const char* const longForms[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                     "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    const char* const shortForms[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // Checked at compile time, so a table that gains or loses an entry stops the build.
    static_assert(std::size(kMonthNames) == 12);
    std::set<QString> seen;
    for (int m = 1; m <= 12; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(monthName(m), QString::fromUtf8(longForms[m - 1]));
        EXPECT_EQ(shortMonthName(m), QString::fromUtf8(shortForms[m - 1]));
        EXPECT_TRUE(monthName(m).startsWith(shortMonthName(m)));
        // insert() reports false in second when the name is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(seen.insert(shortMonthName(m)).second) << "two months share a short name";
    }
    // The umlaut is one code unit, so that cutting the name never splits it.
    EXPECT_EQ(shortMonthName(3).size(), 3);
}

TEST(CalendarNames, WeekdaysLongAndShortMondayFirst) {
    const char* const longForms[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                     "Freitag", "Samstag",  "Sonntag"};
    const char* const shortForms[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    static_assert(std::size(kDayNames) == 7);
    std::set<QString> seen;
    for (int d = 1; d <= 7; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(dayName(d), QString::fromUtf8(longForms[d - 1]));
        EXPECT_EQ(shortDayName(d), QString::fromUtf8(shortForms[d - 1]));
        EXPECT_TRUE(seen.insert(shortDayName(d)).second) << "two weekdays share a short name";
    }
}

// Takes the weekday number by two routes, weekdayMonday1 and QDate, which must agree. For i = 6
// the date is Sunday 7 January, both give 7, and the name is kDayNames[6].
TEST(CalendarNames, NumbersMatchTheDatesWeekday) {
    // 1 January 2024 was a Monday; a week from there runs through every name once.
    for (int i = 0; i < 7; ++i) {
        const double date = test::day(2024, 1, 1) + i;
        EXPECT_EQ(dayName(weekdayMonday1(date)), kDayNames[i].toString()) << i;
        EXPECT_EQ(dayName(toDate(date).dayOfWeek()), kDayNames[i].toString()) << i;
    }
}

// 13 and 8 are the first numbers past the end. Zero matters because QDate::dayOfWeek() returns it
// for an invalid date, and as an index less one it would fall before the array.
TEST(CalendarNames, NumbersOutsideGiveNoName) {
    for (int n : {0, -1, 13, 100}) {
        EXPECT_TRUE(monthName(n).isEmpty()) << n;
        EXPECT_TRUE(shortMonthName(n).isEmpty()) << n;
    }
    for (int n : {0, -1, 8}) {
        EXPECT_TRUE(dayName(n).isEmpty()) << n;
        EXPECT_TRUE(shortDayName(n).isEmpty()) << n;
    }
}
