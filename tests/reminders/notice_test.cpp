/*
 * Checks the notice of due entries, from its text to the choice of how it is given. noticeDays()
 * picks entries from the calendar through a filter, noticeText() joins them, and noticeMessage()
 * and noticeBalloonText() wrap the result. decideNotice() is tested without a calendar: settings,
 * start conditions and a text go in, and out come the outputs to use, the day to store and what
 * the window does next. MidnightWatch is fed day numbers and tells when they differ from the one
 * it holds.
 */
#include "core/calendarnames.h"
#include "reminders/notice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zf {
namespace {

const QDate kToday(2026, 6, 15); // a Monday

QDateTime local(int dayOffset, int h, int m, int s = 0) {
    return QDateTime(kToday.addDays(dayOffset), QTime(h, m, s));
}

// The calendar takes the clock, so clock must be declared before it. Filter and day are passed to
// the functions by each test and are no part of the shared state.
class NoticeText : public ::testing::Test {
protected:
    FixedClock clock{local(0, 12, 0).toUTC()};
    Kalender kal{clock};

    // Takes the start as a day number, so a bare date gives an entry without a time. The stored
    // entry is returned, and the test of the days reads two of them after further calls, so they
    // must keep their place while the calendar grows.
    TTermin& add(int typ, double start, const QString& text, int k = 0) {
        TTermin t = kal.newTermin();
        t.Typ = static_cast<std::uint8_t>(typ);
        t.DatumZeit = start;
        t.Text = text;
        t.k = k;
        return kal.append(std::move(t));
    }
    double on(int dayOffset) const { return toDouble(kToday.addDays(dayOffset)); }
    double today() const { return on(0); }
};

// The first three days have words, and from 3 on the label counts. The 17 shows that it does not
// stop at fourteen days.
TEST(NoticeDayLabel, ByDistance) {
    const std::vector<std::pair<int, QString>> cases = {
        {0, QStringLiteral("Heute:")},        {1, QStringLiteral("Morgen:")},
        {2, QStringLiteral("Übermorgen:")},   {3, QStringLiteral("In 3 Tagen:")},
        {14, QStringLiteral("In 14 Tagen:")}, {17, QStringLiteral("In 17 Tagen:")},
    };
    for (const auto& [k, label] : cases) EXPECT_EQ(noticeDayLabel(k), label) << k;
}

// One calendar serves all cases; the span and the filter change. A day without a shown entry gets
// no heading, whether its entry is deleted, as tomorrow's is, or hidden by the filter. The
// kFeiertag entry of today appears in none of the texts.
TEST_F(NoticeText, DaysAheadFilterAndEmptyDays) {
    const TTermin& arzt = add(kNormal, toDouble(kToday, 14, 5), QStringLiteral("Arzt"));
    const TTermin& einkauf = add(kNormal, today(), QStringLiteral("Einkauf"));
    add(kFeiertag, today(), QStringLiteral("Fest"));
    // The yearly date falls on the day after tomorrow; its age is that day's year's.
    add(kJaehrlich, toDouble(QDate(1950, 6, 17)), QStringLiteral("Oma [1950]"));
    add(kNormal, on(3), QStringLiteral("Geheim"), 1);
    add(kNormal, on(14), QStringLiteral("Fern"));
    add(kNormal, on(15), QStringLiteral("Zu weit"));
    TTermin& gone = add(kNormal, on(1), QStringLiteral("Gelöscht"));
    // Set on the stored entry after append; clearDays() follows before the days are read.
    gone.del = 1;
    kal.clearDays();

    const QString heute = QStringLiteral("Heute:\n    14:05 Arzt\n    Einkauf\n\n");
    // The yearly entry of 1950 falls on 17 June 2026, so the age is 76, and the year in brackets
    // gives way to it.
    const QString uebermorgen = QStringLiteral("Übermorgen:\n    Oma (76) (JT)\n\n");
    const QString geheim = QStringLiteral("In 3 Tagen:\n    Geheim\n\n");
    const QString fern = QStringLiteral("In 14 Tagen:\n    Fern\n\n");
    struct Case {
        const char* what;
        int daysAhead;
        std::function<void(FilterState&)> filter;
        QString expected;
    };
    const auto all = [](FilterState&) {};
    // ShowR governs category 1, so this hides the entry three days ahead and its heading with it.
    const auto hideRed = [](FilterState& f) { f.ShowR = false; };
    // A count of n covers today and n days after it, so 0 is today alone and -1 covers nothing.
    const std::vector<Case> cases = {
        {"today only", 0, all, heute},
        {"one day ahead skips the empty tomorrow", 1, all, heute},
        {"the day after tomorrow", 2, all, heute + uebermorgen},
        {"a shown category", 3, all, heute + uebermorgen + geheim},
        {"a hidden category gives no line and no day", 3, hideRed, heute + uebermorgen},
        {"fourteen days ahead", 14, hideRed, heute + uebermorgen + fern},
        {"a negative count gives nothing", -1, all, QString()},
    };
    for (const Case& c : cases) {
        FilterState f;
        c.filter(f);
        EXPECT_EQ(noticeText(noticeDays(kal, f, today(), c.daysAhead)), c.expected) << c.what;
    }

    // The 0.75 makes it 18:00 today. The time part must not shift the days, and the 14:05 entry is
    // listed although it is over.
    const std::vector<NoticeDay> days = noticeDays(kal, FilterState(), today() + 0.75, 3);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].date, today());
    // The empty tomorrow is skipped, so the place in the list and the distance differ: days[1]
    // lies two days ahead.
    EXPECT_EQ(days[1].k, 2);
    EXPECT_EQ(days[1].label, QStringLiteral("Übermorgen:"));
    EXPECT_EQ(days[2].date, on(3));
    ASSERT_EQ(days[0].entries.size(), 2u);
    const NoticeEntry& timed = days[0].entries[0];
    EXPECT_EQ(timed.line, QStringLiteral("    14:05 Arzt"));
    EXPECT_EQ(timed.time, QStringLiteral("14:05"));
    EXPECT_EQ(timed.tuid, arzt.TUID);
    EXPECT_EQ(timed.kind, kNormal);
    EXPECT_EQ(days[0].entries[1].time, QString());
    EXPECT_EQ(days[0].entries[1].tuid, einkauf.TUID);
    EXPECT_EQ(days[1].entries[0].kind, kJaehrlich);
}

