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
    zf::Session session;
    const int rc = zf::cli::run(args, session);
    // The process ends here, with the session still in scope: freeing tens of thousands of entries one by
    // one would only delay the exit.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
