#include "core/datetime.h"
#include "core/hashlist.h"
#include "core/tag.h"
#include "core/termin.h"
#include "support/entries.h"

#include <gtest/gtest.h>

#include <set>

using namespace zf;

namespace {

using zf::test::entry;

// Day numbers count from 30 December 1899, which is 0, so 2 January 2024 is 45293. As a whole
// number it also means midnight.
const double k2Jan2024 = 45293;

} // namespace

TEST(DateTime, DoublesAndTextForms) {
    EXPECT_EQ(toDouble(QDate(2024, 1, 2)), 45293);
    EXPECT_EQ(toDouble(QDate(1899, 12, 30)), 0);
    // The fraction is cut off, not rounded: shortly before midnight is still the same date.
    EXPECT_EQ(toDate(45293.99), QDate(2024, 1, 2));
    EXPECT_EQ(dateKey(toDouble(QDate(2024, 3, 5)) + 0.73), QStringLiteral("05.03.2024"));
    EXPECT_EQ(isoDateText(45293), QStringLiteral("2024-01-02"));
    EXPECT_EQ(dotDateText(45293), QStringLiteral("2024.01.02"));
    EXPECT_EQ(weekdayMonday1(45293), 2); // a Tuesday
    EXPECT_EQ(dayOfYear(toDouble(QDate(2024, 12, 31))), 366);
}

TEST(DateTime, TimeOfDayRoundsToTheMillisecond) {
    // A stored 00:59 sits just below the minute as a double.
    const TimeOfDay t = decodeTime(45293.0409722222);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(decodeTime(45293.6041666667).hour, 14);
    EXPECT_EQ(decodeTime(45293.6041666667).minute, 30);
    // Never spills into the next day.
    EXPECT_EQ(decodeTime(45293.9999999999).hour, 23);
}

TEST(DateTime, ValuesAtAndBeyondTheCalendarsEnds) {
    // whole is limited to kDayNumberLimit in both directions because converting a double such as
    // 1e308 to int is undefined. Day numbers before 1899 are negative, but their fraction still
    // counts forward: half below kFirstCalendarDay is noon of that first day, not of the day
    // before.
    const struct {
        double value;
        int whole;
        double fraction;
        bool calendar;
    } cases[] = {
        {kFirstCalendarDay, kFirstCalendarDay, 0, true},
        {kFirstCalendarDay - 0.5, kFirstCalendarDay, 0.5, true}, // the fraction counts forward
        {kFirstCalendarDay - 1.0, kFirstCalendarDay - 1, 0, false},
        {kLastCalendarDay + 0.75, kLastCalendarDay, 0.75, true},
        {kLastCalendarDay + 1.0, kLastCalendarDay + 1, 0, false},
        {1e15 + 0.25, kDayNumberLimit, 0.25, false},
        {-1e15, -kDayNumberLimit, 0, false},
        {1e308, kDayNumberLimit, 0, false},
        {-1e308, -kDayNumberLimit, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeDay(c.value), c.whole) << c.value;
        // Exact comparison works here: 0.25, 0.5 and 0.75 are binary fractions, and a double still
        // holds 1e15 + 0.25 without loss.
        EXPECT_EQ(timeFraction(c.value), c.fraction) << c.value;
        EXPECT_EQ(isCalendarDate(c.value), c.calendar) << c.value;
        // The text forms and the derived facts of such a value must not overflow either.
        EXPECT_EQ(dateKey(c.value).size(), 10) << c.value;
        EXPECT_GE(weekdayMonday1(c.value), 1) << c.value;
        EXPECT_LT(decodeTime(c.value).hour, 24) << c.value;
    }
    // An invalid QDate becomes the number just before the calendar, so isCalendarDate turns it
    // down without a separate marker.
    EXPECT_EQ(toDouble(QDate()), kFirstCalendarDay - 1.0);
    EXPECT_EQ(toDouble(QDate(1, 1, 1)), kFirstCalendarDay);
    EXPECT_EQ(toDouble(QDate(9999, 12, 31)), kLastCalendarDay);
    // Typed dates: the calendar's years only.
    EXPECT_EQ(parseIsoDate(QStringLiteral("0001-01-01")), QDate(1, 1, 1));
    EXPECT_EQ(parseIsoDate(QStringLiteral("9999-12-31")), QDate(9999, 12, 31));
    EXPECT_FALSE(parseIsoDate(QStringLiteral("0000-01-01")));
    EXPECT_FALSE(parseIsoDate(QStringLiteral("-0001-01-01")));
    EXPECT_FALSE(parseDateKey(QStringLiteral("01.01.-0001")));
}

