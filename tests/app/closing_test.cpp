/*
 * Drives real main windows through closing, minimising, hiding in the tray and a start by
 * autostart, then compares the window's state with what the settings file holds. The fixture
 * supplies the start options and data directory and records questions and performed effects. What
 * was stored is read back through a fresh settings store or by building a second window on the
 * same directory. Most tests wait until the window is exposed before they act, since the show
 * itself changes state.
 */
#include "app/mainwindow.h"
#include "app/traycontroller.h"
#include "app/trayicon.h"

#include "window_fixture.h"

#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

// An unreadable file gives the same empty array as an empty one; a comparison with non-empty bytes
// fails in both cases.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // QFile::write returns -1 on an error, which never equals the size, so a failed or short write
    // gives false.
    return f.write(bytes) == bytes.size();
}

} // namespace

class ClosingTest : public apptest::WindowTest {
protected:
    ClosingTest() : WindowTest(QDate(2026, 12, 7)) {}

    QString storeFile() const { return dataDir() + QStringLiteral("/termine.dat"); }

    void showAndWait(MainWindow& w) {
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    }

    // Reads the section from disk with its own store and record, so that a value present only in
    // the window's memory does not count.
    Form1Settings storedForm1(const MainWindow& w) {
        SettingsRecord rec;
        SettingsStore store(w.paths().settingsFile());
        EXPECT_TRUE(store.read(SettingsSection::Form1, rec));
        return rec.Form1;
    }
};

TEST_F(ClosingTest, ClosingWritesThePlacementAndLeavesTheEntryStoreAlone) {
    MainWindow w(options());
    showAndWait(w);
    w.move(40, 50);
    w.resize(600, 700);
    // Not what the store would write for the empty list in memory: a save at close would replace it.
    const QByteArray bytes("[{\"Typ\": 0, \"Text\": \"von aussen\"}]\r\n");
    // Written while the window is already open, so the window's list in memory knows nothing of it
    // and any save at close would show as changed bytes.
    ASSERT_TRUE(writeBytes(storeFile(), bytes));

    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    const Form1Settings f1 = storedForm1(w);
    EXPECT_EQ(f1.Placement.Left, 40);
    EXPECT_EQ(f1.Placement.Top, 50);
    EXPECT_EQ(f1.Placement.Width, 600);
    EXPECT_EQ(f1.Placement.Height, 700);
    EXPECT_EQ(f1.ToolButton8_Tag, 0);
    EXPECT_EQ(readBytes(storeFile()), bytes);
    EXPECT_TRUE(quits.empty());
}

TEST_F(ClosingTest, TheNextStartTakesTheStoredPlacement) {
    {
        // The inner scope destroys the first window before the second one is built from the stored
        // settings.
        MainWindow w(options());
        showAndWait(w);
        w.move(33, 44);
        w.resize(610, 720);
        ASSERT_TRUE(w.close());
    }
    MainWindow again(options());
    // The second window is never shown: position and size must be in place after construction
    // alone.
    EXPECT_EQ(again.pos(), QPoint(33, 44));
    EXPECT_EQ(again.size(), QSize(610, 720));
}

TEST_F(ClosingTest, MinimizeOnCloseMinimisesInsteadOfClosing) {
    MainWindow w(options());
    w.settings().Form3.MinimizeOnClose_Checked = true;
    showAndWait(w);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
    EXPECT_TRUE(w.tray().runState().hiddenInTray());
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ClosingTest, RestoringAMinimisedWindowShowsItAgainAndRunsTheShowSequence) {
    MainWindow w(options());
    showAndWait(w);
    w.tray().hideToTray();
    ASSERT_TRUE(w.isMinimized());
    // The first show has filled the record already; without clearing it the last check would pass
    // even if restoring performed nothing.
    performed.clear();
    w.tray().restoreFromTray();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(w.tray().runState().hiddenInTray());
    // Filling the day list again is part of the show sequence.
    EXPECT_FALSE(performed.empty());
}

TEST_F(ClosingTest, BeendenClosesDespiteMinimizeOnClose) {
    MainWindow w(options());
    w.settings().Form3.MinimizeOnClose_Checked = true;
    showAndWait(w);
    // With the same setting a plain close() only minimises, as the test with MinimizeOnClose
    // shows; quitting from the tray has to get past it and still store the placement.
    w.tray().quitFromTray();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(storedForm1(w).Placement.hasSize());
}

