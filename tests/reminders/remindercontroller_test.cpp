// The reminders as the window sees them: the alarm timer runs while the toggle is down, a ring asks for the
// front, the sound and the message and repeats until the message is dismissed, a new day reaches the session
// once, the notice goes to the balloon, and once the program ends at once nothing rings.
#include "reminders/remindercontroller.h"

#include "session/session.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zf {
namespace {

const QDate kToday(2026, 6, 15);

// Timers need an application object and a process may hold just one, so an existing one is kept.
// argc and argv are static because QCoreApplication refers to them for as long as it lives, which
// here is until the process ends.
void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

class ReminderControllerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // 09:00 local time, stored as UTC: the tests speak in local hours and do not depend on the
    // time zone they run in.
    FixedClock clock{QDateTime(kToday, QTime(9, 0)).toUTC()};
    Session session{clock};
    QStringList sounds, messages, balloons;
    int attention = 0, refreshed = 0;
    // Whether the repeat timer ran while the message was up.
    bool repeatingDuringMessage = false;
    // Declared last, so it is destroyed first: the controller is built on the session, and its
    // signals write into the lists and counters above.
    std::unique_ptr<ReminderController> rc;

    void SetUp() override {
        ensureApp();
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = tmp.path() + QStringLiteral("/daten/");
        ASSERT_TRUE(session.open(o).ok());
        ASSERT_TRUE(session.loadEntries().ok());
        make();
    }
    // Builds the controller with sound output off; a requested sound arrives as a file name
    // through the callback instead.
    void make() {
        ReminderOptions ro;
        ro.soundOutput = false;
        ro.soundRequested = [this](const QString& s) { sounds << s; };
        rc = std::make_unique<ReminderController>(session, ro);
        QObject::connect(rc.get(), &ReminderController::attentionWanted, [this] { ++attention; });
        QObject::connect(rc.get(), &ReminderController::alarmsRefreshed, [this] { ++refreshed; });
        // A ringing alarm's message comes on a signal of its own (it is kept in front); both are collected.
        for (auto signal : {&ReminderController::messageWanted, &ReminderController::ringMessageWanted})
            QObject::connect(rc.get(), signal, [this](const QString& m) {
                // The connection is direct, so this slot runs inside the emit. While it runs the
                // message counts as up, and its return stands for the dismissal; the repeat timer
                // therefore has to be looked at here, not after the tick.
                messages << m;
                repeatingDuringMessage = rc->ringRepeatTimer().isActive();
            });
        QObject::connect(
            rc.get(), &ReminderController::balloonWanted,
            [this](const QString& title, const QString& text) { balloons << title + u'|' + text; });
    }
    void setNow(int h, int m, int dayOffset = 0) {
        clock.set(QDateTime(kToday.addDays(dayOffset), QTime(h, m)).toUTC());
    }
    // Puts the entry into the calendar in memory, without saving. The alarm tests call
    // refreshAlarms afterwards, so that the controller takes it up.
    void addAppointment(int h, int m, const QString& text) {
        TTermin t = session.kalender().newTermin();
        t.DatumZeit = toDouble(kToday, h, m);
        t.Text = text;
        session.kalender().append(std::move(t));
    }
};

TEST_F(ReminderControllerTest, TheAlarmTimerRunsExactlyWhileTheToggleIsDown) {
    session.settings().Form1.WeckerActive_Down = true;
    rc->refreshAlarms(toDouble(kToday));
    EXPECT_TRUE(rc->alarmTimer().isActive());
    EXPECT_EQ(rc->alarmTimer().interval(), ReminderController::kAlarmIntervalMs);
    EXPECT_EQ(refreshed, 1);

    session.settings().Form1.WeckerActive_Down = false;
    rc->refreshAlarms(toDouble(kToday));
    EXPECT_FALSE(rc->alarmTimer().isActive());
    EXPECT_EQ(refreshed, 2);
}

TEST_F(ReminderControllerTest, ARingAsksForTheFrontTheSoundAndTheMessageAndRepeatsUntilDismissed) {
    session.settings().Form1.WeckerActive_Down = true;
    // A lead of 15 minutes before 10:00 gives the first ring at 09:45, the time set below.
    session.settings().Form3.WeckerMinuten_Value = 15;
    session.settings().Form3.KlingelbisKlick_Checked = true;
    addAppointment(10, 0, QStringLiteral("Zahnarzt"));
    rc->refreshAlarms(toDouble(kToday));

    setNow(9, 45);
    rc->alarmTick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Zahnarzt")));
    EXPECT_EQ(attention, 1);
    EXPECT_EQ(sounds, QStringList{QStringLiteral("wecker.wav")});
    EXPECT_TRUE(repeatingDuringMessage);
    EXPECT_FALSE(rc->ringRepeatTimer().isActive()) << "the dismissed message ends the repeat";

    // Without the repeat choice the sound plays once.
    messages.clear();
    // The same appointment rings again at its own time, 10:00. The flag still holds true from
    // 09:45, so finding it false below shows that this second message came with no repeat running.
    session.settings().Form3.KlingelbisKlick_Checked = false;
    rc->refreshAlarms(toDouble(kToday));
    setNow(10, 0);
    rc->alarmTick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(repeatingDuringMessage);
}

