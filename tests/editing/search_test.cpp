/*
 * Checks the text search over a loaded calendar and its note files: when a needle matches, which
 * entries are looked at, how hits are grouped by day, and how results are counted and copied as
 * text. The fixture holds one calendar and one temporary directory; a test fills them through
 * add() and note(), and find() then searches both, listing the directory afresh on each call.
 * Results are compared by day number, the whole-day count that dayNumber() gives for a date. The
 * stepped SearchJob is measured against find(), so the search in one go is its yardstick.
 */
#include "editing/search.h"

#include "core/datetime.h"
#include "support/dates.h"
#include "support/entries.h"
#include "testfiles.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;
using zf::test::addEntry;
using zf::test::dayNumber;

namespace {

struct MatchCase {
    const char* needle;
    const char* text;
    // True makes letter case count: "arzt" then misses "ARZT".
    bool matchCase;
    bool found;
};

class Matching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Matching, ByTheRule) {
    const MatchCase& c = GetParam();
    const TextMatcher m(QString::fromUtf8(c.needle), c.matchCase);
    EXPECT_EQ(m.matches(QString::fromUtf8(c.text)), c.found) << c.needle << " in " << c.text;
}

// Folding goes character by character, so "ß" and "ss" never meet, while the capital "ẞ" does
// match "ß". An empty needle finds nothing, not even in an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, Matching,
    ::testing::Values(MatchCase{"arzt", "Zahnarzt", false, true}, MatchCase{"arzt", "ARZT um 9", false, true},
                      MatchCase{"ARZT", "beim arzt", false, true}, MatchCase{"arzt", "ARZT", true, false},
                      MatchCase{"Arzt", "Arzt", true, true}, MatchCase{"müller", "Herr MÜLLER", false, true},
                      MatchCase{"ÄÖÜ", "äöü", false, true}, MatchCase{"müller", "MÜLLER", true, false},
                      MatchCase{"straße", "STRASSE", false, false},
                      MatchCase{"strasse", "Straße", false, false},
                      MatchCase{"straße", "Hauptstraße", false, true},
                      MatchCase{"STRAẞE", "straße", false, true}, MatchCase{"josé", "JOSÉ", false, true},
                      MatchCase{"JOSÉ", "josé", true, false}, MatchCase{"ελένη", "ΕΛΈΝΗ", false, true},
                      MatchCase{"𐐨", "𐐀", false, true}, MatchCase{"", "irgendwas", false, false},
                      MatchCase{"", "", true, false}, MatchCase{"lange suche", "lange", false, false},
                      MatchCase{"a", "", false, false}));

// Ordinary upper-casing would turn "ß" into "SS" and lengthen the text; folded here, "Straße"
// keeps its six characters.
TEST(FoldCase, KeepsSharpSAndLength) {
    EXPECT_EQ(foldCase(u"Straße MÜLLER José"), QStringLiteral("straße müller josé"));
    EXPECT_EQ(foldCase(u"ẞ"), QStringLiteral("ß"));
}

class SearchTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no note is written below an
    // invalid path.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // Hands back the entry inside the calendar, so a test can set further fields after the
    // insertion.
    TTermin& add(int typ, int y, int m, int d, const QString& text) {
        return addEntry(kal, typ, zf::test::day(y, m, d), text);
    }
    // The name is built from the ISO date, the form noteFileDay() reads back. The bytes are passed
    // on as given, so a test writes its own \r\n.
    void note(int y, int m, int d, const QByteArray& bytes) {
        zf::test::writeFile(QDir(tmp.path()).filePath(isoDateText(zf::test::day(y, m, d)) + ".txt"), bytes);
    }
    // The note files are handed over on every call, so whether notes are searched depends on
    // o.notes alone. The default options include them.
    std::vector<SearchHit> find(const QString& text, const SearchOptions& o = {}) {
        return searchDays(kal, text, o, noteFiles(tmp.path()));
    }
    static std::vector<int> days(const std::vector<SearchHit>& h) {
        std::vector<int> out;
        for (const SearchHit& x : h) out.push_back(x.day);
        return out;
    }
    Kalender kal;
    QTemporaryDir tmp;
};

