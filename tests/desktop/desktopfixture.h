#pragma once
// What the desktop tests share: a data folder made by a first start (its welcome collected), the options of
// a main window on it with a fixed clock, and where the window manager stacks a window.
#include "app/mainwindow.h"
#include "reminders/steadyclock.h"
#include "xsession.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace zf::desktoptest {

class DesktopWindowTest : public ::testing::Test {
protected:
    // `realBoxes`: messages and questions open their boxes (the stacking tests look at them); else they are
    // answered at once.
    explicit DesktopWindowTest(QTime utcNow = QTime(10, 0), bool realBoxes = false)
        : clock(QDateTime(QDate(2026, 12, 15), utcNow, Qt::UTC)), realBoxes_(realBoxes) {}

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        StartOptions first = options();
        quieten(first);
        MainWindow w(first);
    }

    StartOptions options() {
        StartOptions o;
        o.dataDir = tmp.path() + QStringLiteral("/daten");
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.clock = &clock;
        o.steadyClock = &steady;
        o.infoRoll = [] { return 1; };
        o.soundOutput = false;
        o.quit = [](int) {};
        if (!realBoxes_) quieten(o);
        return o;
    }

    // Where the manager stacks a window: its position from the bottom, -1 when it does not list it.
    static int level(const QWidget* w) {
        const std::vector<unsigned long> order = stackingOrder();
        const auto it = std::find(order.begin(), order.end(), static_cast<unsigned long>(w->winId()));
        return it == order.end() ? -1 : static_cast<int>(it - order.begin());
    }

    static bool mapped(const QWidget* w) { return level(w) >= 0; }

    QTemporaryDir tmp;
    FixedClock clock;
    ManualSteadyClock steady;

private:
    static void quieten(StartOptions& o) {
        o.message = [](const QString&) {};
        o.ask = [](const QString&) { return false; };
    }

    bool realBoxes_;
};

} // namespace zf::desktoptest
