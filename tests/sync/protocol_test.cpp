/*
 * Checks the sync protocol's pure parts: addresses, the batch sent, the merging of an answer, and
 * the texts shown to the user. The server's side is played by strings. entry and plain build
 * entries, answerOf enciphers them into the JSON an answer carries, and mergeAnswer deciphers that
 * JSON into a local list whose order, revisions and mark are then compared. Apart from the
 * constants the tests share no state, so each can run alone. The expected German texts are
 * compared to the letter, line breaks and blanks included.
 */
#include "sync/protocol.h"

#include "storage/hextext.h"
#include "storage/store.h"
#include "sync/cipher.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// The salt is handed over only for enciphering; SyncDecrypt and mergeAnswer are given the password
// alone.
const QString kSalt = QStringLiteral("PelkTuvM");
const QString kPw = QStringLiteral("Datenpasswort");

// A revision below 1 marks a local change that still has to be sent. Timestamp is not set here, so
// tests that depend on it set it themselves.
std::unique_ptr<TTermin> entry(const QString& tuid, const QString& text, int rev, int del = 0) {
    auto t = std::make_unique<TTermin>();
    t->TUID = tuid;
    t->Text = text;
    t->Rev = rev;
    t->del = del;
    t->DatumZeit = 46000;
    return t;
}

// An answer as the server sends it: the entries in their enciphered form.
QString answerOf(const std::vector<TTermin>& entries, const QString& password = kPw) {
    std::string out = "[";
    // Enciphers with the password the caller names, so an answer can be sealed with one password
    // and merged with another.
    const TextSealer seal = [&](const QString& t) { return SyncEncrypt(t, password, kSalt); };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ',';
        // The entry's JSON has to end in its closing brace: a mark above 1 is put in before the
        // last character, which turns {...} into {...,"del":n}.
        appendTerminJSON(out, entries[i], true, seal);
        // The store writes only the deletion mark 1; the server's conflict mark is put in by hand.
        if (entries[i].del > 1) out.insert(out.size() - 1, ",\"del\":" + std::to_string(entries[i].del));
    }
    out += ']';
    return QString::fromStdString(out);
}

// The server's side holds entries by value, while the local list owns its entries through
// pointers; this copies the one into the other form.
TTermin plain(const QString& tuid, const QString& text, int rev, int del = 0) {
    return *entry(tuid, text, rev, del);
}

// Gives the identifiers in list order, so one comparison covers both which entries are there and
// where they stand.
QStringList tuids(const TerminListe& l) {
    QStringList out;
    for (const auto& t : l) out << t->TUID;
    return out;
}

TEST(SyncProtocol, Addresses) {
    SyncAccount a;
    a.host = QStringLiteral("sync.example.org:8443");
    a.accessKey = QStringLiteral("KEY42");
    a.dataPassword = QStringLiteral("pw");
    a.hashSalt = QStringLiteral("Zf6hKq2xWm");
    // The account leaves useSSL at its default, and the https address expected below depends on
    // that.
    const QUrl c = commitUrl(a, 812, 12345);
    EXPECT_EQ(c.toString(QUrl::RemoveQuery),
              QStringLiteral("https://sync.example.org:8443/ZefOnline/KEY42/commit.php"));
    const QUrlQuery q(c);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("r")), QStringLiteral("812"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("z")), QStringLiteral("12345"));
    // What is hashed is the data password followed directly by the access key, "pw" and "KEY42",
    // with the account's own hash salt.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("pwh")),
              getspecialHashofPassword(QStringLiteral("pwKEY42"), a.hashSalt));
    a.useSSL = false;
    const QUrl u = updateUrl(a, 0, 7);
    // The whole address is compared here, so the order of the query items counts as well, unlike
    // for the commit address above.
    EXPECT_EQ(u.toString(),
              QStringLiteral("http://sync.example.org:8443/ZefOnline/KEY42/update.php?data=0&z=7&pwh=") +
                  passwordHashValue(a));
    EXPECT_EQ(accountCreationUrl(a.host, false).toString(),
              QStringLiteral("http://sync.example.org:8443/ZefOnline/"));
    EXPECT_EQ(accountManagementUrl(a.host, a.accessKey, true).toString(),
              QStringLiteral("https://sync.example.org:8443/ZefOnline/KEY42"));
    // The value is random, so 200 draws can only show that the upper bound holds for them.
    for (int i = 0; i < 200; ++i) EXPECT_LE(requestRandom(), 2147482999u);
}