TEST_F(SearchTest, EachKindOnlyWithItsBox) {
    add(kNormal, 2026, 3, 1, "Treffen A");
    add(kJaehrlich, 1990, 3, 2, "Treffen B");
    TTermin& span = add(kMehrtaegig, 2026, 3, 3, "Treffen C");
    span.DatumZeitEnde = zf::test::day(2026, 3, 9);
    add(kFeiertag, 2026, 3, 4, "Treffen D");
    add(kSerie, 2026, 3, 5, "Treffen E");
    TTermin& colour = add(kTagesfarbe, 2026, 3, 6, "Treffen F");
    colour.DatumZeitEnde = colour.DatumZeit;
    add(kAufgabe, 2026, 3, 7, "Treffen G").checkable = true;
    add(kAufgabe, 2026, 3, 8, "Treffen H"); // no due date: never
    // Deleted, so 9 March must stay out, although it is also the last day of the span above.
    add(kNormal, 2026, 3, 9, "Treffen I").del = 1;

    // These two days have no box in the table below, so they stay expected in every round.
    const int alwaysF = dayNumber(2026, 3, 6), alwaysG = dayNumber(2026, 3, 7);
    struct Case {
        // A pointer to member lets one loop switch off a different box in each round.
        bool SearchOptions::*off;
        int missing;
    };
    const Case cases[] = {{&SearchOptions::appointments, dayNumber(2026, 3, 1)},
                          {&SearchOptions::yearly, dayNumber(1990, 3, 2)},
                          {&SearchOptions::multiDay, dayNumber(2026, 3, 3)},
                          {&SearchOptions::holidays, dayNumber(2026, 3, 4)},
                          {&SearchOptions::series, dayNumber(2026, 3, 5)}};
    // An entry is found on its own stored date only: the span from 3 to 9 March gives just 3
    // March, and the yearly entry gives 1990, not a later anniversary.
    const std::vector<int> all = {dayNumber(1990, 3, 2),
                                  dayNumber(2026, 3, 1),
                                  dayNumber(2026, 3, 3),
                                  dayNumber(2026, 3, 4),
                                  dayNumber(2026, 3, 5),
                                  alwaysF,
                                  alwaysG};
    EXPECT_EQ(days(find("treffen")), all);
    for (const Case& c : cases) {
        SearchOptions o;
        o.*(c.off) = false;
        std::vector<int> expected = all;
        // Removing by value is enough because each kind was put on a day of its own.
        std::erase(expected, c.missing);
        EXPECT_EQ(days(find("treffen", o)), expected) << c.missing;
    }
}

TEST_F(SearchTest, LinksAreNotSearched) {
    TTermin& t = add(kNormal, 2026, 3, 1, "Zahnarzt");
    // The needle occurs in the link only, so a hit could come from nowhere else.
    t.Links = QStringLiteral("/home/anna/Rechnung.pdf");
    EXPECT_TRUE(find("rechnung").empty());
    EXPECT_EQ(find("zahn").size(), 1u);
}

// List order beats time of day: the 18:00 entry was added first and is named as the find, although
// the 06:00 entry comes earlier that day. The April entry is added last, yet its day leads the
// results.
TEST_F(SearchTest, OneRowPerDayWithTheFirstEntryInListOrder) {
    add(kNormal, 2026, 5, 2, "Arzt spät").DatumZeit += 0.75;
    // This reference is used again after two more entries are added, so entries must keep their
    // place in memory while the list grows.
    const TTermin& first = kal.at(0);
    add(kNormal, 2026, 5, 2, "ARZT früh").DatumZeit += 0.25;
    add(kNormal, 2026, 4, 1, "Arzt April");
    const auto hits = find("arzt");
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].day, dayNumber(2026, 4, 1)); // ascending dates
    EXPECT_EQ(hits[1].foundEntry, 0);
    EXPECT_EQ(hits[1].foundTuid, first.TUID);
    EXPECT_EQ(hits[1].entries, (std::vector<int>{0, 1}));
}

