// The egg timer's countdown: texts, both modes, expiry, and its indifference to late ticks, suspend and a
// wall clock set back.
#include "reminders/eggtimer.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

// One fixed day, so that a start and an end given as bare times lie on the same date.
QDateTime localAt(QTime t) { return QDateTime(QDate(2026, 3, 12), t).toUTC(); }

// The same remaining seconds in three layouts: the start text leaves the minutes unpadded, the
// tick text pads them, and the button text also drops the blanks.
struct TextCase {
    qint64 r;
    const char* start;
    const char* tick;
    const char* button;
};

class EggTimerTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(EggTimerTexts, PerRemainingSeconds) {
    const TextCase& c = GetParam();
    EXPECT_EQ(eggTimerStartText(c.r), QString::fromUtf8(c.start));
    EXPECT_EQ(eggTimerTickText(c.r), QString::fromUtf8(c.tick));
    EXPECT_EQ(eggTimerButtonText(c.r), QString::fromUtf8(c.button));
}

// Each part keeps the sign: -3725 splits into -1 hour, -2 minutes and -5 seconds. Zeros fill up to
// two characters and the minus counts as one, so -5 gets none. Hours do not wrap into days: 600000
// seconds are 166 hours and 2400 seconds, which is 40 minutes.
INSTANTIATE_TEST_SUITE_P(Table, EggTimerTexts,
                         ::testing::Values(TextCase{300, "0h 5m 00s", "0h 05m 00s", "0h05m00s"},
                                           TextCase{299, "0h 4m 59s", "0h 04m 59s", "0h04m59s"},
                                           TextCase{0, "0h 0m 00s", "0h 00m 00s", "0h00m00s"},
                                           TextCase{9, "0h 0m 09s", "0h 00m 09s", "0h00m09s"},
                                           TextCase{61, "0h 1m 01s", "0h 01m 01s", "0h01m01s"},
                                           TextCase{3599, "0h 59m 59s", "0h 59m 59s", "0h59m59s"},
                                           TextCase{3600, "1h 0m 00s", "1h 00m 00s", "1h00m00s"},
                                           TextCase{36000 + 610, "10h 10m 10s", "10h 10m 10s", "10h10m10s"},
                                           // 10000 minutes, the largest count
                                           TextCase{600000, "166h 40m 00s", "166h 40m 00s", "166h40m00s"},
                                           TextCase{-30, "0h 0m -30s", "0h 00m -30s", "0h00m-30s"},
                                           TextCase{-3725, "-1h -2m -5s", "-1h -2m -5s", "-1h-2m-5s"}));

// The countdown runs on the steady clock; the wall clock serves to turn a clock time into a span.
// Both stand still until a test moves them.
class EggTimerTest : public ::testing::Test {
protected:
    ManualSteadyClock steady;
    FixedClock wall{localAt(QTime(12, 0))};
    EggTimer timer{steady, wall};

    // Advances by whole ticks and counts how often the timer expired.
    int tickFor(int ticks) {
        int expired = 0;
        for (int i = 0; i < ticks; ++i) {
            // Time moves before the tick, so the first tick after a start already sees one step
            // gone.
            steady.advance(kEggTimerTickMs);
            if (timer.tick() == EggTimer::Tick::Expired) ++expired;
        }
        return expired;
    }
};

TEST_F(EggTimerTest, StoppedAtFirst) {
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(timer.mode(), EggTimerMode::Minutes);
    EXPECT_EQ(timer.windowText(), "0:00");
    EXPECT_EQ(timer.buttonText(), QString());
    EXPECT_EQ(timer.buttonWidth(), 30);
    EXPECT_EQ(timer.startStopCaption(), "Start");
    EXPECT_EQ(timer.tick(), EggTimer::Tick::Stopped);
}

// Ticks of 1, 298 and 1 make 300, which puts a check right before the end. The 20:15 has no effect
// in minutes mode.
TEST_F(EggTimerTest, FiveMinutesCountDownAndExpireOnceAtTheThreeHundredthTick) {
    timer.start(5, QTime(20, 15));
    EXPECT_TRUE(timer.running());
    EXPECT_EQ(timer.remaining(), 300);
    EXPECT_EQ(timer.windowText(), "0h 5m 00s");
    EXPECT_EQ(timer.buttonWidth(), 90);
    EXPECT_EQ(timer.startStopCaption(), "Stopp");

    EXPECT_EQ(tickFor(1), 0);
    EXPECT_EQ(timer.windowText(), "0h 04m 59s");
    EXPECT_EQ(timer.buttonText(), "0h04m59s");

    EXPECT_EQ(tickFor(298), 0);
    EXPECT_EQ(timer.windowText(), "0h 00m 01s");
    EXPECT_TRUE(timer.running());

    EXPECT_EQ(tickFor(1), 1);
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(timer.remaining(), 0);
    EXPECT_EQ(timer.windowText(), "0:00");
    EXPECT_EQ(timer.buttonText(), QString());
    EXPECT_EQ(timer.buttonWidth(), 30);
    EXPECT_EQ(timer.startStopCaption(), "Start");
    EXPECT_EQ(tickFor(5), 0);
}

