/*
 * Checks two ways of turning calendar entries into text: entryLine, one indented line for a
 * notice, and markedDaysLines with markedDaysText, a block for each marked day of the day list.
 * The first needs no calendar and is fed single entries; the second reads a small calendar filled
 * once and then asked with different rows and filters. Each table case starts from a fresh
 * FilterState that its own function changes, so no case depends on the one before. The two forms
 * differ in details such as ages and tiny time fractions.
 */
#include "session/entrylines.h"

#include "support/dates.h"
#include "support/entries.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zf;

namespace {

using test::at;
using test::day;
using test::dayNumber;

// A day's block closes with 42 equals signs on a Sunday and with 42 dashes on the other days
// tested here.
const QString kEq = QString(42, QLatin1Char('='));
const QString kDash = QString(42, QLatin1Char('-'));

TTermin make(int typ, double start, const QString& text, int k = 0) {
    TTermin t = test::entry(typ, start, start);
    t.Text = text;
    t.k = k;
    return t;
}

// Row texts come from DayRange::rowText, the form the functions under test read back into days.
// The given order is kept.
QStringList rows(std::initializer_list<int> days) {
    QStringList out;
    for (int d : days) out << DayRange::rowText(d);
    return out;
}

} // namespace

TEST(EntryLine, ByKindTimeAndCategory) {
    struct Case {
        const char* what;
        TTermin t;
        int year;
        std::function<void(FilterState&)> filter;
        QString expected;
    };
    const auto all = [](FilterState&) {};
    TTermin series = make(kSerie, at(2026, 12, 1, 9, 30), QStringLiteral("Chor"));
    // An age is the given year less the year in brackets, and is worked out for a yearly date:
    // 2026 - 1950 = 76, 2030 - 1950 = 80, while the span keeps its [1950] as text. The 1e-10 of a
    // day is about 0.009 milliseconds, too little to count as a time. An entry made with 1 as last
    // argument goes when ShowR is off and stays when ShowG is off.
    const std::vector<Case> cases = {
        {"timed appointment", make(kNormal, at(2026, 12, 19, 14, 5), QStringLiteral("Arzt")), 2026, all,
         QStringLiteral("    14:05 Arzt\n")},
        {"all-day appointment", make(kNormal, day(2026, 12, 19), QStringLiteral("Arzt")), 2026, all,
         QStringLiteral("    Arzt\n")},
        {"early morning keeps both digits", make(kNormal, at(2026, 12, 19, 7, 0), QStringLiteral("Bus")),
         2026, all, QStringLiteral("    07:00 Bus\n")},
        {"rounding noise is no time", make(kNormal, day(2026, 12, 19) + 1e-10, QStringLiteral("Arzt")), 2026,
         all, QStringLiteral("    Arzt\n")},
        {"yearly date with age", make(kJaehrlich, day(1950, 12, 19), QStringLiteral("Oma [1950]")), 2026, all,
         QStringLiteral("    Oma (76) (JT)\n")},
        {"age for the given year", make(kJaehrlich, day(1950, 12, 19), QStringLiteral("Oma [1950]")), 2030,
         all, QStringLiteral("    Oma (80) (JT)\n")},
        {"span", make(kMehrtaegig, day(2026, 12, 19), QStringLiteral("Urlaub [1950]")), 2026, all,
         QStringLiteral("    Urlaub [1950] (MT)\n")},
        {"series", series, 2026, all, QStringLiteral("    09:30 Chor (ST)\n")},
        {"task", make(kAufgabe, day(2026, 12, 19), QStringLiteral("Steuer")), 2026, all,
         QStringLiteral("    Steuer (Aufgabe)\n")},
        {"holiday entry", make(kFeiertag, day(2026, 12, 19), QStringLiteral("Fest")), 2026, all, QString()},
        {"day colour", make(kTagesfarbe, day(2026, 12, 19), QStringLiteral("rot")), 2026, all, QString()},
        {"category switched off", make(kNormal, at(2026, 12, 19, 14, 5), QStringLiteral("Arzt"), 1), 2026,
         [](FilterState& s) { s.ShowR = false; }, QString()},
        {"other category switched off", make(kNormal, at(2026, 12, 19, 14, 5), QStringLiteral("Arzt"), 1),
         2026, [](FilterState& s) { s.ShowG = false; }, QStringLiteral("    14:05 Arzt\n")},
        // One line per entry: the lines of a text are joined, never glued.
        {"lines of a text joined",
         make(kNormal, at(2026, 12, 19, 14, 5), QStringLiteral("Arzt\nPraxis Süd\n")), 2026, all,
         QStringLiteral("    14:05 Arzt / Praxis Süd\n")},
        {"lines of a yearly date joined",
         make(kJaehrlich, day(1950, 12, 19), QStringLiteral("Oma [1950]\r\nAnrufen")), 2026, all,
         QStringLiteral("    Oma (76) / Anrufen (JT)\n")},
        // The notice asks the category only: hiding series in the list does not hide them here.
        {"series toggle is no category", series, 2026, [](FilterState& s) { s.ShowST = false; },
         QStringLiteral("    09:30 Chor (ST)\n")},
    };
    for (const Case& c : cases) {
        FilterState f;
        c.filter(f);
        EXPECT_EQ(entryLine(c.t, c.year, f), c.expected) << c.what;
        // An entry with no line must leave the text before it untouched, without even an empty
        // row; one with a line brings its own line break.
        QString collected = QStringLiteral("Heute:\n");
        appendEntryLine(collected, c.t, c.year, f);
        EXPECT_EQ(collected, QStringLiteral("Heute:\n") + c.expected) << c.what;
    }
}

