#pragma once
// The settings check at start and the recovery of damaged settings from the newest automatic backup.
#include "core/datetime.h"
#include "core/result.h"
#include "storage/datadir.h"

#include <QString>
#include <functional>

namespace zf {

// Asked once with the German question; true for "Ja".
using AskYesNo = std::function<bool(const QString& question)>;

struct SettingsRecovery {
    bool damaged = false;     // the FormVersion sum was not 0: the defaults of settings.def were put in place
    QString archive;          // the automatic backup offered, empty when none was found
    bool restored = false;    // the settings came back from that backup
    QString message;          // what to show afterwards, empty for nothing
};

// The automatic backups looked at, newest first: today back to 100 days ago, in the backup folder of a
// default installation (D + "Sicherungen") and, with a user sub folder, D + S + "Sicherungen".
QStringList recoveryCandidates(const Paths& paths, const QDate& today);

// Checks the settings file; when it is damaged, copies settings.def over it and offers the newest
// automatic backup of the last 101 days. Only the first archive found is offered, whatever the answer.
Result<SettingsRecovery> checkAndRecoverSettings(const Paths& paths, const Clock& clock, const AskYesNo& ask);

} // namespace zf
