// zeitfalter-cli caldav against both real servers: what a user does from a clean folder.
#include "davservers.h"
#include "folder.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zf::test {
namespace {

// The outcome of one finished run of the command line program, with both output streams decoded as
// UTF-8.
struct Ran {
    int code = -1;
    QString out, err;
};

class CalDavCli : public ::testing::TestWithParam<DavKind> {
protected:
    // The data folder of the runs started by cli(). Each run is a new process, so what one leaves
    // for the next has to pass through this folder or the server.
    QTemporaryDir dir;
    std::unique_ptr<DavServer> server;

    void SetUp() override {
        ensureCoreApp();
        server = std::make_unique<DavServer>(GetParam());
        ASSERT_TRUE(server->start()) << davName(GetParam()) << " does not start";
    }
    // Runs the program once on the test's folder and waits for its end. The input goes to standard
    // input, and failed waits are only recorded, so that whatever the run did print is still
    // returned.
    Ran cli(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in a copy of the environment that only the child gets; the test process keeps its
        // own unchanged.
        env.insert(QStringLiteral("ZEITFALTER_KEYRING"), QStringLiteral("off"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZF_CLI_PATH), QStringList{QStringLiteral("--data"), dir.path()} + args);
        EXPECT_TRUE(p.waitForStarted(10000));
        p.write(input);
        // Closing the channel lets a child that reads on see the end of the input instead of
        // waiting until the timeout. With no input given it sees the end at once.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // The password is sent as a line on standard input and not as an argument, where a process
    // listing could show it.
    Ran setup() {
        return cli({QStringLiteral("caldav"), QStringLiteral("setup"), QStringLiteral("--url"),
                    server->root(), QStringLiteral("--user"), server->user()},
                   server->password().toUtf8() + '\n');
    }
};

TEST_P(CalDavCli, AddedEntriesGoUpAndPlainRequestsComeDown) {
    const Ran set = setup();
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    EXPECT_TRUE(set.out.contains(QStringLiteral("Kalender: „"))) << set.out.toStdString();
    // The password is never in the settings file in clear.
    QFile ini(dir.path() + QStringLiteral("/settings41.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    EXPECT_TRUE(settings.contains("[CalDAV]"));
    EXPECT_FALSE(settings.contains(server->password().toUtf8()));

    // Adding only changes the folder; the entry reaches the server with the sync that follows.
    ASSERT_EQ(cli({QStringLiteral("add"), QStringLiteral("--text"), QStringLiteral("Zahnarzt"),
                   QStringLiteral("--date"), QStringLiteral("2027-01-05")})
                  .code,
              0);
    Ran s = cli({QStringLiteral("caldav"), QStringLiteral("sync")});
    ASSERT_EQ(s.code, 0) << s.err.toStdString();
    ASSERT_EQ(server->members().size(), 1);
    EXPECT_TRUE(server->get(server->members().front()).body.contains("SUMMARY:Zahnarzt"));

    // Integer division by 100 leaves the class of the HTTP status, so 201 for a new file and 204
    // for a replaced one both pass as 2.
    ASSERT_EQ(server->put("telefon.ics", eventIcs("telefon@example.org", "Vom Telefon")) / 100, 2);
    ASSERT_EQ(cli({QStringLiteral("caldav"), QStringLiteral("sync")}).code, 0);
    // The test event falls on this day, while the entry added above is on 5 January and stays out
    // of the listing.
    const QStringList day{QStringLiteral("days"), QStringLiteral("2027-01-07"), QStringLiteral("2027-01-07")};
    EXPECT_TRUE(cli(day).out.contains(QStringLiteral("Vom Telefon")));
    ASSERT_EQ(server->remove("telefon.ics") / 100, 2);
    ASSERT_EQ(cli({QStringLiteral("caldav"), QStringLiteral("sync")}).code, 0);
    // The removal on the server has to take the entry out of the folder, so the same query no
    // longer finds it.
    EXPECT_FALSE(cli(day).out.contains(QStringLiteral("Vom Telefon")));

    // By now one entry went up and another came and went; none of that may remain as pending work.
    const Ran status = cli({QStringLiteral("caldav"), QStringLiteral("status")});
    ASSERT_EQ(status.code, 0) << status.err.toStdString();
    EXPECT_TRUE(
        status.out.contains(QStringLiteral("Ausstehend: 0 neue oder geänderte Termine, 0 Löschungen")))
        << status.out.toStdString();
}

TEST_P(CalDavCli, OneFolderSyncsWithOneKindOfServer) {
    ASSERT_EQ(setup().code, 0);
    // The folder already belongs to a CalDAV server, so the other kind of account has to be turned
    // down with a message.
    const Ran account = cli({QStringLiteral("account"), QStringLiteral("--host"),
                             QStringLiteral("sync.example.org"), QStringLiteral("--key"),
                             QStringLiteral("KEY"), QStringLiteral("--user"), QStringLiteral("anna")},
                            "a\nb\n");
    EXPECT_EQ(account.code, 1);
    EXPECT_TRUE(account.err.contains(QStringLiteral("nicht mit beiden"))) << account.err.toStdString();

    // The opposite order needs a clean folder, since the first one is already tied to CalDAV.
    QTemporaryDir other;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEITFALTER_KEYRING"), QStringLiteral("off"));
    p.setProcessEnvironment(env);
    // Like cli(), but on the second folder and with one process object for both runs. It returns
    // only the exit code; the error text of the latest run is read from p afterwards.
    auto run = [&](const QStringList& args, const QByteArray& input) {
        p.start(QStringLiteral(ZF_CLI_PATH), QStringList{QStringLiteral("--data"), other.path()} + args);
        p.waitForStarted(10000);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return p.exitCode();
    };
    ASSERT_EQ(run({QStringLiteral("account"), QStringLiteral("--host"), QStringLiteral("sync.example.org"),
                   QStringLiteral("--key"), QStringLiteral("KEY"), QStringLiteral("--user"),
                   QStringLiteral("anna")},
                  "a\nb\n"),
              0);
    EXPECT_EQ(run({QStringLiteral("caldav"), QStringLiteral("setup"), QStringLiteral("--url"), server->root(),
                   QStringLiteral("--user"), server->user()},
                  server->password().toUtf8() + '\n'),
              1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("nicht mit beiden")));
}

TEST_P(CalDavCli, WrongPasswordsAndAddressesAreRefused) {
    // Where there is no login, a wrong password cannot be refused. The skip also leaves out the
    // address checks below for that server.
    if (GetParam() == DavKind::Xandikos) GTEST_SKIP() << "Xandikos has no login";
    const Ran wrong = cli({QStringLiteral("caldav"), QStringLiteral("setup"), QStringLiteral("--url"),
                           server->root(), QStringLiteral("--user"), server->user()},
                          "falsch\n");
    EXPECT_EQ(wrong.code, 1);
    // 401 is the HTTP status for a failed login, and the user gets to see it.
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("401"))) << wrong.err.toStdString();
    // Three different reasons to refuse: unencrypted HTTP to another host, a scheme that is not
    // HTTP, and a name and password inside the address, even for the local machine.
    const struct {
        const char* url;
    } refused[] = {{"http://example.org/"}, {"ftp://127.0.0.1/"}, {"http://anna:pw@127.0.0.1/"}};
    for (const auto& r : refused) {
        const Ran ran = cli({QStringLiteral("caldav"), QStringLiteral("setup"), QStringLiteral("--url"),
                             QString::fromLatin1(r.url), QStringLiteral("--user"), server->user()},
                            "pw\n");
        EXPECT_EQ(ran.code, 1) << r.url;
        EXPECT_TRUE(ran.err.contains(QStringLiteral("https://"))) << r.url << ran.err.toStdString();
    }
}

// Runs the tests above once per server. gtest allows only letters, digits and underscores in the
// names returned here.
INSTANTIATE_TEST_SUITE_P(Servers, CalDavCli, ::testing::Values(DavKind::Radicale, DavKind::Xandikos),
                         [](const ::testing::TestParamInfo<DavKind>& p) {
                             return std::string(davName(p.param));
                         });

} // namespace
} // namespace zf::test
