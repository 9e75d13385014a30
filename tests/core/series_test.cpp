/*
 * Checks on which days a repeating entry occurs and how its rule is put into words. The rule sits
 * in STconfi as family * 1000 + weekday * 100 + month, with the count N in STconfiNumber; families
 * 0 and 3 use the lower digits as one number instead. For occursOn the exception list comes first,
 * then start and end, then the rule, and only whole days are compared. A table covers single
 * cases, and two tests compare long stretches of days with plain QDate counting. STregeltext reads
 * the same code and count, so a change to the code layout touches both functions.
 */
#include "core/series.h"

#include "support/dates.h"

#include <QDate>
#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace zf {
namespace {

using test::day;

// Leaves DatumZeitEnde and checkable at their defaults; tests that need a limited series set both
// afterwards.
TTermin makeSeries(double start, std::int32_t code, std::int32_t n, QString exceptions = {}) {
    TTermin t;
    t.Typ = kSerie;
    t.DatumZeit = start;
    t.STconfi = code;
    t.STconfiNumber = n;
    t.STException = std::move(exceptions);
    return t;
}

struct OccurrenceCase {
    // Shown only in the failure message, since the parameterised tests themselves are merely
    // numbered.
    const char* what;
    std::int32_t code;
    std::int32_t n;
    QDate start;
    QDate date;
    bool expected;
};

class SeriesOccurrence : public ::testing::TestWithParam<OccurrenceCase> {};

TEST_P(SeriesOccurrence, Rule) {
    const OccurrenceCase& c = GetParam();
    // The series starts at midnight without exceptions, so the outcome depends on nothing but
    // code, N and the two dates.
    const TTermin s = makeSeries(toDouble(c.start), c.code, c.n);
    EXPECT_EQ(occursOn(s, toDouble(c.date)), c.expected)
        << c.what << ": code " << c.code << " N " << c.n << " on "
        << c.date.toString(Qt::ISODate).toStdString();
}

// Reading a code: 1712 is family 1 (counted from the start of the month), weekday 7 (Sunday),
// month 12, so with N = 1 the first Sunday of December; 2700 counts from the end, in any month. A
// weekday or month of 0 means no restriction. In family 3 the detail starts at 0 for Monday, while
// the weekday digit of families 1 and 2 starts at 1; 7 means Monday to Friday, 8 the weekend, and
// N is ignored. From the end, N = 31 is day 31 - 31 + 1 = 1 in March but 0 in April, so never
// there.
const OccurrenceCase kOccurrenceCases[] = {
    // every N days / weeks / months
    {"daily start", 0, 1, {2024, 1, 1}, {2024, 1, 1}, true},
    {"every 10 days", 0, 10, {2024, 1, 1}, {2024, 1, 11}, true},
    {"every 10 days off", 0, 10, {2024, 1, 1}, {2024, 1, 10}, false},
    {"every 10 days before start", 0, 10, {2024, 1, 11}, {2024, 1, 1}, false},
    {"N=0 days start", 0, 0, {2024, 1, 1}, {2024, 1, 1}, false},
    {"N=0 weeks start", 1, 0, {2024, 1, 1}, {2024, 1, 1}, false},
    {"N=0 months start", 2, 0, {2024, 1, 1}, {2024, 1, 1}, false},
    {"2 weeks first", 1, 2, {2024, 1, 1}, {2024, 1, 1}, true},
    {"2 weeks, week 1", 1, 2, {2024, 1, 1}, {2024, 1, 8}, false},
    {"2 weeks, week 2", 1, 2, {2024, 1, 1}, {2024, 1, 15}, true},
    {"2 weeks, wrong weekday", 1, 2, {2024, 1, 1}, {2024, 1, 16}, false},
    {"2 weeks over new year", 1, 2, {2024, 12, 23}, {2025, 1, 6}, true},
    {"huge weekly N no overflow", 1, INT_MAX, {2024, 1, 1}, {2024, 1, 1}, true},
    {"most negative N no overflow", 1, INT_MIN, {2024, 1, 1}, {2024, 1, 8}, false},
    {"monthly from 31.1 Jan", 2, 1, {2024, 1, 31}, {2024, 1, 31}, true},
    {"monthly from 31.1 end Feb", 2, 1, {2024, 1, 31}, {2024, 2, 29}, false},
    {"monthly from 31.1 Mar", 2, 1, {2024, 1, 31}, {2024, 3, 31}, true},
    {"monthly from 31.1 Apr 30", 2, 1, {2024, 1, 31}, {2024, 4, 30}, false},
    {"monthly from 31.1 May 1", 2, 1, {2024, 1, 31}, {2024, 5, 1}, false},
    {"monthly from 31.1 May", 2, 1, {2024, 1, 31}, {2024, 5, 31}, true},
    {"3-monthly from 31.1 Mar", 2, 3, {2024, 1, 31}, {2024, 3, 31}, false},
    {"3-monthly from 31.1 Jul", 2, 3, {2024, 1, 31}, {2024, 7, 31}, true},
    {"3-monthly over years", 2, 3, {2023, 11, 15}, {2024, 2, 15}, true},
    {"5-monthly over years off", 2, 5, {2023, 11, 15}, {2024, 2, 15}, false},
    {"code 3 is no interval", 3, 1, {2024, 1, 1}, {2024, 1, 1}, false},
    {"code 999 is no interval", 999, 1, {2024, 1, 1}, {2024, 1, 1}, false},
    {"negative code", -1, 1, {2024, 1, 1}, {2024, 1, 1}, false},
    // N-th day or weekday of the month
    {"15th", 1000, 15, {2024, 1, 1}, {2024, 6, 15}, true},
    {"15th off", 1000, 15, {2024, 1, 1}, {2024, 6, 14}, false},
    {"31st in Feb never", 1000, 31, {2024, 1, 1}, {2024, 2, 29}, false},
    {"first Friday", 1500, 1, {2024, 1, 1}, {2024, 1, 5}, true},
    {"fifth Friday March", 1500, 5, {2024, 1, 1}, {2024, 3, 29}, true},
    {"fifth Friday May", 1500, 5, {2024, 1, 1}, {2024, 5, 31}, true},
    {"fourth Friday Feb is not fifth", 1500, 5, {2024, 1, 1}, {2024, 2, 23}, false},
    {"fourth Friday March is not fifth", 1500, 5, {2024, 1, 1}, {2024, 3, 22}, false},
    {"third Monday", 1100, 3, {2024, 1, 1}, {2024, 1, 15}, true},
    {"third Monday wrong weekday", 1100, 3, {2024, 1, 1}, {2024, 1, 16}, false},
    {"24.12 yearly", 1012, 24, {2024, 1, 1}, {2024, 12, 24}, true},
    {"24.12 yearly later year", 1012, 24, {2024, 1, 1}, {2030, 12, 24}, true},
    {"24.12 yearly other month", 1012, 24, {2024, 1, 1}, {2024, 11, 24}, false},
    {"24.12 yearly other day", 1012, 24, {2024, 1, 1}, {2024, 12, 23}, false},
    {"first Sunday of December", 1712, 1, {2024, 1, 1}, {2024, 12, 1}, true},
    {"first Sunday only December", 1712, 1, {2024, 1, 1}, {2024, 9, 1}, false},
    {"weekday 8 never matches", 1800, 1, {2024, 1, 1}, {2024, 1, 1}, false},
    {"month 13 never matches", 1013, 1, {2024, 1, 1}, {2024, 1, 1}, false},
    // counted from the end of the month
    {"last day of Feb leap", 2002, 1, {2024, 1, 1}, {2024, 2, 29}, true},
    {"last day of Feb leap 28th", 2002, 1, {2024, 1, 1}, {2024, 2, 28}, false},
    {"last day of Feb", 2002, 1, {2024, 1, 1}, {2025, 2, 28}, true},
    {"last day of Feb only Feb", 2002, 1, {2024, 1, 1}, {2024, 1, 31}, false},
    {"last day every month", 2000, 1, {2024, 1, 1}, {2024, 4, 30}, true},
    {"31st from the end is the 1st in long months", 2000, 31, {2024, 1, 1}, {2024, 3, 1}, true},
    {"31st from the end in short months never", 2000, 31, {2024, 1, 1}, {2024, 4, 1}, false},
    {"before the month starts never", 2000, 40, {2024, 1, 1}, {2024, 1, 1}, false},
    {"most negative N from end no overflow", 2000, INT_MIN, {2024, 1, 1}, {2024, 1, 31}, false},
    {"second-to-last Sunday March", 2700, 2, {2024, 1, 1}, {2024, 3, 24}, true},
    {"second-to-last Sunday not last", 2700, 2, {2024, 1, 1}, {2024, 3, 31}, false},
    {"second-to-last Sunday not third-to-last", 2700, 2, {2024, 1, 1}, {2024, 3, 17}, false},
    {"second-to-last Sunday Feb", 2700, 2, {2024, 1, 1}, {2024, 2, 18}, true},
    {"last Friday", 2500, 1, {2024, 1, 1}, {2024, 2, 23}, true},
    {"last Friday of November only", 2511, 1, {2024, 1, 1}, {2024, 11, 29}, true},
    {"last Friday of November not October", 2511, 1, {2024, 1, 1}, {2024, 10, 25}, false},
    // every given weekday (1.1.2024 is a Monday)
    {"Monday", 3000, 0, {2024, 1, 1}, {2024, 1, 8}, true},
    {"Monday not Tuesday", 3000, 0, {2024, 1, 1}, {2024, 1, 9}, false},
    {"Sunday", 3006, 0, {2024, 1, 1}, {2024, 1, 7}, true},
    {"Sunday not Saturday", 3006, 0, {2024, 1, 1}, {2024, 1, 6}, false},
    {"working day Friday", 3007, 0, {2024, 1, 1}, {2024, 1, 5}, true},
    {"working day not Saturday", 3007, 0, {2024, 1, 1}, {2024, 1, 6}, false},
    {"weekend Saturday", 3008, 0, {2024, 1, 1}, {2024, 1, 6}, true},
    {"weekend Sunday", 3008, 0, {2024, 1, 1}, {2024, 1, 7}, true},
    {"weekend not Monday", 3008, 0, {2024, 1, 1}, {2024, 1, 8}, false},
    {"weekday before start", 3000, 0, {2024, 1, 8}, {2024, 1, 1}, false},
    {"detail 9 never", 3009, 0, {2024, 1, 1}, {2024, 1, 1}, false},
    {"family 4 never", 4000, 1, {2024, 1, 1}, {2024, 1, 1}, false},
};

// Each row becomes a test of its own, so one failing case does not hide the others.
INSTANTIATE_TEST_SUITE_P(Table, SeriesOccurrence, ::testing::ValuesIn(kOccurrenceCases));

TEST(SeriesOccurs, OnlyTheWholeDayCounts) {
    // Starts at 14:30, so midnight of the first day is earlier than the start and must count all
    // the same.
    const TTermin s = makeSeries(toDouble(QDate(2024, 1, 1), 14, 30), 1, 1);
    EXPECT_TRUE(occursOn(s, day(2024, 1, 1)));
    // The plain difference is about 7.4 days. Only after both values are cut to whole days is it
    // exactly one week.
    EXPECT_TRUE(occursOn(s, toDouble(QDate(2024, 1, 8), 23, 59)));
    EXPECT_FALSE(occursOn(s, toDouble(QDate(2024, 1, 9), 0, 1)));
}

TEST(SeriesOccurs, LimitedSeriesEndsOnlyWhenCheckable) {
    TTermin s = makeSeries(day(2024, 3, 1), 0, 1);
    // The end lies at 18:00, but the whole of 10 March still belongs to the series.
    s.DatumZeitEnde = toDouble(QDate(2024, 3, 10), 18, 0);
    s.checkable = true;
    EXPECT_TRUE(occursOn(s, day(2024, 3, 10)));
    EXPECT_FALSE(occursOn(s, day(2024, 3, 11)));
    // With the flag off the end date stays stored but is ignored, and the series runs on without
    // limit.
    s.checkable = false;
    EXPECT_TRUE(occursOn(s, day(2024, 3, 11)));
    EXPECT_TRUE(occursOn(s, day(2030, 1, 1)));
}

TEST(SeriesOccurs, ExceptionsMoveAnOccurrence) {
    // Weekly on Tuesdays from 27.2.2024; the occurrence of 5.3 moved to Wednesday 6.3.
    const TTermin s = makeSeries(day(2024, 2, 27), 1, 1, QStringLiteral("-2024.03.05+2024.03.06"));
    EXPECT_TRUE(occursOn(s, day(2024, 2, 27)));
    // 5 March is 7 days after the start, so the rule alone would give an occurrence; the minus
    // token removes it.
    EXPECT_FALSE(occursOn(s, day(2024, 3, 5)));
    EXPECT_TRUE(occursOn(s, day(2024, 3, 6)));
    // The following week is untouched: an exception moves one occurrence, not the rhythm of the
    // series.
    EXPECT_TRUE(occursOn(s, day(2024, 3, 12)));
    EXPECT_FALSE(occursOn(s, day(2024, 3, 7)));
}

TEST(SeriesOccurs, ExceptionsComeBeforeStartEndAndRule) {
    // The two plus dates lie outside start and end on purpose. If the range were checked first,
    // they would never be reached.
    TTermin s = makeSeries(day(2024, 2, 27), 1, 1, QStringLiteral("+2024.01.01+2024.06.01-2024.04.02"));
    s.checkable = true;
    s.DatumZeitEnde = day(2024, 5, 1);
    EXPECT_TRUE(occursOn(s, day(2024, 1, 1)));  // before the start
    EXPECT_TRUE(occursOn(s, day(2024, 6, 1)));  // after the end
    // 35 days after the start, so the fifth repetition; only the minus token takes it out.
    EXPECT_FALSE(occursOn(s, day(2024, 4, 2))); // a Tuesday inside the range
    // Also a Tuesday, but eight weeks before the start and not listed.
    EXPECT_FALSE(occursOn(s, day(2024, 1, 2))); // unlisted days still follow start and rule
}

TEST(SeriesOccurs, PlusWinsOverMinusForTheSameDay) {
    // Both orders are tried, so the result cannot depend on which token is found first.
    for (const char* list : {"-2024.03.05+2024.03.05", "+2024.03.05-2024.03.05"}) {
        const TTermin s = makeSeries(day(2024, 2, 27), 1, 1, QString::fromLatin1(list));
        EXPECT_TRUE(occursOn(s, day(2024, 3, 5))) << list;
    }
}

TEST(SeriesOccurs, ExceptionTokensNeedTheirSign) {
    struct Case {
        const char* list;
        bool expected; // on Tuesday 5.3.2024, a regular occurrence
    };
    // The start is a Tuesday one week earlier, so true means that the text had no effect and false
    // that a minus token was recognised.
    const Case cases[] = {
        {"2024.03.05", true}, // a bare date is ignored
        {"hallo -2024.03.05 welt", false},
        {"- 2024.03.05", true},  // the sign must touch the date
        {"-2024.3.5", true},     // not the fixed form
        {"-05.03.2024", true},   // other date form
        {"-2024.03.051", false}, // containment, as the list is searched, not parsed
        {"*2024.03.05-2024.03.05", false},
    };
    for (const Case& c : cases) {
        const TTermin s = makeSeries(day(2024, 2, 27), 1, 1, QString::fromLatin1(c.list));
        EXPECT_EQ(occursOn(s, day(2024, 3, 5)), c.expected) << c.list;
    }
}

TEST(SeriesOccurs, ExceptionDateTextMatchesTheStoredForm) {
    // The token the editing code appends is dotDateText; the search must find it for any year width.
    for (const QDate d : {QDate(1, 1, 1), QDate(999, 12, 31), QDate(1899, 12, 30), QDate(2024, 2, 29)}) {
        const double x = toDouble(d);
        // Every 2 days from x + 1 (a start inside the calendar even for 1 January 1): x + 1 is a regular
        // occurrence, x lies before the start.
        const QString list = QLatin1Char('-') + dotDateText(x + 1) + QLatin1Char('+') + dotDateText(x);
        const TTermin s = makeSeries(x + 1, 0, 2, list);
        // True only through the plus token, as x is one day before the start.
        EXPECT_TRUE(occursOn(s, x)) << d.year();
        // False only through the minus token, as this is the start day itself.
        EXPECT_FALSE(occursOn(s, x + 1)) << d.year();
    }
}

// Straightforward QDate counting, to cross-check the ordinal arithmetic of families 1 and 2.
bool referenceOrdinal(int family, int w, int m, int n, const QDate& d) {
    // Month 0 accepts each month, as in the rule code.
    if (m != 0 && d.month() != m) return false;
    // Without a weekday, N counts days. From the end, N = 1 is the last day itself, so N - 1 days
    // are added before comparing: 28 February 2024 with N = 2 reaches the 29th.
    if (w == 0) {
        if (family == 1) return d.day() == n;
        return n >= 1 && d.addDays(n - 1) == QDate(d.year(), d.month(), d.daysInMonth());
    }
    // Has to come before the counting. Otherwise a Tuesday after the second Monday would count 2
    // and pass for one.
    if (d.dayOfWeek() != w) return false;
    int count = 0;
    if (family == 1) {
        // Counts the matching weekdays from the 1st up to and including d, which gives the
        // position of d from the start.
        for (QDate x(d.year(), d.month(), 1); x <= d; x = x.addDays(1))
            if (x.dayOfWeek() == w) ++count;
    } else {
        // Counts from d until the month changes. For Sunday 24 March 2024 it meets the 24th and
        // the 31st, so d is second from the end.
        for (QDate x = d; x.month() == d.month(); x = x.addDays(1))
            if (x.dayOfWeek() == w) ++count;
    }
    return count == n;
}

TEST(SeriesOccurs, OrdinalFamiliesAgreeWithCounting) {
    // Six whole years, including the leap years 2024 and 2028, so February is seen with 28 and
    // with 29 days.
    const QDate first(2023, 1, 1), last(2028, 12, 31);
    const double start = toDouble(first);
    int mismatches = 0;
    // N runs up to 6, although no weekday comes six times in a month: for weekdays that must never
    // match, while the sixth day does exist.
    for (int family = 1; family <= 2; ++family)
        for (int w = 0; w <= 7; ++w)
            for (const int m : {0, 2, 7, 12})
                for (int n = 1; n <= 6; ++n) {
                    // The series starts on the first day checked, so the start never cuts an
                    // occurrence off.
                    const TTermin s = makeSeries(start, family * 1000 + w * 100 + m, n);
                    // The counter goes up only on a mismatch, and the first nine are printed. A
                    // broken rule would otherwise flood the output, since each of the 384 rules is
                    // checked on 2192 days.
                    for (QDate d = first; d <= last; d = d.addDays(1))
                        if (occursOn(s, toDouble(d)) != referenceOrdinal(family, w, m, n, d) &&
                            ++mismatches < 10)
                            ADD_FAILURE() << "code " << s.STconfi << " N " << n << " on "
                                          << d.toString(Qt::ISODate).toStdString();
                }
    // The total still counts the mismatches that were not printed.
    EXPECT_EQ(mismatches, 0);
}

TEST(SeriesOccurs, MonthFamilyAgreesWithAddMonths) {
    const QDate last(2027, 12, 31);
    // Three of the starts have days that some months lack; the 15th is the plain case found in
    // every month.
    for (const QDate start :
         {QDate(2024, 1, 31), QDate(2023, 12, 30), QDate(2024, 2, 29), QDate(2023, 5, 15)})
        for (int n = 1; n <= 5; ++n) {
            const TTermin s = makeSeries(toDouble(start), 2, n);
            std::vector<QDate> expected; // start + k*N months, dropping months without the start's day
            // No limit on k is needed as long as N is at least 1. With 0 the date would never pass
            // last and the loop would not end.
            for (int k = 0;; ++k) {
                // Always counted from the start, not from the previous date. addMonths shortens 31
                // January to 29 February, and going on from there would lose the 31st for good.
                const QDate x = start.addMonths(k * n);
                if (x > last) break;
                // Recognises the shortened dates: 29 February is not the 31st, so that month is
                // dropped rather than moved.
                if (x.day() == start.day()) expected.push_back(x);
            }
            std::vector<QDate> actual;
            // Begins 40 days before the start, more than a month, so an occurrence one month too
            // early would show up as an extra date.
            for (QDate d = start.addDays(-40); d <= last; d = d.addDays(1))
                if (occursOn(s, toDouble(d))) actual.push_back(d);
            EXPECT_EQ(actual, expected) << start.toString(Qt::ISODate).toStdString() << " N " << n;
        }
}

struct RuleTextCase {
    std::int32_t code;
    std::int32_t n;
    // UTF-16 text ending in a zero, which QString::fromUtf16 needs as it gets no length here.
    const char16_t* expected;
};

TEST(SeriesRuleText, Table) {
    // The last rows take the code apart at its limits. 2113 has a valid weekday but month 13, so
    // only the month is left blank; 1999 loses both words; -1 is worded like family 0 without a
    // unit, while -1000, 4000 and INT_MAX belong to no family and give an empty text. The spaces
    // around missing words stay and are part of the expectation.
    const RuleTextCase cases[] = {
        {0, 1, u"alle 1 Tage"},
        {1, 2, u"alle 2 Wochen"},
        {2, 3, u"alle 3 Monate"},
        {0, 99999, u"alle 99999 Tage"},
        {1100, 3, u"am 3. Montag im Monat"},
        {1000, 15, u"am 15. Tag im Monat"},
        {1012, 24, u"am 24. Tag im Dezember"},
        {1703, 1, u"am 1. Sonntag im März"},
        {2500, 1, u"am 1. letzten Freitag im Monat"},
        {2002, 1, u"am 1. letzten Tag im Februar"},
        {2700, 2, u"am 2. letzten Sonntag im Monat"},
        {2401, 1, u"am 1. letzten Donnerstag im Januar"},
        {3000, 0, u"jeden Montag"},
        {3006, 0, u"jeden Sonntag"},
        {3007, 0, u"jeden Werktag: Mo-Fr"},
        {3008, 5, u"jeden Wochenende: Sa+So"},
        // out-of-range details give an empty word and no crash
        {3, 2, u"alle 2 "},
        {3009, 0, u"jeden "},
        {1800, 1, u"am 1.  im Monat"},
        {2113, 1, u"am 1. letzten Montag "},
        {1999, 1, u"am 1.  "},
        {-1, 1, u"alle 1 "},
        {4000, 1, u""},
        {-1000, 1, u""},
        {INT_MAX, 1, u""},
    };
    // Code and N are printed because the rows have no names.
    for (const RuleTextCase& c : cases)
        EXPECT_EQ(STregeltext(c.code, c.n), QString::fromUtf16(c.expected)) << c.code << " " << c.n;
}

TEST(SeriesRuleText, FromTheEntry) {
    // The overload for an entry has to pass on STconfi and STconfiNumber in that order; different
    // values, 1 and 2, would reveal a swap.
    EXPECT_EQ(STregeltext(makeSeries(0, 1, 2)), QStringLiteral("alle 2 Wochen"));
}

} // namespace
} // namespace zf
