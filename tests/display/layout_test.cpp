/*
 * Checks how high each day's row becomes, which colours the bars of multi-day entries get and how
 * far a list scrolls to show a row. Most tests walk a table of cases: a small design and a day are
 * built, measured, and compared with a height written as standard height plus steps, so the
 * expected line count can be read off. The height is tested first on a hand-built day, then
 * through the calendar's day index, and last through the row measuring that also keeps a running
 * average. Default row height and colours come from setDarstellung.
 */
#include "display/layout.h"

#include "core/kalender.h"
#include "core/tag.h"
#include "support/dates.h"
#include "support/entries.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

using zf::test::day;
using zf::test::flagged;

// Sets only the fields that the height tests vary; the rest of the design keeps its defaults. The
// step applies to the list of normal appointments, yearlyStep to the yearly dates; series keep
// their own default.
GesamtDesign heightDesign(int mode, int standard, int step, int yearlyStep = 0, int band = 0,
                          bool bandVisible = false) {
    GesamtDesign d;
    d.TagGenerell.I_HoehenBerechnung = mode;
    d.TagGenerell.I_Standardhoehe = standard;
    d.TagGenerell.I_MonatsUeberschriftsBalkenHoehe = band;
    d.EinzelTagInfos.ETI_MonatsUeberschrift.B_Sichtbar = bandVisible;
    d.TermineInfos.TI_NormaleTermine.I_AbstandZumNaechsten = step;
    d.TermineInfos.TI_JaehrlicheTermine.I_AbstandZumNaechsten = yearlyStep;
    return d;
}

// A Day with the given entries; the entries live in `store`.
struct DayBuilder {
    // The tag holds pointers into this vector. Adding entries after construction could move them,
    // and a copied builder's tag would still point into the original's store, so build one in
    // place for each case.
    std::vector<TTermin> store;
    TTag tag;
    DayBuilder(double date, std::vector<TTermin> entries, QString holiday = {}) : store(std::move(entries)) {
        tag.date = date;
        tag.feiertagstext = std::move(holiday);
        for (TTermin& t : store) tag.termine.push_back(&t);
    }
};

std::vector<TTermin> many(int n, int typ) {
    return std::vector<TTermin>(static_cast<std::size_t>(n), flagged(typ));
}

