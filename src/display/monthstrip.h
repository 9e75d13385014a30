#pragma once
// The month strip beside the day list: twelve month slots, the current day's month highlighted, and edge
// lines that mark which part of the year the visible rows cover. Geometry is plain arithmetic; drawing is a
// value class over QPainter so that a widget, a picture or a test image can carry it.
#include "display/design.h"

#include <QRect>
#include <optional>
#include <vector>

class QPainter;

namespace zf {

inline constexpr int kMonthStripWidth = 18;

inline constexpr TColor kStripBackground = 0xEDE7E7;
inline constexpr TColor kStripHighlight = 0xE09F74;
inline constexpr TColor kStripSeparator = 0xC0C0C0;
inline constexpr TColor kStripRange = 0xDD6617;

// One vertical pen line of the visible-range mark, from y0 to y1 (y1 not drawn).
struct StripLine {
    int x = 0;
    int y0 = 0;
    int y1 = 0;
    friend bool operator==(const StripLine&, const StripLine&) = default;
};

// Days (whole day numbers) of the list's top row and of the last row the page shows.
struct StripRange {
    int top = 0;
    int bottom = 0;
};

class MonthStripGeometry {
public:
    explicit MonthStripGeometry(int height, int width = kMonthStripWidth);

    int height() const { return h_; }
    int width() const { return w_; }
    // a = H / 12; the few pixels left at the bottom belong to no slot.
    int slotHeight() const { return h_ / 12; }
    // Background of month 1 ... 12: the full width, a pixels high from (month - 1) * a.
    QRect slotRect(int month) const;
    // The one-pixel line at the top of slot i + 1, i = 0 ... 12.
    QRect separatorRect(int i) const;
    // Where the month's label starts; the text runs upwards from here, its top facing left.
    QPoint labelOrigin(int month) const;
    // The month a press at y chooses: y / H * 12 truncated, + 1, kept within 1 ... 12.
    int monthAt(int y) const;
    // p(d) = (d - 1 January of d's year + 1) / 365 * H, truncated; at most H (31 December of a leap year).
    int rangePosition(int day) const;
    // Pen lines for the visible range: four edge lines within one year, else two pieces on each outer edge.
    std::vector<StripLine> rangeLines(const StripRange& r) const;

private:
    int h_;
    int w_;
};

// The label of a slot: the first three letters of the full month name.
QString stripLabel(int month);

// Whole day number of the first day of a month.
int firstDayOfMonth(int year, int month);
// The target of a press on the strip: the first day of the chosen month in the year of the current row's
// date.
int monthStripTarget(const MonthStripGeometry& g, int y, double currentDate);

// Last row the page shows: top + list height / average row height (both rounded down), at most the last row.
int visibleBottomRow(int topRow, int rowCount, int listHeight, double averageRowHeight);

struct MonthStripState {
    int highlighted = 0;             // 1 ... 12; 0 none
    std::optional<StripRange> range; // empty: no range lines
};

// drawQuickMonate on any surface whose top left is the strip's.
void drawMonthStrip(QPainter& p, const MonthStripGeometry& g, const MonthStripState& s);

} // namespace zf
