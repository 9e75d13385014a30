// The client against zeitfalter-server on 127.0.0.1: accounts, users and the database as the server keeps
// them.
#include "installation.h"
#include "realserver.h"
#include "storage/hextext.h"
#include "support/serverrun.h"
#include "sync/cipher.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

using namespace zf;
using zf::test::Installation;
using zf::test::kAccountPw;
using zf::test::kDataPw;

namespace {

using ServerEndToEnd = zf::test::RealServer;

TEST_F(ServerEndToEnd, TwoInstallationsKeepOneCalendar) {
    auto a = install(), b = install(QStringLiteral("bert"));
    a->add(QStringLiteral("Zahnarzt Müller"));
    a->add(QStringLiteral("Geburtstag Oma"));
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    EXPECT_EQ(a->pending(), 0);
    ASSERT_EQ(b->run(), true) << b->messages.join(u'\n').toStdString();
    ASSERT_TRUE(b->byText(QStringLiteral("Zahnarzt Müller")));
    EXPECT_TRUE(b->byText(QStringLiteral("Geburtstag Oma")));

    // b changes one, a gets the change.
    TTermin* t = b->kal().findByTUID(b->byText(QStringLiteral("Geburtstag Oma"))->TUID);
    t->Text = QStringLiteral("Geburtstag Oma (80)");
    t->changed(b->clock);
    // b has to run first, so that its change is on the server when a asks for it.
    ASSERT_EQ(b->run(), true);
    ASSERT_EQ(a->run(), true);
    EXPECT_TRUE(a->byText(QStringLiteral("Geburtstag Oma (80)")));
    EXPECT_FALSE(a->byText(QStringLiteral("Geburtstag Oma")));
    // Still two: the changed entry replaced the old one and was not added as a third.
    EXPECT_EQ(a->kal().count(), 2);

    // Conflict: both change the same entry; the later one is told that its change was refused, and both
    // installations end with the change that the server took first.
    const QString tuid = a->kal().at(0).TUID;
    TTermin* same = b->kal().findByTUID(tuid);
    ASSERT_TRUE(same);
    same->Text = QStringLiteral("von Bert");
    same->changed(b->clock);
    ASSERT_EQ(b->run(), true);
    // The server takes an entry sent again with the same time stamp for a repeat: this change comes later.
    a->clock.set(a->clock.nowUtc().addSecs(60));
    a->kal().at(0).Text = QStringLiteral("von Anna");
    a->kal().at(0).changed(a->clock);
    ASSERT_EQ(a->run(), true);
    EXPECT_EQ(a->messages, QStringList{conflictText(QStringLiteral("von Anna"))});
    ASSERT_TRUE(a->kal().findByTUID(tuid));
    EXPECT_EQ(a->kal().findByTUID(tuid)->Text, QStringLiteral("von Bert"));
    // The refused change is settled as well and does not wait to be sent again.
    EXPECT_EQ(a->pending(), 0);
    EXPECT_EQ(a->kal().count(), 2);

    // The database holds the texts only enciphered.
    const QByteArray bytes = database();
    ASSERT_FALSE(bytes.isEmpty());
    for (const QString& text :
         {QStringLiteral("Zahnarzt"), QStringLiteral("Geburtstag"), QStringLiteral("von Bert")}) {
        // Three forms are searched: UTF-8, the hex form of the store, and raw UTF-16 with two
        // bytes for each unit.
        EXPECT_FALSE(bytes.contains(text.toUtf8())) << text.toStdString();
        EXPECT_FALSE(bytes.contains(StrToHexString(text).toLatin1())) << text.toStdString();
        EXPECT_FALSE(
            bytes.contains(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)));
    }
}

