#include "display/rowlayoutcache.h"

#include "paint_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zf;
using namespace zf::painttest;

namespace {

TEST(RowLayoutCache, OneForEachCalendarAndNothingAssignedAtFirst) {
    Kalender kal;
    RowLayoutCache& figures = RowLayoutCache::of(kal);
    EXPECT_EQ(&RowLayoutCache::of(kal), &figures);
    Kalender other;
    EXPECT_NE(&RowLayoutCache::of(other), &figures);
    TTermin& t = test::addEntry(kal, kMehrtaegig, day(2024, 6, 3));
    EXPECT_EQ(figures.barLevel(t), RowLayoutCache::kUnassigned);
    EXPECT_EQ(figures.stripeDepth(t), RowLayoutCache::kUnassigned);
    EXPECT_EQ(figures.barTextTop(t), 0);
    EXPECT_EQ(figures.highestBarLevel(day(2024, 6, 3)), RowLayoutCache::kUnassigned);
    EXPECT_EQ(figures.deepestStripe(day(2024, 6, 3)), RowLayoutCache::kUnassigned);
}

// Which calendar step voids which figures: a refill starts the levels afresh, every discarding of the
// Days drops what was kept per day, and an entry keeps its figures as long as its object stays in the list.
struct VoidingCase {
    const char* step;
    std::function<void(Kalender&)> run;
    bool entryFiguresKept;
    bool dayFiguresKept;
};

class Voiding : public ::testing::TestWithParam<VoidingCase> {};

TEST_P(Voiding, KeepsWhatTheStepLeavesValid) {
    const VoidingCase& c = GetParam();
    Kalender kal;
    TTermin& span = test::addEntry(kal, kMehrtaegig, day(2024, 6, 3));
    TTermin& colour = test::addEntry(kal, kTagesfarbe, day(2024, 6, 3));
    RowLayoutCache& figures = RowLayoutCache::of(kal);
    figures.setBarLevel(span, 2);
    figures.setBarTextTop(span, 145);
    figures.setStripeDepth(colour, 1);
    figures.setHighestBarLevel(day(2024, 6, 3), 2);
    figures.setDeepestStripe(day(2024, 6, 3), 1);

    c.run(kal);
    EXPECT_EQ(figures.barLevel(span), c.entryFiguresKept ? 2 : -1) << c.step;
    EXPECT_EQ(figures.barTextTop(span), c.entryFiguresKept ? 145 : 0) << c.step;
    EXPECT_EQ(figures.stripeDepth(colour), c.entryFiguresKept ? 1 : -1) << c.step;
    EXPECT_EQ(figures.highestBarLevel(day(2024, 6, 3)), c.dayFiguresKept ? 2 : -1) << c.step;
    EXPECT_EQ(figures.deepestStripe(day(2024, 6, 3)), c.dayFiguresKept ? 1 : -1) << c.step;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Voiding,
    ::testing::Values(VoidingCase{"clearDays", [](Kalender& kal) { kal.clearDays(); }, true, false},
                      VoidingCase{"append", [](Kalender& kal) { kal.append(kal.newTermin()); }, true, false},
                      VoidingCase{"resetWorkingValues", [](Kalender& kal) { kal.resetWorkingValues(); },
                                  false, true},
                      VoidingCase{"refill", [](Kalender& kal) { kal.refill(); }, false, false},
                      // A merge hands the objects out and takes them back: they are the same entries.
                      VoidingCase{"releaseAll and back",
                                  [](Kalender& kal) { kal.replaceAll(kal.releaseAll()); }, true, false},
                      // Loading gives new objects; the old ones and their figures are gone.
                      VoidingCase{"replaceAll with new entries",
                                  [](Kalender& kal) {
                                      TerminListe fresh;
                                      fresh.push_back(std::make_unique<TTermin>(kal.newTermin()));
                                      kal.replaceAll(std::move(fresh));
                                  },
                                  false, false}));

TEST(RowLayoutCache, AReplacedListKeepsOnlyTheFiguresOfTheEntriesInIt) {
    Kalender kal;
    test::addEntry(kal, kMehrtaegig, day(2024, 6, 3));
    test::addEntry(kal, kMehrtaegig, day(2024, 6, 4));
    RowLayoutCache& figures = RowLayoutCache::of(kal);
    figures.setBarLevel(kal.at(0), 0);
    figures.setBarLevel(kal.at(1), 1);
    TerminListe list = kal.releaseAll();
    // Held here, as a freed object's address could come back with a new entry, which must start unassigned.
    const std::unique_ptr<TTermin> dropped = std::move(list.front());
    list.erase(list.begin());
    kal.replaceAll(std::move(list));
    EXPECT_EQ(figures.barLevel(kal.at(0)), 1);
    EXPECT_EQ(figures.barLevel(*dropped), -1);
}

} // namespace
