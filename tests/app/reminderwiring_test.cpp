// The marked days reach the clipboard; the egg timer's button opens its window and counts on the tool bar;
// the alarm toggle shows its list and the alarm timer rings.
#include "app/eggtimerwindow.h"
#include "app/mainwindow.h"
#include "app/traycontroller.h"
#include "reminders/steadyclock.h"

#include "window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zf;

namespace {

class ReminderWiringTest : public apptest::WindowTest {
protected:
    ReminderWiringTest() : WindowTest(QDate(2026, 12, 15)) {}
    // Extends the base options with a recorder for requested sounds. It is called when the windows
    // are built, and the lambda points into the fixture, so a window must be gone before the
    // fixture is.
    StartOptions options() {
        StartOptions o = WindowTest::options();
        o.soundRequested = [this](const QString& s) { sounds << s; };
        return o;
    }
    // Waits until the window is exposed and then drops the messages so far, so a test can count
    // its own from zero.
    std::unique_ptr<MainWindow> shown() {
        auto w = std::make_unique<MainWindow>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        messages.clear(); // the first run's welcome
        return w;
    }

    // The time is the fraction of a day added to the day number: 10:30 is 630 / 1440 = 0.4375. The
    // refill comes last because it is what brings the new entry into the alarm list.
    void addAppointment(MainWindow& w, int hour, int minute, const QString& text) {
        TTermin t = w.kalender().newTermin();
        t.DatumZeit = today() + (hour * 60 + minute) / 1440.0;
        t.Text = text;
        w.kalender().append(std::move(t));
        w.DataHasChanged();
        w.refillDays();
    }
    // Moves the clock and nothing else; no alarm rings until a test calls alarmTick() itself.
    void at(int hour, int minute, int second = 0) {
        // Local wall time, whatever the machine's zone.
        clock.set(QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second)).toUTC());
    }
    QStringList sounds;
};

TEST_F(ReminderWiringTest, TheAlarmToggleShowsItsListAndRunsTheTimerWhileDown) {
    // The clock is set before the window is built, so the alarms are first gathered as of 10:00.
    at(10, 0);
    auto w = shown();
    QToolButton* b = w->weckerButton();
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(w->reminders().alarmTimer().isActive());
    // With 59 seconds between ticks no minute of the clock is skipped as long as the timer is
    // punctual. The price is that two ticks can fall into one minute, which must not ring twice.
    EXPECT_EQ(w->reminders().alarmTimer().interval(), 59000);
    EXPECT_TRUE(b->toolTip().endsWith(QStringLiteral("\n\r     -keine-\n\rVorweckzeit: 15 Minuten.")))
        << b->toolTip().toStdString();
    EXPECT_EQ(b->width(), 28);

    addAppointment(*w, 10, 30, QStringLiteral("Arzt")); // the refill refreshes the list
    // The button shows the number of active alarms and grows from 28 to 34 to make room for it.
    EXPECT_EQ(b->text(), QStringLiteral("1"));
    EXPECT_EQ(b->width(), 34);
    EXPECT_TRUE(b->toolTip().contains(QStringLiteral("Derzeit 1 aktive Termine:\n\r    10:30 Arzt")));

    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(b->isChecked());
    EXPECT_FALSE(w->settings().Form1.WeckerActive_Down);
    EXPECT_FALSE(w->reminders().alarmTimer().isActive());
    EXPECT_EQ(b->toolTip(), QStringLiteral("Aktiviert / deaktiviert den Wecker. Derzeit deaktiviert."));
    EXPECT_TRUE(b->text().isEmpty());
    EXPECT_EQ(b->width(), 28);
    // Up, the timer rings nothing.
    at(10, 15, 10);
    // 10:15 is the lead time of 15 minutes before 10:30, so this tick would ring if the button
    // were still down.
    w->reminders().alarmTick();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ReminderWiringTest, TheAlarmRingsAheadAndAtTheTimeWithSoundAndBringsTheWindowBack) {
    at(10, 0);
    // The real player: test machines have no sound device and no tray, and the program rings all the same.
    StartOptions o = options();
    // Requested sounds are still recorded in sounds while the real output is switched on.
    o.soundOutput = true;
    auto w = std::make_unique<MainWindow>(o);
    w->show();
    messages.clear();
    addAppointment(*w, 10, 20, QStringLiteral("Zahnarzt <b>Dr. Weh</b>"));
    // The appointment at 10:20 is due for its early ring at 10:05, and this is one second before
    // that.
    at(10, 4, 59);
    w->reminders().alarmTick();
    EXPECT_TRUE(messages.isEmpty());

    w->tray().hideToTray(); // no tray offscreen: minimised
    at(10, 5, 20);
    w->reminders().alarmTick();
    ASSERT_EQ(messages.size(), 1);
    // The text is passed on just as it was entered, with the tags still in it.
    EXPECT_EQ(messages[0], QStringLiteral("10:20 Zahnarzt <b>Dr. Weh</b>"));
    EXPECT_EQ(sounds, QStringList{QStringLiteral("wecker.wav")});
    // The ring brings the window back from its minimised state and clears the tray flag as well.
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isMinimized());
    EXPECT_FALSE(w->tray().runState().hiddenInTray());
    // A second tick in the same minute does not ring again.
    at(10, 5, 50);
    w->reminders().alarmTick();
    EXPECT_EQ(messages.size(), 1);

    // The second ring belongs to the appointment's own time and carries the same text as the early
    // one.
    at(10, 20, 3);
    w->reminders().alarmTick();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], messages[0]);
    // Rung at its time, it leaves the list.
    EXPECT_TRUE(w->reminders().alarmClock().alarms().empty());
    EXPECT_TRUE(w->weckerButton()->text().isEmpty());
}

