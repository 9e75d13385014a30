/*
 * Checks how entries move between a calendar, an export list and an import list. The fixture's
 * calendar, clock and filter are built afresh for each test, which fills the calendar and then the
 * lists. An export list is read back by looking its rows up in the calendar again, so changes made
 * to the calendar after adding show in the result. An import list works the other way: rows are
 * appended, marked ones are copied into the calendar, and the list is emptied.
 */
#include "exchange/transfer.h"

#include "support/dates.h"
#include "support/entries.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

using test::day;
using test::dayNumber;

// The clock is declared before the calendar because members are initialised in that order and the
// calendar is constructed from the clock.
class TransferTest : public ::testing::Test {
protected:
    // Returns a reference to the entry inside the calendar, so a test can set further fields such
    // as the end date after adding. The last argument is the category that the filter switches act
    // on.
    TTermin& add(int typ, double start, const QString& text, int k = 0) {
        return test::addEntry(kal, typ, start, text, k);
    }
    // Turns rows into readable names. A row whose entry can no longer be found resolves to a null
    // pointer and becomes "-", so it still takes its place in the comparison.
    QStringList ids(const ExportList& list) const {
        QStringList out;
        for (const TTermin* t : list.resolve(kal)) out << (t ? t->Text : QStringLiteral("-"));
        return out;
    }

    FixedClock clock{test::noon(2026, 12, 21)};
    Kalender kal{clock};
    FilterState filter;
};

} // namespace

TEST_F(TransferTest, FiltersPickTheirKindsAndSkipDeletedEntries) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("Termin"));
    add(kJaehrlich, day(1980, 5, 4), QStringLiteral("Geburtstag"));
    add(kAufgabe, 0, QStringLiteral("Aufgabe"));
    add(kSerie, day(2026, 1, 5), QStringLiteral("Serie"));
    add(kTagesfarbe, day(2026, 12, 2), QStringLiteral("Farbe")).DatumZeitEnde = day(2026, 12, 3);
    add(kMehrtaegig, day(2026, 12, 4), QStringLiteral("Urlaub")).DatumZeitEnde = day(2026, 12, 9);
    add(kFeiertag, day(2026, 12, 24), QStringLiteral("Fest"), 2);
    // Marked as deleted, so it must be missing from both All and Yearly although its kind would
    // match.
    add(kJaehrlich, day(1990, 1, 1), QStringLiteral("weg")).del = 1;
    filter.ShowG = false; // hides category 2

    // One filter with the texts it must pick, in the order the entries were added. "Fest" has
    // category 2, so it appears under All, which ignores the switches, but not under
    // CurrentConfiguration.
    struct Case {
        ExportFilter f;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {ExportFilter::All, {"Termin", "Geburtstag", "Aufgabe", "Serie", "Farbe", "Urlaub", "Fest"}},
        {ExportFilter::Yearly, {"Geburtstag"}},
        {ExportFilter::Tasks, {"Aufgabe"}},
        {ExportFilter::Series, {"Serie"}},
        {ExportFilter::DayColours, {"Farbe"}},
        {ExportFilter::MultiDay, {"Urlaub"}},
        {ExportFilter::CurrentConfiguration, {"Termin", "Geburtstag", "Aufgabe", "Serie", "Farbe", "Urlaub"}},
    };
    for (const Case& c : cases) {
        // A fresh list per case keeps the rows of one filter out of the next comparison.
        ExportList list;
        EXPECT_EQ(appendByFilter(list, kal, c.f, filter), c.expected.size()) << static_cast<int>(c.f);
        EXPECT_EQ(ids(list), c.expected) << static_cast<int>(c.f);
    }
}

// Filter runs do not look for rows already present, unlike the marked range below: two entries
// appended twice make four rows, and the entries to write repeat as well.
TEST_F(TransferTest, AFilterRunTwiceListsEveryEntryTwice) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    add(kNormal, day(2026, 12, 2), QStringLiteral("b"));
    ExportList list;
    appendByFilter(list, kal, ExportFilter::All, filter);
    appendByFilter(list, kal, ExportFilter::All, filter);
    EXPECT_EQ(ids(list), QStringList({"a", "b", "a", "b"}));
    EXPECT_EQ(list.entries(kal).size(), 4u);
}

