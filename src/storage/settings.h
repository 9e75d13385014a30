#pragma once
// The settings record of settings41.ini: one plain struct per window section, each field named exactly as its
// key. One table (settingsTable) lists every key with section, type and default; it drives reading, writing,
// access by name and the shipped settings.def.
#include "core/holidays.h"
#include "core/result.h"
#include "storage/atomicfile.h"
#include "storage/ini.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace zf {

// A stored font, kept as the subsection "<window>\<key>" with the keys Name, Size, Color, CharSet, Style.
struct FontSetting {
    static constexpr int kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8;

    QString Name = QStringLiteral("Tahoma");
    int Size = 8;    // points
    int Color = 0;   // 0x00BBGGRR
    int CharSet = 1; // Windows character set number; 1 = default
    int Style = 0;   // kBold | kItalic | kUnderline | kStrikeOut

    bool bold() const { return Style & kBold; }
    bool italic() const { return Style & kItalic; }
    bool underline() const { return Style & kUnderline; }
    bool strikeOut() const { return Style & kStrikeOut; }
    friend bool operator==(const FontSetting&, const FontSetting&) = default;
};

// Position, size and state of a window. Which of the keys a window stores is in the table: Form1 keeps no
// WindowState (ToolButton8_Tag holds "maximised"), Form9 no size.
struct WindowPlacement {
    // Never stored by the window yet: the window keeps its own place or size.
    static constexpr int kUnset = -32000;
    static constexpr int kNormal = 0, kMinimized = 1, kMaximized = 2;

    int Left = kUnset;
    int Top = kUnset;
    int Width = kUnset;
    int Height = kUnset;
    int WindowState = kNormal;

