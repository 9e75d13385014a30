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
