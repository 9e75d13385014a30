#include "display/entrytext.h"

#include "support/dates.h"
#include "support/entries.h"
#include "support/gui.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPdfWriter>
#include <functional>

using namespace zf;

namespace {

using test::at;
using test::day;
using test::dayNumber;

const QString kEq = QString(42, QLatin1Char('='));
const QString kDash = QString(42, QLatin1Char('-'));

TTermin make(int typ, double start, const QString& text, int k = 0) {
    TTermin t = test::entry(typ, start, start);
    t.Text = text;
    t.k = k;
    return t;
}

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
        // The notice asks the category only: hiding series in the list does not hide them here.
        {"series toggle is no category", series, 2026, [](FilterState& s) { s.ShowST = false; },
         QStringLiteral("    09:30 Chor (ST)\n")},
    };
    for (const Case& c : cases) {
        FilterState f;
        c.filter(f);
        EXPECT_EQ(entryLine(c.t, c.year, f), c.expected) << c.what;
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
    TTermin& span = test::addEntry(kal, kMehrtaegig, day(2026, 12, 19), QStringLiteral("Urlaub"));
    span.DatumZeitEnde = day(2026, 12, 19);
    TTermin& chor = test::addEntry(kal, kSerie, at(2026, 12, 13, 18, 0), QStringLiteral("Chor"));
    chor.STconfi = 1; // weekly
    chor.STconfiNumber = 1;
    chor.DatumZeitEnde = day(2030, 1, 1);
    test::addTask(kal, QStringLiteral("Steuer"), day(2026, 12, 21));
    TTermin& colour = test::addEntry(kal, kTagesfarbe, day(2026, 12, 21), QStringLiteral("rot"));
    colour.DatumZeitEnde = day(2026, 12, 21);
    test::addEntry(kal, kFeiertag, day(2026, 12, 21), QStringLiteral("Fest"));
    test::addEntry(kal, kNormal, day(2026, 12, 22) + 1e-10, QStringLiteral("Früh"));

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
    };
    for (const Case& c : cases) {
        FilterState f;
        c.filter(f);
        EXPECT_EQ(markedDaysLines(kal, f, c.rowTexts), c.expected) << c.what;
        EXPECT_EQ(markedDaysText(kal, f, c.rowTexts), c.expected.join(QStringLiteral("\r\n"))) << c.what;
    }
}

TEST(MarkedDaysText, SwitchedOffCategoryLeavesBothTexts) {
    FixedClock clock(test::noon(2026, 12, 21));
    Kalender kal(clock);
    TTermin& arzt = test::addEntry(kal, kNormal, at(2026, 12, 19, 14, 5), QStringLiteral("Arzt"), 2);
    test::addEntry(kal, kNormal, at(2026, 12, 19, 16, 0), QStringLiteral("Kino"));
    FilterState f;
    f.ShowG = false;
    EXPECT_EQ(markedDaysText(kal, f, rows({dayNumber(2026, 12, 19)})),
              QStringLiteral("19.12.2026 Samstag Tag:353 KW:51 \r\n  16:00 Kino\r\n") + kDash);
    EXPECT_EQ(entryLine(arzt, 2026, f), QString());
}

namespace {

// Page 1: lines start at 100 + 40 + 20 = 160 and 60 fit below 0.9 * 1500; later pages start one title
// margin lower (220) and hold 57.
constexpr PrintMetrics kMetrics{1000, 1500, 40, 20};

QStringList numbered(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("  Zeile %1").arg(i);
    return out;
}

} // namespace

