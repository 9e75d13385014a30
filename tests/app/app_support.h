#pragma once
// The application object of the window tests; another test file may have made one already.
#include <QApplication>

namespace zf::apptest {

inline void ensureApp() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    // Left alive until the process ends: destroying it in the exit handlers crashes in Qt's device list.
    new QApplication(argc, argv);
}

} // namespace zf::apptest