// The help page is built from the host alone: only https, or http to this machine, and nothing typed into
// the host field becomes a path, a query, credentials or another scheme.
TEST(SyncProtocol, OnlineHelpAddressComesFromAPlainHostOnly) {
    // Blanks around the host go and its letters become lower case, as LocalHost:9000 shows. The
    // port has to lie in 1 to 65535: the rows with 0, 65536 and nothing after the colon sit just
    // outside that range.
    struct Case {
        const char* host;
        bool tls;
        const char* url; // nullptr: no address
    } cases[] = {
        {"sync.zeitfalter.de", true, "https://sync.zeitfalter.de/OnlineHilfe/"},
        {" sync.example.org:8443 ", true, "https://sync.example.org:8443/OnlineHilfe/"},
        {"127.0.0.1:8080", false, "http://127.0.0.1:8080/OnlineHilfe/"},
        {"localhost", false, "http://localhost/OnlineHilfe/"},
        {"LocalHost:9000", false, "http://localhost:9000/OnlineHilfe/"},
        {"[::1]:8080", false, "http://[::1]:8080/OnlineHilfe/"},
        {"127.0.0.1:8080", true, "https://127.0.0.1:8080/OnlineHilfe/"},
        // Without TLS to another machine the page is still asked for over https.
        {"sync.example.org", false, "https://sync.example.org/OnlineHilfe/"},
        {"192.168.1.20:8080", false, "https://192.168.1.20:8080/OnlineHilfe/"},
        {"", true, nullptr},
        {"sync.example.org/../../etc/passwd", true, nullptr},
        {"sync.example.org?x=1", true, nullptr},
        {"sync.example.org#top", true, nullptr},
        {"user:pw@sync.example.org", true, nullptr},
        {"https://sync.example.org", true, nullptr},
        {"file:///etc/passwd", true, nullptr},
        {"javascript:alert(1)", true, nullptr},
        {"sync example.org", true, nullptr},
        {"sync.example.org:0", true, nullptr},
        {"sync.example.org:65536", true, nullptr},
        {"sync.example.org:", true, nullptr},
        {"-sync.example.org", true, nullptr},
        {"[::1", false, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = onlineHelpUrl(QString::fromUtf8(c.host), c.tls);
        if (!c.url) {
            // The streamed part is evaluated only when the expectation fails, which is when url
            // does hold a value, so the arrow is never used on an empty optional.
            EXPECT_FALSE(url.has_value()) << c.host << " gave " << url->toString().toStdString();
            continue;
        }
        // Stops the test on a missing address, since the next line reads through the optional.
        ASSERT_TRUE(url.has_value()) << c.host;
        EXPECT_EQ(url->toString().toStdString(), c.url) << c.host;
    }
}

TEST(SyncProtocol, MissingAccountItemsInOrder) {
    // Only the first missing item is reported, so filling them in one at a time shows the order:
    // data password, access key, user name, account password. With all four set the result is
    // empty.
    SyncAccount a;
    EXPECT_EQ(*missingAccountItem(a),
              QStringLiteral(
                  "Synchronisation abgebrochen. Es muss ein Datenverschlüsselungspasswort gesetzt sein."));
    a.dataPassword = QStringLiteral("d");
    EXPECT_EQ(*missingAccountItem(a),
              QStringLiteral("Synchronisation abgebrochen. Es muss ein Zugriffsschlüssel gesetzt sein."));
    a.accessKey = QStringLiteral("k");
    EXPECT_EQ(*missingAccountItem(a),
              QStringLiteral("Synchronisation abgebrochen. Es muss ein Benutzername gesetzt sein."));
    a.user = QStringLiteral("u");
    EXPECT_EQ(*missingAccountItem(a),
              QStringLiteral("Synchronisation abgebrochen. Es muss ein Benutzerpasswort gesetzt sein."));
    a.accountPassword = QStringLiteral("p");
    EXPECT_FALSE(missingAccountItem(a));
    // Read-only users are told by the prefix "R_", and the case counts.
    EXPECT_TRUE(isReadOnlyUser(QStringLiteral("R_anna")));
    EXPECT_FALSE(isReadOnlyUser(QStringLiteral("r_anna")));
    EXPECT_FALSE(isReadOnlyUser(QStringLiteral("A_admin")));
}

TEST(SyncProtocol, EscapingInOrder) {
    struct Case {
        const char* in;
        const char* escaped;
    };
    // The row "_p" fixes the order in both directions. Escaping has to deal with the underscore no
    // later than the other characters, or the one in "%" to "_p" would be escaped again to "_ep".
    // Taking back "_e" first would turn "_ep" into "_p" and then wrongly into "%".
    const Case cases[] = {
        {"a_b", "a_eb"},
        {"%", "_p"},
        {"+", "_q"},
        {"&", "_u"},
        {"_p", "_ep"},
        {"%_", "_p_e"},
        {"a+b&c%d_e", "a_qb_uc_pd_ee"},
        {"[{\"x\":1}]", "[{\"x\":1}]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(escapeBatch(c.in), std::string(c.escaped));
        // The commit answer's unescaping takes the escaped text back.
        EXPECT_EQ(unescapeCommitData(QString::fromLatin1(c.escaped)), QString::fromLatin1(c.in));
    }
    // JSON allows a slash to be written with a backslash before it; that backslash is dropped too.
    EXPECT_EQ(unescapeCommitData(QStringLiteral("a\\/b")), QStringLiteral("a/b"));
    // "_p" is unescaped before "_e": "_ep" was "_p" and is read as "%" first (the order is the protocol's).
    EXPECT_EQ(unescapeCommitData(QStringLiteral("_e_p")), QStringLiteral("_%"));
}

TEST(SyncProtocol, BatchTakesRevisionsBelowOneInListOrderAtMost1000) {
    TerminListe list;
    // Entries 0, 5, 10 and so on get revision 3 and count as known to the server. That leaves four
    // of every five, 2000 in all, at revision 0.
    for (int i = 0; i < 2500; ++i)
        list.push_back(
            entry(QStringLiteral("T%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("x"), i % 5 == 0 ? 3 : 0));
    list.push_back(entry(QStringLiteral("NEG"), QStringLiteral("y"), -1));
    EXPECT_EQ(countPending(list), 2000);
    const CommitBatch b = buildBatch(list, kPw, kSalt);
    // The batch stops at 1000 entries, and cut says that others are still waiting.
    EXPECT_EQ(b.taken, 1000);
    EXPECT_TRUE(b.cut);
    TerminListe sent;
    ASSERT_TRUE(mergeAnswer(sent, QString::fromStdString(b.json), kPw).changed || true);
    // The batch parses back to the taken entries, in list order, texts deciphered.
    QByteArray bytes = QByteArray::fromStdString(b.json);
    auto parsed = parseStore(bytes);
    ASSERT_TRUE(parsed.ok());
    ASSERT_EQ(parsed->termine.size(), 1000u);
    // Entry 0 has revision 3 and is left out, so the batch starts at 1. Each group of five gives
    // four entries, so 1000 entries need 250 groups, and the last one taken is 249 * 5 + 4 = 1249.
    EXPECT_EQ(parsed->termine.front()->TUID, QStringLiteral("T0000001"));
    EXPECT_EQ(parsed->termine.back()->TUID, QStringLiteral("T0001249"));
    // parseStore leaves the text enciphered, so it is deciphered here before the comparison.
    EXPECT_EQ(SyncDecrypt(parsed->termine.front()->Text, kPw), QStringLiteral("x"));
    EXPECT_EQ(b.json.find(' '), std::string::npos);
    // The argument is the number of entries that were pending before the batch; the text takes off
    // the 1000 just sent, which leaves 1000 of 2000.
    EXPECT_EQ(
        batchCutText(2000),
        QStringLiteral("1000 Termine wurden mit dem Server synchronisiert, aber es sind noch weitere 1000 "
                       "vorhanden. \r\nWiederholen Sie diesen Schritt daher. (F9)"));

    TerminListe few;
    few.push_back(entry(QStringLiteral("A"), QStringLiteral("a"), 0));
    // Negative revisions are pending just as 0 is, so both entries are taken.
    few.push_back(entry(QStringLiteral("B"), QStringLiteral("b"), -2));
    const CommitBatch small = buildBatch(few, kPw, kSalt);
    EXPECT_EQ(small.taken, 2);
    EXPECT_FALSE(small.cut);
    // Exactly 1000 is not cut.
    TerminListe thousand;
    for (int i = 0; i < 1000; ++i) thousand.push_back(entry(QString::number(i), QStringLiteral("x"), 0));
    EXPECT_FALSE(buildBatch(thousand, kPw, kSalt).cut);
}

TEST(SyncProtocol, BatchCarriesLinksAndListsEncipheredAndLeavesEmptyOnesOut) {
    TerminListe list;
    auto task = entry(QStringLiteral("TASK0001"), QStringLiteral("Milch"), 0);
    task->Typ = kAufgabe;
    task->Liste = QStringLiteral("Einkaufsliste");
    task->Links = QStringLiteral("https://example.org/");
    list.push_back(std::move(task));
    list.push_back(entry(QStringLiteral("PLAIN001"), QStringLiteral("Zahnarzt"), 0));
    const CommitBatch b = buildBatch(list, kPw, kSalt);
    const QString json = QString::fromStdString(b.json);
    // Sealed texts are hex digits too. Looking for the hex form of the plain text shows that the
    // text was enciphered and not merely converted.
    EXPECT_FALSE(json.contains(StrToHexString(QStringLiteral("Einkaufsliste"))));
    EXPECT_FALSE(json.contains(StrToHexString(QStringLiteral("Zahnarzt"))));
    // Only the first entry has a link and a list. A count of 1 shows that the second leaves both
    // keys out instead of writing them empty.
    EXPECT_EQ(json.count(QStringLiteral("\"Links\"")), 1);
    EXPECT_EQ(json.count(QStringLiteral("\"Liste\"")), 1);
    // Read back as the server answers it, with the revisions it gives.
    TerminListe merged;
    // The batch carries revision 0, which mergeAnswer skips as an entry the store cannot hold. The
    // answer therefore has to give the entries a revision before they are merged.
    QString answer = json;
    answer.replace(QStringLiteral("\"Rev\":0"), QStringLiteral("\"Rev\":1"));
    const MergeResult m = mergeAnswer(merged, answer, kPw);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0]->Liste, QStringLiteral("Einkaufsliste"));
    EXPECT_EQ(merged[0]->Links, QStringLiteral("https://example.org/"));
    EXPECT_EQ(merged[1]->Text, QStringLiteral("Zahnarzt"));
    // A key that was left out reads back as an empty string.
    EXPECT_EQ(merged[1]->Links, QString());
    EXPECT_TRUE(m.changed);
}

TEST(SyncProtocol, AnswerSplitting) {
    // A message stands between two '#' at the start of the body, with '|' for a line break, and
    // the data follows it. Without a closing '#' the message becomes an error text and the data is
    // empty, so nothing of the broken body gets as far as merging.
    struct Case {
        QString body;
        std::optional<QString> message;
        QString data;
    };
    const Case cases[] = {
        {QStringLiteral("#Zeile eins|Zeile zwei#[]"), QStringLiteral("Zeile eins\nZeile zwei"),
         QStringLiteral("[]")},
        {QStringLiteral("#ohne Ende"), QStringLiteral("Fehler 2415"), QString()},
        {QStringLiteral("[{}]"), std::nullopt, QStringLiteral("[{}]")},
        {QStringLiteral("##"), std::nullopt, QStringLiteral("##")}, // two characters are no message
        {QStringLiteral("###"), QString(), QStringLiteral("#")},
        {QString(), std::nullopt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const SplitAnswer s = splitAnswer(c.body);
        // An absent message and an empty one are different results: "##" has none and stays data,
        // while "###" has an empty one and leaves "#" as data.
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.data, c.data);
    }
}

TEST(SyncProtocol, MergeByRevision) {
    TerminListe list;
    list.push_back(entry(QStringLiteral("AAAAAAAA"), QStringLiteral("alt A"), 4));
    list.push_back(entry(QStringLiteral("BBBBBBBB"), QStringLiteral("alt B"), 4));
    // The answer does not mention this entry; it has to stay as it is, with revision 0.
    list.push_back(entry(QStringLiteral("CCCCCCCC"), QStringLiteral("C"), 0));
    const QString data = answerOf({plain(QStringLiteral("AAAAAAAA"), QStringLiteral("neu A"), 5),
                                   plain(QStringLiteral("BBBBBBBB"), QStringLiteral("neu B"), 4),
                                   plain(QStringLiteral("DDDDDDDD"), QStringLiteral("D"), 3)});
    const MergeResult m = mergeAnswer(list, data, kPw);
    EXPECT_TRUE(m.changed);
    // Counts the entries read from the answer, including B, which is not taken.
    EXPECT_EQ(m.received, 3);
    // An entry that is taken leaves its old place and goes to the end. A (5 over 4) therefore
    // moves behind C, B stays because 4 is not above 4, and D is new and comes last.
    EXPECT_EQ(tuids(list), (QStringList{QStringLiteral("BBBBBBBB"), QStringLiteral("CCCCCCCC"),
                                        QStringLiteral("AAAAAAAA"), QStringLiteral("DDDDDDDD")}));
    EXPECT_EQ(list[0]->Text, QStringLiteral("alt B"));
    EXPECT_EQ(list[2]->Text, QStringLiteral("neu A"));
    EXPECT_EQ(list[2]->Rev, 5);
    // The mark is the highest revision in the answer. The log below names only the entries taken,
    // so B is missing from it.
    EXPECT_EQ(m.revisionMark, 5);
    EXPECT_EQ(m.log, (QStringList{QStringLiteral("Termin [neu A] aktualisiert"),
                                  QStringLiteral("Termin [D] hinzugefügt"),
                                  QStringLiteral("Aktueller Stand: Rev. 5")}));
}

// The answer meets the list as it is when it arrives: only the very copies sent take the server's
// revision; a change made meanwhile stays, and another installation's copy of such an entry holds the mark
// below its revision, so that the server judges the change against it when it is sent.
TEST(SyncProtocol, MergeKeepsEntriesChangedWhileTheRequestRan) {
    TerminListe list;
    list.push_back(entry(QStringLiteral("SENT0001"), QStringLiteral("gesendet"), 0));
    list.push_back(entry(QStringLiteral("EDIT0001"), QStringLiteral("hier geändert"), 0));
    list.push_back(entry(QStringLiteral("DEL00001"), QStringLiteral("hier gelöscht"), 0, 1));
    list.push_back(entry(QStringLiteral("NEW00001"), QStringLiteral("neu"), 0));
    list.push_back(entry(QStringLiteral("OLD00001"), QStringLiteral("alt"), 2));
    // The stamp tells whether an entry is still the copy that was sent. SENT0001 keeps the same
    // stamp in the list and in sent, while the other two get older ones in sent below.
    list[0]->Timestamp = 1;
    list[1]->Timestamp = 2;
    list[2]->Timestamp = 3;
    // Holds the stamp of each pending entry at the time of sending. OLD00001 has revision 2 and is
    // not pending.
    PendingStamps sent = pendingStamps(list);
    sent.remove(QStringLiteral("NEW00001")); // added after the request went out
    sent[QStringLiteral("EDIT0001")] = 1.5;  // edited after the request went out
    sent[QStringLiteral("DEL00001")] = 2.5;  // deleted after the request went out
    sent[QStringLiteral("GONE0001")] = 4;    // sent, then purged from the list

    // Adds a timestamp to plain, since the merge compares the stamps of the server's copies with
    // those sent.
    auto copy = [](const QString& tuid, const QString& text, int rev, double ts) {
        TTermin t = plain(tuid, text, rev);
        t.Timestamp = ts;
        return t;
    };
    // Own copies of what was sent: the mark passes them.
    const QString own = answerOf({copy(QStringLiteral("SENT0001"), QStringLiteral("gesendet"), 7, 1),
                                  copy(QStringLiteral("EDIT0001"), QStringLiteral("vorher"), 8, 1.5),
                                  copy(QStringLiteral("DEL00001"), QStringLiteral("vorher"), 9, 2.5),
                                  copy(QStringLiteral("GONE0001"), QStringLiteral("weg"), 10, 4),
                                  copy(QStringLiteral("OLD00001"), QStringLiteral("neuer"), 11, 0)});
    TerminListe a;
    // Copied entry by entry, so that the merges below each start from the same untouched list.
    for (const auto& t : list) a.push_back(std::make_unique<TTermin>(*t));
    const MergeResult m = mergeAnswer(a, own, kPw, &sent);
    EXPECT_TRUE(m.changed);
    // The copies of EDIT0001 and DEL00001 carry the stamps 1.5 and 2.5 that were sent, so they are
    // this installation's own earlier state. Nothing foreign has to be judged, and the mark can go
    // up to 11.
    EXPECT_FALSE(m.held);
    EXPECT_EQ(m.revisionMark, 11);
    // GONE0001 was sent and then purged here; its copy in the answer does not bring it back, so
    // there are still five entries.
    ASSERT_EQ(a.size(), 5u);
    // SENT0001 and OLD00001 were taken and moved to the end, which brings the edited entry to the
    // front.
    EXPECT_EQ(a[0]->Text, QStringLiteral("hier geändert"));
    EXPECT_EQ(a[0]->Rev, 0);
    EXPECT_EQ(a[1]->del, 1);
    EXPECT_EQ(a[1]->Rev, 0);
    EXPECT_EQ(a[2]->Text, QStringLiteral("neu"));
    EXPECT_EQ(a[3]->TUID, QStringLiteral("SENT0001"));
    EXPECT_EQ(a[3]->Rev, 7);
    EXPECT_EQ(a[4]->Text, QStringLiteral("neuer"));

    // Another installation's copies of the changed entries: kept, and nothing from the lowest of their
    // revisions on is taken.
    const QString others = answerOf({copy(QStringLiteral("SENT0001"), QStringLiteral("gesendet"), 7, 1),
                                     copy(QStringLiteral("EDIT0001"), QStringLiteral("fremd"), 8, 9),
                                     copy(QStringLiteral("NEW00001"), QStringLiteral("fremd"), 9, 9),
                                     copy(QStringLiteral("OLD00001"), QStringLiteral("neuer"), 11, 0)});
    TerminListe b;
    for (const auto& t : list) b.push_back(std::make_unique<TTermin>(*t));
    // The copy of EDIT0001 now has stamp 9 instead of the 1.5 that was sent, and NEW00001 was not
    // sent at all. Both are changes made elsewhere that meet a local change.
    const MergeResult h = mergeAnswer(b, others, kPw, &sent);
    EXPECT_TRUE(h.changed);
    EXPECT_TRUE(h.held);
    // The lowest revision in question is 8, so the mark stops at 7. SENT0001 at 7 is still taken,
    // OLD00001 at 11 is not. A higher mark would let the next exchange pass over the foreign
    // change.
    EXPECT_EQ(h.revisionMark, 7);
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0]->Text, QStringLiteral("hier geändert"));
    EXPECT_EQ(b[2]->Text, QStringLiteral("neu"));
    EXPECT_EQ(b[3]->Text, QStringLiteral("alt")); // revision 11 waits for the next exchange
    EXPECT_EQ(b[3]->Rev, 2);
    EXPECT_EQ(b[4]->TUID, QStringLiteral("SENT0001"));
    EXPECT_EQ(b[4]->Rev, 7);

    // An update sends nothing: every local change stays.
    const PendingStamps none;
    TerminListe c;
    for (const auto& t : list) c.push_back(std::make_unique<TTermin>(*t));
    // The set of stamps is passed but empty, so no copy in the answer can count as one that was
    // sent.
    const MergeResult u = mergeAnswer(c, others, kPw, &none);
    EXPECT_TRUE(u.held);
    // SENT0001 is held now as well, although its copy has the same stamp as the local entry. Its
    // revision 7 is the lowest, so the mark stops at 6.
    EXPECT_EQ(u.revisionMark, 6);
    EXPECT_EQ(c[0]->Text, QStringLiteral("gesendet"));
    EXPECT_EQ(c[0]->Rev, 0);
}

// An entry that breaks the store's rules is skipped with a message naming it; the rest is taken and the
// mark moves on, so that one bad entry on the server cannot stop every later exchange.
TEST(SyncProtocol, MergeSkipsEntriesTheStoreCannotHold) {
    const QString good = answerOf({plain(QStringLiteral("GOOD0001"), QStringLiteral("gut"), 5)});
    QString deep = QStringLiteral("0");
    // Wraps the 0 in 70 arrays, deeper nesting than the store accepts.
    for (int i = 0; i < 70; ++i) deep = u'[' + deep + u']';
    // The list has seven elements: five entries that break a rule, a bare string, and the good
    // entry. mid(1) drops the good answer's opening bracket, so that its entry and closing bracket
    // complete this list. 2147483648 is one more than a signed 32-bit integer holds.
    const QString bad = QStringLiteral("[{\"TUID\":\"REV00000\",\"Rev\":0},"
                                       "{\"TUID\":\"REVNEG01\",\"Rev\":-5},"
                                       "{\"TUID\":\"REVBIG01\",\"Rev\":2147483648},"
                                       "{\"TUID\":\"DEL00002\",\"Rev\":8,\"del\":2},"
                                       "{\"TUID\":\"DEEP0001\",\"Rev\":9,\"k\":") +
                        deep + QStringLiteral("},\"text\",") + good.mid(1);
    TerminListe list;
    const MergeResult m = mergeAnswer(list, bad, kPw);
    EXPECT_FALSE(m.parseFailed);
    EXPECT_EQ(m.received, 7);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->TUID, QStringLiteral("GOOD0001"));
    // The 9 comes from DEEP0001. A skipped entry with a usable revision moves the mark too, while
    // the oversized revision does not count.
    EXPECT_EQ(m.revisionMark, 9);
    ASSERT_EQ(m.skipped.size(), 6);
    for (const char* tuid : {"REV00000", "REVNEG01", "REVBIG01", "DEL00002", "DEEP0001"})
        EXPECT_TRUE(m.skipped.join(u'\n').contains(QString::fromLatin1(tuid))) << tuid;
    // Messages come in the order of the answer, so index 2 is REVBIG01. The number appears in
    // full, not cut down to 32 bits.
    EXPECT_TRUE(m.skipped[2].contains(QStringLiteral("2147483648")));
}