TEST_F(ReminderWiringTest, TheRepeatedRingRunsWhileTheMessageIsOpenWithTheMelody) {
    at(10, 0);
    // Stays null while the window is being built, so a message that comes that early is recorded
    // but does not reach for a window.
    MainWindow* wp = nullptr;
    bool repeating = false;
    int interval = 0;
    StartOptions o = options();
    o.message = [&](const QString& m) {
        messages << m;
        if (!wp) return; // the first run's welcome
        // The repeat timer has to be read here, while the message counts as open. When alarmTick()
        // returns, the message is dismissed and the timer has stopped again, as checked below.
        repeating = wp->reminders().ringRepeatTimer().isActive();
        interval = wp->reminders().ringRepeatTimer().interval();
    };
    auto w = std::make_unique<MainWindow>(o);
    wp = w.get();
    w->show();
    // Works on a copy of the record; the change takes effect when applySettings() hands it back to
    // the session.
    SettingsRecord r = w->settings();
    r.Form3.KlingelbisKlick_Checked = true;
    r.Form3.DoAkustikBeepPCSpeaker_Checked = true;
    w->session().applySettings(r);
    addAppointment(*w, 11, 0, QStringLiteral("Anruf"));
    messages.clear();
    // 10:45 is the early ring for 11:00 with the lead of 15 minutes.
    at(10, 45, 1);
    w->reminders().alarmTick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(repeating);
    EXPECT_EQ(interval, 60000);
    EXPECT_FALSE(w->reminders().ringRepeatTimer().isActive());
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("wecker.wav"), QStringLiteral("melodie")}));
}

TEST_F(ReminderWiringTest, AnAlarmWhoseTimePassedWhileTheMachineSleptIsReportedOnce) {
    at(10, 0);
    auto w = shown();
    addAppointment(*w, 10, 30, QStringLiteral("Bus"));
    // This tick sees the alarm while it is still ahead, before the early ring at 10:15.
    at(10, 1);
    w->reminders().alarmTick();
    // Both 10:15 and 10:30 were slept through. Two ticks follow, and they must give one report of
    // the missed alarm between them.
    at(11, 40); // resumed long after
    w->reminders().alarmTick();
    w->reminders().alarmTick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Verpasst: 10:30 Bus")});
}

