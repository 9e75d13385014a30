#include "display/yearoverview.h"

#include "core/tag.h"
#include "display/layout.h"
#include "paint_support.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace zf;
using namespace zf::painttest;

namespace {

class YearOverview : public ::testing::Test {
protected:
    // `farben` is derived from `haupt`, so it has to be computed after that design is assigned.
    // The standard height of 20 matches the row height of the window used in the painting tests.
    void SetUp() override {
        ensureApp();
        designs.haupt = testDesign();
        designs.jahresuebersicht = testDesign();
        designs.jahresuebersicht.TagGenerell.I_Standardhoehe = 20;
        designs.farben = WochentagFarben::from(designs.haupt);
    }
    // Built anew for each paint, after the test has changed the calendar or the designs.
    YearPaintInput input() { return {kal, designs, settings, cats, filter, today}; }

    // Must stay declared before `kal`, which is constructed from it; members are initialised in
    // the order of their declaration.
    FixedClock clock{noon(2025, 3, 10)};
    Kalender kal{clock};
    Designs designs;
    PaintSettings settings;
    KategorienListe cats;
    FilterState filter;
    std::optional<int> today = day(2025, 3, 10);
};

// A month counter is year × 12 + month − 1, so stepping over a year's end is plain subtraction. By
// default the first column lies two months before today: March 2025 gives January 2025, and
// January 2025 gives November 2024.
TEST(YearOverviewMonths, FirstMonthFromTodayAndHeaderYear) {
    EXPECT_EQ(monthCounter(2024, 11), 2024 * 12 + 10);
    EXPECT_EQ(monthCounterOf(day(2025, 3, 10)), 2025 * 12 + 2);
    EXPECT_EQ(defaultFirstMonth(day(2025, 3, 10)), 2025 * 12);
    EXPECT_EQ(defaultFirstMonth(day(2025, 1, 31)), 2024 * 12 + 10);
    EXPECT_EQ(yearHeaderText(2025), QStringLiteral("'25"));
    EXPECT_EQ(yearHeaderText(2000), QStringLiteral("'00"));
    EXPECT_EQ(yearHeaderText(999), QStringLiteral("999"));
    // All twelve columns stay within the calendar's years.
    EXPECT_EQ(clampFirstMonth(monthCounter(9999, 12)), monthCounter(9999, 1));
    EXPECT_EQ(clampFirstMonth(0), monthCounter(1, 1));
}

struct GeometryCase {
    int width, height;
    int cw, rh;
    int y, m, d;      // a day shown
    // `right` is the last pixel inside the cell, but `bottom` is the top of the next row. Column 4
    // thus runs from 400 to 499, and a row of 20 from 215 to 235.
    TRect rect;       // its cell
    int headerLeft11; // left of the last header cell
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

// Column width is width / 12 and row height (height − 35) / 31, both rounded down. For 610 by 360
// this gives 50 with 10 left over, and 325 / 31 = 10 with 15 left over. The days just before and
// after the twelve months have no cell.
TEST_P(Geometry, ColumnsRowsAndCells) {
    const GeometryCase& c = GetParam();
    // November 2024 to October 2025.
    const YearOverviewGeometry g(c.width, c.height, monthCounter(2024, 11));
    EXPECT_EQ(g.columnWidth(), c.cw);
    EXPECT_EQ(g.rowHeight(), c.rh);
    EXPECT_EQ(g.firstDay(), day(2024, 11, 1));
    EXPECT_EQ(g.lastDay(), day(2025, 10, 31));
    EXPECT_EQ(g.columnMonth(11), 10);
    EXPECT_EQ(g.columnYear(11), 2025);
    EXPECT_EQ(g.columnYear(1), 2024);
    EXPECT_EQ(g.headerCell(11), QRect(c.headerLeft11, 0, c.cw, kYearHeaderHeight));
    const auto r = g.dayRect(day(c.y, c.m, c.d));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, c.rect);
    EXPECT_FALSE(g.dayRect(day(2024, 10, 31)));
    EXPECT_FALSE(g.dayRect(day(2025, 11, 1)));
}

INSTANTIATE_TEST_SUITE_P(TwoSizes, Geometry,
                         ::testing::Values(
                             // 35 + 31 * 20 pixels high.
                             GeometryCase{1200, 655, 100, 20, 2025, 3, 10,
                                          TRect{400, 35 + 9 * 20, 499, 35 + 10 * 20}, 1100},
                             // The remainders of both divisions belong to no cell.
                             GeometryCase{610, 360, 50, 10, 2024, 11, 1, TRect{0, 35, 49, 45}, 550},
                             GeometryCase{610, 360, 50, 10, 2025, 10, 31, TRect{550, 335, 599, 345}, 550}));

// Walks through a full year at both sizes and requires cellAt to invert dayRect at two opposite
// corners and in the middle. The lower corner uses bottom − 1 because `bottom` already belongs to
// the next day.
TEST(YearOverviewHits, EveryShownDayAtItsCellAndBack) {
    for (const QSize size : {QSize(1200, 655), QSize(610, 360)}) {
        const YearOverviewGeometry g(size.width(), size.height(), monthCounter(2024, 11));
        for (int d = g.firstDay(); d <= g.lastDay(); ++d) {
            const TRect r = *g.dayRect(d);
            for (const QPoint pt : {QPoint(r.left, r.top), QPoint(r.right, r.bottom - 1),
                                    QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)}) {
                const auto cell = g.cellAt(pt.x(), pt.y());
                ASSERT_TRUE(cell) << d;
                EXPECT_EQ(cell->day, d);
                EXPECT_GE(cell->frac, 0.0);
                EXPECT_LT(cell->frac, 1.0);
            }
        }
    }
}

