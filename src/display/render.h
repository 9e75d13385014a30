#pragma once
// Day rows painted one below the other into a picture, for the command line and printing.
#include "display/design.h"
#include "display/filters.h"
#include "display/paint.h"
#include "storage/categories.h"

#include <QImage>
#include <optional>
#include <set>

namespace zf {

class Clock;
class Kalender;

struct RenderOptions {
    int width = 500;
    int dpi = 96; // the picture's pixels per inch; fonts keep their pixel size
    // Physical pixels per layout pixel, as on a high-density screen: 2 paints every row at twice the
    // resolution with the same layout, so text and lines stay crisp when the picture is shown at half size.
    double pixelRatio = 1.0;
    std::optional<int> today;     // day of the today marker; else from `clock`
    const Clock* clock = nullptr; // else the calendar's clock
    std::set<int> marked;         // marked days; every other row is unmarked
    GesamtDesign design;
    std::optional<WochentagFarben> farben; // the weekday colour table; else taken from `design`
    PaintSettings settings;
    KategorienListe categories;
    FilterState filter;
    int defaultRowHeight = 400;  // the list's default height, for the modes that use it
    int maxRowHeight = 0;        // the tallest row the surface can show whole (a page); 0: no bound
    PaintCache* fonts = nullptr; // a cache kept by the caller across pictures; else one per picture
    HitMap* hits = nullptr;      // the picture's hits, for a caller that maps clicks on it; else none
};

// Height of each day's row, as the main list measures it.
std::vector<int> renderRowHeights(Kalender& kal, int firstDay, int lastDay, const RenderOptions& opt);

// Rows of the days firstDay ... lastDay (inclusive); a null picture when lastDay < firstDay.
QImage renderDays(Kalender& kal, int firstDay, int lastDay, const RenderOptions& opt);

} // namespace zf