// An ISO week belongs to the year of its Thursday. 3 January 2021 is a Sunday and still in week 53
// of 2020, while Monday 29 December 2025 already opens week 1 of 2026.
TEST(DateTime, IsoWeeks) {
    struct Case {
        QDate date;
        int week;
    } cases[] = {{{2024, 1, 1}, 1},  {{2021, 1, 3}, 53}, {{2020, 12, 31}, 53}, {{2026, 12, 28}, 53},
                 {{2027, 1, 3}, 53}, {{2027, 1, 4}, 1},  {{2025, 12, 29}, 1},  {{2024, 6, 15}, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(isoWeek(toDouble(c.date)), c.week) << c.date.toString().toStdString();
}

// Timed entries get 10000 plus the minutes since midnight: 23:59 gives 10000 + 1439 = 11439 and
// noon 10720. Midnight counts as no time given and gives 25000, after each timed entry. The other
// known kinds use fixed keys above that, and an unknown kind gets 9999, which puts it first.
TEST(Termin, DayOrderKeys) {
    struct Case {
        int typ;
        double when;
        int key;
    } cases[] = {
        {kNormal, k2Jan2024 + 23.0 / 24 + 59.0 / 1440, 11439},
        {kNormal, k2Jan2024, 25000},
        {kSerie, k2Jan2024 + 0.5, 10720},
        {kSerie, k2Jan2024, 25000},
        {kAufgabe, k2Jan2024 + 0.5, 70000},
        {kMehrtaegig, k2Jan2024, 300000},
        {kJaehrlich, k2Jan2024, 400000},
        {kTagesfarbe, k2Jan2024, 500000},
        {kFeiertag, k2Jan2024, 600000},
        {7, k2Jan2024, 9999},
    };
    for (const auto& c : cases) EXPECT_EQ(entry(c.typ, c.when).dayOrderKey(), c.key) << c.typ;
    // Seconds do not count.
    EXPECT_EQ(entry(kNormal, toDouble(QDate(2024, 1, 2), 9, 15, 0)).dayOrderKey(),
              entry(kNormal, toDouble(QDate(2024, 1, 2), 9, 15, 40)).dayOrderKey());
}

TEST(Termin, SortiertEinfuegenKeepsInsertionOrderOfEqualKeys) {
    TTermin allDay = entry(kNormal, k2Jan2024);
    TTermin late = entry(kNormal, toDouble(QDate(2024, 1, 2), 23, 59));
    TTermin a = entry(kNormal, toDouble(QDate(2024, 1, 2), 9, 15, 0));
    TTermin b = entry(kNormal, toDouble(QDate(2024, 1, 2), 9, 15, 40));
    TTermin span = entry(kMehrtaegig, k2Jan2024);
    TTermin task = entry(kAufgabe, k2Jan2024);
    TTermin holiday = entry(kFeiertag, k2Jan2024);
    TTermin odd = entry(7, k2Jan2024);

    TTag day;
    // Inserted out of key order, and with b before a. Both are at 09:15 and have key 10555, so b
    // must stay ahead although a is 40 seconds earlier.
    for (TTermin* t : {&holiday, &allDay, &span, &b, &late, &task, &a, &odd}) day.sortiertEinfuegen(t);
    const std::vector<TTermin*> expected = {&odd, &b, &a, &late, &allDay, &task, &span, &holiday};
    EXPECT_EQ(day.termine, expected);
}

TEST(Termin, ToString) {
    TTermin t = entry(kNormal, toDouble(QDate(2024, 1, 2), 14, 30));
    t.Text = QStringLiteral("Zahnarzt");
    EXPECT_EQ(t.toString(), QStringLiteral("normaler Termin: 02.01.2024 14:30 Zahnarzt "));
    t.DatumZeit = k2Jan2024;
    t.k = 3;
    EXPECT_EQ(t.toString(), QStringLiteral("normaler Termin: 02.01.2024 Zahnarzt  (Kategorie 3)"));

    TTermin span = entry(kTagesfarbe, k2Jan2024);
    span.DatumZeitEnde = k2Jan2024 + 2;
    span.Text = QStringLiteral("Ferien");
    EXPECT_EQ(span.toString(), QStringLiteral("Tagesfarbe:      02.01.2024-04.01.2024 Ferien "));

    TTermin yearly = entry(kJaehrlich, k2Jan2024);
    yearly.Text = QStringLiteral("X");
    EXPECT_EQ(yearly.toString(), QStringLiteral("jährl. Termin:   02.01.2024 X "));
    TTermin task = entry(kAufgabe, k2Jan2024);
    task.Text = QStringLiteral("Milch");
    EXPECT_EQ(task.toString(), QStringLiteral("Aufgabe:         Milch "));
    // One line in the import/export lists: the text's lines are joined, never glued.
    task.Text = QStringLiteral("Milch\nBrot");
    EXPECT_EQ(task.toString(), QStringLiteral("Aufgabe:         Milch / Brot "));
    TTermin unknown = entry(9, k2Jan2024);
    unknown.Text = QStringLiteral("?");
    EXPECT_EQ(unknown.toString(), QStringLiteral("? "));
    for (int typ : {0, 1, 2, 3, 4, 5, 10}) EXPECT_EQ(kindLabel(typ).size(), 17) << typ;
}

TEST(Termin, CreateAndChanged) {
    FixedClock clock(QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC));
    TUIDGenerator ids(42);
    TTermin t = TTermin::Create(clock, ids);
    EXPECT_EQ(t.TUID.size(), 8);
    EXPECT_DOUBLE_EQ(t.Timestamp, k2Jan2024 + 0.5);
    EXPECT_EQ(t.Rev, 0);
    t.Rev = 77;
    clock.set(QDateTime(QDate(2024, 1, 3), QTime(6, 0), Qt::UTC));
    t.changed(clock);
    EXPECT_EQ(t.Rev, 0);
    EXPECT_DOUBLE_EQ(t.Timestamp, k2Jan2024 + 1.25);
    EXPECT_EQ(truncateTUID(QStringLiteral("abcdefghijk")), QStringLiteral("abcdefgh"));
    // A character beyond the basic plane is kept whole or left out, never halved.
    EXPECT_EQ(truncateTUID(QStringLiteral("abcdefg\U0001F600x")), QStringLiteral("abcdefg"));
    EXPECT_EQ(truncateTUID(QStringLiteral("abcdef\U0001F600x")), QStringLiteral("abcdef\U0001F600"));
}

TEST(Termin, IdentifiersUseTheWholeAlphabet) {
    TUIDGenerator ids(7);
    std::set<char16_t> seen;
    // 2000 identifiers give 16000 characters, far more than needed to meet each of the 62 letters
    // and digits.
    for (int i = 0; i < 2000; ++i) {
        const QString id = ids.next();
        ASSERT_EQ(id.size(), 8);
        for (QChar c : id) {
            ASSERT_TRUE(c.isDigit() || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
            seen.insert(c.unicode());
        }
    }
    // 10 digits and twice 26 letters. A smaller number would mean that part of the alphabet is
    // never drawn.
    EXPECT_EQ(seen.size(), 62u);
    // Two generators seeded from the clock differ.
    EXPECT_NE(TUIDGenerator().next(), TUIDGenerator().next());
}

TEST(HashList, HashFunction) {
    // h := ror(h,6) + (h xor c); worked by hand for "ab".
    std::uint32_t h = 0;
    h = 0 + (0 ^ 'a');                      // 97
    // Turning 97 right by 6 bits gives 1 + 33 * 2^26 = 2214592513. Adding 97 xor 98, which is 3,
    // gives 2214592516, and clearing the top bit leaves 67108868.
    h = ((h >> 6) | (h << 26)) + (h ^ 'b'); // ror(97,6) + (97^98)
    // The mask clears the top bit, so the hash is never negative when used as an int.
    EXPECT_EQ(defaultHash(QStringLiteral("ab")), h & 0x7FFFFFFFu);
    EXPECT_EQ(defaultHash(QString()), 0u);
    EXPECT_LE(defaultHash(QStringLiteral("31.12.2099")), 0x7FFFFFFFu);
}

TEST(HashList, AddFindClearAndDuplicates) {
    THashList list(100000);
    EXPECT_FALSE(list.Has(QStringLiteral("05.03.2024")));
    auto day = std::make_unique<TTag>();
    // Ownership goes to the list with the move below. This plain pointer is kept to check that
    // Find gives back that very object.
    TTag* raw = day.get();
    ASSERT_TRUE(list.Add(QStringLiteral("05.03.2024"), std::move(day)).ok());
    EXPECT_TRUE(list.Has(QStringLiteral("05.03.2024")));
    EXPECT_EQ(list.Find(QStringLiteral("05.03.2024")), raw);
    // The beginning of a stored key is not a match; keys are compared in full.
    EXPECT_EQ(list.Find(QStringLiteral("05.03.202")), nullptr);
    // A second entry under the same key is refused with an error naming the key, and the count
    // stays at 1.
    const Status dup = list.Add(QStringLiteral("05.03.2024"), std::make_unique<TTag>());
    ASSERT_FALSE(dup.ok());
    EXPECT_EQ(dup.error(), QStringLiteral("Duplicate hash list entry: 05.03.2024"));
    EXPECT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Has(QStringLiteral("05.03.2024")));
}

TEST(HashList, TreesInOneBucket) {
    // One bucket forces every key into the same tree; prefixes sort first.
    THashList list(1);
    // m comes first and the rest go to both sides of it, some below others. The empty text is a
    // valid key, and m and M are two different ones.
    const QStringList keys = {"m", "c", "x", "ca", "c\u00e4", "a", "mm", "M", ""};
    for (const QString& k : keys) ASSERT_TRUE(list.Add(k, std::make_unique<TTag>()).ok()) << k.toStdString();
    for (const QString& k : keys) EXPECT_TRUE(list.Has(k)) << k.toStdString();
    EXPECT_FALSE(list.Has(QStringLiteral("C")));
    EXPECT_FALSE(list.Has(QStringLiteral("mmm")));
    EXPECT_EQ(list.Count(), keys.size());
    EXPECT_LT(defaultCompare(QStringLiteral("ab"), QStringLiteral("abc")), 0);
    // The order follows character codes, not the alphabet: B is 66 and a is 97.
    EXPECT_LT(defaultCompare(QStringLiteral("B"), QStringLiteral("a")), 0);
    EXPECT_EQ(defaultCompare(QStringLiteral("x"), QStringLiteral("x")), 0);
}

TEST(DateTime, DecodeDateAgreesWithTheCalendar) {
    // From 1 January of year 1 to 31 December 9999. A step of 13 days hits each month at least
    // twice without having to visit all 3.65 million days.
    for (int d = -693593; d <= 2958465; d += 13) {
        const QDate q = toDate(d);
        const Ymd y = decodeDate(d);
        ASSERT_EQ(y.year, q.year()) << d;
        ASSERT_EQ(y.month, q.month()) << d;
        ASSERT_EQ(y.day, q.day()) << d;
    }
    // The step may jump over these two: a leap day, and the day after one in a year divisible by
    // 400.
    EXPECT_EQ(decodeDate(toDouble(QDate(2024, 2, 29))).day, 29);
    EXPECT_EQ(decodeDate(toDouble(QDate(2000, 3, 1))).month, 3);
}
