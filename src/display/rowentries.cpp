/*
 * Computes the colours and rectangles of what stands in a day row: stripes, bars, list entries and
 * holiday entries. Stripes and bars read their column from RowLayoutCache and store a new one when
 * it has none, so an entry keeps its column across days and the order in which days are laid out
 * matters. layoutStripes lowers R, the right-hand offset that layoutHolidayEntries accepts, and
 * layoutBars yields the indent for the first list column. For lists, spreadColumns assigns
 * columns, lineSlots turns them into starting lines, layoutListEntry places the text, and fitList
 * picks what can be shown.
 */
#include "display/rowentries.h"

#include "core/kalender.h"
#include "core/tag.h"
#include "core/textlines.h"
#include "display/layout.h"
#include "display/rowlayoutcache.h"

#include <algorithm>
#include <limits>

namespace zf {

namespace {

// A TColor keeps red in its lowest byte, then green, then blue, so shift is 0, 8 or 16.
int ch(TColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }
TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r & 0xFF) | (static_cast<TColor>(g & 0xFF) << 8) |
           (static_cast<TColor>(b & 0xFF) << 16);
}
// start + i * (end - start) / n in floating point, truncated.
int lerp(int start, int end, int i, int n) {
    // n must not be 0. Truncation goes towards zero: from 10 to 0 in 60 steps, step 1 is 9.83 and
    // gives 9.
    return static_cast<int>(start + static_cast<double>(i) * (end - start) / n);
}

} // namespace

TColor Farbe(TColor c, bool grey) {
    if (!grey) return c;
    // Pure red 0x0000FF has the mean 85, or 0x55, which the multiplication copies into all three
    // bytes: 0x555555.
    const TColor g = static_cast<TColor>((ch(c, 0) + ch(c, 8) + ch(c, 16)) / 3);
    return g * 0x010101u;
}

TColor darken(TColor c, int d) {
    // The remainder is taken twice because % keeps the sign of a negative number: 10 darkened by
    // 20 is -10 and becomes 246, not 0.
    const auto f = [d](int v) { return ((v - d) % 256 + 256) % 256; };
    return rgb(f(ch(c, 0)), f(ch(c, 8)), f(ch(c, 16)));
}

TColor gradientLineColor(TColor start, int darkening, int i, int top, int bottom) {
    const int n = bottom - top;
    // A rectangle without height would divide by zero in lerp. The mask drops the top byte, as rgb
    // does in the other case.
    if (n == 0) return start & 0xFFFFFF;
    const TColor end = darken(start, darkening);
    return rgb(lerp(ch(start, 0), ch(end, 0), i, n), lerp(ch(start, 8), ch(end, 8), i, n),
               lerp(ch(start, 16), ch(end, 16), i, n));
}

TColor markerColumnColor(TColor s, TColor e, int i) {
    // Dividing by 60 makes column 60 exactly the end colour, so the marker has 61 distinct
    // positions.
    return rgb(lerp(ch(s, 0), ch(e, 0), i, 60), lerp(ch(s, 8), ch(e, 8), i, 60),
               lerp(ch(s, 16), ch(e, 16), i, 60));
}

Pt anchorPoint(int xRef, int yRef, int randX, int randY, int alignX, int alignY, const TRect& a, int w,
               int h) {
    int x = 0;
    // Margins point inwards from either edge. An unknown reference leaves the coordinate at 0
    // without a margin, though the alignment below still shifts it.
    switch (xRef) {
    case 0: x = a.left + randX; break;
    case 1: x = (a.left + a.right) / 2 + randX; break;
    case 2: x = a.right - randX; break;
    default: break;
    }
    // Centred on an area from 0 to 100 with no margin, a text 31 wide starts at 50 - 15 = 35.
    if (alignX == 1) x -= w / 2;
    else if (alignX == 2) x -= w;
    int y = 0;
    switch (yRef) {
    case 0: y = a.top + randY; break;
    case 1: y = (a.top + a.bottom) / 2 + randY; break;
    case 2: y = a.bottom - randY; break;
    default: break;
    }
    if (alignY == 1) y -= h / 2;
    else if (alignY == 2) y -= h;
    return {x, y};
}

