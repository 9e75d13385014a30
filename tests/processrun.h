#pragma once
// Runs a program to its end while this process's event loop goes on, so that servers of the test (a
// window's channel, say) can answer it meanwhile.
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace zf::test {

struct ProcessRun {
    int code = -1;
    QString out, err;
};

inline ProcessRun runServed(const QString& program, const QStringList& args, int timeoutMs = 60000) {
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    p.start(program, args);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace zf::test
