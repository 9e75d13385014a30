// zeitfalter: the desktop program.
#include "app/mainwindow.h"

#include <QApplication>

#include <cstdio>

namespace {

void toStderr(const QString& text) {
    const QByteArray b = text.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, static_cast<std::size_t>(b.size()), stderr);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zeitfalter"));

    zf::StartOptions opt;
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--quit-after-first-paint")) {
            opt.quitAfterFirstPaint = true;
        } else if (a == QStringLiteral("--data")) {
            if (i + 1 >= args.size()) {
                toStderr(QStringLiteral("Die Option --data braucht einen Wert."));
                return 2;
            }
            opt.dataDir = args[++i];
        } else if (a.startsWith(QStringLiteral("--data="))) {
            opt.dataDir = a.mid(7);
        } else {
            opt.arguments.append(a);
        }
    }
    // A start-up measurement runs unattended: messages go to stderr and questions are answered with No.
    if (opt.quitAfterFirstPaint) {
        opt.message = &toStderr;
        opt.ask = [](const QString& q) {
            toStderr(q);
            return false;
        };
    }
    // The single-instance rule joins here once the platform layer has it.
    int code = 0;
    bool quitEarly = false;
    opt.quit = [&](int c) {
        code = c;
        quitEarly = true;
        QCoreApplication::exit(c);
    };

    zf::TForm1 form(opt);
    if (form.startFailed()) return 1;
    form.show();
    // The show sequence may already have ended the program before the loop runs.
    if (quitEarly && code != 0) return code;
    const int rc = app.exec();
    return quitEarly ? code : rc;
}
