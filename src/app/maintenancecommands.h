#pragma once
// The maintenance commands of the settings window and the menus: the manual backup as a ZIP archive, the
// deletion of old or of all entries (the program ends after it), and the takeover of the previous version's
// data, offered once to a new data directory.
#include <QString>

#include <functional>

class QWidget;

namespace zf {

class Session;

struct MaintenanceHooks {
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The save dialog of the manual backup: proposed path in, chosen path out (empty: cancelled); empty: a
    // file dialog.
    std::function<QString(const QString&)> chooseBackupFile;
    // The day list shows the entries again.
    std::function<void()> refill;
    // The day list and the task lists show the entries again.
    std::function<void()> refresh;
    // The data on disk is what the next start must read: the program ends at once.
    std::function<void()> endProgram;
    // Dialogs (the folder chooser, the progress) wait for the user.
    bool dialogsWait = true;
};

class MaintenanceCommands {
public:
    MaintenanceCommands(Session& session, QWidget* parent, MaintenanceHooks hooks);

    // "Als ZIP-Archiv sichern...".
    void manualBackup();
    void deleteOldEntries();
    void deleteAllEntriesNow();
    void runMigrationNow();
    // Once per run, to a new data directory beside the previous version's data.
    bool offerMigration(bool newDataDirectory);

private:
    // Saves after the deletion and ends the program; a save that fails puts the list back as it was.
    void deleteAndEnd(const std::function<void()>& deleteInMemory);
    void say(const QString& text) { hooks_.message(text); }

    Session& session_;
    QWidget* parent_;
    MaintenanceHooks hooks_;
    bool migrationOffered_ = false;
};

} // namespace zf
