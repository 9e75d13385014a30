/*
 * Drives the year overview window with synthetic keys, wheel turns, clicks and repaints, and
 * checks the months it shows, its layout, its magnifier and what it reports. The fixture copies
 * the shipped program files to a temporary folder, opens a session on them under a fixed clock,
 * and sets the main design before the overview's. The tests get their windows from window(), whose
 * hooks append to lists in the fixture, and compare those lists with the window's own state.
 * Session and display are shared by the windows of one test, so a stored placement carries over
 * from one window to the next.
 */
#include "app/yearoverviewwindow.h"

#include "app_support.h"
#include "core/datetime.h"
#include "support/gui.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zf;

namespace {

// Gives the integer day number that the geometry, the magnifier and the jump hook use, by turning
// the date into a double and taking its whole day.
int dayNo(int y, int m, int d) { return wholeDay(toDouble(QDate(y, m, d))); }

class YearWindow : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureApp();
        ASSERT_TRUE(tmp.isValid());
        // A program folder of our own, so that a test may change the overview's design file.
        program = tmp.path() + QStringLiteral("/programm");
        ASSERT_TRUE(QDir().mkpath(program));
        // Only plain files at the top level are copied, no subfolders. QFile::copy refuses to
        // overwrite, which is no obstacle in a folder just made.
        for (const QString& f : QDir(QStringLiteral(ZF_SHIPPED_DATA_DIR)).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR) + u'/' + f, program + u'/' + f));
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = program;
        o.dataDir = tmp.path() + QStringLiteral("/daten");
        ASSERT_TRUE(session.open(o).ok());
        display = std::make_unique<DisplaySession>(session);
        // The hint from the settings is first looked up among the designs; an unknown one stops
        // the setup at the assertion below.
        auto choice = display->designChoice(session.settings().Form1.CBDesign_Hint);
        ASSERT_TRUE(choice);
        ASSERT_TRUE(display->setMainDesign(choice->hint).ok());
        ASSERT_TRUE(display->setYearOverviewDesign().ok());
    }

    // Makes and shows a window. A stored month of 0 stands for none stored, and the window then
    // picks its own start from the clock.
    std::unique_ptr<YearOverviewWindow> window(int stored = 0) {
        YearOverviewHooks h;
        h.jumpToDate = [this](int d) { jumps.push_back(d); };
        h.firstMonthChanged = [this](int f) { changes.push_back(f); };
        h.writeSettings = [this](SettingsSection s) { written.push_back(s); };
        h.message = [this](const QString& m) { messages << m; };
        auto w = std::make_unique<YearOverviewWindow>(*display, stored, h);
        // The size is set before the show, so a placement stored in the settings still wins over
        // it. The height of 655 leaves 620 under a header of 35, which is 31 rows of 20.
        w->resize(1200, 655);
        w->showBesideMainWindow();
        return w;
    }

    QTemporaryDir tmp;
    QString program;
    // Monday 10 March 2025.
    FixedClock clock{QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::UTC)};
    // Declared after the clock it is built from and before the display that uses it, so that
    // creation and destruction run in a valid order.
    Session session{clock};
    std::unique_ptr<DisplaySession> display;
    std::vector<int> jumps, changes;
    std::vector<SettingsSection> written;
    QStringList messages;
};

TEST_F(YearWindow, StartsTwoMonthsBeforeTodayUnlessAMonthWasStored) {
    // The clock says March 2025, so the first column is January 2025.
    EXPECT_EQ(window()->firstMonth(), monthCounter(2025, 1));
    EXPECT_EQ(window(monthCounter(2024, 11))->firstMonth(), monthCounter(2024, 11));
    auto w = window();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zeitfalter Jahresübersicht (mit dem Mausrad oder mit den "
                                               "Pfeiltasten links/rechts scrollen. [F5]=Heute)"));
    // Choosing the first month at the start is not reported as a change.
    EXPECT_TRUE(changes.empty());
}

TEST_F(YearWindow, KeysStepTheFirstMonth) {
    auto w = window(monthCounter(2024, 11));
    const int start = monthCounter(2024, 11);
    // The keys act on one window in turn, so the expected months build on each other: +1, 0, -1,
    // then a page of twelve to +11, back to -1, and F5 to January 2025 whatever came before.
    struct Case {
        Qt::Key key;
        int expected;
    } cases[] = {
        {Qt::Key_Right, start + 1},     {Qt::Key_Left, start},       {Qt::Key_Left, start - 1},
        {Qt::Key_PageDown, start + 11}, {Qt::Key_PageUp, start - 1}, {Qt::Key_F5, monthCounter(2025, 1)},
    };
    for (const Case& c : cases) {
        QTest::keyClick(w.get(), c.key);
        EXPECT_EQ(w->firstMonth(), c.expected) << c.key;
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back(), c.expected) << c.key;
    }
    // After F5 the first column shows month 1, so the geometry follows the new first month as
    // well.
    EXPECT_EQ(w->geometryNow().columnMonth(0), 1);
}