// The newest entry changed here loses its revision; after the next start the store alone would show an
// older mark, and the server would take the own change for a conflict and send its copy over it.
TEST_F(ServerEndToEnd, TheNewestEntryChangedBeforeARestartIsNoConflict) {
    auto a = install();
    // Sent in a run of its own, so it has an older revision than the second entry. It is the older
    // mark that stays in the store once the second entry loses its revision.
    a->add(QStringLiteral("Erster"));
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    a->add(QStringLiteral("Zweiter"));
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    TTermin* t = a->kal().findByTUID(a->byText(QStringLiteral("Zweiter"))->TUID);
    t->Text = QStringLiteral("Zweiter, geändert");
    t->changed(a->clock);
    // Saving and loading again replaces what the session holds in memory with what the store alone
    // knows.
    ASSERT_TRUE(a->session.guard().TermineSpeichern(a->kal()).ok());
    ASSERT_TRUE(a->session.loadEntries().ok()); // as at the next start
    ASSERT_EQ(a->run(), true) << a->messages.join(u'\n').toStdString();
    for (const QString& m : a->messages)
        EXPECT_FALSE(m.startsWith(QStringLiteral("Konflikt"))) << m.toStdString();
    EXPECT_TRUE(a->byText(QStringLiteral("Zweiter, geändert")));
    EXPECT_EQ(a->pending(), 0);
    // A second installation shows that the server really took the change and did not merely leave
    // it standing in a.
    auto b = install(QStringLiteral("bert"));
    ASSERT_EQ(b->run(), true) << b->messages.join(u'\n').toStdString();
    EXPECT_TRUE(b->byText(QStringLiteral("Zweiter, geändert")));
    EXPECT_FALSE(b->byText(QStringLiteral("Zweiter")));
}

TEST_F(ServerEndToEnd, ManyChangesGoInThreeCommits) {
    auto a = install(), b = install(QStringLiteral("bert"));
    a->add(QStringLiteral("Eintrag "), 2500);
    ASSERT_EQ(a->run(), true);
    // The message names what was waiting before the run: 2500, then 1500, so a cut run sends 1000.
    // The third run sends the last 500 and has nothing to report.
    EXPECT_EQ(a->messages, QStringList{batchCutText(2500)});
    ASSERT_EQ(a->run(), true);
    EXPECT_EQ(a->messages, QStringList{batchCutText(1500)});
    ASSERT_EQ(a->run(), true);
    EXPECT_TRUE(a->messages.isEmpty());
    EXPECT_EQ(a->pending(), 0);
    // The limit does not apply to fetching: one run brings all 2500.
    ASSERT_EQ(b->run(), true);
    EXPECT_EQ(b->kal().count(), 2500);
}

TEST_F(ServerEndToEnd, RefusedLogins) {
    auto a = install();
    // This first commit gives the reader something to fetch and fixes the data password that the
    // last case runs against.
    a->add(QStringLiteral("erstes"));
    ASSERT_EQ(a->run(), true);

    auto reader = install(QStringLiteral("R_leser"));
    reader->add(QStringLiteral("nur lokal"));
    // The run counts as successful although the reader's own entry is not taken: it stays local
    // with revision 0, while the entry from a arrives.
    ASSERT_EQ(reader->run(), true) << reader->messages.join(u'\n').toStdString();
    EXPECT_TRUE(reader->byText(QStringLiteral("erstes")));
    EXPECT_EQ(reader->byText(QStringLiteral("nur lokal"))->Rev, 0);

    auto wrong = install();
    // Only the account password is wrong; the data password is the right one, so the refusal comes
    // from the login.
    wrong->client->setPasswords({QStringLiteral("falsch"), kDataPw, {}});
    wrong->add(QStringLiteral("x"));
    EXPECT_EQ(wrong->run(), false);
    ASSERT_EQ(wrong->messages.size(), 1);
    EXPECT_TRUE(wrong->messages[0].startsWith(QStringLiteral(
        "Verbindungsfehler: Haben Sie den Benutzernamen und das Passwort korrekt eingegeben?")));

    auto unknown = install();
    // Replaces the key that install() has set with one that no account has.
    unknown->session.settings().Form3.ServerURL_Text = QStringLiteral("GIBTESNICHT");
    unknown->add(QStringLiteral("x"));
    EXPECT_EQ(unknown->run(), false);
    ASSERT_EQ(unknown->messages.size(), 1);
    EXPECT_TRUE(unknown->messages[0].startsWith(
        QStringLiteral("Verbindungsfehler: Haben Sie den Kalender Zugriffsschlüssel korrekt eingegeben?")));

    // Another data password than the account's first commit: refused by the "pwh" value, nothing merged.
    auto other = install(QStringLiteral("bert"));
    other->client->setPasswords({kAccountPw, QStringLiteral("anderes Datenpasswort"), {}});
    other->add(QStringLiteral("y"));
    EXPECT_EQ(other->run(), false);
    EXPECT_FALSE(other->messages.isEmpty());
    // Only its own entry is there, not "erstes", and it is still pending, so the refused run lost
    // nothing.
    EXPECT_EQ(other->kal().count(), 1);
    EXPECT_EQ(other->pending(), 1);
}

} // namespace