std::optional<TColor> categoryTextColor(int k, const KategorienListe& categories) {
    std::optional<TColor> c;
    switch (k) {
    case 1: c = 0x0000FF; break;
    case 2: c = 0x008000; break;
    case 3: c = 0xFF0000; break;
    case 4: c = 0x008080; break;
    default: break;
    }
    // Looked up last so that the list's own colour wins; a number above 4 can get a colour only
    // here.
    if (const Kategorie* kat = categoryOf(categories, k)) c = static_cast<TColor>(kat->color) & 0xFFFFFF;
    return c;
}

TColor get_D_MT_Color(const TTermin& t, int level) {
    // 0 means that no colour is set, so black as a span's own colour also falls back to the
    // level's.
    if (t.TFcolor != 0) return static_cast<TColor>(t.TFcolor);
    return levelColor(level);
}

std::vector<StripeGeom> layoutStripes(RowLayoutCache& figures, const TTag& day, const FilterState& filter,
                                      const NDMehrtaegigeTermineInfos& mti, const TRect& row, int y0,
                                      int& R) {
    const int dayNo = wholeDay(day.date);
    // Starts from the depth cached for the day and takes in every stripe entry, even those the
    // filter hides. This must finish before the loop below, or a new stripe could get the depth of
    // one further down the list.
    int deepest = figures.deepestStripe(dayNo);
    for (const TTermin* t : day.termine)
        if (t->Typ == kTagesfarbe) deepest = std::max(deepest, figures.stripeDepth(*t));
    std::vector<StripeGeom> out;
    const int bw = mti.I_BalkenBreite, gap = mti.I_AbstandZumNaechsten;
    for (std::size_t i = 0; i < day.termine.size(); ++i) {
        TTermin* t = day.termine[i];
        if (t->Typ != kTagesfarbe || !showThisT(filter, *t)) continue;
        int d = figures.stripeDepth(*t);
        if (d == RowLayoutCache::kUnassigned) {
            // A new stripe goes one place beyond the deepest instead of filling a gap, and the
            // stored depth is reused on the entry's other days.
            d = ++deepest;
            figures.setStripeDepth(*t, d);
        }
        StripeGeom g;
        g.entry = t;
        g.index = static_cast<int>(i);
        g.depth = d;
        // Depth 0 touches the right edge. With row.right 500, bw 10 and gap 2, depth 0 starts at
        // 490 and depth 1 at 478.
        const int L = row.right - bw - d * (gap + bw);
        g.rect = {L, y0, L + bw, row.bottom};
        g.drawText = mti.I_NurAndeuten == 1 && wholeDay(t->DatumZeitEnde) == wholeDay(day.date);
        // R is an offset from the right edge, so it is negative: depth 1 with bw 10 gives -20. The
        // minimum keeps a lower value the caller passed in.
        R = std::min(R, -(d + 1) * bw);
        out.push_back(g);
    }
    // A day without any depth stays unassigned in the cache.
    if (deepest != RowLayoutCache::kUnassigned) figures.setDeepestStripe(dayNo, deepest);
    return out;
}

int assignBarLevel(Kalender& kal, const RowLayoutCache& figures, const TTermin& span,
                   const FilterState& filter) {
    const int first = wholeDay(span.DatumZeit), last = wholeDay(span.DatumZeitEnde);
    // A span that ends before it starts covers no day, so no level can be taken.
    if (last < first) return 0;
    // First fit over the whole span: with levels 0 and 2 held on any of its days, it gets 1. The
    // result is only returned; layoutBars has to store it before the next span asks, or both would
    // get the same level.
    for (int v = 0; v <= 10; ++v) {
        bool taken = false;
        for (int d = first; d <= last && !taken; ++d) {
            for (const TTermin* o : kal.getDay(d)->termine) {
                // Spans hidden by the filter do not block a level, so one may later share it with
                // a shown span.
                if (o != &span && o->Typ == kMehrtaegig && figures.barLevel(*o) == v &&
                    showThisT(filter, *o)) {
                    taken = true;
                    break;
                }
            }
        }
        if (!taken) return v;
    }
    // Not checked for being free: several spans can share this last level.
    return kMaxBarLevel;
}

