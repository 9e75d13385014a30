#include "core/kalender.h"
#include "core/moon.h"
#include "support/dates.h"
#include "support/entries.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zf;

namespace {

using zf::test::day;
using zf::test::entry;

// The plain walk over the entry list, as the day list is defined.
std::vector<TTermin*> walk(Kalender& kal, int d) {
    // A throwaway day serves only for its sorted insertion. The returned pointers lead into kal,
    // so they can be compared by address with those from getDay.
    TTag tag;
    // Entries go in by list position, and sortiertEinfuegen keeps insertion order for equal keys,
    // so ties come out in list order. Walking in another order would change the expected result.
    for (int i = 0; i < kal.count(); ++i)
        if (kal.at(i).del != 1 && Kalender::fallsOn(kal.at(i), d)) tag.sortiertEinfuegen(&kal.at(i));
    return tag.termine;
}

// Returns a copy of the pointer list, so the result stays usable after the day itself has been
// cleared.
std::vector<TTermin*> entriesOn(Kalender& kal, double d) { return kal.getDay(d)->termine; }

} // namespace

TEST(DayRange, RowsOfTwelveMonths) {
    // A month counts as 30 rows: 12 give 360 days, split evenly around the date, plus the date's
    // own row, hence 361. The 0.4 checks that the time of day is dropped.
    const DayRange r = DayRange::forMonths(day(2024, 6, 15) + 0.4, 12);
    EXPECT_EQ(r.rowCount(), 361);
    EXPECT_EQ(r.rowDay(0), day(2023, 12, 18));
    EXPECT_EQ(r.rowDay(360), day(2024, 12, 12));
    EXPECT_EQ(r.rowDay(180), day(2024, 6, 15));
    EXPECT_EQ(DayRange::rowText(static_cast<int>(day(2024, 1, 2))), QStringLiteral("45293"));
    // One day before row 0 lies outside the range, which rowOf reports as -1 rather than as a row
    // number.
    EXPECT_EQ(r.rowOf(static_cast<int>(day(2023, 12, 17))), -1);
}

TEST(DayRange, FillRowsFindsTopAndSelectionByText) {
    // One month gives 15 rows on either side of the date, 31 in all.
    DayRange r = DayRange::forMonths(day(2024, 6, 15), 1);
    const RowFill before = fillRows(r, {}, {});
    ASSERT_EQ(before.rows.size(), 31);
    EXPECT_EQ(before.topIndex, -1);
    // The range moves by five days: the same dates are found five rows further up.
    r.shift = 5;
    // Unshifted, row 10 is the centre minus 5 days. With shift 5 the first row becomes the centre
    // minus 10, so that date is now row 5; likewise row 20 becomes 15.
    const RowFill after = fillRows(r, before.rows[10], before.rows[20]);
    EXPECT_EQ(after.topIndex, 5);
    EXPECT_EQ(after.selectedIndex, 15);
    // Index 0 and texts that left the range are not restored.
    const RowFill gone = fillRows(r, before.rows[5], before.rows[0]);
    // The old row 5 is now row 0, which counts as nothing to restore; the old row 0 is no longer
    // in the range. Both give -1, for different reasons.
    EXPECT_EQ(gone.topIndex, -1);
    EXPECT_EQ(gone.selectedIndex, -1);
}

