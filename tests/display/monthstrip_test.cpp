/*
 * Checks the narrow strip of twelve months: where its slots and labels lie, which month a press
 * selects, and how a date range and the visible rows map to positions. Most tests ask
 * MonthStripGeometry for plain numbers, which depend on the strip's height. The paint tests draw
 * into an image and compare single pixels, at places chosen to stay clear of the label text.
 */
#include "display/monthstrip.h"

#include "core/datetime.h"
#include "display/farben.h"
#include "paint_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace zf;
using zf::painttest::day;

namespace {

QImage paintStrip(int height, const MonthStripState& s) {
    painttest::ensureApp();
    QImage img(kMonthStripWidth, height, QImage::Format_RGB32);
    // Magenta marks what the strip has not painted, so a gap would not pass for background.
    img.fill(Qt::magenta);
    QPainter p(&img);
    drawMonthStrip(p, MonthStripGeometry(height), s);
    // The painter has to finish before the image is handed out.
    p.end();
    return img;
}

QRgb rgb(TColor c) { return toQColor(c).rgb(); }

} // namespace

TEST(MonthStripGeometry, SlotsAndSeparators) {
    // Slots are whole pixels: 605 / 12 is cut to 50, and the twelve slots end at 600.
    const MonthStripGeometry g(605); // a = 50, five pixels left over at the bottom
    EXPECT_EQ(g.slotHeight(), 50);
    EXPECT_EQ(g.slotRect(1), QRect(0, 0, 18, 50));
    EXPECT_EQ(g.slotRect(12), QRect(0, 550, 18, 50));
    EXPECT_EQ(g.separatorRect(0), QRect(1, 0, 16, 1));
    EXPECT_EQ(g.separatorRect(12), QRect(1, 600, 16, 1));
    // The text starts three pixels above the slot's lower edge: 50 - 3 = 47 and 600 - 3 = 597.
    EXPECT_EQ(g.labelOrigin(1), QPoint(1, 47));
    EXPECT_EQ(g.labelOrigin(12), QPoint(1, 597));
}

