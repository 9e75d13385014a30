/*
 * Checks when SyncScheduler lets an exchange run and which interval it asks for, on a hand-set
 * clock whose `now` the tests move instead of waiting.
 */
#include "sync/scheduler.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

struct Steady {
    qint64 now = 1000;
    SyncScheduler::SteadyMsecs fn() {
        // Captures `this`, so the Steady object must outlive the scheduler and must not be moved.
        return [this] { return now; };
    }
};

TEST(SyncScheduler, FirstShow) {
    Steady clock;
    SyncScheduler s(clock.fn());
    EXPECT_FALSE(s.firstShow(false, 5));
    EXPECT_EQ(s.firstShow(true, std::nullopt), kSyncHourMs);
    EXPECT_EQ(s.firstShow(true, 0), kSyncHourMs);
    EXPECT_EQ(s.firstShow(true, 30), kSyncHourMs);
    // The step lies between 30 and 31: 30 still gets the hour.
    EXPECT_EQ(s.firstShow(true, 31), kSyncSoonMs);
    EXPECT_EQ(s.firstShow(true, 5000), kSyncSoonMs);
}

TEST(SyncScheduler, TimerWaitsForQuietAndForOtherWindows) {
    Steady clock;
    SyncScheduler s(clock.fn());
    s.noteActivity();
    struct Case {
        qint64 sinceActivity;
        bool syncOn, closing, otherWindow;
        bool run;
        std::optional<int> interval;
    };
    const Case cases[] = {
        {4999, true, false, false, false, kSyncSoonMs},  {5000, true, false, false, true, kSyncHourMs},
        {60000, true, false, true, false, kSyncSoonMs},  {60000, false, false, false, false, std::nullopt},
        {60000, true, true, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sinceActivity);
        // Activity was noted at 1000, so the first row fires at 5999, one millisecond short of the
        // quiet span.
        clock.now = 1000 + c.sinceActivity;
        const auto t = s.timerFired(c.syncOn, c.closing, c.otherWindow);
        EXPECT_EQ(t.runNow, c.run);
        EXPECT_EQ(t.interval, c.interval);
    }
    // New activity starts the quiet span again.
    s.noteActivity();
    // The clock stands at 61000 from the last row, so only 100 of the 5000 ms have passed.
    clock.now += 100;
    EXPECT_FALSE(s.timerFired(true, false, false).runNow);
}

TEST(SyncScheduler, DataChangedMakesTheExchangeDue) {
    Steady clock;
    SyncScheduler s(clock.fn());
    EXPECT_FALSE(s.dataChanged(false));
    EXPECT_EQ(s.dataChanged(true), kSyncSoonMs);
}

} // namespace
