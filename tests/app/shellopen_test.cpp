// Links and files the desktop cannot open, through the main window as a user meets them.
#include "app/mainwindow.h"
#include "app/taskpanel.h"

#include "window_fixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

class WindowOpens : public apptest::WindowTest {
protected:
    WindowOpens() : WindowTest(QDate(2026, 12, 15)) {}
    QString missing() const { return tmp.path() + QStringLiteral("/fehlt/Rechnung.pdf"); }
};

} // namespace

TEST_F(WindowOpens, AnEntrysLinkToAMissingFileIsReported) {
    MainWindow w(options());
    messages.clear(); // the welcome of a new data directory
    w.perform({effect::OpenUrl{missing()}});
    EXPECT_EQ(messages, QStringList{QStringLiteral("Fehler e5953")});
}

TEST_F(WindowOpens, ATasksLinkToAMissingFileIsReported) {
    MainWindow w(options());
    ASSERT_NE(w.taskPanel(), nullptr);
    ASSERT_TRUE(w.taskPanel()->onOpenLink);
    messages.clear();
    w.taskPanel()->onOpenLink(missing());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Fehler e5953")});
}
