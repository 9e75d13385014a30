/*
 * Computes where the strip's months, labels and range lines lie and paints them. The drawing takes
 * its places from MonthStripGeometry, and a press goes back through monthAt to the first day of a
 * month, so picture and input share one geometry. Slots use the rounded height H / 12, while
 * monthAt and rangePosition scale by the full height.
 */
#include "display/monthstrip.h"

#include "core/datetime.h"
#include "display/farben.h"
#include "display/paint.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

namespace zf {

MonthStripGeometry::MonthStripGeometry(int height, int width)
    : h_(std::max(0, height)), w_(std::max(0, width)) {}

QRect MonthStripGeometry::slotRect(int month) const {
    const int a = slotHeight();
    return QRect(0, (month - 1) * a, w_, a);
}

QRect MonthStripGeometry::separatorRect(int i) const {
    return QRect(1, i * slotHeight(), std::max(0, w_ - 2), 1);
}

QPoint MonthStripGeometry::labelOrigin(int month) const { return QPoint(1, month * slotHeight() - 3); }

int MonthStripGeometry::monthAt(int y) const {
    if (h_ <= 0) return 1;
    // Integer arithmetic gives the same truncation as y / H * 12 for y >= 0, without rounding surprises.
    const long long m = static_cast<long long>(std::max(0, y)) * 12 / h_ + 1;
    // A y at or below the bottom edge would give 13 or more and is held at December; the leftover
    // pixels under the last slot choose December too.
    return static_cast<int>(std::clamp<long long>(m, 1, 12));
}

int MonthStripGeometry::rangePosition(int day) const {
    const Ymd ymd = decodeDate(day);
    const int jan1 = firstDayOfMonth(ymd.year, 1);
    // With H = 730, 1 January lies at 2; day 366 of a leap year would reach 732 and is held at
    // 730.
    const long long p = static_cast<long long>(day - jan1 + 1) * h_ / 365;
    return static_cast<int>(std::clamp<long long>(p, 0, h_));
}

std::vector<StripLine> MonthStripGeometry::rangeLines(const StripRange& r) const {
    const int pt = rangePosition(r.top);
    const int pb = rangePosition(r.bottom);
    if (decodeDate(r.top).year == decodeDate(r.bottom).year)
        return {{0, pt, pb}, {1, pt, pb}, {w_ - 1, pt, pb}, {w_ - 2, pt, pb}};
    // A range across New Year covers the end and the start of the strip: positions 700 and 20 give
    // one piece from 0 to 20 and one from 700 to the bottom.
    const int lo = std::min(pt, pb);
    const int hi = std::max(pt, pb);
    return {{0, 0, lo}, {0, hi, h_ - 1}, {w_ - 1, 0, lo}, {w_ - 1, hi, h_ - 1}};
}

QString stripLabel(int month) { return shortMonthName(month); }

int firstDayOfMonth(int year, int month) { return wholeDay(toDouble(QDate(year, month, 1))); }

int monthStripTarget(const MonthStripGeometry& g, int y, double currentDate) {
    return firstDayOfMonth(decodeDate(currentDate).year, g.monthAt(y));
}

int visibleBottomRow(int topRow, int rowCount, int listHeight, double averageRowHeight) {
    // At least 1, so a tiny average cannot divide by zero. From top row 10, height 600 and average
    // 25 reach row 34; an empty list gives 0.
    const int avg = std::max(1, static_cast<int>(averageRowHeight));
    const int bottom = topRow + std::max(0, listHeight) / avg;
    return std::clamp(bottom, 0, std::max(0, rowCount - 1));
}

void drawMonthStrip(QPainter& p, const MonthStripGeometry& g, const MonthStripState& s) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, g.width(), g.height()), toQColor(kStripBackground));
    p.setBackgroundMode(Qt::TransparentMode);

    TFont2 face;
    face.name = QStringLiteral("Tahoma");
    face.size = 8;
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    QFont normal = toQFont(face, dpi);
    face.bold = true;
    QFont bold = toQFont(face, dpi);

    for (int m = 1; m <= 12; ++m) {
        const bool lit = m == s.highlighted;
        if (lit) p.fillRect(g.slotRect(m), toQColor(kStripHighlight));
        p.setFont(lit ? bold : normal);
        p.setPen(lit ? Qt::white : Qt::black);
        const QPoint o = g.labelOrigin(m);
        // Each label turns the coordinate system, so it is put back before the next slot is
        // filled.
        p.save();
        p.translate(o);
        p.rotate(-90);
        // The origin is the text's top left before turning, so the glyphs hang to the right of x = 1.
        p.drawText(QPoint(0, p.fontMetrics().ascent()), stripLabel(m));
        p.restore();
    }

    // Drawn after the slots, whose highlight would otherwise cover the line at its top.
    for (int i = 0; i <= 12; ++i) p.fillRect(g.separatorRect(i), toQColor(kStripSeparator));

    if (s.range) {
        // Last, so the range lies over highlight and separators; pieces without length are
        // skipped.
        for (const StripLine& l : g.rangeLines(*s.range))
            if (l.y1 > l.y0) p.fillRect(QRect(l.x, l.y0, 1, l.y1 - l.y0), toQColor(kStripRange));
    }
    p.restore();
}

} // namespace zf