    bool hasPosition() const { return Left != kUnset && Top != kUnset; }
    bool hasSize() const { return Width > 0 && Height > 0; }
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// Main window.
struct Form1Settings {
    WindowPlacement Placement;
    int Panel1_Width = 238;
    bool ShowN_Down = true;
    bool ShowR_Down = true;
    bool ShowG_Down = true;
    bool ShowB_Down = true;
    bool ShowY_Down = true;
    bool ShowST_Down = true;
    bool ShowJ_Down = true;
    bool ShowM_Down = true;
    bool WeckerActive_Down = true;
    int syncro_Interval = 60000;
    int Panel2_Tag = 80;
    int MinuetlichKlingeln_Interval = 60000;
    int DatumsPanel_Tag = 1;
    int MouseRestore_Interval = 2000;
    int ToolButton8_Tag = 0;
    FontSetting ShowJ_Font;
    FontSetting ShowST_Font;
    FontSetting ShowM_Font;
    FontSetting ToDo_Font;
    int BtnJUe_Tag = 0;
    QString MehrKat_Hint;
    int PanelDone_Height = 75;
    int PanelNotizen_Height = 85;
    int PanelTodo_Height = 398;
    QString PanelSyncStatusLabel_Hint;
    // The highest revision merged from the server, kept across runs: an entry changed locally loses its
    // revision, so the store alone can show a lower mark than was seen. -1: none kept.
    int SyncRevisionMark_Value = -1;
    QString CBDesign_Hint;
    QString PListe_Hint;
    bool BtnAufgabenSortierung_Down = false;
    friend bool operator==(const Form1Settings&, const Form1Settings&) = default;
};

// Settings window: the program-wide settings.
struct Form3Settings {
    WindowPlacement Placement;
    int AnzeigeMonate_Value = 10;
    int HeuteYOffset_Value = 3;
    bool BulletforNormalT_Checked = false;
    bool BulletforSpecialT_Checked = false;
    bool ModifyFontColor_Checked = true;
    bool ShowMonatsnamen_Checked = false;
    bool ShowTagesnummern_Checked = false;
    bool ShowKWNummern_Checked = true;
    bool ShowJahresZahlen_Checked = true;
    bool TermineSortieren_Checked = true;
    int TermineSortieren_Tag = 0;
    bool ErledigteTermineDurchstreichen_Checked = false;
    bool ErledigteTermineGrau_Checked = false;
    bool ErledigteTermineAusblenden_Checked = false;
    bool startminimized_Checked = false;
    bool MinimizeOnClose_Checked = false;
    bool DoMouseRestore_Checked = false;
    int welcherRand_ItemIndex = 0;
    bool Meldung_Checked = false;
    bool ShowBallon_Checked = true;
    bool sound_Checked = false;
    int AnzTageErinnern_Position = 1;
    bool NurEinmalTermineZeigen_Checked = false;
    int NurEinmalTermineZeigen_Tag = 0;
    bool HideMode_Checked = false;
    bool SilentMode_Checked = false;
    bool SilentModeAlwaysClose_Checked = false;
    int WeckerMinuten_Value = 15;
    bool WeckerZumGenauenTermin_Checked = true;
    bool KlingelbisKlick_Checked = false;
    bool DoAkustikBeepPCSpeaker_Checked = false;
    bool ShowN_Down = true;
    bool ShowR_Down = true;
    bool ShowG_Down = true;
    bool ShowB_Down = true;
    bool ShowY_Down = true;
    bool ShowST_Down = true;
    int FeiertagLand_Tag = 0;
    int FeiertagBundesland_Tag = 0;
    QString AndereSpezielleTageLabel_Hint = QStringLiteral("00000000");
    QString AdditionalFT_Hint;
    bool DHGonMinimizing_Checked = false;
    int DHGPosiX_Value = 10;
    int DHGPosiY_Value = 10;
    int DHGBreite_Value = 400;
    int DHGDays_Value = 15;
    int DHGAlpha_Value = 100;
    bool DHGVerlaufX_Checked = false;
    bool DHGVerlaufY_Checked = true;
    int HeuteYOffsetDHG_Value = 3;
    bool DHGonClose_Checked = false;
    bool DHGClearOnClose_Checked = true;
    bool TodoOnDHG_Checked = false;
    int DHGNotizenPosiX_Value = 550;
    int DHGNotizenPosiY_Value = 10;
    int DHGNotizenPosiB_Value = 200;
    bool AufgabenOnDHG_Checked = false;
    int DHGAufgabenPosiX_Value = 800;
    int DHGAufgabenPosiY_Value = 10;
    int DHGAufgabenPosiB_Value = 200;
    QString DHGAufgabenListeSelection_Text;
    int DHGAufgabenListenProZeile_Value = 5;
    int DHGAufgabenListenYAbstand_Value = 300;
    int Image1_Tag = 100;
    QString Panel6_Hint;
    bool AutoBackupActive_Checked = true;
    int AutoBackupEveryXDays_Value = 7;
    int AutoBackupLastBackup_Tag = 0;
    QString AutoBackupLastBackup_Caption = QStringLiteral("01.01.2000");
    QString autobackupPath_Text = QStringLiteral("$data$\\Sicherungen");
    int DelTermineAlter_Value = 48;
    bool SynchronisationAktiv_Checked = false;
    QString ServerURL_Text;
    bool useSSL_Checked = true;
    QString Benutzername_Text;
    QString Benutzerpasswort_Hint; // enciphered, hex
    QString Datenpasswort_Hint;    // enciphered, hex
    bool LogServer_Checked = false;
    bool ActivateProxy_Checked = false;
    QString ProxyServer_Text = QStringLiteral("ProxyServer");
    QString ProxyPort_Text = QStringLiteral("ProxyPort");
    QString ProxyUsername_Text = QStringLiteral("ProxyUsername");
    QString ProxyPasswort_Text; // enciphered, hex
    // The synchronisation's configuration: the server host (with an optional ":port"), the cipher salt, the
    // hash salt every client of an account and the server share, the pass phrases of the stored passwords.
    // The shipped pass phrases are the same on every machine: they still open files of earlier versions, and
    // the first password sealed into the file replaces them by random ones of this file.
    QString SyncServer_Text = QStringLiteral("sync.zeitfalter.de");
    QString SyncCipherSalt_Text = QStringLiteral("PelkTuvM");
    QString SyncHashSalt_Text = QStringLiteral("Zf6hKq2xWm");
    QString SyncKontoPassphrase_Text = QStringLiteral("4718290365");
    QString SyncDatenPassphrase_Text = QStringLiteral("8302917456");
    // The access key for which the warning about plain "http" was shown.
    QString SyncHttpWarnung_Text;
    int SyncTimeout_Value = 60000; // connect and read time-out of a request, ms
    int LBKat_Tag = 0;
    int JvPageControl1_TabIndex = 0;
    friend bool operator==(const Form3Settings&, const Form3Settings&) = default;
};

// Import/export window.
struct Form5Settings {
    WindowPlacement Placement;
    QString Begrenzung_Text = QStringLiteral("\"");
    QString Trennung_Text = QStringLiteral(";");
    bool HeaderinFirstLine_Checked = true;
    friend bool operator==(const Form5Settings&, const Form5Settings&) = default;
};

// Help window.
struct Form6Settings {
    WindowPlacement Placement;
    int PageControl1_TabIndex = 0;
    friend bool operator==(const Form6Settings&, const Form6Settings&) = default;
};

// Print window.
struct Form9Settings {
    WindowPlacement Placement;
    int wieDrucken_ItemIndex = 0;
    int Ausrichtung_ItemIndex = 0;
    bool graustufen_Checked = false;
    bool MoFrohneColor_Checked = false;
    bool SaSoohneColor_Checked = false;
    int TB_Position = 100;
    bool PrintTagesNotizen_Checked = false;
    bool printTodo_Checked = false;
    bool PrintAufgaben_Checked = false;
    int PanelImg_Left = 20;
    int PanelImg_Top = 25;
    int PanelNotizen_Left = 96;
    int PanelNotizen_Top = 22;
    int PanelNotizen_Width = 75;
    int PanelNotizen_Height = 60;
    int PanelToDo_Left = 21;
    int PanelToDo_Top = 103;
    int PanelToDo_Width = 69;
    int PanelToDo_Height = 69;
    int PanelAufgaben_Left = 102;
    int PanelAufgaben_Top = 103;
    int PanelAufgaben_Width = 69;
    int PanelAufgaben_Height = 69;
    int TextOutFontSize_Value = 10;
    friend bool operator==(const Form9Settings&, const Form9Settings&) = default;
};

// Search window.
struct Form12Settings {
    WindowPlacement Placement;
    bool SUppercase_Checked = false;
    bool STN_Checked = true;
    bool ST_Checked = true;
    bool SST_Checked = true;
    bool SMT_Checked = true;
    bool SJT_Checked = true;
    bool SFT_Checked = true;
    friend bool operator==(const Form12Settings&, const Form12Settings&) = default;
};

// Entry editor.
struct TerminFormSettings {
    WindowPlacement Placement;
    int t_checkable_Tag = 0;
    friend bool operator==(const TerminFormSettings&, const TerminFormSettings&) = default;
};

// Go to date, day notes, data content/restore, year overview: placement only.
struct PlacementOnlySettings {
    WindowPlacement Placement;
    friend bool operator==(const PlacementOnlySettings&, const PlacementOnlySettings&) = default;
};

struct SettingsRecord {
    Form1Settings Form1;
    Form3Settings Form3;
    PlacementOnlySettings Form4;
    Form5Settings Form5;
    Form6Settings Form6;
    PlacementOnlySettings Form7;
    Form9Settings Form9;
    PlacementOnlySettings Form11;
    Form12Settings Form12;
    PlacementOnlySettings FormJahresUebersicht;
    TerminFormSettings TerminForm;
    friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

// ------------------------------------------------------------------------------------------------ the table

enum class SettingsSection {
    Form1,
    Form3,
    Form4,
    Form5,
    Form6,
    Form7,
    Form9,
    Form11,
    Form12,
    FormJahresUebersicht,
    TerminForm
};

// In file order.
std::span<const SettingsSection> allSettingsSections();
QString sectionName(SettingsSection s);
std::optional<SettingsSection> sectionFromName(const QString& name); // without regard to case

enum class SettingType { Int, Bool, Text };
using SettingField = std::variant<int*, bool*, QString*>;

struct SettingDef {
    SettingsSection section;
    const char* subsection; // nullptr, or the font key: the INI section is "<section>\<subsection>"
    const char* key;
    SettingType type;
    const char* defaultText; // as written in the file, UTF-8
    // nullptr for FormVersion, which has no field and is always written as 0.
    SettingField (*field)(SettingsRecord&);
    // Integers: the values the program can use. Others read as not convertible, so that a damaged file
    // never reaches a window or a loop with a count it cannot handle.
    int minValue = std::numeric_limits<int>::min();
    int maxValue = std::numeric_limits<int>::max();

