#pragma once
#include <QString>

namespace zf {

// $XDG_DATA_HOME/Zeitfalter6 (default ~/.local/share/Zeitfalter6).
QString defaultDataDir();

} // namespace zf