TEST(Moon, PhaseMarks) {
    EXPECT_EQ(mondphase(static_cast<int>(day(2011, 1, 19))), kVollmond);
    // A phase marks a single day, so the neighbours of the full moon carry none.
    EXPECT_EQ(mondphase(static_cast<int>(day(2011, 1, 18))), kKeineMondphase);
    EXPECT_EQ(mondphase(static_cast<int>(day(2011, 1, 20))), kKeineMondphase);
    // The marks follow each other in the order of the lunation, about a quarter period apart.
    int last = -1, lastDay = 0;
    for (int d = static_cast<int>(day(2024, 1, 1)); d < static_cast<int>(day(2026, 1, 1)); ++d) {
        const int m = mondphase(d);
        // Days without a mark give a negative value and must be skipped, since m later serves as
        // an index.
        if (m < 0) continue;
        if (last >= 0) {
            // Indexed by the previous mark, so this depends on the constants numbering 0 to 3 from
            // full moon on: after full moon (0) comes the last quarter, and after the first
            // quarter (3) full moon again.
            const int next[] = {kLetztesViertel, kNeumond, kErstesViertel, kVollmond};
            EXPECT_EQ(m, next[last]) << dateKey(d).toStdString();
            // A quarter of a 29.5 day lunation is about 7.4 days; whole days and the uneven speed
            // of the moon widen that to 6 to 9.
            EXPECT_GE(d - lastDay, 6);
            EXPECT_LE(d - lastDay, 9);
        }
        last = m;
        lastDay = d;
    }
    // Each kind of mark comes once per lunation.
    int counts[4] = {};
    for (int d = static_cast<int>(day(2024, 1, 1)); d < static_cast<int>(day(2025, 1, 1)); ++d)
        if (const int m = mondphase(d); m >= 0) ++counts[m];
    for (int c : counts) {
        // The 366 days of 2024 hold about 12.4 lunations, so each kind appears 12 or 13 times
        // depending on where the year cuts in.
        EXPECT_GE(c, 12);
        EXPECT_LE(c, 13);
    }
}

TEST(Kalender, EntriesFallOnTheirDaysByKind) {
    Kalender kal;
    TTermin yearly = entry(kJaehrlich, day(1950, 5, 3));
    TTermin leap = entry(kJaehrlich, day(2000, 2, 29));
    TTermin span = entry(kMehrtaegig, day(2024, 12, 30), day(2025, 1, 2));
    TTermin colour = entry(kTagesfarbe, day(2024, 12, 30), day(2025, 1, 2));
    TTermin openTask = entry(kAufgabe, day(2024, 5, 3));
    TTermin dueTask = entry(kAufgabe, day(2024, 5, 3));
    // Only this flag separates the two tasks. The one without it falls on no day, although its
    // date is the same.
    dueTask.checkable = true;
    TTermin deleted = entry(kNormal, day(2024, 5, 3) + 0.5);
    deleted.del = 1;
    // A kind that is none of the known ones is kept in the list but falls on no day.
    TTermin odd = entry(7, day(2024, 5, 3));
    // Ends before it starts, so it covers no day, not even its own start or end.
    TTermin backwards = entry(kMehrtaegig, day(2024, 5, 4), day(2024, 5, 2));
    for (auto* t : {&yearly, &leap, &span, &colour, &openTask, &dueTask, &deleted, &odd, &backwards})
        kal.append(*t);

    EXPECT_EQ(entriesOn(kal, day(1920, 5, 3)).size(), 1u); // before the entry's own year too
    EXPECT_EQ(entriesOn(kal, day(2030, 5, 3)).size(), 1u);
    const auto may3 = entriesOn(kal, day(2024, 5, 3));
    ASSERT_EQ(may3.size(), 2u); // the due task and the yearly date
    // The order follows the sort keys, not the list positions: a task (70000) comes before a
    // yearly date (400000), although the yearly date was appended first.
    EXPECT_EQ(may3[0], &kal.at(5));
    EXPECT_EQ(may3[1], &kal.at(0));
    EXPECT_EQ(entriesOn(kal, day(2024, 2, 29)).size(), 1u);
    // In a year without 29 February the leap day entry is left out, neither pulled back to the
    // 28th nor moved on to 1 March.
    EXPECT_EQ(entriesOn(kal, day(2025, 2, 28)).size(), 0u);
    EXPECT_EQ(entriesOn(kal, day(2025, 3, 1)).size(), 0u);
    for (double d : {day(2024, 12, 30), day(2024, 12, 31), day(2025, 1, 1), day(2025, 1, 2)})
        EXPECT_EQ(entriesOn(kal, d).size(), 2u);
    EXPECT_EQ(entriesOn(kal, day(2025, 1, 3)).size(), 0u);
    EXPECT_EQ(entriesOn(kal, day(2024, 5, 2)).size(), 0u);
}