TEST_F(TransferTest, MarkedRangeAddsEachShownEntryOnceInRowOrder) {
    add(kNormal, day(2026, 12, 2), QStringLiteral("zwei"));
    add(kNormal, day(2026, 12, 1), QStringLiteral("eins"));
    // Covers both marked days but must be listed once, so the result is three rows and not four.
    // It stands under its first day, before "zwei".
    add(kMehrtaegig, day(2026, 12, 1), QStringLiteral("Urlaub")).DatumZeitEnde = day(2026, 12, 2);
    add(kNormal, day(2026, 12, 1), QStringLiteral("versteckt"), 1);
    add(kNormal, day(2026, 12, 3), QStringLiteral("drei, nicht markiert"));
    // Hides category 1, which takes out "versteckt" although its day is marked.
    filter.ShowR = false;
    const std::vector<int> days = {dayNumber(2026, 12, 1), dayNumber(2026, 12, 2)};

    ExportList list;
    EXPECT_EQ(appendMarkedRange(list, kal, days, filter), 3);
    EXPECT_EQ(ids(list), QStringList({"eins", "Urlaub", "zwei"}));
    // A second run finds its entries listed already, adds nothing and reports 0.
    EXPECT_EQ(appendMarkedRange(list, kal, days, filter), 0);
    EXPECT_EQ(list.size(), 3);
}

TEST_F(TransferTest, MarkedRangeSkipsWhatAnotherCommandListedAlready) {
    // The reference is used after another entry has been added, so the test relies on entries
    // staying where they are while the calendar grows.
    TTermin& a = add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    add(kNormal, day(2026, 12, 1), QStringLiteral("b"));
    ExportList list;
    list.add(kal, a);
    // The day holds "a" and "b", but "a" came in through a direct add, so "b" is the one row
    // appended.
    appendMarkedRange(list, kal, {dayNumber(2026, 12, 1)}, filter);
    EXPECT_EQ(ids(list), QStringList({"a", "b"}));
}

TEST_F(TransferTest, ItemsFollowTheirEntriesWhenEarlierOnesLeaveTheList) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    add(kNormal, day(2026, 12, 2), QStringLiteral("b"));
    add(kNormal, day(2026, 12, 3), QStringLiteral("c"));
    ExportList list;
    // Positions count from 0, so these two calls list "b" and "c". After the first entry is erased
    // they sit at 0 and 1; rows remembered as the bare positions 1 and 2 would then show "c" and
    // nothing.
    list.add(kal, 1);
    list.add(kal, 2);
    // A merge that drops the first entry, as a save does when another writer removed it.
    TerminListe all = kal.releaseAll();
    all.erase(all.begin());
    kal.replaceAll(std::move(all));
    EXPECT_EQ(ids(list), QStringList({"b", "c"}));
    EXPECT_EQ(list.rowTexts(kal).at(0), kal.at(0).toString());
}

TEST_F(TransferTest, AGoneOrDeletedEntryIsAnEmptyRowAndIsNotWritten) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    add(kNormal, day(2026, 12, 2), QStringLiteral("b"));
    add(kNormal, day(2026, 12, 3), QStringLiteral("c"));
    ExportList list;
    appendByFilter(list, kal, ExportFilter::All, filter);
    // Two ways to lose an entry: "a" stays in the calendar with its deleted mark, while "c" is
    // taken out altogether below. Both must look the same in the list.
    kal.at(0).del = 1;
    TerminListe all = kal.releaseAll();
    all.pop_back();
    kal.replaceAll(std::move(all));

    // Lost rows stay as empty texts so that the row numbers of the others do not shift, yet they
    // are left out of the entries to write.
    EXPECT_EQ(list.rowTexts(kal), QStringList({QString(), kal.at(1).toString(), QString()}));
    const std::vector<TTermin> written = list.entries(kal);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].Text, QStringLiteral("b"));
    // Each row ends in a line break, even an empty one. Empty, "b", empty therefore gives a break,
    // the text of "b" and two breaks.
    EXPECT_EQ(list.clipboardText(kal),
              QStringLiteral("\r\n") + kal.at(1).toString() + QStringLiteral("\r\n\r\n"));
}

TEST_F(TransferTest, SharedIdentifiersStillNameTheEntryThatWasAdded) {
    TTermin& a = add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    TTermin& b = add(kNormal, day(2026, 12, 2), QStringLiteral("b"));
    // With equal identifiers a lookup by identifier alone would give the same entry for both rows.
    // Adding "b" before "a" makes such a mix-up visible in the order.
    b.TUID = a.TUID;
    ExportList list;
    list.add(kal, b);
    list.add(kal, a);
    EXPECT_EQ(ids(list), QStringList({"b", "a"}));
}

