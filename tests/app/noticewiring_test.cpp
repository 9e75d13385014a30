// The start notice with its outputs and the quit and hide decisions; "Termine?"; the midnight rollover.
#include "app/mainwindow.h"
#include "app/traycontroller.h"
#include "storage/settings.h"

#include "window_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

// Drives a real MainWindow against a settable clock and compares what the reminder notice puts out
// at start, on repeat and at midnight. Control runs through `prepared`: a short-lived first window
// writes entries and settings to the store, then a second one is built that reads them back and is
// shown by the test. Its output collects in `messages`, `balloons` and `sounds`. The clock has to
// be set before `prepared`, because the entries' day offsets count from the current day.
class NoticeWiringTest : public apptest::WindowTest {
protected:
    NoticeWiringTest() : WindowTest(QDate(2026, 12, 15)) { at(QDate(2026, 12, 15), 10, 0); }

    // Local wall time, whatever the machine's zone.
    void at(QDate d, int hour, int minute, int second = 0) {
        // The clock is set in UTC. Passing the local numbers on as UTC would shift the hour by the
        // zone's offset and could even move the day.
        clock.set(QDateTime(d, QTime(hour, minute, second)).toUTC());
    }
    StartOptions options() {
        StartOptions o = WindowTest::options();
        // The callbacks capture the fixture, so a window built with these options must not outlive
        // it.
        o.soundRequested = [this](const QString& s) { sounds << s; };
        o.balloon = [this](const QString& title, const QString& text) {
            EXPECT_EQ(title, QStringLiteral("Zeitfalter 6"));
            balloons << text;
        };
        o.ctrlHeld = [this] { return ctrl; };
        return o;
    }
    // A window whose store holds `entries` (day offset from today, minute of the day or -1, text) and whose
    // notice settings `tune` sets, not shown yet.
    std::unique_ptr<MainWindow> prepared(const std::vector<std::tuple<int, int, QString>>& entries,
                                         const std::function<void(Form3Settings&)>& tune,
                                         const QStringList& arguments = {}) {
        {
            // The inner block destroys this window before the second one opens the same store. It
            // uses the base options, so its balloons and sounds are not recorded.
            MainWindow first(WindowTest::options());
            for (const auto& [dayOffset, minute, text] : entries) {
                TTermin t = first.kalender().newTermin();
                // The whole part is the day and the fraction the time: 14:05 is minute 845, so 845
                // / 1440 = 0.587 is added. A minute of -1 adds nothing.
                t.DatumZeit = today() + dayOffset + (minute < 0 ? 0.0 : minute / 1440.0);
                t.Text = text;
                first.kalender().append(std::move(t));
            }
            first.DataHasChanged();
            SettingsRecord r = first.settings();
            Form3Settings& f3 = r.Form3;
            // The three outputs are switched off before `tune` runs, so a test sees only those it
            // turns on itself.
            f3.Meldung_Checked = false;
            f3.ShowBallon_Checked = false;
            f3.sound_Checked = false;
            tune(f3);
            first.session().applySettings(r);
            EXPECT_TRUE(first.session().writeSettings(SettingsSection::Form3).ok());
        }
        messages.clear();
        StartOptions o = options();
        o.arguments = arguments;
        return std::make_unique<MainWindow>(o);
    }
    void show(MainWindow& w) {
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    int storedOnceDay(const MainWindow& w) {
        SettingsRecord rec;
        // Reads the file through a store of its own, so the value is the one on disk and not the
        // window's copy in memory.
        SettingsStore store(w.paths().settingsFile());
        EXPECT_TRUE(store.read(SettingsSection::Form3, rec));
        return rec.Form3.NurEinmalTermineZeigen_Tag;
    }

    QStringList sounds, balloons;
    bool ctrl = false;
};

TEST_F(NoticeWiringTest, TheStartNoticeShowsTodayInTheMessageBalloonAndSoundAndTermineRepeatsIt) {
    auto w = prepared({{0, 14 * 60 + 5, QStringLiteral("Arzt")}, {2, -1, QStringLiteral("Später")}},
                      [](Form3Settings& f) {
                          f.Meldung_Checked = true;
                          f.ShowBallon_Checked = true;
                          f.sound_Checked = true;
                          f.AnzTageErinnern_Position = 1;
                      });
    show(*w);
    const QString text = QStringLiteral("Heute:\n    14:05 Arzt\n\n");
    // The message box puts a heading before the text, the balloon only a line feed. The entry two
    // days ahead is absent from both.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Die nächsten Termine:\n\r\n\r") + text});
    EXPECT_EQ(balloons, QStringList{u'\n' + text});
    EXPECT_TRUE(sounds.contains(QStringLiteral("kuckuck.wav")));
    EXPECT_EQ(w->reminders().lastNoticeText(), text);
    EXPECT_FALSE(w->reminders().noticePending());
    // A later show (a restore from the tray) gives no notice.
    w->tray().hideToTray();
    w->tray().restoreFromTray();
    EXPECT_EQ(messages.size(), 1);
    w->reminders().showLastNotice();
    EXPECT_EQ(balloons.last(), u'\n' + text);
}

TEST_F(NoticeWiringTest, TermineBeforeAnyNoticeShowsALineFeed) {
    auto w = prepared({}, [](Form3Settings&) {});
    show(*w);
    w->reminders().showLastNotice();
    EXPECT_EQ(balloons, QStringList{QStringLiteral("\n")});
}

TEST_F(NoticeWiringTest, OncePerDayARestartGivesNoNoticeButStoresTheDay) {
    auto w = prepared({{0, 9 * 60, QStringLiteral("Arzt")}}, [this](Form3Settings& f) {
        f.Meldung_Checked = true;
        f.NurEinmalTermineZeigen_Checked = true;
        f.NurEinmalTermineZeigen_Tag = today();
    });
    show(*w);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(storedOnceDay(*w), today());
}

TEST_F(NoticeWiringTest, AutostartedSilentWithNothingDueClosesUnlessCtrlIsHeld) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        quits.clear();
        ctrl = held;
        auto w =
            prepared({}, [](Form3Settings& f) { f.SilentMode_Checked = true; }, {QStringLiteral("/autorun")});
        // The `show` helper is not used, since it expects the window to become exposed and this
        // one may close first.
        w->show();
        QCoreApplication::processEvents(); // the close comes once the show is through
        EXPECT_EQ(w->isVisible(), held);
    }
}

