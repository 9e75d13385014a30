/*
 * Checks which calendar entries an AlarmClock lists, at which minute they ring and as what kind,
 * and besides that the repeat counter and the melody file parser. Entries, settings and category
 * filter sit in one Session; refresh() builds the list from them for a base date, and tick()
 * returns what rings at the moment the FixedClock shows. Time stands still unless a test moves it,
 * so the clock is set before each refresh and each tick. Rings already given are remembered across
 * refreshes, and several expectations rest on that.
 */
#include "reminders/alarms.h"
#include "reminders/melody.h"

#include "session/session.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace zf {
namespace {

const QDate kToday(2026, 6, 15);

// Builds a moment in the machine's own time zone; FixedClock is fed UTC, so callers convert with
// toUTC().
QDateTime local(int dayOffset, int h, int m, int s = 0) {
    return QDateTime(kToday.addDays(dayOffset), QTime(h, m, s));
}

// "d+0 09:45 Lead" for a tick's ring, the day relative to kToday.
std::string describe(const QDateTime& at, const AlarmRing& r) {
    const char* kind = r.kind == RingKind::Lead ? "Lead" : r.kind == RingKind::Exact ? "Exact" : "Missed";
    // Seconds are left out, so rings at 09:45:14 and 09:45:58 read alike and the expected strings
    // need not know where in the minute a tick falls.
    return "d+" + std::to_string(kToday.daysTo(at.date())) + " " +
           at.toString(QStringLiteral("HH:mm")).toStdString() + " " + kind + " " + r.message.toStdString();
}

// The session takes the clock and the alarm clock takes the session, so the members must stay
// declared in this order.
class AlarmTest : public ::testing::Test {
protected:
    FixedClock clock{local(0, 9, 0).toUTC()};
    Session session{clock};
    AlarmClock alarms{session};

    Form3Settings& f3() { return session.settings().Form3; }

    void setNow(const QDateTime& t) { clock.set(t.toUTC()); }

    TTermin& add(int typ, int dayOffset, int h, int m, const QString& text, int k = 0) {
        TTermin t = session.kalender().newTermin();
        t.Typ = static_cast<std::uint8_t>(typ);
        t.DatumZeit = toDouble(kToday.addDays(dayOffset), h, m);
        t.Text = text;
        t.k = k;
        // A series repeats at an interval of one day, so one that starts three days ago falls on
        // today and on tomorrow too.
        if (typ == kSerie) {
            t.STconfi = 0; // every n days
            t.STconfiNumber = 1;
        }
        return session.kalender().append(std::move(t));
    }
    TTermin& addAllDay(const QString& text) {
        TTermin t = session.kalender().newTermin();
        t.DatumZeit = toDouble(kToday);
        t.Text = text;
        return session.kalender().append(std::move(t));
    }

    // The base date stays kToday even if t lies on the next day; a rollover has to call
    // alarms.refresh() itself.
    void refreshAt(const QDateTime& t) {
        setNow(t);
        alarms.refresh(toDouble(kToday));
    }

