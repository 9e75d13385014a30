#pragma once
// ControllerSet: the controllers behind the main window (reminders, maintenance, synchronisation, online
// calendars). Each is made in its own step, at the point of the window's set-up that it needs, and its
// signals are connected to the window's routing.
#include <memory>

namespace zf {

class MainWindow;
class ReminderController;
class MaintenanceCommands;
class SyncController;
class OnlineCalendars;

class ControllerSet {
public:
    explicit ControllerSet(MainWindow& w);
    ~ControllerSet();
    ControllerSet(const ControllerSet&) = delete;
    ControllerSet& operator=(const ControllerSet&) = delete;

    // Before the windows: the alarm state reaches the top bar, the notice the tray.
    void buildReminders();
    // Before the windows: the settings window's hooks lead to it.
    void buildMaintenance();
    // After the windows: its log goes to the settings window.
    void buildSync();
    // After the windows: it reads the settings window's record.
    void buildOnlineCalendars();

    // Empty until their step has run.
    ReminderController* reminders() const { return reminders_.get(); }
    MaintenanceCommands* maintenance() const { return maintenance_.get(); }
    SyncController* sync() const { return sync_; }
    OnlineCalendars* online() const { return online_.get(); }

private:
    MainWindow& w_;
    // First, so that it goes last.
    std::unique_ptr<ReminderController> reminders_;
    std::unique_ptr<MaintenanceCommands> maintenance_;
    std::unique_ptr<OnlineCalendars> online_;
    // A child of the window, which ends it after its own members.
    SyncController* sync_ = nullptr;
};

} // namespace zf
