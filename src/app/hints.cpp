/*
 * Gives tool tips a fixed wake-up delay through a proxy style and, on a help event, shows a
 * widget's tip for a fixed time.
 */
#include "app/hints.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace zf {

int HintTimingStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                               QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) return kHintPauseMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool showWidgetHint(QWidget* w, const QHelpEvent& e) {
    // A null widget counts as one without a hint.
    if (!w || w->toolTip().isEmpty()) return false;
    QToolTip::showText(e.globalPos(), w->toolTip(), w, {}, kHintShowMs);
    return true;
}

} // namespace zf