    QString iniSection() const;
    QString keyName() const { return QString::fromLatin1(key); }
    QString defaultValue() const { return QString::fromUtf8(defaultText); }
    bool isFormVersion() const { return field == nullptr; }
    bool inRange(int v) const { return v >= minValue && v <= maxValue; }
};

// Every key of settings41.ini, in file order.
std::span<const SettingDef> settingsTable();
// By INI section ("Form1", "Form1\ToDo_Font") and key, without regard to case; nullptr when unknown.
const SettingDef* findSetting(const QString& iniSection, const QString& key);

// Booleans: TRUE/YES/Y and FALSE/NO/N, in any case, blanks around ignored; anything else is no boolean.
std::optional<bool> parseSettingBool(QStringView text);
// Decimal integers with optional sign, blanks around ignored.
std::optional<int> parseSettingInt(QStringView text);

// The value as written to the file: decimal, TRUE/FALSE, or the text.
QString settingText(const SettingDef& def, const SettingsRecord& rec);
// Converts and stores; false (record unchanged) when the text does not convert or an integer lies outside
// the key's range.
bool setSettingText(const SettingDef& def, SettingsRecord& rec, const QString& text);

// By name, for the command line. Errors are German.
Result<QString> getSetting(const SettingsRecord& rec, const QString& iniSection, const QString& key);
Status setSetting(SettingsRecord& rec, const QString& iniSection, const QString& key, const QString& text);

// A window's values, its font subsections included. Missing keys and values that do not convert keep the
// value the record has (its default at first).
void readSettingsSection(const IniDocument& doc, SettingsSection s, SettingsRecord& rec);
void writeSettingsSection(IniDocument& doc, SettingsSection s, const SettingsRecord& rec);
void readAllSettings(const IniDocument& doc, SettingsRecord& rec);
// Every section in table order.
IniDocument settingsDocument(const SettingsRecord& rec);
// The content of the shipped settings.def: the defaults of the table, with the main design chosen.
QString settingsDefText();

// ---------------------------------------------------------------------------------------- the settings check

// Sections in the order start-up reads them.
std::span<const SettingsSection> formVersionCheckSections();
// Sum of FormVersion (missing or not a number: -1) over the eleven sections.
int formVersionSum(const IniDocument& doc);
// A missing file sums to -11. An unreadable file is an error.
Result<int> formVersionSum(const QString& settingsPath);
inline bool settingsDamaged(int formVersionSum) { return formVersionSum != 0; }

// ------------------------------------------------------------------------------------------- the store

// settings41.ini with the record's moments: read a window's section, write it at once.
class SettingsStore {
public:
    // The file holds the account's stored passwords: like every file the program writes, only its owner
    // may read it.
    explicit SettingsStore(QString path) : file_(std::move(path)) {}

