// The client against a real HTTP server on 127.0.0.1.
#include "sync/client.h"

#include "httpserver.h"
#include "installation.h"
#include "storage/hextext.h"
#include "sync/cipher.h"
#include "syncserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zf;
using zf::test::FakeSyncServer;
using zf::test::HttpRequest;
using zf::test::HttpResponse;
using zf::test::HttpServer;
using zf::test::Installation;
using zf::test::kAccountPw;
using zf::test::kDataPw;

namespace {

// Each test gets a fresh fixture, so logins, stored entries and recorded requests do not carry
// over from one test to the next. `http` passes its requests to `fake` until a test puts in a
// handler of its own with setHandler().
class SyncClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zf::test::ensureCoreApp(); }
    FakeSyncServer fake;
    // Keep `http` declared after `fake`: its handler reads `fake`, and members are destroyed in
    // reverse order, so the server is gone before the data it answers from.
    HttpServer http{[this](const HttpRequest& r) { return fake.handle(r); }};
    SyncClientTest() {
        // An Installation made without a login name signs in as anna. The other two names exist
        // for tests that need a second writer or a login that only reads.
        fake.users.insert(QStringLiteral("anna"), kAccountPw);
        fake.users.insert(QStringLiteral("bert"), kAccountPw);
        fake.users.insert(QStringLiteral("R_leser"), kAccountPw);
    }
};

TEST_F(SyncClientTest, TwoInstallationsShareTheirEntries) {
    Installation a(http.host()), b(http.host(), QStringLiteral("bert"));
    a.add(QStringLiteral("Zahnarzt"));
    a.add(QStringLiteral("Geburtstag Oma"));
    ASSERT_EQ(a.run(), true);
    EXPECT_EQ(a.pending(), 0);
    // Each committed entry takes the next revision: "Zahnarzt" gets 1 and "Geburtstag Oma" 2, and
    // the client keeps the highest one as its local revision.
    EXPECT_EQ(a.session.store().localRevision(), 2);
    EXPECT_EQ(a.logs.first(), QStringLiteral("Commit.........."));
    EXPECT_TRUE(a.logs.contains(QStringLiteral("Termin [Zahnarzt] aktualisiert")));
    EXPECT_TRUE(a.logs.contains(QStringLiteral("Aktueller Stand: Rev. 2")));
    EXPECT_EQ(a.logs.last(), QStringLiteral("        .... fertig."));
    EXPECT_EQ(a.lights.last().first, SyncLight::Updated);
    EXPECT_EQ(a.lights.last().second, QStringLiteral("Aktualisiert"));
    EXPECT_FALSE(a.session.settings().Form1.PanelSyncStatusLabel_Hint.isEmpty());

    // The server holds the texts only enciphered.
    for (const QJsonObject& o : fake.entries) {
        // The server stores hex text. Once decoded it is 24 characters longer than the plain text,
        // so the 8 characters of "Zahnarzt" are held as 32. The search for the hex form of "Zahn"
        // rules out a text that was merely turned into hex.
        const QString sealed = HexStringToStr(QStringView(o.value(QStringLiteral("Termin")).toString()));
        EXPECT_EQ(sealed.size(), 24 + SyncDecrypt(sealed, kDataPw).size());
        EXPECT_FALSE(
            o.value(QStringLiteral("Termin")).toString().contains(StrToHexString(QStringLiteral("Zahn"))));
    }

    // Nothing pending: the second installation updates and gets both.
    ASSERT_EQ(b.run(), true);
    EXPECT_EQ(b.logs.first(), QStringLiteral("Update.........."));
    ASSERT_TRUE(b.byText(QStringLiteral("Zahnarzt")));
    EXPECT_EQ(b.byText(QStringLiteral("Zahnarzt"))->Rev, 1);
    // Two entries came in, but in one answer, and `merged` stands at 1.
    EXPECT_EQ(b.merged, 1);
    EXPECT_TRUE(b.logs.contains(QStringLiteral("Termin [Geburtstag Oma] hinzugefügt")));
    // Saved to its own store.
    EXPECT_TRUE(b.file(QStringLiteral("termine.dat"))
                    .contains(StrToHexString(QStringLiteral("Zahnarzt")).toLatin1()));

    // b changes an entry; a gets the change with the next update.
    TTermin* t = b.kal().findByTUID(b.byText(QStringLiteral("Zahnarzt"))->TUID);
    // An edit takes both steps, the new text and then changed(); after that the next run has
    // something to commit.
    t->Text = QStringLiteral("Zahnarzt 14 Uhr");
    t->changed(b.clock);
    ASSERT_EQ(b.run(), true);
    ASSERT_EQ(a.run(), true);
    ASSERT_TRUE(a.byText(QStringLiteral("Zahnarzt 14 Uhr")));
    EXPECT_FALSE(a.byText(QStringLiteral("Zahnarzt")));
    // The count stays 2 although a new version arrived: "Zahnarzt" stood at index 0, and its
    // successor is found at index 1. An index noted before an update may therefore name another
    // entry afterwards.
    EXPECT_EQ(a.kal().count(), 2);
    // Appended at the end.
    EXPECT_EQ(a.kal().at(1).Text, QStringLiteral("Zahnarzt 14 Uhr"));
}

