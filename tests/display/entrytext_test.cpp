/*
 * Checks how text is laid out on printed pages and that the PDF has as many pages as the layout.
 * layoutTextPrint is pure arithmetic on a PrintMetrics, so styles, positions and page breaks are
 * tested with round numbers and no printer. The last test then sends real entries through
 * markedDaysText and printText into a PDF in memory.
 */
#include "display/entrytext.h"

#include "support/dates.h"
#include "support/entries.h"
#include "support/gui.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPdfWriter>

using namespace zf;

namespace {

using test::dayNumber;

// The two 42-character lines look alike in the text but differ in print: dashes become a drawn
// rule, equals signs stay text.
const QString kEq = QString(42, QLatin1Char('='));
const QString kDash = QString(42, QLatin1Char('-'));

} // namespace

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
    // A line with both "Tag:" and "KW:" is bold, and one with "Tag:" alone is plain. The fourth
    // line has both but is a "Serientermin" line, so italic has to win over bold.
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
    // The rule runs through the middle of its row: row 5 starts at 160 + 5 * 20 = 260, plus half
    // the line height.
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
    // The counts sit on both sides of each break. Row 60 of page 1 starts at 160 + 59 * 20 = 1340,
    // and the next would start at 1360, beyond the limit of 1350. No lines at all still give one
    // page, which carries the title.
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
    // The shorter text is also found inside "/Type /Pages", so those hits are taken off again.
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
        // Days are marked by their row text, so it has to come from the same function that the
        // lookup expects.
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
            // Splitting an empty string would give one empty line, not none, so the empty case is
            // handled apart.
            const QStringList lines = c.text.isEmpty() ? QStringList() : c.text.split(QStringLiteral("\r\n"));
            // The metrics come from the writer that is printed to, so both page counts rest on the
            // same page size and font.
            laidOut = layoutTextPrint(lines, textPrintMetrics(writer)).size();
            EXPECT_EQ(printText(writer, c.text), static_cast<int>(laidOut)) << c.what;
        }
        EXPECT_EQ(laidOut > 1, c.severalPages) << c.what;
        // Read only after the block above has destroyed the writer, when the document is complete.
        const QByteArray pdf = buffer.data();
        ASSERT_TRUE(pdf.startsWith("%PDF")) << c.what;
        EXPECT_EQ(pdfPageCount(pdf), static_cast<int>(laidOut)) << c.what;
    }
}
