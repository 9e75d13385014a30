/*
 * Builds a working client on a temporary data directory with a clock the test controls, and
 * collects what the client signals in plain lists. A test normally adds entries, calls run() for
 * one exchange and then looks at the lists, the calendar or the written files. run() empties the
 * messages and the result at its start, while logs, lights and balloons go on growing over several
 * runs.
 */
#pragma once
// One installation of the program for the client's tests: its own data directory, session and client, and
// what the client said.
#include "sync/client.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace zf::test {

inline const QString kAccountPw = QStringLiteral("pw-anna-1");
inline const QString kDataPw = QStringLiteral("Daten-Passwort");

struct Installation {
    // The order of these members matters: the session uses the clock and the directory, and the
    // client uses the session. They are destroyed in reverse, so the client goes first.
    QTemporaryDir dir;
    FixedClock clock{QDateTime(QDate(2026, 12, 21), QTime(12, 0), Qt::UTC)};
    Session session{clock};
    std::unique_ptr<SyncClient> client;
    QStringList messages, logs, serverLogs, balloons;
    int settingsOpened = 0, merged = 0;
    // Empty until finished has been signalled, then its outcome.
    std::optional<bool> result;
    QList<QPair<SyncLight, QString>> lights;

    explicit Installation(const QString& host, const QString& user = QStringLiteral("anna")) {
        SessionOptions o;
        o.binaryDir = dir.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = dir.path() + QStringLiteral("/daten/");
        EXPECT_TRUE(session.open(o).ok());
        EXPECT_TRUE(session.loadEntries().ok());
        Form3Settings& s = session.settings().Form3;
        s.SyncServer_Text = host;
        // The test server speaks plain HTTP. Its address is on the loopback, for which no warning
        // about an unprotected connection appears.
        s.useSSL_Checked = false;
        s.ServerURL_Text = QStringLiteral("KEY1");
        s.Benutzername_Text = user;
        client = std::make_unique<SyncClient>(session);
        client->setPasswords({kAccountPw, kDataPw, std::nullopt});
        // The connections capture this, so an Installation has to stay where it was built.
        QObject::connect(client.get(), &SyncClient::message, [this](const QString& m) { messages << m; });
        QObject::connect(client.get(), &SyncClient::logLine, [this](const QString& m) { logs << m; });
        QObject::connect(client.get(), &SyncClient::serverLog, [this](const QString& m) { serverLogs << m; });
        QObject::connect(client.get(), &SyncClient::trayBalloon, [this](const QString& m) { balloons << m; });
        QObject::connect(client.get(), &SyncClient::openSettingsRequested, [this] { ++settingsOpened; });
        QObject::connect(client.get(), &SyncClient::dataMerged, [this] { ++merged; });
        QObject::connect(client.get(), &SyncClient::finished, [this](bool ok) { result = ok; });
        QObject::connect(client.get(), &SyncClient::statusChanged, [this](SyncLight l, const QString& t) {
            lights.append({l, t});
        });
    }
    Kalender& kal() { return session.kalender(); }
    void add(const QString& text, int n = 1) {
        for (int i = 0; i < n; ++i) {
            TTermin t = kal().newTermin();
            // A single entry keeps the text as given; several get a number from 0 on, such as
            // "x0", "x1" and "x2".
            t.Text = n == 1 ? text : text + QString::number(i);
            t.DatumZeit = 46377;
            kal().append(std::move(t));
        }
        EXPECT_TRUE(session.guard().TermineSpeichern(kal()).ok());
    }
    // Runs one exchange to its end; nullopt when it did not start.
    std::optional<bool> run(bool synchronise = true) {
        // Cleared before the start, because a refused start already reports its reason while
        // synchronise() or update() is running.
        result.reset();
        messages.clear();
        const bool started = synchronise ? client->synchronise() : client->update();
        if (!started) return std::nullopt;
        QEventLoop loop;
        auto c = QObject::connect(client.get(), &SyncClient::finished, &loop, &QEventLoop::quit);
        // A limit against hanging: if finished never comes, the loop ends after 60 s and the
        // result stays empty.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!result) loop.exec();
        QObject::disconnect(c);
        return result;
    }
    int pending() const { return countPending(session.kalender().termine()); }
    // Gives the first match or null. The pointer belongs to the calendar, and a merge that
    // replaces the entry makes it invalid.
    const TTermin* byText(const QString& text) const {
        for (const auto& t : session.kalender().termine())
            if (t->Text == text) return t.get();
        return nullptr;
    }
    // A file that cannot be opened reads as empty, so a check that something is absent needs
    // another one that the file has content.
    QByteArray file(const QString& name) const {
        QFile f(QDir(session.dataDir()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

inline void ensureCoreApp() {
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps a reference to argc and the pointer to argv, so both must outlive
        // this function.
        static int argc = 1;
        static char name[] = "test_sync";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

} // namespace zf::test
