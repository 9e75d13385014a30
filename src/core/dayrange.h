#pragma once
// Which dates the rows of the day list stand for.
#include <QString>
#include <QStringList>
#include <algorithm>

namespace zf {

struct DayRange {
    double baseDate = 0; // date and time at start, reset by the midnight rollover
    int shift = 0;       // days from the base date to the centre of the range
    int halfRange = 0;   // shown months x 15

    // The settings keep months within 1 to 240; a negative count here would give a negative row count.
    static DayRange forMonths(double base, int months) { return {base, 0, std::max(months, 0) * 15}; }
    int rowCount() const { return 2 * halfRange + 1; }
    int firstDay() const;
    int rowDay(int row) const { return firstDay() + row; }
    // -1 when the day is outside the range.
    int rowOf(int wholeDay) const;
    static QString rowText(int wholeDay) { return QString::number(wholeDay); }
};

// The result of filling the rows: the row texts and where the list puts its top row and selection.
struct RowFill {
    QStringList rows;
    int topIndex = -1;      // -1: leave it
    int selectedIndex = -1; // -1: leave it
};

// Rebuilds the rows; the remembered top and selected rows are found again by their text.
RowFill fillRows(const DayRange& range, const QString& previousTopText, const QString& previousSelectedText);

} // namespace zf
