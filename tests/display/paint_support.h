#pragma once
// Shared pieces of the painting tests: the application object, a calendar on a fixed clock, a design.
#include "core/kalender.h"
#include "display/design.h"
#include "support/dates.h"
#include "support/entries.h"
#include "support/gui.h"

namespace zf::painttest {

using test::noon;
using test::pixel;

inline void ensureApp() { test::ensureGuiApp(); }

// These tests key days by their whole number.
inline int day(int y, int m, int d) { return test::dayNumber(y, m, d); }

// An entry from `from` to `to` (the same day when 0), as synchronised once.
inline TTermin& add(Kalender& kal, int typ, int from, int to = 0, const QString& text = QStringLiteral("x")) {
    TTermin& t = test::addEntry(kal, typ, from, text);
    t.DatumZeitEnde = to ? to : from;
    t.Rev = 1;
    return t;
}

inline TFont2 font(TColor c, int size = 8) {
    TFont2 f;
    f.size = size;
    f.name = QStringLiteral("Verdana");
    f.color = c;
    return f;
}

// Every element hidden, distinct background colours, lists at the left.
inline GesamtDesign testDesign() {
    GesamtDesign d;
    NDTagGenerell& g = d.TagGenerell;
    g.I_Standardhoehe = 30;
    g.I_HoehenBerechnung = 0;
    g.I_MonatsUeberschriftsBalkenHoehe = 18;
    g.C_Wochentag = 0xF0E0D0;
    g.C_Samstag = 0xE0F0D1;
    g.C_Sonntag = 0xD0E0F2;
    g.C_Feiertag = 0xC0D0E3;
    g.C_Wochentag2 = 0xF1E1D4;
    g.C_Samstag2 = 0xE1F1D5;
    g.C_Sonntag2 = 0xD1E1F6;
    g.C_Feiertag2 = 0xC1D1E7;
    g.C_Wochentag3 = 0xF2E2D8;
    g.C_Samstag3 = 0xE2F2D9;
    g.C_Sonntag3 = 0xD2E2FA;
    g.C_Feiertag3 = 0xC2D2EB;
    g.C_MonatsUeberschriftsBalken = 0x808040;
    g.C_HeutemarkierungHG = 0x3050F0;
    g.C_MarkierterTagHG = 0xFFE0C0;
    g.I_NotizsymbolX = 40;
    g.I_NotizsymbolY = 4;
    NDTermineInfos& n = d.TermineInfos.TI_NormaleTermine;
    n.B_Sichtbar = true;
    n.I_randX = 100;
    n.I_randY = 2;
    n.I_AbstandZumNaechsten = 14;
    n.I_AbstandZumNaechstenSpalteZeile = 120;
    n.F_Font = font(0x000000);
    n.F_FontMarkiert = font(0x000000);
    d.TermineInfos.TI_Serientermine = n;
    d.TermineInfos.TI_JaehrlicheTermine = n;
    d.TermineInfos.TI_JaehrlicheTermine.I_randX = 300;
    NDMehrtaegigeTermineInfos& b = d.TermineInfos.MTI_MehrtaegigeTermine;
    b.I_BalkenBreite = 6;
    b.I_randX = 62;
    b.I_AbstandZumNaechsten = 2;
    b.I_NurAndeuten = 1;
    b.F_Font = font(0x000000);
    NDMehrtaegigeTermineInfos& s = d.TermineInfos.MTI_Tagesfarben;
    s.I_BalkenBreite = 5;
    s.I_AbstandZumNaechsten = 1;
    s.I_NurAndeuten = 0;
    s.F_Font = font(0x000000);
    d.EinzelTagInfos.ETI_BerechneteFeiertage.F_Font = font(0x0000FF);
    return d;
}

} // namespace zf::painttest
