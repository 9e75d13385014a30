/*
 * Checks how the display side follows its session: paint settings are refreshed when settings or
 * the holiday source change, listeners are told, and the chosen main design is loaded and noted in
 * the settings. The fixture opens a session on the shipped data and a temporary directory, and
 * each test puts its own DisplaySession on top. That object must be destroyed before the session
 * it refers to, which holds here because it is a local of the test body.
 */
#include "display/displaysession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;

namespace {

class DisplaySessionTest : public ::testing::Test {
protected:
    // The order of these members matters: the clock has to exist before the session built on it,
    // and the directory is removed only after the session is gone.
    QTemporaryDir tmp;
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC)};
    Session session{clock};

    void SetUp() override {
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = tmp.path() + QStringLiteral("/daten");
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // rely on an open session.
        ASSERT_TRUE(session.open(o).ok());
    }
};

TEST_F(DisplaySessionTest, PaintSettingsFollowASettingsChange) {
    DisplaySession display(session);
    ASSERT_TRUE(display.paintSettings().showKWNummern);
    ASSERT_FALSE(display.paintSettings().moonPhaseShown(0));
    int told = 0;
    // The check inside the listener shows that the new paint settings are already in place when
    // listeners are called, not only after applySettings returns.
    display.addListener([&] {
        ++told;
        EXPECT_FALSE(display.paintSettings().showKWNummern);
    });
    SettingsRecord next = session.settings();
    next.Form3.ShowKWNummern_Checked = false;
    // The fifth character belongs to moon phase 0. The next test sets the eighth, which belongs to
    // phase 3.
    next.Form3.AndereSpezielleTageLabel_Hint = QStringLiteral("00001000");
    session.applySettings(next);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(display.paintSettings().showKWNummern);
    EXPECT_TRUE(display.paintSettings().moonPhaseShown(0));
}

// The tool's --special drives the painted moon symbols as the setting does.
TEST_F(DisplaySessionTest, MoonSymbolsFollowTheHolidaySourceOfTheRun) {
    DisplaySession display(session);
    HolidaySettings hs = session.holidaySource();
    hs.special = QStringLiteral("00000001");
    session.setHolidaySource(hs);
    EXPECT_TRUE(display.paintSettings().moonPhaseShown(3));
    EXPECT_FALSE(display.paintSettings().moonPhaseShown(0));
}

TEST_F(DisplaySessionTest, ADestroyedDisplaySideIsNoLongerTold) {
    { DisplaySession display(session); }
    session.applySettings(session.settings()); // would reach a destroyed listener
    SUCCEED();
}

TEST_F(DisplaySessionTest, MainDesignLoadsAndNamesTheChoice) {
    DisplaySession display(session);
    auto choice = display.designChoice(QStringLiteral("Kompakt"));
    ASSERT_TRUE(choice.ok());
    EXPECT_EQ(choice->hint, QStringLiteral("Kompakt"));
    ASSERT_TRUE(display.setMainDesign(choice->hint).ok());
    // Loading the design also records its name in the session's settings.
    EXPECT_EQ(session.settings().Form1.CBDesign_Hint, QStringLiteral("Kompakt"));
    EXPECT_TRUE(display.designs().hauptStamp.exists);
    EXPECT_FALSE(display.setMainDesign(QStringLiteral("gibt es nicht")).ok());
}

} // namespace