BarsLayout layoutBars(Kalender& kal, RowLayoutCache& figures, const TTag& day, const FilterState& filter,
                      const NDMehrtaegigeTermineInfos& mti, const EntrySettings& settings, const TRect& row,
                      int y0, const std::function<int(const TTermin&)>& textWidth) {
    BarsLayout out;
    const int bw = mti.I_BalkenBreite, gap = mti.I_AbstandZumNaechsten;
    if (filter.ShowM) {
        const int today = wholeDay(day.date);
        // Levels of hidden spans count here too, so the indent below can leave room for a bar that
        // is not drawn.
        int highest = figures.highestBarLevel(today);
        for (const TTermin* t : day.termine)
            if (t->Typ == kMehrtaegig) highest = std::max(highest, figures.barLevel(*t));
        for (std::size_t i = 0; i < day.termine.size(); ++i) {
            TTermin* t = day.termine[i];
            if (t->Typ != kMehrtaegig || !showThisT(filter, *t)) continue;
            int level = figures.barLevel(*t);
            if (level == RowLayoutCache::kUnassigned) {
                // The search covers all days of the span, so the bar can keep this level on the
                // days that follow.
                level = assignBarLevel(kal, figures, *t, filter);
                figures.setBarLevel(*t, level);
                highest = std::max(highest, level);
            }
            BarGeom g;
            g.entry = t;
            g.index = static_cast<int>(i);
            g.level = level;
            const int x0 = row.left + mti.I_randX + g.level * (bw + gap);
            g.bar = {x0, y0, x0 + bw, row.bottom};
            g.hit = {x0, y0 - 1, x0 + bw, row.bottom};
            g.firstDay = wholeDay(t->DatumZeit) == today;
            g.lastDay = wholeDay(t->DatumZeitEnde) == today;
            if (g.lastDay) {
                // Only a span of the next day that already has a level can match.
                for (const TTermin* o : kal.getDay(today + 1)->termine)
                    if (o->Typ == kMehrtaegig && figures.barLevel(*o) == g.level) g.bottomBlack = true;
            }
            // The text is turned, so its width runs down the row: y0 100 and width 80 store 183.
            // Later days read this value back instead of computing their own, which is why the
            // first day has to be laid out before them.
            if (g.firstDay) figures.setBarTextTop(*t, y0 + (textWidth ? textWidth(*t) : 0) + 3);
            g.textAt = {x0 - 1, figures.barTextTop(*t)};
            out.bars.push_back(g);
        }
        if (highest != RowLayoutCache::kUnassigned) figures.setHighestBarLevel(today, highest);
        // The indent follows the highest level, not the number of bars: level 1 with bw 4 and gap
        // 2 gives 2 * 7 = 14.
        if (!out.bars.empty()) out.indent = (highest + 1) * (bw + gap + 1);
    }
    // Room for bullets is added even when no bars are laid out.
    if (settings.bulletNormal || settings.bulletSpecial) out.indent += 8;
    return out;
}

QString listEntryText(const TTermin& t, const QString& text, const NDTermineInfos& p, bool serverUrlSet,
                      bool hinted) {
    QString s = text;
    // An entry at exactly midnight counts as having no time. Otherwise both parts are padded, as
    // in 09:05.
    if (timeFraction(t.DatumZeit) > 0) {
        const TimeOfDay tod = decodeTime(t.DatumZeit);
        s = QStringLiteral("%1:%2 ")
                .arg(tod.hour, 2, 10, QLatin1Char('0'))
                .arg(tod.minute, 2, 10, QLatin1Char('0')) +
            s;
    }
    // A feed's entry never goes to the server; its sign says where it comes from.
    if (t.isFromFeed()) s += QStringLiteral(" ↻");
    else if (t.Rev == 0 && serverUrlSet) s += QStringLiteral("²");
    // Comes last because the hint replaces everything, including the time and the signs added
    // above.
    if (hinted && p.I_NurAndeuten == 1) s = QStringLiteral("●");
    return s;
}

ListFit fitList(const std::vector<TRect>& hits, const TRect& area) {
    ListFit f;
    f.drawn.assign(hits.size(), false);
    int last = -1;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const TRect& r = hits[i];
        // Bottoms are exclusive, so an entry ending exactly at area.bottom fits. One that is cut
        // off above or below counts as hidden, while running over the right edge is allowed.
        if (r.top >= area.top && r.bottom <= area.bottom && r.left < area.right) {
            f.drawn[i] = true;
            last = static_cast<int>(i);
        } else {
            ++f.hidden;
        }
    }
    if (f.hidden == 0) return f;
    // Giving up an entry for the mark hides one more: of 5 entries with 3 fitting, 2 are drawn and
    // the mark says +3.
    if (last >= 0) {
        f.drawn[static_cast<std::size_t>(last)] = false;
        ++f.hidden;
        f.markAt = {hits[static_cast<std::size_t>(last)].left, hits[static_cast<std::size_t>(last)].top};
    } else {
        // hits cannot be empty here, since hidden is above 0.
        f.markAt = {hits.front().left, area.top};
    }
    return f;
}