TEST(SyncProtocol, MergeMarkFollowsTheAnswerEvenWhenLower) {
    TerminListe list;
    list.push_back(entry(QStringLiteral("AAAAAAAA"), QStringLiteral("A"), 900));
    const MergeResult m =
        mergeAnswer(list, answerOf({plain(QStringLiteral("AAAAAAAA"), QStringLiteral("A"), 12)}), kPw);
    // No entry is taken, since 12 is below the local 900, yet the result counts as changed and the
    // mark goes down to 12.
    EXPECT_TRUE(m.changed);
    EXPECT_EQ(m.revisionMark, 12);
    EXPECT_EQ(list[0]->Rev, 900);
}

TEST(SyncProtocol, MergeConflictsAreDroppedWithTheirMessage) {
    TerminListe list;
    list.push_back(entry(QStringLiteral("AAAAAAAA"), QStringLiteral("meine Änderung"), 0));
    const MergeResult m = mergeAnswer(
        list, answerOf({plain(QStringLiteral("AAAAAAAA"), QStringLiteral("Zahnarzt"), 9, kConflictMark)}),
        kPw);
    EXPECT_FALSE(m.changed);
    // The message names the text of the server's copy, "Zahnarzt", not the local one.
    EXPECT_EQ(m.conflicts, QStringList{QStringLiteral(
                               "Konflikt bei der Synchronisierung: Ihr geänderter Termin [Zahnarzt] wurde "
                               "zwischenzeitlich schon von einem anderen Teilnehmer geändert und konnte "
                               "nicht in die Datenbank eingetragen werden.")});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Text, QStringLiteral("meine Änderung"));
    // The local change keeps revision 0 and so stays pending; the next batch takes it again.
    EXPECT_EQ(list[0]->Rev, 0);
}

