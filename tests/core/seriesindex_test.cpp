// The day lists built through the entry index against the plain walk over the entry list, over random
// stores and random changes between the questions: every way the list changes must reach the index.
#include "core/kalender.h"
#include "core/series.h"
#include "support/dates.h"
#include "support/randomentries.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;

namespace {

using zf::test::day;
using zf::test::RandomEntries;
using zf::test::walkDay;

// Days around the entries, the edges of the calendar and a few beyond it.
std::vector<int> probeDays(RandomEntries& r, int base) {
    std::vector<int> days;
    for (int i = 0; i < 120; ++i) days.push_back(base + r.pick(-700, 2700));
    for (int d = base - 3; d < base + 40; ++d) days.push_back(d);
    for (const int d : {kFirstCalendarDay, kFirstCalendarDay + 1, kLastCalendarDay, kLastCalendarDay - 1,
                        kLastCalendarDay + 1, kFirstCalendarDay - 1, kLastCalendarDay + 400})
        days.push_back(d);
    return days;
}

void expectSameDays(Kalender& kal, const std::vector<int>& days, int round) {
    for (const int d : days)
        ASSERT_EQ(kal.getDay(d)->termine, walkDay(kal, d)) << "round " << round << ", day " << d;
}

} // namespace

TEST(SeriesIndex, DayListsEqualThePlainWalkThroughEveryChange) {
    const int base = static_cast<int>(day(2025, 3, 1));
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        RandomEntries r(seed, base);
        Kalender kal;
        for (int i = 0; i < 600; ++i) kal.append(r.any());
        for (int round = 0; round < 14; ++round) {
            expectSameDays(kal, probeDays(r, base), round);
            switch (round % 7) {
            case 0: // new entries
                for (int i = 0; i < 30; ++i) kal.append(r.any());
                break;
            case 1: { // edits in place, as the editor and the day list make them
                for (int i = 0; i < 40; ++i) {
                    TTermin& t = kal.at(r.pick(0, kal.count() - 1));
                    switch (r.pick(0, 5)) {
                    case 0: t.DatumZeit += r.pick(-20, 20); break;
                    case 1: t.DatumZeitEnde += r.pick(-20, 60); break;
                    case 2:
                        t.STException += (r.pick(0, 1) ? u'-' : u'+') + dotDateText(base + r.pick(-30, 90));
                        break;
                    case 3: t.checkable = !t.checkable; break;
                    case 4: t.STconfiNumber = r.pick(0, 5); break;
                    default: t.STconfi = r.series(base).STconfi; break;
                    }
                }
                kal.clearDays();
                break;
            }
            case 2: // deletions
                for (int i = 0; i < 25; ++i) kal.at(r.pick(0, kal.count() - 1)).del = 1;
                kal.refill();
                break;
            case 3: { // a merge hands the list out and back, changed
                TerminListe list = kal.releaseAll();
                for (int i = 0; i < 20; ++i)
                    *list[static_cast<std::size_t>(r.pick(0, int(list.size()) - 1))] = r.any();
                std::reverse(list.begin(), list.end());
                kal.replaceAll(std::move(list));
                break;
            }
            case 4: { // a reload: a new list
                TerminListe list;
                for (int i = 0; i < 500; ++i) list.push_back(std::make_unique<TTermin>(r.any()));
                kal.replaceAll(std::move(list));
                break;
            }
            case 5: // the region changes: every day anew
                kal.setRegion(r.pick(0, 3));
                break;
            default: // an entry deleted for good (the maintenance's removal) by a new list without it
            {
                TerminListe list = kal.releaseAll();
                list.erase(list.begin() + r.pick(0, int(list.size()) - 1));
                kal.replaceAll(std::move(list));
                break;
            }
            }
        }
    }
}

// Series only, so that every day asks many of them: ranges, rules and exceptions decide alone.
TEST(SeriesIndex, ManySeriesOverTenYears) {
    const int base = static_cast<int>(day(2026, 1, 1));
    RandomEntries r(77, base);
    Kalender kal;
    for (int i = 0; i < 400; ++i) kal.append(r.series(base + r.pick(-1000, 2000)));
    for (int d = base - 1100; d < base + 2600; d += 1 + r.pick(0, 2))
        ASSERT_EQ(kal.getDay(d)->termine, walkDay(kal, d)) << d;
}

TEST(SeriesExceptions, DaysOfTheTokensAPlusWinning) {
    const int d5 = static_cast<int>(day(2024, 3, 5)), d6 = static_cast<int>(day(2024, 3, 6));
    using V = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(exceptionDays(u"-2024.03.05+2024.03.06"), (V{{d5, false}, {d6, true}}));
    EXPECT_EQ(exceptionDays(u"-2024.03.05+2024.03.05-2024.03.05"), (V{{d5, true}}));
    // Not dates of the calendar, or no sign in front: nothing.
    EXPECT_EQ(exceptionDays(u"+2024.02.30-0000.01.01 2024.03.05+2024-03-05+2024.3.05"), V{});
    // A date written right after another's text still has its sign.
    EXPECT_EQ(exceptionDays(u"x+-2024.03.05"), (V{{d5, false}}));
    EXPECT_EQ(exceptionDays(u"+2024.03.057"), (V{{d5, true}}));
}

// What a reader passes over for a range of days falls on none of them.
TEST(Kalender, MayFallWithinKeepsEveryEntryOfTheRange) {
    const int base = static_cast<int>(day(2024, 2, 1));
    RandomEntries r(99, base);
    for (int i = 0; i < 4000; ++i) {
        const TTermin t = r.any();
        const int first = base + r.pick(-600, 600);
        const int last = first + r.pick(0, r.pick(0, 1) ? 20 : 400);
        if (Kalender::mayFallWithin(t, first, last)) continue;
        for (int d = first; d <= last; ++d)
            ASSERT_FALSE(t.del != 1 && Kalender::fallsOn(t, d))
                << i << " kind " << int(t.Typ) << " on " << d << " of " << first << "-" << last;
    }
}