// A kTagesfarbe entry gives no line even on its own day, so the list is empty and holds no bare
// heading.
TEST_F(NoticeText, NothingDue) {
    add(kTagesfarbe, today(), QStringLiteral("rot")).DatumZeitEnde = today();
    EXPECT_TRUE(noticeDays(kal, FilterState(), today(), 14).empty());
    EXPECT_EQ(noticeText({}), QString());
}

TEST(NoticeTexts, MessageAndBalloon) {
    const QString t = QStringLiteral("Heute:\n    Arzt\n\n");
    EXPECT_EQ(noticeMessage(t), QStringLiteral("Die nächsten Termine:\n\r\n\rHeute:\n    Arzt\n\n"));
    EXPECT_EQ(noticeBalloonText(t), QStringLiteral("\nHeute:\n    Arzt\n\n"));
    // "Termine?" before any notice.
    EXPECT_EQ(noticeBalloonText(QString()), QStringLiteral("\n"));
}

// ShowBallon_Checked and SilentMode_Checked are false among true values, so a mix-up with a
// neighbouring key shows. The position of AnzTageErinnern is taken unchanged as the number of
// days.
TEST(NoticeSettingsFrom, ReadsEachKey) {
    SettingsRecord r;
    Form3Settings& f = r.Form3;
    f.Meldung_Checked = true;
    f.ShowBallon_Checked = false;
    f.sound_Checked = true;
    f.NurEinmalTermineZeigen_Checked = true;
    f.NurEinmalTermineZeigen_Tag = 46188;
    f.HideMode_Checked = true;
    f.SilentMode_Checked = false;
    f.SilentModeAlwaysClose_Checked = true;
    f.AnzTageErinnern_Position = 7;
    const NoticeSettings n = NoticeSettings::from(r);
    EXPECT_TRUE(n.meldung);
    EXPECT_FALSE(n.balloon);
    EXPECT_TRUE(n.sound);
    EXPECT_TRUE(n.onlyOnce);
    EXPECT_EQ(n.onlyOnceDay, 46188);
    EXPECT_TRUE(n.hideMode);
    EXPECT_FALSE(n.silentMode);
    EXPECT_TRUE(n.silentAlwaysClose);
    EXPECT_EQ(n.daysAhead, 7);
}

