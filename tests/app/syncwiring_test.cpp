// The main window's synchronisation: F9 with an incomplete account, the exchange with zeitfalter-server on
// 127.0.0.1 and its status light, and the periodic timer after a change.
#include "app/mainwindow.h"
#include "app/settingswindow.h"
#include "app/syncstatuspanel.h"
#include "storage/ini.h"
#include "sync/cipher.h"
#include "sync/client.h"
#include "sync/secrets.h"
#include "sync/synccontroller.h"

#include "support/serverrun.h"
#include "window_fixture.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

using zf::test::freePort;
using zf::test::runServer;
using zf::test::Served;
using zf::test::startServing;

class SyncWiringTest : public apptest::WindowTest {
protected:
    SyncWiringTest() : WindowTest(QDate(2026, 12, 15)) {}

    // Tests that never start the server leave the process in NotRunning and skip this. Otherwise
    // the server gets five seconds to end by itself before it is killed.
    void TearDown() override {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000)) server.kill();
        }
    }

    // A real server with one account and the user "anna".
    void startServer() {
        // The database is a file in the temporary folder because three separate server runs share
        // it: creating the account, adding the user and serving.
        const QString db = QStringLiteral("sqlite:") + tmp.filePath(QStringLiteral("sync.db"));
        const Served created =
            runServer({QStringLiteral("--db"), db, QStringLiteral("account"), QStringLiteral("create")});
        ASSERT_EQ(created.code, 0) << created.err.toStdString();
        // The key is the last line of the output. Trimming comes before the split, since
        // "text\nKEY\n" would otherwise end in an empty last part.
        key = created.out.trimmed().split(u'\n').last().trimmed();
        // The password is passed apart from the arguments and with a line end. It has to match the
        // account password that account() hands to the client.
        const Served user = runServer({QStringLiteral("--db"), db, QStringLiteral("user"),
                                       QStringLiteral("add"), key, QStringLiteral("anna")},
                                      "konto-pw\n");
        ASSERT_EQ(user.code, 0) << user.err.toStdString();
        port = freePort();
        ASSERT_TRUE(startServing(server, db, port)) << "zeitfalter-server does not listen";
    }
    // Needs startServer() first, which fills port and key; before that they are 0 and empty.
    void account(MainWindow& w) {
        // A reference, so the assignments change the window's own settings directly, without going
        // through applySettings.
        Form3Settings& s = w.settings().Form3;
        s.SyncServer_Text = QStringLiteral("127.0.0.1:%1").arg(port);
        s.useSSL_Checked = false;
        s.ServerURL_Text = key;
        s.Benutzername_Text = QStringLiteral("anna");
        s.SynchronisationAktiv_Checked = true;
        // The passwords go straight to the client and are not part of the settings filled in
        // above.
        w.sync().client()->setPasswords(
            {QStringLiteral("konto-pw"), QStringLiteral("daten-pw"), std::nullopt});
    }

    // A new appointment today, saved as the window saves every change.
    void addChange(MainWindow& w, const QString& text) {
        TTermin t = w.kalender().newTermin();
        t.DatumZeit = today() + 0.5;
        t.Text = text;
        w.kalender().append(std::move(t));
        w.DataHasChanged();
    }

    QProcess server;
    QString key;
    quint16 port = 0;
};

TEST_F(SyncWiringTest, PasswordsUnderTheShippedPassPhrasesAreSealedAnewAtTheStart) {
    // The settings an earlier version left: account and data password sealed under the phrases every
    // installation shares.
    const QString settings = dataDir() + QStringLiteral("/settings41.ini");
    const QString shippedAccount = QStringLiteral("4718290365"), shippedData = QStringLiteral("8302917456");
    // Starting from the default settings text means that only the three values set below differ
    // from a fresh installation.
    IniDocument doc = IniDocument::parse(settingsDefText());
    doc.setValue("Form3", "ServerURL_Text", "KEY1");
    doc.setValue("Form3", "Benutzerpasswort_Hint", sealPasswordHex("konto-pw", shippedAccount, "PelkTuvM"));
    doc.setValue("Form3", "Datenpasswort_Hint", sealPasswordHex("daten-pw", shippedData, "PelkTuvM"));
    // The file must be complete before the window is built, because the constructor alone has to
    // read the passwords and seal them anew; the window is never shown here.
    ASSERT_TRUE(IniFile(settings).replace(doc).ok());

    MainWindow w(options());
    EXPECT_EQ(w.sync().client()->passwords().account, QStringLiteral("konto-pw"));
    EXPECT_EQ(w.sync().client()->passwords().data, QStringLiteral("daten-pw"));
    SettingsRecord onDisk;
    // Read back from the file, so that new phrases held only in memory would not pass.
    ASSERT_TRUE(SettingsStore(settings).readAll(onDisk).ok());
    const Form3Settings& f = onDisk.Form3;
    EXPECT_NE(f.SyncKontoPassphrase_Text, shippedAccount);
    EXPECT_NE(f.SyncDatenPassphrase_Text, shippedData);
    // New phrases alone are not enough: the sealed value itself must have changed too, or the
    // shared phrase would still open it.
    EXPECT_NE(openPasswordHex(f.Benutzerpasswort_Hint, shippedAccount), QStringLiteral("konto-pw"));
    // The counterpart to the checks above: with the phrases now on disk, both passwords still come
    // out unchanged.
    const Passwords p = SecretStore(nullptr, settings).load(f);
    EXPECT_EQ(p.account, QStringLiteral("konto-pw"));
    EXPECT_EQ(p.data, QStringLiteral("daten-pw"));
}