// Both sides start from the same synchronised entry. Bert's change reaches the server first, so
// Anna's commit meets a newer version. That is no failed exchange: run() still gives true, Bert's
// text appears only in the message, and Anna's entry keeps her text with Rev 0.
TEST_F(SyncClientTest, ConflictingChangesKeepTheLocalEntry) {
    Installation a(http.host()), b(http.host(), QStringLiteral("bert"));
    a.add(QStringLiteral("Termin"));
    ASSERT_EQ(a.run(), true);
    ASSERT_EQ(b.run(), true);
    b.kal().at(0).Text = QStringLiteral("von Bert");
    b.kal().at(0).changed(b.clock);
    ASSERT_EQ(b.run(), true);
    a.kal().at(0).Text = QStringLiteral("von Anna");
    a.kal().at(0).changed(a.clock);
    ASSERT_EQ(a.run(), true);
    ASSERT_EQ(a.messages.size(), 1);
    EXPECT_EQ(a.messages[0], conflictText(QStringLiteral("von Bert")));
    EXPECT_EQ(a.kal().at(0).Text, QStringLiteral("von Anna"));
    EXPECT_EQ(a.kal().at(0).Rev, 0);
}

// Traces 2500 entries through three runs: 1000 go and 1500 stay, 1000 go and 500 stay, then the
// last 500 go. The notice names the number pending before the run, hence 2500 and then 1500, and
// the last run has none because nothing was cut off. The message list covers one run at a time.
TEST_F(SyncClientTest, CommitsGoInBatchesOf1000) {
    Installation a(http.host());
    a.add(QStringLiteral("Eintrag "), 2500);
    ASSERT_EQ(a.run(), true);
    EXPECT_EQ(a.client->lastSent(), 1000);
    EXPECT_EQ(a.messages, QStringList{batchCutText(2500)});
    EXPECT_EQ(a.pending(), 1500);
    ASSERT_EQ(a.run(), true);
    EXPECT_EQ(a.messages, QStringList{batchCutText(1500)});
    EXPECT_EQ(a.pending(), 500);
    ASSERT_EQ(a.run(), true);
    EXPECT_TRUE(a.messages.isEmpty());
    EXPECT_EQ(a.pending(), 0);
    EXPECT_EQ(fake.entries.size(), 2500);
    EXPECT_EQ(fake.commits, 3);
    EXPECT_EQ(a.kal().count(), 2500);
}

TEST_F(SyncClientTest, ChangesWhileARequestRunsSurviveItsAnswer) {
    Installation a(http.host());
    a.add(QStringLiteral("erste Fassung"));
    // synchronise() only starts the exchange. The answer is handled once an event loop runs, so
    // everything up to loop.exec() happens while the request is still open.
    ASSERT_TRUE(a.client->synchronise());
    // The request is under way; the user edits the entry and adds one.
    a.kal().at(0).Text = QStringLiteral("zweite Fassung");
    // Moving the clock by 60 seconds gives the edit a later time stamp than the version already in
    // the request; otherwise both could carry the same one.
    a.clock.set(a.clock.nowUtc().addSecs(60));
    a.kal().at(0).changed(a.clock);
    a.add(QStringLiteral("neu"));
    QEventLoop loop;
    QObject::connect(a.client.get(), &SyncClient::finished, &loop, &QEventLoop::quit);
    // The loop is entered only while no result is there. If the exchange had already ended,
    // finished would not come again and the loop would never return.
    if (!a.result) loop.exec();
    EXPECT_EQ(a.result, true);
    ASSERT_EQ(a.kal().count(), 2);
    EXPECT_EQ(a.kal().at(0).Text, QStringLiteral("zweite Fassung"));
    // The answer confirms the first text, not the edited one. If its revision were put on the
    // entry, the edit would no longer count as pending and would never be sent.
    EXPECT_EQ(a.kal().at(0).Rev, 0);
    // The next commit sends the edit; the server takes it over its own revision.
    ASSERT_EQ(a.run(), true);
    EXPECT_EQ(a.pending(), 0);
    // Looks up the server's copy by TUID and deciphers it, so the check covers the text that was
    // really sent and not just the pending count.
    const QString sealed = HexStringToStr(
        QStringView(fake.entries.value(a.kal().at(0).TUID).value(QStringLiteral("Termin")).toString()));
    EXPECT_EQ(SyncDecrypt(sealed, kDataPw), QStringLiteral("zweite Fassung"));
}