TEST(Kalender, DayFacts) {
    QTemporaryDir dir;
    // An empty file is enough: the day is recognised by the file name, and the upper case
    // extension has to be accepted too.
    QFile note(dir.filePath(QStringLiteral("2024-06-15.TXT")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    Kalender kal;
    kal.notes().scan(dir.path());
    const TTag* d = kal.getDay(day(2024, 6, 15) + 0.8);
    EXPECT_EQ(d->date, day(2024, 6, 15));
    // 31 + 29 + 31 + 30 + 31 days up to the end of May, plus 15, gives 167.
    EXPECT_EQ(d->jahrestag, 167);
    EXPECT_EQ(d->kalenderwoche, 24);
    EXPECT_TRUE(d->notizfileavailable);
    EXPECT_FALSE(d->feiertag);
    EXPECT_EQ(d->selectedTermin, -1);
    EXPECT_FALSE(kal.getDay(day(2024, 6, 16))->notizfileavailable);
    EXPECT_EQ(kal.getDay(day(2011, 1, 19))->mondphase, kVollmond);
}

TEST(Kalender, DaysAreBuiltOnceUntilCleared) {
    Kalender kal;
    kal.append(entry(kNormal, day(2024, 3, 5) + 0.5));
    TTag* first = kal.getDay(day(2024, 3, 5));
    EXPECT_EQ(kal.getDay(day(2024, 3, 5) + 0.9), first);
    EXPECT_EQ(kal.dayIndex().Count(), 1);
    kal.refill();
    EXPECT_EQ(kal.dayIndex().Count(), 0);
    // A change seen after the refill.
    kal.at(0).DatumZeit = day(2024, 3, 6);
    kal.clearDays();
    EXPECT_TRUE(kal.getDay(day(2024, 3, 5))->termine.empty());
    EXPECT_EQ(kal.getDay(day(2024, 3, 6))->termine.size(), 1u);
}

// The index must give exactly what the walk over all entries gives, order of equal keys included.
TEST(Kalender, IndexEqualsTheWalkOverRandomEntries) {
    // A fixed seed keeps a failure repeatable. Each further pick shifts all later draws, so adding
    // one changes the whole set of entries.
    std::mt19937 rng(20241220);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Kalender kal;
    const int base = static_cast<int>(day(2024, 1, 1));
    const int kinds[] = {0, 0, 0, 1, 2, 3, 4, 5, 10, 10, 7};
    for (int i = 0; i < 3000; ++i) {
        TTermin t;
        t.Typ = static_cast<std::uint8_t>(kinds[pick(0, 10)]);
        const int start = base + pick(-400, 400);
        t.DatumZeit = start + (pick(0, 2) ? pick(0, 1439) / 1440.0 : 0.0);
        // About a quarter of the entries land on 09:15 and share one sort key, which puts the
        // order of ties to the test.
        t.DatumZeit = pick(0, 3) ? t.DatumZeit : start + 9.25 / 24; // many equal keys
        // Ends range from two days before the start, where a span is empty, to 80000 days after
        // it, some 219 years.
        t.DatumZeitEnde = start + pick(-2, pick(0, 1) ? 20 : 80000);
        t.checkable = pick(0, 1);
        t.del = pick(0, 9) == 0;
        // The rules are drawn for every kind, not just for series, so they must have no effect
        // elsewhere. Their N may be 0, which gives no occurrence in the interval rules.
        t.STconfi = std::array{0, 1, 2, 1100, 2002, 3007, 1012}[static_cast<std::size_t>(pick(0, 6))];
        t.STconfiNumber = pick(0, 4);
        if (pick(0, 5) == 0)
            t.STException = QStringLiteral("-%1+%2").arg(dotDateText(start + 7), dotDateText(start + 3));
        kal.append(t);
    }
    // Starts lie within 400 days of base, so 50 further days are checked on both sides.
    for (int d = base - 450; d < base + 450; ++d)
        ASSERT_EQ(entriesOn(kal, d), walk(kal, d)) << dateKey(d).toStdString();
}

TEST(DayRange, LargestRangeOfTheSettings) {
    const DayRange r = DayRange::forMonths(day(2026, 12, 15), 240);
    const RowFill f = fillRows(r, {}, {});
    EXPECT_EQ(f.rows.size(), 7201);
    EXPECT_EQ(r.rowDay(7200) - r.rowDay(0), 7200);
    // A count the settings never let through gives no rows rather than a negative count.
    EXPECT_EQ(DayRange::forMonths(day(2026, 12, 15), -3).rowCount(), 1);
}

TEST(Kalender, EntriesDatedBeyondTheCalendarFallOnNoDay) {
    const double d = day(2026, 12, 24);
    const double beyond[] = {1e308,     -1e308, 1e15, -1e15, kLastCalendarDay + 1.0, kFirstCalendarDay - 1.0,
                             1e15 + 0.5};
    Kalender kal;
    TTermin plain = entry(kNormal, d + 0.5);
    plain.Text = QStringLiteral("plain");
    kal.append(plain);
    for (const double x : beyond) {
        for (const int typ : {kNormal, kJaehrlich, kFeiertag, kAufgabe}) {
            TTermin t = entry(typ, x);
            t.checkable = true;
            kal.append(t);
        }
        for (const int typ : {kMehrtaegig, kTagesfarbe}) {
            // Here and in the next line one end is an ordinary date, so a check of just the start
            // or just the end would let the entry through.
            kal.append(entry(typ, d, x)); // the end beyond
            kal.append(entry(typ, x, d)); // the start beyond
            // As plain numbers, d lies between these two ends for each x, yet the entry must not
            // fall on it.
            kal.append(entry(typ, -std::fabs(x), std::fabs(x)));
        }
        TTermin daily = entry(kSerie, x);
        // Names exactly the day d. A plus exception normally comes before the start check, but it
        // must not revive a series whose start is no calendar date.
        daily.STException = QStringLiteral("+2026.12.24");
        kal.append(daily);
        TTermin limited = entry(kSerie, d - 7, x);
        limited.checkable = true;
        kal.append(limited);
    }
    // Taken after the last append, so the comparison below shows that building days leaves the
    // stored dates untouched.
    std::vector<TTermin> before;
    for (int i = 0; i < kal.count(); ++i) before.push_back(kal.at(i));

    // The last two probes are no calendar dates themselves. They must still give a day object,
    // just an empty one.
    for (const double probe : {d, day(2026, 1, 1), day(2027, 1, 1), static_cast<double>(kFirstCalendarDay),
                               static_cast<double>(kLastCalendarDay), 1e308, -1e15}) {
        const TTag* tag = kal.getDay(probe);
        ASSERT_NE(tag, nullptr);
        const std::vector<TTermin*> expected =
            probe == d ? std::vector<TTermin*>{&kal.at(0)} : std::vector<TTermin*>{};
        EXPECT_EQ(tag->termine, expected) << probe;
        // Starts at 1 because entry 0 is the plain one that does fall on d. This asks fallsOn
        // directly, so a mistake there cannot hide behind the index.
        for (int i = 1; i < kal.count(); ++i)
            EXPECT_FALSE(Kalender::fallsOn(kal.at(i), wholeDay(probe))) << i << " on " << probe;
    }
    for (int i = 0; i < kal.count(); ++i) {
        const TTermin& t = kal.at(i);
        // Kept as they were, with texts and sort keys that do not overflow.
        EXPECT_EQ(t.DatumZeit, before[static_cast<std::size_t>(i)].DatumZeit) << i;
        EXPECT_EQ(t.DatumZeitEnde, before[static_cast<std::size_t>(i)].DatumZeitEnde) << i;
        EXPECT_GT(t.dayOrderKey(), 0) << i;
        EXPECT_FALSE(t.toString().isEmpty()) << i;
    }
}
