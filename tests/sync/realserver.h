#pragma once
// zeitfalter-server on 127.0.0.1 for the client's tests: a fresh SQLite database with an account and the
// users "anna", "bert" and "R_leser", the server process started for the test and ended after it.
#include "installation.h"
#include "support/serverrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace zf::test {

class RealServer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QProcess server;
    QString key;
    quint16 port = 0;

    QString db() const { return QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("sync.db")); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    void addUser(const QString& name, const QString& password) {
        const Served r = runServer(
            {QStringLiteral("--db"), db(), QStringLiteral("user"), QStringLiteral("add"), key, name},
            password.toUtf8() + '\n');
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    void SetUp() override {
        zf::test::ensureCoreApp();
        const Served created =
            runServer({QStringLiteral("--db"), db(), QStringLiteral("account"), QStringLiteral("create")});
        ASSERT_EQ(created.code, 0) << created.err.toStdString();
        key = created.out.trimmed().split(u'\n').last().trimmed();
        ASSERT_FALSE(key.isEmpty());
        addUser(QStringLiteral("anna"), kAccountPw);
        addUser(QStringLiteral("bert"), kAccountPw);
        addUser(QStringLiteral("R_leser"), kAccountPw);
        port = freePort();
        ASSERT_NE(port, 0);
        startServer();
    }
    void startServer() {
        ASSERT_TRUE(startServing(server, db(), port)) << "zeitfalter-server does not listen";
    }
    // At once: the server waits for the clients' idle connections otherwise. Its database is safe either way.
    void stopServer(bool atOnce = false) {
        if (server.state() == QProcess::NotRunning || server.processId() <= 1) return;
        if (atOnce) server.kill();
        else server.terminate();
        if (!server.waitForFinished(5000)) server.kill();
        server.waitForFinished(5000);
    }
    void TearDown() override { stopServer(); }
    // The database's files as they are now, and put back later, as a restore from a backup does.
    QString copyDatabase(const QString& name) const {
        const QString to = dir.filePath(name);
        QDir().mkpath(to);
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("sync.db*")}, QDir::Files))
            QFile::copy(dir.filePath(f), to + u'/' + f);
        return to;
    }
    void restoreDatabase(const QString& from) {
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("sync.db*")}, QDir::Files))
            QFile::remove(dir.filePath(f));
        for (const QString& f : QDir(from).entryList(QDir::Files))
            QFile::copy(from + u'/' + f, dir.filePath(f));
    }
    std::unique_ptr<Installation> install(const QString& user = QStringLiteral("anna")) {
        auto i = std::make_unique<Installation>(host(), user);
        i->session.settings().Form3.ServerURL_Text = key;
        return i;
    }
    QByteArray database() const {
        QByteArray all;
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("sync.db*")}, QDir::Files)) {
            QFile file(dir.filePath(f));
            if (file.open(QIODevice::ReadOnly)) all += file.readAll();
        }
        return all;
    }
};

} // namespace zf::test
