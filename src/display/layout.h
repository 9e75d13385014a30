#pragma once
// Heights of day rows and the layout values the main window applies when a design is loaded.
#include "core/dayrange.h"
#include "display/design.h"
#include "display/filters.h"

#include <array>
#include <functional>

namespace zf {

class Kalender;
class TTag;

// Height of a day by a design, from a Day at hand: what its entries need, at most maxHeight when that is
// above 0 (the height a surface can show at once: a row that grows beyond it could never be seen whole).
int tagHoehe(const TTag& tag, const GesamtDesign& design, const FilterState& filter, int maxHeight = 0);
// Height of the day `day` (whole day number), building its Day when needed.
int GetTagHoehe(Kalender& kal, int day, const GesamtDesign& design, const FilterState& filter,
                int maxHeight = 0);

// The main list's measuring state: the running average the month strip reads.
struct RowMeasure {
    double average = 20.0;
    int defaultRowHeight = 400; // from setDarstellung
    int maxRowHeight = 0;       // the list's visible height; 0: rows as tall as they need
};

// Height of row `row` of the main list by the main design, bounded by measure.maxRowHeight; updates the
// running average.
int CMeasureItem(Kalender& kal, const DayRange& range, int row, const GesamtDesign& mainDesign,
                 const FilterState& filter, RowMeasure& measure);

// Top row of a list scrolled by whole rows that shows `row` whole in `visibleHeight` pixels, moving as little
// as possible from `top`: unchanged when the row is shown whole already, else the row becomes the top row
// (it lies above) or the bottom row (it lies below). A row taller than the list becomes the top row, so
// that at least its top shows.
int topToReveal(int top, int row, int visibleHeight, const std::function<int(int row)>& rowHeight);

struct LayoutValues {
    int defaultRowHeight = 400;           // of the main list
    std::array<TColor, 12> levelColors{}; // multi-day bars by level 0 ... 11
};

// Colour of a multi-day bar's level; levels 10 and 11 (and any other) are computed.
TColor levelColor(int level);
// The layout values at the screen's pixels per inch; the same for every call.
LayoutValues setDarstellung(int screenDpi);

} // namespace zf
