/*
 * Computes day row heights, the scroll position that reveals a row, and the default height and
 * level colours of the list. The height mode in the design decides the path: a row measured for
 * the main list needs its Day only in mode 3, which goes through GetTagHoehe to tagHoehe. Heights
 * are summed in 64 bits and pass through bounded before they are returned as int.
 */
#include "display/layout.h"

#include "core/kalender.h"
#include "core/tag.h"
#include "display/rowentries.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zf {

namespace {

bool isFirstOfMonth(int day) { return decodeDate(day).day == 1; }

// A maxHeight of 0 or less means no cap; the clamp to the int range keeps the narrowing cast from
// changing the value.
int bounded(long long h, int maxHeight) {
    if (maxHeight > 0) h = std::min<long long>(h, maxHeight);
    return static_cast<int>(
        std::clamp<long long>(h, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

int tagHoehe(const TTag& tag, const GesamtDesign& design, const FilterState& filter, int maxHeight) {
    // Entries count by the lines their texts take where the list shows lines, so the row holds them all.
    const NDTermineInfoListe& ti = design.TermineInfos;
    const NDTermineInfos& normal = ti.TI_NormaleTermine;
    // One line count per listed entry, in list order, because tallestColumn needs the single
    // counts and not just their sum n.
    std::vector<int> lines;
    long long n = 0, j = 0;
    int f = 0;
    for (const TTermin* t : tag.termine) {
        if (!showThisT(filter, *t)) continue;
        switch (t->Typ) {
        case kNormal:
        case kSerie:
        case kAufgabe:
            if (t->Typ == kAufgabe && !t->checkable) break;
            lines.push_back(listTextLineCount(t->Text, t->Typ == kSerie ? ti.TI_Serientermine : normal));
            n += lines.back();
            break;
        case kJaehrlich: j += listTextLineCount(t->Text, ti.TI_JaehrlicheTermine); break;
        // Several holiday entries still count as one line; the day's own holiday text adds a
        // second one below.
        case kFeiertag: f = 1; break;
        default: break;
        }
    }
    const int c = normal.I_AnzahlZeilenBzwSpalten, m = normal.I_HintereinanderOderUntereinander;
    if (c > 1) {
        // Other arrangements divide the total evenly and round up: 7 lines in 3 columns need (7 +
        // 2) / 3 = 3.
        if (m == 0 || m == 1) n = tallestColumn(lines, c, m);
        else n = (n + c - 1) / c;
    }
    if (!tag.feiertagstext.isEmpty()) ++f;

    const NDTagGenerell& g = design.TagGenerell;
    const int s = g.I_Standardhoehe;
    // 64-bit products: hand-written designs may hold any 32-bit step.
    long long h = s;
    switch (g.I_HoehenBerechnung) {
    // The standard height already holds the first line, so only further lines add a step: 4 lines,
    // step 14 and standard height 20 give 14 * 3 + 20 = 62. The max keeps an empty day at the
    // standard height.
    case 1: h = static_cast<long long>(normal.I_AbstandZumNaechsten) * std::max(0LL, n - 1) + s; break;
    case 2:
        h = static_cast<long long>(ti.TI_JaehrlicheTermine.I_AbstandZumNaechsten) * std::max(0LL, j + f - 1) +
            s;
        break;
    case 3:
        h = static_cast<long long>(normal.I_AbstandZumNaechsten) * std::max(0LL, std::max(j + f, n) - 1) + s;
        break;
    default: break;
    }
    if (isFirstOfMonth(static_cast<int>(tag.date)) && design.EinzelTagInfos.ETI_MonatsUeberschrift.B_Sichtbar)
        h += g.I_MonatsUeberschriftsBalkenHoehe;
    return bounded(h, maxHeight);
}

int GetTagHoehe(Kalender& kal, int day, const GesamtDesign& design, const FilterState& filter,
                int maxHeight) {
    return tagHoehe(*kal.getDay(day), design, filter, maxHeight);
}

int CMeasureItem(Kalender& kal, const DayRange& range, int row, const GesamtDesign& mainDesign,
                 const FilterState& filter, RowMeasure& measure) {
    const int d = range.rowDay(row);
    const NDTagGenerell& g = mainDesign.TagGenerell;
    long long h;
    switch (g.I_HoehenBerechnung) {
    case 0:
        h = g.I_Standardhoehe;
        if (isFirstOfMonth(d) && mainDesign.EinzelTagInfos.ETI_MonatsUeberschrift.B_Sichtbar)
            h += g.I_MonatsUeberschriftsBalkenHoehe;
        break;
    case 3: h = GetTagHoehe(kal, d, mainDesign, filter, measure.maxRowHeight); break;
    default: h = measure.defaultRowHeight; break;
    }
    const int height = bounded(h, measure.maxRowHeight);
    // A moving average: from 20, a row of 400 gives 18 + 40 = 58. Every call shifts it, even for a
    // row measured before.
    measure.average = measure.average * 0.9 + height * 0.1;
    return height;
}

// Sums heights from top until the row is covered or the space is exceeded, then fills upwards from
// the row. With rows of 40, visibleHeight 100, top 5 and row 8, the sum reaches 120, and rows 7
// and 8 fit, so 7 is returned. The callback may be asked repeatedly for one row, so its answers
// must agree.
int topToReveal(int top, int row, int visibleHeight, const std::function<int(int row)>& rowHeight) {
    if (row <= top) return row;
    long long acc = 0;
    for (int r = top; r <= row && acc <= visibleHeight; ++r) acc += rowHeight(r);
    if (acc <= visibleHeight) return top;
    int t = row;
    acc = rowHeight(row);
    while (t > top && acc + rowHeight(t - 1) <= visibleHeight) acc += rowHeight(--t);
    return t;
}

TColor levelColor(int level) {
    static constexpr std::array<TColor, 10> kFixed = {0x77E2FF, 0x47E2A5, 0x7E7EE2, 0xC5C5C5, 0xFF80FF,
                                                      0x3E9EFF, 0xCAE16F, 0x2E8B32, 0x8C382D, 0x473287};
    if (level >= 0 && level < 10) return kFixed[static_cast<std::size_t>(level)];
    const long long t = level;
    const auto channel = [t](long long factor) {
        // The second modulo keeps negative levels within 0 ... 254, so each channel fits its byte.
        // Level 10 gives red 10, green 130, blue 185.
        return static_cast<TColor>(((t * factor) % 255 + 255) % 255);
    };
    return channel(85324) | (channel(23524) << 8) | (channel(569204) << 16);
}

LayoutValues setDarstellung(int screenDpi) {
    LayoutValues v;
    // Multiplying before dividing keeps the integer scaling precise: 144 dpi gives 600.
    v.defaultRowHeight = 400 * screenDpi / 96;
    for (int i = 0; i < 12; ++i) v.levelColors[static_cast<std::size_t>(i)] = levelColor(i);
    return v;
}

} // namespace zf