TEST(YearOverviewHits, PointsThatHoldNoDay) {
    const YearOverviewGeometry g(1200, 655, monthCounter(2024, 11));
    EXPECT_FALSE(g.cellAt(50, 0));
    EXPECT_FALSE(g.cellAt(50, 34)); // header, just above day 1
    // The twelve columns cover x from 0 to 1199, so 1200 is the first pixel beyond them.
    EXPECT_FALSE(g.cellAt(1200, 100));
    EXPECT_FALSE(g.cellAt(-1, 100));
    // November has 30 days: its 31st cell is empty, December's is not.
    EXPECT_FALSE(g.cellAt(50, 35 + 30 * 20 + 5));
    EXPECT_EQ(g.cellAt(150, 35 + 30 * 20 + 5)->day, day(2024, 12, 31));
    // February 2025 has 28.
    EXPECT_FALSE(g.cellAt(350, 35 + 28 * 20));
    // y is 585, which is 10 pixels into the 20 pixel row of the 28th, hence a fraction of 0.5.
    const auto half = g.cellAt(350, 35 + 27 * 20 + 10);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->day, day(2025, 2, 28));
    EXPECT_DOUBLE_EQ(half->frac, 0.5);
}

TEST_F(YearOverview, PaintsHeaderBackgroundAndEmptyCellsGrey) {
    const YearOverviewGeometry g(1200, 655, monthCounter(2024, 11));
    const QImage img = yearOverviewPicture(g, input());
    ASSERT_EQ(img.size(), QSize(1200, 655));
    // y 33 is near the lower edge of the header. x 330 falls in February's column and 480 in
    // March's, so the two reads compare an ordinary header cell with the highlighted one.
    EXPECT_EQ(pixel(img, 330, 33), kYearHeader);
    // March 2025, the month of today, has its header cell highlighted.
    EXPECT_EQ(pixel(img, 480, 33), kYearHeaderCurrent);
    // The 31st of November is not a day.
    EXPECT_EQ(pixel(img, 50, 35 + 30 * 20 + 10), kYearBackground);
    // Right of the twelve columns.
    EXPECT_EQ(pixel(img, 1199, 300), kYearBackground);
    // The line between two header cells.
    EXPECT_EQ(pixel(img, 600, 20), kYearHeaderLine);
    // After each December day the black line.
    const TRect dec = *g.dayRect(day(2024, 12, 10));
    EXPECT_EQ(pixel(img, dec.right - 1, dec.top + 5), kYearDecemberLine);
    // Today's outline.
    const TRect t = *g.dayRect(*today);
    EXPECT_EQ(pixel(img, t.left + 40, t.top), kYearFrame);
    EXPECT_EQ(pixel(img, t.left, t.top + 8), kYearFrame);
}

