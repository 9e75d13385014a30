// Hints wait half a second and stay ten seconds; a widget without a tool tip keeps its own hint handling.
#include "app/hints.h"
#include "app_support.h"

#include <QHelpEvent>
#include <QLabel>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace zf;

TEST(Hints, ThePauseIsHalfASecondAndOtherHintsAreTheBaseStyles) {
    apptest::ensureApp();
    HintTimingStyle style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay),
              style.baseStyle()->styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
}

TEST(Hints, OnlyAWidgetWithAToolTipIsHandled) {
    apptest::ensureApp();
    QLabel plain(QStringLiteral("a")), hinted(QStringLiteral("b"));
    hinted.setToolTip(QString(300, QLatin1Char('x'))); // long: Qt alone would keep it longer
    plain.show();
    hinted.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hinted));
    const QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), hinted.mapToGlobal(QPoint(2, 2)));
    EXPECT_FALSE(showWidgetHint(&plain, e));
    EXPECT_FALSE(showWidgetHint(nullptr, e));
    EXPECT_TRUE(showWidgetHint(&hinted, e));
    EXPECT_EQ(QToolTip::text(), hinted.toolTip());
    QToolTip::hideText();
}
