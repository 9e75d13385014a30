#pragma once
// What the painting tests of the Gui layers share: an application object and colour reads of a painted image.
#include "display/design.h"

#include <QGuiApplication>
#include <QImage>

namespace zf::test {

// Fonts and painting need an application object; another test file may have made one already (the window
// tests make a QApplication of their own).
inline void ensureGuiApp() {
    if (QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "zeitfalter-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// The colour at (x, y) in the BGR form of designs and entries.
inline TColor pixel(const QImage& img, int x, int y) {
    const QRgb c = img.pixel(x, y);
    return static_cast<TColor>(qRed(c)) | (static_cast<TColor>(qGreen(c)) << 8) |
           (static_cast<TColor>(qBlue(c)) << 16);
}

} // namespace zf::test
