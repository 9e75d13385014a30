/*
 * Checks that system clock readings never decrease, and that the manual clock starts at zero and
 * moves by the amount advance is given.
 */
#include "reminders/steadyclock.h"

#include <gtest/gtest.h>

using namespace zf;

TEST(SteadyClock, SystemClockNeverGoesBackAndManualOneMovesOnlyWhenTold) {
    const SteadyClock& c = systemSteadyClock();
    qint64 last = c.msecs();
    for (int i = 0; i < 1000; ++i) {
        const qint64 now = c.msecs();
        EXPECT_GE(now, last);
        last = now;
    }
    ManualSteadyClock m;
    EXPECT_EQ(m.msecs(), 0);
    m.advance(1500);
    EXPECT_EQ(m.msecs(), 1500);
}
