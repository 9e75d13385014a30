#pragma once
// One call of zeitfalter-server's command line (account and user commands) for tests that need a real server.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zf::test {

struct Served {
    int code = -1;
    QString out, err;
};

inline Served runServer(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(ZF_SERVER_PATH), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace zf::test
