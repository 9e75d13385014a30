#pragma once
// The settings check at start and the recovery of damaged settings from the newest automatic backup.
#include "core/datetime.h"
#include "core/result.h"
#include "storage/datadir.h"
#include "storage/store.h"

#include <QString>
#include <functional>
#include <optional>

namespace zf {

// Asked once with the German question; true for "Ja".
using AskYesNo = std::function<bool(const QString& question)>;

struct SettingsRecovery {
    bool damaged = false;  // the FormVersion sum was not 0: the defaults of settings.def were put in place
    QString archive;       // the automatic backup offered, empty when none was found
    bool restored = false; // the settings came back from that backup
    QString message;       // what to show afterwards, empty for nothing
};

// The automatic backups looked at, newest first: today back to 100 days ago, in the backup folder of a
// default installation (D + "Sicherungen") and, with a user sub folder, D + S + "Sicherungen".
QStringList recoveryCandidates(const Paths& paths, const QDate& today);

// Checks the settings file; when it is damaged, copies settings.def over it and offers the newest
// automatic backup of the last 101 days. Only the first archive found is offered, whatever the answer.
Result<SettingsRecovery> checkAndRecoverSettings(const Paths& paths, const Clock& clock, const AskYesNo& ask);

// The newest automatic backup of the last 101 days that holds a readable termine.dat, for a store that
// cannot be read; with the date of its name. Nothing when there is none.
struct StoreBackup {
    QString archive;
    QDate date;
};
std::optional<StoreBackup> newestStoreBackup(const Paths& paths, const QDate& today);

// What the window asks when termine.dat cannot be read; the button indexes say which answer is which
// (backupButton is -1 without a backup).
struct DamagedStoreQuestion {
    QString text;
    QStringList buttons;
    int setAsideButton = 0, backupButton = -1, quitButton = 1;
};
DamagedStoreQuestion damagedStoreQuestion(const QString& why, const std::optional<StoreBackup>& backup);

// Puts a damaged termine.dat aside (never overwriting it) and writes the backup's store in its place.
// Returns the path the damaged file was moved to.
Result<QString> restoreStoreFromBackup(const StoreBackup& backup, TerminStore& store);

} // namespace zf
