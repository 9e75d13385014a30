/*
 * Shows one line of bold text on a blue bar, either the given day's date or a passed text in a
 * passed colour, and reports a released left button as clicked().
 */
#include "app/todaylabel.h"

#include "core/calendarnames.h"
#include "core/datetime.h"

#include <QMouseEvent>

namespace zf {

TodayLabel::TodayLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("HeuteLabel"));
    // Without this the label would leave its background unpainted and the Window colour below
    // would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x27, 0x5C, 0xAD));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void TodayLabel::showToday(const QDate& today) { setText(todayLabelText(toDouble(today))); }

void TodayLabel::showText(const QString& text, unsigned colour) {
    setText(text);
    QPalette pal = palette();
    // Red sits in the lowest byte: 0x00AD5C27 gives red 0x27, green 0x5C and blue 0xAD.
    pal.setColor(QPalette::WindowText,
                 QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                        static_cast<int>((colour >> 16) & 0xFF)));
    setPalette(pal);
}

void TodayLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(e);
}

} // namespace zf