    // Ticks every `stepSecs` from `from` to `to`, as the 59-second alarm timer does.
    std::vector<std::string> walk(const QDateTime& from, const QDateTime& to, int stepSecs = 59) {
        std::vector<std::string> out;
        // A step of 59 seconds is shorter than a minute, so no clock minute is skipped, though now
        // and then one gets two ticks. From 09:00:00 the 46th step lands on 09:45:14, the first
        // tick within the lead minute of a 10:00 appointment.
        for (QDateTime t = from; t <= to; t = t.addSecs(stepSecs)) {
            setNow(t);
            for (const AlarmRing& r : alarms.tick()) out.push_back(describe(t, r));
        }
        return out;
    }
};

struct RingCase {
    const char* what;
    int lead;
    bool exact;
    int dayOffset, h, m; // the appointment
    QDateTime refresh, until;
    std::vector<std::string> rings;
    int listedAfter; // alarms left in the list after the walk
};

// An appointment of tomorrow is listed today if its lead minute still falls on today: 00:05 less
// 15 minutes is 23:50 and counts, 00:05 less 5 is midnight and does not. A lead minute that passed
// before the list was filled is not made up for, so a refresh at 09:50 leaves just the ring at
// 10:00.
TEST_F(AlarmTest, WhatRingsWhenAsTheTimerTicks) {
    const std::vector<RingCase> cases = {
        {"10:00, lead 15, exact on",
         15,
         true,
         0,
         10,
         0,
         local(0, 9, 0),
         local(0, 10, 5),
         {"d+0 09:45 Lead 10:00 Termin", "d+0 10:00 Exact 10:00 Termin"},
         0},
        {"exact ring off: only the lead, the alarm stays listed",
         15,
         false,
         0,
         10,
         0,
         local(0, 9, 0),
         local(0, 10, 5),
         {"d+0 09:45 Lead 10:00 Termin"},
         1},
        {"lead of an hour",
         60,
         true,
         0,
         10,
         0,
         local(0, 8, 30),
         local(0, 10, 5),
         {"d+0 09:00 Lead 10:00 Termin", "d+0 10:00 Exact 10:00 Termin"},
         0},
        {"tomorrow 00:05 with lead 15 rings today 23:50",
         15,
         true,
         1,
         0,
         5,
         local(0, 23, 0),
         local(1, 0, 10),
         {"d+0 23:50 Lead 00:05 Termin", "d+1 00:05 Exact 00:05 Termin"},
         0},
        {"tomorrow 00:05 with lead 5: the lead falls after midnight, not listed",
         5,
         true,
         1,
         0,
         5,
         local(0, 23, 0),
         local(1, 0, 10),
         {},
         0},
        {"tomorrow 00:05 listed early in the day still rings at 23:50",
         15,
         false,
         1,
         0,
         5,
         local(0, 0, 1),
         local(0, 23, 55),
         {"d+0 23:50 Lead 00:05 Termin"},
         1},
        {"08:00 refreshed at 09:00 is not listed", 15, true, 0, 8, 0, local(0, 9, 0), local(0, 9, 30), {}, 0},
        {"refreshed within the appointment's minute, before the tick: the exact ring stays",
         15,
         true,
         0,
         10,
         0,
         local(0, 10, 0, 10),
         local(0, 10, 2),
         {"d+0 10:00 Exact 10:00 Termin"},
         0},
        {"refreshed after the lead minute: no lead ring, the exact one comes",
         15,
         true,
         0,
         10,
         0,
         local(0, 9, 50),
         local(0, 10, 2),
         {"d+0 10:00 Exact 10:00 Termin"},
         0},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.what);
        session.kalender().replaceAll({});
        // A new AlarmClock has no memory of earlier rings; the same 10:00 appointment comes up in
        // several cases and must ring afresh.
        AlarmClock fresh(session);
        f3().WeckerMinuten_Value = c.lead;
        f3().WeckerZumGenauenTermin_Checked = c.exact;
        add(kNormal, c.dayOffset, c.h, c.m, QStringLiteral("Termin"));
        setNow(c.refresh);
        fresh.refresh(toDouble(kToday));
        std::vector<std::string> got;
        // The same stepping as walk(), which cannot be used here because it ticks the fixture's
        // own alarms member.
        for (QDateTime t = c.refresh; t <= c.until; t = t.addSecs(59)) {
            setNow(t);
            for (const AlarmRing& r : fresh.tick()) got.push_back(describe(t, r));
        }
        EXPECT_EQ(got, c.rings);
        // The exact ring takes the alarm off the list, hence 0 after a full walk; with that ring
        // off, the alarm is still listed at the end.
        EXPECT_EQ(static_cast<int>(fresh.alarms().size()), c.listedAfter);
    }
}

