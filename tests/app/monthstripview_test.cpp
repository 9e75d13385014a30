/*
 * Drives a real MonthStripView, 600 pixels high, with synthetic clicks and reads back its state,
 * its callbacks and its painted pixels. The callbacks append to vectors in Strip, so a test can
 * also tell that a call was not made. Twelve months share the height, which makes a month 50
 * pixels high.
 */
#include "app/monthstripview.h"

#include "app_support.h"
#include "core/datetime.h"
#include "display/farben.h"
#include "support/dates.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

using namespace zf;

namespace {

using zf::test::dayNumber;

// The callbacks capture this, so a Strip must stay where it was built; the tests keep it as a
// local.
struct Strip {
    MonthStripView view;
    std::vector<int> chosen;
    std::vector<QPoint> menus;

    Strip() {
        view.resize(kMonthStripWidth, 600);
        view.onChooseMonth = [this](int d) { chosen.push_back(d); };
        view.onMonthMenu = [this](const QPoint& p) { menus.push_back(p); };
        view.show();
    }
};

} // namespace

TEST(MonthStripView, HighlightsTheCurrentRowsMonth) {
    apptest::ensureApp();
    Strip s;
    EXPECT_EQ(s.view.width(), kMonthStripWidth);
    EXPECT_EQ(s.view.highlighted(), 0);
    s.view.setHighlighted(toDouble(QDate(2024, 11, 17), 9, 15));
    EXPECT_EQ(s.view.highlighted(), 11);
    const QImage img = s.view.grab().toImage();
    // November covers y 500 to 549, so y 503 lies in the highlighted month and y 453 in October
    // above it.
    EXPECT_EQ(img.pixel(16, 503), toQColor(kStripHighlight).rgb());
    EXPECT_EQ(img.pixel(16, 453), toQColor(kStripBackground).rgb());
}

TEST(MonthStripView, LeftPressChoosesTheMonthInTheCurrentYear) {
    apptest::ensureApp();
    const struct {
        int y;
        int month;
    } cases[] = {{0, 1}, {130, 3}, {599, 12}};
    // 130 / 50 is 2, hence March; 0 and 599 are the strip's first and last pixel rows.
    for (const auto& c : cases) {
        Strip s;
        s.view.setHighlighted(toDouble(QDate(2024, 11, 17)));
        QTest::mouseClick(&s.view, Qt::LeftButton, {}, QPoint(9, c.y));
        EXPECT_EQ(s.view.highlighted(), c.month) << c.y;
        EXPECT_EQ(s.chosen, (std::vector<int>{dayNumber(2024, c.month, 1)})) << c.y;
        EXPECT_TRUE(s.menus.empty());
    }
}

TEST(MonthStripView, RightPressOpensTheMonthMenuOnly) {
    apptest::ensureApp();
    Strip s;
    s.view.setHighlighted(toDouble(QDate(2024, 11, 17)));
    QTest::mouseClick(&s.view, Qt::RightButton, {}, QPoint(5, 40));
    ASSERT_EQ(s.menus.size(), 1u);
    EXPECT_EQ(s.menus[0], s.view.mapToGlobal(QPoint(5, 40)));
    EXPECT_TRUE(s.chosen.empty());
    EXPECT_EQ(s.view.highlighted(), 11);
}

TEST(MonthStripView, PressWithoutCurrentRowOnlyHighlights) {
    apptest::ensureApp();
    Strip s;
    QTest::mouseClick(&s.view, Qt::LeftButton, {}, QPoint(9, 260));
    EXPECT_EQ(s.view.highlighted(), 6);
    EXPECT_TRUE(s.chosen.empty());
}

TEST(MonthStripView, PaintsTheVisibleRangeItIsGiven) {
    apptest::ensureApp();
    Strip s;
    int asked = 0;
    s.view.visibleRange = [&]() -> std::optional<StripRange> {
        ++asked;
        return StripRange{dayNumber(2023, 12, 20), dayNumber(2024, 1, 10)};
    };
    const QImage img = s.view.grab().toImage();
    EXPECT_GE(asked, 1);
    const QRgb range = toQColor(kStripRange).rgb();
    // The range runs over New Year and so shows as two pieces: 10 January is day 10, giving y 16,
    // and 20 December is day 354, giving y 581. The pixels checked stay one or two away from these
    // edges to allow for rounding.
    const int lo = 10 * 600 / 365, hi = 354 * 600 / 365;
    for (const int x : {0, 17}) {
        EXPECT_EQ(img.pixel(x, 2), range) << x;
        EXPECT_EQ(img.pixel(x, lo - 1), range) << x;
        EXPECT_NE(img.pixel(x, lo + 2), range) << x;
        EXPECT_NE(img.pixel(x, hi - 2), range) << x;
        EXPECT_EQ(img.pixel(x, hi + 1), range) << x;
        EXPECT_EQ(img.pixel(x, 598), range) << x;
    }
    EXPECT_NE(img.pixel(1, 2), range);
}
