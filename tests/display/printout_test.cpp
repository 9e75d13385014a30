/*
 * Checks printing in three stages: the arithmetic that places picture and text boxes on a page,
 * the picture of marked days painted into an image or a PDF, and the plain line lists. The
 * geometry and list tests only pass numbers and strings in, while the painting tests share a
 * fixture that calls ensureApp first. For a picture, daysOf feeds planPicture, which fixes the row
 * rectangles, and the plan then goes with a style from styleWith to renderPicture, paintPrintPage
 * or printMarkedDays. The PDF test reads its result back through the external programs pdftotext
 * and pdfinfo, which therefore have to be installed.
 */
#include "display/printout.h"

#include "display/render.h"
#include "paint_support.h"
#include "support/entries.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;
using namespace zf::painttest;

namespace {

// ------------------------------------------------------------------------------------------------ geometry

struct GeometryCase {
    // Shown on failure and turned into the test's name by the generator below, so it has to be
    // unique within the suite.
    const char* name;
    int pageW, pageH;
    // 0 is portrait, 1 landscape. The page sides are not swapped by it: a landscape case gives
    // them already turned.
    int landscape;
    QSize picture;
    // Percent of the available space, not of the picture's own size: a wide picture at 50 on 682
    // available pixels becomes 341 wide.
    int zoom;
    QRect expected;
};

// A4 at 96 dpi with fixed text heights: title 26, subtitle 14. Portrait: margin 56, header 46, available
// 682 x 965; landscape: margin 56, available 1011 x 636. The picture box stands at (20, 25) of the model,
// which would be y = 94 on the page, over the subtitle (84 to 98): the picture starts below the header, at
// 56 + 46 = 102, and the tallest one ends on the bottom margin.
class PageGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PageGeometryTable, PictureRectangle) {
    const GeometryCase& c = GetParam();
    Form9Settings s;
    s.Ausrichtung_ItemIndex = c.landscape;
    s.TB_Position = c.zoom;
    // The text heights are handed in, not measured, so the results do not depend on installed
    // fonts.
    const PageMetrics m{c.pageW, c.pageH, 26, 14};
    const PageGeometry g = computePageGeometry(m, c.picture, s);
    EXPECT_EQ(g.margin, 56);
    EXPECT_EQ(g.headerHeight, 46);
    EXPECT_EQ(g.titlePos, QPoint(56, 56));
    EXPECT_EQ(g.subtitlePos, QPoint(56, 84));
    EXPECT_EQ(g.picture, c.expected) << c.name;
    EXPECT_GE(g.picture.top(), g.subtitlePos.y() + m.subtitleHeight) << c.name;
    // QRect::bottom() is top + height - 1, so the tallest portrait picture ends at 102 + 965 - 1 =
    // 1066, within 1123 - 56 = 1067.
    EXPECT_LE(g.picture.bottom(), c.pageH - g.margin) << c.name;
}

// A box placed lower in the model keeps its place.
TEST(PageGeometry, APictureBelowTheHeaderKeepsItsPlace) {
    Form9Settings s;
    // 100 of 297 model units lie at 378 on the page, well below the header's end at 102, so the
    // lower limit for the top does not take effect.
    s.PanelImg_Top = 100;
    const PageGeometry g = computePageGeometry({794, 1123, 26, 14}, {1000, 500}, s);
    EXPECT_EQ(g.picture.top(), 1123 * 100 / 297);
}

// One side is fitted to the space and the other follows by ratio, truncated. 900 x 1000 at the
// full height of 965 would be 868 wide, over 682, so the width becomes 682 and the height 682 *
// 1000 / 900 = 757. Zoom then shrinks the fit: 636 * 30 / 100 = 190 high gives 190 * 400 / 800 =
// 95 wide.
INSTANTIATE_TEST_SUITE_P(
    A4, PageGeometryTable,
    ::testing::Values(
        // Taller than wide at 100 %: fills the available height.
        GeometryCase{"portrait tall", 794, 1123, 0, {500, 1000}, 100, QRect(75, 102, 482, 965)},
        // Taller than wide but then too wide: fitted to the width instead.
        GeometryCase{"portrait tall too wide", 794, 1123, 0, {900, 1000}, 100, QRect(75, 102, 682, 757)},
        GeometryCase{"portrait wide at 50 %", 794, 1123, 0, {1000, 500}, 50, QRect(75, 102, 341, 170)},
        GeometryCase{"landscape wide", 1123, 794, 1, {1000, 500}, 100, QRect(75, 102, 1011, 505)},
        // Wider than tall but then too tall: fitted to the height.
        GeometryCase{"landscape wide too tall", 1123, 794, 1, {1000, 900}, 100, QRect(75, 102, 706, 636)},
        GeometryCase{"landscape tall at 30 %", 1123, 794, 1, {400, 800}, 30, QRect(75, 102, 95, 190)}),
    [](const auto& param) {
        std::string n = param.param.name;
        // GoogleTest accepts only letters, digits and underscores in a generated name, so blanks
        // and percent signs have to go.
        for (char& ch : n)
            if (ch == ' ' || ch == '%') ch = '_';
        return n;
    });

