/*
 * Draws twelve months side by side as columns of day rows, and a magnifier that shows five days
 * around the one under the mouse. YearOverviewGeometry turns a size and a first month into cells
 * and turns mouse positions back into days; painting and magnifier both go through it. Months are
 * one running counter, year times twelve plus month minus one, so columns cross a year's end by
 * plain addition. The day rows themselves are left to DayRowPainter, which is also given the
 * HitMap to record into.
 */
#include "display/yearoverview.h"

#include "core/calendarnames.h"
#include "core/datetime.h"
#include "core/kalender.h"
#include "core/tag.h"
#include "display/farben.h"
#include "display/layout.h"
#include "display/monthstrip.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zf {

namespace {

// January of year 1 to December of year 9999 are the calendar's months; twelve columns must fit.
constexpr int kFirstCounter = 1 * 12;
// 9999 * 12 + 11 is December 9999; taking 11 off gives January, so that the twelfth column is
// still a month of the calendar.
constexpr int kLastFirstCounter = 9999 * 12 + 11 - 11;

QColor c(TColor t) { return toQColor(t); }

// A frame `width` pixels wide just inside `r`.
void frame(QPainter& p, const QRect& r, int width, TColor colour) {
    // QRect's right() and bottom() name the last pixel inside, hence the + 1: for 50 rows from 0
    // and a width of 3 the lower bar starts at 49 + 1 - 3 = 47.
    const QColor q = c(colour);
    p.fillRect(QRect(r.left(), r.top(), r.width(), width), q);
    p.fillRect(QRect(r.left(), r.bottom() + 1 - width, r.width(), width), q);
    p.fillRect(QRect(r.left(), r.top(), width, r.height()), q);
    p.fillRect(QRect(r.right() + 1 - width, r.top(), width, r.height()), q);
}

void setDpi(QImage& img, int dpi) {
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
}

QImage surface(QSize layout, double ratio) {
    // Written as a negation so that NaN is caught too. The new picture's pixels are uninitialised,
    // so whoever uses it has to fill all of it.
    if (!(ratio > 0)) ratio = 1.0;
    QImage img(std::max(1, static_cast<int>(std::lround(layout.width() * ratio))),
               std::max(1, static_cast<int>(std::lround(layout.height() * ratio))), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    setDpi(img, 96);
    return img;
}

// The rows of the overview never take part in the day list's selection: a day of their own stands for
// the list's current day.
struct RowPainting {
    // state points at this member, so a RowPainting must outlive the painter using its state and
    // must not be copied: the copy would still point into the original.
    TTag noCurrentDay;
    InteractionState state;
    explicit RowPainting(std::optional<int> today, const Kalender& kal) {
        state.currentDay = &noCurrentDay;
        state.today = today ? *today : wholeDay(kal.clock().nowLocalDouble());
    }
};

} // namespace

int monthCounterOf(double date) {
    const Ymd ymd = decodeDate(date);
    return monthCounter(ymd.year, ymd.month);
}

// Puts the current month into the third column: in March 2024, counter 24290, the view starts at
// 24288, January 2024.
int defaultFirstMonth(double today) { return clampFirstMonth(monthCounterOf(today) - 2); }

int clampFirstMonth(int firstMonth) { return std::clamp(firstMonth, kFirstCounter, kLastFirstCounter); }

QString yearHeaderText(int year) {
    QString digits = QString::number(year);
    if (digits.size() == 4) return u'\'' + digits.right(2);
    return digits;
}

// Negative sizes become 0, and the side room gets at most a quarter of the width: 300 asked for at
// a width of 800 becomes 200.
YearOverviewGeometry::YearOverviewGeometry(int width, int height, int firstMonth, int sideRoom)
    : w_(std::max(0, width)), h_(std::max(0, height)), f_(clampFirstMonth(firstMonth)),
      side_(std::clamp(sideRoom, 0, std::max(0, width) / 4)) {}

int YearOverviewGeometry::firstDay() const { return firstDayOfMonth(f_ / 12, f_ % 12 + 1); }

int YearOverviewGeometry::lastDay() const {
    const int next = f_ + 12;
    // January 10000 is outside the calendar, so the last day cannot be found as the day before the
    // next month; 30 days after December 1 is December 31.
    if (next / 12 > 9999) return firstDayOfMonth(9999, 12) + 30;
    return firstDayOfMonth(next / 12, next % 12 + 1) - 1;
}

QRect YearOverviewGeometry::headerCell(int column) const {
    const int cw = columnWidth();
    return QRect(columnLeft(column), 0, cw, kYearHeaderHeight);
}

std::optional<TRect> YearOverviewGeometry::dayRect(int day) const {
    if (day < firstDay() || day > lastDay()) return std::nullopt;
    const Ymd ymd = decodeDate(day);
    const int cw = columnWidth(), rh = rowHeight();
    // Example without side room, with columns of 60 and rows of 20 pixels: the 3rd in the second
    // column gets left 60, top 35 + 40 = 75, right 119 and bottom 95.
    const int left = side_ + (monthCounter(ymd.year, ymd.month) - f_) * cw;
    const int top = kYearHeaderHeight + (ymd.day - 1) * rh;
    return TRect{left, top, left + cw - 1, kYearHeaderHeight + ymd.day * rh};
}

std::optional<YearCell> YearOverviewGeometry::cellAt(int x, int y) const {
    const int cw = columnWidth(), rh = rowHeight();
    // Sizes of 0 would divide by zero below, and integer division would round points just left of
    // or above the grid into the first column or row.
    if (cw <= 0 || rh <= 0 || x < side_ || y < kYearHeaderHeight) return std::nullopt;
    const int column = (x - side_) / cw;
    if (column >= 12) return std::nullopt;
    const int n = (y - kYearHeaderHeight) / rh + 1;
    const int year = columnYear(column), month = columnMonth(column);
    if (n > daysInMonth(year, month)) return std::nullopt;
    YearCell cell;
    cell.column = column;
    cell.dayOfMonth = n;
    cell.day = firstDayOfMonth(year, month) + n - 1;
    // How far down its row the point lies, from 0 to just under 1. With rows of 20 pixels, 45
    // pixels below the header is n = 3 and frac = (45 - 40) / 20 = 0.25.
    cell.frac = static_cast<double>((y - kYearHeaderHeight) - (n - 1) * rh) / rh;
    return cell;
}

namespace {

TFont2 headerFont(int pointSize, bool bold) {
    TFont2 f;
    f.name = QStringLiteral("Arial");
    f.size = pointSize;
    f.bold = bold;
    return f;
}

} // namespace

YearHeaderLabel yearHeaderLabel(const YearOverviewGeometry& g, int column, int dpi,
                                const QPaintDevice* device) {
    constexpr int kTop = 6, kGap = 4, kSmallest = 6;
    const QRect cell = g.headerCell(column);
    const int left = cell.left() + 5, right = cell.right() + 1 - 3;
    const int room = std::max(0, right - left);
    const int month = g.columnMonth(column);
    YearHeaderLabel out;
    out.year = yearHeaderText(g.columnYear(column));
    const int first = std::max(kSmallest, g.rowHeight() / 6 + 10);
    // Each size tries the full month name before the short one, so a short name at a larger size
    // wins over the full name at a smaller one. Rows of 20 pixels start at 20 / 6 + 10 = 13
    // points.
    for (int size = first; size >= kSmallest; --size) {
        const QFontMetrics bold(toQFont(headerFont(size, true), dpi), const_cast<QPaintDevice*>(device));
        const QFontMetrics normal(toQFont(headerFont(size, false), dpi), const_cast<QPaintDevice*>(device));
        const int yearWidth = normal.horizontalAdvance(out.year);
        // The header band is 35 pixels high: the text stays inside it.
        if (kTop + bold.height() > kYearHeaderHeight && size > kSmallest) continue;
        for (const QString& name : {monthName(month), shortMonthName(month)}) {
            const int nameWidth = bold.horizontalAdvance(name);
            if (nameWidth + kGap + yearWidth > room) continue;
            out.name = name;
            out.pointSize = size;
            out.nameRect = QRect(left, kTop, nameWidth, bold.height());
            out.yearRect = QRect(right - yearWidth, kTop, yearWidth, normal.height());
            return out;
        }
        if (size == kSmallest) {
            // No room for both: the month alone, cut at the column's edge where it must be.
            out.name = shortMonthName(month);
            out.year.clear();
            out.pointSize = size;
            out.nameRect = QRect(left, kTop, std::min(bold.horizontalAdvance(out.name), room), bold.height());
        }
    }
    return out;
}

void paintYearOverview(QPainter& p, const YearOverviewGeometry& g, const YearPaintInput& in, HitMap* hits,
                       PaintCache* fonts) {
    if (hits) hits->clear();
    const int W = g.width(), cw = g.columnWidth(), rh = g.rowHeight();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, W, g.height()), c(kYearBackground));
    p.fillRect(QRect(0, 0, W, kYearHeaderHeight), c(kYearHeader));

    RowPainting rows(in.today, in.kal);
    const int today = *rows.state.today;
    const int todayCounter = monthCounterOf(today);

    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    p.setPen(c(kYearHeaderText));
    for (int i = 0; i < 12; ++i) {
        if (g.columnCounter(i) == todayCounter) p.fillRect(g.headerCell(i), c(kYearHeaderCurrent));
        const YearHeaderLabel label = yearHeaderLabel(g, i, dpi, p.device());
        const QFont bold = toQFont(headerFont(label.pointSize, true), dpi);
        const QFont normal = toQFont(headerFont(label.pointSize, false), dpi);
        p.save();
        p.setClipRect(g.headerCell(i));
        if (!label.nameRect.isEmpty()) {
            // Where the name is cut, it is cut at its own room, short of the column's edge.
            p.setClipRect(QRect(label.nameRect.left(), 0, label.nameRect.width(), kYearHeaderHeight));
            p.setFont(bold);
            p.drawText(
                QPoint(label.nameRect.left(), label.nameRect.top() + QFontMetrics(bold, p.device()).ascent()),
                label.name);
        }
        if (!label.yearRect.isEmpty()) {
            p.setClipRect(g.headerCell(i));
            p.setFont(normal);
            p.drawText(QPoint(label.yearRect.left(),
                              label.yearRect.top() + QFontMetrics(normal, p.device()).ascent()),
                       label.year);
        }
        p.restore();
        // Drawn after the restore: the line covers one pixel on either side of the column's left
        // edge, and the cell's clip would cut off the outer one.
        p.fillRect(QRect(g.columnLeft(i) - 1, 0, 2, kYearHeaderHeight + 1), c(kYearHeaderLine));
    }

    if (rh > 0 && cw > 0) {
        DayRowPainter painter(p, in.kal, in.designs.jahresuebersicht, in.designs.farben, in.settings,
                              in.categories, in.filter, rows.state, fonts);
        painter.recordHits(hits);
        for (int d = g.firstDay(); d <= g.lastDay(); ++d) {
            const auto r = g.dayRect(d);
            if (!r) continue;
            const Ymd ymd = decodeDate(d);
            RowInfo info;
            info.control = RowControl::YearOverview;
            info.rowIndex = ymd.day;
            painter.paint(*r, in.kal.getDay(d), info);
            if (ymd.month == 12)
                p.fillRect(QRect(r->right - 2, r->top - 1, 2, r->bottom - r->top + 3), c(kYearDecemberLine));
            // Days run in ascending order, so the pixel by which the frame reaches up and to the
            // left falls on cells that are already painted.
            if (d == today)
                frame(p, QRect(QPoint(r->left - 1, r->top - 1), QPoint(r->right - 1, r->bottom - 2)), 2,
                      kYearFrame);
        }
    }
    p.restore();
}

