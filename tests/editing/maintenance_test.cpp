// Deleting old entries before the cut-off and deleting all, with and without synchronisation.
#include "editing/maintenance.h"

#include <QDate>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// A fixed date keeps every case independent of the day the tests run. Subtracting 1440 days from
// it, for instance, gives 11.01.2023 on any machine.
const QDate kToday(2026, 12, 21);

double daysAgo(int n) { return toDouble(kToday.addDays(-n)); }

// Appends one entry and hands back a reference into the calendar. Callers that still set Rev or
// del do so before the next add, so the reference never has to outlive another append. The text is
// numbered from the count before appending: e0, e1 and so on.
TTermin& add(Kalender& kal, int typ, double from, double to = 0, bool checkable = false) {
    TTermin t = kal.newTermin();
    t.Typ = static_cast<std::uint8_t>(typ);
    t.DatumZeit = from;
    t.DatumZeitEnde = to;
    t.checkable = checkable;
    t.Text = QStringLiteral("e%1").arg(kal.count());
    return kal.append(std::move(t));
}

TEST(DeleteOldEntries, CutOffByKind) {
    Kalender kal;
    const double now = toDouble(kToday) + 14.0 / 24; // 14:00
    struct Case {
        int typ;
        double from, to;
        bool checkable, deleted;
    } cases[] = {
        {kNormal, daysAgo(1441), 0, false, true},
        {kNormal, daysAgo(1439), 0, false, false},
        {kJaehrlich, daysAgo(30000), 0, false, false}, // yearly dates of any age stay
        {kFeiertag, daysAgo(2000), 0, false, true},
        {kMehrtaegig, daysAgo(2000), daysAgo(1439), false, false}, // judged by its end
        {kMehrtaegig, daysAgo(2000), daysAgo(1441), false, true},
        {kTagesfarbe, daysAgo(2000), daysAgo(1441), false, true},
        {kSerie, daysAgo(3000), daysAgo(1441), true, true},
        {kSerie, daysAgo(3000), daysAgo(1441), false, false}, // unlimited series stay
        {kAufgabe, daysAgo(1441), 0, true, true},
        {kAufgabe, daysAgo(1441), 0, false, false},
    };
    for (const Case& c : cases) add(kal, c.typ, c.from, c.to, c.checkable);
    // A month counts as 30 days, so 48 months put the cut at 1440 days: the entry 1441 days old
    // goes and the one 1439 days old stays. Planning only collects indexes; nothing is removed
    // until deleteEntries.
    const OldEntriesPlan plan = planDeleteOldEntries(kal, now, 48, false);
    // Entries were added in table order, so a row's position is also its calendar index, and the
    // plan has to list them in ascending order.
    std::vector<int> expected;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        if (cases[i].deleted) expected.push_back(i);
    EXPECT_EQ(plan.indexes, expected);
    EXPECT_EQ(plan.question(),
              QString::fromUtf8("Es wurden 6 passende Termine vor dem %1 gefunden.\r\nWollen Sie diese "
                                "Termine wirklich löschen?")
                  .arg(kToday.addDays(-1440).toString(QStringLiteral("dd.MM.yyyy"))));

    // The indexes refer to the calendar before any removal, so removing one entry must not shift
    // the others off target. 11 entries less 6 leave 5, in their old order: former index 1 becomes
    // 0 and 2 becomes 1.
    deleteEntries(kal, plan.indexes, false);
    ASSERT_EQ(kal.count(), 5);
    for (int i = 0; i < kal.count(); ++i) EXPECT_FALSE(kal.at(i).isDeleted());
    EXPECT_EQ(kal.at(0).DatumZeit, daysAgo(1439));
    EXPECT_EQ(kal.at(1).Typ, kJaehrlich);
}

TEST(DeleteOldEntries, NoneFoundNamesTheCut) {
    Kalender kal;
    add(kal, kNormal, daysAgo(10));
    const OldEntriesPlan plan = planDeleteOldEntries(kal, toDouble(kToday), 1, false);
    EXPECT_EQ(plan.count(), 0);
    EXPECT_EQ(plan.noneMessage(), QStringLiteral("Es wurden keine passenden Termine vor dem %1 gefunden.")
                                      .arg(kToday.addDays(-30).toString(QStringLiteral("dd.MM.yyyy"))));
}

TEST(DeleteOldEntries, WithSyncTheyAreMarkedSoTheServerLearnsOfIt) {
    Kalender kal;
    TTermin& old = add(kal, kNormal, daysAgo(400));
    // A nonzero value makes the reset to 0 visible when the entry is marked.
    old.Rev = 7; // known to the server
    TTermin& gone = add(kal, kNormal, daysAgo(400));
    gone.del = 1;
    add(kal, kNormal, daysAgo(1));
    // 12 months are 360 days, so both entries of 400 days are old enough and only the del mark
    // separates them.
    const OldEntriesPlan plan = planDeleteOldEntries(kal, toDouble(kToday), 12, true);
    EXPECT_EQ(plan.indexes, std::vector<int>{0}); // the one marked already is left out
    deleteEntries(kal, plan.indexes, true);
    ASSERT_EQ(kal.count(), 3);
    EXPECT_TRUE(kal.at(0).isDeleted());
    EXPECT_EQ(kal.at(0).Rev, 0);
    EXPECT_FALSE(kal.at(2).isDeleted());
}

TEST(DeleteAllEntries, EmptiesOrMarksEverything) {
    Kalender kal;
    add(kal, kNormal, daysAgo(1));
    add(kal, kAufgabe, daysAgo(1));
    EXPECT_EQ(
        deleteAllQuestion(kal.count()),
        QString::fromUtf8("Derzeit sind 2 Termine und Aufgaben gespeichert.\r\nWollen Sie diese Termine und "
                          "Aufgaben wirklich ALLE löschen?"));
    Kalender synced;
    add(synced, kNormal, daysAgo(1));
    // With synchronisation the entry stays in the calendar as a marked one, so the count is still
    // 1.
    deleteAllEntries(synced, true);
    EXPECT_EQ(synced.count(), 1);
    EXPECT_TRUE(synced.at(0).isDeleted());
    deleteAllEntries(kal, false);
    EXPECT_EQ(kal.count(), 0);
}

} // namespace