// Three outcomes are kept apart: true for a completed exchange, nullopt when none could start
// because the data password is missing, and false when one ran and failed, here through a wrong
// account password.
TEST_F(SyncClientTest, SynchroniseAndWaitReturnsTheOutcome) {
    Installation a(http.host());
    a.add(QStringLiteral("x"));
    EXPECT_EQ(a.client->synchroniseAndWait(), true);
    EXPECT_EQ(a.pending(), 0);
    a.client->setPasswords({kAccountPw, std::nullopt, std::nullopt});
    EXPECT_EQ(a.client->synchroniseAndWait(), std::nullopt);
    a.client->setPasswords({QStringLiteral("falsch"), kDataPw, std::nullopt});
    EXPECT_EQ(a.client->synchroniseAndWait(), false);
}

// After the first run nothing is pending. The reset must bring back both halves of the state
// before any exchange, all 3 entries pending and local revision 0.
TEST_F(SyncClientTest, ResetMakesEveryEntryPendingAgain) {
    Installation a(http.host());
    a.add(QStringLiteral("x"), 3);
    ASSERT_EQ(a.run(), true);
    ASSERT_TRUE(a.client->resetSyncInformation().ok());
    EXPECT_EQ(a.pending(), 3);
    EXPECT_EQ(a.session.store().localRevision(), 0);
}

TEST_F(SyncClientTest, ReadOnlyLoginNeverCommits) {
    Installation a(http.host()), r(http.host(), QStringLiteral("R_leser"));
    a.add(QStringLiteral("geteilt"));
    ASSERT_EQ(a.run(), true);
    r.add(QStringLiteral("nur hier"));
    ASSERT_EQ(r.run(), true);
    // With an entry pending, other logins would commit. For this one the last request must still
    // go to update.php: it receives the shared entry, while its own stays local with Rev 0 and the
    // server goes on holding 1.
    EXPECT_TRUE(http.requests().last().url.path().endsWith(QLatin1String("update.php")));
    EXPECT_TRUE(r.byText(QStringLiteral("geteilt")));
    EXPECT_EQ(r.byText(QStringLiteral("nur hier"))->Rev, 0);
    EXPECT_EQ(fake.entries.size(), 1);
}

TEST_F(SyncClientTest, IncompleteAccountOpensTheSettings) {
    Installation a(http.host());
    a.client->setPasswords({kAccountPw, std::nullopt, std::nullopt});
    // The check for missing passwords comes before any network access, which is why the request
    // list is still empty at the end of the test.
    EXPECT_FALSE(a.run());
    EXPECT_EQ(a.messages,
              QStringList{QStringLiteral(
                  "Synchronisation abgebrochen. Es muss ein Datenverschlüsselungspasswort gesetzt sein.")});
    EXPECT_EQ(a.settingsOpened, 1);
    // run(false) asks for an update alone. It needs the data password too, since received texts
    // have to be deciphered, but it has its own wording.
    EXPECT_FALSE(a.run(false));
    EXPECT_EQ(a.messages, QStringList{updateWithoutDataPasswordText()});
    EXPECT_TRUE(http.requests().isEmpty());
}