TEST_F(SearchTest, NotesOnlyWithTheirBox) {
    add(kNormal, 2026, 6, 1, "Friseur");
    note(2026, 6, 1, "Friseur anrufen\r\nsonst nichts\r\n");
    note(2026, 6, 2, "Einkauf\r\nFRISEUR bezahlen\r\n");
    note(2026, 6, 3, "nichts\r\n");
    // These three files contain the needle, but their names give no date, so they must add no day.
    // "MeineHilfe" is exactly as long as an ISO date, so length alone must not decide.
    zf::test::writeFile(QDir(tmp.path()).filePath("Todo.txt"), "Friseur\r\n");
    zf::test::writeFile(QDir(tmp.path()).filePath("2026-02-30.txt"), "Friseur\r\n");
    zf::test::writeFile(QDir(tmp.path()).filePath("MeineHilfe.txt"), "Friseur\r\n");

    auto hits = find("friseur");
    ASSERT_EQ(hits.size(), 2u);
    // The day with both keeps its entry.
    EXPECT_EQ(hits[0].foundEntry, 0);
    // Only the matching lines of a note are kept, without their line ends.
    EXPECT_EQ(hits[0].noteLines, QStringList{"Friseur anrufen"});
    EXPECT_EQ(hits[1].day, dayNumber(2026, 6, 2));
    // A day found through its note alone carries -1 and an empty TUID, so foundEntry must be
    // checked before it is used as an index.
    EXPECT_EQ(hits[1].foundEntry, -1);
    EXPECT_TRUE(hits[1].foundTuid.isEmpty());
    EXPECT_EQ(hits[1].noteLines, QStringList{"FRISEUR bezahlen"});

    SearchOptions noNotes;
    noNotes.notes = false;
    hits = find("friseur", noNotes);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits[0].noteLines.isEmpty());

    SearchOptions exact;
    exact.matchCase = true;
    // With case counting, the entry and the first note, both "Friseur", drop out.
    EXPECT_EQ(days(find("FRISEUR", exact)), std::vector<int>{dayNumber(2026, 6, 2)});
}

TEST_F(SearchTest, SteppedJobFindsWhatTheWholeSearchFinds) {
    // Every third entry is "Chor", which puts 17 of them on 17 different January days. With the
    // five odd-numbered notes in February the whole search has 22 hits.
    for (int i = 0; i < 50; ++i) add(kNormal, 2026, 1, 1 + i % 28, i % 3 ? "Sport" : "Chor");
    for (int d = 1; d <= 9; ++d) note(2026, 2, d, d % 2 ? "Chor\r\n" : "x\r\n");
    SearchJob job(kal, QStringLiteral("chor"), {}, noteFiles(tmp.path()));
    int steps = 0, last = -1;
    // step() returns true once the job is done, so the loop counts only the calls that leave work
    // over. Progress may stand still between calls but must not fall back.
    while (!job.step(7, 2)) {
        EXPECT_GE(job.percent(), last);
        last = job.percent();
        ++steps;
    }
    EXPECT_EQ(job.percent(), 100);
    // Guards the comparison below: a job that did everything in its first call would prove nothing
    // about stepping.
    EXPECT_GT(steps, 8);
    const auto whole = find("chor");
    const auto stepped = job.results();
    ASSERT_EQ(stepped.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(stepped[i].day, whole[i].day);
        EXPECT_EQ(stepped[i].entries, whole[i].entries);
        EXPECT_EQ(stepped[i].noteLines, whole[i].noteLines);
    }
    // A job stopped half way has what it found so far.
    SearchJob half(kal, QStringLiteral("chor"), {}, noteFiles(tmp.path()));
    EXPECT_FALSE(half.step(10, 0));
    EXPECT_LT(half.results().size(), whole.size());
}

TEST(NoteFileNames, DatesOfTheirCharacters) {
    struct Case {
        const char* name;
        int day; // 0: none
    };
    // The name is read by fixed places: "2026-1-015.txt" has the right length but a dash out of
    // place, and a sign does not pass for a digit. The place before "txt" need not hold a dot, as
    // the last case shows.
    const Case cases[] = {{"2026-12-15.txt", dayNumber(2026, 12, 15)},
                          {"2026-12-15.TXT", dayNumber(2026, 12, 15)},
                          {"0001-01-01.txt", dayNumber(1, 1, 1)},
                          {"9999-12-31.txt", dayNumber(9999, 12, 31)},
                          {"0000-01-01.txt", 0},
                          {"2026-13-01.txt", 0},
                          {"2026-02-29.txt", 0},
                          {"2026-1-015.txt", 0},
                          {"MeineHilfe.txt", 0},
                          {"2026-12-1.txt", 0},
                          {"+026-12-15.txt", 0},
                          {"2026-12-150txt", dayNumber(2026, 12, 15)}};
    for (const Case& c : cases) {
        const auto d = noteFileDay(QString::fromUtf8(c.name));
        // value_or(-1) turns a missing day into a failed comparison instead of reading an empty
        // optional.
        if (c.day) EXPECT_EQ(d.value_or(-1), c.day) << c.name;
        else EXPECT_FALSE(d) << c.name;
    }
}

