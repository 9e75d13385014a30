#pragma once
// How long hints wait and stay: half a second before a hint shows, ten seconds before it goes.
#include <QProxyStyle>

class QHelpEvent;
class QWidget;

namespace zf {

inline constexpr int kHintPauseMs = 500;
inline constexpr int kHintShowMs = 10000;

// The style of the program with the hint pause; everything else is the base style's.
class HintTimingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

// Shows the tool tip of `w` for kHintShowMs, whatever the text's length (Qt lets long texts stay longer).
// False when `w` has none, so that widgets that build their hints themselves keep doing so.
bool showWidgetHint(QWidget* w, const QHelpEvent& e);

} // namespace zf
