// Ctrl+D opens the print window on the marked days and prints them to a PDF file; Ctrl+J opens it for the
// picture export; the wallpaper calendar stays off the desktop while it is switched off.
#include "app/desktopwallpaper.h"
#include "app/mainwindow.h"
#include "app/printwindow.h"

#include "window_fixture.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

class PrintWiringTest : public apptest::WindowTest {
protected:
    PrintWiringTest() : WindowTest(QDate(2026, 12, 15)) {}
};

TEST_F(PrintWiringTest, CtrlDPrintsTheMarkedDaysAndCtrlJOpensTheExport) {
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TTermin t = w.kalender().newTermin();
    t.DatumZeit = today() + 0.5;
    t.Text = QStringLiteral("Druckprobe");
    w.kalender().append(std::move(t));
    w.DataHasChanged();
    w.refillDays();
    QTest::keyClick(w.dayList(), Qt::Key_F5); // today marked
    QTest::keyClick(w.dayList(), Qt::Key_D, Qt::ControlModifier);
    PrintWindow* p = w.printWindow();
    ASSERT_TRUE(p->isVisible());
    EXPECT_FALSE(p->stage2());
    p->weiter();
    EXPECT_TRUE(p->stage2());
    const QString pdf = tmp.filePath(QStringLiteral("tage.pdf"));
    ASSERT_TRUE(p->printToPdf(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    p->close();

    QTest::keyClick(w.dayList(), Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(p->stage2());
    p->close();
    // Switched off, the wallpaper calendar set nothing on the desktop.
    EXPECT_FALSE(w.desktopWallpaper()->calendar().wallpaperSet());
}

} // namespace