TEST(TextPrintLayout, StylesAndRules) {
    const QStringList lines = {QStringLiteral("19.12.2026 Samstag Tag:353 KW:51 "),
                               QStringLiteral("  14:05 Arzt"),
                               QStringLiteral("   Serientermin: 18:00 Chor"),
                               QStringLiteral("   Serientermin: Tag: KW:"),
                               QStringLiteral("  Tag: ohne Woche"),
                               kDash,
                               kEq};
    const std::vector<PrintPage> pages = layoutTextPrint(lines, kMetrics);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].hasTitle);
    EXPECT_EQ(pages[0].titlePos, QPoint(100, 100));
    const auto& it = pages[0].items;
    ASSERT_EQ(it.size(), lines.size());
    const PrintStyle expected[] = {PrintStyle::Bold, PrintStyle::Plain, PrintStyle::Italic,
                                   PrintStyle::Italic, PrintStyle::Plain};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(it[i].isRule) << i;
        EXPECT_EQ(it[i].style, expected[i]) << i;
        EXPECT_EQ(it[i].text, lines[i]) << i;
        EXPECT_EQ(it[i].pos, QPoint(100, 160 + 20 * i)) << i;
    }
    EXPECT_TRUE(it[5].isRule);
    EXPECT_TRUE(it[5].text.isEmpty());
    EXPECT_EQ(it[5].rule, QLine(100, 260 + 10, 500, 260 + 10));
    EXPECT_FALSE(it[6].isRule);
    EXPECT_EQ(it[6].text, kEq);
    EXPECT_EQ(it[6].pos, QPoint(100, 280));
}

TEST(TextPrintLayout, PageBreaks) {
    struct Case {
        int lines;
        std::vector<std::size_t> perPage;
    };
    const Case cases[] = {
        {0, {0}}, {1, {1}}, {60, {60}}, {61, {60, 1}}, {117, {60, 57}}, {118, {60, 57, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<PrintPage> pages = layoutTextPrint(numbered(c.lines), kMetrics);
        ASSERT_EQ(pages.size(), c.perPage.size()) << c.lines;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].items.size(), c.perPage[p]) << c.lines << " page " << p;
            EXPECT_EQ(pages[p].hasTitle, p == 0) << c.lines << " page " << p;
        }
        if (pages.size() > 1) {
            EXPECT_EQ(pages[0].items.back().pos.y(), 160 + 20 * 59) << c.lines;
            EXPECT_EQ(pages[1].items.front().pos.y(), 220) << c.lines;
        }
    }
}

namespace {

// Page objects of a PDF; the page tree's "/Type /Pages" is no page.
int pdfPageCount(const QByteArray& pdf) {
    return static_cast<int>(pdf.count("/Type /Page") - pdf.count("/Type /Pages"));
}

} // namespace

TEST(TextPrint, PdfPagesMatchTheLayout) {
    test::ensureGuiApp();
    FixedClock clock(test::noon(2026, 12, 21));
    Kalender kal(clock);
    QStringList marked;
    for (int i = 0; i < 80; ++i) {
        const int d = dayNumber(2026, 10, 1) + i;
        test::addEntry(kal, kNormal, d + 0.5, QStringLiteral("Termin %1").arg(i));
        marked << DayRange::rowText(d);
    }
    const QString text = markedDaysText(kal, FilterState(), marked);

    struct Case {
        const char* what;
        QString text;
        bool severalPages;
    };
    const Case cases[] = {{"80 days", text, true}, {"no marked row: the title page", QString(), false}};
    for (const Case& c : cases) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        std::size_t laidOut = 0;
        {
            QPdfWriter writer(&buffer);
            writer.setTitle(kTextPrintTitle);
            const QStringList lines = c.text.isEmpty() ? QStringList() : c.text.split(QStringLiteral("\r\n"));
            laidOut = layoutTextPrint(lines, textPrintMetrics(writer)).size();
            EXPECT_EQ(printText(writer, c.text), static_cast<int>(laidOut)) << c.what;
        }
        EXPECT_EQ(laidOut > 1, c.severalPages) << c.what;
        const QByteArray pdf = buffer.data();
        ASSERT_TRUE(pdf.startsWith("%PDF")) << c.what;
        EXPECT_EQ(pdfPageCount(pdf), static_cast<int>(laidOut)) << c.what;
    }
}