// A ring belongs to a minute, not to a tick. Lead time and exact ring are left at their defaults
// here, 15 minutes and on.
TEST_F(AlarmTest, TwoTicksInOneMinuteRingOnce) {
    add(kNormal, 0, 10, 0, QStringLiteral("Zahnarzt"));
    refreshAt(local(0, 9, 0));
    const std::vector<std::pair<QDateTime, int>> ticks = {
        {local(0, 9, 44, 59), 0}, {local(0, 9, 45, 0), 1},  {local(0, 9, 45, 59), 0},
        {local(0, 10, 0, 0), 1},  {local(0, 10, 0, 59), 0},
    };
    for (const auto& [t, n] : ticks) {
        SCOPED_TRACE(t.toString().toStdString());
        setNow(t);
        EXPECT_EQ(static_cast<int>(alarms.tick().size()), n);
    }
    // A refresh between two ticks of the lead minute does not make it ring again either.
    add(kNormal, 0, 11, 0, QStringLiteral("Friseur"));
    // The list is rebuilt twice within the lead minute of the 11:00 entry. The ring at 10:45:02
    // has to be remembered apart from the rebuilt list, or the second refresh would bring it back.
    refreshAt(local(0, 10, 45, 1));
    setNow(local(0, 10, 45, 2));
    EXPECT_EQ(alarms.tick().size(), 1u);
    refreshAt(local(0, 10, 45, 30));
    setNow(local(0, 10, 45, 59));
    EXPECT_TRUE(alarms.tick().empty());
}

// One appointment is met twice, as tomorrow's before midnight and as today's after it. The rebuilt
// list must know the lead as rung and still owe the exact ring.
TEST_F(AlarmTest, MidnightRefillForTheNewDayRingsTomorrowsAlarmOnceMore) {
    add(kNormal, 1, 0, 5, QStringLiteral("Nachtzug"));
    refreshAt(local(0, 23, 40));
    std::vector<std::string> got = walk(local(0, 23, 40), local(0, 23, 59, 30));
    // The rollover rebuilds the list for the new base date; the alarm is today's now, its lead already rung.
    setNow(local(1, 0, 0, 25));
    // Called directly, since refreshAt() would pass kToday as the base date.
    alarms.refresh(toDouble(kToday.addDays(1)));
    ASSERT_EQ(alarms.texts(), QStringList{QStringLiteral("00:05 Nachtzug")});
    EXPECT_FALSE(alarms.alarms()[0].tomorrow);
    for (std::string& r : walk(local(1, 0, 0, 25), local(1, 0, 10))) got.push_back(std::move(r));
    EXPECT_EQ(got,
              (std::vector<std::string>{"d+0 23:50 Lead 00:05 Nachtzug", "d+1 00:05 Exact 00:05 Nachtzug"}));
}

TEST_F(AlarmTest, AllDayEntriesAndEntriesWithoutTextNeverRing) {
    addAllDay(QStringLiteral("Urlaub"));
    add(kNormal, 0, 10, 0, QString());
    refreshAt(local(0, 0, 0, 30));
    EXPECT_TRUE(alarms.alarms().empty());
    // Steps of 60 seconds starting at second 30 put one tick into each of the day's 1440 minutes.
    EXPECT_TRUE(walk(local(0, 0, 0, 30), local(0, 23, 59, 59), 60).empty());
}

struct FilterCase {
    const char* what;
    int typ;
    int k;
    bool showN, showR, showST;
    // Menu items for the higher categories: category 5 reads the first one, while category 7 finds
    // none in a list of one and stays hidden.
    std::vector<bool> mehrKat;
    bool listed;
};