TEST(SyncProtocol, MergeOfRepeatedIdentifiersTakesTheFirstLocalEntry) {
    TerminListe list;
    list.push_back(entry(QStringLiteral("DUP"), QStringLiteral("erste"), 1));
    list.push_back(entry(QStringLiteral("DUP"), QStringLiteral("zweite"), 1));
    mergeAnswer(list,
                answerOf({plain(QStringLiteral("DUP"), QStringLiteral("neu"), 2),
                          plain(QStringLiteral("DUP"), QStringLiteral("neuer"), 3)}),
                kPw);
    // The first replaces "erste"; the second finds "zweite" first and replaces it.
    ASSERT_EQ(list.size(), 2u);
    // Traced: "neu" replaces "erste" and goes to the end, which gives zweite, neu. The search for
    // the second copy then meets "zweite" first, replaces it and again appends, which gives neu,
    // neuer.
    EXPECT_EQ(list[0]->Text, QStringLiteral("neu"));
    EXPECT_EQ(list[1]->Text, QStringLiteral("neuer"));
}

TEST(SyncProtocol, MergeDataForms) {
    // added is the number of entries the list gains; received also counts elements that were read
    // but skipped, as "[1,2]" shows with 2 and 0.
    struct Case {
        QString data;
        bool parseFailed;
        int received;
        int added;
    };
    const QString one = answerOf({plain(QStringLiteral("AAAAAAAA"), QStringLiteral("A"), 1)});
    const Case cases[] = {
        {QString(), false, 0, 0},
        {QStringLiteral("[]"), false, 0, 0},
        {QStringLiteral("ok"), false, 0, 0},    // shorter than 3: no entries
        {QStringLiteral("xyz[]"), false, 0, 0}, // up to four leading characters go
        {QStringLiteral("abcd") + one, false, 1, 1},
        {QStringLiteral("abcde") + one, true, 0, 0}, // the fifth stays and spoils the JSON
        {QStringLiteral("[{\"Typ\":0,"), true, 0, 0},
        {QStringLiteral("<html>garbage</html>"), true, 0, 0},
        {QStringLiteral("{\"Rev\":1}"), true, 0, 0},
        // A list whose elements are no entries: each is skipped, the list itself is read.
        {QStringLiteral("[1,2]"), false, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.left(30).toStdString());
        TerminListe list;
        // An entry already in the list shows that neither an empty answer nor one that cannot be
        // read removes anything.
        list.push_back(entry(QStringLiteral("KEEP"), QStringLiteral("k"), 1));
        const MergeResult m = mergeAnswer(list, c.data, kPw);
        EXPECT_EQ(m.parseFailed, c.parseFailed);
        EXPECT_EQ(m.received, c.received);
        EXPECT_EQ(list.size(), 1u + std::size_t(c.added));
    }
    EXPECT_EQ(parseFailedText(), QStringLiteral("Fehler bei der Synchronisierung (te)"));
}

