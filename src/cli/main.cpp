#include "cli/cli.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zeitfalter-cli"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return zf::cli::run(args);
}