// A series must pass the series toggle and, if it has a category, that category's toggle as well.
// Without a category it does not depend on ShowN, unlike an appointment. A true flag means the
// button is down and its entries are shown.
TEST_F(AlarmTest, SeriesAndCategoryToggles) {
    const std::vector<FilterCase> cases = {
        {"appointment without category, ShowN down", kNormal, 0, true, true, true, {}, true},
        {"appointment without category, ShowN up", kNormal, 0, false, true, true, {}, false},
        {"negative category counts as none", kNormal, -1, true, true, true, {}, true},
        {"series without category ignores ShowN", kSerie, 0, false, true, true, {}, true},
        {"series with the series toggle up", kSerie, 0, true, true, false, {}, false},
        {"series of category 1 follows ShowR", kSerie, 1, true, false, true, {}, false},
        {"category 1, ShowR down", kNormal, 1, false, true, true, {}, true},
        {"category 1, ShowR up", kNormal, 1, true, false, true, {}, false},
        {"category 5 with its menu item checked", kNormal, 5, true, true, true, {true}, true},
        {"category 5 with its menu item unchecked", kNormal, 5, true, true, true, {false}, false},
        {"category without menu item", kNormal, 7, true, true, true, {true}, false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        session.kalender().replaceAll({});
        f3().ShowN_Down = c.showN;
        f3().ShowR_Down = c.showR;
        f3().ShowST_Down = c.showST;
        session.filter().mehrKat = c.mehrKat;
        // The series starts ten days back, so being listed proves that its rule is worked out for
        // today.
        add(c.typ, c.typ == kSerie ? -10 : 0, 18, 0, QStringLiteral("Chor"), c.k);
        refreshAt(local(0, 9, 0));
        ASSERT_EQ(alarms.alarms().size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(alarms.alarms()[0].text, QStringLiteral("18:00 Chor"));
        }
    }
}

// With the default lead, an appointment at 00:05 tomorrow would be listed for 23:50 today. As a
// series it is left out, and its occurrence of today is over by 09:00.
TEST_F(AlarmTest, SeriesRingsForTodayOnlyAndTomorrowOffersAppointmentsOnly) {
    add(kSerie, -3, 0, 5, QStringLiteral("Tabletten")); // tomorrow 00:05 too, but a series
    add(kSerie, -3, 18, 0, QStringLiteral("Chor"));
    refreshAt(local(0, 9, 0));
    ASSERT_EQ(alarms.texts(), QStringList{QStringLiteral("18:00 Chor")});
    EXPECT_TRUE(alarms.alarms()[0].series);
    EXPECT_EQ(walk(local(0, 17, 40), local(0, 18, 1)),
              (std::vector<std::string>{"d+0 17:45 Lead 18:00 Chor", "d+0 18:00 Exact 18:00 Chor"}));
}

// The time leads the text and so decides first. At equal times alpha comes before Beta, so letter
// case is ignored; a plain comparison of character codes would put the capital B first.
TEST_F(AlarmTest, ListIsInTextOrderAndDeletedEntriesAreLeftOut) {
    add(kNormal, 0, 14, 30, QStringLiteral("zoo"));
    add(kNormal, 0, 10, 0, QStringLiteral("Beta"));
    add(kNormal, 0, 10, 0, QStringLiteral("alpha"));
    // The flag is set on the stored entry after append; clearDays() follows before refresh() reads
    // the calendar.
    add(kNormal, 0, 12, 0, QStringLiteral("weg")).del = 1;
    session.kalender().clearDays();
    refreshAt(local(0, 9, 0));
    EXPECT_EQ(alarms.texts(), (QStringList{QStringLiteral("10:00 alpha"), QStringLiteral("10:00 Beta"),
                                           QStringLiteral("14:30 zoo")}));
}

// The second walk ends at 11:40 because the noon entry's lead is due at 11:45. Missed alarms leave
// the list, so the later ticks of that walk do not report them again.
TEST_F(AlarmTest, SleepReportsPassedAlarmsOnceAsMissed) {
    add(kNormal, 0, 9, 45, QStringLiteral("Zahnarzt"));
    add(kNormal, 0, 10, 0, QStringLiteral("Friseur"));
    add(kNormal, 0, 12, 0, QStringLiteral("Mittag"));
    refreshAt(local(0, 9, 0));
    setNow(local(0, 9, 0, 30));
    EXPECT_TRUE(alarms.tick().empty());
    // Asleep from 09:00 to 11:00: each passed appointment once, though both its rings fell into the gap.
    EXPECT_EQ(walk(local(0, 11, 0, 5), local(0, 11, 40)),
              (std::vector<std::string>{"d+0 11:00 Missed Verpasst: 09:45 Zahnarzt",
                                        "d+0 11:00 Missed Verpasst: 10:00 Friseur"}));
    EXPECT_EQ(alarms.texts(), QStringList{QStringLiteral("12:00 Mittag")});
}

struct GapCase {
    const char* what;
    bool exact;
    QDateTime lastTick, wake;
    bool refreshFirst; // a refill (the midnight rollover, an edit) runs before the first tick after the wake
    std::vector<std::string> rings; // at the wake and the ticks up to 10:05
};

// An appointment well past becomes one Missed ring, and a passed lead with the appointment still
// ahead rings as Lead on waking. Short gaps keep the normal kind: 09:44:00 to 09:46:10 is 130
// seconds and gives Lead, 09:59:00 to 10:01:30 is 150 seconds and gives Exact.
TEST_F(AlarmTest, ClockJumpsForward) {
    const std::vector<GapCase> cases = {
        {"lead and exact passed",
         true,
         local(0, 9, 0),
         local(0, 11, 0),
         false,
         {"d+0 11:00 Missed Verpasst: 10:00 Zahnarzt"}},
        {"a refill before the first tick keeps the report",
         true,
         local(0, 9, 0),
         local(0, 11, 0),
         true,
         {"d+0 11:00 Missed Verpasst: 10:00 Zahnarzt"}},
        {"only the exact ring passed after the lead rang",
         true,
         local(0, 9, 45, 10),
         local(0, 10, 30),
         false,
         {"d+0 10:30 Missed Verpasst: 10:00 Zahnarzt"}},
        {"exact ring off: a passed lead with the appointment gone",
         false,
         local(0, 9, 0),
         local(0, 10, 30),
         false,
         {"d+0 10:30 Missed Verpasst: 10:00 Zahnarzt"}},
        {"lead passed, the appointment ahead: it warns at once",
         true,
         local(0, 9, 0),
         local(0, 9, 55),
         false,
         {"d+0 09:55 Lead 10:00 Zahnarzt", "d+0 10:00 Exact 10:00 Zahnarzt"}},
        {"a tick a minute late is no jump",
         true,
         local(0, 9, 44),
         local(0, 9, 46, 10),
         false,
         {"d+0 09:46 Lead 10:00 Zahnarzt", "d+0 10:00 Exact 10:00 Zahnarzt"}},
        {"asleep past the exact minute by a minute: rings as exact",
         true,
         local(0, 9, 59),
         local(0, 10, 1, 30),
         false,
         {"d+0 10:01 Exact 10:00 Zahnarzt"}},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.what);
        session.kalender().replaceAll({});
        AlarmClock fresh(session);
        f3().WeckerZumGenauenTermin_Checked = c.exact;
        add(kNormal, 0, 10, 0, QStringLiteral("Zahnarzt"));
        setNow(local(0, 8, 0));
        fresh.refresh(toDouble(kToday));
        for (QDateTime t = local(0, 8, 0); t <= c.lastTick; t = t.addSecs(59)) {
            setNow(t);
            (void)fresh.tick();
        }
        // The steps seldom hit lastTick, so one more tick is put right on it. For 09:45:10 the
        // loop ends at 09:44:14, and it is this tick that rings the lead.
        setNow(c.lastTick);
        (void)fresh.tick();
        setNow(c.wake);
        // The appointment is already over at this refill, so the report has to rest on what the
        // AlarmClock knew before it.
        if (c.refreshFirst) fresh.refresh(toDouble(kToday));
        std::vector<std::string> got;
        // Two more minutes of ticks would reveal a second report. A wake at 11:00 gets ticks at
        // 11:00:00, 11:00:59 and 11:01:58.
        const QDateTime end = std::max(c.wake, local(0, 10, 5)).addSecs(120);
        for (QDateTime t = c.wake; t <= end; t = t.addSecs(59)) {
            setNow(t);
            for (const AlarmRing& r : fresh.tick()) got.push_back(describe(t, r));
        }
        EXPECT_EQ(got, c.rings);
    }
}

