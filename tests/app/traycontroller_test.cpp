// The tray controller on a window of its own: hiding (minimised, as offscreen has no tray) says so first and
// starts the mouse-edge watch, the edge brings the window back, a restore of a minimised window asks for the
// show sequence, "Beenden" closes the window as a tray command, and balloons go to the hook.
#include "app/traycontroller.h"

#include "app_support.h"
#include "session/session.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// Counts a close event on arrival, before the base class handles it, so a test can tell one close
// from none or from two.
class ClosingWindow : public QMainWindow {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        QMainWindow::closeEvent(e);
    }
};

class TrayControllerTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Member order matters here: the session is built from this clock, and members are destroyed
    // in reverse, so session and clock outlive the window and the controller that use them.
    FixedClock clock{QDateTime(QDate(2026, 5, 7), QTime(10, 0), Qt::UTC)};
    Session session{clock};
    std::unique_ptr<ClosingWindow> owner;
    QStringList balloons;
    std::unique_ptr<TrayController> tray;

    void SetUp() override {
        apptest::ensureApp();
        owner = std::make_unique<ClosingWindow>();
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = tmp.path() + QStringLiteral("/daten/");
        ASSERT_TRUE(session.open(o).ok());
        // The hook joins title and text with "|", so one list records both parts and the order of
        // the balloons.
        tray = std::make_unique<TrayController>(
            *owner, session,
            [this](const QString& title, const QString& text) { balloons << title + u'|' + text; });
        owner->resize(400, 300);
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }
    // The controller is the window's child; it goes first.
    void TearDown() override { tray.reset(); }
    ClosingWindow& window() { return *owner; }
};

TEST_F(TrayControllerTest, HidingSaysSoFirstAndTheScreenEdgeBringsTheWindowBack) {
    // What follows expects the window to be minimised on hiding, so a platform with a tray has to
    // stop the test here.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "offscreen has no tray";
    tray->createIcon();
    EXPECT_EQ(tray->icon(), nullptr);
    session.settings().Form3.DoMouseRestore_Checked = true;
    session.settings().Form3.welcherRand_ItemIndex = 1;  // the right edge
    session.settings().Form1.MouseRestore_Interval = 20; // below the floor
    bool visibleWhenTold = false;
    // With no receiver object given, the lambda runs directly inside the emit and samples the
    // window at that moment. The flag starts as false, so the test also fails if the signal never
    // comes.
    QObject::connect(tray.get(), &TrayController::aboutToHide,
                     [&] { visibleWhenTold = window().isVisible() && !window().isMinimized(); });

    tray->hideToTray();
    EXPECT_TRUE(visibleWhenTold);
    EXPECT_TRUE(window().isMinimized());
    EXPECT_TRUE(tray->runState().hiddenInTray());
    EXPECT_TRUE(tray->mouseWatchRuns());
    // The stored interval of 20 is raised to 100 instead of being used as it stands.
    EXPECT_EQ(tray->mouseRestoreTimer().interval(), 100);

    // The spy is set up after the hide, so its count covers only what the ticks cause.
    QSignalSpy reshown(tray.get(), &TrayController::restoredFromMinimised);
    tray->mouseRestoreTick(QPoint(640, 400), QSize(1280, 800));
    EXPECT_TRUE(window().isMinimized()) << "the pointer is in the middle";
    EXPECT_EQ(reshown.count(), 0);
    // On a screen 1280 wide the last column is x = 1279, so this point touches the right edge.
    // Pointer and screen size are passed in, which spares the test moving a real pointer.
    tray->mouseRestoreTick(QPoint(1279, 400), QSize(1280, 800));
    EXPECT_FALSE(window().isMinimized());
    EXPECT_FALSE(tray->runState().hiddenInTray());
    EXPECT_EQ(reshown.count(), 1) << "a minimised window gets no show event";
}

TEST_F(TrayControllerTest, WithoutTheMouseRestoreSettingNoWatchRuns) {
    session.settings().Form3.DoMouseRestore_Checked = false;
    tray->hideToTray();
    EXPECT_FALSE(tray->mouseWatchRuns());
    // With the watch off, the direct restore still has to bring the window back.
    tray->restoreFromTray();
    EXPECT_FALSE(window().isMinimized());
}

TEST_F(TrayControllerTest, ADelayedHideHappensOnceTheWaitingEventsAreDoneAndARestoreCancelsIt) {
    tray->hideSoon();
    EXPECT_TRUE(tray->hidePending());
    tray->restoreFromTray();
    EXPECT_FALSE(tray->hidePending());

    QSignalSpy hiding(tray.get(), &TrayController::aboutToHide);
    tray->hideSoon();
    // wait() runs the event loop, which the delayed hide needs in order to happen; 5000 ms is only
    // the upper bound.
    ASSERT_TRUE(hiding.wait(5000));
    EXPECT_TRUE(tray->runState().hiddenInTray());
}

TEST_F(TrayControllerTest, BeendenClosesTheWindowAsATrayCommand) {
    tray->quitFromTray();
    // Exactly one close event, and the flag below can still be read after the close is done.
    EXPECT_EQ(window().closes, 1);
    EXPECT_TRUE(tray->runState().closeFromTrayCommand());
}

TEST_F(TrayControllerTest, BalloonsGoToTheHook) {
    tray->showBalloon(QStringLiteral("Zeitfalter"), QStringLiteral("Synchronisiert"));
    // The hook takes no duration, so the 3000 leaves no trace in the recorded text.
    tray->showBalloon(QStringLiteral("Zeitfalter 6"), QStringLiteral("Heute: Zahnarzt"), 3000);
    EXPECT_EQ(balloons, (QStringList{QStringLiteral("Zeitfalter|Synchronisiert"),
                                     QStringLiteral("Zeitfalter 6|Heute: Zahnarzt")}));
}

} // namespace
