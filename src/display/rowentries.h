#pragma once
// Geometry of the entries in a day row, as plain functions: the painter draws what these compute, and tests
// check them without pixels.
#include "display/design.h"
#include "display/filters.h"
#include "display/rect.h"
#include "storage/categories.h"

#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zf {

class Kalender;
class RowLayoutCache;
class TTag;

// Width and height of a text in a design font; the painter measures with the device's fonts, tests with
// a fixed-pitch stand-in.
using TextMeasure = std::function<QSize(const TFont2& font, const QString& text)>;

struct Pt {
    int x = 0, y = 0;
    bool operator==(const Pt&) const = default;
};

// Grey filter: in grey mode g * 0x010101 with g the rounded-down mean of the channels.
TColor Farbe(TColor c, bool grey);

// One line of a vertical gradient: line i of a rectangle from top to bottom (inclusive), darkening d, each
// channel of the end colour (c - d) mod 256.
TColor gradientLineColor(TColor start, int darkening, int i, int top, int bottom);
// Column i (0 ... 60) of the left marker from S to E.
TColor markerColumnColor(TColor start, TColor end, int i);
// Every channel c becomes (c - d) mod 256.
TColor darken(TColor c, int d);

// Anchor of a text of size w x h by reference lines, margins and alignments (integer divisions truncate).
Pt anchorPoint(int xRef, int yRef, int randX, int randY, int alignX, int alignY, const TRect& area, int w,
               int h);
template <class P> Pt anchorOf(const P& p, const TRect& area, int w, int h) {
    return anchorPoint(p.I_Xrandausrichtung, p.I_Yrandausrichtung, p.I_randX, p.I_randY, p.I_TextAusrichtungX,
                       p.I_TextAusrichtungY, area, w, h);
}

// Colour a category number gives an entry's text: the fixed colours of 1 to 4, replaced by the category's
// own colour for 1 <= k <= list size. None for other numbers. Not yet filtered.
std::optional<TColor> categoryTextColor(int k, const KategorienListe& categories);

// Colour of a multi-day span at its bar level: its own colour, else the level's.
TColor get_D_MT_Color(const TTermin& t, int level);

// The settings the entry painting reads.
struct EntrySettings {
    bool modifyFontColor = true;          // ModifyFontColor_Checked
    bool erledigteGrau = false;           // ErledigteTermineGrau_Checked
    bool erledigteDurchstreichen = false; // ErledigteTermineDurchstreichen_Checked
    bool serverUrlSet = false;            // ServerURL_Text not empty
    bool bulletNormal = false;            // BulletforNormalT_Checked
    bool bulletSpecial = false;           // BulletforSpecialT_Checked
};

// --- Day-colour stripes ---------------------------------------------------------------------------------
struct StripeGeom {
    TTermin* entry = nullptr;
    int index = 0; // in the day's termine
    int depth = 0;
    TRect rect;            // also the hit rectangle
    bool drawText = false; // the text runs upwards from (rect.left, bottom - 1)
};
// Assigns depths (day and entries) in `figures`, returns the stripes in list order and lowers R.
std::vector<StripeGeom> layoutStripes(RowLayoutCache& figures, const TTag& day, const FilterState& filter,
                                      const NDMehrtaegigeTermineInfos& mti, const TRect& row, int y0, int& R);

// --- Multi-day bars
// -----------------------------------------------------------------------------------------
inline constexpr int kMaxBarLevel = 11;
// Lowest level 0 ... 10 that no other levelled, shown span holds on any of its days; 11 when all are taken.
int assignBarLevel(Kalender& kal, const RowLayoutCache& figures, const TTermin& span,
                   const FilterState& filter);

struct BarGeom {
    TTermin* entry = nullptr;
    int index = 0;
    int level = 0;
    TRect bar; // the fill
    TRect hit; // one pixel higher than the fill
    bool firstDay = false, lastDay = false;
    bool bottomBlack = false; // the next day holds a span of the same level
    Pt textAt;                // start of the turned text
};
struct BarsLayout {
    std::vector<BarGeom> bars;
    int indent = 0; // H, where the lists of the row start
};
// Assigns levels, the text start on first days and the day's highest level in `figures`; `textWidth` gives
// the width of a span's text in the bar font. Bars are laid out only while ShowM is down; the indent follows.
BarsLayout layoutBars(Kalender& kal, RowLayoutCache& figures, const TTag& day, const FilterState& filter,
                      const NDMehrtaegigeTermineInfos& mti, const EntrySettings& settings, const TRect& row,
                      int y0, const std::function<int(const TTermin&)>& textWidth);