TEST_F(YearOverview, DaysInTheColoursOfTheirEntriesAndHolidays) {
    TTermin& stripe = add(kal, kTagesfarbe, day(2025, 5, 20), day(2025, 5, 20));
    stripe.TFcolor = 0x2040C0;
    // The holiday is written straight onto the Day, so no entry is needed for it. The picture has
    // to be painted after this line.
    kal.getDay(day(2025, 1, 1))->feiertagstext = QStringLiteral("#Neujahr");
    const YearOverviewGeometry g(1200, 655, monthCounter(2024, 11));
    HitMap hits;
    const QImage img = yearOverviewPicture(g, input(), 1.0, &hits);
    const TRect s = *g.dayRect(day(2025, 5, 20));
    // The day colour runs down the cell's right edge.
    EXPECT_EQ(pixel(img, s.right - 2, s.top + 10), 0x2040C0u);
    EXPECT_NE(pixel(img, s.left + 30, s.top + 10), 0x2040C0u);
    // Holidays in the holiday colour of the main design's table.
    const TRect h = *g.dayRect(day(2025, 1, 1));
    EXPECT_EQ(pixel(img, h.left + 30, h.top), designs.farben.farbe(Tagesart::Feiertag, 1));
    // Rows are 20 high, so 21 pixels further down is already 2 January, which must not take the
    // holiday colour.
    EXPECT_NE(pixel(img, h.left + 30, h.top + 20 + 1), designs.farben.farbe(Tagesart::Feiertag, 1));
    // The overview's own map knows where the entry was painted.
    const EntryHit* hit = hits.find(day(2025, 5, 20), &stripe);
    ASSERT_TRUE(hit);
    EXPECT_GE(hit->rect.left, s.left);
    EXPECT_LE(hit->rect.right, s.right);
    EXPECT_EQ(hit->rect.top, s.top);
}

// At ratio 2 one logical row covers two device rows. The logical row bottom − 1 becomes the device
// rows 2 × bottom − 2 and 2 × bottom − 1, and the device row above them must already show the
// colour of the row before.
TEST_F(YearOverview, TwiceThePixelsAndSharpLinesAtDoubleRatio) {
    const YearOverviewGeometry g(1200, 655, monthCounter(2024, 11));
    const QImage one = yearOverviewPicture(g, input(), 1.0);
    const QImage two = yearOverviewPicture(g, input(), 2.0);
    ASSERT_EQ(two.size(), QSize(2400, 1310));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    // The one-pixel line under a row (a Tuesday, away from any text) is two device pixels, nothing blurred.
    const TRect r = *g.dayRect(day(2025, 7, 15));
    const int x = r.left + 10;
    const TColor line = pixel(one, x, r.bottom - 1);
    // Without this difference the later comparisons would pass even if no line were drawn.
    ASSERT_NE(line, pixel(one, x, r.bottom - 2));
    EXPECT_EQ(pixel(two, 2 * x, 2 * r.bottom - 1), line);
    EXPECT_EQ(pixel(two, 2 * x, 2 * r.bottom - 2), line);
    EXPECT_NE(pixel(two, 2 * x, 2 * r.bottom - 3), line);
    EXPECT_EQ(pixel(two, 2 * x, 2 * r.bottom - 3), pixel(one, x, r.bottom - 2));
}

// Columns 0 to 5 put the magnifier 50 pixels to the right of their own right edge: 100 + 50 = 150,
// and 600 + 50 = 650. From column 6 on it stands to the left, 500 + 50 pixels before the column's
// left edge, so it does not cover the column under the mouse.
TEST(MagnifierPlace, BesideTheColumnTowardsTheMiddle) {
    EXPECT_EQ(Magnifier::leftFor(0, 100), 150);
    EXPECT_EQ(Magnifier::leftFor(5, 100), 650);
    EXPECT_EQ(Magnifier::leftFor(6, 100), 600 - 500 - 50);
    EXPECT_EQ(Magnifier::leftFor(11, 100), 1100 - 550);
}

