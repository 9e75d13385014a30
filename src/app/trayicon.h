#pragma once
// Small pictures of the main window: the tray's calendar leaf with the day of the month, the alarm bell.
#include <QPixmap>

namespace zf {

inline constexpr int kTrayIconSize = 32;

// dayOfMonth 1 to 31; other values are clamped.
QPixmap trayIconPixmap(int dayOfMonth);

// The alarm toggle's bell, `size` pixels square.
QPixmap weckerPicture(int size = 20);

} // namespace zf
