// "account" and "sync" of the tool against a server on 127.0.0.1.
#include "cli_fixture.h"

#include "../sync/syncserver.h"
#include "storage/hextext.h"
#include "storage/settings.h"
#include "support/serverrun.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/stat.h>

using namespace zf;
using namespace zf::test;

namespace {

// Puts a FakeSyncServer behind an HttpServer in the test process and lets the real tool talk to
// it. Tests read the fake's entries and commits to see what arrived, and change its users or key
// to provoke other answers.
class CliSync : public Cli {
protected:
    static void SetUpTestSuite() {
        // The event loop, timer and sockets need an application object. A second one must not be
        // created, so an existing one is kept.
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps a reference to argc and the argv pointer, so both must live
            // as long as it does; static storage ensures that.
            static int argc = 1;
            static char name[] = "test_cli";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
    FakeSyncServer fake;
    // The handler uses fake, which is declared before http and therefore is built first and
    // destroyed last. Keep that order.
    HttpServer http{[this](const HttpRequest& r) { return fake.handle(r); }};
    CliSync() { fake.users.insert(QStringLiteral("anna"), QStringLiteral("konto-pw")); }

    // Runs the tool while this process's server answers it.
    CliRun served(const QString& data, QStringList args, const QByteArray& input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the keyring off, the account command stores the passwords enciphered in the
        // settings file, where the tests can look at them, whatever desktop the tests run on.
        env.insert(QStringLiteral("ZEITFALTER_KEYRING"), QStringLiteral("off"));
        p.setProcessEnvironment(env);
        args.prepend(data);
        args.prepend(QStringLiteral("--data"));
        QEventLoop loop;
        // Connected before the start, so the end of even a very short run reaches the loop.
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        p.start(QStringLiteral(ZF_CLI_PATH), args);
        p.write(input);
        // Ends the tool's standard input, so a command that wants more lines than were given meets
        // the end of input instead of waiting.
        p.closeWriteChannel();
        // Bounds the wait to a minute. The loop is also the timer's receiver, so a timer still
        // pending when this function returns is dropped with it.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The input is the account password on the first line and the data password on the second.
    // --no-tls is needed because the test's server speaks plain HTTP.
    CliRun account(const QString& data, const QByteArray& input,
                   const QString& key = QStringLiteral("KEY1")) {
        return served(data,
                      {QStringLiteral("account"), QStringLiteral("--host"), http.host(),
                       QStringLiteral("--key"), key, QStringLiteral("--user"), QStringLiteral("anna"),
                       QStringLiteral("--no-tls")},
                      input);
    }
};

TEST_F(CliSync, TwoDataDirectoriesKeepOneCalendar) {
    QTemporaryDir second;
    // Both directories get the same data password, since the second has to read what the first
    // enciphered.
    ASSERT_EQ(account(dir.path(), "konto-pw\nDaten-pw\n").code, 0);
    const CliRun set = account(second.path(), "konto-pw\nDaten-pw\n");
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    EXPECT_TRUE(set.out.contains(QStringLiteral("verschlüsselt in der Einstellungsdatei")));

    // The settings file holds no password in clear and only its owner may read it.
    const QString settings = second.filePath(QStringLiteral("settings41.ini"));
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray ini = f.readAll();
    // Searched for in plain form and as hex text, so a password that was merely re-encoded would
    // be found too.
    for (const QString& pw : {QStringLiteral("konto-pw"), QStringLiteral("Daten-pw")}) {
        EXPECT_FALSE(ini.contains(pw.toUtf8()));
        EXPECT_FALSE(ini.contains(StrToHexString(pw).toLatin1()));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Sealed under pass phrases of this file, not under those every installation was shipped with.
    EXPECT_FALSE(ini.contains("SyncKontoPassphrase_Text=4718290365"));
    EXPECT_FALSE(ini.contains("SyncDatenPassphrase_Text=8302917456"));
    // Shows that the two checks above hold because the value differs, not because the key is
    // absent.
    EXPECT_TRUE(ini.contains("SyncKontoPassphrase_Text=")) << ini.toStdString();

    // add() blocks the event loop, which suits a command that needs no server; sync has to go
    // through served().
    add({QStringLiteral("--date"), QStringLiteral("2026-12-24"), QStringLiteral("--text"),
         QStringLiteral("Bescherung")});
    const CliRun sent = served(dir.path(), {QStringLiteral("sync")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_TRUE(sent.out.contains(QStringLiteral("Commit..........")));
    EXPECT_TRUE(sent.out.contains(QStringLiteral("Termin [Bescherung] aktualisiert")));
    EXPECT_TRUE(sent.out.contains(QStringLiteral("Gesendet: 1 Termine.")));
    ASSERT_EQ(fake.entries.size(), 1);

    const CliRun got = served(second.path(), {QStringLiteral("sync")});
    ASSERT_EQ(got.code, 0) << got.err.toStdString();
    EXPECT_TRUE(got.out.contains(QStringLiteral("Update..........")));
    EXPECT_TRUE(got.out.contains(QStringLiteral("Termin [Bescherung] hinzugefügt")));
    Kalender kal;
    TerminStore store(second.path());
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    ASSERT_EQ(kal.count(), 1);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("Bescherung"));
    // The received copy carries the server's revision. An entry still to be sent has 0, as the
    // next test shows.
    EXPECT_EQ(kal.at(0).Rev, 1);
}

// Another calendar knows none of the revisions the entries carry: all of them are sent to it anew.
TEST_F(CliSync, AnotherAccessKeyMakesEveryEntryPendingAgain) {
    ASSERT_EQ(account(dir.path(), "konto-pw\nDaten-pw\n").code, 0);
    add({QStringLiteral("--date"), QStringLiteral("2026-12-24"), QStringLiteral("--text"),
         QStringLiteral("Bescherung")});
    ASSERT_EQ(served(dir.path(), {QStringLiteral("sync")}).code, 0);
    // Loads the store anew on each call, so it sees what the last tool process wrote.
    auto revisions = [&] {
        Kalender kal;
        TerminStore store(dir.path());
        EXPECT_TRUE(store.TermineLaden(kal).ok());
        QList<int> out;
        for (int i = 0; i < kal.count(); ++i) out << kal.at(i).Rev;
        return out;
    };
    EXPECT_EQ(revisions(), QList<int>{1});
    // The same account again changes nothing.
    ASSERT_EQ(account(dir.path(), "konto-pw\nDaten-pw\n").code, 0);
    EXPECT_EQ(revisions(), QList<int>{1});
    // Another, empty calendar on the same server.
    fake.key = QStringLiteral("KEY2");
    // Entries, revision counter and pwh go back to the start, so nothing of the first calendar
    // answers for the new key.
    fake.entries.clear();
    fake.revision = 0;
    fake.pwh.clear();
    ASSERT_EQ(account(dir.path(), "konto-pw\nDaten-pw\n", QStringLiteral("KEY2")).code, 0);
    // The account command itself resets the revisions, before any sync. Had the 1 stayed, the
    // entry would pass for one already sent and the new calendar would not get it.
    EXPECT_EQ(revisions(), QList<int>{0});
    const CliRun sent = served(dir.path(), {QStringLiteral("sync")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_TRUE(sent.out.contains(QStringLiteral("Gesendet: 1 Termine."))) << sent.out.toStdString();
}

// As the README starts the server: an account and a user on the command line, then two data directories.
TEST_F(CliSync, TwoDataDirectoriesThroughZeitfalterServer) {
    // The fixture's own directory holds only the server's database here; the two clients have
    // directories of their own.
    const QString db = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("server.db"));
    // Runs one administrative command to its end. Adding a user reads the password from standard
    // input, hence the input argument.
    auto server = [&](const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.start(QStringLiteral(ZF_SERVER_PATH), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };
    const auto created =
        server({QStringLiteral("--db"), db, QStringLiteral("account"), QStringLiteral("create")});
    ASSERT_EQ(created.first, 0);
    // The access key is the last line of the output, whatever is printed before it.
    const QString key = created.second.trimmed().split(u'\n').last().trimmed();
    ASSERT_EQ(server({QStringLiteral("--db"), db, QStringLiteral("user"), QStringLiteral("add"), key,
                      QStringLiteral("anna")},
                     "konto-pw\n")
                  .first,
              0);
    // Chosen before the start because the clients' host string needs the port as well as the
    // server.
    const quint16 port = freePort();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    QProcess serving;
    ASSERT_TRUE(startServing(serving, db, port));

    QTemporaryDir one, two;
    for (const QTemporaryDir* d : {&one, &two}) {
        // served() is used here for its input and its keyring setting; this server is a process of
        // its own and does not depend on the test's event loop.
        const CliRun r =
            served(d->path(),
                   {QStringLiteral("account"), QStringLiteral("--host"), host, QStringLiteral("--key"), key,
                    QStringLiteral("--user"), QStringLiteral("anna"), QStringLiteral("--no-tls")},
                   "konto-pw\nDaten-pw\n");
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // The fixture's add() would write to its own directory, not to this client's, so the tool is
    // started directly.
    QProcess add;
    add.start(QStringLiteral(ZF_CLI_PATH), {QStringLiteral("--data"), one.path(), QStringLiteral("add"),
                                            QStringLiteral("--date"), QStringLiteral("2026-12-31T20:00"),
                                            QStringLiteral("--text"), QStringLiteral("Silvester bei Anna")});
    ASSERT_TRUE(add.waitForFinished(60000));
    ASSERT_EQ(add.exitCode(), 0);
    const CliRun sent = served(one.path(), {QStringLiteral("sync")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    const CliRun got = served(two.path(), {QStringLiteral("sync")});
    ASSERT_EQ(got.code, 0) << got.err.toStdString();
    EXPECT_TRUE(got.out.contains(QStringLiteral("Termin [Silvester bei Anna] hinzugefügt")))
        << got.out.toStdString();

    // The server's database holds the text only enciphered.
    serving.terminate();
    // The server should have ended, and with it its writing, before the database files are read.
    serving.waitForFinished(5000);
    QByteArray bytes;
    // The pattern also takes in the files SQLite may keep beside the database, such as a journal
    // or write-ahead log, where text could stand as well.
    for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("server.db*")}, QDir::Files)) {
        QFile file(dir.filePath(f));
        if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
    }
    // Without any bytes the two checks below would pass and prove nothing.
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains("Silvester"));
    EXPECT_FALSE(bytes.contains(StrToHexString(QStringLiteral("Silvester")).toLatin1()));
}

TEST_F(CliSync, FailuresExitWithTheMessage) {
    // Without an account.
    CliRun r = served(dir.path(), {QStringLiteral("sync")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Es muss ein Datenverschlüsselungspasswort gesetzt sein.")));

    // A wrong password: 401.
    fake.users.insert(QStringLiteral("anna"), QStringLiteral("anderes"));
    // The account command succeeds although the server would refuse this password: it stores the
    // data, and the mistake shows only at the sync.
    ASSERT_EQ(account(dir.path(), "konto-pw\nDaten-pw\n").code, 0);
    r = served(dir.path(), {QStringLiteral("sync")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Haben Sie den Benutzernamen und das Passwort korrekt eingegeben?")))
        << r.err.toStdString();

    // An unknown access key: 404.
    ASSERT_EQ(account(dir.path(), "anderes\nDaten-pw\n", QStringLiteral("NOPE")).code, 0);
    // The password given now is the one the server knows, so the access key is the only thing
    // wrong and the answer differs from the one above.
    r = served(dir.path(), {QStringLiteral("sync")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Zugriffsschlüssel korrekt eingegeben?")));
}

// Run by cron, with nobody to answer: a settings file damaged by a renamed section keeps the account.
TEST_F(CliSync, ADamagedSettingsFileStaysAndIsCopiedOnceAndTheAccountCommandsStop) {
    ASSERT_EQ(account(dir.path(), "konto-pw\nDaten-pw\n").code, 0);
    add({QStringLiteral("--date"), QStringLiteral("2026-12-24"), QStringLiteral("--text"),
         QStringLiteral("Bescherung")});
    const QString settings = dir.filePath(QStringLiteral("settings41.ini"));
    QByteArray damaged = test::readFile(settings);
    // If the section were missing, the replacement would change nothing and the test would run on
    // an intact file.
    ASSERT_TRUE(damaged.contains("[Form3]\r\n"));
    damaged.replace("[Form3]\r\n", "[Form3_alt]\r\n");
    test::writeFile(settings, damaged);
    auto copies = [&] {
        return QDir(dir.path()).entryList({QStringLiteral("settings41.ini.defekt-*")}, QDir::Files);
    };
    const QString report = QStringLiteral("Die Einstellungsdatei „%1“ ist beschädigt.").arg(settings);

    // The cases run in order on one directory. list comes twice because the second run must not
    // make another copy. It merely reads and ends with 0, whereas sync, account and settings set
    // stop with 1.
    struct Case {
        QStringList args;
        QByteArray input;
        int code;
        const char* says; // on standard error besides the report
    } cases[] = {
        {{QStringLiteral("list")}, {}, 0, ""},
        {{QStringLiteral("list")}, {}, 0, ""},
        {{QStringLiteral("sync")}, {}, 1, "Es wurde nicht synchronisiert."},
        {{QStringLiteral("account"), QStringLiteral("--host"), http.host(), QStringLiteral("--key"),
          QStringLiteral("KEY2"), QStringLiteral("--user"), QStringLiteral("anna"),
          QStringLiteral("--no-tls")},
         "konto-pw\nDaten-pw\n",
         1,
         "Das Konto wurde nicht eingerichtet."},
        {{QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("Form1"),
          QStringLiteral("Panel1_Width"), QStringLiteral("300")},
         {},
         1,
         "wird nicht überschrieben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = served(dir.path(), c.args, c.input);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(report)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // Byte for byte the same after each command, so the account data can still be recovered
        // from the file.
        EXPECT_EQ(test::readFile(settings), damaged);
        // Must be an ASSERT: the next line takes the first name from the list.
        ASSERT_EQ(copies().size(), 1);
        EXPECT_EQ(test::readFile(dir.filePath(copies()[0])), damaged);
    }
    // The sync stopped before it sent anything, although an entry was waiting.
    EXPECT_EQ(fake.commits, 0);
    // The tool still works on the defaults: the entry is there, the setting is the default one.
    const CliRun listed = served(dir.path(), {QStringLiteral("list")});
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Bescherung"))) << listed.out.toStdString();
    const CliRun got = served(dir.path(), {QStringLiteral("settings"), QStringLiteral("get"),
                                           QStringLiteral("Form3"), QStringLiteral("SyncServer_Text")});
    EXPECT_EQ(got.code, 0);
    // Taken from a default-constructed record, so the test follows when the default changes.
    EXPECT_EQ(got.out.trimmed(), SettingsRecord{}.Form3.SyncServer_Text);
}

TEST_F(CliSync, AccountReadsBothPasswordsFromStandardInput) {
    // The input ends after the first password, so the second cannot be read and the command fails.
    const CliRun r = account(dir.path(), "nur-eines\n");
    EXPECT_EQ(r.code, 1);
    // The settings file may exist or not, but the new key must not be in it: half an account is
    // not stored. The lambda opens the file only if it exists.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("settings41.ini"))) && [&] {
        QFile f(dir.filePath(QStringLiteral("settings41.ini")));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("KEY1");
    }());
    const CliRun missing =
        served(dir.path(), {QStringLiteral("account"), QStringLiteral("--key"), QStringLiteral("K")});
    // Missing options are a usage error with code 2, unlike the failed input above with code 1.
    EXPECT_EQ(missing.code, 2);
}

} // namespace

namespace {

// A feed's entries are the feed's: the server never gets them, and the pending mark does not count them.
TEST_F(CliSync, AFeedsEntriesAreNeverSent) {
    // The feed file lies outside the data directory, so it can reach the calendar only through the
    // subscription.
    QTemporaryDir feedDir;
    const QString feed = feedDir.filePath(QStringLiteral("ferien.ics"));
    {
        QFile f(feed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A minimal calendar with one all-day event on 23 December, the day before the own entry.
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\nBEGIN:VEVENT\r\nUID:ferien\r\n"
                "DTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20261223\r\nSUMMARY:Ferienbeginn\r\n"
                "END:VEVENT\r\nEND:VCALENDAR\r\n");
    }
    ASSERT_EQ(account(dir.path(), "konto-pw\nDaten-pw\n").code, 0);
    // run() is enough here, since the feed is a local file and no server has to answer.
    const CliRun sub = run({QStringLiteral("subscribe"), QUrl::fromLocalFile(feed).toString(),
                            QStringLiteral("--name"), QStringLiteral("Ferien")});
    ASSERT_EQ(sub.code, 0) << sub.err.toStdString();
    add({QStringLiteral("--date"), QStringLiteral("2026-12-24"), QStringLiteral("--text"),
         QStringLiteral("Bescherung")});
    const CliRun sent = served(dir.path(), {QStringLiteral("sync")});
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    // Two entries are in the calendar by now, one from the feed and one of the user's own; only
    // the latter counts.
    EXPECT_TRUE(sent.out.contains(QStringLiteral("Gesendet: 1 Termine."))) << sent.out.toStdString();
    ASSERT_EQ(fake.entries.size(), 1);
    EXPECT_FALSE(fake.entries.contains(QStringLiteral("ferien")));

    // Another installation of the account gets the own entry alone.
    QTemporaryDir second;
    ASSERT_EQ(account(second.path(), "konto-pw\nDaten-pw\n").code, 0);
    ASSERT_EQ(served(second.path(), {QStringLiteral("sync")}).code, 0);
    // The range covers the days of both entries, so a missing Ferienbeginn is due to the sync and
    // not to the dates asked for.
    const CliRun there = runIn(
        second.path(), {QStringLiteral("days"), QStringLiteral("2026-12-23"), QStringLiteral("2026-12-24")});
    EXPECT_TRUE(there.out.contains(QStringLiteral("Bescherung")));
    EXPECT_FALSE(there.out.contains(QStringLiteral("Ferienbeginn")));
    // The first directory does show the feed's entry, marked with the subscription's name, so its
    // absence above means something.
    EXPECT_TRUE(run({QStringLiteral("days"), QStringLiteral("2026-12-23")})
                    .out.contains(QStringLiteral("Ferienbeginn [Abo Ferien]")));
}

} // namespace
