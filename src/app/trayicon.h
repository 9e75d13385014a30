#pragma once
// The tray picture: a calendar leaf with the day of the month.
#include <QPixmap>

namespace zf {

inline constexpr int kTrayIconSize = 32;

// dayOfMonth 1 to 31; other values are clamped.
QPixmap trayIconPixmap(int dayOfMonth);

} // namespace zf