TEST_F(ReminderWiringTest, TheEggTimersExpiryRingsWithTheRepeatUntilItsMessageIsDismissed) {
    at(10, 0);
    MainWindow* wp = nullptr;
    bool repeating = false;
    // Declared before the window, so it is destroyed after it; the options hold a pointer to it.
    // The egg timer's run is moved by this clock and not by the calendar clock that at() sets.
    ManualSteadyClock steady;
    StartOptions o = options();
    o.steadyClock = &steady;
    o.message = [&](const QString& m) {
        messages << m;
        if (wp) repeating = wp->reminders().ringRepeatTimer().isActive();
    };
    auto w = std::make_unique<MainWindow>(o);
    wp = w.get();
    w->show();
    SettingsRecord r = w->settings();
    r.Form3.KlingelbisKlick_Checked = true;
    w->session().applySettings(r);
    messages.clear();
    w->eggTimer()->minutesField()->setValue(1);
    // Setting the value is followed by the step of leaving the field, as it would be with a user,
    // before the timer is started.
    w->eggTimer()->leaveMinutesField();
    w->eggTimer()->startOrStop();
    EXPECT_EQ(sounds, QStringList{QStringLiteral("ticktack.wav")});
    // One second past the minute that was set; the expiry is noticed at the next tick.
    steady.advance(61000);
    w->eggTimer()->tick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Timer abgelaufen!")});
    EXPECT_TRUE(repeating);
    EXPECT_FALSE(w->reminders().ringRepeatTimer().isActive());
    EXPECT_EQ(sounds, (QStringList{QStringLiteral("ticktack.wav"), QStringLiteral("wecker.wav")}));
}

TEST_F(ReminderWiringTest, CtrlCCopiesTheMarkedDaysWithTheirEntries) {
    auto w = shown();
    TTermin t = w->kalender().newTermin();
    // 14:05 as parts of a day: 14 hours out of 24 plus 5 minutes out of 1440.
    t.DatumZeit = today() + 14.0 / 24 + 5.0 / 1440;
    t.Text = QStringLiteral("Arzt");
    w->kalender().append(std::move(t));
    w->DataHasChanged();
    w->refillDays();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(w->dayList(), Qt::Key_F5); // today marked
    QTest::keyClick(w->dayList(), Qt::Key_C, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    // 15 December is day 349 because 16 of the year's 365 days are still to come.
    EXPECT_TRUE(text.startsWith(QStringLiteral("15.12.2026 Dienstag Tag:349 KW:51 \r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  14:05 Arzt\r\n"))) << text.toStdString();
}

TEST_F(ReminderWiringTest, TheEggTimerButtonOpensItsWindowAndCountsWhileItRuns) {
    auto w = shown();
    EXPECT_EQ(w->eggButton()->width(), 30);
    QTest::mouseClick(w->eggButton(), Qt::LeftButton);
    ASSERT_TRUE(w->eggTimer()->isVisible());
    w->eggTimer()->startOrStop();
    EXPECT_TRUE(w->eggTimer()->running());
    EXPECT_EQ(w->eggButton()->width(), 90);
    w->eggTimer()->tick();
    EXPECT_FALSE(w->eggButton()->text().isEmpty());
    // Closing the main window asks while the timer runs.
    answer = false;
    questions.clear();
    w->close();
    EXPECT_TRUE(questions.contains(
        QString::fromUtf8("Die Eieruhr läuft noch - wollen Sie Zeitfalter wirklich beenden?")));
    // The same call that started the timer stops it, and the button shrinks from 90 back to 30.
    w->eggTimer()->startOrStop();
    EXPECT_EQ(w->eggButton()->width(), 30);
}

} // namespace