TEST_F(SyncClientTest, RefusedLoginsAndKeys) {
    Installation a(http.host());
    a.add(QStringLiteral("bleibt"));
    struct Case {
        const char* name;
        std::function<void(Installation&)> set;
        QString message;
    };
    // Statuses 401 and 404 each get a hint at the setting to look at, login or access key, with
    // the status text in parentheses. Other statuses get the plain form, as the 500 in
    // AnswersWithMessagesAndFaults shows.
    const Case cases[] = {
        {"wrong password",
         [](Installation& i) {
             i.client->setPasswords({QStringLiteral("falsch"), kDataPw, {}});
         },
         QStringLiteral(
             "Verbindungsfehler: Haben Sie den Benutzernamen und das Passwort korrekt eingegeben?\r\n "
             "(HTTP_HTTP 401 Unauthorized)")},
        {"unknown key",
         [](Installation& i) { i.session.settings().Form3.ServerURL_Text = QStringLiteral("NOPE"); },
         QStringLiteral(
             "Verbindungsfehler: Haben Sie den Kalender Zugriffsschlüssel korrekt eingegeben? \r\n(HTTP_HTTP "
             "404 Not Found)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case works on its own installation, so a password or key changed by one does not
        // reach the next.
        Installation i(http.host());
        i.add(QStringLiteral("bleibt"));
        c.set(i);
        EXPECT_EQ(i.run(), false);
        EXPECT_EQ(i.messages, QStringList{c.message});
        EXPECT_EQ(i.pending(), 1);
        EXPECT_EQ(i.lights.last().first, SyncLight::NotSynced);
        // A successful exchange fills this hint; after a refused one it must stay empty, or the
        // window would claim an exchange that never completed.
        EXPECT_TRUE(i.session.settings().Form1.PanelSyncStatusLabel_Hint.isEmpty());
    }
    EXPECT_TRUE(fake.entries.isEmpty());
}

// The first commit comes from a, so the account is tied to a's data password. b signs in correctly
// but enciphers with another password, and the server turns it down. Neither side may take
// anything: b still has only its own entry, pending, and the server only the one from a. Otherwise
// one account would hold texts under two passwords.
TEST_F(SyncClientTest, AWrongDataPasswordIsRefusedByTheHash) {
    Installation a(http.host()), b(http.host(), QStringLiteral("bert"));
    a.add(QStringLiteral("A"));
    ASSERT_EQ(a.run(), true);
    b.client->setPasswords({kAccountPw, QStringLiteral("anderes Datenpasswort"), {}});
    b.add(QStringLiteral("B"));
    EXPECT_EQ(b.run(), false);
    EXPECT_EQ(b.messages.first(), serverMessageText(QStringLiteral(
                                      "Das Datenverschlüsselungspasswort passt nicht zu diesem Konto.")));
    EXPECT_EQ(b.pending(), 1);
    EXPECT_EQ(b.kal().count(), 1);
    EXPECT_EQ(fake.entries.size(), 1);
}

// Canned answers of a server that misbehaves.
struct Canned {
    const char* name;
    HttpResponse response;
    // The expected outcome of run(), which also decides the light checked at the end of each case.
    std::optional<bool> ok;
    // The complete list of messages, in order; an empty list means that the user is told nothing.
    QStringList messages;
};

// A server that sends too much, too slowly or too little: the exchange fails with its own message, and
// nothing of the answer is taken.
TEST_F(SyncClientTest, HostileAnswersStopTheExchangeAndTakeNothing) {
    using Writer = std::function<void(QTcpSocket*)>;
    // Builds a writer for a body without Content-Length, which HTTP ends only by closing the
    // connection. `head` is captured by value because the writer runs after this call has
    // returned.
    auto endless = [](const QByteArray& head) -> Writer {
        return [head](QTcpSocket* s) {
            s->write(head);
            // More whenever the last part has gone out, until the client gives up.
            QObject::connect(s, &QTcpSocket::bytesWritten, s, [s] {
                // Tops up by 256 KiB only while less than 1 MiB is waiting, so the sending side
                // stays below 1.25 MiB however long the client reads.
                if (s->bytesToWrite() < (1 << 20)) s->write(QByteArray(1 << 18, ' '));
            });
            s->write(QByteArray(1 << 18, '['));
        };
    };
    // 64 MiB of blanks shrink to far less than the 4 MiB limit set below. The announced length
    // therefore looks harmless, and only counting the inflated bytes can stop the answer.
    QByteArray bomb = qCompress(QByteArray(64 << 20, ' '), 9);
    bomb.remove(0, 4); // qCompress puts the length before the zlib stream
    struct Case {
        const char* name;
        Writer write;
        QString message;
    };
    const Case cases[] = {
        {"endless body", endless("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n"),
         answerTooLargeText()},
        {"endless chunks",
         [](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             QObject::connect(s, &QTcpSocket::bytesWritten, s, [s] {
                 // Chunk sizes are hexadecimal: 40000 is 0x40000, or 262144 bytes. After the
                 // opening one-byte chunk, sixteen of these make 4 MiB and 1 byte, just over the
                 // limit.
                 if (s->bytesToWrite() < (1 << 20)) s->write("40000\r\n" + QByteArray(0x40000, ' ') + "\r\n");
             });
             s->write("1\r\n[\r\n");
         },
         answerTooLargeText()},
        {"compression bomb",
         [bomb](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: " +
                      QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb);
         },
         answerTooLargeText()},
        {"a byte at a time",
         [](QTcpSocket* s) {
             // One byte every 50 ms comes to about 30 bytes within the deadline of 1500 ms, out of
             // 100000 promised. The connection is never idle for long, so only a limit on the
             // whole exchange ends it.
             s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n[");
             // The socket owns the timer, so it stops when the connection goes away.
             auto* t = new QTimer(s);
             QObject::connect(t, &QTimer::timeout, s, [s] { s->write(" "); });
             t->start(50);
         },
         answerTooSlowText(1500)},
        {"cut before the body",
         [](QTcpSocket* s) {
             // disconnectFromHost() first sends what is still waiting, so the client does receive
             // the header and misses only the body.
             s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
             s->disconnectFromHost();
         },
         answerIncompleteText()},
        {"body shorter than its length",
         [](QTcpSocket* s) {
             // The 2 bytes that arrive are a valid empty list. Judged by its JSON alone the answer
             // would pass; only the comparison with the promised 100 bytes shows that it was cut.
             s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[]");
             s->disconnectFromHost();
         },
         answerIncompleteText()},
        {"chunks without the last one",
         [](QTcpSocket* s) {
             // Again the JSON is complete, but the closing chunk of size 0 never comes, and
             // without it the end of the body is not confirmed.
             s->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n");
             s->disconnectFromHost();
         },
         answerIncompleteText()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.setHandler([&](const HttpRequest&) { return HttpResponse::writing(c.write); });
        Installation i(http.host());
        i.client->setAnswerLimit(4 << 20);
        // The "a byte at a time" case expects this same number in its message, so change both
        // together.
        i.client->setDeadlineMs(1500);
        i.add(QStringLiteral("lokal"));
        EXPECT_EQ(i.run(), false);
        EXPECT_EQ(i.messages, QStringList{c.message});
        EXPECT_EQ(i.kal().count(), 1);
        EXPECT_EQ(i.pending(), 1);
        EXPECT_EQ(i.lights.last().first, SyncLight::NotSynced);
    }
}

TEST_F(SyncClientTest, AnswersWithMessagesAndFaults) {
    const QString data = QStringLiteral("[]");
    // An answer may put a message between two # signs before its JSON, with | as the line break.
    // The exchange still succeeds when valid JSON or nothing follows. A refusal can carry a
    // message as well, and that text then replaces the general connection error.
    const Canned cases[] = {
        {"message in two lines",
         HttpResponse::ok("#Wartung heute|ab 22 Uhr#[]"),
         true,
         {serverMessageText(QStringLiteral("Wartung heute\nab 22 Uhr"))}},
        // The server's text stays text, marked as the server's.
        {"markup and control characters",
         HttpResponse::ok("#<b>Bitte</b> <a href=\"http://x\">hier</a>\x07 klicken#[]"),
         true,
         {QStringLiteral("Mitteilung des Servers:\n<b>Bitte</b> <a href=\"http://x\">hier</a> klicken")}},
        {"no second #", HttpResponse::ok("#abgeschnitten"), true, {QStringLiteral("Fehler 2415")}},
        {"server error",
         HttpResponse::status_(500, "Internal Server Error", "oops"),
         false,
         {QStringLiteral("Verbindungsfehler (HTTP_HTTP 500 Internal Server Error)")}},
        {"garbage", HttpResponse::ok("<html>kaputt</html>"), false, {parseFailedText()}},
        {"truncated JSON", HttpResponse::ok("[{\"Typ\":0,\"Termin\":\"41"), false, {parseFailedText()}},
        {"empty body", HttpResponse::ok(""), true, {}},
        {"message of a refusal",
         HttpResponse::status_(403, "Forbidden", "#Konto gesperrt#"),
         false,
         {serverMessageText(QStringLiteral("Konto gesperrt"))}},
    };
    for (const Canned& c : cases) {
        SCOPED_TRACE(c.name);
        http.setHandler([&](const HttpRequest&) { return c.response; });
        Installation i(http.host());
        i.add(QStringLiteral("lokal"));
        EXPECT_EQ(i.run(), c.ok);
        EXPECT_EQ(i.messages, c.messages);
        // Nothing is lost: the entry is still there and still to be sent.
        EXPECT_EQ(i.kal().count(), 1);
        EXPECT_EQ(i.pending(), 1);
        // The comparison with true is needed: an optional that holds false counts as true by
        // itself, and a failed case would then expect the Updated light.
        EXPECT_EQ(i.lights.last().first, c.ok == true ? SyncLight::Updated : SyncLight::NotSynced);
    }
    (void)data;
}

TEST_F(SyncClientTest, CutConnectionLosesNothing) {
    bool cut = true;
    http.setHandler([&](const HttpRequest& r) {
        // The request is handled in full before the cut, so the server has stored the entry
        // although the client never hears of it.
        HttpResponse answer = fake.handle(r);
        // The server committed, then the connection broke.
        if (cut) answer.cut = true;
        return answer;
    });
    Installation a(http.host());
    a.add(QStringLiteral("wichtig"));
    EXPECT_EQ(a.run(), false);
    // Pending here and stored there at the same time is the wanted state. The client cannot tell a
    // lost answer from a lost request, so it has to keep the entry for the next commit.
    EXPECT_EQ(a.pending(), 1);
    EXPECT_EQ(fake.entries.size(), 1);
    EXPECT_FALSE(a.client->busy());
}

TEST_F(SyncClientTest, StallIsCutByTheTimeOut) {
    http.setHandler([](const HttpRequest&) {
        HttpResponse r;
        r.stall = true;
        return r;
    });
    Installation a(http.host());
    a.client->setTimeoutMs(150);
    a.add(QStringLiteral("x"));
    EXPECT_EQ(a.run(), false);
    ASSERT_EQ(a.messages.size(), 1);
    // Only the beginning is compared; the reason in parentheses is left open.
    EXPECT_TRUE(a.messages[0].startsWith(QStringLiteral("Verbindungsfehler (")));
    EXPECT_FALSE(a.client->busy());
    EXPECT_EQ(a.pending(), 1);
}

// The stalled answer holds the first exchange open for up to 150 ms, long enough for the further
// calls to fall into it. Both must return false without sending, so the server sees a single
// request.
TEST_F(SyncClientTest, ASecondExchangeNeverStartsWhileOneRuns) {
    http.setHandler([](const HttpRequest&) {
        HttpResponse r;
        r.stall = true;
        return r;
    });
    Installation a(http.host());
    a.client->setTimeoutMs(150);
    a.add(QStringLiteral("x"));
    ASSERT_TRUE(a.client->synchronise());
    EXPECT_TRUE(a.client->busy());
    EXPECT_FALSE(a.client->synchronise());
    EXPECT_FALSE(a.client->update());
    QEventLoop loop;
    QObject::connect(a.client.get(), &SyncClient::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(http.requests().size(), 1);
}

TEST_F(SyncClientTest, RedirectsOnlyToTheSameServer) {
    // The other server's port holds "404", which once made the refusal read as a wrong access key.
    std::unique_ptr<HttpServer> other;
    // Tries the ports 40400 to 40499 until one can be opened, since some may be in use on the
    // machine.
    for (quint16 port = 40400; port < 40500 && !(other && other->listening()); ++port)
        other = std::make_unique<HttpServer>([](const HttpRequest&) { return HttpResponse::ok("[]"); }, port);
    ASSERT_TRUE(other->listening());
    QByteArray location;
    // One handler serves all three parts of the test: it reads `location` by reference, so each
    // new value redirects the next run elsewhere.
    http.setHandler([&](const HttpRequest& r) {
        if (r.url.path().startsWith(QLatin1String("/neu/")))
            return fake.handle([&] {
                HttpRequest moved = r;
                // Drops the four characters of "/neu" and keeps the slash after them, so the fake
                // server sees the path it knows.
                moved.url.setPath(r.url.path().mid(4));
                return moved;
            }());
        // Status 307 asks for the same method and body at the new address, so the data of a commit
        // survives the redirect.
        HttpResponse redirect = HttpResponse::status_(307, "Temporary Redirect");
        redirect.headers.append(
            {"Location", location + r.url.path().toUtf8() + '?' + r.url.query().toUtf8()});
        return redirect;
    });
    // The same scheme, host and port: followed.
    location = "/neu";
    Installation a(http.host());
    a.add(QStringLiteral("x"));
    EXPECT_EQ(a.run(), true) << a.messages.join(u'\n').toStdString() << a.logs.join(u'\n').toStdString();
    EXPECT_EQ(a.pending(), 0);
    // Another port: refused, and the credentials never reach it.
    location = "http://127.0.0.1:" + QByteArray::number(other->port());
    a.add(QStringLiteral("y"));
    EXPECT_EQ(a.run(), false);
    ASSERT_EQ(a.messages.size(), 1);
    EXPECT_TRUE(a.messages[0].startsWith(QStringLiteral("Verbindungsfehler (Umleitung_")))
        << a.messages[0].toStdString();
    // Checked on the receiving side, since the message alone would not prove that no request went
    // out.
    EXPECT_TRUE(other->requests().isEmpty());
    // Another host name for the same machine: refused as well.
    location = "http://localhost:" + QByteArray::number(http.port()) + "/neu";
    // Port and path are the ones that worked before; only the host is spelt differently. The rule
    // goes by the name and not by the machine behind it. "y" is still pending after both refusals.
    EXPECT_EQ(a.run(), false);
    EXPECT_EQ(a.pending(), 1);
}

TEST_F(SyncClientTest, UpdateRepeatsWhileAnAnswerIsFull) {
    // A server that holds more than one answer may carry.
    FakeSyncServer big;
    big.users = fake.users;
    // Enciphered once and shared by all entries, since only their number matters here. It must use
    // the data password of the installation, which has to decipher it.
    const QString sealedEmpty =
        StrToHexString(SyncEncrypt(QStringLiteral("t"), kDataPw, QStringLiteral("PelkTuvM")));
    for (int i = 1; i <= kAnswerMaxEntries + 4; ++i) {
        QJsonObject o{{QStringLiteral("Typ"), 0},
                      {QStringLiteral("Datum"), 46377},
                      {QStringLiteral("Termin"), sealedEmpty},
                      {QStringLiteral("TUID"), QStringLiteral("E%1").arg(i)},
                      {QStringLiteral("TS"), 46000},
                      {QStringLiteral("Rev"), i}};
        big.entries.insert(o.value(QStringLiteral("TUID")).toString(), o);
    }
    // The entries are put in directly and not committed, so the server's revision has to be set by
    // hand to the highest Rev given out.
    big.revision = kAnswerMaxEntries + 4;
    HttpServer bigHttp([&](const HttpRequest& r) { return big.handle(r); });
    Installation b(bigHttp.host());
    ASSERT_EQ(b.run(), true);
    EXPECT_EQ(b.kal().count(), kAnswerMaxEntries + 4);
    EXPECT_EQ(b.session.store().localRevision(), kAnswerMaxEntries + 4);
    // The first answer is full, so the client asks again, and the 4 remaining entries end the
    // repetition. The second request names the revision reached so far, kAnswerMaxEntries, and so
    // does not start over from the beginning.
    ASSERT_EQ(bigHttp.requests().size(), 2);
    EXPECT_EQ(QUrlQuery(bigHttp.requests()[1].url).queryItemValue(QStringLiteral("data")),
              QString::number(kAnswerMaxEntries));
}

TEST_F(SyncClientTest, ServerLogAndFilesHoldNoSecrets) {
    Installation a(http.host());
    a.session.settings().Form3.LogServer_Checked = true;
    a.add(QStringLiteral("protokolliert"));
    ASSERT_EQ(a.run(), true);
    const QByteArray request = a.file(QStringLiteral("commitServerRequest.txt"));
    EXPECT_TRUE(request.startsWith("data=["));
    EXPECT_TRUE(request.endsWith("\r\n"));
    EXPECT_FALSE(a.file(QStringLiteral("commitServerresponse.txt")).isEmpty());
    ASSERT_EQ(a.run(false), true);
    EXPECT_TRUE(a.file(QStringLiteral("updServerresponse.txt")).startsWith("["));

    // A failure's text names the address; its "pwh" is masked.
    a.client->setPasswords({QStringLiteral("falsches-pw"), kDataPw, {}});
    // The wrong password is there to provoke a failure, so that an error text with the address
    // reaches the server log.
    EXPECT_EQ(a.run(false), false);
    // Works out the value the client sends as "pwh" from the access key, the data password and the
    // stored salt. These inputs must match the client's, or the searches below would look for a
    // text that could not occur.
    const QString hash =
        passwordHashValue({QString(), false, QStringLiteral("KEY1"), QString(), QString(), kDataPw, QString(),
                           a.session.settings().Form3.SyncHashSalt_Text});
    ASSERT_FALSE(a.serverLogs.isEmpty());
    EXPECT_TRUE(a.serverLogs.last().startsWith(QStringLiteral("Fehler [HTTP]: ")));
    for (const QString& l : a.serverLogs) {
        EXPECT_FALSE(l.contains(hash));
        EXPECT_FALSE(l.contains(kAccountPw));
        EXPECT_FALSE(l.contains(kDataPw));
    }
    for (const char* f : {"commitServerRequest.txt", "commitServerresponse.txt", "updServerresponse.txt"}) {
        EXPECT_FALSE(a.file(QString::fromLatin1(f)).contains(hash.toUtf8()));
        EXPECT_FALSE(a.file(QString::fromLatin1(f)).contains(kDataPw.toUtf8()));
    }
    // The request carried the credentials as Basic authentication.
    EXPECT_EQ(http.requests().first().headers.value("authorization"),
              "Basic " + (QStringLiteral("anna:") + kAccountPw).toUtf8().toBase64());
}

TEST_F(SyncClientTest, PlainHttpElsewhereIsWarnedOncePerAccount) {
    // 0.0.0.0 reaches this machine but is no loopback address; nothing listens on the port.
    quint16 closedPort = 0;
    {
        // The system picks a free port, and the end of the block closes it again, so that
        // connecting to it fails.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    Installation a(QStringLiteral("0.0.0.0:%1").arg(closedPort));
    a.add(QStringLiteral("x"));
    a.client->setClosing(true);
    EXPECT_EQ(a.run(), false);
    EXPECT_EQ(a.messages.value(0), plainHttpWarningText());
    // The access key of the warned account is remembered. The second run finds KEY1 there and
    // stays quiet; KEY2 differs and brings the warning back.
    EXPECT_EQ(a.session.settings().Form3.SyncHttpWarnung_Text, QStringLiteral("KEY1"));
    EXPECT_EQ(a.run(), false);
    EXPECT_FALSE(a.messages.contains(plainHttpWarningText()));
    // A new account is warned again.
    a.session.settings().Form3.ServerURL_Text = QStringLiteral("KEY2");
    EXPECT_EQ(a.run(), false);
    EXPECT_TRUE(a.messages.contains(plainHttpWarningText()));
    // The failure to connect is logged and, while the program ends, shown in the tray.
    EXPECT_TRUE(a.logs.contains(noConnectionLogLine()));
    EXPECT_FALSE(a.balloons.isEmpty());
}

TEST_F(SyncClientTest, StatusTextFollowsTheLastExchange) {
    Installation a(http.host());
    // Cleared so that only what refreshStatusText() reports is counted.
    a.lights.clear();
    a.client->refreshStatusText();
    EXPECT_TRUE(a.lights.isEmpty()); // no exchange recorded
    a.add(QStringLiteral("x"));
    ASSERT_EQ(a.run(), true);
    // Three hours pass by setting the clock: 3 * 3600 seconds turn "Aktualisiert" into "Akt. vor 3
    // Stunden" without another exchange.
    a.clock.set(a.clock.nowUtc().addSecs(3 * 3600));
    a.client->refreshStatusText();
    EXPECT_EQ(a.lights.last().second, QStringLiteral("Akt. vor 3 Stunden"));
    // Without an access key neither light nor text change.
    a.session.settings().Form3.ServerURL_Text.clear();
    a.lights.clear();
    a.client->refreshStatusText();
    EXPECT_TRUE(a.lights.isEmpty());
}

} // namespace