TEST_F(NoticeWiringTest, AutostartedHideModeWithNothingDueHidesShortlyAfter) {
    // The argument comes without the slash here and with it in the test above; both count as an
    // autostart.
    auto w = prepared({}, [](Form3Settings& f) { f.HideMode_Checked = true; }, {QStringLiteral("autorun")});
    show(*w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->tray().runState().hiddenInTray(); }, 5000));
    EXPECT_TRUE(w->isVisible() == false || w->isMinimized());
}

TEST_F(NoticeWiringTest, TheRolloverRenewsTheDayAndGivesTheNoticeWithoutTheMessageBox) {
    at(QDate(2026, 12, 15), 23, 59, 30);
    auto w = prepared({{1, 9 * 60, QStringLiteral("Zahnarzt")}}, [](Form3Settings& f) {
        f.Meldung_Checked = true;
        f.ShowBallon_Checked = true;
        f.AnzTageErinnern_Position = 0;
    });
    show(*w);
    EXPECT_TRUE(messages.isEmpty()); // nothing today
    const int before = w->todayNumber();
    EXPECT_TRUE(w->reminders().midnightTimer().isActive());
    // A tick every 55 seconds falls at least once into each minute. From 23:59:30 the next one
    // comes at 00:00:25, the time set below.
    EXPECT_EQ(w->reminders().midnightTimer().interval(), 55000);

    w->reminders().midnightTick(); // still the old day
    EXPECT_EQ(w->todayNumber(), before);

    at(QDate(2026, 12, 16), 0, 0, 25);
    w->reminders().midnightTick();
    EXPECT_EQ(w->todayNumber(), before + 1);
    EXPECT_EQ(w->todayLabel()->text(), QStringLiteral("   Mittwoch, 16.12.2026"));
    // The message box is enabled in the settings, yet at the rollover only the balloon speaks.
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(balloons, QStringList{QStringLiteral("\nHeute:\n    09:00 Zahnarzt\n\n")});
    ASSERT_NE(w->interaction()->currentDay(), nullptr);
    EXPECT_EQ(static_cast<int>(w->interaction()->currentDay()->date), before + 1);
    // The alarm list is the new day's.
    EXPECT_EQ(w->reminders().alarmClock().texts(), QStringList{QStringLiteral("09:00 Zahnarzt")});
    EXPECT_FALSE(w->reminders().noticePending());
}

} // namespace