std::vector<TTermin> join(std::initializer_list<std::vector<TTermin>> parts) {
    std::vector<TTermin> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

// Three lines are the standard height plus two steps: 20 + 15 * 2 = 50. On the first of the month
// the visible band adds 18, which gives 68.
TEST(TagHoehe, WorkedExamples) {
    const FilterState all;
    // Three appointments, one yearly date and a holiday text: max(1 + 1, 3) lines.
    const auto entries = join({many(3, kNormal), many(1, kJaehrlich)});
    DayBuilder mid(day(2024, 5, 15), entries, QStringLiteral("Pfingsten"));
    EXPECT_EQ(tagHoehe(mid.tag, heightDesign(3, 20, 15, 0, 18, true), all), 50);
    DayBuilder first(day(2024, 5, 1), entries, QStringLiteral("Maifeiertag"));
    EXPECT_EQ(tagHoehe(first.tag, heightDesign(3, 20, 15, 0, 18, true), all), 68);
    // The band counts only while it is visible.
    EXPECT_EQ(tagHoehe(first.tag, heightDesign(3, 20, 15, 0, 18, false), all), 50);
}

// Mode 1 counts appointments, series and checkable tasks together, mode 2 yearly dates and
// holidays, mode 3 takes the larger count. Several holiday entries make one line and the holiday
// text another: three entries and a text are two lines, 20 + 11. In mode 3 two yearly dates, a
// holiday entry and a text are four lines, stepped by the appointments' 15 and not the yearly 11.
TEST(TagHoehe, ByModeAndCounts) {
    struct Case {
        const char* what;
        int mode;
        std::vector<TTermin> entries;
        QString holiday;
        int expected;
    };
    // Standard height 20, list step 15, yearly step 11.
    const std::vector<Case> cases = {
        {"mode 0 ignores entries", 0, many(5, kNormal), {}, 20},
        {"unknown mode is fixed", 7, many(5, kNormal), {}, 20},
        {"mode 1, no entries", 1, {}, {}, 20},
        {"mode 1, one entry", 1, many(1, kNormal), {}, 20},
        {"mode 1, series count", 1, join({many(2, kNormal), many(2, kSerie)}), {}, 20 + 15 * 3},
        {"mode 1, yearly dates do not count", 1, many(4, kJaehrlich), QStringLiteral("X"), 20},
        {"mode 2, yearly step", 2, many(3, kJaehrlich), {}, 20 + 11 * 2},
        {"mode 2, holiday text adds a line", 2, many(3, kJaehrlich), QStringLiteral("X"), 20 + 11 * 3},
        {"mode 2, holiday entries count once", 2, many(3, kFeiertag), QStringLiteral("X"), 20 + 11 * 1},
        {"mode 2, appointments do not count", 2, many(4, kNormal), {}, 20},
        {"mode 3, appointments win", 3, join({many(4, kNormal), many(1, kJaehrlich)}), {}, 20 + 15 * 3},
        {"mode 3, yearly and holidays win", 3,
         join({many(1, kNormal), many(2, kJaehrlich), many(1, kFeiertag)}), QStringLiteral("X"), 20 + 15 * 3},
        {"spans and day colours never count", 3, join({many(3, kMehrtaegig), many(3, kTagesfarbe)}), {}, 20},
        {"only checkable tasks count",
         1,
         {flagged(kAufgabe), flagged(kAufgabe, 0, true), flagged(kAufgabe, 0, true, true), flagged(kAufgabe)},
         {},
         20 + 15},
        {"no cap of the old list control", 1, many(40, kNormal), {}, 20 + 15 * 39},
    };
    const FilterState all;
    for (const Case& c : cases) {
        DayBuilder b(day(2024, 5, 15), c.entries, c.holiday);
        EXPECT_EQ(tagHoehe(b.tag, heightDesign(c.mode, 20, 15, 11), all), c.expected) << c.what;
    }
}

// With arrangement 1 the entries fill rows across the columns: 7 in 3 columns need 3 lines, 10
// need 4. With arrangement 0 the number limits the lines in a column, so 2 entries take 2 lines
// and 7 take 3. A number of 1 or less gives each entry its own line.
TEST(TagHoehe, ColumnsOfAppointments) {
    struct Case {
        int columns, arrangement, appointments, lines;
    };
    const Case cases[] = {
        {3, 0, 7, 3}, {3, 1, 7, 3}, {3, 0, 2, 2},  {3, 1, 2, 1}, {3, 2, 7, 3}, {2, 1, 5, 3},
        {1, 0, 7, 7}, {0, 1, 7, 7}, {-3, 1, 7, 7}, {3, 1, 0, 0}, {3, 1, 9, 3}, {3, 1, 10, 4},
    };
    const FilterState all;
    for (const Case& c : cases) {
        GesamtDesign d = heightDesign(1, 20, 10);
        d.TermineInfos.TI_NormaleTermine.I_AnzahlZeilenBzwSpalten = c.columns;
        d.TermineInfos.TI_NormaleTermine.I_HintereinanderOderUntereinander = c.arrangement;
        DayBuilder b(day(2024, 5, 15), many(c.appointments, kNormal));
        // The standard height already holds the first line, so no entries and one line give the
        // same 20.
        EXPECT_EQ(tagHoehe(b.tag, d, all), 20 + 10 * std::max(0, c.lines - 1))
            << c.columns << " columns, arrangement " << c.arrangement << ", " << c.appointments
            << " appointments";
    }
}

// Only non-blank lines count, and CRLF ends a line like LF. Texts of three lines, one and one with
// a trailing break make five lines, so four steps: 20 + 15 * 4. Where the design shows entries
// side by side, hinted or on each other, each text counts as one line.
TEST(TagHoehe, TextsCountByTheirLinesWhereTheListShowsLines) {
    const auto texts = [](int typ, std::initializer_list<const char*> list) {
        std::vector<TTermin> out;
        for (const char* s : list) {
            out.push_back(flagged(typ));
            out.back().Text = QString::fromUtf8(s);
        }
        return out;
    };
    struct Case {
        const char* what;
        int mode;
        std::vector<TTermin> entries;
        int expected;
        // Adjusts the design after heightDesign has built it; null where a case leaves it out.
        void (*change)(GesamtDesign&) = nullptr;
    };
    // Standard height 20, list step 15, yearly step 11.
    const std::vector<Case> cases = {
        {"two lines take two steps", 1, texts(kNormal, {"Semikolon\nzweite Zeile"}), 20 + 15},
        {"lines of every entry add up", 1, texts(kNormal, {"a\nb\r\nc", "d", "e\n"}), 20 + 15 * 4},
        {"blank lines take no room", 1, texts(kNormal, {"a\n\n\nb"}), 20 + 15},
        {"yearly dates by their own list", 2, texts(kJaehrlich, {"Anna [1990]\nGeburtstag", "Ben"}),
         20 + 11 * 2},
        {"mode 3 takes the larger", 3, join({texts(kNormal, {"a\nb\nc"}), texts(kJaehrlich, {"j"})}),
         20 + 15 * 2},
        {"entries side by side keep one line", 1, texts(kNormal, {"a\nb", "c"}), 20 + 15,
         [](GesamtDesign& d) { d.TermineInfos.TI_NormaleTermine.I_HintereinanderOderUntereinander = 2; }},
        {"hinted entries keep one line", 1, texts(kNormal, {"a\nb", "c"}), 20 + 15,
         [](GesamtDesign& d) { d.TermineInfos.TI_NormaleTermine.I_NurAndeuten = 1; }},
        {"entries on each other keep one line", 1, texts(kNormal, {"a\nb"}), 20,
         [](GesamtDesign& d) { d.TermineInfos.TI_NormaleTermine.I_TextAusrichtungY = 1; }},
        {"series by their own list", 1, texts(kSerie, {"a\nb"}), 20 + 15,
         [](GesamtDesign& d) { d.TermineInfos.TI_Serientermine.I_AbstandZumNaechsten = 15; }},
        {"series whose list has no step keep one line", 1, texts(kSerie, {"a\nb"}), 20},
        // Two per column: the first column holds three lines and one, the second one.
        {"the tallest column", 1, texts(kNormal, {"a\nb\nc", "d", "e"}), 20 + 15 * 3,
         [](GesamtDesign& d) { d.TermineInfos.TI_NormaleTermine.I_AnzahlZeilenBzwSpalten = 2; }},
        {"a later column can be the tallest", 1, texts(kNormal, {"a", "b", "c\nd\ne"}), 20 + 15 * 2,
         [](GesamtDesign& d) { d.TermineInfos.TI_NormaleTermine.I_AnzahlZeilenBzwSpalten = 2; }},
    };
    const FilterState all;
    for (const Case& c : cases) {
        GesamtDesign d = heightDesign(c.mode, 20, 15, 11);
        if (c.change) c.change(d);
        DayBuilder b(day(2024, 5, 15), c.entries);
        EXPECT_EQ(tagHoehe(b.tag, d, all), c.expected) << c.what;
    }
}

// Six entries go in, but 20 + 10 stands for only two counted lines; hidden entries must not add a
// step.
TEST(TagHoehe, CountsOnlyWhatTheFilterShows) {
    FilterState f;
    f.erledigteAusblenden = true;
    f.ShowJ = false;
    f.ShowR = false;
    DayBuilder b(day(2024, 5, 15), {flagged(kNormal), flagged(kNormal, 0, true, true), flagged(kNormal, 1),
                                    flagged(kJaehrlich), flagged(kJaehrlich), flagged(kSerie)});
    EXPECT_EQ(tagHoehe(b.tag, heightDesign(3, 20, 10), f), 20 + 10);
}

TEST(TagHoehe, ThroughTheDayIndex) {
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    const int d = static_cast<int>(day(2024, 5, 15));
    for (int i = 0; i < 3; ++i) {
        TTermin t = kal.newTermin();
        // The whole part is the day, the fraction the time: 0.375 is 9:00, and 0.01 is 14.4
        // minutes. All three stay on day d, and the deleted entry below adds no line.
        t.DatumZeit = d + 0.375 + i * 0.01;
        t.Text = QStringLiteral("Termin");
        kal.append(std::move(t));
    }
    TTermin gone = kal.newTermin();
    gone.DatumZeit = d;
    gone.del = 1;
    kal.append(std::move(gone));
    const GesamtDesign design = heightDesign(1, 20, 15);
    EXPECT_EQ(GetTagHoehe(kal, d, design, FilterState{}), 20 + 15 * 2);
    EXPECT_EQ(GetTagHoehe(kal, d + 1, design, FilterState{}), 20);
}

// Row 1 is 1 May and carries the band, row 2 is 2 May with the four entries. Modes 0 and 3 measure
// the day; modes 1 and 2 ignore it and return the default row height, 400 at 96 dpi.
TEST(MeasureItem, ByTheMainDesignsMode) {
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    const DayRange range = DayRange::forMonths(day(2024, 5, 15), 1); // rows 30 April ... 30 May
    ASSERT_EQ(range.rowDay(1), static_cast<int>(day(2024, 5, 1)));
    for (int i = 0; i < 4; ++i) {
        TTermin t = kal.newTermin();
        t.DatumZeit = day(2024, 5, 2) + 0.4;
        kal.append(std::move(t));
    }
    struct Case {
        int mode, row, expected;
    };
    // Standard 20, step 15, band 18 (visible).
    const Case cases[] = {
        {0, 0, 20},          {0, 1, 38}, {0, 2, 20},  {3, 1, 38},
        {3, 2, 20 + 15 * 3}, {3, 0, 20}, {1, 2, 400}, {2, 0, 400},
    };
    for (const Case& c : cases) {
        RowMeasure m;
        m.defaultRowHeight = setDarstellung(96).defaultRowHeight;
        const int h =
            CMeasureItem(kal, range, c.row, heightDesign(c.mode, 20, 15, 0, 18, true), FilterState{}, m);
        EXPECT_EQ(h, c.expected) << "mode " << c.mode << ", row " << c.row;
        // Each case starts with a fresh RowMeasure whose average is 20, so a row of 38 gives 18 +
        // 3.8 = 21.8.
        EXPECT_DOUBLE_EQ(m.average, 20.0 * 0.9 + c.expected * 0.1);
    }
    // Modes 1 and 2 give the default row height when it fits.
    RowMeasure small;
    small.defaultRowHeight = 30;
    // Measured by its entries this row would be 20 + 15 * 3 = 65, so 30 shows that the default is
    // used.
    EXPECT_EQ(CMeasureItem(kal, range, 2, heightDesign(1, 20, 15), FilterState{}, small), 30);
}

// Every measured row moves the average a tenth of the way to its height. With rows of 30 it goes
// from 20 to 21, then 21.9; one RowMeasure must therefore be kept across the calls.
TEST(MeasureItem, AverageFollowsTheRows) {
    Kalender kal;
    const DayRange range = DayRange::forMonths(day(2024, 5, 15), 1);
    RowMeasure m;
    const GesamtDesign d = heightDesign(0, 30, 0);
    double expected = 20.0;
    for (int row = 2; row < 12; ++row) {
        CMeasureItem(kal, range, row, d, FilterState{}, m);
        expected = expected * 0.9 + 30 * 0.1;
    }
    EXPECT_DOUBLE_EQ(m.average, expected);
}

// The height is 400 scaled by dpi / 96 and cut to a whole number: 100 dpi gives 416.67, so 416.
// The second call shows that scaling does not build up.
TEST(Layout, DefaultRowHeightFromTheScreen) {
    const std::pair<int, int> cases[] = {{96, 400},  {120, 500}, {144, 600},
                                         {192, 800}, {100, 416}, {72, 300}};
    for (const auto& [dpi, height] : cases) {
        EXPECT_EQ(setDarstellung(dpi).defaultRowHeight, height) << dpi;
        EXPECT_EQ(setDarstellung(dpi).defaultRowHeight, height) << "again at " << dpi;
    }
}

TEST(Layout, LevelColoursOfMultiDayBars) {
    const TColor expected[12] = {0x77E2FF, 0x47E2A5, 0x7E7EE2, 0xC5C5C5, 0xFF80FF, 0x3E9EFF,
                                 0xCAE16F, 0x2E8B32, 0x8C382D, 0x473287, 0xB9820A, 0xE5C2A4};
    const LayoutValues v = setDarstellung(96);
    // The table and the function must agree for all twelve levels.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(v.levelColors[static_cast<std::size_t>(i)], expected[i]) << i;
        EXPECT_EQ(levelColor(i), expected[i]) << i;
    }
}