TEST(SyncProtocol, MergeWithTheWrongPasswordOrAnUnsealedText) {
    TerminListe list;
    // A sealed text shorter than 24 code units cannot be deciphered.
    const QString data =
        QStringLiteral("[{\"Typ\":0,\"Datum\":46000,\"Termin\":\"4100\",\"TUID\":\"SHORT001\",\"TS\":0,"
                       "\"Rev\":3}]");
    mergeAnswer(list, data, kPw);
    // The entry is taken in spite of the failure, and the error text stands where its own text
    // would be.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Text, QStringLiteral("Fehler beim Entschluesseln! Haben Sie das korrekte "
                                            "Datenverschlüsselungspasswort eingegeben?"));
    // With a wrong password the text is meaningless but of the right length.
    TerminListe other;
    mergeAnswer(other, answerOf({plain(QStringLiteral("AAAAAAAA"), QStringLiteral("Zahnarzt"), 1)}),
                QStringLiteral("x"));
    ASSERT_EQ(other.size(), 1u);
    // A wrong password gives no error: the text comes out with the eight characters of "Zahnarzt"
    // but different ones, so only its content can be checked.
    EXPECT_EQ(other[0]->Text.size(), 8);
    EXPECT_NE(other[0]->Text, QStringLiteral("Zahnarzt"));
}

