/*
 * Holds the fixed data and small rules behind the settings pages, free of window code. One table
 * binds controls to keys of the stored settings, while the page order, captions and name lists
 * supply the texts around them. The lookups return views of constant data or freshly built strings
 * and keep no changing state. Only the two switch functions modify anything, and they do so in the
 * settings object the caller passes.
 */
#include "app/settingspages.h"

namespace zf {

// The switch has no default branch, so a compiler can warn when a new page lacks a caption. A
// value outside the enumeration, such as a bad index cast to the type, gets an empty string.
QString settingsPageCaption(SettingsPage page) {
    switch (page) {
    case SettingsPage::Darstellung: return QStringLiteral("Darstellung");
    case SettingsPage::StartEnde: return QStringLiteral("Start & Ende");
    case SettingsPage::Desktophintergrund: return QStringLiteral("Als Desktophintergrund");
    case SettingsPage::Feiertage: return QStringLiteral("Feiertage & Co.");
    case SettingsPage::Wecker: return QStringLiteral("Wecker");
    case SettingsPage::Synchronisation: return QStringLiteral("Synchronisation");
    case SettingsPage::Wartung: return QStringLiteral("Wartung");
    case SettingsPage::Kategorien: return QStringLiteral("Kategorien");
    case SettingsPage::Debug: return QStringLiteral("Debug");
    case SettingsPage::CalDav: return QStringLiteral("CalDAV");
    case SettingsPage::Abonnements: return QStringLiteral("Abonnements");
    }
    return {};
}

// Maps a tab position to a page, which can differ from the page's own number: CalDav has the value
// 9 but stands at position 6, and Wartung has the value 6 but stands at position 8. A tab position
// must therefore go through this order and not be cast. The array is static, so the span stays
// valid after the call. A new page belongs here, in the caption switch and in kSettingsPageCount.
std::span<const SettingsPage> settingsPageOrder() {
    static constexpr SettingsPage order[] = {
        SettingsPage::Darstellung, SettingsPage::StartEnde,   SettingsPage::Desktophintergrund,
        SettingsPage::Feiertage,   SettingsPage::Wecker,      SettingsPage::Synchronisation,
        SettingsPage::CalDav,      SettingsPage::Abonnements, SettingsPage::Wartung,
        SettingsPage::Kategorien,  SettingsPage::Debug};
    return order;
}

namespace {
using P = SettingsPage;
using K = ControlKind;
// The key identifies a row, not the caption: "x:" stands beside three different keys. Kind and key
// ending go together: Check with _Checked or _Down, Number with _Value or _Position, Text with
// _Text, Choice with _ItemIndex. Feiertage, Kategorien, CalDav and Abonnements have no rows, so a
// page without entries is normal. HideMode_Checked and SilentMode_Checked exclude each other,
// which a plain write to one key does not ensure; the switch functions below do. ServerURL_Text is
// captioned as the access key, while SyncServer_Text takes the server.
constexpr SettingControl kControls[] = {
    {P::Darstellung, K::Number, "AnzeigeMonate_Value", "Anzeigebereich"},
    {P::Darstellung, K::Number, "HeuteYOffset_Value", "Heute als"},
    {P::Darstellung, K::Check, "ShowMonatsnamen_Checked", "Monatsnamen anzeigen"},
    {P::Darstellung, K::Check, "ShowTagesnummern_Checked", "Tagesnummer anzeigen"},
    {P::Darstellung, K::Check, "ModifyFontColor_Checked", "ggf. Schriftfarbe anpassen"},
    {P::Darstellung, K::Check, "ShowKWNummern_Checked", "Kalenderwochen anzeigen"},
    {P::Darstellung, K::Check, "ShowJahresZahlen_Checked", "Jahreszahlen anzeigen"},
    {P::Darstellung, K::Check, "ErledigteTermineDurchstreichen_Checked", "Erledigte Termine durchstreichen"},
    {P::Darstellung, K::Check, "ErledigteTermineGrau_Checked", "Erledigte Termine in grau"},
    {P::Darstellung, K::Check, "ErledigteTermineAusblenden_Checked", "Erledigte Termine ausblenden"},

    {P::StartEnde, K::Check, "startminimized_Checked", "minimiert starten"},
    {P::StartEnde, K::Check, "MinimizeOnClose_Checked", "beim Beenden nur minimieren"},
    {P::StartEnde, K::Check, "DoMouseRestore_Checked", "bei Maus am"},
    {P::StartEnde, K::Choice, "welcherRand_ItemIndex", "Rand öffnen"},
    {P::StartEnde, K::Check, "Meldung_Checked", "Meldung falls Termin"},
    {P::StartEnde, K::Check, "ShowBallon_Checked", "Sprechblase falls Termin"},
    {P::StartEnde, K::Check, "sound_Checked", "Sound falls Termin"},
    {P::StartEnde, K::Check, "NurEinmalTermineZeigen_Checked", "nur einmal pro Tag die Termine anzeigen."},
    {P::StartEnde, K::Number, "AnzTageErinnern_Position", "Tage im Voraus anzeigen"},
    {P::StartEnde, K::Check, "HideMode_Checked", "minimieren falls keine Termine vorliegen"},
    {P::StartEnde, K::Check, "SilentMode_Checked", "beenden falls keine Termine vorliegen"},
    {P::StartEnde, K::Check, "SilentModeAlwaysClose_Checked", "und sonst auch"},

    {P::Desktophintergrund, K::Check, "DHGonMinimizing_Checked", "Aktivieren"},
    {P::Desktophintergrund, K::Number, "DHGPosiX_Value", "x:"},
    {P::Desktophintergrund, K::Number, "DHGPosiY_Value", "y:"},
    {P::Desktophintergrund, K::Number, "DHGBreite_Value", "B:"},
    {P::Desktophintergrund, K::Number, "DHGDays_Value", "Anzahl der anzuzeigenden Tage:"},
    {P::Desktophintergrund, K::Number, "DHGAlpha_Value", "Deckungskraft (%):"},
    {P::Desktophintergrund, K::Check, "DHGVerlaufX_Checked", "mit Verlauf in x-Richtung"},
    {P::Desktophintergrund, K::Check, "DHGVerlaufY_Checked", "mit V. in y-Richtung"},
    {P::Desktophintergrund, K::Number, "HeuteYOffsetDHG_Value", "Heute als"},
    {P::Desktophintergrund, K::Check, "DHGonClose_Checked", "aktuellen Kalender auf dem HG-Bild belassen"},
    {P::Desktophintergrund, K::Check, "DHGClearOnClose_Checked", "normalen Hintergrund wiederherstellen"},
    {P::Desktophintergrund, K::Check, "TodoOnDHG_Checked", "Notizen"},
    {P::Desktophintergrund, K::Number, "DHGNotizenPosiX_Value", "x:"},
    {P::Desktophintergrund, K::Number, "DHGNotizenPosiY_Value", "y:"},
    {P::Desktophintergrund, K::Number, "DHGNotizenPosiB_Value", "B:"},
    {P::Desktophintergrund, K::Check, "AufgabenOnDHG_Checked", "Aufgaben"},
    {P::Desktophintergrund, K::Number, "DHGAufgabenPosiX_Value", "x:"},
    {P::Desktophintergrund, K::Number, "DHGAufgabenPosiY_Value", "y:"},
    {P::Desktophintergrund, K::Number, "DHGAufgabenPosiB_Value", "B:"},
    {P::Desktophintergrund, K::Text, "DHGAufgabenListeSelection_Text", "Listen:"},
    {P::Desktophintergrund, K::Number, "DHGAufgabenListenProZeile_Value", "pro Zeile"},
    {P::Desktophintergrund, K::Number, "DHGAufgabenListenYAbstand_Value", "y-Abstand:"},

    {P::Wecker, K::Number, "WeckerMinuten_Value", "Minuten im Voraus an die heutigen Termine erinnern"},
    {P::Wecker, K::Check, "ShowN_Down", "ohne Kategorie"},
    {P::Wecker, K::Check, "ShowR_Down", "Kategorie 1"},
    {P::Wecker, K::Check, "ShowG_Down", "Kategorie 2"},
    {P::Wecker, K::Check, "ShowB_Down", "Kategorie 3"},
    {P::Wecker, K::Check, "ShowY_Down", "Kategorie 4"},
    {P::Wecker, K::Check, "ShowST_Down", "Serientermine"},
    {P::Wecker, K::Check, "WeckerZumGenauenTermin_Checked", "zum genauen Terminzeitpunkt auch erinnern"},
    {P::Wecker, K::Check, "KlingelbisKlick_Checked", "minütlich klingeln bis Meldung weggeklickt wird"},
    {P::Wecker, K::Check, "DoAkustikBeepPCSpeaker_Checked", "akustische Erinnerung auch über PC-Speaker"},

    {P::Synchronisation, K::Text, "ServerURL_Text", "Zugriffsschlüssel des Kontos:"},
    {P::Synchronisation, K::Text, "Benutzername_Text", "Benutzername:"},
    {P::Synchronisation, K::Text, "SyncServer_Text", "Server (Name oder Name:Port):"},
    {P::Synchronisation, K::Check, "useSSL_Checked", "Verschlüsselte Übertragung HTTPS nutzen (empfohlen!)"},

    {P::Wartung, K::Number, "DelTermineAlter_Value", "Termine, die älter als"},
    {P::Wartung, K::Check, "AutoBackupActive_Checked", "aktivieren:"},
    {P::Wartung, K::Number, "AutoBackupEveryXDays_Value", "Alle"},
    {P::Wartung, K::Text, "autobackupPath_Text", "Sicherungsordner:"},

    {P::Debug, K::Check, "LogServer_Checked",
     "LogServer (Kommunikation mit dem Server aufzeichnen (für die Fehlersuche)"},
    {P::Debug, K::Check, "ActivateProxy_Checked", "Proxy aktivieren"},
    {P::Debug, K::Text, "ProxyServer_Text", "Server:"},
    {P::Debug, K::Text, "ProxyPort_Text", "Port:"},
    {P::Debug, K::Text, "ProxyUsername_Text", "Benutzer:"},
};
} // namespace

std::span<const SettingControl> settingControls() { return kControls; }

QString shownMonthsLabel(int months) { return QStringLiteral("Anzeigebereich: %1 Monate").arg(months); }

// Only exactly 1 takes the singular; 0 gives "0 Tage im Voraus anzeigen".
QString daysAheadLabel(int days) {
    return days == 1 ? QStringLiteral("1 Tag im Voraus anzeigen")
                     : QStringLiteral("%1 Tage im Voraus anzeigen").arg(days);
}

// The position carries the meaning: 0 to 3 are the starts of the seasons, 4 to 7 the moon phases
// beginning with the full moon. Inserting or sorting would pair names with the wrong flags.
QStringList specialDayNames() {
    return {QStringLiteral("Frühlingsanfang"), QStringLiteral("Sommeranfang"),
            QStringLiteral("Herbstanfang"),    QStringLiteral("Winteranfang"),
            QStringLiteral("Vollmond"),        QStringLiteral("Letztes Viertel"),
            QStringLiteral("Neumond"),         QStringLiteral("Erstes Viertel")};
}

// Each word completes "bei Maus am ... Rand öffnen", hence the inflected forms. Position 0 is
// left, 1 right, 2 top and 3 bottom.
QStringList mouseEdgeNames() {
    return {QStringLiteral("linken"), QStringLiteral("rechten"), QStringLiteral("oberen"),
            QStringLiteral("unteren")};
}

// Text made only of spaces counts as missing, so a user name of two spaces gives false even with
// both flags true. The passwords come in as yes or no; their content plays no part here.
bool syncAccountComplete(const QString& accessKey, const QString& user, bool accountPassword,
                         bool dataPassword) {
    return !accessKey.trimmed().isEmpty() && !user.trimmed().isEmpty() && accountPassword && dataPassword;
}

// Switching off touches only this flag, so both modes can be off, but switching on through either
// function never leaves both on. As alwaysCloseEnabled() reads SilentMode_Checked, switching this
// mode on also disables "und sonst auch", whose own key keeps its value.
void switchHideMode(Form3Settings& s, bool on) {
    s.HideMode_Checked = on;
    if (on) s.SilentMode_Checked = false;
}

// With HideMode_Checked on, a call with true leaves just SilentMode_Checked set, while a call with
// false leaves HideMode_Checked on.
void switchSilentMode(Form3Settings& s, bool on) {
    s.SilentMode_Checked = on;
    if (on) s.HideMode_Checked = false;
}

} // namespace zf
