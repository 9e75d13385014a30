/*
 * Checks the rules for closing, hiding, parking and the mouse edge on plain values, without making
 * a window. The close table feeds each case to closeQuery together with a callback that records
 * the question and returns the prepared answer, then compares the whole outcome. The TrayRunState
 * tests call its methods in the order a run of the program might, because each result depends on
 * the calls before it.
 */
#include "app/closerules.h"

#include "storage/settings.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

// One row of the close table. The answer matters only where the question is put; a row that
// expects no question checks that separately through the recorded texts.
struct CloseCase {
    const char* name;
    CloseQueryInput in;
    bool answer; // to the egg-timer question
    CloseQueryOutcome expected;
};

// The three synchronisation flags default to off, so a row names them only when it is about the
// exchange.
CloseQueryInput input(bool hidden, bool tray, bool minimize, bool egg, bool syncOn = false,
                      bool pending = false, bool running = false) {
    CloseQueryInput in;
    in.hiddenInTray = hidden;
    in.fromTrayCommand = tray;
    in.minimizeOnClose = minimize;
    in.eggTimerRunning = egg;
    in.syncActive = syncOn;
    in.syncPending = pending;
    in.syncRunning = running;
    return in;
}

// Filled by position, so the order here must match the members of CloseQueryOutcome. The defaults
// describe an outcome with no question, no exchange and nothing to forget.
CloseQueryOutcome outcome(CloseAction a, bool asked = false, bool sync = false, bool hideForSync = false,
                          bool forget = false) {
    return {a, asked, sync, hideForSync, forget};
}

} // namespace

TEST(CloseRulesTest, CloseQueryTable) {
    using A = CloseAction;
    // The rows fix the precedence. A hidden window closes without questions; a shown one hides
    // first if it minimises on close, unless the command came from the tray. Then the egg timer
    // asks, and No refuses, forgets the tray command and drops the exchange. Last comes a pending
    // exchange, which is due only while synchronisation is on and, in the hidden row, not already
    // running.
    const CloseCase cases[] = {
        {"plain close", input(false, false, false, false), true, outcome(A::Allow)},
        {"minimise on close hides", input(false, false, true, false), true, outcome(A::HideToTray)},
        {"minimise on close hides before the egg timer", input(false, false, true, true), false,
         outcome(A::HideToTray)},
        {"Beenden passes minimise on close", input(false, true, true, false), true, outcome(A::Allow)},
        {"egg timer, Yes", input(false, false, false, true), true, outcome(A::Allow, true)},
        {"egg timer, No", input(false, false, false, true), false,
         outcome(A::Refuse, true, false, false, true)},
        {"Beenden, egg timer, No", input(false, true, true, true), false,
         outcome(A::Refuse, true, false, false, true)},
        {"hidden: no questions", input(true, false, true, true), false, outcome(A::Allow)},
        {"hidden, sync pending", input(true, false, false, false, true, true), true,
         outcome(A::Allow, false, true)},
        {"hidden, sync pending but running", input(true, false, false, false, true, true, true), true,
         outcome(A::Allow)},
        {"hidden, pending without sync on", input(true, false, false, false, false, true), true,
         outcome(A::Allow)},
        {"shown, sync pending", input(false, false, false, false, true, true), true,
         outcome(A::Allow, false, true, true)},
        {"shown, sync on, nothing pending", input(false, false, false, false, true, false), true,
         outcome(A::Allow)},
        {"egg timer Yes, sync pending", input(false, false, false, true, true, true), true,
         outcome(A::Allow, true, true, true)},
        {"egg timer No, sync pending", input(false, false, false, true, true, true), false,
         outcome(A::Refuse, true, false, false, true)},
        {"minimise on close, sync pending", input(false, false, true, false, true, true), true,
         outcome(A::HideToTray)},
    };
    for (const CloseCase& c : cases) {
        // Fresh for each row, so a question from one case cannot satisfy the next.
        QStringList asked;
        const CloseQueryOutcome got = closeQuery(c.in, [&](const QString& q) {
            asked << q;
            return c.answer;
        });
        EXPECT_EQ(got, c.expected) << c.name;
        // Compares the flag in the outcome with the calls really made: exactly one question with
        // the right text, or none.
        if (c.expected.askedEggTimer) EXPECT_EQ(asked, QStringList{eggTimerCloseQuestion()}) << c.name;
        else EXPECT_TRUE(asked.isEmpty()) << c.name;
    }
}

TEST(CloseRulesTest, EggTimerQuestionText) {
    EXPECT_EQ(eggTimerCloseQuestion(),
              QStringLiteral("Die Eieruhr läuft noch - wollen Sie Zeitfalter wirklich beenden?"));
}

TEST(CloseRulesTest, WithoutAQuestionTheEggTimerRefuses) {
    // An empty callback cannot be asked, so a running egg timer counts as answered with No.
    const CloseQueryOutcome got = closeQuery(input(false, false, false, true), {});
    EXPECT_EQ(got.action, CloseAction::Refuse);
}