TEST_F(ClosingTest, RunningEggTimerAsksAndNoKeepsTheWindow) {
    MainWindow w(options());
    showAndWait(w);
    w.setEggTimerRunning(true);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // Checked before the second close, which may ask again. The first close relies on the
    // fixture's answer being no until it is set to true below.
    EXPECT_EQ(questions, QStringList{eggTimerCloseQuestion()});
    answer = true;
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ClosingTest, StartMinimisedByAutostartParksTheWindowAndStoresTheRealLeftEdge) {
    StartOptions o = options();
    o.arguments = {QStringLiteral("/autorun")};
    MainWindow w(std::move(o));
    w.settings().Form3.startminimized_Checked = true;
    // Moved before the show, because showing parks the window: x becomes kParkedLeft, while the
    // file must later hold 60. A stored parking position would put the next start out of place.
    w.move(60, 70);
    showAndWait(w);
    EXPECT_EQ(w.x(), kParkedLeft);
    EXPECT_TRUE(w.tray().runState().startedByAutostart());
    ASSERT_TRUE(w.close());
    const Form1Settings f1 = storedForm1(w);
    EXPECT_EQ(f1.Placement.Left, 60);
    EXPECT_EQ(f1.Placement.Top, 70);
}

TEST_F(ClosingTest, StartMinimisedWithoutAutostartStaysInPlace) {
    MainWindow w(options());
    // The setting alone does not park the window; it takes the autostart argument as well.
    w.settings().Form3.startminimized_Checked = true;
    w.move(60, 70);
    showAndWait(w);
    EXPECT_EQ(w.x(), 60);
    EXPECT_FALSE(w.tray().runState().startedByAutostart());
}

TEST_F(ClosingTest, RestoringAParkedWindowMovesItBack) {
    StartOptions o = options();
    // The argument counts in capitals and without the slash too; the earlier test passes
    // "/autorun".
    o.arguments = {QStringLiteral("AUTORUN")};
    MainWindow w(std::move(o));
    w.settings().Form3.startminimized_Checked = true;
    w.move(80, 90);
    showAndWait(w);
    ASSERT_EQ(w.x(), kParkedLeft);
    w.tray().restoreFromTray();
    EXPECT_EQ(w.x(), 80);
    EXPECT_FALSE(w.tray().runState().startedByAutostart());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ClosingTest, NoTrayWithoutASystemTray) {
    MainWindow w(options());
    // Holds on either kind of platform: an icon exists exactly when the system offers a tray.
    EXPECT_EQ(w.tray().icon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
}

TEST(TrayIconTest, DayPicturesHaveTheTraySizeAndDiffer) {
    // A plain TEST has no fixture to make the application, and a QPixmap needs one.
    apptest::ensureApp();
    const QPixmap d7 = trayIconPixmap(7);
    const QPixmap d28 = trayIconPixmap(28);
    EXPECT_EQ(d7.size(), QSize(kTrayIconSize, kTrayIconSize));
    EXPECT_EQ(d28.size(), QSize(32, 32));
    EXPECT_NE(d7.toImage(), d28.toImage());
    // Drawing the same day twice gives equal pixels, so the difference found above comes from the
    // day number.
    EXPECT_EQ(trayIconPixmap(7).toImage(), d7.toImage());
}

TEST_F(ClosingTest, MaximisedIsKeptInItsTagWithTheNormalPlacement) {
    MainWindow w(options());
    w.move(20, 30);
    w.resize(500, 600);
    showAndWait(w);
    w.showMaximized();
    if (!w.isMaximized()) GTEST_SKIP() << "the platform does not maximise";
    ASSERT_TRUE(w.close());
    const Form1Settings f1 = storedForm1(w);
    EXPECT_EQ(f1.ToolButton8_Tag, 1);
    // The stored size is the normal 500 x 600 and not the maximised one; the tag of 1 alone brings
    // the maximised state back at the next start.
    EXPECT_EQ(f1.Placement.Width, 500);
    EXPECT_EQ(f1.Placement.Height, 600);
    MainWindow again(options());
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
}

TEST_F(ClosingTest, EndingWithoutACloseStillWritesTheMainWindowsSection) {
    QString settingsFile;
    {
        MainWindow w(options());
        showAndWait(w);
        w.move(15, 25);
        // Copied out because the path is needed after the window is gone. No close() is called:
        // destroying the window has to write the section.
        settingsFile = w.paths().settingsFile();
    }
    SettingsRecord rec;
    ASSERT_TRUE(SettingsStore(settingsFile).read(SettingsSection::Form1, rec));
    EXPECT_EQ(rec.Form1.Placement.Left, 15);
    EXPECT_EQ(rec.Form1.Placement.Top, 25);
}

TEST_F(ClosingTest, MinimisingByTheUserHidesAndActivationClearsIt) {
    MainWindow w(options());
    showAndWait(w);
    w.setWindowState(Qt::WindowMinimized);
    // Lets the state change reach the window before its tray state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.tray().runState().hiddenInTray());
    w.setWindowState(Qt::WindowNoState);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_FALSE(w.tray().runState().hiddenInTray());
}

TEST_F(ClosingTest, ClosingWhileHiddenAsksNothing) {
    MainWindow w(options());
    w.settings().Form3.MinimizeOnClose_Checked = true;
    showAndWait(w);
    // Either this timer or MinimizeOnClose would hold up the close of a visible window; once
    // hidden, neither does.
    w.setEggTimerRunning(true);
    w.tray().hideToTray();
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(questions.isEmpty());
}