TEST(MonthStripGeometry, LabelsAreThreeLettersOfTheFullName) {
    const char* expected[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                              "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    // The three letters are characters, not bytes: "Mär" takes four bytes in UTF-8.
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(stripLabel(m), QString::fromUtf8(expected[m - 1])) << m;
}

TEST(MonthStripGeometry, PressChoosesMonthByShareOfTheHeight) {
    // The click maps by y / H, not by the slots, so the leftover pixels at the bottom still mean December.
    const MonthStripGeometry g(605);
    // The month is y * 12 / 605 + 1, cut to a whole number: 50 gives 0.99 and so January, 51 gives
    // 1.01 and so February. Positions outside the strip are held to 1 and 12.
    const std::pair<int, int> cases[] = {{0, 1},    {50, 1},   {51, 2},   {302, 6},   {303, 7}, {554, 11},
                                         {555, 12}, {600, 12}, {604, 12}, {2000, 12}, {-5, 1}};
    for (const auto& [y, month] : cases) EXPECT_EQ(g.monthAt(y), month) << y;
    EXPECT_EQ(MonthStripGeometry(120).monthAt(119), 12);
}

// Only the year of the current row matters; its day and time are dropped. At height 600, y = 130
// gives 130 * 12 / 600 = 2.6, so the third month.
TEST(MonthStripGeometry, PressTargetsFirstDayInTheCurrentRowsYear) {
    const MonthStripGeometry g(600);
    const double current = toDouble(QDate(2024, 11, 17), 14, 30);
    EXPECT_EQ(monthStripTarget(g, 0, current), day(2024, 1, 1));
    EXPECT_EQ(monthStripTarget(g, 130, current), day(2024, 3, 1));
    EXPECT_EQ(monthStripTarget(g, 599, current), day(2024, 12, 1));
    EXPECT_EQ(firstDayOfMonth(2024, 2), 45323);
}

TEST(MonthStripGeometry, RangePositions) {
    const MonthStripGeometry g(365);
    EXPECT_EQ(g.rangePosition(day(2023, 1, 1)), 1);
    EXPECT_EQ(g.rangePosition(day(2023, 2, 1)), 32);
    EXPECT_EQ(g.rangePosition(day(2023, 12, 31)), 365);
    // The 366th day of a leap year would lie below the strip.
    EXPECT_EQ(g.rangePosition(day(2024, 12, 31)), 365);
    const MonthStripGeometry h(600);
    // In a leap year the first of July is day 183, and 183 * 600 / 365 is cut to 300.
    EXPECT_EQ(h.rangePosition(day(2024, 7, 1)), (183 * 600) / 365);
}

// The first of March is day 60 and the twentieth is day 79. The vector comparison also fixes the
// order of the lines, with x = 17 before x = 16.
TEST(MonthStripGeometry, RangeWithinOneYearMarksFourEdgeLines) {
    const MonthStripGeometry g(365);
    const auto lines = g.rangeLines({day(2023, 3, 1), day(2023, 3, 20)});
    const int t = 31 + 28 + 1, b = t + 19;
    EXPECT_EQ(lines, (std::vector<StripLine>{{0, t, b}, {1, t, b}, {17, t, b}, {16, t, b}}));
}

// The end lies earlier in the year than the start, so the marks run from the top to day 10 and
// from day 354 to the last pixel row, 364. Here only the outermost columns are marked.
TEST(MonthStripGeometry, RangeAcrossNewYearMarksBothEndsOfTheYear) {
    const MonthStripGeometry g(365);
    const auto lines = g.rangeLines({day(2023, 12, 20), day(2024, 1, 10)});
    const int lo = 10, hi = 354;
    EXPECT_EQ(lines, (std::vector<StripLine>{{0, 0, lo}, {0, hi, 364}, {17, 0, lo}, {17, hi, 364}}));
}

// The result is the top row plus the whole rows that fit, limited to the last row: 290 + 25 would
// be 315, but 301 rows end at 300.
TEST(MonthStripGeometry, VisibleBottomRow) {
    struct Case {
        int top, rows, height;
        double average;
        int expected;
    };
    const Case cases[] = {
        {10, 301, 500, 20.0, 35},   // 500 / 20
        {10, 301, 500, 20.9, 35},   // the average is rounded down first
        {10, 301, 519, 20.0, 35},   // and the quotient too
        {290, 301, 500, 20.0, 300}, // at most the last row
        {0, 301, 500, 0.4, 300},    // a tiny average counts as one pixel
        {0, 0, 500, 20.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(visibleBottomRow(c.top, c.rows, c.height, c.average), c.expected)
            << c.top << " " << c.average;
}

TEST(MonthStripPaint, HighlightedSlotSeparatorsAndBackground) {
    MonthStripState s;
    // At height 600 the third slot covers y = 100 to 149, so 53 and 153 lie in its neighbours.
    s.highlighted = 3;
    const QImage img = paintStrip(600, s);
    // Away from the labels: they end three pixels above the slot's bottom and run upwards about 25 pixels.
    EXPECT_EQ(img.pixel(16, 103), rgb(kStripHighlight));
    EXPECT_EQ(img.pixel(0, 110), rgb(kStripHighlight));
    EXPECT_EQ(img.pixel(16, 53), rgb(kStripBackground));
    EXPECT_EQ(img.pixel(16, 153), rgb(kStripBackground));
    // The separator over the highlighted slot spans x = 1 ... 16, not the edges.
    EXPECT_EQ(img.pixel(5, 100), rgb(kStripSeparator));
    EXPECT_EQ(img.pixel(16, 100), rgb(kStripSeparator));
    EXPECT_EQ(img.pixel(0, 100), rgb(kStripHighlight));
    EXPECT_EQ(img.pixel(17, 100), rgb(kStripHighlight));
    // Under the last label, beside nothing highlighted, the background.
    EXPECT_EQ(img.pixel(9, 599), rgb(kStripBackground));
}

TEST(MonthStripPaint, NothingHighlightedAndRangeLines) {
    MonthStripState s;
    s.range = StripRange{day(2023, 3, 1), day(2023, 3, 20)};
    const QImage img = paintStrip(365, s);
    // Asks only for "not highlighted", because at m = 3 the pixel at y = 63 lies on a range line
    // and does not show the background.
    for (int m = 1; m <= 12; ++m) EXPECT_NE(img.pixel(16, (m - 1) * 30 + 3), rgb(kStripHighlight)) << m;
    const int t = 60, b = 79;
    for (const int x : {0, 1, 16, 17}) {
        // y = 60 is also a separator row, so the range colour must still show there at x = 1 and
        // 16.
        EXPECT_EQ(img.pixel(x, t), rgb(kStripRange)) << x;
        EXPECT_EQ(img.pixel(x, b - 1), rgb(kStripRange)) << x;
        // The lower end is exclusive: the last painted row is b - 1.
        EXPECT_NE(img.pixel(x, b), rgb(kStripRange)) << x;
        EXPECT_NE(img.pixel(x, t - 1), rgb(kStripRange)) << x;
    }
    EXPECT_NE(img.pixel(2, t + 5), rgb(kStripRange));
}