TEST_F(YearWindow, WheelAndButtonsStepByOneMonth) {
    auto w = window(monthCounter(2024, 11));
    const QPointF at(600, 300);
    // Sends a wheel event directly to the window and returns when it is handled, so the month can
    // be read straight away. Qt counts 120 units to one notch of a common wheel; positive means
    // turned away from the user.
    auto wheel = [&](int dy) {
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.get(), &e);
    };
    wheel(120);
    EXPECT_EQ(w->firstMonth(), monthCounter(2024, 10));
    // Two notches towards the user go from October over November to December.
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(w->firstMonth(), monthCounter(2024, 12));
    // A touch pad's small steps add up to a notch.
    wheel(60);
    EXPECT_EQ(w->firstMonth(), monthCounter(2024, 12));
    wheel(60);
    EXPECT_EQ(w->firstMonth(), monthCounter(2024, 11));
    // One event worth two notches moves two months, from November 2024 to January 2025.
    wheel(-240);
    EXPECT_EQ(w->firstMonth(), monthCounter(2025, 1));
    // Back to December by the wheel, then to November by the button: both ways of stepping work on
    // the same month.
    wheel(120);
    QTest::mouseClick(w->previousButton(), Qt::LeftButton);
    EXPECT_EQ(w->firstMonth(), monthCounter(2024, 11));
    QTest::mouseClick(w->nextButton(), Qt::LeftButton);
    QTest::mouseClick(w->nextButton(), Qt::LeftButton);
    EXPECT_EQ(w->firstMonth(), monthCounter(2025, 1));
    // The buttons sit in the header at the two edges.
    EXPECT_EQ(w->previousButton()->geometry().left(), 0);
    // QRect::right() is the last column inside the rectangle, hence width minus one for a button
    // flush with the edge.
    EXPECT_EQ(w->nextButton()->geometry().right(), w->width() - 1);
    EXPECT_LE(w->nextButton()->geometry().bottom(), kYearHeaderHeight);
}

TEST_F(YearWindow, PaintsTheOverviewOnItsOwnPicture) {
    auto w = window(monthCounter(2024, 11));
    // Grabbing forces a paint, which brings the picture read below up to date.
    w->grab();
    ASSERT_EQ(w->picture().size(), QSize(1200, 655) * w->devicePixelRatioF());
    EXPECT_EQ(test::pixel(w->picture(), 330, 33), kYearHeader);
    // The first month, November 2024, has 30 days, so the 31st row holds no day of it. That row
    // starts at 35 + 30 * 20 = 635, and 645 is its middle.
    EXPECT_EQ(test::pixel(w->picture(), 50, 35 + 30 * 20 + 10), kYearBackground);
    // A resize lays the columns out anew.
    w->resize(600, 345);
    w->grab();
    const YearOverviewGeometry g = w->geometryNow();
    // The strips on both sides come off first and the rest is split into twelve by integer
    // division, so a few pixels may stay over.
    EXPECT_EQ(g.columnWidth(), (600 - 2 * g.sideRoom()) / 12);
    // 345 less the header of 35 leaves 310, and 31 rows share that at 10 each.
    EXPECT_EQ(g.rowHeight(), 10);
    // "<" and ">" stand in strips of their own: they cover no month.
    EXPECT_GT(g.sideRoom(), 0);
    EXPECT_LE(w->previousButton()->geometry().right(), g.columnLeft(0) - 1);
    EXPECT_GE(w->nextButton()->geometry().left(), g.columnLeft(11) + g.columnWidth());
    EXPECT_LE(w->nextButton()->geometry().right(), 599);
    EXPECT_EQ(w->picture().size(), QSize(600, 345) * w->devicePixelRatioF());
}

