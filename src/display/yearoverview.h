#pragma once
// The year overview: twelve months side by side, one column per month and one small day row per day, and a
// magnifier that shows five full-size rows around the day under the mouse. Geometry is plain arithmetic;
// painting goes through the day-row painter onto the overview's own picture with its own hit map.
#include "display/design.h"
#include "display/filters.h"
#include "display/hitmap.h"
#include "display/paint.h"
#include "storage/categories.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <optional>

class QPainter;

namespace zf {

class Kalender;

inline constexpr int kYearHeaderHeight = 35;
inline constexpr int kYearDayRows = 31;
inline constexpr int kMagnifierWidth = 504;

inline constexpr TColor kYearBackground = 0xC0C0C0;
inline constexpr TColor kYearHeader = 0xE09F74;
inline constexpr TColor kYearHeaderCurrent = 0x74BCF1;
inline constexpr TColor kYearHeaderText = 0xFFFFFF;
inline constexpr TColor kYearHeaderLine = 0xF0CAA6;
inline constexpr TColor kYearDecemberLine = 0x000000;
inline constexpr TColor kYearFrame = 0x4468FB;

// A month counter: year * 12 + month - 1.
inline int monthCounter(int year, int month) { return year * 12 + month - 1; }
int monthCounterOf(double date);
// Where the overview starts when nothing else is known: two months before the month of `today`.
int defaultFirstMonth(double today);
// The first month kept within the calendar's years, so that all twelve columns are real months.
int clampFirstMonth(int firstMonth);

// The year as a column header shows it: "'" and the last two digits for a four-digit year.
QString yearHeaderText(int year);

// A point of the overview resolved to a day.
struct YearCell {
    int column = 0;     // 0 ... 11
    int dayOfMonth = 0; // 1 ... 31
    int day = 0;        // whole day number
    double frac = 0;    // how far down the day's cell the point lies, 0 ... < 1
};

class YearOverviewGeometry {
public:
    // The client area is width x height; the day cells share height - 35 below the header, and the width
    // less `sideRoom` at either edge, which is kept for the window's "<" and ">" buttons.
    YearOverviewGeometry(int width, int height, int firstMonth, int sideRoom = 0);

    int width() const { return w_; }
    int height() const { return h_; }
    int firstMonth() const { return f_; }
    int sideRoom() const { return side_; }
    int columnWidth() const { return std::max(0, w_ - 2 * side_) / 12; }
    int columnLeft(int column) const { return side_ + column * columnWidth(); }
    int rowHeight() const { return std::max(0, h_ - kYearHeaderHeight) / kYearDayRows; }

    // Month counter, year and month of column 0 ... 11.
    int columnCounter(int column) const { return f_ + column; }
    int columnYear(int column) const { return columnCounter(column) / 12; }
    int columnMonth(int column) const { return columnCounter(column) % 12 + 1; }

    int firstDay() const;
    int lastDay() const;
    QRect headerCell(int column) const;
    // The day's cell (left, top, right, bottom); none when the day is not shown.
    std::optional<TRect> dayRect(int day) const;
    // The day under a point: none in the header, right of the twelfth column or below a month's last day.
    std::optional<YearCell> cellAt(int x, int y) const;

private:
    int w_, h_, f_, side_;
};

// What a column's header says and where: the month's full name if it fits beside the year, else its short
// name, at a smaller size where even that does not fit; at the smallest size the year gives way. The two
// never overlap and stay within the column.
struct YearHeaderLabel {
    QString name, year;
    int pointSize = 0;
    QRect nameRect, yearRect; // empty rectangle: not painted
};
YearHeaderLabel yearHeaderLabel(const YearOverviewGeometry& g, int column, int dpi,
                                const QPaintDevice* device);

// What the overview paints with.
struct YearPaintInput {
    Kalender& kal;
    const Designs& designs;
    const PaintSettings& settings;
    const KategorienListe& categories;
    const FilterState& filter;
    std::optional<int> today; // else the calendar's clock
};

// The overview onto any surface whose top left is the client area's; the entries' hits go into `hits`
// (cleared first), the surface's own map.
void paintYearOverview(QPainter& p, const YearOverviewGeometry& g, const YearPaintInput& in, HitMap* hits,
                       PaintCache* fonts = nullptr);
// The same into a picture of ratio times the pixels, for a screen of that density and for files.
QImage yearOverviewPicture(const YearOverviewGeometry& g, const YearPaintInput& in, double ratio = 1.0,
                           HitMap* hits = nullptr, PaintCache* fonts = nullptr);

// The magnifier: five rows of the main design around the day under the mouse, in a picture beside the
// column.
class Magnifier {
public:
    // Follows the mouse at (x, y). Returns true when the picture or its place changed; nothing changes over
    // the header or an empty cell. clientHeight keeps the picture inside the window.
    bool follow(int x, int y, const YearOverviewGeometry& g, const YearPaintInput& in, double ratio = 1.0);
    void hide() { visible_ = false; }
    void forget() { lastDay_ = 0; }

    bool visible() const { return visible_; }
    int lastDay() const { return lastDay_; }
    const std::array<int, 5>& heights() const { return heights_; }
    const QImage& picture() const { return picture_; }
    QPoint topLeft() const { return topLeft_; }
    // The picture's size in layout pixels.
    QSize size() const;
    const HitMap& hits() const { return hits_; }

    // Left edge of the picture for a column 0 ... 11: right of the left half's columns, left of the others.
    static int leftFor(int column, int columnWidth, int origin = 0);

private:
    int topFor(int y, double frac, int clientHeight) const;

    int lastDay_ = 0;
    std::array<int, 5> heights_{};
    QImage picture_;
    QPoint topLeft_;
    bool visible_ = false;
    HitMap hits_;
};

// The five rows of the magnifier, the middle one marked, framed; heights h0 ... h4 from the main design.
QImage magnifierPicture(int day, const std::array<int, 5>& heights, const YearPaintInput& in, double ratio,
                        HitMap* hits = nullptr);

} // namespace zf
