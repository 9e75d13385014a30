// The bar above the day list: today's date, another text in the design's colour, and a left click that asks
// for today (a right click does not).
#include "app/todaylabel.h"

#include "app_support.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zf;

TEST(TodayLabel, ShowsTodayOrATextInItsColourAndALeftClickAsksForToday) {
    apptest::ensureApp();
    TodayLabel label;
    EXPECT_EQ(label.objectName(), QStringLiteral("HeuteLabel"));
    label.showToday(QDate(2026, 12, 15));
    EXPECT_EQ(label.text(), QStringLiteral("   Dienstag, 15.12.2026"));
    label.showText(QStringLiteral("Weihnachten"), 0x0000FF); // red in 0x00BBGGRR
    EXPECT_EQ(label.text(), QStringLiteral("Weihnachten"));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));

    QSignalSpy clicked(&label, &TodayLabel::clicked);
    label.resize(200, 20);
    label.show();
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}
