#include "cli/cli.h"
#include "platform/memory.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The command word: the first argument that is neither an option nor the value of --data.
bool paints(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data") == 0) {
            ++i;
            continue;
        }
        if (std::strncmp(argv[i], "--", 2) == 0) continue;
        return std::strcmp(argv[i], "render") == 0;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    zf::platform::useHugePagesForHeap();
    // Painting needs a GUI application; without a display it runs on the offscreen platform.
    std::unique_ptr<QCoreApplication> app;
    if (paints(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("zeitfalter-cli"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    zf::Kalender kal;
    const int rc = zf::cli::run(args, kal);
    // The process ends here, with the entry list still in scope: freeing tens of thousands of entries one by
    // one would only delay the exit.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
