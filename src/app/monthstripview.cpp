/*
 * Shows a strip of months and turns mouse presses into callbacks. Painting and hit testing build
 * their geometry from the current widget size, so they agree after a resize.
 */
#include "app/monthstripview.h"

#include "core/datetime.h"

#include <QMouseEvent>
#include <QPainter>

namespace zf {

MonthStripView::MonthStripView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QuickMonate"));
    setFixedWidth(kMonthStripWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Qt no longer clears the background, so drawMonthStrip has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MonthStripView::setHighlighted(double date) {
    // Stored before the early return: going from March 2023 to March 2024 repaints nothing, yet
    // the next press must choose in 2024.
    currentDate_ = date;
    const int month = decodeDate(date).month;
    if (month == highlighted_) return;
    highlighted_ = month;
    update();
}

void MonthStripView::paintEvent(QPaintEvent*) {
    MonthStripState s;
    s.highlighted = highlighted_;
    if (visibleRange) s.range = visibleRange();
    QPainter p(this);
    drawMonthStrip(p, geometryNow(), s);
}

void MonthStripView::mousePressEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        if (onMonthMenu) onMonthMenu(mapToGlobal(at));
        return;
    }
    const MonthStripGeometry g = geometryNow();
    highlighted_ = g.monthAt(at.y());
    update();
    // Without a current row there is no year to choose in; the main window sets one at its first show.
    if (currentDate_ && onChooseMonth) onChooseMonth(monthStripTarget(g, at.y(), *currentDate_));
}

} // namespace zf