TEST(PageGeometry, TextBoxesScaleByPageOverModel) {
    Form9Settings s; // notes at (96, 22) 75 x 60, to-do (21, 103) 69 x 69
    // Left and top scale with truncation: 794 * 96 / 210 = 362 and 1123 * 22 / 297 = 83. The
    // second point of each expected rectangle is its last pixel inside, not one beyond it.
    const PageGeometry portrait = computePageGeometry({794, 1123, 26, 14}, {100, 100}, s);
    EXPECT_EQ(portrait.notes, QRect(QPoint(362, 83), QPoint(645, 309)));
    EXPECT_EQ(portrait.todo, QRect(QPoint(79, 389), QPoint(339, 649)));
    s.Ausrichtung_ItemIndex = 1;
    // Page and model are turned together, so the scale stays at about 3.78 pixels per unit and
    // both boxes come out as in portrait.
    const PageGeometry landscape = computePageGeometry({1123, 794, 26, 14}, {100, 100}, s);
    EXPECT_EQ(landscape.notes, QRect(QPoint(362, 83), QPoint(645, 309)));
    EXPECT_EQ(landscape.todo, QRect(QPoint(79, 389), QPoint(339, 649)));
}

TEST(PageGeometry, PreviewAgainstNinetyPercentOfTheModel) {
    // Portrait model 210 x 297: tall pictures take (297 - 29) * zoom, wide ones (210 - 21) * zoom.
    EXPECT_EQ(previewPictureSize({210, 297}, {500, 1000}, 100), QSize(134, 268));
    // 189 * 50 / 100 = 94.5 truncates to 94, and the 2 : 1 ratio makes that 47 high.
    EXPECT_EQ(previewPictureSize({210, 297}, {1000, 500}, 50), QSize(94, 47));
    EXPECT_EQ(previewPictureSize({297, 210}, {1000, 500}, 100), QSize(268, 134));
}

TEST(PageGeometry, ResetPlacesTheBoxes) {
    Form9Settings s;
    s.Ausrichtung_ItemIndex = 1;
    // A value the reset must leave alone; 7 is checked again at the end.
    s.PanelAufgaben_Left = 7;
    resetLayout(s);
    EXPECT_EQ(s.TB_Position, 50);
    EXPECT_EQ(QPoint(s.PanelImg_Left, s.PanelImg_Top), QPoint(14, 29));
    EXPECT_EQ(QRect(s.PanelNotizen_Left, s.PanelNotizen_Top, s.PanelNotizen_Width, s.PanelNotizen_Height),
              QRect(100, 25, 75, 60));
    EXPECT_EQ(QRect(s.PanelToDo_Left, s.PanelToDo_Top, s.PanelToDo_Width, s.PanelToDo_Height),
              QRect(25, 100, 75, 60));
    EXPECT_EQ(s.PanelAufgaben_Left, 7);
}

// ------------------------------------------------------------------------------------------------ picture

std::vector<PictureDay> daysOf(int from, int to, int height = 30) {
    // Both ends are included, and from > to gives an empty list. Day numbers run on across month
    // ends, so a range may span several months.
    std::vector<PictureDay> out;
    for (int d = from; d <= to; ++d) out.push_back({d, height});
    return out;
}

