#pragma once
// The design record: layout numbers, colours and fonts of a day row, read from hand-written ".des" JSON
// files.
#include "core/result.h"

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class QPainter;

namespace zf {

// Colours are 0x00BBGGRR. A separate type from the signed numbers, so that the reader can tell them apart.
using TColor = std::uint32_t;

struct TFont2 {
    std::int32_t size = 0; // points at 96 pixels per inch
    QString name;
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    TColor color = 0;
    bool operator==(const TFont2&) const = default;
};

// Point size for a device: the same pixel height on every screen (an em of size x 4/3 pixels).
// Halves round away from zero.
int fontPointSize(const TFont2& f, int dpi);
// Face, size and style of a design font at `dpi`. A point size below 1 is raised to 1, since a
// font cannot be smaller.
QFont toQFont(const TFont2& f, int dpi);
// Font and pen colour of the painter; dpi is the painter's device's logical dpi.
void applyFont(QPainter& p, const TFont2& f);

struct NDTagGenerell {
    std::int32_t I_BreiteFarbverlaufHeuteMarkierung = 0;
    std::int32_t I_Standardhoehe = 0;
    std::int32_t I_HoehenBerechnung = 0;
    std::int32_t I_MonatsUeberschriftsBalkenHoehe = 0;
    std::int32_t I_NotizsymbolX = 0;
    std::int32_t I_NotizsymbolY = 0;
    TColor C_Wochentag = 0, C_Samstag = 0, C_Sonntag = 0, C_Feiertag = 0;
    TColor C_Wochentag2 = 0, C_Samstag2 = 0, C_Sonntag2 = 0, C_Feiertag2 = 0;
    TColor C_Wochentag3 = 0, C_Samstag3 = 0, C_Sonntag3 = 0, C_Feiertag3 = 0;
    TColor C_MonatsUeberschriftsBalken = 0;
    TColor C_HeutemarkierungHG = 0;
    TColor C_MarkierterTagHG = 0;
    TColor C_MarkierterTagRahmenTerminMarkiert = 0;
    bool operator==(const NDTagGenerell&) const = default;
};

struct NDEinzelTagInfos {
    bool B_Sichtbar = false;
    std::int32_t I_NurAndeuten = 0;
    std::int32_t I_Yrandausrichtung = 0;
    std::int32_t I_Xrandausrichtung = 0;
    std::int32_t I_randY = 0;
    std::int32_t I_randX = 0;
    std::int32_t I_TextAusrichtungX = 0;
    std::int32_t I_TextAusrichtungY = 0;
    TFont2 F_Font;
    TColor C_SchattenFarbe = 0;
    std::int32_t I_SchattenBreite = 0;
    bool operator==(const NDEinzelTagInfos&) const = default;
};

struct NDEinzelTagInfoListe {
    NDEinzelTagInfos ETI_TageszahlMoFr, ETI_TageszahlSa, ETI_TageszahlSo, ETI_TageszahlFt;
    NDEinzelTagInfos ETI_WochentagMoFr, ETI_WochentagSa, ETI_WochentagSo, ETI_WochentagFt;
    NDEinzelTagInfos ETI_Monatsname;
    bool B_WochentagLangOderKurz = false;
    NDEinzelTagInfos ETI_WochenNummer;
    NDEinzelTagInfos ETI_WochenNummerJahr;
    NDEinzelTagInfos ETI_TagImJahrNummer;
    NDEinzelTagInfos ETI_Mond;
    NDEinzelTagInfos ETI_BerechneteFeiertage;
    NDEinzelTagInfos ETI_MonatsUeberschrift;
    NDEinzelTagInfos ETI_MonatsUeberschriftJahreszahl;
    bool operator==(const NDEinzelTagInfoListe&) const = default;
};

struct NDTermineInfos {
    bool B_Sichtbar = false;
    std::int32_t I_Yrandausrichtung = 0;
    std::int32_t I_Xrandausrichtung = 0;
    std::int32_t I_randY = 0;
    std::int32_t I_randX = 0;
    std::int32_t I_TextAusrichtungX = 0;
    std::int32_t I_TextAusrichtungY = 0;
    std::int32_t I_HintereinanderOderUntereinander = 0;
    std::int32_t I_AnzahlZeilenBzwSpalten = 0;
    std::int32_t I_AbstandZumNaechsten = 0;
    std::int32_t I_AbstandZumNaechstenSpalteZeile = 0;
    std::int32_t I_NurAndeuten = 0;
    TFont2 F_Font;
    TFont2 F_FontMarkiert;
    TColor C_SchattenFarbe = 0;
    std::int32_t I_SchattenBreite = 0;
    TColor C_MarkierungBoxHintergrundFarbe = 0;
    bool operator==(const NDTermineInfos&) const = default;
};

struct NDMehrtaegigeTermineInfos {
    std::int32_t I_BalkenBreite = 0;
    TColor C_BalkenFarbe = 0;
    TFont2 F_Font;
    std::int32_t I_Xausrichtung = 0;
    std::int32_t I_randX = 0;
    std::int32_t I_RichtungTiefe = 0;
    std::int32_t I_AbstandZumNaechsten = 0;
    std::int32_t I_NurAndeuten = 0;
    bool operator==(const NDMehrtaegigeTermineInfos&) const = default;
};

struct NDTermineInfoListe {
    NDTermineInfos TI_NormaleTermine;
    NDTermineInfos TI_JaehrlicheTermine;
    NDTermineInfos TI_Serientermine;
    NDMehrtaegigeTermineInfos MTI_MehrtaegigeTermine;
    NDMehrtaegigeTermineInfos MTI_Tagesfarben;
    bool operator==(const NDTermineInfoListe&) const = default;
};

struct GesamtDesign {
    NDTagGenerell TagGenerell;
    NDEinzelTagInfoListe EinzelTagInfos;
    NDTermineInfoListe TermineInfos;
    bool operator==(const GesamtDesign&) const = default;
};

// Every field with its file key, in record order: v(key, field) for numbers (std::int32_t), colours
// (TColor), booleans, texts, and v(key, record) for nested records. One list serves the reader and tests.
template <class V> void visitFields(TFont2& r, V&& v) {
    v("size", r.size);
    v("name", r.name);
    v("bold", r.bold);
    v("italic", r.italic);
    v("underlined", r.underlined);
    v("color", r.color);
}

template <class V> void visitFields(NDTagGenerell& r, V&& v) {
    v("I_BreiteFarbverlaufHeuteMarkierung", r.I_BreiteFarbverlaufHeuteMarkierung);
    v("I_Standardhoehe", r.I_Standardhoehe);
    v("I_HoehenBerechnung", r.I_HoehenBerechnung);
    v("I_MonatsUeberschriftsBalkenHoehe", r.I_MonatsUeberschriftsBalkenHoehe);
    v("I_NotizsymbolX", r.I_NotizsymbolX);
    v("I_NotizsymbolY", r.I_NotizsymbolY);
    v("C_Wochentag", r.C_Wochentag);
    v("C_Samstag", r.C_Samstag);
    v("C_Sonntag", r.C_Sonntag);
    v("C_Feiertag", r.C_Feiertag);
    v("C_Wochentag2", r.C_Wochentag2);
    v("C_Samstag2", r.C_Samstag2);
    v("C_Sonntag2", r.C_Sonntag2);
    v("C_Feiertag2", r.C_Feiertag2);
    v("C_Wochentag3", r.C_Wochentag3);
    v("C_Samstag3", r.C_Samstag3);
    v("C_Sonntag3", r.C_Sonntag3);
    v("C_Feiertag3", r.C_Feiertag3);
    v("C_MonatsUeberschriftsBalken", r.C_MonatsUeberschriftsBalken);
    v("C_HeutemarkierungHG", r.C_HeutemarkierungHG);
    v("C_MarkierterTagHG", r.C_MarkierterTagHG);
    v("C_MarkierterTagRahmenTerminMarkiert", r.C_MarkierterTagRahmenTerminMarkiert);
}

template <class V> void visitFields(NDEinzelTagInfos& r, V&& v) {
    v("B_Sichtbar", r.B_Sichtbar);
    v("I_NurAndeuten", r.I_NurAndeuten);
    v("I_Yrandausrichtung", r.I_Yrandausrichtung);
    v("I_Xrandausrichtung", r.I_Xrandausrichtung);
    v("I_randY", r.I_randY);
    v("I_randX", r.I_randX);
    v("I_TextAusrichtungX", r.I_TextAusrichtungX);
    v("I_TextAusrichtungY", r.I_TextAusrichtungY);
    v("F_Font", r.F_Font);
    v("C_SchattenFarbe", r.C_SchattenFarbe);
    v("I_SchattenBreite", r.I_SchattenBreite);
}

template <class V> void visitFields(NDEinzelTagInfoListe& r, V&& v) {
    v("ETI_TageszahlMoFr", r.ETI_TageszahlMoFr);
    v("ETI_TageszahlSa", r.ETI_TageszahlSa);
    v("ETI_TageszahlSo", r.ETI_TageszahlSo);
    v("ETI_TageszahlFt", r.ETI_TageszahlFt);
    v("ETI_WochentagMoFr", r.ETI_WochentagMoFr);
    v("ETI_WochentagSa", r.ETI_WochentagSa);
    v("ETI_WochentagSo", r.ETI_WochentagSo);
    v("ETI_WochentagFt", r.ETI_WochentagFt);
    v("ETI_Monatsname", r.ETI_Monatsname);
    v("B_WochentagLangOderKurz", r.B_WochentagLangOderKurz);
    v("ETI_WochenNummer", r.ETI_WochenNummer);
    v("ETI_WochenNummerJahr", r.ETI_WochenNummerJahr);
    v("ETI_TagImJahrNummer", r.ETI_TagImJahrNummer);
    v("ETI_Mond", r.ETI_Mond);
    v("ETI_BerechneteFeiertage", r.ETI_BerechneteFeiertage);
    v("ETI_MonatsUeberschrift", r.ETI_MonatsUeberschrift);
    v("ETI_MonatsUeberschriftJahreszahl", r.ETI_MonatsUeberschriftJahreszahl);
}

template <class V> void visitFields(NDTermineInfos& r, V&& v) {
    v("B_Sichtbar", r.B_Sichtbar);
    v("I_Yrandausrichtung", r.I_Yrandausrichtung);
    v("I_Xrandausrichtung", r.I_Xrandausrichtung);
    v("I_randY", r.I_randY);
    v("I_randX", r.I_randX);
    v("I_TextAusrichtungX", r.I_TextAusrichtungX);
    v("I_TextAusrichtungY", r.I_TextAusrichtungY);
    v("I_HintereinanderOderUntereinander", r.I_HintereinanderOderUntereinander);
    v("I_AnzahlZeilenBzwSpalten", r.I_AnzahlZeilenBzwSpalten);
    v("I_AbstandZumNaechsten", r.I_AbstandZumNaechsten);
    v("I_AbstandZumNaechstenSpalteZeile", r.I_AbstandZumNaechstenSpalteZeile);
    v("I_NurAndeuten", r.I_NurAndeuten);
    v("F_Font", r.F_Font);
    v("F_FontMarkiert", r.F_FontMarkiert);
    v("C_SchattenFarbe", r.C_SchattenFarbe);
    v("I_SchattenBreite", r.I_SchattenBreite);
    v("C_MarkierungBoxHintergrundFarbe", r.C_MarkierungBoxHintergrundFarbe);
}

template <class V> void visitFields(NDMehrtaegigeTermineInfos& r, V&& v) {
    v("I_BalkenBreite", r.I_BalkenBreite);
    v("C_BalkenFarbe", r.C_BalkenFarbe);
    v("F_Font", r.F_Font);
    v("I_Xausrichtung", r.I_Xausrichtung);
    v("I_randX", r.I_randX);
    v("I_RichtungTiefe", r.I_RichtungTiefe);
    v("I_AbstandZumNaechsten", r.I_AbstandZumNaechsten);
    v("I_NurAndeuten", r.I_NurAndeuten);
}

template <class V> void visitFields(NDTermineInfoListe& r, V&& v) {
    v("TI_NormaleTermine", r.TI_NormaleTermine);
    v("TI_JaehrlicheTermine", r.TI_JaehrlicheTermine);
    v("TI_Serientermine", r.TI_Serientermine);
    v("MTI_MehrtaegigeTermine", r.MTI_MehrtaegigeTermine);
    v("MTI_Tagesfarben", r.MTI_Tagesfarben);
}

template <class V> void visitFields(GesamtDesign& r, V&& v) {
    v("TagGenerell", r.TagGenerell);
    v("EinzelTagInfos", r.EinzelTagInfos);
    v("TermineInfos", r.TermineInfos);
}

// Larger design files are refused unread; real ones are a few kilobytes.
inline constexpr qint64 kMaxDesignFileBytes = 1 << 20;

// Parses the text of a design file. Every field must be present with its type; unknown keys are ignored;
// text after the first complete JSON value is ignored as by every reader of the program.
// The error's first line is "Fehler beim Einlesen des Designs [name]", a second line names the field.
Result<GesamtDesign> parseDesign(const QString& text, const QString& name);

// <programDir>/<name>.des; the file's text is decoded by byte-order mark, UTF-8 or Windows-1252.
QString designPath(const QString& programDir, const QString& name);

// The weekday background colours, copied from the main design whenever any design file is loaded.
enum class Tagesart { Wochentag = 0, Samstag = 1, Sonntag = 2, Feiertag = 3 };
struct WochentagFarben {
    // [kind][group]: group 0 for January, April, July, October; 1 for the month after; 2 for the one after
    // that.
    std::array<std::array<TColor, 3>, 4> farben{};
    static WochentagFarben from(const GesamtDesign& main);
    TColor farbe(Tagesart art, int month) const;
    bool operator==(const WochentagFarben&) const = default;
};

// Size and modification time of a design file, to tell whether it changed since it was loaded.
struct DesignFileStamp {
    bool exists = false;
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const DesignFileStamp&) const = default;
};
DesignFileStamp designFileStamp(const QString& path);
bool designFileChanged(const DesignFileStamp& atLoad, const QString& path);

