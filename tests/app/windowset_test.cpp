// The secondary windows: each made once when the main window is set up, owned by it and hidden until asked
// for; a run that opens none of them leaves their sections of the settings file as they were.
#include "app/eggtimerwindow.h"
#include "app/entryeditorwindow.h"
#include "app/gotodatewindow.h"
#include "app/helpwindow.h"
#include "app/importexportwindow.h"
#include "app/infowindow.h"
#include "app/notewindow.h"
#include "app/printwindow.h"
#include "app/restorewindow.h"
#include "app/searchwindow.h"
#include "app/settingswindow.h"
#include "app/windowset.h"
#include "app/yearoverviewwindow.h"
#include "storage/ini.h"
#include "window_fixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace zf;

namespace {

class WindowSetTest : public apptest::WindowTest {
protected:
    WindowSetTest() : WindowTest(QDate(2026, 4, 20)) {}

    // Every section but the main window's own, as text.
    QString otherSections(const QString& path) {
        IniFile f(path);
        EXPECT_TRUE(f.reload().ok());
        QString out;
        for (const IniSection& s : f.document().sections())
            if (s.name != QStringLiteral("Form1")) {
                out += u'[' + s.name + QStringLiteral("]\n");
                for (const IniEntry& e : s.entries) out += e.key + u'=' + e.value + u'\n';
            }
        return out;
    }
};

TEST_F(WindowSetTest, EachWindowIsMadeOnceOwnedByTheMainWindowAndHidden) {
    auto w = std::make_unique<MainWindow>(options());
    ASSERT_FALSE(w->startFailed());
    const std::vector<QWidget*> windows = {w->entryEditorWindow(),  w->noteWindow(),    w->helpWindow(),
                                           w->eggTimer(),           w->yearOverview(),  w->searchWindow(),
                                           w->importExportWindow(), w->goToWindow(),    w->printWindow(),
                                           w->infoWindow(),         w->restoreWindow(), w->settingsWindow()};
    for (QWidget* win : windows) {
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->parentWidget(), w.get()) << win->metaObject()->className();
        EXPECT_FALSE(win->isVisible()) << win->metaObject()->className();
    }
    EXPECT_NE(w->desktopWallpaper(), nullptr);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // A second show (a restore from the tray) makes no new windows.
    w->hide();
    w->show();
    EXPECT_EQ(w->entryEditorWindow(), windows[0]);
    EXPECT_EQ(w->settingsWindow(), windows.back());
    for (QWidget* win : windows) EXPECT_FALSE(win->isVisible()) << win->metaObject()->className();
}

TEST_F(WindowSetTest, ARunThatOpensNoOtherWindowLeavesTheirSectionsAsTheyWere) {
    {
        // The first run writes the file as a new installation has it.
        MainWindow first(options());
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        first.close();
    }
    QString settings;
    {
        MainWindow probe(options());
        settings = probe.paths().settingsFile();
    }
    const QString before = otherSections(settings);
    ASSERT_FALSE(before.isEmpty());
    {
        MainWindow w(options());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.close();
    }
    EXPECT_EQ(otherSections(settings), before);
}

} // namespace