// follow() returns true when something changed, be it the picture or just its place. The day under
// the mouse is the middle one of five rows, here 8 to 12 March with the 10th at k = 2.
TEST_F(YearOverview, MagnifierShowsFiveFullRowsAroundTheDay) {
    const YearOverviewGeometry g(1200, 655, monthCounter(2024, 11));
    Magnifier m;
    // 10 March 2025, a quarter down its cell.
    const TRect r = *g.dayRect(day(2025, 3, 10));
    ASSERT_TRUE(m.follow(r.left + 10, r.top + 5, g, input()));
    EXPECT_TRUE(m.visible());
    EXPECT_EQ(m.lastDay(), day(2025, 3, 10));
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(m.heights()[static_cast<std::size_t>(k)],
                  GetTagHoehe(kal, day(2025, 3, 8 + k), designs.haupt, filter));
    const int h = m.heights()[0];
    // Five times one height is enough because the calendar is empty and the rows are equally high.
    // The 4 extra pixels are a frame of 2 above and 2 below.
    EXPECT_EQ(m.size(), QSize(kMagnifierWidth, 5 * h + 4));
    EXPECT_EQ(m.picture().size(), m.size());
    // The mouse keeps the same relative place in the enlarged row. It is 5 of 20 pixels down its
    // cell, so a quarter of a row is subtracted together with the two rows above and the upper
    // frame.
    EXPECT_EQ(m.topLeft(), QPoint(Magnifier::leftFor(4, 100), r.top + 5 - 2 * h - h / 4 - 2));
    const QImage& pic = m.picture();
    EXPECT_EQ(pixel(pic, 1, 1), kYearFrame);
    EXPECT_EQ(pixel(pic, 250, m.size().height() - 1), kYearFrame);
    // The middle row is marked; its neighbours are not.
    const int mid = 2 + 2 * h + h / 2;
    EXPECT_EQ(pixel(pic, 300, mid), designs.haupt.TagGenerell.C_MarkierterTagHG);
    EXPECT_NE(pixel(pic, 300, mid - h), designs.haupt.TagGenerell.C_MarkierterTagHG);

    // Within the same day only the place follows the mouse.
    const QImage before = m.picture();
    ASSERT_TRUE(m.follow(r.left + 10, r.top + 15, g, input()));
    // An unchanged cacheKey shows that the picture was not painted again. At 15 of 20 pixels three
    // quarters of the row are subtracted, so the magnifier moves up relative to the mouse.
    EXPECT_EQ(m.picture().cacheKey(), before.cacheKey());
    EXPECT_EQ(m.topLeft().y(), r.top + 15 - 2 * h - (3 * h) / 4 - 2);
    EXPECT_FALSE(m.follow(r.left + 10, r.top + 15, g, input()));

    // Day 31 of a 30-day month and the header leave it as it is.
    EXPECT_FALSE(m.follow(50, 35 + 30 * 20 + 5, g, input()));
    EXPECT_FALSE(m.follow(50, 10, g, input()));
    EXPECT_EQ(m.lastDay(), day(2025, 3, 10));
}

// Near the top the centred position would be negative and is held at 0. On the last row it would
// reach past the window, so the lower edge is held at 655.
TEST_F(YearOverview, MagnifierStaysInsideTheWindow) {
    const YearOverviewGeometry g(1200, 655, monthCounter(2024, 11));
    Magnifier m;
    ASSERT_TRUE(m.follow(1150, 36, g, input())); // 1 October 2025, last column
    EXPECT_EQ(m.topLeft(), QPoint(1100 - 550, 0));
    ASSERT_TRUE(m.follow(1150, 35 + 30 * 20 + 19, g, input())); // 31 October
    EXPECT_EQ(m.topLeft().y() + m.size().height(), 655);
}

// size() stays in logical pixels while the picture holds device pixels, so placing the magnifier
// needs no change for the ratio.
TEST_F(YearOverview, MagnifierSharpAtDoubleRatio) {
    const YearOverviewGeometry g(1200, 655, monthCounter(2024, 11));
    Magnifier m;
    ASSERT_TRUE(m.follow(450, 200, g, input(), 2.0));
    EXPECT_EQ(m.picture().size(), 2 * m.size());
    EXPECT_EQ(m.size().width(), kMagnifierWidth);
}

} // namespace