TEST_F(SyncWiringTest, F9WithoutAnAccountSaysWhatIsMissingAndOpensTheSettings) {
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The key is sent to the day list and not to the window, so F9 has to work from there.
    QTest::keyClick(w.dayList(), Qt::Key_F9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.contains(QStringLiteral(
        "Synchronisation abgebrochen. Es muss ein Datenverschlüsselungspasswort gesetzt sein.")));
    EXPECT_TRUE(w.settingsWindow()->isVisible());
    // Without an access key the light stays out of sight.
    EXPECT_FALSE(w.syncPanel()->light()->isVisible());
    // Closes the settings window again before the main window goes out of scope.
    w.settingsWindow()->reject();
}

TEST_F(SyncWiringTest, F9CommitsToTheServerAndTheLightSaysSo) {
    startServer();
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The account is filled in before the change is made, so that the change meets an active
    // synchronisation and starts the timer checked below.
    account(w);
    addChange(w, QStringLiteral("Zum Server"));
    // The change asks for an exchange within five seconds.
    EXPECT_TRUE(w.sync().timer().isActive());
    EXPECT_EQ(w.sync().timer().interval(), 5000);

    // The spy has to exist before F9 is pressed, or an early finished signal would be missed.
    QSignalSpy done(w.sync().client(), &SyncClient::finished);
    QTest::keyClick(w.dayList(), Qt::Key_F9);
    ASSERT_TRUE(done.wait(60000));
    // The first argument of the first signal tells whether the exchange succeeded; on failure the
    // window's messages are printed to show why.
    EXPECT_TRUE(done.first().first().toBool()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(w.syncPanel()->light()->isVisible());
    EXPECT_EQ(w.syncPanel()->statusLabel()->text(), QStringLiteral("Aktualisiert"));
    EXPECT_TRUE(w.syncPanel()->log()->toPlainText().contains(QStringLiteral("Commit..........")));
    EXPECT_FALSE(w.sync().client()->pending());
    // Starts as false, so the test also fails if the entry has vanished from the calendar. A
    // revision above 0 marks an entry the server has taken.
    bool accepted = false;
    for (int i = 0; i < w.kalender().count(); ++i)
        if (w.kalender().at(i).Text == QStringLiteral("Zum Server")) accepted = w.kalender().at(i).Rev > 0;
    EXPECT_TRUE(accepted);
}

// Another access key in the settings: the new calendar knows none of the revisions, so every entry is
// pending again and goes to it with the next exchange.
TEST_F(SyncWiringTest, AnotherAccessKeyMakesEveryEntryPendingAgain) {
    startServer();
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    account(w);
    addChange(w, QStringLiteral("Zum Server"));
    QSignalSpy done(w.sync().client(), &SyncClient::finished);
    w.synchroniseNow();
    ASSERT_TRUE(done.wait(60000));
    // Without this zero the later checks would prove nothing, as the entries could have been
    // pending all along.
    ASSERT_EQ(countPending(w.kalender().termine()), 0);

    // The control case: applying unchanged settings must leave the revisions alone, so the reset
    // further down comes from the new key and not from applySettings as such.
    SettingsRecord same = w.settings();
    w.session().applySettings(same);
    EXPECT_EQ(countPending(w.kalender().termine()), 0);
    SettingsRecord other = w.settings();
    other.Form3.ServerURL_Text = QStringLiteral("ANDERERSCHLUESSEL");
    w.session().applySettings(other);
    // The calendar holds at least the entry added above, so this cannot pass as 0 equals 0.
    EXPECT_EQ(countPending(w.kalender().termine()), w.kalender().count());
    // On disk as well.
    TerminStore store(w.paths().data);
    // Loaded by a second store into an empty calendar, so it shows what applySettings saved.
    Kalender kal;
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    EXPECT_EQ(countPending(kal.termine()), kal.count());
}

} // namespace