TEST(PicturePlanTest, MonthsSideBySideAreAsTallAsTheLongestMonth) {
    // 28 January to 3 March 2027: 4, 28 and 3 rows.
    const PicturePlan p = planPicture(daysOf(day(2027, 1, 28), day(2027, 3, 3)), 200, 0);
    // Each month takes a column of 205 pixels, the row width plus 5. The height is one pixel for
    // the upper edge plus 28 rows of 30.
    EXPECT_EQ(p.size, QSize(3 * 205, 1 + 28 * 30));
    ASSERT_EQ(p.rows.size(), 35u);
    EXPECT_EQ(p.rows[0].rect, QRect(1, 1, 200, 30));
    EXPECT_EQ(p.rows[3].rect, QRect(1, 91, 200, 30));
    // Index 4 follows January's four rows: the new month starts again at y = 1, one column of 205
    // further right.
    EXPECT_EQ(p.rows[4].rect, QRect(206, 1, 200, 30));  // 1 February
    EXPECT_EQ(p.rows[32].rect, QRect(411, 1, 200, 30)); // 1 March
}

TEST(PicturePlanTest, OneColumnAndTheEmptyPicture) {
    const PicturePlan p = planPicture(daysOf(day(2027, 1, 28), day(2027, 3, 3)), 200, 1);
    // With 1 as the last argument the months run on in a single column, which is exactly as wide
    // as a row, without the 5 extra pixels.
    EXPECT_EQ(p.size, QSize(200, 1 + 35 * 30));
    EXPECT_EQ(p.rows[34].rect, QRect(1, 1 + 34 * 30, 200, 30));
    // Without days the upper edge remains, so the size is one pixel high and not zero.
    EXPECT_EQ(planPicture({}, 200, 1).size, QSize(200, 1));
    EXPECT_EQ(planPicture({}, 200, 0).size.height(), 1);
}

// The weekday option whitens only Wochentag, the weekend option both Samstag and Sonntag. Feiertag
// must keep its base colour under all four combinations.
TEST(PrintColours, OptionsWhitenTheirKindsOnly) {
    const WochentagFarben base = WochentagFarben::from(testDesign());
    struct Case {
        bool weekdays, weekends;
        bool wdWhite, satWhite, sunWhite;
    };
    for (const Case& c : {Case{false, false, false, false, false}, Case{true, false, true, false, false},
                          Case{false, true, false, true, true}, Case{true, true, true, true, true}}) {
        const WochentagFarben f = printFarben(base, c.weekdays, c.weekends);
        // farbe takes the month as well, so whitening has to hold for more than one month.
        for (int month = 1; month <= 3; ++month) {
            EXPECT_EQ(f.farbe(Tagesart::Wochentag, month) == 0xFFFFFF, c.wdWhite);
            EXPECT_EQ(f.farbe(Tagesart::Samstag, month) == 0xFFFFFF, c.satWhite);
            EXPECT_EQ(f.farbe(Tagesart::Sonntag, month) == 0xFFFFFF, c.sunWhite);
            EXPECT_EQ(f.farbe(Tagesart::Feiertag, month), base.farbe(Tagesart::Feiertag, month));
        }
    }
}

class PrintPainting : public ::testing::Test {
protected:
    void SetUp() override { ensureApp(); }
    PictureStyle styleWith(const Form9Settings& s) {
        PictureStyle st = printStyle(design, WochentagFarben::from(design), PaintSettings{}, s);
        // Puts today far outside the days painted here, so no row is drawn as the current day.
        st.today = day(2000, 1, 1);
        return st;
    }
    // Declared before kal, because members are built in declaration order and kal is constructed
    // from it.
    FixedClock clock{noon(2030, 1, 1)};
    Kalender kal{clock};
    GesamtDesign design = testDesign();
};

TEST_F(PrintPainting, PictureRowsWithWeekdaysWhite) {
    Form9Settings s;
    s.MoFrohneColor_Checked = true;
    // Monday 14 and Saturday 19 December 2026.
    const PicturePlan plan = planPicture(daysOf(day(2026, 12, 14), day(2026, 12, 19)), 300, 1);
    const QImage img = renderPicture(kal, plan, styleWith(s));
    // Fatal on purpose: the pixel reads below are valid only inside an image of the planned size.
    ASSERT_EQ(img.size(), plan.size);
    // The row gradient darkens white to neutral greys; the Saturday keeps its colour.
    auto neutral = [&](int y) {
        // x = 250 lies inside the 300 pixel wide row. Equal channels mean a grey, whatever its
        // brightness.
        const QRgb c = img.pixel(250, y);
        return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
    };
    EXPECT_TRUE(neutral(plan.rows[0].rect.top() + 2));
    // Row 5 is the Saturday, five days after the Monday in row 0; only the weekday option is set.
    EXPECT_FALSE(neutral(plan.rows[5].rect.top() + 2));
    EXPECT_EQ(pixel(img, 0, 0), 0xFFFFFFu); // the picture's one-pixel edge
}

