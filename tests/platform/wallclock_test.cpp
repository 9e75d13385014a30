// The real-time wake-up: a time already past fires on the next turn of the event loop; disarming keeps it
// quiet; a later arming replaces the earlier time.
#include "platform/wallclock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using zf::platform::WallClockAlarm;

namespace {

void app() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs the event loop until `done` or a generous bound; the bound only guards against a hang.
template <class F> void spinUntil(F done) {
    QDeadlineTimer bound(5000);
    while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

TEST(WallClockAlarm, ATimeThatHasPassedFiresAtOnce) {
    app();
    WallClockAlarm a;
    ASSERT_TRUE(a.available());
    int fired = 0;
    a.onFire = [&] { ++fired; };
    a.armAt(QDateTime::currentDateTimeUtc().addSecs(-3600));
    EXPECT_TRUE(a.armed());
    spinUntil([&] { return fired > 0; });
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(a.armed());
}

TEST(WallClockAlarm, DisarmedOrMovedAheadItStaysQuiet) {
    app();
    WallClockAlarm a;
    int fired = 0;
    a.onFire = [&] { ++fired; };
    a.armAt(QDateTime::currentDateTimeUtc().addSecs(-10));
    a.disarm();
    a.armAt(QDateTime::currentDateTimeUtc().addDays(1)); // replaces a past time too
    WallClockAlarm probe; // a second alarm that fires shows the loop has run past the first one's chance
    bool probed = false;
    probe.onFire = [&] { probed = true; };
    probe.armAt(QDateTime::currentDateTimeUtc().addSecs(-1));
    spinUntil([&] { return probed; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(probed);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(a.armed());
}

} // namespace