// The two designs of a run and the colour table derived from the main one.
struct Designs {
    GesamtDesign haupt;            // main list, search list, printing, wallpaper
    GesamtDesign jahresuebersicht; // year overview
    WochentagFarben farben;
    DesignFileStamp hauptStamp, jahresuebersichtStamp;
};

inline const QString kJahresuebersichtDesign = QStringLiteral("Jahresuebersicht");

enum class DesignZiel { Haupt, Jahresuebersicht };

// Loads <programDir>/<name>.des into the target design. The target is replaced only on success. A file that
// cannot be opened changes nothing; after a parse error the colour table is still refreshed from the main
// design in memory, as after a successful load.
Status setDesignFromFile(const QString& programDir, const QString& name, DesignZiel ziel, Designs& designs);

// The design box: base names of "*.des" files (case-sensitive), sorted by name without regard to case,
// every ".des" removed from each name.
QStringList designList(const QString& programDir);

struct DesignAuswahl {
    QStringList items;
    int index = -1; // selected item
    QString hint;   // the new CBDesign_Hint: the selected item's text
};
// The item equal to the hint, else the first; an empty list is the start-up error.
Result<DesignAuswahl> selectDesign(const QStringList& items, const QString& hint);
inline Result<DesignAuswahl> fillDesignList(const QString& programDir, const QString& hint) {
    return selectDesign(designList(programDir), hint);
}

} // namespace zf
