#pragma once
// One call of zeitfalter-server's command line (account and user commands) for tests that need a real server.
#include <QByteArray>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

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

// A port nobody listens on at the moment.
inline quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// Starts `zeitfalter-server serve` on 127.0.0.1:port over the database and returns once it listens;
// false when it does not start or ends before it listens.
inline bool startServing(QProcess& server, const QString& db, quint16 port) {
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that aborts (a sanitizer's report) takes its server with it: a server left behind holds the
    // output pipe, and the test runner waits for it until its time-out.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server.start(QStringLiteral(ZF_SERVER_PATH),
                 {QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--listen"),
                  QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!server.waitForStarted(10000)) return false;
    for (int i = 0; i < 200; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(100)) return true;
        server.waitForFinished(50);
        if (server.state() != QProcess::Running) return false;
    }
    return false;
}

} // namespace zf::test