QString moreMarkText(int hidden) { return QStringLiteral("+%1").arg(hidden); }

ListEntryGeom layoutListEntry(const NDTermineInfos& p, const TTermin& t, int column, int index,
                              QSize textSize, const TRect& area) {
    ListEntryGeom g;
    // A series or a hinted entry gets no room for a check box, even when it is checkable.
    g.cb = t.checkable && p.I_NurAndeuten == 0 && t.Typ != kSerie ? 15 : 0;
    g.w = textSize.width() + g.cb;
    g.h = textSize.height();
    const Pt a = anchorOf(p, area, g.w, g.h);
    int dx = 0, dy = 0;
    const int step = p.I_AbstandZumNaechsten, colstep = p.I_AbstandZumNaechstenSpalteZeile;
    // In mode 2 the index moves an entry sideways and the column moves it down; in modes 0 and 1
    // it is the reverse. Alignment 2 steps backwards from its edge: index 2 with step 12 gives
    // -24. Alignment 1 adds no step.
    if (p.I_HintereinanderOderUntereinander == 2) {
        if (p.I_TextAusrichtungX == 0) dx = index * step;
        else if (p.I_TextAusrichtungX == 2) dx = -index * step;
        if (column > 0) dy += column * colstep;
    } else if (p.I_HintereinanderOderUntereinander == 0 || p.I_HintereinanderOderUntereinander == 1) {
        if (p.I_TextAusrichtungY == 0) dy = index * step;
        else if (p.I_TextAusrichtungY == 2) dy = -index * step;
        if (column > 0) dx += column * colstep;
    }
    g.at = {a.x + dx, a.y + dy};
    // The clickable area reaches past the text. For a link, 17 is the gap of 3 plus the 14 that
    // paintedRight allows for the symbol. linkAt reads at, cb and w, so these must be set first.
    int right = g.at.x + g.w;
    if (t.checkable) right += 20;
    if (!t.Links.isEmpty()) right += 17;
    g.hit = {g.at.x, g.at.y, right, g.at.y + g.h};
    g.paintedRight = t.Links.isEmpty() ? g.at.x + g.w : g.linkAt().x + 14;
    return g;
}

int roomRight(const TRect& entry, int maxRight, const std::vector<TRect>& beside) {
    int right = maxRight;
    // Rectangles that merely touch above or below do not count. A neighbour starting at 200 on the
    // same lines limits the entry to 194; one starting within kTextGap of the entry puts the limit
    // left of it, which listTextRoom turns into width 0.
    for (const TRect& b : beside)
        if (b.left > entry.left && b.top < entry.bottom && entry.top < b.bottom)
            right = std::min(right, b.left - kTextGap);
    return right;
}

int listTextRoom(const NDTermineInfos& p, const TTermin& t, int column, int index, QSize textSize,
                 const TRect& area, int minLeft, int maxRight) {
    int width = textSize.width();
    // What runs over shrinks with the width: pixel for pixel for a text starting or ending at its anchor,
    // half a pixel per pixel for a centred one. A few rounds settle the rounding of the centre.
    for (int i = 0; i < 4; ++i) {
        // Laid out anew each round, because the left end of a centred or right-aligned text moves
        // with its width.
        const ListEntryGeom g = layoutListEntry(p, t, column, index, QSize(width, textSize.height()), area);
        // A text that ends at its anchor keeps its right end however short it gets, one that starts there its
        // left end: only the free side counts.
        const int overRight = p.I_TextAusrichtungX == 2 ? 0 : std::max(0, g.paintedRight - maxRight);
        const int overLeft =
            p.I_TextAusrichtungX == 2 || p.I_TextAusrichtungX == 1 ? std::max(0, minLeft - g.at.x) : 0;
        const int over = overRight + overLeft;
        if (over == 0) return width;
        // A centred text of width 100 that runs 10 over on one side must shrink to 80, as each end
        // moves in by only half of what is taken off.
        width = std::max(0, width - (p.I_TextAusrichtungX == 1 ? 2 * over : over));
        if (width == 0) return 0;
    }
    return width;
}

