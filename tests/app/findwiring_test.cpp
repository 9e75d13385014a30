// Finding days from the main window: the search jumps to the found entry, go to date shows the typed day,
// the date panel's value reaches the go-to window, the year overview's double click moves the day list.
#include "app/gotodatewindow.h"
#include "app/mainwindow.h"
#include "app/searchwindow.h"
#include "app/yearoverviewwindow.h"

#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

class FindWiringTest : public apptest::WindowTest {
protected:
    FindWiringTest() : WindowTest(QDate(2026, 12, 15)) {}
    std::unique_ptr<MainWindow> shown() {
        auto w = std::make_unique<MainWindow>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        messages.clear();
        return w;
    }
    static int currentDay(MainWindow& w) {
        TTag* d = w.interaction()->currentDay();
        return d ? static_cast<int>(d->date) : -1;
    }
};

TEST_F(FindWiringTest, CtrlFFindsAnEntryAndTheChoiceSelectsItInTheDayList) {
    auto w = shown();
    TTermin t = w->kalender().newTermin();
    t.DatumZeit = today() + 20 + 0.5;
    t.Text = QStringLiteral("Zahnarzt Müller");
    const QString tuid = t.TUID;
    w->kalender().append(std::move(t));
    w->DataHasChanged();
    w->refillDays();

    QTest::keyClick(w->dayList(), Qt::Key_F, Qt::ControlModifier);
    SearchWindow* s = w->searchWindow();
    ASSERT_TRUE(s->isVisible());
    s->searchText()->setText(QStringLiteral("MÜLLER"));
    s->startOrStopSearch();
    s->finishSearch();
    ASSERT_EQ(s->results().size(), 1u);
    s->choose(0);
    EXPECT_FALSE(s->isVisible());
    EXPECT_EQ(currentDay(*w), today() + 20);
    const TTag* day = w->interaction()->currentDay();
    ASSERT_GE(day->selectedTermin, 0);
    EXPECT_EQ(w->kalender().at(day->selectedTermin).TUID, tuid);
    // F3 with results opens the window on them.
    QTest::keyClick(w->dayList(), Qt::Key_F3);
    EXPECT_TRUE(s->isVisible());
    EXPECT_TRUE(s->hasResults());
    s->reject();
}

TEST_F(FindWiringTest, GoToDateShowsTheTypedDay) {
    auto w = shown();
    QTest::mouseClick(w->goToButton(), Qt::LeftButton);
    GoToDateWindow* g = w->goToWindow();
    ASSERT_TRUE(g->isVisible());
    QTest::keyClicks(g->dateEdit(), QStringLiteral("3.2.2027"));
    g->confirmDate();
    EXPECT_FALSE(g->isVisible());
    EXPECT_EQ(currentDay(*w), static_cast<int>(toDouble(QDate(2027, 2, 3))));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FindWiringTest, F12OpensTheYearOverviewAndItsDoubleClickMovesTheDayList) {
    auto w = shown();
    QTest::keyClick(w->dayList(), Qt::Key_F12);
    YearOverviewWindow* y = w->yearOverview();
    ASSERT_TRUE(y->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(y));
    const YearOverviewGeometry g = y->geometryNow();
    // Some day cell in the middle of the picture.
    const QPoint p(y->width() / 2, y->height() / 2);
    const auto hit = g.cellAt(p.x(), p.y());
    ASSERT_TRUE(hit.has_value());
    // A real double click: its first press shows the magnifier on that day.
    QTest::mousePress(y, Qt::LeftButton, {}, p);
    QTest::mouseRelease(y, Qt::LeftButton, {}, p);
    QTest::mouseDClick(y, Qt::LeftButton, {}, p);
    EXPECT_FALSE(y->isVisible());
    EXPECT_EQ(currentDay(*w), hit->day);
}

} // namespace
