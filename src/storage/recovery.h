#pragma once
// The settings check at start and the recovery of damaged settings from the newest automatic backup.
#include "core/datetime.h"
#include "core/result.h"
#include "storage/datadir.h"
#include "storage/store.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace zf {

// Asked once with the German question; true for "Ja".
using AskYesNo = std::function<bool(const QString& question)>;

struct SettingsRecovery {
    bool damaged = false;  // the FormVersion sum was not 0 (or the file could not be read)
    QString archive;       // the automatic backup offered, empty when none was found
    bool restored = false; // the settings came back from that backup
    QString message;       // what to show afterwards, empty for nothing
    QString damagedCopy;   // where the damaged file's bytes are kept, empty when there was nothing to keep
    // The damaged file is still in place and must stay so: the defaults hold in memory only.
    bool keptInPlace = false;
};

// What happens to a damaged settings file that is not restored from a backup. The window puts the defaults
// in its place, as it always did; a tool run without anyone to ask (cron) must not lose the account that
// way, so the file stays as it is.
enum class DamagedSettings { ReplaceWithDefaults, KeepInPlace };

// Keeps the bytes of a damaged settings file beside it, as "settings41.ini.defekt-YYYYMMDD-HHMMSS" of
// `localNow`. A copy that holds the same bytes already is returned instead, so that a file that stays damaged
// is copied once. Fails for a file that cannot be read.
Result<QString> copyDamagedSettings(const QString& settingsPath, const QDateTime& localNow);

// The automatic backups looked at, newest first: today back to 100 days ago, in the backup folder of a
// default installation (D + "Sicherungen") and, with a user sub folder, D + S + "Sicherungen".
QStringList recoveryCandidates(const Paths& paths, const QDate& today);

// Checks the settings file; when it is damaged, keeps a copy of it first (see copyDamagedSettings), puts
// settings.def in its place (ReplaceWithDefaults only) and offers the newest automatic backup of the last 101
// days. Only the first archive found is offered, whatever the answer. With KeepInPlace a file that is not
// restored stays untouched, and the message says so.
Result<SettingsRecovery>
checkAndRecoverSettings(const Paths& paths, const Clock& clock, const AskYesNo& ask,
                        DamagedSettings action = DamagedSettings::ReplaceWithDefaults);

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
