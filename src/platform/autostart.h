#pragma once
// Starting the program at logon through the desktop's autostart folder: one desktop entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop per value name, whose Exec line carries "/autorun".
#include "core/result.h"

#include <QString>
#include <QStringList>

namespace zf::platform {

inline QString autostartValueName() { return QStringLiteral("QRT-Zeitfalter6"); }
inline QString autorunArgument() { return QStringLiteral("/autorun"); }

// $XDG_CONFIG_HOME/autostart (an unset, empty or relative variable means ~/.config).
QString userAutostartDir();
QString autostartFilePath(const QString& valueName);

// The running program: the AppImage when started from one, else the executable.
QString currentProgramPath();
// Program path and "/autorun".
QStringList autostartCommand(const QString& programPath);

// An Exec value: every argument quoted and escaped so that spaces, quotes, backslashes, "$", "`" and "%"
// reach the program unchanged; already escaped as a desktop-entry string.
QString execValue(const QStringList& argv);
// The reverse of execValue for a value read from a file; empty when the value is malformed.
QStringList parseExecValue(const QString& value);

// True when the autostart entry of that name is in effect: the user's file (or, without one, a system-wide
// file of $XDG_CONFIG_DIRS) is a desktop entry of type Application whose command ends in "/autorun" and is
// not hidden or disabled. The stored program path is not compared, so a moved program still shows as set
// and is corrected by switching off and on.
bool IsAppInRun(const QString& valueName);
// The command stored in the entry in effect; empty when there is none.
QStringList storedCommand(const QString& valueName);
// Writes the user's entry atomically, creating the folder; replaces an older or hidden one.
Status DoAppToRun(const QString& valueName, const QStringList& command);
// Removes the user's entry; when a system-wide entry of that name would still start the program, a hidden
// user entry is written over it instead.
Status DelAppFromRun(const QString& valueName);

} // namespace zf::platform