// "considered show sound message balloon clear day=N after" with "-" for what is off.
std::string describe(const NoticeOutcome& o) {
    std::string s;
    const auto flag = [&s](bool on, const char* name) {
        s += on ? name : "-";
        s += ' ';
    };
    flag(o.considered, "considered");
    flag(o.show, "show");
    flag(o.playSound, "sound");
    flag(o.showMessage, "message");
    flag(o.showBalloon, "balloon");
    flag(o.clearPending, "clear");
    // A dash stands for an empty storeOnceDay, which tells leaving the stored day alone from
    // writing a number.
    s += o.storeOnceDay ? "day=" + std::to_string(*o.storeOnceDay) : std::string("day=-");
    switch (o.after) {
    case NoticeOutcome::After::Stay: s += " stay"; break;
    case NoticeOutcome::After::Close: s += " close"; break;
    case NoticeOutcome::After::HideToTray: s += " hide"; break;
    }
    return s;
}

// With no output and neither silent nor hide mode on, nothing is considered and no day is stored.
// Otherwise the day is stored, shown or not. Showing needs a text and, with onlyOnce, a stored day
// other than today. Closing or hiding needs an autostart without Ctrl and nothing shown;
// silentAlwaysClose lets silent mode close after a shown notice too.
TEST(DecideNotice, Table) {
    constexpr int kDay = 46188;
    const QString due = QStringLiteral("Heute:\n    Arzt\n\n");
    struct Case {
        const char* what;
        std::function<void(NoticeInput&)> set;
        std::string expected;
    };
    // Every case starts with nothing on, a text due and a start by hand.
    const std::vector<Case> cases = {
        {"nothing on", [](NoticeInput&) {}, "- - - - - - day=- stay"},
        {"nothing on, started by autostart, nothing due",
         [](NoticeInput& in) {
             in.startedByAutostart = true;
             in.text.clear();
         },
         "- - - - - - day=- stay"},
        {"balloon", [](NoticeInput& in) { in.settings.balloon = true; },
         "considered show - - balloon clear day=46188 stay"},
        {"everything",
         [](NoticeInput& in) { in.settings.meldung = in.settings.balloon = in.settings.sound = true; },
         "considered show sound message balloon clear day=46188 stay"},
        {"once per day, already today",
         [](NoticeInput& in) {
             // The stored day equals today, so the text is held back although the balloon is on;
             // the day is written again all the same.
             in.settings.balloon = in.settings.onlyOnce = true;
             in.settings.onlyOnceDay = kDay;
         },
         "considered - - - - - day=46188 stay"},
        {"once per day, last on another day",
         [](NoticeInput& in) {
             in.settings.balloon = in.settings.onlyOnce = true;
             in.settings.onlyOnceDay = kDay - 1;
         },
         "considered show - - balloon clear day=46188 stay"},
        {"the stored day alone does not count",
         [](NoticeInput& in) {
             in.settings.balloon = true;
             in.settings.onlyOnceDay = kDay;
         },
         "considered show - - balloon clear day=46188 stay"},
        {"rollover: no message box",
         [](NoticeInput& in) {
             // With all three outputs on, a rollover drops the message box and keeps sound and
             // balloon.
             in.settings.meldung = in.settings.balloon = in.settings.sound = true;
             in.rollover = true;
         },
         "considered show sound - balloon clear day=46188 stay"},
        {"nothing due",
         [](NoticeInput& in) {
             in.settings.meldung = in.settings.balloon = in.settings.sound = true;
             in.text.clear();
         },
         "considered - - - - - day=46188 stay"},
        {"silent mode, autostart, nothing due",
         [](NoticeInput& in) {
             in.settings.silentMode = in.startedByAutostart = true;
             in.text.clear();
         },
         "considered - - - - - day=46188 close"},
        {"the same with Ctrl held",
         [](NoticeInput& in) {
             // Ctrl stops the closing but nothing else: the notice is still considered and its day
             // stored.
             in.settings.silentMode = in.startedByAutostart = in.ctrlHeld = true;
             in.text.clear();
         },
         "considered - - - - - day=46188 stay"},
        {"silent mode, started by hand, nothing due",
         [](NoticeInput& in) {
             in.settings.silentMode = true;
             in.text.clear();
         },
         "considered - - - - - day=46188 stay"},
        {"silent mode, autostart, shown once already",
         [](NoticeInput& in) {
             // A text is due here, but being held back by the once-a-day rule counts like nothing
             // due, so silent mode closes.
             in.settings.silentMode = in.startedByAutostart = in.settings.onlyOnce = true;
             in.settings.onlyOnceDay = kDay;
         },
         "considered - - - - - day=46188 close"},
        {"hide mode, autostart, nothing due",
         [](NoticeInput& in) {
             in.settings.hideMode = in.startedByAutostart = true;
             in.text.clear();
         },
         "considered - - - - - day=46188 hide"},
        {"hide mode with Ctrl held",
         [](NoticeInput& in) {
             in.settings.hideMode = in.startedByAutostart = in.ctrlHeld = true;
             in.text.clear();
         },
         "considered - - - - - day=46188 stay"},
        {"silent and hide mode: closing wins",
         [](NoticeInput& in) {
             in.settings.silentMode = in.settings.hideMode = in.startedByAutostart = true;
             in.text.clear();
         },
         "considered - - - - - day=46188 close"},
        {"hide mode, something due: given without output, the window stays",
         [](NoticeInput& in) { in.settings.hideMode = in.startedByAutostart = true; },
         "considered show - - - clear day=46188 stay"},
        {"silent mode, always close, shown",
         [](NoticeInput& in) {
             in.settings.balloon = in.settings.silentMode = in.settings.silentAlwaysClose = true;
             in.startedByAutostart = true;
         },
         "considered show - - balloon clear day=46188 close"},
        {"the same with Ctrl held",
         [](NoticeInput& in) {
             in.settings.balloon = in.settings.silentMode = in.settings.silentAlwaysClose = true;
             in.startedByAutostart = in.ctrlHeld = true;
         },
         "considered show - - balloon clear day=46188 stay"},
        {"silent mode without always close, shown",
         [](NoticeInput& in) { in.settings.balloon = in.settings.silentMode = in.startedByAutostart = true; },
         "considered show - - balloon clear day=46188 stay"},
        {"always close, started by hand",
         [](NoticeInput& in) {
             in.settings.balloon = in.settings.silentMode = in.settings.silentAlwaysClose = true;
         },
         "considered show - - balloon clear day=46188 stay"},
    };
    for (const Case& c : cases) {
        NoticeInput in;
        // Set explicitly so that the cases start with the balloon off, whatever a new
        // NoticeSettings holds.
        in.settings.balloon = false;
        in.todayNumber = kDay;
        in.text = due;
        // Runs after the common values are in place, so a case can clear the text or change a
        // flag.
        c.set(in);
        const NoticeOutcome o = decideNotice(in);
        EXPECT_EQ(describe(o), c.expected) << c.what;
        // The texts are filled just for the outputs chosen. Comparing with due works because the
        // cases that clear the text show nothing.
        EXPECT_EQ(o.messageText, o.showMessage ? noticeMessage(due) : QString()) << c.what;
        EXPECT_EQ(o.balloonText, o.showBalloon ? noticeBalloonText(due) : QString()) << c.what;
    }
}