// --- Lists
// --------------------------------------------------------------------------------------------------- Text of
// a list entry: time of day, "²" while not yet sent, "●" when only hinted (unless `hinted` is false: the
// whole text, as the tool tip shows it).
QString listEntryText(const TTermin& t, const QString& text, const NDTermineInfos& p, bool serverUrlSet,
                      bool hinted = true);

struct ListEntryGeom {
    int cb = 0;       // room for the check box
    int w = 0, h = 0; // text width incl. cb, text height
    Pt at;            // x + dx, y + dy: the entry's top left
    TRect hit;
    Pt textAt() const { return {at.x + cb, at.y}; }
    TRect checkBox() const { return {at.x, at.y + 3, at.x + 11, at.y + 14}; }
    Pt linkAt() const { return {at.x + cb + w + 3, at.y + 2}; }
    int paintedRight = 0; // right end of what is drawn: the text, or the link symbol after it
};
// Places an entry of a list with the text measured in `textSize` (already the final text, all its lines);
// `index` is the line in its column on which the entry starts (lineSlots).
ListEntryGeom layoutListEntry(const NDTermineInfos& p, const TTermin& t, int column, int index,
                              QSize textSize, const TRect& area);

// Gap kept between a cut text and what stands beside it.
inline constexpr int kTextGap = 6;
// Right end of the room of an entry placed at `entry`: maxRight, or less where a rectangle of `beside`
// starts to its right on the lines it takes (a yearly date, the next column), kTextGap before it.
int roomRight(const TRect& entry, int maxRight, const std::vector<TRect>& beside);
// The widest text, at most textSize's width, with which the entry laid out by layoutListEntry draws
// nothing outside minLeft ... maxRight on the side its text grows to: rightwards for a text starting at its
// anchor, leftwards for one ending there, both ways for a centred one.
int listTextRoom(const NDTermineInfos& p, const TTermin& t, int column, int index, QSize textSize,
                 const TRect& area, int minLeft, int maxRight);

struct ColumnSlot {
    int column = 0, index = 0, indent = 0;
    bool operator==(const ColumnSlot&) const = default;
};
// Column, index and indent of each of n appointments, series and tasks; c columns, mode m, indent H.
std::vector<ColumnSlot> spreadColumns(int n, int c, int m, int H);

// Whether placement p shows the lines of a text one below the other: its entries stand one below the other
// a step apart and show their texts, not a hint. Elsewhere a text is one line, its lines joined.
bool listBreaksLines(const NDTermineInfos& p);
// Lines a text takes in placement p.
int listTextLineCount(const QString& text, const NDTermineInfos& p);
// The line on which each entry of a list starts: its index in its column, moved on by the lines that the
// entries before it there take beyond their first. `lines` per entry, in the order of `place`.
std::vector<int> lineSlots(const std::vector<ColumnSlot>& place, const std::vector<int>& lines);
// Lines of the tallest column when entries of these line counts are spread as spreadColumns does.
int tallestColumn(const std::vector<int>& lines, int c, int m);
// Height of a text of `lines` lines, `step` apart, in a font whose line is h high.
inline int textBlockHeight(int lines, int step, int h) { return (lines - 1) * step + h; }

// Which entries of a list the row can show: an entry is drawn when its hit rectangle lies within the
// row's lines (area top to bottom) and starts left of its right edge. When some do not fit, the "+N" mark
// takes the place of the last entry drawn (or, with none drawn, the first entry's place at the area's top),
// so that no entry is hidden without a sign; N counts every entry not drawn.
struct ListFit {
    std::vector<bool> drawn; // per entry, in list order
    int hidden = 0;          // N; 0: everything fits and there is no mark
    Pt markAt;               // top left of the mark
};
ListFit fitList(const std::vector<TRect>& hits, const TRect& area);

// Text of the "+N" mark.
QString moreMarkText(int hidden);

// Indexes of e yearly dates in list order by I_NurAndeuten; empty when none are painted.
std::vector<int> yearlyIndexes(int e, int nurAndeuten);

// --- Holiday entries
// ------------------------------------------------------------------------------------------
struct HolidayEntryGeom {
    TTermin* entry = nullptr;
    int index = 0;
    Pt textAt; // top left
    TRect hit;
};
std::vector<HolidayEntryGeom> layoutHolidayEntries(TTag& day, const FilterState& filter, const TRect& row,
                                                   int y0, int R, bool hasHolidayText,
                                                   const std::function<QSize(const TTermin&)>& textSize);

} // namespace zf