namespace {

// Month headings, the buttons' strips and the 31 rows at sizes down to a small screen at 2x: every heading
// stays in its column with name and year apart, and every day of a 31-day month is painted.
struct OverviewSize {
    int width, height, sideRoom;
    double ratio;
};

class SmallOverview : public YearOverview, public ::testing::WithParamInterface<OverviewSize> {};

bool isText(QRgb c) { return qRed(c) >= 0xE0 && qGreen(c) >= 0xE0 && qBlue(c) >= 0xE0; }

} // namespace

TEST_P(SmallOverview, HeadingsFitTheirColumnsAndEveryDayIsShown) {
    const OverviewSize s = GetParam();
    // November 2026 to October 2027: "Nov" beside "'26" is where narrow columns ran together.
    const YearOverviewGeometry g(s.width, s.height, monthCounter(2026, 11), s.sideRoom);
    const QImage img = yearOverviewPicture(g, input(), s.ratio);
    ASSERT_EQ(img.width(), static_cast<int>(s.width * s.ratio));
    EXPECT_GE(g.columnLeft(0), s.sideRoom);
    EXPECT_LE(g.columnLeft(11) + g.columnWidth(), s.width - s.sideRoom);
    for (int i = 0; i < 12; ++i) {
        const QRect cell = g.headerCell(i);
        const YearHeaderLabel label = yearHeaderLabel(g, i, img.logicalDpiY(), &img);
        ASSERT_FALSE(label.nameRect.isEmpty()) << i;
        EXPECT_GE(label.nameRect.left(), cell.left()) << i;
        if (!label.yearRect.isEmpty()) {
            EXPECT_LT(label.nameRect.right(), label.yearRect.left()) << i << " " << label.name.toStdString();
            EXPECT_LE(label.yearRect.right(), cell.right()) << i;
        }
        EXPECT_LE(label.nameRect.right(), cell.right()) << i;
        // The white of the text lies only where the label says, never over a neighbour or the other part.
        const QRect nameArea = label.nameRect.adjusted(-1, -1, 1, 1);
        const QRect yearArea = label.yearRect.adjusted(-1, -1, 1, 1);
        int textPixels = 0;
        for (int y = 0; y < static_cast<int>(kYearHeaderHeight * s.ratio); ++y)
            for (int x = static_cast<int>(cell.left() * s.ratio);
                 x < static_cast<int>((cell.right() + 1) * s.ratio); ++x) {
                if (!isText(img.pixel(x, y))) continue;
                ++textPixels;
                const QPoint at(static_cast<int>(x / s.ratio), static_cast<int>(y / s.ratio));
                EXPECT_TRUE(nameArea.contains(at) || (!label.yearRect.isEmpty() && yearArea.contains(at)))
                    << "column " << i << " text at " << at.x() << "," << at.y();
            }
        EXPECT_GT(textPixels, 0) << i;
    }
    // January 2027 (column 2) has 31 days, November 2026 (column 0) 30: the 31st row is there and painted.
    const auto jan31 = g.dayRect(day(2027, 1, 31));
    ASSERT_TRUE(jan31);
    EXPECT_LE(jan31->bottom, s.height);
    const auto at = [&](int x, int y) {
        return img.pixel(static_cast<int>(x * s.ratio), static_cast<int>(y * s.ratio)) & 0xFFFFFF;
    };
    const int middle = (jan31->top + jan31->bottom) / 2;
    EXPECT_NE(at((jan31->left + jan31->right) / 2, middle), qRgb(0xC0, 0xC0, 0xC0) & 0xFFFFFF);
    EXPECT_EQ(at(g.columnLeft(0) + g.columnWidth() / 2, middle), qRgb(0xC0, 0xC0, 0xC0) & 0xFFFFFF);
}

INSTANTIATE_TEST_SUITE_P(DownToASmallScreenAt2x, SmallOverview,
                         ::testing::Values(OverviewSize{1200, 655, 0, 1.0}, OverviewSize{1200, 655, 15, 2.0},
                                           OverviewSize{630, 360, 15, 1.0}, OverviewSize{630, 360, 15, 2.0},
                                           OverviewSize{400, 200, 15, 2.0}, OverviewSize{300, 140, 15, 1.0},
                                           OverviewSize{270, 128, 15, 2.0}));
