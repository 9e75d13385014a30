#pragma once
// Heights of day rows and the layout values the main window applies when a design is loaded.
#include "core/dayrange.h"
#include "display/design.h"
#include "display/filters.h"

#include <array>

namespace zf {

class Kalender;
class TTag;

// The day list takes no taller rows.
inline constexpr int kMaxRowHeight = 255;

// Height of a day by a design, from a Day at hand.
int tagHoehe(const TTag& tag, const GesamtDesign& design, const FilterState& filter);
// Height of the day `day` (whole day number), building its Day when needed.
int GetTagHoehe(Kalender& kal, int day, const GesamtDesign& design, const FilterState& filter);

// The main list's measuring state: the running average the month strip reads.
struct RowMeasure {
    double average = 20.0;
    int defaultRowHeight = 400; // from setDarstellung
};

// Height of row `row` of the main list by the main design; updates the running average.
// Values above kMaxRowHeight come back as kMaxRowHeight, since the list takes no more.
int CMeasureItem(Kalender& kal, const DayRange& range, int row, const GesamtDesign& mainDesign,
                 const FilterState& filter, RowMeasure& measure);

struct LayoutValues {
    int defaultRowHeight = 400;           // of the main list
    std::array<TColor, 12> levelColors{}; // multi-day bars by level 0 ... 11
};

// Colour of a multi-day bar's level; levels 10 and 11 (and any other) are computed.
TColor levelColor(int level);
// The layout values at the screen's pixels per inch; the same for every call.
LayoutValues setDarstellung(int screenDpi);

} // namespace zf