TEST_F(YearWindow, MagnifierWhileTheButtonIsHeld) {
    auto w = window(monthCounter(2024, 11));
    const YearOverviewGeometry g = w->geometryNow();
    // The result may be dereferenced because March 2025 lies within the twelve months from
    // November 2024; a day outside them would have no place on the overview.
    const TRect r = *g.dayRect(dayNo(2025, 3, 10));
    const QPoint at(r.left + 10, r.top + 5);
    QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(w->magnifier().visible());
    EXPECT_EQ(w->magnifier().lastDay(), dayNo(2025, 3, 10));
    EXPECT_EQ(w->magnifier().size().width(), kMagnifierWidth);
    // Shown over the overview, framed, beside the column.
    const QImage shown = w->grab().toImage();
    // One pixel in from the corner still has to be frame colour. The grabbed image is used because
    // it shows the window with the magnifier on top.
    const QPoint corner = w->magnifier().topLeft() + QPoint(1, 1);
    EXPECT_EQ(test::pixel(shown, corner.x(), corner.y()), kYearFrame);
    EXPECT_GT(corner.x(), r.right);
    // Dragging to the next day follows it.
    const QPointF next(at.x(), at.y() + g.rowHeight());
    // In a move event the button that caused it is none; the held left button in the next argument
    // is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, next, w->mapToGlobal(next), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w.get(), &move);
    EXPECT_EQ(w->magnifier().lastDay(), dayNo(2025, 3, 11));
    QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, next.toPoint());
    EXPECT_FALSE(w->magnifier().visible());
    // Moving without a button does not magnify.
    const QPointF far(at.x() + 300, at.y());
    QMouseEvent hover(QEvent::MouseMove, far, w->mapToGlobal(far), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w.get(), &hover);
    EXPECT_FALSE(w->magnifier().visible());
    // The last day survives the release and the hover, and the double click relies on that.
    EXPECT_EQ(w->magnifier().lastDay(), dayNo(2025, 3, 11));
}

TEST_F(YearWindow, DoubleClickJumpsToTheMagnifiedDayAndCloses) {
    auto w = window(monthCounter(2024, 11));
    ASSERT_TRUE(w->isVisible());
    const TRect r = *w->geometryNow().dayRect(dayNo(2025, 6, 21));
    const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The press magnifies 21 June and so sets the day to jump to; the double click that follows
    // uses it after the magnifier has gone.
    QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, at);
    // The count has to stop the test when it is wrong, since the next line reads the first
    // element.
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0], dayNo(2025, 6, 21));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(YearWindow, DoubleClickWithoutAMagnifiedDayDoesNothing) {
    auto w = window(monthCounter(2024, 11));
    // The header holds no day.
    QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 10));
    EXPECT_TRUE(jumps.empty());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(YearWindow, EscapeClosesAndThePlacementIsWrittenAndRestored) {
    {
        auto w = window();
        w->move(40, 50);
        w->resize(700, 450);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    }
    // Closing by Escape and then destroying the window writes the section once, not twice.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], SettingsSection::FormJahresUebersicht);
    const WindowPlacement& pl = session.settings().FormJahresUebersicht.Placement;
    EXPECT_EQ(pl.Width, 700);
    EXPECT_EQ(pl.Height, 450);
    // window() resizes to 1200 by 655 before showing, so 700 by 450 can only come from the stored
    // placement.
    auto again = window();
    EXPECT_EQ(again->size(), QSize(700, 450));
}

TEST_F(YearWindow, DesignReloadReadsAChangedFileAndKeepsTheLastGoodOne) {
    auto w = window();
    const QString path = program + QStringLiteral("/Jahresuebersicht.des");
    const TColor before = display->designs().jahresuebersicht.TagGenerell.C_Wochentag;
    w->reloadDesign(); // unchanged: nothing read, nothing said
    EXPECT_TRUE(messages.isEmpty());

    QByteArray text = test::readFile(path);
    // The text to replace is built from the value in force, and the assertion below makes sure
    // that the file spells it this way. Otherwise the replacement would silently change nothing.
    const QByteArray from = "\"C_Wochentag\": " + QByteArray::number(before);
    ASSERT_TRUE(text.contains(from));
    text.replace(from, "\"C_Wochentag\": 255");
    // Another size, so that the change shows whatever the file system's time resolution.
    text.append("\n ");
    test::writeFile(path, text);
    w->reloadDesign();
    EXPECT_EQ(display->designs().jahresuebersicht.TagGenerell.C_Wochentag, 255u);
    EXPECT_TRUE(messages.isEmpty());

    test::writeFile(path, "{ kaputt");
    w->reloadDesign();
    EXPECT_EQ(messages.size(), 1);
    // 255 comes from the last readable version; a broken file brings back neither the shipped
    // colour nor a default.
    EXPECT_EQ(display->designs().jahresuebersicht.TagGenerell.C_Wochentag, 255u);
    w->reloadDesign(); // the broken file is reported once
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