TEST_F(ReminderControllerTest, TheEggTimersRingRepeatsUntilItsEnd) {
    session.settings().Form3.KlingelbisKlick_Checked = true;
    session.settings().Form1.MinuetlichKlingeln_Interval = 200; // below the floor of one second
    rc->ringEggTimer();
    EXPECT_EQ(attention, 1);
    EXPECT_EQ(sounds, QStringList{QStringLiteral("wecker.wav")});
    EXPECT_TRUE(rc->ringRepeatTimer().isActive());
    EXPECT_EQ(rc->ringRepeatTimer().interval(), 1000);
    // No message is up for the egg timer here, so nothing is dismissed; this call is what stops
    // the repeat.
    rc->eggTimerRingEnded();
    EXPECT_FALSE(rc->ringRepeatTimer().isActive());
}

TEST_F(ReminderControllerTest, ANewDayReachesTheSessionOnceAndMakesTheNoticePendingAgain) {
    const int first = session.today();
    EXPECT_EQ(first, localDayNumber(clock));
    std::vector<int> days;
    int checked = 0;
    QObject::connect(&session, &Session::todayChanged, [&days](int d) { days.push_back(d); });
    QObject::connect(rc.get(), &ReminderController::midnightChecked, [&checked] { ++checked; });
    // Clears the pending notice first; otherwise the true at the end would prove nothing.
    rc->noticeShown();

    // Still 15 June: the check is reported through midnightChecked, but the session hears of no
    // new day.
    rc->midnightTick();
    EXPECT_TRUE(days.empty());
    EXPECT_EQ(checked, 1);
    EXPECT_FALSE(rc->noticePending());

    // One minute past midnight on 16 June. Of the two ticks the first moves the session's day on
    // by one, and the second finds it already there, so days holds a single value.
    setNow(0, 1, 1);
    rc->midnightTick();
    rc->midnightTick();
    EXPECT_EQ(days, std::vector<int>{first + 1});
    EXPECT_EQ(session.today(), first + 1);
    EXPECT_TRUE(rc->noticePending());
}

TEST_F(ReminderControllerTest, TheNoticeGoesToTheBalloonAndTermineShowsItAgain) {
    SettingsRecord& s = session.settings();
    s.Form3.ShowBallon_Checked = true;
    s.Form3.Meldung_Checked = false;
    s.Form3.AnzTageErinnern_Position = 1;
    addAppointment(18, 0, QStringLiteral("Chorprobe"));
    EXPECT_EQ(rc->giveNotice(false, false), NoticeOutcome::After::Stay);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_TRUE(balloons[0].startsWith(kNoticeBalloonTitle + u'|'));
    EXPECT_TRUE(balloons[0].contains(QStringLiteral("Chorprobe")));
    EXPECT_TRUE(rc->lastNoticeText().contains(QStringLiteral("Chorprobe")));
    EXPECT_FALSE(rc->noticePending());
    EXPECT_TRUE(messages.isEmpty());

    rc->showLastNotice();
    ASSERT_EQ(balloons.size(), 2);
    EXPECT_EQ(balloons[1], kNoticeBalloonTitle + u'|' + noticeBalloonText(rc->lastNoticeText()));
}

TEST_F(ReminderControllerTest, AfterStopAllNothingRingsOrRollsOver) {
    session.settings().Form1.WeckerActive_Down = true;
    addAppointment(10, 0, QStringLiteral("Zahnarzt"));
    // Both timers must be seen running first, or their standstill after stopAll would show
    // nothing.
    rc->refreshAlarms(toDouble(kToday));
    rc->startTimers();
    EXPECT_TRUE(rc->midnightTimer().isActive());
    EXPECT_TRUE(rc->alarmTimer().isActive());
    rc->stopAll();
    EXPECT_FALSE(rc->midnightTimer().isActive());
    EXPECT_FALSE(rc->alarmTimer().isActive());
    int days = 0;
    QObject::connect(&session, &Session::todayChanged, [&days] { ++days; });
    setNow(10, 0);
    // The ticks are called by hand, at the appointment's own hour and then on a new day: the
    // silence has to come from the controller's state, not merely from timers that no longer run.
    rc->alarmTick();
    setNow(0, 1, 1);
    rc->midnightTick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_EQ(days, 0);
}

} // namespace
} // namespace zf