TEST(CloseRulesTest, HidingMinimisesWithoutATray) {
    EXPECT_EQ(hideKind(true), HideKind::Tray);
    EXPECT_EQ(hideKind(false), HideKind::Minimise);
}

TEST(CloseRulesTest, StartMinimisedOnlyWhenStartedByAutostart) {
    TrayRunState s;
    // Both conditions are needed: first the setting without the autostart mark, then the mark
    // without the setting, and only then the two together.
    EXPECT_FALSE(s.startMinimised(true));
    s.markStartedByAutostart();
    EXPECT_FALSE(s.startMinimised(false));
    EXPECT_TRUE(s.startMinimised(true));
}

TEST(CloseRulesTest, ParkingKeepsTheRealLeftEdgeOnce) {
    TrayRunState s;
    EXPECT_EQ(s.park(120), kParkedLeft);
    EXPECT_EQ(s.keptLeft(), 120);
    // The show sequence runs again at midnight while parked: the real edge stays.
    EXPECT_EQ(s.park(kParkedLeft), kParkedLeft);
    // The second call was handed the parked edge itself. Keeping that value would lose 120, and
    // restoring could no longer bring the window back.
    EXPECT_EQ(s.keptLeft(), 120);
}

TEST(CloseRulesTest, RestoringMovesBackFromTheParkedEdgeAndClearsTheStates) {
    TrayRunState s;
    s.markStartedByAutostart();
    s.park(75);
    s.hidden();
    EXPECT_TRUE(s.hiddenInTray());
    // From the parked edge the kept 75 comes back. The later call with 300 finds a window that is
    // not parked and gives no edge to move to.
    EXPECT_EQ(s.restore(kParkedLeft), std::optional<int>(75));
    EXPECT_FALSE(s.startedByAutostart());
    EXPECT_FALSE(s.hiddenInTray());
    EXPECT_FALSE(s.startMinimised(true));
    EXPECT_EQ(s.restore(300), std::nullopt);
}

TEST(CloseRulesTest, ActivationClearsHiddenAndTheTrayCommandCanBeForgotten) {
    TrayRunState s;
    s.hidden();
    // Activation clears the hidden state, while the tray command has its own flag that is cleared
    // by forgetTrayCommand.
    s.activated();
    EXPECT_FALSE(s.hiddenInTray());
    s.trayCommandBeenden();
    EXPECT_TRUE(s.closeFromTrayCommand());
    s.forgetTrayCommand();
    EXPECT_FALSE(s.closeFromTrayCommand());
}

TEST(CloseRulesTest, MouseEdgeIsTwoPixelsWideOnEachSide) {
    struct Case {
        int edge, x, y;
        bool reached;
    };
    // Screen 1280 x 800.
    const Case cases[] = {
        {0, 1, 400, true},     {0, 2, 400, false}, {1, 1278, 400, true}, {1, 1277, 400, false},
        {2, 600, 1, true},     {2, 600, 2, false}, {3, 600, 798, true},  {3, 600, 797, false},
        {0, 1279, 799, false}, {4, 0, 0, false},
    };
    // Edges 0 to 3 are left, right, top and bottom. With a width of 1280 the right strip is x 1278
    // and 1279, with a height of 800 the bottom strip is y 798 and 799. The corner 1279,799 does
    // not count for the left edge, and edge 4 is not reached even at 0,0.
    for (const Case& c : cases)
        EXPECT_EQ(zf::mouseEdgeReached(c.edge, c.x, c.y, 1280, 800), c.reached)
            << "edge " << c.edge << " at " << c.x << "," << c.y;
}

TEST(CloseRulesTest, MouseEdgeRestoresAndKeepsWatchingForAHiddenEggTimer) {
    auto o = zf::mouseEdgeTick(true, true, false);
    EXPECT_TRUE(o.restore);
    EXPECT_TRUE(o.stopWatch);
    // With the third argument set the restore does not end the watch. The next call, its second
    // argument now false, shows the egg timer and ends it.
    o = zf::mouseEdgeTick(true, true, true);
    EXPECT_TRUE(o.restore);
    EXPECT_FALSE(o.stopWatch);
    o = zf::mouseEdgeTick(true, false, true);
    EXPECT_FALSE(o.restore);
    EXPECT_TRUE(o.stopWatch);
    EXPECT_TRUE(o.showEggTimer);
    // Without the first argument nothing happens, whatever the other two say.
    o = zf::mouseEdgeTick(false, true, true);
    EXPECT_FALSE(o.restore || o.stopWatch || o.showEggTimer);
    o = zf::mouseEdgeTick(true, false, false);
    EXPECT_FALSE(o.restore || o.stopWatch || o.showEggTimer);
}
