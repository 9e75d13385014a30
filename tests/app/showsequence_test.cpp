/*
 * Checks that a ShowSequence runs its named steps in the order they were added and stops at the
 * first one returning false. Steps marked AfterFirstFrame are held back by run(true) and run later
 * by runDeferred, which stops at a failure too. In the tests about order, the steps append their
 * own names to a list, so the order is compared as a whole.
 */
#include "app/showsequence.h"

#include <gtest/gtest.h>

using namespace zf;

TEST(ShowSequenceTest, RunsStepsInOrderAndStopsAtAFailingStep) {
    ShowSequence s;
    std::vector<std::string> ran;
    s.add("a", [&] {
        ran.push_back("a");
        return true;
    });
    s.add("b", [&] {
        ran.push_back("b");
        return false;
    });
    s.add("c", [&] {
        ran.push_back("c");
        return true;
    });
    EXPECT_FALSE(s.run());
    // The missing "c" proves the stop, while names() still lists it, since it tells what was added
    // and not what ran.
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.lastStep(), "b");
    EXPECT_EQ(s.names(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ShowSequenceTest, RunsToTheEndWhenEveryStepSucceeds) {
    ShowSequence s;
    s.add("x", [] { return true; });
    s.add("y", [] { return true; });
    EXPECT_TRUE(s.run());
    EXPECT_EQ(s.lastStep(), "y");
}

TEST(ShowSequenceTest, DeferredStepsWaitAndThenRunInTheirOrder) {
    ShowSequence s;
    std::vector<std::string> ran;
    auto note = [&](std::string name) {
        return [&ran, name] {
            ran.push_back(name);
            return true;
        };
    };
    s.add("a", note("a"));
    s.add("b", note("b"), ShowSequence::When::AfterFirstFrame);
    s.add("c", note("c"));
    s.add("d", note("d"), ShowSequence::When::AfterFirstFrame);
    // "b" and "d" are passed over here, not failed, so the result is still true.
    EXPECT_TRUE(s.run(true));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(s.hasDeferred());
    EXPECT_TRUE(s.runDeferred());
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c", "b", "d"}));
    EXPECT_FALSE(s.hasDeferred());
    EXPECT_EQ(s.lastStep(), "d");
    // Without deferring every step runs in place.
    ran.clear();
    EXPECT_TRUE(s.run());
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(s.hasDeferred());
}

TEST(ShowSequenceTest, AFailingDeferredStepStopsTheRest) {
    ShowSequence s;
    bool lastRan = false;
    s.add("a", [] { return true; });
    s.add(
        "b", [] { return false; }, ShowSequence::When::AfterFirstFrame);
    s.add(
        "c", [&] { return lastRan = true; }, ShowSequence::When::AfterFirstFrame);
    EXPECT_TRUE(s.run(true));
    EXPECT_FALSE(s.runDeferred());
    EXPECT_FALSE(lastRan);
    EXPECT_EQ(s.lastStep(), "b");
    // After the failure at "b" the waiting "c" is dropped, not kept for a second runDeferred.
    EXPECT_FALSE(s.hasDeferred());
}