QImage yearOverviewPicture(const YearOverviewGeometry& g, const YearPaintInput& in, double ratio,
                           HitMap* hits, PaintCache* fonts) {
    QImage img = surface(QSize(g.width(), g.height()), ratio);
    QPainter p(&img);
    paintYearOverview(p, g, in, hits, fonts);
    return img;
}

QImage magnifierPicture(int day, const std::array<int, 5>& heights, const YearPaintInput& in, double ratio,
                        HitMap* hits) {
    // Two pixels above and two below the rows. Heights of 20, 30, 40, 30 and 20 give 144, with the
    // marked middle row from 52 to 92.
    int total = 4;
    for (int h : heights) total += h;
    QImage img = surface(QSize(kMagnifierWidth, total), ratio);
    img.fill(Qt::white);
    if (hits) hits->clear();
    {
        QPainter p(&img);
        RowPainting rows(in.today, in.kal);
        // Full-size rows: the main design, as the day list shows them.
        DayRowPainter painter(p, in.kal, in.designs.haupt, in.designs.farben, in.settings, in.categories,
                              in.filter, rows.state);
        painter.recordHits(hits);
        int s = 0;
        for (int k = 0; k < 5; ++k) {
            const int d = day - 2 + k;
            RowInfo info;
            info.control = RowControl::YearOverview;
            info.rowIndex = decodeDate(d).day;
            info.marked = k == 2;
            const int h = heights[static_cast<std::size_t>(k)];
            painter.paint({2, s + 2, kMagnifierWidth - 2, s + h + 2}, in.kal.getDay(d), info);
            s += h;
        }
        // A 5-pixel pen centred on the picture's edge: its inner three pixels show.
        frame(p, QRect(0, 0, kMagnifierWidth, total), 3, kYearFrame);
    }
    return img;
}