TEST_F(TransferTest, RemovingMarkedRowsKeepsTheOthersInOrder) {
    for (const char* t : {"a", "b", "c", "d"}) add(kNormal, day(2026, 12, 1), QString::fromLatin1(t));
    ExportList list;
    appendByFilter(list, kal, ExportFilter::All, filter);
    // Rows may come unsorted, repeated or out of range. Rows 3 and 1 go, the second 1 has no
    // further effect, and 7 and -1 are ignored, which leaves "a" and "c". Removing row 1 twice
    // would also take "c".
    list.remove({3, 1, 1, 7, -1});
    EXPECT_EQ(ids(list), QStringList({"a", "c"}));
}

TEST_F(TransferTest, AddingOutsideTheEntryListAddsNothing) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    ExportList list;
    list.add(kal, -1);
    // With one entry the valid position is 0, so 1 lies just past the end. The loose entry below
    // was never part of the calendar and is refused too.
    list.add(kal, 1);
    TTermin loose;
    list.add(kal, loose);
    EXPECT_TRUE(list.empty());
}

TEST_F(TransferTest, ImportingOneFileTwiceGivesFreshIdentifiersAndRevisionZero) {
    std::vector<TTermin> file;
    for (const char* text : {"eins", "zwei"}) {
        // Takes an identifier from the calendar without adding the entry to it, as the count of 4
        // after two imports of two entries confirms.
        TTermin t = kal.newTermin();
        t.Text = QString::fromLatin1(text);
        t.Rev = 17;
        file.push_back(t);
    }
    ImportList list;
    list.append(file);
    // An empty selection means all rows. The import also empties the list, so the same file has to
    // be appended again for the second round.
    EXPECT_EQ(importEntries(list, {}, kal), 2);
    EXPECT_TRUE(list.empty());
    list.append(file);
    EXPECT_EQ(importEntries(list, {}, kal), 2);
    ASSERT_EQ(kal.count(), 4);
    // The first import keeps the file's identifiers; the second needs new ones.
    EXPECT_EQ(kal.at(0).TUID, file[0].TUID);
    QStringList seen;
    for (int i = 0; i < kal.count(); ++i) {
        // The revision 17 from the file must not survive; imported entries start at 0.
        EXPECT_EQ(kal.at(i).Rev, 0);
        EXPECT_FALSE(seen.contains(kal.at(i).TUID));
        seen << kal.at(i).TUID;
    }
    EXPECT_EQ(kal.at(2).Text, QStringLiteral("eins"));
}

TEST_F(TransferTest, ImportTakesTheMarkedRowsInListOrderAndDropsTheRest) {
    ImportList list;
    std::vector<TTermin> read;
    for (const char* text : {"a", "b", "c", "d"}) {
        TTermin t = kal.newTermin();
        t.Text = QString::fromLatin1(text);
        read.push_back(t);
    }
    list.append(read);
    // Appending does not look for duplicates, so "a" is in the list twice and the size is 5.
    list.append({read[0]});
    EXPECT_EQ(list.size(), 5);
    // Rows 1 and 3 are taken in list order, not in the order of marking. The repeated 1 counts
    // once and 9 is out of range, so 2 entries arrive, and the unmarked rows are dropped with the
    // list.
    EXPECT_EQ(importEntries(list, {3, 1, 9, 1}, kal), 2);
    ASSERT_EQ(kal.count(), 2);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("b"));
    EXPECT_EQ(kal.at(1).Text, QStringLiteral("d"));
    EXPECT_TRUE(list.empty());
}

TEST(ImportFileFromArguments, KeepsTheLetterCaseOfTheFirstZef6Argument) {
    // The ending is matched without regard to letter case, but the path must come back unchanged,
    // since file names on Linux are case-sensitive. The later match is not used.
    EXPECT_EQ(importFileFromArguments({"autorun", "/home/Anna/Termine.ZEF6", "/tmp/b.zef6"}),
              QStringLiteral("/home/Anna/Termine.ZEF6"));
    // The ending must be complete: ".zef" does not count as ".zef6", and no match gives an empty
    // string.
    EXPECT_EQ(importFileFromArguments({"autorun", "Termine.zef"}), QString());
}
