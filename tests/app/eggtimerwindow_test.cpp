// The window "Eieruhr": starting and stopping, the countdown it shows and reports to the tool bar, expiry
// with and without the window in sight, and the quit question while it runs.
#include "app/closerules.h"
#include "app/eggtimerwindow.h"
#include "app_support.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// Runs the window on two hand-set clocks and writes the hook calls to `log` in the order they
// come, so a test can compare a whole sequence at once. Tool button reports are the exception:
// only the latest one is kept.
class EggTimerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object has to exist before the window, which is a widget, is built.
        apptest::ensureApp();
        // The lambda looks up `window` when it is called, so it may be set up here although the
        // window is only created at the end of `SetUp`.
        hooks.message = [this](const QString& m) {
            log << "message " + m;
            // The window is in front and already stopped while the message waits.
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(window->timer()->isActive());
        };
        hooks.ask = [this](const QString& q) {
            log << "ask " + q;
            return answer;
        };
        hooks.tickTack = [this] { log << "ticktack"; };
        hooks.ring = [this] { log << "ring"; };
        hooks.ringEnd = [this] { log << "ringEnd"; };
        hooks.showOwner = [this] { log << "showOwner"; };
        // Not logged, because a report comes with the ticks too and would bury the events that the
        // tests compare.
        hooks.toolButton = [this](const QString& text, int width) {
            buttonText = text;
            buttonWidth = width;
        };
        hooks.runningChanged = [this](bool r) { log << (r ? "running" : "stopped"); };
        // The hooks must be filled in before this, since a newly built window already reports its
        // tool button state.
        window = std::make_unique<EggTimerWindow>(steady, wall, hooks);
    }

    // Moves the clock on by one step and calls the window's tick by hand, so five minutes pass
    // without waiting. The clock goes first, as the tick reads the time left from it.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            steady.advance(kEggTimerTickMs);
            window->tick();
        }
    }

    // Members are destroyed in reverse order, so the window goes before the clocks and hooks it
    // was given.
    ManualSteadyClock steady;
    // Eight in the evening local time, handed over as UTC, so the times in the fields come out the
    // same in every time zone.
    FixedClock wall{QDateTime(QDate(2026, 3, 12), QTime(20, 0)).toUTC()};
    EggTimerHooks hooks;
    std::unique_ptr<EggTimerWindow> window;
    QStringList log;
    bool answer = false;
    // This text and the width -1 are start values that the tests never expect, so a report that
    // did not come is noticed.
    QString buttonText = QStringLiteral("<none>");
    int buttonWidth = -1;
};

TEST_F(EggTimerWindowTest, StartsStoppedWithItsFields) {
    EggTimerWindow& w = *window;
    EXPECT_EQ(w.windowTitle(), "Eieruhr");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.minutesField()->value(), 5);
    EXPECT_EQ(w.minutesField()->minimum(), 1);
    EXPECT_EQ(w.minutesField()->maximum(), 10000);
    // A quarter of an hour after the fixed wall clock time of 20:00.
    EXPECT_EQ(w.timeField()->time(), QTime(20, 15));
    EXPECT_EQ(w.startStopButton()->text(), "Start");
    EXPECT_TRUE(w.startStopButton()->isDefault());
    EXPECT_EQ(w.startStopButton()->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    EXPECT_EQ(w.countdownLabel()->text(), "0:00");
    EXPECT_EQ(w.timer()->interval(), 1000);
    EXPECT_FALSE(w.timer()->isActive());
    EXPECT_EQ(buttonText, QString());
    EXPECT_EQ(buttonWidth, 30);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(EggTimerWindowTest, StartShowsAndReportsTheCountdownAtEachTick) {
    window->show();
    QTest::mouseClick(window->startStopButton(), Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"running", "ticktack"}));
    EXPECT_TRUE(window->running());
    EXPECT_TRUE(window->timer()->isActive());
    // The label shows the minutes without a leading zero at the start and with one after a tick,
    // while the tool button pads them from the beginning.
    EXPECT_EQ(window->countdownLabel()->text(), "0h 5m 00s");
    EXPECT_EQ(window->startStopButton()->text(), "Stopp");
    EXPECT_EQ(window->startStopButton()->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(buttonWidth, 90);
    EXPECT_EQ(buttonText, "0h05m00s");

    tick();
    EXPECT_EQ(window->countdownLabel()->text(), "0h 04m 59s");
    EXPECT_EQ(buttonText, "0h04m59s");
    EXPECT_EQ(buttonWidth, 90);
    // With the tick before it that makes 240 seconds, which leaves 60 of the 300.
    tick(239);
    EXPECT_EQ(window->countdownLabel()->text(), "0h 01m 00s");
    EXPECT_EQ(buttonText, "0h01m00s");
}

TEST_F(EggTimerWindowTest, StoppShowsZeroAndReportsTheNarrowButton) {
    window->startOrStop();
    tick(7);
    window->startOrStop();
    EXPECT_FALSE(window->running());
    EXPECT_FALSE(window->timer()->isActive());
    EXPECT_EQ(window->countdownLabel()->text(), "0:00");
    EXPECT_EQ(window->startStopButton()->text(), "Start");
    EXPECT_EQ(buttonText, QString());
    EXPECT_EQ(buttonWidth, 30);
    EXPECT_EQ(log, (QStringList{"running", "ticktack", "stopped"}));
    // More ticks than the 300 seconds that had been set: a stopped timer must not expire later.
    tick(400);
    EXPECT_EQ(log.size(), 3);
}

// Whether the window is open when the time runs out, and the exact hook calls that must follow. A
// closed window adds `showOwner` before the ring.
struct ExpiryCase {
    const char* name;
    bool visible;
    QStringList expected;
};

