// zeitfalter: the desktop program.
#include "app/hints.h"
#include "app/mainwindow.h"
#include "app/traycontroller.h"
#include "platform/singleinstance.h"
#include "storage/datadir.h"
#include "sync/secrets.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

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
    // The desktop matches windows to the menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.zeitfalter.Zeitfalter"));
    QIcon icon;
    for (const char* size : {"32x32", "64x64", "256x256"})
        icon.addFile(QStringLiteral(":/icons/%1/apps/de.zeitfalter.Zeitfalter.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("de.zeitfalter.Zeitfalter"), icon));
    QApplication::setStyle(new zf::HintTimingStyle);
    // Qt's own texts (dialog buttons, key names in menus, file and colour choosers) in German like the rest.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    zf::StartOptions opt;
    opt.deferUntilFirstFrame = true;
    // The synchronisation's passwords go to the desktop's keyring where one answers.
    opt.secretBackend = [] { return zf::makeKeychainBackend(); };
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
        // The last button: "Beenden" where there is one.
        opt.choose = [](const QString& q, const QStringList& buttons) {
            toStderr(q);
            return static_cast<int>(buttons.size()) - 1;
        };
    }
    // One window per user and data folder unless allowMPS.yes allows more; measurement runs stay out of it.
    // The folder is resolved as the window will resolve it (--data, datapath.dat, the default), so that a
    // start for another folder is not handed to this one's window.
    zf::MainWindow* window = nullptr;
    bool closeRequested = false;
    const zf::Result<zf::Paths> paths =
        zf::resolvePaths(zf::Environment::system(QCoreApplication::applicationDirPath()), opt.dataDir);
    zf::platform::SingleInstance instance(zf::platform::instanceName(paths ? paths->data : QString()));
    instance.setHandler([&](zf::platform::InstanceRequest r) {
        if (r == zf::platform::InstanceRequest::Close) {
            closeRequested = true;
            if (window) window->close();
        } else if (window) {
            window->tray().restoreFromTray();
        }
    });
    if (!opt.quitAfterFirstPaint && !zf::platform::multipleInstancesAllowed(
                                        zf::resolveProgramDir(QCoreApplication::applicationDirPath()))) {
        using Outcome = zf::platform::SingleInstance::Outcome;
        const Outcome o = instance.start(zf::platform::requestFromArguments(opt.arguments));
        if (o == Outcome::Notified || o == Outcome::Unreachable) return 0;
        if (o == Outcome::Unguarded)
            toStderr(QStringLiteral("Hinweis: Der Schutz vor einem zweiten Start ist nicht aktiv."));
    }
    // The autostart entry may ask for a pause; requests of later starts are served meanwhile.
    if (const int wait = zf::platform::startWaitMs(
            zf::resolveProgramDir(QCoreApplication::applicationDirPath()), opt.arguments);
        wait > 0 && !opt.quitAfterFirstPaint) {
        QEventLoop pause;
        QTimer::singleShot(wait, &pause, &QEventLoop::quit);
        pause.exec();
        if (closeRequested) return 0;
    }
    int code = 0;
    bool quitEarly = false;
    opt.quit = [&](int c) {
        code = c;
        quitEarly = true;
        QCoreApplication::exit(c);
    };

    zf::MainWindow form(opt);
    if (form.startFailed()) return 1;
    // A close request that came while start-up still asked its questions.
    if (closeRequested) return 0;
    window = &form;
    form.show();
    // Closed by a later start before the loop ran: quitting now would be lost.
    if (closeRequested && !form.isVisible()) return 0;
    // The show sequence may already have ended the program before the loop runs.
    if (quitEarly && code != 0) return code;
    const int rc = app.exec();
    return quitEarly ? code : rc;
}