TEST_F(PrintPainting, GreyPageHasNoColourAnywhere) {
    for (int d = day(2026, 12, 1); d <= day(2026, 12, 14); ++d)
        add(kal, kNormal, d, 0, QStringLiteral("Termin"));
    Form9Settings s;
    s.graustufen_Checked = true;
    s.TB_Position = 100;
    const PicturePlan plan = planPicture(daysOf(day(2026, 12, 1), day(2026, 12, 14)), 300, 1);
    QImage page(794, 1123, QImage::Format_RGB32);
    // 3780 dots per metre are 96 dpi, the resolution at which A4 measures 794 x 1123 pixels.
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    PrintTexts texts{QStringLiteral("Titel"), QStringLiteral("Untertitel"), {}, {}, {}};
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter p(&page);
        paintPrintPage(p, page.size(), kal, plan, styleWith(s), s, texts);
    }
    // Works out the picture's rectangle again from the same metrics and settings, so the count
    // looks only there and not at the titles.
    const PageGeometry g = computePageGeometry(pageMetrics(page), plan.size, s);
    auto count = [&](int& coloured, int& nonWhite) {
        coloured = nonWhite = 0;
        // Every third pixel in both directions is enough: the picture is 682 x 957 here, which
        // gives over 70,000 samples.
        for (int y = g.picture.top(); y <= g.picture.bottom(); y += 3)
            for (int x = g.picture.left(); x <= g.picture.right(); x += 3) {
                const QRgb c = page.pixel(x, y);
                if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) ++coloured;
                if (c != qRgb(255, 255, 255)) ++nonWhite;
            }
    };
    int coloured = 0, nonWhite = 0;
    count(coloured, nonWhite);
    EXPECT_EQ(coloured, 0);
    // Guards the check above: an empty white picture would also have no coloured pixel.
    EXPECT_GT(nonWhite, 1000);

    // The same page in colour does have colour.
    s.graustufen_Checked = false;
    {
        QPainter p(&page);
        // Paints over the same image with the same plan. Only the grey option differs, so the
        // rectangle in g still holds.
        paintPrintPage(p, page.size(), kal, plan, styleWith(s), s, texts);
    }
    count(coloured, nonWhite);
    EXPECT_GT(coloured, 1000);
}

QString runTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    p.waitForFinished(60000);
    // EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    // The output is returned even when this fails.
    EXPECT_EQ(p.exitCode(), 0) << tool.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(PrintPainting, FortnightAsPdfKeepsItsTexts) {
    // The numbers are padded to two digits so that no text is part of another: a plain
    // "Tagestext1" would also be found inside "Tagestext10".
    for (int i = 1; i <= 14; ++i)
        add(kal, kNormal, day(2026, 12, i), 0, QStringLiteral("Tagestext%1").arg(i, 2, 10, QChar(u'0')));
    Form9Settings s;
    s.printTodo_Checked = true;
    const PicturePlan plan = planPicture(daysOf(day(2026, 12, 1), day(2026, 12, 14)), 400, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("druck.pdf"));
    PrintTexts texts;
    texts.title = printTitle(day(2026, 12, 1), day(2026, 12, 14));
    texts.subtitle = printSubtitle(day(2026, 12, 20), QStringLiteral("zeitfalter.example"));
    texts.todo = QStringLiteral("Milch kaufen");
    {
        // The writer is destroyed at the end of this block, which completes the file before the
        // tools open it.
        QPdfWriter pdf(path);
        pdf.setResolution(96);
        pdf.setTitle(kPrintJobTitle);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        ASSERT_TRUE(printMarkedDays(pdf, kal, plan, styleWith(s), s, texts));
    }
    // The final "-" sends the text to standard output, where runTool collects it.
    const QString text =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Kalender: 01.12.2026 bis 14.12.2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Erstellt am 20.12.2026 mit Zeitfalter - zeitfalter.example")));
    EXPECT_TRUE(text.contains(QStringLiteral("Milch kaufen")));
    for (int i = 1; i <= 14; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("Tagestext%1").arg(i, 2, 10, QChar(u'0')))) << i;
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    // Fourteen days have to fit on a single page; the line break in the pattern keeps 1 from
    // matching 10 or more.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Zeitfalter Druckauftrag")));
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)")));
}