// From top 3, rows 3 to 7 take 20 + 20 + 250 + 250 + 20 = 560 pixels of 300. Dropping rows from
// the top leaves 540, 520, then 270 with row 6 on top, the first that fits. A row above the top,
// or taller than the list, becomes the top itself.
TEST(TopToReveal, ShowsTheRowWholeMovingTheTopAsLittleAsPossible) {
    // Rows 0 ... 19; rows 5 and 6 are busy.
    const auto height = [](int r) { return r == 5 || r == 6 ? 250 : r == 12 ? 900 : 20; };
    struct Case {
        const char* what;
        int top, row, visible, expected;
    };
    const Case cases[] = {
        {"shown whole already", 0, 3, 300, 0},
        {"above the top: becomes the top row", 8, 4, 300, 4},
        {"pushed out by busy rows above: the bottom row", 3, 7, 300, 6},
        {"the busy row itself", 3, 6, 300, 6},
        {"ends exactly at the bottom edge", 0, 4, 100, 0},
        {"one pixel below the edge", 0, 4, 99, 1},
        {"taller than the list: its top shows", 0, 12, 300, 12},
    };
    for (const Case& c : cases) {
        // Names the case in both checks below, since the second one has no message of its own.
        SCOPED_TRACE(c.what);
        const int top = topToReveal(c.top, c.row, c.visible, height);
        EXPECT_EQ(top, c.expected);
        // The row's bottom lies within the list unless the row is taller than the list.
        int bottom = 0;
        for (int r = top; r <= c.row; ++r) bottom += height(r);
        if (height(c.row) <= c.visible) {
            EXPECT_LE(bottom, c.visible);
        }
    }
}
