/*
 * Maps day numbers to list rows around a centre day and, after a rebuild, finds remembered rows by
 * value without a search.
 */
#include "core/dayrange.h"

#include "core/datetime.h"

namespace zf {

// With base 45000.5, shift 0 and halfRange 15, the 31 rows run from 44985 to 45015.
int DayRange::firstDay() const { return wholeDay(baseDate) + shift - halfRange; }

int DayRange::rowOf(int day) const {
    const int r = day - firstDay();
    return r >= 0 && r < rowCount() ? r : -1;
}

RowFill fillRows(const DayRange& range, const QString& previousTopText, const QString& previousSelectedText) {
    RowFill f;
    const int n = range.rowCount();
    f.rows.reserve(n);
    for (int r = 0; r < n; ++r) f.rows.append(DayRange::rowText(range.rowDay(r)));
    // Row texts are ascending day numbers, so a text's row follows from its value.
    auto find = [&](const QString& text) {
        bool ok = false;
        const int day = text.toInt(&ok);
        // Row -1 yields an empty text, which no number equals; "+5" parses but fails the
        // comparison.
        return ok && f.rows.value(range.rowOf(day)) == text ? range.rowOf(day) : -1;
    };
    const int top = find(previousTopText);
    if (top > 0) f.topIndex = top;
    const int sel = find(previousSelectedText);
    if (sel > 0) f.selectedIndex = sel;
    return f;
}

} // namespace zf