// ------------------------------------------------------------------------------------------------ lists

TEST(ListPrint, NewPageWhenTheNextLineWouldFallBelowNinetyPercent) {
    // H 1000: line k at 100 + 40 + 20k; after line 38 (at 900) the next would stand at 920 > 900.
    std::vector<std::optional<QString>> lines;
    // Each text is its own index, so the first text of a page tells how many lines went before it.
    for (int i = 0; i < 40; ++i) lines.emplace_back(QString::number(i));
    const auto pages = layoutListPrint(lines, 500, 1000, 40, 20);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].hasTitle);
    EXPECT_EQ(pages[0].titlePos, QPoint(50, 100));
    EXPECT_EQ(pages[0].lines.size(), 38u);
    // The left margin is a tenth of the width. The first line has k = 1: 100 + 40 + 20 = 160.
    EXPECT_EQ(pages[0].lines.front().pos, QPoint(50, 160));
    EXPECT_EQ(pages[0].lines.back().pos, QPoint(50, 900));
    EXPECT_FALSE(pages[1].hasTitle);
    // The second page has no title but still leaves its room free, so lines start at the same
    // height on both.
    EXPECT_EQ(pages[1].lines.front().pos, QPoint(50, 160));
    EXPECT_EQ(pages[1].lines.front().text, QStringLiteral("38"));
    // A skipped line takes its place without text.
    const auto skipped =
        layoutListPrint({QStringLiteral("a"), std::nullopt, QStringLiteral("b")}, 500, 1000, 40, 20);
    ASSERT_EQ(skipped[0].lines.size(), 2u);
    // a stands at 160, the skipped line takes 180 and b follows at 200.
    EXPECT_EQ(skipped[0].lines[1].pos.y(), 200);
    // A full last page leaves no blank one behind.
    lines.resize(38);
    EXPECT_EQ(layoutListPrint(lines, 500, 1000, 40, 20).size(), 1u);
}

TEST(YearlyPrintTest, BlankLineBetweenMonthsOnPaperAndInTheText) {
    // The keys are month before day, while the output puts the day first and adds the year. A
    // birth year in square brackets becomes the age in the printed year: 2026 - 1990 = 36.
    const std::vector<YearlyItem> items = {
        {QStringLiteral("03 / 05"), QStringLiteral("Anna [1990] Geburtstag")},
        {QStringLiteral("03 / 17"), QStringLiteral("Ben\nanrufen")}, // one printed line: joined, never glued
        {QStringLiteral("11 / 02"), QStringLiteral("Hochzeitstag")}};
    const YearlyPrint y = yearlyPrint(items, 2026);
    EXPECT_EQ(y.title, QStringLiteral("Zeitfalter: Jährliche Termine 2026"));
    EXPECT_EQ(yearlyJobTitle(2026), QStringLiteral("Zeitfalter Jährliche Termine 2026"));
    const QStringList expected = {QString(),
                                  QStringLiteral("Zeitfalter: Jährliche Termine 2026"),
                                  QString(37, u'-'),
                                  QString(),
                                  QStringLiteral("05.03.2026   Anna (36) Geburtstag"),
                                  QStringLiteral("17.03.2026   Ben / anrufen"),
                                  QString(),
                                  QStringLiteral("02.11.2026   Hochzeitstag")};
    EXPECT_EQ(y.textList, expected);
    // The printed lines match the text from its fourth entry on: leading blank, title and rule are
    // left out, and a blank line is an empty optional, which layoutListPrint skips over.
    ASSERT_EQ(y.printed.size(), 5u);
    EXPECT_FALSE(y.printed[0]);
    EXPECT_EQ(*y.printed[1], expected[4]);
    EXPECT_EQ(*y.printed[2], expected[5]);
    EXPECT_FALSE(y.printed[3]);
    EXPECT_EQ(*y.printed[4], expected[7]);
}

TEST(PrintTextsTest, TitleSubtitleAndTaskLines) {
    EXPECT_EQ(printTitle(day(2026, 12, 1), day(2026, 12, 14)),
              QStringLiteral("Kalender: 01.12.2026 bis 14.12.2026"));
    // The line break only separates tasks; none follows the last one.
    EXPECT_EQ(taskBoxText({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("* a\n* b"));
}

} // namespace