TEST(ResultCount, NumberOrKeineWithTheFilterRemark) {
    FilterState f;
    EXPECT_EQ(resultCountText(0, f), QStringLiteral("keine"));
    EXPECT_EQ(resultCountText(3, f), QStringLiteral("3"));
    f.ShowG = false;
    EXPECT_EQ(resultCountText(3, f), QStringLiteral("3 (manche Terminarten / -kategorien ausgeblendet)"));
    // ShowG is still false here, so both conditions hold and the wording with "sind" wins. The
    // last check shows that mehrKat alone brings it too.
    f.mehrKat = {true, false};
    EXPECT_EQ(resultCountText(3, f),
              QStringLiteral("3 (manche Terminarten / -kategorien sind ausgeblendet!)"));
    f.ShowG = true;
    EXPECT_EQ(resultCountText(0, f),
              QStringLiteral("keine (manche Terminarten / -kategorien sind ausgeblendet!)"));
}

TEST(ResultDays, ClipboardLines) {
    Kalender kal;
    const double sunday = zf::test::day(2026, 12, 20);
    addEntry(kal, kNormal, sunday + 0.5, "Mittag\nKantine"); // one line each: joined, never glued
    addEntry(kal, kNormal, sunday, "Ganztags");
    addEntry(kal, kSerie, sunday + 0.75, "Chor").STconfiNumber = 1; // every day
    TTermin& span = addEntry(kal, kMehrtaegig, sunday, "Urlaub");
    span.DatumZeitEnde = sunday + 3;
    addEntry(kal, kJaehrlich, zf::test::day(1950, 12, 20), "Oma [1950]");
    addEntry(kal, kFeiertag, sunday, "Fest");
    addEntry(kal, kNormal, sunday, "versteckt").k = 3; // the copy takes every entry
    // Two days in a row, so the copy must show both the separator between days and the entries
    // that reach into Monday.
    const QStringList lines = resultDaysLines(kal, {wholeDay(sunday), wholeDay(sunday) + 1});
    const QHash<QString, QString> lineOf = {{"Mittag\nKantine", "  12:00 Mittag / Kantine"},
                                            {"Ganztags", "  Ganztags"},
                                            {"versteckt", "  versteckt"},
                                            {"Chor", "   Serientermin: 18:00 Chor"},
                                            {"Urlaub", "   Mehrtägig: Urlaub"},
                                            {"Oma [1950]", "   Jährlich: Oma [1950]"}};
    // The entries come in the day's order; the holiday entry gives no line.
    QStringList expected = {"20.12.2026 Sonntag Tag:354 KW:51 "};
    // The order is taken from the calendar itself, so this test fixes the lines but not the
    // sorting within a day.
    for (const TTermin* t : kal.getDay(sunday)->termine)
        if (lineOf.contains(t->Text)) expected << lineOf.value(t->Text);
    // One heading and six entries; a text missing from the day would otherwise shorten the
    // expectation unnoticed.
    ASSERT_EQ(expected.size(), 7);
    expected << QString(42, u'=') << "21.12.2026 Montag Tag:355 KW:52 ";
    for (const TTermin* t : kal.getDay(sunday + 1)->termine)
        if (lineOf.contains(t->Text)) expected << lineOf.value(t->Text);
    ASSERT_EQ(expected.size(), 11); // the series and the span go on
    expected << QString(42, u'-');
    EXPECT_EQ(lines, expected);
    // Index 7 is the "=" line, so mid(8) starts at Monday's heading and keeps the closing dashes.
    // Joining puts no line end after the last line.
    EXPECT_EQ(resultDaysText(kal, {wholeDay(sunday) + 1}), expected.mid(8).join("\r\n"));
}

} // namespace