std::vector<ColumnSlot> spreadColumns(int n, int c, int m, int H) {
    // Entries per column. For 10 entries and c = 3, mode 0 puts 3 in each column (3, 3, 3, 1),
    // while mode 1 keeps to 3 columns by rounding up to 4 (4, 4, 2). Another mode, or c up to 1,
    // leaves one column.
    int p = n;
    if (c > 1) {
        if (m == 0) p = std::min(c, n);
        else if (m == 1) p = (n + c - 1) / c;
    }
    std::vector<ColumnSlot> out;
    out.reserve(static_cast<std::size_t>(std::max(0, n)));
    int column = 0, index = 0, indent = H;
    for (int i = 0; i < n; ++i) {
        out.push_back({column, index, indent});
        ++index;
        if (c > 1 && index >= p) {
            ++column;
            index = 0;
            // Only the first column stands beside the bars and needs the indent.
            indent = 0;
        }
    }
    return out;
}

bool listBreaksLines(const NDTermineInfos& p) {
    const bool belowEachOther =
        p.I_HintereinanderOderUntereinander == 0 || p.I_HintereinanderOderUntereinander == 1;
    // layoutListEntry moves entries by their index only for these two alignments; with any other,
    // further lines would have no rows reserved for them.
    const bool stepped = p.I_TextAusrichtungY == 0 || p.I_TextAusrichtungY == 2;
    return belowEachOther && stepped && p.I_AbstandZumNaechsten > 0 && p.I_NurAndeuten != 1;
}

int listTextLineCount(const QString& text, const NDTermineInfos& p) {
    return listBreaksLines(p) ? static_cast<int>(textLines(text).size()) : 1;
}

std::vector<int> lineSlots(const std::vector<ColumnSlot>& place, const std::vector<int>& lines) {
    std::vector<int> out(place.size(), 0);
    for (std::size_t i = 0; i < place.size(); ++i) {
        int slot = place[i].index;
        for (std::size_t j = 0; j < place.size(); ++j)
            if (place[j].column == place[i].column && place[j].index < place[i].index)
                slot += std::max(0, lines[j] - 1);
        out[i] = slot;
    }
    return out;
}

int tallestColumn(const std::vector<int>& lines, int c, int m) {
    // The indent has no effect on the count, so 0 is passed.
    const auto place = spreadColumns(static_cast<int>(lines.size()), c, m, 0);
    std::vector<long long> sum;
    for (std::size_t i = 0; i < place.size(); ++i) {
        const auto col = static_cast<std::size_t>(place[i].column);
        if (sum.size() <= col) sum.resize(col + 1, 0);
        sum[col] += lines[i];
    }
    long long most = 0;
    for (long long s : sum) most = std::max(most, s);
    return static_cast<int>(std::min<long long>(most, std::numeric_limits<int>::max()));
}

std::vector<int> yearlyIndexes(int e, int nurAndeuten) {
    std::vector<int> out;
    if (nurAndeuten != 0 && nurAndeuten != 1) return out;
    // For e = 3, mode 0 gives 2, 1, 0 and mode 1 gives 0, 1, 2.
    for (int i = 0; i < e; ++i) out.push_back(nurAndeuten == 0 ? e - 1 - i : i);
    return out;
}

std::vector<HolidayEntryGeom> layoutHolidayEntries(TTag& day, const FilterState& filter, const TRect& row,
                                                   int y0, int R, bool hasHolidayText,
                                                   const std::function<QSize(const TTermin&)>& textSize) {
    std::vector<HolidayEntryGeom> out;
    int s = 0;
    // Entries move down to clear the holiday text when the day has one.
    const int top = hasHolidayText ? y0 + 14 : y0 - 1;
    for (std::size_t i = 0; i < day.termine.size(); ++i) {
        TTermin* t = day.termine[i];
        if (t->Typ != kFeiertag || !showThisT(filter, *t)) continue;
        const QSize sz = textSize(*t);
        // Entries run from right to left in list order. With row.right 500, R -20 and a first
        // width of 60, the first spans 421 to 481 and the next ends at 411, 10 pixels before it. R
        // has to be final by now, or the entries would run into the stripes.
        const int end = row.right + R - s + 1;
        HolidayEntryGeom g;
        g.entry = t;
        g.index = static_cast<int>(i);
        g.textAt = {end - sz.width(), top};
        g.hit = {end - sz.width(), top, end, top + sz.height()};
        out.push_back(g);
        s += sz.width() + 10;
    }
    return out;
}

} // namespace zf