    const QString& path() const { return file_.path(); }
    IniFile& file() { return file_; }

    // Reloads when the file changed on disk, then applies the section.
    Status read(SettingsSection s, SettingsRecord& rec);
    Status readAll(SettingsRecord& rec);
    // Writes the section (keys of other programs or versions stay) and flushes the file.
    Status write(SettingsSection s, const SettingsRecord& rec, const WriteOptions& opt = {});
    Status writeAll(const SettingsRecord& rec, const WriteOptions& opt = {});

    // The value the program would use: the file's when it converts, else the default.
    Result<QString> get(const QString& iniSection, const QString& key);
    // Converts (a value that does not convert is an error) and writes just that key.
    Status set(const QString& iniSection, const QString& key, const QString& text,
               const WriteOptions& opt = {});

    // A damaged file that must stay as it is: every write is refused with `reason` from now on.
    void keepUntouched(QString reason) { untouchedReason_ = std::move(reason); }
    bool keptUntouched() const { return !untouchedReason_.isEmpty(); }

private:
    IniFile file_;
    QString untouchedReason_;
};

// ------------------------------------------------------------------------------------------ window hooks

// Main window, before its values are written.
struct MainWindowWriteState {
    std::vector<bool> moreCategoriesChecked; // items of the more-categories menu, in order
    int keptLeft = 0;                        // the real left edge while the window is parked at x = 9999
    int starSignColumnWidth = 80;
    bool maximised = false;
    int yearOverviewFirstMonth = 0; // year * 12 + month - 1
};
inline constexpr int kParkedLeft = 9999;
void mainWindowBeforeWrite(Form1Settings& s, const MainWindowWriteState& st);

// Main window, after its values are read.
struct MainWindowReadState {
    int starSignColumnWidth = 80;
    bool maximised = false;
    std::optional<int> yearOverviewFirstMonth; // only when BtnJUe_Tag > 0
};
MainWindowReadState mainWindowAfterRead(const Form1Settings& s);

// Settings window, before its values are read: the holiday choices found in the data directory.
inline QString noHolidaysItem() { return QStringLiteral("_   - keine -"); }
// Case-insensitive, accents ignored at first, punctuation before digits before letters.
bool holidayCountryLess(const QString& a, const QString& b);
// Base names of the "*.hol" files (additional.hol left out) and "_   - keine -", sorted: the latter is item
// 0.
QStringList holidayCountryList(const QString& dataDir);
// The states of <dataDir>/<country>.hol: heading cells of columns 5.. when the table has more than five
// columns and at least one day row; else none.
QStringList holidayRegionList(const QString& dataDir, const QString& country);
// First cells of the day rows of additional.hol, under the same condition.
QStringList optionalDayList(const QString& dataDir);

struct HolidayChoices {
    QStringList countries;
    QStringList optionalDays;
};
HolidayChoices settingsWindowBeforeRead(const QString& dataDir);

// The [Form3] keys of the stored passwords and of their pass phrases. The cipher and hash salts are not among
// them: every installation of an account needs those.
const QStringList& storedSecretKeys();

// Deciphers a stored hex text under a pass phrase; supplied by the sync cipher.
using PasswordDecipher = std::function<QString(const QString& hex, const QString& passPhrase)>;
// Enciphers a clear text under a pass phrase into hex; supplied by the sync cipher.
using PasswordEncipher = std::function<QString(const QString& clear, const QString& passPhrase)>;

// The two pass phrases are configuration values of the program, handed in by the caller.
struct PassPhrases {
    QString account; // also for the proxy password
    QString data;
};

struct Passwords {
    std::optional<QString> account; // nullopt: not set (field without stars, button "setzen")
    std::optional<QString> data;
    std::optional<QString> proxy;
};
Passwords decipherPasswords(const Form3Settings& s, const PasswordDecipher& decipher,
                            const PassPhrases& phrases);

// Settings window, after its values are read.
struct HolidayState {
    int countryIndex = 0; // -1 none
    QStringList regions;
    int regionIndex = -1;          // -1 none
    std::vector<bool> specialDays; // eight
    std::vector<bool> optionalDays;
    HolidaySettings holidays; // for the core
};
inline constexpr int kSpecialDayCount = 8;
// "0"/"1" text to `count` flags, by position as far as both reach; the rest off.
std::vector<bool> flagsFromText(const QString& text, int count);
QString flagsToText(const std::vector<bool>& flags);
// Which country and state the stored positions select, and the holiday source for the core.
HolidayState holidayStateFromSettings(const Form3Settings& s, const HolidayChoices& choices,
                                      const QString& dataDir);
// The core's holiday source for a chosen country (empty file name when <dataDir>/<country>.hol is missing).
HolidaySettings holidaySettingsFor(const QString& dataDir, const QString& country, int region,
                                   const std::vector<bool>& optionalDays,
                                   const std::vector<bool>& specialDays);

struct SettingsWindowReadState {
    HolidayState holidays;
    Passwords passwords;
};
SettingsWindowReadState settingsWindowAfterRead(const Form3Settings& s, const HolidayChoices& choices,
                                                const QString& dataDir, const PasswordDecipher& decipher,
                                                const PassPhrases& phrases);

// Settings window, before its values are written.
struct SettingsWindowWriteState {
    std::vector<bool> specialDays;
    std::vector<bool> optionalDays;
    int countryIndex = -1;
    int regionIndex = -1;
    // The proxy password typed in the field; enciphered on write. nullopt: leave the stored value.
    std::optional<QString> proxyPassword;
};
// Without an encipher the proxy password is left as stored: it never reaches the file in clear.
void settingsWindowBeforeWrite(Form3Settings& s, const SettingsWindowWriteState& st,
                               const PasswordEncipher& encipher, const PassPhrases& phrases);

// The password buttons: the stored value becomes the enciphered hex text of what was typed. Without an
// encipher nothing is stored (an error), so a password never reaches the file in clear.
Status storeAccountPassword(Form3Settings& s, const QString& clear, const PasswordEncipher& encipher,
                            const PassPhrases& phrases);
Status storeDataPassword(Form3Settings& s, const QString& clear, const PasswordEncipher& encipher,
                         const PassPhrases& phrases);

} // namespace zf