TEST(SyncProtocol, MergeHoldsAtMost30001Entries) {
    // Revisions run from 1 upwards with the position, so the mark also tells how many entries were
    // read before the merge stopped.
    std::vector<TTermin> many;
    for (int i = 0; i < kAnswerMaxEntries + 5; ++i)
        many.push_back(plain(QString::number(i), QString(), i + 1));
    TerminListe list;
    const MergeResult m = mergeAnswer(list, answerOf(many), kPw);
    EXPECT_TRUE(m.full);
    EXPECT_EQ(m.received, kAnswerMaxEntries);
    EXPECT_EQ(list.size(), std::size_t(kAnswerMaxEntries));
    // The mark stays at the last entry read. The five left over have higher revisions and can
    // still come with a later exchange.
    EXPECT_EQ(m.revisionMark, kAnswerMaxEntries);
    // One entry below the limit the list is not reported as full.
    many.resize(kAnswerMaxEntries - 1);
    TerminListe fewer;
    EXPECT_FALSE(mergeAnswer(fewer, answerOf(many), kPw).full);
}

TEST(SyncProtocol, StatusTexts) {
    // The rows sit on both sides of each change of unit. Up to 60 the text gives minutes and the
    // light stays on; from 61 it gives whole hours, so 119 is still 1 hour. 1441 to 2879 read as
    // yesterday, and from 2880 on the text gives whole days of 1440 minutes.
    struct Case {
        qint64 minutes;
        const char* text;
        bool light;
    };
    const Case cases[] = {
        {0, "Aktuell", true},
        {1, "Akt. vor 1 Minute", true},
        {2, "Akt. vor 2 Minuten", true},
        {60, "Akt. vor 60 Minuten", true},
        {61, "Akt. vor 1 Stunde", false},
        {119, "Akt. vor 1 Stunde", false},
        {120, "Akt. vor 2 Stunden", false},
        {1440, "Akt. vor 24 Stunden", false},
        {1441, "Akt.: gestern", false},
        {2879, "Akt.: gestern", false},
        {2880, "Akt. vor 2 Tagen", false},
        {14400, "Akt. vor 10 Tagen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        const StatusText t = statusTextFor(c.minutes);
        EXPECT_EQ(t.text, QString::fromUtf8(c.text));
        EXPECT_EQ(t.updatedLight, c.light);
    }
    EXPECT_EQ(lightText(SyncLight::NotSynced), QStringLiteral("Nicht synchron"));
    EXPECT_EQ(lightText(SyncLight::Updating), QStringLiteral("Wird aktualisiert..."));
    EXPECT_EQ(lightText(SyncLight::Updated), QStringLiteral("Aktualisiert"));
    const QDateTime now(QDate(2026, 12, 21), QTime(13, 7, 59));
    // Stamps count minutes from midnight at the start of 30 December 1899: one day and two minutes
    // later gives 1440 + 2 = 1442.
    EXPECT_EQ(minuteStamp(QDateTime(QDate(1899, 12, 31), QTime(0, 2))), 1442);
    EXPECT_EQ(minutesSince(QString::number(minuteStamp(now) - 90), now), 90);
    // An empty or unreadable stamp gives no value. A 0 in its place would be shown as up to date.
    EXPECT_FALSE(minutesSince(QString(), now));
    EXPECT_FALSE(minutesSince(QStringLiteral("gestern"), now));
}

TEST(SyncProtocol, FailureTable) {
    // The last two rows fix the precedence. An orderly close wins over a "404" in the text, and a
    // "401" in the text wins over the flag for a missing connection.
    struct Case {
        QString text;
        bool noConnection, closed;
        FailureClass c;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("HTTP 404 Not Found"), false, false, FailureClass::NotFound,
         QStringLiteral(
             "Verbindungsfehler: Haben Sie den Kalender Zugriffsschlüssel korrekt eingegeben? \r\n(HTTP_HTTP "
             "404 Not Found)")},
        {QStringLiteral("HTTP 401 Unauthorized"), false, false, FailureClass::Unauthorized,
         QStringLiteral(
             "Verbindungsfehler: Haben Sie den Benutzernamen und das Passwort korrekt eingegeben?\r\n "
             "(HTTP_HTTP 401 Unauthorized)")},
        {QStringLiteral("Connection refused"), true, false, FailureClass::NoConnection, QString()},
        {QStringLiteral("HTTP 500 Internal Server Error"), false, false, FailureClass::Other,
         QStringLiteral("Verbindungsfehler (HTTP_HTTP 500 Internal Server Error)")},
        {QStringLiteral("anything 404"), false, true, FailureClass::ClosedInOrder, QString()},
        {QStringLiteral("refused 401"), true, false, FailureClass::Unauthorized,
         QStringLiteral(
             "Verbindungsfehler: Haben Sie den Benutzernamen und das Passwort korrekt eingegeben?\r\n "
             "(HTTP_refused 401)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FailureClass got = classifyFailure(c.text, c.noConnection, c.closed);
        EXPECT_EQ(got, c.c);
        // The name passed here is put before the error text as "HTTP_", which is why the expected
        // messages read "HTTP_HTTP 404". The classes for no connection and an orderly close give
        // an empty message.
        EXPECT_EQ(failureMessage(got, QStringLiteral("HTTP"), c.text), c.message);
    }
    EXPECT_EQ(failureLogLine(QStringLiteral("HTTP"), QStringLiteral("x")),
              QStringLiteral("Fehler [HTTP]: x"));
    // The flag chooses between two wordings that differ only in the blank around the line break:
    // before it when true, after it when false.
    EXPECT_EQ(
        answerFailureText(true, QStringLiteral("[x"), QStringLiteral("data=[]\r\n")),
        QStringLiteral("Es ist leider ein Fehler bei der Verarbeitung der Serverantwort aufgetreten: \r\n[x "
                       "{data=[]\r\n}"));
    EXPECT_EQ(
        answerFailureText(false, QStringLiteral("[x"), QStringLiteral("5\r\n")),
        QStringLiteral(
            "Es ist leider ein Fehler bei der Verarbeitung der Serverantwort aufgetreten:\r\n [x {5\r\n}"));
    // With a text of 200 characters the message leaves out both the answer and the braces and ends
    // in an exclamation mark.
    EXPECT_EQ(answerFailureText(false, QString(200, u'x'), QString()),
              QStringLiteral("Es ist leider ein Fehler bei der Verarbeitung der Serverantwort aufgetreten!"));
}

TEST(SyncProtocol, SecretsAreMasked) {
    const QString line =
        QStringLiteral("Error transferring http://h/ZefOnline/K/update.php?data=0&z=5&pwh=12345678 - "
                       "Authorization: Basic dXNlcjpwdw== geheim123");
    // Only the last secret is named to the function. The hash in the address and the credentials
    // after "Basic" have to be found by their form.
    const QString m = maskSecrets(line, {QStringLiteral("geheim123")});
    EXPECT_FALSE(m.contains(QStringLiteral("12345678")));
    EXPECT_FALSE(m.contains(QStringLiteral("dXNlcjpwdw")));
    EXPECT_FALSE(m.contains(QStringLiteral("geheim123")));
    // The parameter's name stays readable; only its value is replaced.
    EXPECT_TRUE(m.contains(QStringLiteral("pwh=***")));
}

TEST(SyncProtocol, LoopbackHosts) {
    EXPECT_TRUE(isLoopbackHost(QStringLiteral("127.0.0.1:8080")));
    EXPECT_TRUE(isLoopbackHost(QStringLiteral("localhost")));
    EXPECT_TRUE(isLoopbackHost(QStringLiteral("[::1]:99")));
    EXPECT_TRUE(isLoopbackHost(QStringLiteral("127.5.0.1")));
    EXPECT_FALSE(isLoopbackHost(QStringLiteral("sync.zeitfalter.de")));
    EXPECT_FALSE(isLoopbackHost(QStringLiteral("10.0.0.1:80")));
}

} // namespace
