#pragma once
// The settings window's pages and the rules of its controls that need no window: which key each control
// edits, the texts that follow a value, and which check boxes exclude each other.
#include "storage/settings.h"

#include <QString>
#include <QStringList>

#include <span>

namespace zf {

enum class SettingsPage {
    Darstellung,
    StartEnde,
    Desktophintergrund,
    Feiertage,
    Wecker,
    Synchronisation,
    Wartung,
    Kategorien,
    Debug,
    // Pages the window is given by the program (the settings window alone has none of them); the tab bar
    // shows them beside "Synchronisation", the stored page index counts them after the nine.
    CalDav,
    Abonnements
};
inline constexpr int kSettingsPageCount = 11;
// The pages in the order of the tab bar.
std::span<const SettingsPage> settingsPageOrder();
QString settingsPageCaption(SettingsPage page);

enum class ControlKind { Check, Number, Text, Choice };

// A control bound to one key of section Form3; the caption is the text beside it.
struct SettingControl {
    SettingsPage page;
    ControlKind kind;
    const char* key;
    const char* caption; // UTF-8
};
// Every control that edits a Form3 key one to one, page by page in the order they are shown.
std::span<const SettingControl> settingControls();

// "Anzeigebereich: 10 Monate"
QString shownMonthsLabel(int months);
// "1 Tag im Voraus anzeigen", "3 Tage im Voraus anzeigen"
QString daysAheadLabel(int days);
// Enter closes the window except on the page "Kategorien", where it belongs to the list.
inline bool enterCloses(int page) { return page != static_cast<int>(SettingsPage::Kategorien); }
// The eight special days of the holiday page, in the order of their flags.
QStringList specialDayNames();
// The edges of "bei Maus am ... Rand öffnen".
QStringList mouseEdgeNames();

// "beenden falls keine Termine vorliegen" and "minimieren falls keine Termine vorliegen" exclude each other:
// switching one on switches the other off.
void switchHideMode(Form3Settings& s, bool on);
void switchSilentMode(Form3Settings& s, bool on);
// "und sonst auch" is enabled only while "beenden falls keine Termine vorliegen" is on.
inline bool alwaysCloseEnabled(const Form3Settings& s) { return s.SilentMode_Checked; }

// Switching on the automatic synchronisation needs the access key, the user name and both passwords.
bool syncAccountComplete(const QString& accessKey, const QString& user, bool accountPassword,
                         bool dataPassword);

// The wake-up toggles of the page "Wecker": "●" on, "◐" off.
inline QString alarmToggleMark(bool on) { return on ? QStringLiteral("●") : QStringLiteral("◐"); }

} // namespace zf