TEST(MarkedDaysText, DaysWithTheirEntries) {
    FixedClock clock(test::noon(2026, 12, 21));
    Kalender kal(clock);
    const int sat = dayNumber(2026, 12, 19), sun = dayNumber(2026, 12, 20), mon = dayNumber(2026, 12, 21);
    test::addEntry(kal, kNormal, at(2026, 12, 19, 14, 5), QStringLiteral("Arzt"));
    test::addEntry(kal, kNormal, day(2026, 12, 19), QStringLiteral("Einkauf"));
    test::addEntry(kal, kJaehrlich, day(1950, 12, 19), QStringLiteral("Oma [1950]"));
    // The returned reference is written through before the next entry is added. With its end on
    // its start day the span belongs to Saturday alone and stays out of Sunday's expected lines.
    TTermin& span = test::addEntry(kal, kMehrtaegig, day(2026, 12, 19), QStringLiteral("Urlaub"));
    span.DatumZeitEnde = day(2026, 12, 19);
    // Starts on Sunday 13 December and repeats weekly, so 20 December is its next day; Saturday
    // and Monday get no line from it.
    TTermin& chor = test::addEntry(kal, kSerie, at(2026, 12, 13, 18, 0), QStringLiteral("Chor"));
    chor.STconfi = 1; // weekly
    chor.STconfiNumber = 1;
    chor.DatumZeitEnde = day(2030, 1, 1);
    // This task, the day colour and the holiday entry all fall on Monday, where the expected block
    // is a bare header and dashes.
    test::addTask(kal, QStringLiteral("Steuer"), day(2026, 12, 21));
    TTermin& colour = test::addEntry(kal, kTagesfarbe, day(2026, 12, 21), QStringLiteral("rot"));
    colour.DatumZeitEnde = day(2026, 12, 21);
    test::addEntry(kal, kFeiertag, day(2026, 12, 21), QStringLiteral("Fest"));
    test::addEntry(kal, kNormal, day(2026, 12, 22) + 1e-10, QStringLiteral("Früh"));
    test::addEntry(kal, kNormal, at(2026, 12, 23, 9, 0), QStringLiteral("Komma, Semikolon\nzweite Zeile"));
    test::addEntry(kal, kJaehrlich, day(1990, 12, 23), QStringLiteral("Anna [1990]\nGeburtstag"));

    // 19 December is day 365 - 12 = 353, and the week number goes from 51 to 52 on Monday. The
    // blank at the end of the header is part of the expected text.
    const QString satHeader = QStringLiteral("19.12.2026 Samstag Tag:353 KW:51 ");
    const QString sunHeader = QStringLiteral("20.12.2026 Sonntag Tag:354 KW:51 ");
    const QString monHeader = QStringLiteral("21.12.2026 Montag Tag:355 KW:52 ");

    // Timed first, then all-day, spans, yearly dates; the yearly date keeps its raw text.
    EXPECT_EQ(markedDaysLines(kal, FilterState(), rows({sat})),
              QStringList({satHeader, QStringLiteral("  14:05 Arzt"), QStringLiteral("  Einkauf"),
                           QStringLiteral("   Mehrtägig: Urlaub"), QStringLiteral("   Jährlich: Oma [1950]"),
                           kDash}));

    struct Case {
        const char* what;
        QStringList rowTexts;
        std::function<void(FilterState&)> filter;
        QStringList expected;
    };
    const auto all = [](FilterState&) {};
    // Blocks follow the order of the rows passed in, not the calendar: one case puts Monday before
    // Sunday. A day whose entries are all hidden keeps its header and closing line.
    const std::vector<Case> cases = {
        {"Sunday with a series",
         rows({sun}),
         all,
         {sunHeader, QStringLiteral("   Serientermin: 18:00 Chor"), kEq}},
        {"series hidden", rows({sun}), [](FilterState& s) { s.ShowST = false; }, {sunHeader, kEq}},
        {"task, day colour and holiday give no line", rows({mon}), all, {monHeader, kDash}},
        {"rows in list order",
         rows({mon, sun}),
         [](FilterState& s) { s.ShowST = false; },
         {monHeader, kDash, sunHeader, kEq}},
        {"yearly dates hidden",
         rows({sat}),
         [](FilterState& s) { s.ShowJ = false; },
         {satHeader, QStringLiteral("  14:05 Arzt"), QStringLiteral("  Einkauf"),
          QStringLiteral("   Mehrtägig: Urlaub"), kDash}},
        {"a row text that is no number is left out",
         {QStringLiteral("x"), DayRange::rowText(mon)},
         all,
         {monHeader, kDash}},
        {"no marked row", {}, all, {}},
        // Unlike the notice line, the day text shows any fraction above 0 as a time.
        {"a tiny fraction is a time here",
         rows({dayNumber(2026, 12, 22)}),
         all,
         {QStringLiteral("22.12.2026 Dienstag Tag:356 KW:52 "), QStringLiteral("  00:00 Früh"), kDash}},
        // The printout writes line by line: a line break inside an entry's line would run its words together.
        {"lines of a text joined",
         rows({dayNumber(2026, 12, 23)}),
         all,
         {QStringLiteral("23.12.2026 Mittwoch Tag:357 KW:52 "),
          QStringLiteral("  09:00 Komma, Semikolon / zweite Zeile"),
          QStringLiteral("   Jährlich: Anna [1990] / Geburtstag"), kDash}},
    };
    for (const Case& c : cases) {
        FilterState f;
        c.filter(f);
        EXPECT_EQ(markedDaysLines(kal, f, c.rowTexts), c.expected) << c.what;
        // The text is the same lines joined with CRLF, so it has no break after the last line, and
        // with no marked row it is empty.
        EXPECT_EQ(markedDaysText(kal, f, c.rowTexts), c.expected.join(QStringLiteral("\r\n"))) << c.what;
    }
}

TEST(MarkedDaysText, SwitchedOffCategoryLeavesBothTexts) {
    FixedClock clock(test::noon(2026, 12, 21));
    Kalender kal(clock);
    // Added with 2 as last argument, which ShowG governs; Kino is added without it and stays.
    TTermin& arzt = test::addEntry(kal, kNormal, at(2026, 12, 19, 14, 5), QStringLiteral("Arzt"), 2);
    test::addEntry(kal, kNormal, at(2026, 12, 19, 16, 0), QStringLiteral("Kino"));
    FilterState f;
    f.ShowG = false;
    EXPECT_EQ(markedDaysText(kal, f, rows({dayNumber(2026, 12, 19)})),
              QStringLiteral("19.12.2026 Samstag Tag:353 KW:51 \r\n  16:00 Kino\r\n") + kDash);
    // The notice line obeys the same switch: the same filter gives an empty string, not a line
    // without text.
    EXPECT_EQ(entryLine(arzt, 2026, f), QString());
}