// Time spent switched off does not count as a sleep: the 10:00 entry passes meanwhile, yet
// switching on at 10:30 brings no Missed ring.
TEST_F(AlarmTest, AlarmsPassedWhileTheToggleWasUpAreNotMissed) {
    add(kNormal, 0, 10, 0, QStringLiteral("Zahnarzt"));
    refreshAt(local(0, 9, 0));
    session.settings().Form1.WeckerActive_Down = false;
    refreshAt(local(0, 9, 1));
    EXPECT_FALSE(alarms.timerRuns());
    setNow(local(0, 9, 45));
    EXPECT_TRUE(alarms.tick().empty());
    session.settings().Form1.WeckerActive_Down = true;
    refreshAt(local(0, 10, 30));
    EXPECT_TRUE(alarms.timerRuns());
    EXPECT_TRUE(walk(local(0, 10, 30), local(0, 10, 40)).empty());
}

// The second walk goes through 09:45 again. The exact ring is off, so the lead is the one ring
// that could repeat.
TEST_F(AlarmTest, ClockSetBackDoesNotRingTheSameMomentAgain) {
    f3().WeckerZumGenauenTermin_Checked = false;
    add(kNormal, 0, 10, 0, QStringLiteral("Zahnarzt"));
    refreshAt(local(0, 9, 0));
    EXPECT_EQ(walk(local(0, 9, 44), local(0, 9, 46)).size(), 1u);
    EXPECT_TRUE(walk(local(0, 9, 40), local(0, 9, 50)).empty());
}

