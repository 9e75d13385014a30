#include "cli/cli.h"
#include "platform/memory.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    zf::platform::useHugePagesForHeap();
    QCoreApplication app(argc, argv);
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
