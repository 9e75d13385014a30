#pragma once
// The month strip beside the day list. It paints through drawMonthStrip and turns presses into the chosen
// month's first day; moving the list is the main window's business.
#include "display/monthstrip.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace zf {

class MonthStripView : public QWidget {
public:
    explicit MonthStripView(QWidget* parent = nullptr);

    // Left or middle press: the first day of the chosen month in the current row's year.
    std::function<void(int firstDayNumber)> onChooseMonth;
    // Right press: the month menu, at this screen point.
    std::function<void(const QPoint& globalPos)> onMonthMenu;
    // Days of the list's top row and last visible row, read at every paint; empty or unset: no range lines.
    std::function<std::optional<StripRange>()> visibleRange;

    // The current row's date: its month is highlighted, its year is the one a press chooses in.
    void setHighlighted(double date);
    int highlighted() const { return highlighted_; }
    // drawQuickMonate: the strip paints again with the range as it is now.
    void redraw() { update(); }

    MonthStripGeometry geometryNow() const { return MonthStripGeometry(height(), width()); }
    QSize sizeHint() const override { return {kMonthStripWidth, 400}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int highlighted_ = 0;
    std::optional<double> currentDate_;
};

} // namespace zf
