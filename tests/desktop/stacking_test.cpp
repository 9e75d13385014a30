// Windows and boxes as the window manager stacks them: what opens from a window opens in front of it and
// can be used, also when that window stays on top.
#include "app/eggtimerwindow.h"
#include "app/mainwindow.h"
#include "app/restorewindow.h"
#include "app/settingswindow.h"
#include "desktopfixture.h"
#include "reminders/remindercontroller.h"
#include "xsession.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;
using namespace zf::desktoptest;

namespace {

class Stacking : public DesktopWindowTest {
protected:
    Stacking() : DesktopWindowTest(QTime(10, 0), true) {}

    // The open message box with this text, if any.
    static QMessageBox* openBox(const QString& text) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->text() == text)
                return box;
        return nullptr;
    }

    // Runs `open` (which shows a modal box and waits for it); while the box is open, `inspect` sees it once
    // the manager lists it; then the box is closed.
    static void whileBoxIsOpen(const QString& text, const std::function<void()>& open,
                               const std::function<void(QMessageBox*)>& inspect) {
        bool seen = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMessageBox* box = openBox(text);
            if (!box || seen || !mapped(box)) return;
            seen = true;
            // Give the manager a moment to settle its stacking after the map.
            QTimer::singleShot(200, box, [box, &inspect] {
                inspect(box);
                box->done(QMessageBox::Ok);
            });
        });
        poll.start();
        // Whatever else opened would wait for a click for ever.
        QTimer::singleShot(15000, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        open();
        poll.stop();
        EXPECT_TRUE(seen) << "no box \"" << text.toStdString() << "\" appeared";
    }
};

TEST_F(Stacking, TheEggTimersMessageOpensInFrontOfTheEggTimer) {
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(waitUntil([&] { return mapped(&w); }));
    EggTimerWindow* egg = w.eggTimer();
    egg->show();
    ASSERT_TRUE(waitUntil([&] { return mapped(egg); }));
    egg->minutesField()->setValue(1);
    egg->leaveMinutesField();
    egg->startOrStop();
    steady.advance(61000);
    whileBoxIsOpen(
        QStringLiteral("Timer abgelaufen!"), [&] { egg->tick(); },
        [&](QMessageBox* box) {
            EXPECT_GT(level(box), level(egg)) << "the box is under the egg timer";
            EXPECT_GT(level(egg), level(&w));
        });
}

TEST_F(Stacking, AWindowOpenedFromTheModalSettingsOpensInFrontAndCanBeUsed) {
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(waitUntil([&] { return mapped(&w); }));
    SettingsWindow* settings = w.settingsWindow();
    RestoreWindow* restore = w.restoreWindow();
    bool checked = false;
    QTimer drive;
    drive.setInterval(20);
    QObject::connect(&drive, &QTimer::timeout, [&] {
        if (!mapped(settings)) return;
        if (!restore->isVisible()) {
            for (QPushButton* b : settings->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("Wiederherstellen...")) b->click();
            return;
        }
        if (checked || !mapped(restore)) return;
        checked = true;
        QTimer::singleShot(200, settings, [&] {
            EXPECT_GT(level(restore), level(settings)) << "\"Dateninhalt\" is behind the settings";
            // The window that gets input while modal windows are open.
            EXPECT_EQ(QApplication::activeModalWidget(), restore);
            restore->close();
            settings->reject();
        });
    });
    drive.start();
    QTimer::singleShot(15000, [] {
        while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    w.openSettings(SettingsPage::Wartung);
    drive.stop();
    EXPECT_TRUE(checked);
}

TEST_F(Stacking, TheRingingAlarmsMessageStaysInFrontOfTheProgramsOtherWindows) {
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 0)).toUTC());
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(waitUntil([&] { return mapped(&w); }));
    TTermin t = w.kalender().newTermin();
    t.DatumZeit = wholeDay(clock.nowLocalDouble()) + (10 * 60 + 20) / 1440.0;
    t.Text = QStringLiteral("Zahnarzt");
    w.kalender().append(std::move(t));
    w.DataHasChanged();
    w.refillDays();
    EggTimerWindow* egg = w.eggTimer();
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(10, 5, 20)).toUTC());
    whileBoxIsOpen(
        QStringLiteral("10:20 Zahnarzt"), [&] { w.reminders().alarmTick(); },
        [&](QMessageBox* box) {
            // Another window of the program comes up while it rings, one that stays on top at that.
            egg->show();
            egg->raise();
            ASSERT_TRUE(waitUntil([&] { return mapped(egg); }));
            waitUntil([] { return false; }, 1000);
            EXPECT_GT(level(box), level(egg)) << "the ringing alarm's message is behind the egg timer";
            EXPECT_GT(level(box), level(&w));
        });
}

} // namespace
