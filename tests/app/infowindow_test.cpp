// The information window: what it shows and that it closes itself when shown at start.
#include "app/infowindow.h"
#include "app_support.h"
#include "storage/components.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// Builds the window directly and drives it with real clicks and a real timer, while the callback
// given to the constructor records the requested folders in a list. The decision whether to show
// the window at start is a free function that takes the roll as an argument, so fixed values can
// be checked without a window or a random number.
TEST(InfoWindow, ShowsVersionComponentsAndOpensFolders) {
    apptest::ensureApp();
    Paths paths;
    paths.data = QStringLiteral("/tmp/daten/");
    paths.program = QStringLiteral("/tmp/programm/");
    QStringList opened;
    InfoWindow w(paths, [&](const QString& f) { opened << f; });
    EXPECT_TRUE(w.versionLabel()->text().contains(programVersion()));
    EXPECT_FALSE(programVersion().isEmpty());
    ASSERT_GE(w.componentList()->topLevelItemCount(), 3);
    for (int i = 0; i < w.componentList()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = w.componentList()->topLevelItem(i);
        // Column 0 is printed on failure, so the message tells which row has an empty cell.
        EXPECT_FALSE(it->text(1).isEmpty()) << it->text(0).toStdString();
        EXPECT_FALSE(it->text(2).isEmpty()) << it->text(0).toStdString();
    }
    const auto buttons = w.findChildren<QPushButton*>();
    // Both folder buttons carry the same caption, so they are clicked in the order findChildren
    // returns them; the comparison below expects the data folder first and exactly two calls.
    for (QPushButton* b : buttons)
        if (b->text() == QStringLiteral("Öffnen")) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{paths.data, paths.program}));
}

TEST(InfoWindow, ClosesItselfAfterTheGivenTime) {
    apptest::ensureApp();
    InfoWindow w(Paths{}, {});
    w.showInfo(50, false);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.closeTimer().isActive());
    // The macro runs the event loop, without which the timer could not fire. The 5000 ms is only
    // an upper limit; waiting ends as soon as the window is hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
    EXPECT_FALSE(w.closeTimer().isActive());
}

TEST(InfoWindow, AtStartOnlyAtTheFirstShowWithoutSyncOnceIn52) {
    struct Case {
        bool first, sync;
        int roll;
        bool shown;
    } cases[] = {{true, false, 0, true},
                 {true, false, 1, false},
                 {true, false, 51, false},
                 {false, false, 0, false},
                 {true, true, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(infoWindowAtStart(c.first, c.sync, c.roll), c.shown) << c.roll;
}

} // namespace
