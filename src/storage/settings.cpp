/*
 * Maps the fields of a SettingsRecord to the keys of the settings ini file through one table,
 * whose rows give section, key, type, default text, range and an accessor to the field. Reading
 * and writing both walk that table, so a new setting needs a field and a row rather than code of
 * its own. The store refreshes the file before a read and turns writes down while it is to stay
 * untouched. The remaining functions translate between stored fields and what the windows work
 * with: flags, list positions, holiday choices and enciphered passwords. They change records only;
 * writing the file is a separate step.
 */
#include "storage/settings.h"

#include "core/datetime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace zf {

namespace {

// The sections that reading or writing a whole record goes through, in the order a new document
// receives them. A section that has rows in the table but is missing here would be skipped by
// readAll and writeAll, and sectionFromName would not find it.
constexpr std::array kSections = {SettingsSection::Form1,     SettingsSection::Form3,
                                  SettingsSection::Form4,     SettingsSection::Form5,
                                  SettingsSection::Form6,     SettingsSection::Form7,
                                  SettingsSection::Form9,     SettingsSection::Form11,
                                  SettingsSection::Form12,    SettingsSection::FormJahresUebersicht,
                                  SettingsSection::TerminForm};

// The same eleven sections in another order. The order does not change the sum in formVersionSum,
// but each section has to be listed once, since that sum takes one number from each.
constexpr std::array kCheckOrder = {SettingsSection::Form1,     SettingsSection::Form11,
                                    SettingsSection::Form9,     SettingsSection::Form7,
                                    SettingsSection::Form6,     SettingsSection::Form5,
                                    SettingsSection::Form4,     SettingsSection::Form3,
                                    SettingsSection::Form12,    SettingsSection::FormJahresUebersicht,
                                    SettingsSection::TerminForm};

// Ranges of the integer keys. Positions may be negative on desktops with several screens; -32000 is "never
// placed". Pixel sizes and intervals have generous bounds that keep every sum and product within int.
constexpr int kMaxPlacement = 32000;
constexpr int kMaxPixels = 10000;
constexpr int kMaxWallpaperPixels = 20000;
constexpr int kMaxPagePixels = 1000;     // boxes on the 210 x 297 page model
constexpr int kMaxIntervalMs = 86400000; // a day
constexpr int kMaxFontSize = 500;
// The largest 24-bit value, 16777215. setSettingText refuses a font colour outside 0 to this
// bound.
constexpr int kMaxColour = 0xFFFFFF;

// The key is the field's name, so a key and its field cannot drift apart; a field of the wrong type does not
// compile. The arguments are names of sections and members, which parentheses would break.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZF_FIELD(sec, member) [](SettingsRecord& r) -> SettingField { return &r.sec.member; }
// The default is turned into text by #def, and the variable arguments supply the lower and upper
// bound. Panel1_Width with 238, 0, kMaxPixels becomes the key "Panel1_Width" with the default
// "238" and the range 0 to 10000.
#define ZF_INT(sec, member, def, ...)                                                                        \
    SettingDef {                                                                                             \
        SettingsSection::sec, nullptr, #member, SettingType::Int, #def, ZF_FIELD(sec, member), __VA_ARGS__   \
    }
// The operand of # is not macro-expanded, so the bare word TRUE becomes the text "TRUE" even where
// a platform header defines TRUE as a macro.
#define ZF_BOOL(sec, member, def)                                                                            \
    SettingDef { SettingsSection::sec, nullptr, #member, SettingType::Bool, #def, ZF_FIELD(sec, member) }
// Here the default is a string literal already and is passed on as it stands; with #def its
// quotation marks would become part of the value.
#define ZF_TEXT(sec, member, def)                                                                            \
    SettingDef { SettingsSection::sec, nullptr, #member, SettingType::Text, def, ZF_FIELD(sec, member) }
// This row has no field in the record and its accessor is null. Code must test isFormVersion()
// before it calls def.field, as settingText, setSettingText and readSettingsSection do.
#define ZF_VERSION(sec)                                                                                      \
    SettingDef { SettingsSection::sec, nullptr, "FormVersion", SettingType::Int, "0", nullptr }
// The key is the short name, such as "Left", while the field lies one level deeper in Placement.
// The range begins at kUnset, so the position of a window that was not placed yet passes the range
// check when it is read back.
#define ZF_PLACE(sec, member)                                                                                \
    SettingDef {                                                                                             \
        SettingsSection::sec, nullptr, #member, SettingType::Int, "-32000", ZF_FIELD(sec, Placement.member), \
            WindowPlacement::kUnset, kMaxPlacement                                                           \
    }
// Kept apart from ZF_PLACE because not every window stores it: Form1 leaves it out, and Form9 uses
// it together with Left and Top only.
#define ZF_STATE(sec)                                                                                        \
    SettingDef {                                                                                             \
        SettingsSection::sec, nullptr, "WindowState", SettingType::Int, "0",                                 \
            ZF_FIELD(sec, Placement.WindowState), WindowPlacement::kNormal, WindowPlacement::kMaximized      \
    }
// Expands to five rows separated by commas, so it can stand in the table like a single entry.
#define ZF_PLACE_ALL(sec)                                                                                    \
    ZF_PLACE(sec, Left), ZF_PLACE(sec, Top), ZF_PLACE(sec, Width), ZF_PLACE(sec, Height), ZF_STATE(sec)
// Five rows under a sub section named after the font, so that "Name" or "Size" may occur once for
// each font. The upper bound of Style is all four flags combined; whatever combination of them is
// set lies between 0 and that number.
#define ZF_FONT(sec, font)                                                                                   \
    SettingDef{SettingsSection::sec, #font, "Name", SettingType::Text, "Tahoma", ZF_FIELD(sec, font.Name)},  \
        SettingDef{SettingsSection::sec,     #font, "Size",      SettingType::Int, "8",                      \
                   ZF_FIELD(sec, font.Size), 1,     kMaxFontSize},                                           \
        SettingDef{SettingsSection::sec,      #font, "Color",   SettingType::Int, "0",                       \
                   ZF_FIELD(sec, font.Color), 0,     kMaxColour},                                            \
        SettingDef{SettingsSection::sec,        #font, "CharSet", SettingType::Int, "1",                     \
                   ZF_FIELD(sec, font.CharSet), 0,     255},                                                 \
        SettingDef {                                                                                         \
        SettingsSection::sec, #font, "Style", SettingType::Int, "0", ZF_FIELD(sec, font.Style), 0,           \
            FontSetting::kBold | FontSetting::kItalic | FontSetting::kUnderline | FontSetting::kStrikeOut    \
    }
// NOLINTEND(bugprone-macro-parentheses)

const SettingDef kTable[] = {
    // Main window: size and position, its maximised state lives in ToolButton8_Tag.
    ZF_VERSION(Form1),
    ZF_PLACE(Form1, Left),
    ZF_PLACE(Form1, Top),
    ZF_PLACE(Form1, Width),
    ZF_PLACE(Form1, Height),
    ZF_INT(Form1, Panel1_Width, 238, 0, kMaxPixels),
    ZF_BOOL(Form1, ShowN_Down, TRUE),
    ZF_BOOL(Form1, ShowR_Down, TRUE),
    ZF_BOOL(Form1, ShowG_Down, TRUE),
    ZF_BOOL(Form1, ShowB_Down, TRUE),
    ZF_BOOL(Form1, ShowY_Down, TRUE),
    ZF_BOOL(Form1, ShowST_Down, TRUE),
    ZF_BOOL(Form1, ShowJ_Down, TRUE),
    ZF_BOOL(Form1, ShowM_Down, TRUE),
    ZF_BOOL(Form1, WeckerActive_Down, TRUE),
    ZF_INT(Form1, syncro_Interval, 60000, 1000, kMaxIntervalMs),
    ZF_INT(Form1, Panel2_Tag, 80, 0, kMaxPixels),
    ZF_INT(Form1, MinuetlichKlingeln_Interval, 60000, 1000, kMaxIntervalMs),
    ZF_INT(Form1, DatumsPanel_Tag, 1, 1, 100),
    ZF_INT(Form1, MouseRestore_Interval, 2000, 100, kMaxIntervalMs),
    ZF_INT(Form1, ToolButton8_Tag, 0, 0, 1),
    ZF_INT(Form1, BtnJUe_Tag, 0, 0, 9999 * 12 + 11),
    ZF_TEXT(Form1, MehrKat_Hint, ""),
    ZF_INT(Form1, PanelDone_Height, 75, 0, kMaxPixels),
    ZF_INT(Form1, PanelNotizen_Height, 85, 0, kMaxPixels),
    ZF_INT(Form1, PanelTodo_Height, 398, 0, kMaxPixels),
    ZF_TEXT(Form1, PanelSyncStatusLabel_Hint, ""),
    ZF_INT(Form1, SyncRevisionMark_Value, -1, -1, 2147483647),
    ZF_TEXT(Form1, CBDesign_Hint, ""),
    ZF_TEXT(Form1, PListe_Hint, ""),
    ZF_BOOL(Form1, BtnAufgabenSortierung_Down, FALSE),
    ZF_FONT(Form1, ShowJ_Font),
    ZF_FONT(Form1, ShowST_Font),
    ZF_FONT(Form1, ShowM_Font),
    ZF_FONT(Form1, ToDo_Font),

    // Settings window.
    ZF_VERSION(Form3),
    ZF_PLACE_ALL(Form3),
    ZF_INT(Form3, AnzeigeMonate_Value, 10, 1, 240),
    ZF_INT(Form3, HeuteYOffset_Value, 3, -10000, 10000),
    ZF_BOOL(Form3, BulletforNormalT_Checked, FALSE),
    ZF_BOOL(Form3, BulletforSpecialT_Checked, FALSE),
    ZF_BOOL(Form3, ModifyFontColor_Checked, TRUE),
    ZF_BOOL(Form3, ShowMonatsnamen_Checked, FALSE),
    ZF_BOOL(Form3, ShowTagesnummern_Checked, FALSE),
    ZF_BOOL(Form3, ShowKWNummern_Checked, TRUE),
    ZF_BOOL(Form3, ShowJahresZahlen_Checked, TRUE),
    ZF_BOOL(Form3, TermineSortieren_Checked, TRUE),
    // Only zero or not counts; any number is meaningful.
    ZF_INT(Form3, TermineSortieren_Tag, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
    ZF_BOOL(Form3, ErledigteTermineDurchstreichen_Checked, FALSE),
    ZF_BOOL(Form3, ErledigteTermineGrau_Checked, FALSE),
    ZF_BOOL(Form3, ErledigteTermineAusblenden_Checked, FALSE),
    ZF_BOOL(Form3, startminimized_Checked, FALSE),
    ZF_BOOL(Form3, MinimizeOnClose_Checked, FALSE),
    ZF_BOOL(Form3, DoMouseRestore_Checked, FALSE),
    ZF_INT(Form3, welcherRand_ItemIndex, 0, 0, 3),
    ZF_BOOL(Form3, Meldung_Checked, FALSE),
    ZF_BOOL(Form3, ShowBallon_Checked, TRUE),
    ZF_BOOL(Form3, sound_Checked, FALSE),
    ZF_INT(Form3, AnzTageErinnern_Position, 1, 0, 14),
    ZF_BOOL(Form3, NurEinmalTermineZeigen_Checked, FALSE),
    ZF_INT(Form3, NurEinmalTermineZeigen_Tag, 0, kFirstCalendarDay, kLastCalendarDay),
    ZF_BOOL(Form3, HideMode_Checked, FALSE),
    ZF_BOOL(Form3, SilentMode_Checked, FALSE),
    ZF_BOOL(Form3, SilentModeAlwaysClose_Checked, FALSE),
    ZF_INT(Form3, WeckerMinuten_Value, 15, 1, 1000000),
    ZF_BOOL(Form3, WeckerZumGenauenTermin_Checked, TRUE),
    ZF_BOOL(Form3, KlingelbisKlick_Checked, FALSE),
    ZF_BOOL(Form3, DoAkustikBeepPCSpeaker_Checked, FALSE),
    ZF_BOOL(Form3, ShowN_Down, TRUE),
    ZF_BOOL(Form3, ShowR_Down, TRUE),
    ZF_BOOL(Form3, ShowG_Down, TRUE),
    ZF_BOOL(Form3, ShowB_Down, TRUE),
    ZF_BOOL(Form3, ShowY_Down, TRUE),
    ZF_BOOL(Form3, ShowST_Down, TRUE),
    ZF_INT(Form3, FeiertagLand_Tag, 0, -1, 9999),
    ZF_INT(Form3, FeiertagBundesland_Tag, 0, -1, 9999),
    ZF_TEXT(Form3, AndereSpezielleTageLabel_Hint, "00000000"),
    ZF_TEXT(Form3, AdditionalFT_Hint, ""),
    ZF_BOOL(Form3, DHGonMinimizing_Checked, FALSE),
    ZF_INT(Form3, DHGPosiX_Value, 10, 0, kMaxWallpaperPixels),
    ZF_INT(Form3, DHGPosiY_Value, 10, 0, kMaxWallpaperPixels),
    ZF_INT(Form3, DHGBreite_Value, 400, 1, kMaxWallpaperPixels),
    ZF_INT(Form3, DHGDays_Value, 15, 0, 100),
    ZF_INT(Form3, DHGAlpha_Value, 100, 1, 100),
    ZF_BOOL(Form3, DHGVerlaufX_Checked, FALSE),
    ZF_BOOL(Form3, DHGVerlaufY_Checked, TRUE),
    ZF_INT(Form3, HeuteYOffsetDHG_Value, 3, -10000, 10000),
    ZF_BOOL(Form3, DHGonClose_Checked, FALSE),
    ZF_BOOL(Form3, DHGClearOnClose_Checked, TRUE),
    ZF_BOOL(Form3, TodoOnDHG_Checked, FALSE),
    ZF_INT(Form3, DHGNotizenPosiX_Value, 550, 0, kMaxWallpaperPixels),
    ZF_INT(Form3, DHGNotizenPosiY_Value, 10, 0, kMaxWallpaperPixels),
    ZF_INT(Form3, DHGNotizenPosiB_Value, 200, 1, kMaxWallpaperPixels),
    ZF_BOOL(Form3, AufgabenOnDHG_Checked, FALSE),
    ZF_INT(Form3, DHGAufgabenPosiX_Value, 800, 0, kMaxWallpaperPixels),
    ZF_INT(Form3, DHGAufgabenPosiY_Value, 10, 0, kMaxWallpaperPixels),
    ZF_INT(Form3, DHGAufgabenPosiB_Value, 200, 1, kMaxWallpaperPixels),
    ZF_TEXT(Form3, DHGAufgabenListeSelection_Text, ""),
    ZF_INT(Form3, DHGAufgabenListenProZeile_Value, 5, 1, 100),
    ZF_INT(Form3, DHGAufgabenListenYAbstand_Value, 300, 0, kMaxWallpaperPixels),
    ZF_INT(Form3, Image1_Tag, 100, 1, 100),
    ZF_TEXT(Form3, Panel6_Hint, ""),
    ZF_BOOL(Form3, AutoBackupActive_Checked, TRUE),
    ZF_INT(Form3, AutoBackupEveryXDays_Value, 7, 1, 9999),
    ZF_INT(Form3, AutoBackupLastBackup_Tag, 0, kFirstCalendarDay, kLastCalendarDay),
    ZF_TEXT(Form3, AutoBackupLastBackup_Caption, "01.01.2000"),
    ZF_TEXT(Form3, autobackupPath_Text, "$data$\\Sicherungen"),
    ZF_INT(Form3, DelTermineAlter_Value, 48, 1, 3000),
    ZF_BOOL(Form3, SynchronisationAktiv_Checked, FALSE),
    ZF_TEXT(Form3, ServerURL_Text, ""),
    ZF_BOOL(Form3, useSSL_Checked, TRUE),
    ZF_TEXT(Form3, Benutzername_Text, ""),
    ZF_TEXT(Form3, Benutzerpasswort_Hint, ""),
    ZF_TEXT(Form3, Datenpasswort_Hint, ""),
    ZF_BOOL(Form3, LogServer_Checked, FALSE),
    ZF_BOOL(Form3, ActivateProxy_Checked, FALSE),
    ZF_TEXT(Form3, ProxyServer_Text, "ProxyServer"),
    ZF_TEXT(Form3, ProxyPort_Text, "ProxyPort"),
    ZF_TEXT(Form3, ProxyUsername_Text, "ProxyUsername"),
    ZF_TEXT(Form3, ProxyPasswort_Text, ""),
    ZF_TEXT(Form3, SyncServer_Text, "sync.zeitfalter.de"),
    ZF_TEXT(Form3, SyncCipherSalt_Text, "PelkTuvM"),
    ZF_TEXT(Form3, SyncHashSalt_Text, "Zf6hKq2xWm"),
    ZF_TEXT(Form3, SyncKontoPassphrase_Text, "4718290365"),
    ZF_TEXT(Form3, SyncDatenPassphrase_Text, "8302917456"),
    ZF_TEXT(Form3, SyncHttpWarnung_Text, ""),
    ZF_INT(Form3, SyncTimeout_Value, 60000, 1, 3600000),
    ZF_INT(Form3, LBKat_Tag, 0, 0, 9999),
    ZF_INT(Form3, JvPageControl1_TabIndex, 0, 0, 8),

    // Go to date.
    ZF_VERSION(Form4),
    ZF_PLACE_ALL(Form4),

    // Import/export.
    ZF_VERSION(Form5),
    ZF_PLACE_ALL(Form5),
    ZF_TEXT(Form5, Begrenzung_Text, "\""),
    ZF_TEXT(Form5, Trennung_Text, ";"),
    ZF_BOOL(Form5, HeaderinFirstLine_Checked, TRUE),

    // Help.
    ZF_VERSION(Form6),
    ZF_PLACE_ALL(Form6),
    ZF_INT(Form6, PageControl1_TabIndex, 0, 0, 99),

    // Day notes.
    ZF_VERSION(Form7),
    ZF_PLACE_ALL(Form7),

    // Printing: position and state, no size.
    ZF_VERSION(Form9),
    ZF_PLACE(Form9, Left),
    ZF_PLACE(Form9, Top),
    ZF_STATE(Form9),
    ZF_INT(Form9, wieDrucken_ItemIndex, 0, 0, 1),
    ZF_INT(Form9, Ausrichtung_ItemIndex, 0, 0, 1),
    ZF_BOOL(Form9, graustufen_Checked, FALSE),
    ZF_BOOL(Form9, MoFrohneColor_Checked, FALSE),
    ZF_BOOL(Form9, SaSoohneColor_Checked, FALSE),
    ZF_INT(Form9, TB_Position, 100, 10, 100),
    ZF_BOOL(Form9, PrintTagesNotizen_Checked, FALSE),
    ZF_BOOL(Form9, printTodo_Checked, FALSE),
    ZF_BOOL(Form9, PrintAufgaben_Checked, FALSE),
    ZF_INT(Form9, PanelImg_Left, 20, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelImg_Top, 25, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelNotizen_Left, 96, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelNotizen_Top, 22, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelNotizen_Width, 75, 0, kMaxPagePixels),
    ZF_INT(Form9, PanelNotizen_Height, 60, 0, kMaxPagePixels),
    ZF_INT(Form9, PanelToDo_Left, 21, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelToDo_Top, 103, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelToDo_Width, 69, 0, kMaxPagePixels),
    ZF_INT(Form9, PanelToDo_Height, 69, 0, kMaxPagePixels),
    ZF_INT(Form9, PanelAufgaben_Left, 102, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelAufgaben_Top, 103, -kMaxPagePixels, kMaxPagePixels),
    ZF_INT(Form9, PanelAufgaben_Width, 69, 0, kMaxPagePixels),
    ZF_INT(Form9, PanelAufgaben_Height, 69, 0, kMaxPagePixels),
    ZF_INT(Form9, TextOutFontSize_Value, 10, 1, kMaxFontSize),

    // Data content and restore.
    ZF_VERSION(Form11),
    ZF_PLACE_ALL(Form11),

    // Search.
    ZF_VERSION(Form12),
    ZF_PLACE_ALL(Form12),
    ZF_BOOL(Form12, SUppercase_Checked, FALSE),
    ZF_BOOL(Form12, STN_Checked, TRUE),
    ZF_BOOL(Form12, ST_Checked, TRUE),
    ZF_BOOL(Form12, SST_Checked, TRUE),
    ZF_BOOL(Form12, SMT_Checked, TRUE),
    ZF_BOOL(Form12, SJT_Checked, TRUE),
    ZF_BOOL(Form12, SFT_Checked, TRUE),

    // Year overview.
    ZF_VERSION(FormJahresUebersicht),
    ZF_PLACE_ALL(FormJahresUebersicht),

    // Entry editor.
    ZF_VERSION(TerminForm),
    ZF_PLACE_ALL(TerminForm),
    ZF_INT(TerminForm, t_checkable_Tag, 0, 0, 1),
};

#undef ZF_FIELD
#undef ZF_INT
#undef ZF_BOOL
#undef ZF_TEXT
#undef ZF_VERSION
#undef ZF_PLACE
#undef ZF_STATE
#undef ZF_PLACE_ALL
#undef ZF_FONT

// The accessors take a changeable record, hence the const_cast. Writing through the result would
// alter a record the caller handed over as const; setSettingText therefore gets its field from
// def.field directly.
SettingField fieldOf(const SettingDef& def, const SettingsRecord& rec) {
    // Only read through; the table's accessors are shared by reading and writing.
    return def.field(const_cast<SettingsRecord&>(rec));
}

// The wording goes into the "erwartet" part of the message that setSetting gives for a value it
// cannot read.
QString typeName(SettingType t) {
    switch (t) {
    case SettingType::Int: return QStringLiteral("ganze Zahl");
    case SettingType::Bool: return QStringLiteral("TRUE oder FALSE");
    case SettingType::Text: return QStringLiteral("Text");
    }
    return {};
}

} // namespace

// The spans here and in settingsTable point at arrays that live as long as the program, so callers
// may keep them.
std::span<const SettingsSection> allSettingsSections() { return kSections; }
std::span<const SettingsSection> formVersionCheckSections() { return kCheckOrder; }

// These names are the headings in the ini file. Changing one cuts off the values that existing
// files hold under the old heading. A new section needs a case here and an entry in both kSections
// and kCheckOrder.
QString sectionName(SettingsSection s) {
    switch (s) {
    case SettingsSection::Form1: return QStringLiteral("Form1");
    case SettingsSection::Form3: return QStringLiteral("Form3");
    case SettingsSection::Form4: return QStringLiteral("Form4");
    case SettingsSection::Form5: return QStringLiteral("Form5");
    case SettingsSection::Form6: return QStringLiteral("Form6");
    case SettingsSection::Form7: return QStringLiteral("Form7");
    case SettingsSection::Form9: return QStringLiteral("Form9");
    case SettingsSection::Form11: return QStringLiteral("Form11");
    case SettingsSection::Form12: return QStringLiteral("Form12");
    case SettingsSection::FormJahresUebersicht: return QStringLiteral("FormJahresUebersicht");
    case SettingsSection::TerminForm: return QStringLiteral("TerminForm");
    }
    // Reached only by a value that is none of the enumerators. The switch has no default label, so
    // a compiler can warn when a new section lacks its case.
    return {};
}

std::optional<SettingsSection> sectionFromName(const QString& name) {
    for (SettingsSection s : kSections)
        if (sectionName(s).compare(name, Qt::CaseInsensitive) == 0) return s;
    return std::nullopt;
}

// The heading of a row in the file: "Form3" for a plain row, "Form1\ShowJ_Font" with a single
// backslash for a font row of Form1.
QString SettingDef::iniSection() const {
    if (!subsection) return sectionName(section);
    return sectionName(section) + u'\\' + QString::fromLatin1(subsection);
}

std::span<const SettingDef> settingsTable() { return kTable; }

const SettingDef* findSetting(const QString& iniSection, const QString& key) {
    for (const SettingDef& d : kTable)
        if (d.iniSection().compare(iniSection, Qt::CaseInsensitive) == 0 &&
            d.keyName().compare(key, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// Accepts three words for each answer, in either case and with blanks around them. Anything else,
// "1" and "0" included, is nullopt, which lets callers tell an unreadable value from FALSE.
std::optional<bool> parseSettingBool(QStringView text) {
    const QStringView t = text.trimmed();
    for (const char* yes : {"TRUE", "YES", "Y"})
        if (t.compare(QLatin1StringView(yes), Qt::CaseInsensitive) == 0) return true;
    for (const char* no : {"FALSE", "NO", "N"})
        if (t.compare(QLatin1StringView(no), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

// Gives nullopt for empty text, for text that is not wholly a number and for a number that does
// not fit an int, such as 2147483648. The range of the particular setting is not checked here but
// by the callers through inRange.
std::optional<int> parseSettingInt(QStringView text) {
    bool ok = false;
    // The fixed base 10 keeps prefixes from having a meaning: "010" reads as 10 and "0x10" fails.
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// The text form of one field, as it goes into the file and to callers of getSetting.
QString settingText(const SettingDef& def, const SettingsRecord& rec) {
    // Must come before fieldOf, since a FormVersion row has no accessor to call. The constant "0"
    // is also what makes a completely written file pass formVersionSum.
    if (def.isFormVersion()) return QStringLiteral("0");
    const SettingField f = fieldOf(def, rec);
    // The variant holds a pointer into the record and get_if returns a pointer to that pointer, so
    // it takes two dereferences to reach the value.
    if (auto* i = std::get_if<int*>(&f)) return QString::number(**i);
    if (auto* b = std::get_if<bool*>(&f)) return **b ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return *std::get<QString*>(f);
}

// Stores text in the row's field only when it can be read as the row's type and, for a number,
// lies in the row's range. False means the record is unchanged: DHGAlpha_Value takes "100" but
// refuses "0", as its range is 1 to 100.
bool setSettingText(const SettingDef& def, SettingsRecord& rec, const QString& text) {
    if (def.isFormVersion()) return false;
    const SettingField f = def.field(rec);
    if (auto* i = std::get_if<int*>(&f)) {
        const auto v = parseSettingInt(text);
        if (!v || !def.inRange(*v)) return false;
        **i = *v;
        return true;
    }
    if (auto* b = std::get_if<bool*>(&f)) {
        const auto v = parseSettingBool(text);
        if (!v) return false;
        **b = *v;
        return true;
    }
    *std::get<QString*>(f) = text;
    // Text fields accept any string, and it is kept untrimmed because blanks may be part of the
    // value.
    return true;
}

namespace {

// The parameters come in the order section, key, the message names the key first. Both are filled
// in by one arg call, so a "%2" inside the user's key is not replaced.
Error unknownSetting(const QString& iniSection, const QString& key) {
    return Error{QStringLiteral("Unbekannte Einstellung „%1“ im Abschnitt „%2“.").arg(key, iniSection)};
}

} // namespace

// Reads the record in memory only; SettingsStore::get is the counterpart that loads the section
// from the file first.
Result<QString> getSetting(const SettingsRecord& rec, const QString& iniSection, const QString& key) {
    const SettingDef* def = findSetting(iniSection, key);
    if (!def) return unknownSetting(iniSection, key);
    return settingText(*def, rec);
}

// The checks run from the general to the particular so that each kind of failure gets its own
// message: unknown key, FormVersion, number out of range, unreadable value. The record changes
// only when all of them pass.
Status setSetting(SettingsRecord& rec, const QString& iniSection, const QString& key, const QString& text) {
    const SettingDef* def = findSetting(iniSection, key);
    if (!def) return unknownSetting(iniSection, key);
    // setSettingText would refuse this row as well, but the user would then read that the value is
    // invalid although no value is accepted here.
    if (def->isFormVersion())
        return Error{
            QStringLiteral("„FormVersion“ wird immer als 0 geschrieben und kann nicht gesetzt werden.")};
    if (def->type == SettingType::Int) {
        // Refused rather than stored: a value outside the range would read as the default.
        const auto v = parseSettingInt(text);
        // Text that is no number at all passes this test and is refused below. For
        // AnzeigeMonate_Value "0" is answered with the range 1 to 240, "abc" with the expected
        // type.
        if (v && !def->inRange(*v))
            return Error{QStringLiteral("%1 liegt außerhalb des gültigen Bereichs für „%2“ (%3 bis %4).")
                             .arg(QString::number(*v), def->keyName(), QString::number(def->minValue),
                                  QString::number(def->maxValue))};
    }
    if (!setSettingText(*def, rec, text))
        return Error{QStringLiteral("„%1“ ist kein gültiger Wert für „%2“ (erwartet: %3).")
                         .arg(text, def->keyName(), typeName(def->type))};
    return {};
}

// Overwrites only fields for which the document holds a usable value. Missing keys leave the field
// as the caller passed it, so a freshly constructed record ends up with its defaults in those
// places, while a record already in use keeps its current values. The rows of a section's fonts
// are included, as they carry the same section.
void readSettingsSection(const IniDocument& doc, SettingsSection s, SettingsRecord& rec) {
    for (const SettingDef& d : kTable) {
        if (d.section != s || d.isFormVersion()) continue;
        // The result of setSettingText is ignored on purpose: one damaged or out-of-range value
        // costs only its own field and does not stop the rest of the section from loading.
        if (const auto v = doc.value(d.iniSection(), d.keyName())) setSettingText(d, rec, *v);
    }
}

// Sets each key of the section, its fonts and FormVersion included, whether or not the value
// differs from the default. It sets no key that has no row in the table.
void writeSettingsSection(IniDocument& doc, SettingsSection s, const SettingsRecord& rec) {
    for (const SettingDef& d : kTable)
        if (d.section == s) doc.setValue(d.iniSection(), d.keyName(), settingText(d, rec));
}

void readAllSettings(const IniDocument& doc, SettingsRecord& rec) {
    for (SettingsSection s : kSections) readSettingsSection(doc, s, rec);
}

// Starts from an empty document, so the result holds exactly the keys of the table, in the order
// of kSections.
IniDocument settingsDocument(const SettingsRecord& rec) {
    IniDocument doc;
    for (SettingsSection s : kSections) writeSettingsSection(doc, s, rec);
    return doc;
}

// The values come from a fresh SettingsRecord, not from the default texts in the table. Only this
// text names a design; the default in the table stays empty.
QString settingsDefText() {
    SettingsRecord rec;
    // A new user starts with the main design; by name alone the year overview's design would come first.
    rec.Form1.CBDesign_Hint = QStringLiteral("Standard");
    return settingsDocument(rec).toText();
}

// ------------------------------------------------------------------------------------------- the check

int formVersionSum(const IniDocument& doc) {
    // A document with FormVersion=0 in all eleven sections gives 0, which is what writing the
    // sections produces. An empty document gives -11, and one that lacks Form9 and Form12 gives
    // -2. The recovery at start takes a sum other than 0 as the sign of a damaged file.
    int sum = 0;
    for (SettingsSection s : kCheckOrder) {
        const auto v = doc.value(sectionName(s), QStringLiteral("FormVersion"));
        const std::optional<int> n = v ? parseSettingInt(*v) : std::optional<int>();
        // A missing or unreadable number counts as -1. Counting it as 0 would make a file that
        // broke off in the middle look complete.
        sum += n ? *n : -1;
    }
    return sum;
}

// An error here means that the file could not be loaded, which is different from a sum other than
// 0. checkAndRecoverSettings treats both as damage.
Result<int> formVersionSum(const QString& settingsPath) {
    IniFile f(settingsPath);
    if (auto st = f.reload(); !st) return Error{st.error()};
    return formVersionSum(f.document());
}

// ------------------------------------------------------------------------------------------- the store

Status SettingsStore::read(SettingsSection s, SettingsRecord& rec) {
    // Refreshing comes first because file_ keeps its document between calls. When it fails, rec
    // has not been touched yet.
    if (auto st = file_.refresh(); !st) return st;
    readSettingsSection(file_.document(), s, rec);
    return {};
}

Status SettingsStore::readAll(SettingsRecord& rec) {
    // One refresh serves all sections, so the whole record is taken from the same state of the
    // document.
    if (auto st = file_.refresh(); !st) return st;
    readAllSettings(file_.document(), rec);
    return {};
}

Status SettingsStore::write(SettingsSection s, const SettingsRecord& rec, const WriteOptions& opt) {
    // Checked before file_ is involved, so no write gets through while the file has to stay as it
    // is. Reading has no such check and goes on working.
    if (keptUntouched()) return Error{untouchedReason_};
    // The edit is handed over as a function that works on the document file_ supplies. It sets the
    // keys of this one section and leaves the other sections of that document alone.
    return file_.change([&](IniDocument& d) { writeSettingsSection(d, s, rec); }, opt);
}

Status SettingsStore::writeAll(const SettingsRecord& rec, const WriteOptions& opt) {
    if (keptUntouched()) return Error{untouchedReason_};
    // All sections go into a single change rather than one change for each section.
    return file_.change(
        [&](IniDocument& d) {
            for (SettingsSection s : kSections) writeSettingsSection(d, s, rec);
        },
        opt);
}

// Returns the value in effect, not the raw text of the file. The section is read into a fresh
// record, so a missing or unusable entry yields the default, and "yes" in the file comes back as
// "TRUE". FormVersion is reported as "0" whatever the file says.
Result<QString> SettingsStore::get(const QString& iniSection, const QString& key) {
    const SettingDef* def = findSetting(iniSection, key);
    // An unknown key is reported before the file is looked at, so this message does not depend on
    // the file being readable.
    if (!def) return unknownSetting(iniSection, key);
    if (auto st = file_.refresh(); !st) return Error{st.error()};
    SettingsRecord rec;
    readSettingsSection(file_.document(), def->section, rec);
    return settingText(*def, rec);
}

Status SettingsStore::set(const QString& iniSection, const QString& key, const QString& text,
                          const WriteOptions& opt) {
    // A scratch record that serves for checking and normalising the text; its other fields are not
    // written.
    SettingsRecord rec;
    if (auto st = setSetting(rec, iniSection, key, text); !st) return st;
    if (keptUntouched()) return Error{untouchedReason_};
    // Cannot be null here, since setSetting has already found the same pair.
    const SettingDef* def = findSetting(iniSection, key);
    // Writes the single key with the table's spelling and the normalised value: "useSSL_Checked"
    // given as "usessl_checked" with " yes " is stored under its proper name as TRUE. Other keys
    // keep what the file holds, which writing the scratch record as a section would replace by
    // defaults.
    return file_.write(def->iniSection(), def->keyName(), settingText(*def, rec), opt);
}

// ------------------------------------------------------------------------------------------ window hooks

void mainWindowBeforeWrite(Form1Settings& s, const MainWindowWriteState& st) {
    // One character for each category in the order of the state's list; the positions carry the
    // meaning, so that order must stay the same between writing and reading.
    QString hint;
    for (bool on : st.moreCategoriesChecked) hint += on ? u'1' : u'0';
    s.MehrKat_Hint = hint;
    // A window standing at the parking position would otherwise be stored there and come back at
    // that place; the position kept from before is saved instead.
    if (s.Placement.Left == kParkedLeft) s.Placement.Left = st.keptLeft;
    s.Panel2_Tag = st.starSignColumnWidth;
    // Form1 has no WindowState row, so the maximised state travels in this number, which
    // mainWindowAfterRead compares with 1.
    s.ToolButton8_Tag = st.maximised ? 1 : 0;
    s.BtnJUe_Tag = st.yearOverviewFirstMonth;
}

// The way back for three of the values mainWindowBeforeWrite packs. The category flags and the
// window's position are not unpacked here; they remain in the settings record.
MainWindowReadState mainWindowAfterRead(const Form1Settings& s) {
    MainWindowReadState r;
    r.starSignColumnWidth = s.Panel2_Tag;
    r.maximised = s.ToolButton8_Tag == 1;
    // 0 means that no month was stored and leaves the state's own initial value. The table lets 0
    // to 119999 through, so negative numbers do not arrive from the file.
    if (s.BtnJUe_Tag > 0) r.yearOverviewFirstMonth = s.BtnJUe_Tag;
    return r;
}

namespace {

// The rank of a character when names are sorted: signs and blanks first, then digits, then
// letters.
int charClass(QChar c) {
    if (c.isLetter()) return 2;
    if (c.isDigit()) return 1;
    return 0;
}

// The letter without accents and case, so that "Österreich" sorts among the O.
char16_t foldedBase(QChar c) {
    // The canonical decomposition puts the base letter first: "Ö" becomes "O" followed by the
    // combining dots, and the first character folds to "o". A letter that has no decomposition,
    // such as "ß", stays itself. A single character does not decompose to nothing, so at(0)
    // exists.
    const QString d = QString(c).normalized(QString::NormalizationForm_D);
    return d.at(0).toCaseFolded().unicode();
}

} // namespace

// Compares character by character, first by class and then by base letter; with an equal beginning
// the shorter name comes first, so "Niger" stands before "Nigeria". The last two comparisons only
// separate names of equal length with the same base letters, such as "Osterreich" and
// "Österreich". They leave only identical names equal, which gives the sort one definite order.
bool holidayCountryLess(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int ca = charClass(a[i]), cb = charClass(b[i]);
        // Without this step the character codes alone would decide, and "~" (0x7E) would end up
        // behind the letters.
        if (ca != cb) return ca < cb;
        const char16_t fa = foldedBase(a[i]), fb = foldedBase(b[i]);
        if (fa != fb) return fa < fb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    const int ci = a.compare(b, Qt::CaseInsensitive);
    if (ci != 0) return ci < 0;
    return a < b;
}

// FeiertagLand_Tag stores a position in this list, not a name. The sort order is therefore part of
// the stored format: changing the comparison makes existing settings point to another country.
QStringList holidayCountryList(const QString& dataDir) {
    QStringList list = HolidayCalendar::countryNames(dataDir);
    // Added before sorting, so the entry takes its place by name instead of standing at the end.
    // It also means that the list is not empty when the folder holds no country at all.
    list.append(noHolidaysItem());
    std::stable_sort(list.begin(), list.end(), holidayCountryLess);
    return list;
}

namespace {

// A table is of use only with at least one region column and one row. The callers turn anything
// less into an empty list.
bool usableTable(const HolidayTable& t) {
    return t.columnCount() > HolidayTable::kFirstRegionColumn && t.rowCount() >= 1;
}

} // namespace

QStringList holidayRegionList(const QString& dataDir, const QString& country) {
    const QString path = QDir(dataDir).filePath(country + QStringLiteral(".hol"));
    // The file is tested before loading, so a country without a file, or a folder of that name,
    // simply has no regions.
    if (country.isEmpty() || !QFileInfo(path).isFile()) return {};
    const HolidayTable t = HolidayTable::loadFile(path);
    return usableTable(t) ? t.regionNames() : QStringList();
}

// The position in this list ties a name to its flag in AdditionalFT_Hint: the flag at position 0
// belongs to row 1, because table rows are counted from 1 to rowCount() inclusive.
QStringList optionalDayList(const QString& dataDir) {
    const QString path = QDir(dataDir).filePath(QStringLiteral("additional.hol"));
    if (!QFileInfo(path).isFile()) return {};
    const HolidayTable t = HolidayTable::loadFile(path);
    QStringList names;
    if (usableTable(t))
        for (int r = 1; r <= t.rowCount(); ++r) names.append(t.rowName(r));
    return names;
}

// Has to run before the stored settings are interpreted: holidayStateFromSettings needs the number
// of countries to judge a stored position and the number of optional days to size the flags.
HolidayChoices settingsWindowBeforeRead(const QString& dataDir) {
    return HolidayChoices{holidayCountryList(dataDir), optionalDayList(dataDir)};
}

// The result has exactly `count` entries, whatever the length of the text. "101" with count 5
// gives on, off, on, off, off; "1011" with count 2 gives on, off. Characters other than "1" count
// as off, and a negative count gives an empty list.
std::vector<bool> flagsFromText(const QString& text, int count) {
    std::vector<bool> flags(static_cast<std::size_t>(std::max(count, 0)), false);
    const qsizetype n = std::min<qsizetype>(text.size(), count);
    for (qsizetype i = 0; i < n; ++i) flags[static_cast<std::size_t>(i)] = text[i] == u'1';
    return flags;
}

// The reverse of flagsFromText, one character for each flag, so that a list survives writing and
// reading as long as the count stays the same.
QString flagsToText(const std::vector<bool>& flags) {
    QString t;
    t.reserve(static_cast<qsizetype>(flags.size()));
    for (bool on : flags) t += on ? u'1' : u'0';
    return t;
}

// Puts together what the holiday calculation needs from choices already made. The country file is
// named only when it exists in the data folder, otherwise the name stays empty. The region is
// passed on unchecked, -1 for no choice included.
HolidaySettings holidaySettingsFor(const QString& dataDir, const QString& country, int region,
                                   const std::vector<bool>& optionalDays,
                                   const std::vector<bool>& specialDays) {
    HolidaySettings h;
    const QString file = country + QStringLiteral(".hol");
    if (!country.isEmpty() && QFileInfo(QDir(dataDir).filePath(file)).isFile()) h.countryFile = file;
    h.region = region;
    h.additional = flagsToText(optionalDays);
    h.special = flagsToText(specialDays);
    return h;
}

// Turns stored positions and flags into a consistent selection. The order matters: the country
// decides which regions exist, the regions decide whether the stored region position is valid, and
// the holiday settings are built from the results.
HolidayState holidayStateFromSettings(const Form3Settings& s, const HolidayChoices& choices,
                                      const QString& dataDir) {
    HolidayState st;
    st.specialDays = flagsFromText(s.AndereSpezielleTageLabel_Hint, kSpecialDayCount);
    st.optionalDays = flagsFromText(s.AdditionalFT_Hint, static_cast<int>(choices.optionalDays.size()));
    // The list starts with its first item selected; a stored position inside the list replaces it, a
    // negative one clears the choice.
    st.countryIndex = choices.countries.isEmpty() ? -1 : 0;
    // With five countries a stored 3 selects the fourth, a stored 7 lies outside and leaves the
    // first selected, and -1 gives no selection. The table admits -1 to 9999 because it cannot
    // know how long the list is.
    if (s.FeiertagLand_Tag < choices.countries.size()) st.countryIndex = std::max(s.FeiertagLand_Tag, -1);
    QString country;
    if (st.countryIndex >= 0) {
        country = choices.countries[st.countryIndex];
        st.regions = holidayRegionList(dataDir, country);
        // The same rule as for the country. Without regions the index is -1 whatever was stored,
        // since a number of 0 or more fails the test below.
        st.regionIndex = st.regions.isEmpty() ? -1 : 0;
        if (s.FeiertagBundesland_Tag < st.regions.size())
            st.regionIndex = std::max(s.FeiertagBundesland_Tag, -1);
    }
    // Uses the indexes settled above, not the stored ones, so the calendar follows the same
    // selection that the window shows.
    st.holidays = holidaySettingsFor(dataDir, country, st.regionIndex, st.optionalDays, st.specialDays);
    return st;
}

// The keys, all in Form3, whose values are passwords or pass phrases. The list is kept by hand and
// nothing derives it from the table, so a new setting of this kind must be entered here too.
const QStringList& storedSecretKeys() {
    static const QStringList keys{QStringLiteral("Benutzerpasswort_Hint"),
                                  QStringLiteral("Datenpasswort_Hint"), QStringLiteral("ProxyPasswort_Text"),
                                  QStringLiteral("SyncKontoPassphrase_Text"),
                                  QStringLiteral("SyncDatenPassphrase_Text")};
    return keys;
}

Passwords decipherPasswords(const Form3Settings& s, const PasswordDecipher& decipher,
                            const PassPhrases& phrases) {
    Passwords p;
    auto open = [&](const QString& stored, const QString& phrase) -> std::optional<QString> {
        // No stored text means that no password was set. An empty function object must not be
        // called, as that would throw; without one the password counts as unavailable.
        if (stored.isEmpty() || !decipher) return std::nullopt;
        return decipher(stored, phrase);
    };
    p.account = open(s.Benutzerpasswort_Hint, phrases.account);
    p.data = open(s.Datenpasswort_Hint, phrases.data);
    // The proxy password shares the account's phrase. settingsWindowBeforeWrite enciphers it with
    // the same one, and both places have to change together.
    p.proxy = open(s.ProxyPasswort_Text, phrases.account);
    return p;
}

// `choices` should be the lists the window was filled with, as the resulting indexes refer to
// them.
SettingsWindowReadState settingsWindowAfterRead(const Form3Settings& s, const HolidayChoices& choices,
                                                const QString& dataDir, const PasswordDecipher& decipher,
                                                const PassPhrases& phrases) {
    return SettingsWindowReadState{holidayStateFromSettings(s, choices, dataDir),
                                   decipherPasswords(s, decipher, phrases)};
}

// Stores the positions and flags that holidayStateFromSettings reads back. Of the passwords only
// the proxy's is handled here; those for account and data go through storeAccountPassword and
// storeDataPassword.
void settingsWindowBeforeWrite(Form3Settings& s, const SettingsWindowWriteState& st,
                               const PasswordEncipher& encipher, const PassPhrases& phrases) {
    s.AndereSpezielleTageLabel_Hint = flagsToText(st.specialDays);
    s.AdditionalFT_Hint = flagsToText(st.optionalDays);
    s.FeiertagLand_Tag = st.countryIndex;
    s.FeiertagBundesland_Tag = st.regionIndex;
    // Without a password in the state, or without a cipher, the enciphered text already in the
    // record stays.
    if (st.proxyPassword && encipher) s.ProxyPasswort_Text = encipher(*st.proxyPassword, phrases.account);
}

namespace {

// Changes only the field in the record; the caller still has to write the section.
Status storePassword(QString& stored, const QString& clear, const PasswordEncipher& encipher,
                     const QString& phrase) {
    // There is no falling back to clear text: without a cipher the call fails and the field keeps
    // its earlier content.
    if (!encipher)
        return Error{
            QStringLiteral("Das Passwort kann nicht verschlüsselt werden und wird nicht gespeichert.")};
    stored = encipher(clear, phrase);
    return {};
}

} // namespace

// Uses the phrase with which decipherPasswords opens the same field; a different one here would
// make the stored password unreadable on the next start.
Status storeAccountPassword(Form3Settings& s, const QString& clear, const PasswordEncipher& encipher,
                            const PassPhrases& phrases) {
    return storePassword(s.Benutzerpasswort_Hint, clear, encipher, phrases.account);
}

// Differs from the account password in field and phrase, and the two phrases must not be mixed up
// for the same reason.
Status storeDataPassword(Form3Settings& s, const QString& clear, const PasswordEncipher& encipher,
                         const PassPhrases& phrases) {
    return storePassword(s.Datenpasswort_Hint, clear, encipher, phrases.data);
}

} // namespace zf