TEST(MidnightWatch, NoticesTheNewDayAtTheNextTick) {
    FixedClock clock(local(0, 23, 59, 30).toUTC());
    MidnightWatch watch(localDayNumber(clock));
    EXPECT_EQ(watch.today(), static_cast<int>(toDouble(kToday)));
    EXPECT_FALSE(watch.changed(localDayNumber(clock)));
    // The next tick, 55 seconds later.
    clock.set(local(1, 0, 0, 25).toUTC());
    ASSERT_TRUE(watch.changed(localDayNumber(clock)));
    // Makes the new day the one held, after which the same day number no longer counts as a
    // change.
    watch.rolled(localDayNumber(clock));
    EXPECT_EQ(watch.today(), static_cast<int>(toDouble(kToday)) + 1);
    EXPECT_FALSE(watch.changed(localDayNumber(clock)));
    EXPECT_EQ(todayLabelText(toDouble(clock.today())), QStringLiteral("   Dienstag, 16.06.2026"));
    // A clock set back a day is a new day too.
    clock.set(local(0, 10, 0).toUTC());
    // The comparison is for a different day, not a later one, so going from the 16th back to the
    // 15th is reported as well.
    EXPECT_TRUE(watch.changed(localDayNumber(clock)));
}

} // namespace
} // namespace zf