class EggTimerExpiry : public EggTimerWindowTest, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(EggTimerExpiry, RingsOnceAndShowsTheMessage) {
    const ExpiryCase& c = GetParam();
    if (c.visible) window->show();
    window->startOrStop();
    log.clear();
    // 299 of 300 seconds: one second is left, and nothing may have been logged yet.
    tick(299);
    EXPECT_TRUE(log.isEmpty());
    tick();
    EXPECT_EQ(log, c.expected) << c.name;
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->running());
    EXPECT_EQ(window->countdownLabel()->text(), "0:00");
    EXPECT_EQ(window->startStopButton()->text(), "Start");
    EXPECT_EQ(buttonText, QString());
    EXPECT_EQ(buttonWidth, 30);
    // Ticks after the expiry must not ring again.
    tick(10);
    EXPECT_EQ(log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EggTimerExpiry,
    ::testing::Values(
        ExpiryCase{"window open", true, {"stopped", "ring", "message Timer abgelaufen!", "ringEnd"}},
        ExpiryCase{"window closed",
                   false,
                   {"stopped", "showOwner", "ring", "message Timer abgelaufen!", "ringEnd"}}));

TEST_F(EggTimerWindowTest, ClosingKeepsItRunningAndASuspendPastTheEndRingsAtTheNextTick) {
    window->show();
    window->startOrStop();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    tick(5);
    EXPECT_TRUE(window->running());
    EXPECT_TRUE(window->timer()->isActive());
    EXPECT_EQ(buttonText, "0h04m55s");
    // 295 seconds are left and the clock jumps by 600. One tick is enough to ring because the time
    // left comes from the clock, not from counting ticks.
    steady.advance(10 * 60 * 1000);
    log.clear();
    window->tick();
    EXPECT_TRUE(log.contains("message Timer abgelaufen!"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(EggTimerWindowTest, OkClosesWithoutStopping) {
    window->show();
    window->startOrStop();
    QTest::mouseClick(window->okButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->running());
}

TEST_F(EggTimerWindowTest, TheFieldLeftLastDecides) {
    struct Case {
        const char* name;
        // The fields that lose the focus, in this order; the last one decides.
        std::vector<QWidget*> left;
        qint64 r;
    };
    // Now is 20:00, the time field says 20:15 and the minutes 5.
    const Case cases[] = {
        {"nothing left: minutes", {}, 300},
        {"time field left", {window->timeField()}, 900},
        {"minutes, then the time field", {window->minutesField(), window->timeField()}, 900},
        {"time field, then the minutes", {window->timeField(), window->minutesField()}, 300},
    };
    for (const Case& c : cases) {
        // Puts the choice back to the minutes, so that the case before has no influence.
        window->leaveMinutesField();
        for (QWidget* f : c.left) {
            // Sent straight to the field, so the window need not be shown or active.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(f, &out);
        }
        window->startOrStop();
        EXPECT_EQ(window->eggTimer().remaining(), c.r) << c.name;
        // The same call starts and stops, so each case has to stop the timer for the next one.
        window->startOrStop();
    }
}

TEST_F(EggTimerWindowTest, EnterInAFieldStartsWithThatFieldAndASecondEnterCloses) {
    struct Case {
        const char* name;
        bool timeField;
        qint64 r;
    };
    for (const Case c : {Case{"time field", true, 900}, Case{"minutes field", false, 300}}) {
        window->show();
        // `hasFocus` is true only in the active window.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // The other field was left last.
        if (c.timeField) window->leaveMinutesField();
        else window->leaveClockTimeField();
        // The two fields have different pointer types, so one is cast to give the conditional a
        // common type.
        QWidget* field = c.timeField ? static_cast<QWidget*>(window->timeField()) : window->minutesField();
        field->setFocus();
        ASSERT_TRUE(field->hasFocus()) << c.name;
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(window->running()) << c.name;
        EXPECT_EQ(window->eggTimer().remaining(), c.r) << c.name;
        // The start moves the focus to "Ok", and that is why the next Enter closes the window
        // instead of stopping the timer.
        EXPECT_TRUE(window->okButton()->hasFocus()) << c.name;
        // A second Enter goes to "Ok": the window closes and the timer runs on.
        QTest::keyClick(window->okButton(), Qt::Key_Return);
        EXPECT_FALSE(window->isVisible()) << c.name;
        EXPECT_TRUE(window->running()) << c.name;
        window->startOrStop();
    }
}

TEST_F(EggTimerWindowTest, AClockTimeThatHasPassedRingsAtTheFirstTick) {
    window->show();
    // Half an hour before the wall clock's 20:00. The time is not taken as tomorrow's: -1800
    // seconds remain, shown as -30 minutes, and the first tick finds them used up.
    window->timeField()->setTime(QTime(19, 30));
    window->leaveClockTimeField();
    window->startOrStop();
    EXPECT_EQ(window->countdownLabel()->text(), "0h -30m 00s");
    log.clear();
    tick();
    EXPECT_EQ(log, (QStringList{"stopped", "ring", "message Timer abgelaufen!", "ringEnd"}));
}

TEST_F(EggTimerWindowTest, TheQuitQuestionOnlyWhileRunning) {
    EXPECT_TRUE(window->quitAllowed());
    EXPECT_TRUE(log.isEmpty());
    window->startOrStop();
    log.clear();
    // The answer is passed on as it is, and even a yes leaves the timer running.
    for (bool yes : {false, true}) {
        answer = yes;
        EXPECT_EQ(window->quitAllowed(), yes);
    }
    EXPECT_EQ(log, (QStringList{"ask " + eggTimerCloseQuestion(), "ask " + eggTimerCloseQuestion()}));
    EXPECT_TRUE(window->running());
}

} // namespace