int Magnifier::leftFor(int column, int columnWidth, int origin) {
    // In the left half of the year the window opens half a column to the right of the day's cell,
    // in the right half on its left. With columns of 80 and origin 0, column 2 gives 280 and
    // column 8 gives 640 - 500 - 40 = 100.
    if (column < 6) return origin + column * columnWidth + columnWidth + columnWidth / 2;
    return origin + column * columnWidth - 500 - columnWidth / 2;
}

QSize Magnifier::size() const {
    // Has to add up as in magnifierPicture, because topFor uses this height to keep the window
    // inside the client area.
    int total = 4;
    for (int h : heights_) total += h;
    return QSize(kMagnifierWidth, total);
}

int Magnifier::topFor(int y, double frac, int clientHeight) const {
    // Lays the middle row under the mouse at the same relative height. For y = 300, heights 20, 30
    // and 40 and frac 0.25 the top is 300 - 20 - 30 - 10 - 2 = 238; the middle row starts at 290,
    // and the mouse is 10 into it. A window taller than the client area starts at 0.
    const int top = y - heights_[0] - heights_[1] - static_cast<int>(frac * heights_[2]) - 2;
    return std::max(0, std::min(top, clientHeight - size().height()));
}

bool Magnifier::follow(int x, int y, const YearOverviewGeometry& g, const YearPaintInput& in, double ratio) {
    const auto cell = g.cellAt(x, y);
    if (!cell) return false;
    const QPoint before = topLeft_;
    const bool wasVisible = visible_;
    visible_ = true;
    // Heights and picture are worked out only when the day changes; within a day the window just
    // moves. The heights must be set first, since both magnifierPicture and topFor work from them.
    if (cell->day != lastDay_) {
        lastDay_ = cell->day;
        // A row taller than a fifth of the window would push the day under the mouse out of sight.
        const int bound = std::max(1, (g.height() - 4) / 5);
        for (int k = 0; k < 5; ++k)
            heights_[static_cast<std::size_t>(k)] =
                GetTagHoehe(in.kal, cell->day - 2 + k, in.designs.haupt, in.filter, bound);
        picture_ = magnifierPicture(cell->day, heights_, in, ratio, &hits_);
        topLeft_ =
            QPoint(leftFor(cell->column, g.columnWidth(), g.sideRoom()), topFor(y, cell->frac, g.height()));
        return true;
    }
    topLeft_ =
        QPoint(leftFor(cell->column, g.columnWidth(), g.sideRoom()), topFor(y, cell->frac, g.height()));
    // Within the same day this is true only if the window moved or has just become visible.
    return topLeft_ != before || !wasVisible;
}

} // namespace zf
