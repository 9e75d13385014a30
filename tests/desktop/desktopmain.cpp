// The desktop tests' main: a private X server with openbox, the screen size from ZF_TEST_SCREEN (default
// 1280x800), and the xcb platform, so that a real window manager places and stacks the windows.
#include "xsession.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

int main(int argc, char** argv) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    setenv("LC_ALL", "C.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time) needs no display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    int width = 1280, height = 800;
    if (const char* s = std::getenv("ZF_TEST_SCREEN")) std::sscanf(s, "%dx%d", &width, &height);
    auto x = std::make_unique<zf::desktoptest::XSession>(width, height);
    if (!x->error().isEmpty()) {
        std::fprintf(stderr, "%s\n", x->error().toUtf8().constData());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc = 0;
    {
        // Gone before the X server goes, so that Qt never sees its connection break.
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    x.reset();
    return rc;
}
