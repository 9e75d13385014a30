/*
 * Creates the window's controllers and wires them to it in two ways. The reminder and sync
 * controllers emit Qt signals, connected with the window as context object, so the connections end
 * with it; the maintenance and online-calendar objects get structs of callbacks instead. The
 * lambdas look up the window's members when they run, so a step may precede the creation of a part
 * that only its callbacks use. What a step dereferences directly, such as the sync panel, must
 * exist already.
 */
#include "app/controllerset.h"

#include "app/dialogs.h"
#include "app/mainwindow.h"

#include "app/maintenancecommands.h"
#include "app/onlinecalendars.h"
#include "app/settingswindow.h"
#include "app/syncstatuspanel.h"
#include "app/taskpanel.h"
#include "app/todopad.h"
#include "app/traycontroller.h"
#include "caldav/caldavstate.h"
#include "reminders/notice.h"
#include "reminders/remindercontroller.h"
#include "reminders/steadyclock.h"
#include "sync/synccontroller.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QTabWidget>

namespace zf {

ControllerSet::ControllerSet(MainWindow& w) : w_(w) {}

// Defaulted here, where the included headers complete the types: the class header only
// forward-declares them, and unique_ptr needs the full type to delete.
ControllerSet::~ControllerSet() = default;

void ControllerSet::buildReminders() {
    ReminderOptions ro;
    ro.soundOutput = w_.opt_.soundOutput;
    ro.soundRequested = w_.opt_.soundRequested;
    // Without an injected probe, queryKeyboardModifiers asks for the keys held at the moment of
    // the call; keyboardModifiers() would only reflect the last event received.
    ro.ctrlHeld = w_.opt_.ctrlHeld ? w_.opt_.ctrlHeld : [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    reminders_ = std::make_unique<ReminderController>(w_.session_, ro);
    QObject::connect(reminders_.get(), &ReminderController::alarmsRefreshed, &w_, [this] {
        w_.topBar_->showAlarmState(reminders_->alarmClock(), w_.session_.settings().Form1.WeckerActive_Down);
    });
    QObject::connect(reminders_.get(), &ReminderController::attentionWanted, &w_,
                     [this] { w_.tray_->bringToFront(); });
    QObject::connect(reminders_.get(), &ReminderController::messageWanted, &w_,
                     [this](const QString& m) { w_.message(m); });
    // An injected message handler takes the ring text directly, without going through
    // w_.message(); otherwise showRingingMessage() shows it.
    QObject::connect(reminders_.get(), &ReminderController::ringMessageWanted, &w_, [this](const QString& m) {
        if (w_.opt_.message) w_.opt_.message(m);
        else showRingingMessage(m);
    });
    QObject::connect(reminders_.get(), &ReminderController::balloonWanted, &w_,
                     [this](const QString& title, const QString& text) {
                         w_.tray_->showBalloon(title, text, kNoticeBalloonMs);
                     });
    // Unsaved to-do text is written at the midnight check; an unchanged pad is left alone.
    QObject::connect(reminders_.get(), &ReminderController::midnightChecked, &w_, [this] {
        if (w_.panels_->todoPad()->changed()) w_.panels_->todoPad()->save();
    });
    QObject::connect(&w_.session_, &Session::todayChanged, &w_, [this] { w_.changeDay(); });
}

void ControllerSet::buildMaintenance() {
    MaintenanceHooks mh;
    mh.message = [this](const QString& m) { w_.message(m); };
    mh.ask = [this](const QString& q) { return w_.ask(q); };
    mh.chooseBackupFile = w_.opt_.chooseBackupFile;
    mh.refill = [this] { w_.refillDays(); };
    // Wider than refill: the task panel is refreshed after the day list.
    mh.refresh = [this] {
        w_.refillDays();
        w_.panels_->taskPanel()->refresh();
    };
    mh.endProgram = [this] { w_.endAtOnce(); };
    mh.dialogsWait = w_.opt_.dialogsWait;
    maintenance_ = std::make_unique<MaintenanceCommands>(w_.session_, &w_, mh);
}

void ControllerSet::buildSync() {
    SyncControllerOptions so;
    so.secretBackend = w_.opt_.secretBackend;
    const SteadyClock& steady = w_.opt_.steadyClock ? *w_.opt_.steadyClock : systemSteadyClock();
    // steady is bound to the clock object itself, so the capture stays usable after this method
    // returns, but an injected clock must outlive the controller.
    so.steadyMsecs = [&steady] { return steady.msecs(); };
    so.otherWindowOpen = [this] { return otherWindowShown(&w_); };
    so.pauseAfterFailedLastExchange = w_.opt_.dialogsWait;
    sync_ = new SyncController(w_.session_, so, &w_);
    SyncClient* client = sync_->client();
    w_.syncPanel_->follow(*client);
    QObject::connect(client, &SyncClient::message, &w_, [this](const QString& m) { w_.message(m); });
    QObject::connect(client, &SyncClient::serverLog, &w_,
                     [this](const QString& text) { w_.windows_->settings()->appendServerLog(text); });
    QObject::connect(client, &SyncClient::openSettingsRequested, &w_, [this] {
        // Not from inside the answer's handler: the settings window is modal.
        QMetaObject::invokeMethod(
            &w_, [this] { w_.openSettings(SettingsPage::Synchronisation); }, Qt::QueuedConnection);
    });
    QObject::connect(client, &SyncClient::trayBalloon, &w_, [this](const QString& text) {
        w_.tray_->showBalloon(QStringLiteral("Zeitfalter"), text);
    });
    // The flag passed with the signal is ignored. Focus moves only if the window is active, the
    // calendar page is current and the list is visible, so another window or page keeps the
    // keyboard.
    QObject::connect(client, &SyncClient::finished, &w_, [this](bool) {
        // The day list takes the keyboard again when it can.
        if (w_.isActiveWindow() && w_.pages_->currentWidget() == w_.calendarPage_ && w_.list_->isVisible())
            w_.list_->setFocus();
    });
}

void ControllerSet::buildOnlineCalendars() {
    OnlineCalendarsHooks oh;
    oh.message = [this](const QString& m) { w_.message(m); };
    oh.ask = [this](const QString& q) { return w_.ask(q); };
    oh.refill = [this](const QString& selected) { w_.afterStoreMerge(selected); };
    oh.reloadStore = [this] { w_.storeWatcher_.checkNow(); };
    oh.otherWindowOpen = [this] { return otherWindowShown(&w_); };
    oh.secretBackend = w_.opt_.secretBackend;
    // Evaluated at each call against the settings window's record, not fixed when the hooks are
    // built.
    oh.ownServerSet = [this] { return caldav::ownServerAccountSet(w_.windows_->settings()->record().Form3); };
    online_ = std::make_unique<OnlineCalendars>(w_.session_, oh, w_.windows_->settings(), w_.syncPanel_);
}

} // namespace zf