// One tick gives both kinds: between 09:00 and 09:46 the 09:30 appointment passes and the lead of
// the 10:00 one falls due. KlingelbisKlick_Checked makes the lead repeat but not the missed
// report, while both carry the melody.
TEST_F(AlarmTest, RingsCarryTheRepeatAndMelodyChoices) {
    f3().KlingelbisKlick_Checked = true;
    f3().DoAkustikBeepPCSpeaker_Checked = true;
    add(kNormal, 0, 9, 30, QStringLiteral("Zahnarzt"));
    add(kNormal, 0, 10, 0, QStringLiteral("Friseur"));
    refreshAt(local(0, 9, 0));
    (void)alarms.tick();
    setNow(local(0, 9, 46));
    const std::vector<AlarmRing> rings = alarms.tick();
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].kind, RingKind::Missed);
    EXPECT_FALSE(rings[0].repeats);
    EXPECT_EQ(rings[1].kind, RingKind::Lead);
    EXPECT_TRUE(rings[1].repeats);
    EXPECT_TRUE(rings[0].melody && rings[1].melody);
}

// Both calls return whether the repeat is to go on. Open repeating messages count 1, 2, 1, 0 here;
// a message that does not repeat leaves the count alone.
TEST(RingRepeat, RunsWhileARepeatingMessageIsOpen) {
    AlarmRing repeating, once;
    repeating.repeats = true;
    RingRepeat r;
    EXPECT_FALSE(r.opened(once));
    EXPECT_TRUE(r.opened(repeating));
    EXPECT_TRUE(r.opened(repeating)); // a second alarm while the first message is open
    EXPECT_TRUE(r.closed(repeating));
    EXPECT_TRUE(r.closed(once));
    EXPECT_FALSE(r.closed(repeating));
    EXPECT_FALSE(r.closed(repeating)); // an extra close changes nothing
    EXPECT_FALSE(r.running());
}

TEST_F(AlarmTest, ToggleHintAndCaption) {
    // Line feed first, then carriage return; the hint is compared character by character, so the
    // order matters.
    const QString nl = QStringLiteral("\n\r");
    refreshAt(local(0, 9, 0));
    EXPECT_EQ(alarms.hint(), QStringLiteral("Aktiviert / deaktiviert den Wecker. Derzeit 0 aktive Termine:") +
                                 nl + QStringLiteral("     -keine-") + nl +
                                 QStringLiteral("Vorweckzeit: 15 Minuten."));
    EXPECT_EQ(alarms.caption(), (WeckerCaption{QString(), 28}));

    f3().WeckerMinuten_Value = 30;
    add(kNormal, 0, 11, 0, QStringLiteral("Friseur"));
    add(kNormal, 0, 10, 0, QStringLiteral("Zahnarzt"));
    refreshAt(local(0, 9, 0));
    EXPECT_EQ(alarms.hint(), QStringLiteral("Aktiviert / deaktiviert den Wecker. Derzeit 2 aktive Termine:") +
                                 nl + QStringLiteral("    10:00 Zahnarzt") + nl +
                                 QStringLiteral("    11:00 Friseur") + nl +
                                 QStringLiteral("Vorweckzeit: 30 Minuten."));
    EXPECT_EQ(alarms.caption(), (WeckerCaption{QStringLiteral("2"), 34}));

    session.settings().Form1.WeckerActive_Down = false;
    refreshAt(local(0, 9, 0));
    EXPECT_EQ(alarms.hint(), QStringLiteral("Aktiviert / deaktiviert den Wecker. Derzeit deaktiviert."));
    EXPECT_EQ(alarms.caption(), (WeckerCaption{QString(), 28}));
    EXPECT_EQ(alarms.texts().size(), 2); // kept, without effect
    // With a lead of 30 minutes this is the lead minute of the 10:00 entry, so a tick that ignored
    // the toggle would ring.
    setNow(local(0, 9, 30));
    EXPECT_TRUE(alarms.tick().empty());
}