TEST_F(EggTimerTest, MinutesAreKeptWithinTheirRange) {
    struct Case {
        int minutes;
        qint64 seconds;
    };
    // The timer is not stopped between cases, so each start has to replace the countdown still
    // running.
    for (const Case c : {Case{1, 60}, Case{0, 60}, Case{-4, 60}, Case{10000, 600000}, Case{10001, 600000}}) {
        timer.startMinutes(c.minutes);
        EXPECT_EQ(timer.remaining(), c.seconds) << c.minutes;
    }
}

// A time already passed is not moved to tomorrow: 20:15 at 20:16 gives -60 and expires at the
// first tick, as 0 does. From midnight to 23:59 it is 23 * 3600 + 59 * 60 = 86340 seconds.
TEST_F(EggTimerTest, ClockTimeCountsToThatTimeToday) {
    struct Case {
        QTime now, at;
        qint64 r;
        int ticksToExpiry;
    };
    const Case cases[] = {
        {QTime(20, 10), QTime(20, 15), 300, 300},
        {QTime(20, 14, 59), QTime(20, 15), 1, 1},
        {QTime(0, 0), QTime(23, 59), 86340, 86340},
        // Passed already: negative, gone at the first tick.
        {QTime(20, 16), QTime(20, 15), -60, 1},
        {QTime(20, 15), QTime(20, 15), 0, 1},
    };
    for (const Case& c : cases) {
        wall.set(localAt(c.now));
        timer.setMode(EggTimerMode::ClockTime);
        timer.start(5, c.at);
        EXPECT_EQ(timer.remaining(), c.r) << c.now.toString().toStdString();
        EXPECT_EQ(timer.windowText(), eggTimerStartText(c.r));
        // The wall clock stays at c.now meanwhile, so the steady clock alone brings the count
        // down. With one tick to expiry this call makes none.
        EXPECT_EQ(tickFor(c.ticksToExpiry - 1), 0);
        EXPECT_EQ(tickFor(1), 1) << c.now.toString().toStdString();
    }
}

TEST_F(EggTimerTest, TheModeDecidesWhichFieldCounts) {
    wall.set(localAt(QTime(20, 0)));
    timer.setMode(EggTimerMode::ClockTime);
    timer.start(5, QTime(20, 15));
    EXPECT_EQ(timer.remaining(), 900);
    timer.setMode(EggTimerMode::Minutes);
    timer.start(5, QTime(20, 15));
    EXPECT_EQ(timer.remaining(), 300);
}

TEST_F(EggTimerTest, ASuspendPastTheEndExpiresAtTheNextTick) {
    timer.startMinutes(5);
    tickFor(10);
    steady.advance(10 * 60 * 1000);
    EXPECT_EQ(timer.tick(), EggTimer::Tick::Expired);
    EXPECT_FALSE(timer.running());
}

TEST_F(EggTimerTest, ASuspendWithinTheSpanShowsTheTrueRemainder) {
    timer.startMinutes(5);
    steady.advance(120 * 1000);
    EXPECT_EQ(timer.tick(), EggTimer::Tick::Running);
    EXPECT_EQ(timer.remaining(), 180);
    EXPECT_EQ(timer.windowText(), "0h 03m 00s");
}

// The remainder comes from the total time gone, rounded to the nearest second, so delays do not
// add up. After 1020 ms 58.98 seconds are left and show as 59; after 4520 ms 55.48 are left and
// show as 55.
TEST_F(EggTimerTest, LateOrEarlyTicksShowTheSecondTheyStandFor) {
    timer.startMinutes(1);
    struct Step {
        qint64 advanceMs;
        qint64 r;
    };
    // Ticks a little late, then a little early, then one that came 2.5 seconds late (a busy machine).
    const Step steps[] = {{1020, 59}, {990, 58}, {2510, 55}, {1000, 54}};
    for (const Step& s : steps) {
        steady.advance(s.advanceMs);
        EXPECT_EQ(timer.tick(), EggTimer::Tick::Running);
        EXPECT_EQ(timer.remaining(), s.r);
    }
}

// The span of 300 seconds is fixed at the start. If the end were compared with the wall clock,
// going back to 19:00 would add more than an hour.
TEST_F(EggTimerTest, TheWallClockSetBackDoesNotExtendIt) {
    wall.set(localAt(QTime(20, 10)));
    timer.setMode(EggTimerMode::ClockTime);
    timer.start(5, QTime(20, 15));
    tickFor(100);
    wall.set(localAt(QTime(19, 0)));
    EXPECT_EQ(tickFor(199), 0);
    EXPECT_EQ(timer.remaining(), 1);
    EXPECT_EQ(tickFor(1), 1);
}

TEST_F(EggTimerTest, StopAndRestart) {
    timer.startMinutes(5);
    tickFor(3);
    timer.stop();
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(timer.windowText(), "0:00");
    // More ticks than the stopped countdown had left, so one still running underneath would expire
    // here.
    EXPECT_EQ(tickFor(400), 0);
    timer.startMinutes(2);
    EXPECT_EQ(timer.windowText(), "0h 2m 00s");
    EXPECT_EQ(tickFor(119), 0);
    EXPECT_EQ(tickFor(1), 1);
}

} // namespace