struct MelodyCase {
    const char* what;
    QByteArray file;
    Melody notes;
};

// Whole numbers are taken in threes as frequency, length and pause, the times in milliseconds. A
// line that is no usable number is passed over without breaking its group, and a remainder of
// fewer than three is dropped. A group with an unusable frequency or length is left out whole, so
// the next one still starts in step.
TEST(Melody, ParsingWithCaps) {
    // A tone is cut at 5000 ms and the melody at 30000, so ten such tones leave six.
    const Melody sixAtTheCap(6, MelodyNote{440, 5000, 0});
    // Seven tones of 4000 ms make 28000; the eighth keeps the 2000 that are left.
    Melody crossing(7, MelodyNote{440, 4000, 0});
    crossing.push_back({440, 2000, 0});
    const std::vector<MelodyCase> cases = {
        {"seven lines give two notes", "440\n200\n50\n880\n300\n0\n1000\n", {{440, 200, 50}, {880, 300, 0}}},
        {"empty file", "", {}},
        {"two lines are no note", "440\n200\n", {}},
        {"CR LF and a byte-order mark",
         "\xEF\xBB\xBF"
         "440\r\n200\r\n50\r\n",
         {{440, 200, 50}}},
        {"blanks around a number", "  440 \n\t200\n 50\n", {{440, 200, 50}}},
        {"a line that is no whole number is skipped", "440\nabc\n200\n\n4.5\n50\n", {{440, 200, 50}}},
        {"a number too large for any integer is skipped",
         "99999999999999999999\n440\n200\n50\n",
         {{440, 200, 50}}},
        {"a tone of an hour is cut", "440\n3600000\n3600000\n", {{440, 5000, 5000}}},
        {"a negative pause counts as none", "440\n200\n-50\n", {{440, 200, 0}}},
        {"a tone of no length is left out", "440\n0\n50\n880\n-5\n0\n660\n100\n0\n", {{660, 100, 0}}},
        {"frequencies no speaker plays are left out",
         "10\n200\n0\n30000\n200\n0\n0\n200\n0\n20\n100\n0\n",
         {{20, 100, 0}}},
        {"the whole melody stops at its length cap", QByteArray("440\n5000\n0\n").repeated(10), sixAtTheCap},
        {"the note crossing the cap is shortened", QByteArray("440\n4000\n0\n").repeated(10), crossing},
    };
    for (const MelodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Melody m = parseMelodyFile(c.file);
        EXPECT_EQ(m, c.notes);
        EXPECT_LE(melodyLengthMs(m), MelodyLimits::kMaxTotalMs);
    }
}

// A directory without melodie.ini gives the built-in tune. The second load must find the new file,
// so the first result may not be kept for the path.
TEST(Melody, FileOrBuiltIn) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(loadMelody(dir.path()), builtInMelody());
    EXPECT_EQ(builtInMelody(), (Melody{{528, 200, 50}, {660, 200, 50}, {792, 200, 50}, {1056, 500, 0}}));
    test::writeFile(dir.filePath(QStringLiteral("melodie.ini")), "300\n100\n10\n");
    EXPECT_EQ(loadMelody(dir.path()), (Melody{{300, 100, 10}}));
}

} // namespace
} // namespace zf
