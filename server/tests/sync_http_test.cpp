// The sync requests over HTTP against the server on 127.0.0.1, on SQLite and on PostgreSQL.
#include "accounts.h"
#include "harness.h"
#include "protocol.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string_view>
#include <zlib.h>

namespace zf::server::test {
namespace {

// Goes out as pwh with the requests. The first commit fixes it for the account, so clients meant
// to share the calendar in a test have to send the same value.
constexpr const char* kPwh = "1452317719022312345abcdefghij";
constexpr const char* kPassword = "geheim-123";

// Runs every test below once per backend. The default server starts in SetUp(); a test that needs
// other limits calls start() again with its own options.
class SyncHttp : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { start({}); }

    // A second call keeps the store, the key and the users and replaces the server alone, so the
    // account survives a change of options.
    void start(ServerOptions options) {
        // The old server is gone before the new one is set up on the same store.
        server_.reset();
        if (!opened_.store) {
            opened_ = openBackend(GetParam(), dir_.path());
            // The macro returns from start(), which leaves server_ null. Because this happens
            // during SetUp(), the body of the test is not run.
            if (!opened_.skipReason.empty()) GTEST_SKIP() << opened_.skipReason;
            key_ = createAccount(*opened_.store);
            // Two ordinary users, one that may read but not commit (R_) and one for administration
            // that may not sync (A_). A failed assertion leaves start() before a server exists.
            for (const char* name : {"anna", "bert", "R_leser", "A_anna"})
                ASSERT_EQ(addUser(*opened_.store, key_, name, kPassword, 1000), UserChange::Done);
        }
        // Login delays are measured on this clock, so the tests pass them with advanceMs() instead
        // of waiting.
        options.clock = &clock_;
        options.hashIterations = 1000;
        server_ = std::make_unique<RunningServer>(opened_.store, options);
    }

    WireClient client(const std::string& user, const std::string& password = kPassword,
                      const std::string& pwh = kPwh) {
        return WireClient(server_->port(), key_, user, password, pwh);
    }

    // Commits and expects success; returns the answered entries.
    std::vector<WireEntry> commitOk(WireClient& c, std::int64_t mark,
                                    const std::vector<std::string>& objects) {
        // The check is an EXPECT because the ASSERT macros return without a value and cannot stand
        // in a function that returns one. After a failure the body is still parsed, so callers
        // check the size before they index.
        Answer a = c.commit(mark, arrayOf(objects));
        EXPECT_EQ(a.status, 200) << a.body;
        return parseEntries(a.body);
    }

    std::vector<WireEntry> updateOk(WireClient& c, std::int64_t mark) {
        Answer a = c.update(mark);
        EXPECT_EQ(a.status, 200) << a.body;
        return parseEntries(a.body);
    }

    // The order matters at the end of a test: the server, declared last, is destroyed first, while
    // the clock, the store and the directory it uses still exist.
    TempDir dir_;
    OpenedStore opened_;
    ManualClock clock_;
    std::string key_;
    std::unique_ptr<RunningServer> server_;
};

// Keeps the order of the answer, so a comparison with a list of identifiers checks the sequence as
// well as the contents.
std::vector<std::string> tuids(const std::vector<WireEntry>& entries) {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.tuid);
    return out;
}

std::vector<std::int64_t> revisions(const std::vector<WireEntry>& entries) {
    std::vector<std::int64_t> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.rev);
    return out;
}

TEST_P(SyncHttp, CommitGivesEachEntryTheNextRevisionAndKeepsEverythingElse) {
    auto anna = client("anna");
    // A plain entry, one with the deletion mark 1, and one with an empty text and two exception
    // dates. All start with revision 0.
    std::vector<std::string> sent = {entryObject("aaaaaaa1", "0A0B0C"), entryObject("aaaaaaa2", "FFEE", 0, 1),
                                     entryObject("aaaaaaa3", "", 0, 0, "2024.01.09;2024.01.16")};
    auto answer = commitOk(anna, 0, sent);
    ASSERT_EQ(tuids(answer), (std::vector<std::string>{"aaaaaaa1", "aaaaaaa2", "aaaaaaa3"}));
    EXPECT_EQ(revisions(answer), (std::vector<std::int64_t>{1, 2, 3}));
    // The object as sent with only the revision changed: member order, deletion mark, exceptions.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        std::string expected = sent[i];
        // The replaced text "Rev":0 is 7 characters long. For the first entry it becomes "Rev":1,
        // for the third "Rev":3, and the rest has to match byte for byte.
        expected.replace(expected.find("\"Rev\":0"), 7, "\"Rev\":" + std::to_string(i + 1));
        EXPECT_EQ(answer[i].raw, expected);
    }
}

TEST_P(SyncHttp, UpdateAnswersWhatIsAboveTheMarkInRevisionOrder) {
    auto anna = client("anna");
    commitOk(anna, 0, {entryObject("t1", "01"), entryObject("t2", "02"), entryObject("t3", "03")});
    commitOk(anna, 3, {entryObject("t1", "11")});
    auto bert = client("bert");
    // The second commit moved t1 from revision 1 to 4, so it now comes after t2 at 2 and t3 at 3.
    // An entry has one place, that of its latest change.
    EXPECT_EQ(tuids(updateOk(bert, 0)), (std::vector<std::string>{"t2", "t3", "t1"}));
    auto above2 = updateOk(bert, 2);
    EXPECT_EQ(tuids(above2), (std::vector<std::string>{"t3", "t1"}));
    EXPECT_EQ(revisions(above2), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(above2[1].termin, "11");
    // The mark itself is excluded: with the counter at 4, mark 4 gives an empty array.
    EXPECT_EQ(bert.update(4).body, "[]");
}

TEST_P(SyncHttp, ChangeOfAnEntryChangedByAnotherSinceTheMarkComesBackAsConflictAndIsNotStored) {
    auto anna = client("anna");
    auto bert = client("bert");
    commitOk(anna, 0, {entryObject("shared01", "A0")});
    // Bert still stands at 0 and changes the same entry and a new one.
    auto answer = commitOk(bert, 0, {entryObject("shared01", "B0"), entryObject("bert0001", "B1")});
    // Two entries were sent and three come back: the conflict record, the stored version that won,
    // and the accepted new entry. Stopping here on a wrong size keeps the indexing below in range.
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_EQ(answer[0].tuid, "shared01");
    EXPECT_EQ(answer[0].del, kConflictMark);
    EXPECT_EQ(answer[0].termin, "B0") << "the conflict record names the refused change";
    // Then everything above Bert's mark: Anna's version and Bert's accepted new entry.
    EXPECT_EQ(answer[1].tuid, "shared01");
    EXPECT_EQ(answer[1].termin, "A0");
    EXPECT_EQ(answer[1].rev, 1);
    EXPECT_EQ(answer[1].del, 0);
    EXPECT_EQ(answer[2].tuid, "bert0001");
    EXPECT_EQ(answer[2].rev, 2);

    auto all = updateOk(anna, 0);
    // The refused text B0 appears in Bert's answer but took no revision: the account holds
    // shared01 at 1 and bert0001 at 2.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].termin, "A0");
    EXPECT_EQ(all[0].rev, 1);
}

TEST_P(SyncHttp, ChangeBasedOnTheCurrentRevisionIsAccepted) {
    auto anna = client("anna");
    auto bert = client("bert");
    commitOk(anna, 0, {entryObject("shared01", "A0")});
    updateOk(bert, 0);
    auto answer = commitOk(bert, 1, {entryObject("shared01", "B0")});
    // Mark 1 equals the revision of shared01, so the change is accepted and becomes revision 2.
    // One entry in the answer means there was neither a conflict record nor an older copy.
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].rev, 2);
    EXPECT_EQ(answer[0].del, 0);
    // Anna, still at 1, now loses her next change of it.
    auto conflict = commitOk(anna, 1, {entryObject("shared01", "A1")});
    // The entry stands at 2 and Anna's mark is 1, so her change is refused. She gets her own
    // change back as the conflict record, followed by Bert's version.
    ASSERT_EQ(conflict.size(), 2u);
    EXPECT_EQ(conflict[0].del, kConflictMark);
    EXPECT_EQ(conflict[1].termin, "B0");
}

TEST_P(SyncHttp, SameChangeSentAgainAfterItsAnswerWasLostIsAnsweredWithTheStoredCopy) {
    auto anna = client("anna");
    auto bert = client("bert");
    commitOk(anna, 0, {entryObject("t1", "A1", 0, 0, {}, "45290.25")});
    // Takes revision 2 between Anna's two attempts, so the repeated commit has someone else's
    // change to report as well.
    commitOk(bert, 1, {entryObject("b1", "B1")});
    // Enciphered afresh, so the text differs; the time of the change is the same.
    auto again = commitOk(anna, 0, {entryObject("t1", "A2", 0, 0, {}, "45290.25"), entryObject("t2", "02")});
    // Ordered by revision: t1 keeps 1, b1 has 2 and the new t2 gets 3. The repeated t1 causes no
    // conflict record although its mark 0 is below its revision.
    EXPECT_EQ(tuids(again), (std::vector<std::string>{"t1", "b1", "t2"}));
    EXPECT_EQ(again[0].del, 0);
    EXPECT_EQ(again[0].rev, 1);
    // The first text stays. The repeat is recognised by its time and does not overwrite what is
    // stored.
    EXPECT_EQ(again[0].termin, "A1");
    EXPECT_EQ(updateOk(anna, 0).size(), 3u) << "t1 not stored twice";
    // Another change of it with an older mark is still a conflict.
    auto conflict = commitOk(anna, 0, {entryObject("t1", "A3", 0, 0, {}, "45290.5")});
    // The time 45290.5 differs from the stored 45290.25, so this is a different change and mark 0
    // is too old for it. With at() an empty answer throws instead of being read out of range.
    EXPECT_EQ(conflict.at(0).del, kConflictMark);
}

TEST_P(SyncHttp, EntryThatStillCarriesItsRevisionIsJudgedByIt) {
    auto anna = client("anna");
    commitOk(anna, 0, {entryObject("t1", "01"), entryObject("t2", "02")});
    // Based on revision 1, sent with mark 0: accepted, because nobody changed it since 1.
    auto answer = commitOk(anna, 0, {entryObject("t1", "11", 1)});
    // Mark 0 also brings t2 at revision 2. The accepted t1 has moved from 1 to 3 and therefore
    // stands last.
    EXPECT_EQ(answer.back().tuid, "t1");
    EXPECT_EQ(answer.back().rev, 3);
    EXPECT_EQ(answer.back().del, 0);
}

TEST_P(SyncHttp, CommitAnswerAddsEntriesChangedByOthersSinceTheMark) {
    auto anna = client("anna");
    auto bert = client("bert");
    commitOk(anna, 0, {entryObject("a1", "01"), entryObject("a2", "02")});
    auto answer = commitOk(bert, 0, {entryObject("b1", "03")});
    EXPECT_EQ(tuids(answer), (std::vector<std::string>{"a1", "a2", "b1"}));
    EXPECT_EQ(revisions(answer), (std::vector<std::int64_t>{1, 2, 3}));
    // Anna knows her entries up to 2. Above that are b1 at 3 and her new a3 at 4, so her own older
    // entries do not come back.
    auto later = commitOk(anna, 2, {entryObject("a3", "04")});
    EXPECT_EQ(tuids(later), (std::vector<std::string>{"b1", "a3"}));
}

// A client whose mark is ahead of the database (its entries came from another server, or from before a
// restore of this one) still learns the revisions of what it sent.
TEST_P(SyncHttp, CommitAnswerNamesEveryAcceptedEntryWhateverTheMark) {
    auto anna = client("anna");
    auto answer = commitOk(anna, 500, {entryObject("t1", "01"), entryObject("t2", "02")});
    // No revision lies above 500, so the entries cannot get into the answer by the mark. They are
    // there because this commit stored them.
    EXPECT_EQ(tuids(answer), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(revisions(answer), (std::vector<std::int64_t>{1, 2}));
    // Nothing twice when the mark is partly below: entry 3 comes once, as an entry above the mark.
    answer = commitOk(anna, 2, {entryObject("t3", "03")});
    // Entry t3 gets revision 3, which is above mark 2, and it was also accepted just now. Both
    // reasons apply, but it is listed once.
    EXPECT_EQ(tuids(answer), (std::vector<std::string>{"t3"}));
}

// Every answer carries the account's counter; a client that names the entry it received last learns when
// the database no longer holds it, and its commit is then judged by nothing: stored is nothing.
TEST_P(SyncHttp, AnswersTellTheCounterAndWhetherTheLastReceivedEntryIsStillThere) {
    auto anna = client("anna");
    Answer a = anna.commit(0, arrayOf({entryObject("t1", "01"), entryObject("t2", "02")}));
    EXPECT_EQ(a.revision, "2");
    EXPECT_EQ(anna.update(0).revision, "2");
    auto bert = client("bert");
    // The first field is the identifier and revision of the entry received last, the second the
    // header the server should answer with. An empty text means the server reports nothing lost.
    struct Case {
        std::string last;
        std::string expected;
    };
    // Identifier and revision have to fit together: t1 is held at 1, so "t1 2" counts as lost. The
    // identifier is percent-decoded, so "t%32" is read as t2. A value without a revision is passed
    // over and not reported as lost.
    for (const Case& c : {Case{"t2 2", ""}, Case{"t1 1", ""}, Case{"t1 2", "fehlt"},
                          Case{"gibtsnicht 1", "fehlt"}, Case{"t%32 2", ""}, Case{"kaputt", ""}}) {
        SCOPED_TRACE(c.last);
        bert.lastReceived = c.last;
        EXPECT_EQ(bert.update(2).lastReceived, c.expected);
    }
    // A mark ahead of the counter, or a lost last entry: the commit stores nothing.
    bert.lastReceived = "t2 2";
    // The counter stands at 2, so mark 7 cannot come from this database. The answer is still 200,
    // with an empty list. In the test above a mark of 500 was accepted, because that client named
    // no last entry.
    a = bert.commit(7, arrayOf({entryObject("t3", "03")}));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "[]");
    EXPECT_EQ(a.revision, "2");
    bert.lastReceived = "t1 5";
    // Here the mark 2 fits, but t1 stands at 1 and not at 5. The lost entry alone is enough to
    // keep the commit from being stored.
    a = bert.commit(2, arrayOf({entryObject("t3", "03")}));
    EXPECT_EQ(a.body, "[]");
    EXPECT_EQ(a.lastReceived, "fehlt");
    // Neither of the two commits took a revision: nothing lies above 2.
    EXPECT_EQ(anna.update(2).body, "[]");
    bert.lastReceived = "t2 2";
    // The same entry with a fitting mark and last entry is stored, so the earlier refusals did not
    // come from the entry itself.
    EXPECT_EQ(tuids(commitOk(bert, 2, {entryObject("t3", "03")})), (std::vector<std::string>{"t3"}));
}

TEST_P(SyncHttp, SameIdentifierTwiceInOneBatchKeepsTheLaterCopy) {
    auto anna = client("anna");
    auto answer = commitOk(anna, 0, {entryObject("t1", "01"), entryObject("t1", "02")});
    // The two copies do not count as a conflict with each other. One entry is stored and answered,
    // with the text of the second.
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].termin, "02");
    EXPECT_EQ(updateOk(anna, 0).size(), 1u);
}

TEST_P(SyncHttp, CommitAnswerIsEscapedAndUpdateAnswerIsNot) {
    auto anna = client("anna");
    // Holds the four characters that the escaping replaces, and "_p" and "_e", which look like
    // escapes already and must survive the way there and back.
    const std::string exceptions = "a_b%c+d&e_p_e";
    Answer committed = anna.commit(0, arrayOf({entryObject("t1", "", 0, 0, exceptions)}));
    ASSERT_EQ(committed.status, 200);
    EXPECT_EQ(parseEntries(committed.body).at(0).exceptions, exceptions);

    // The raw client is used because the escaping has to be seen in the body as it travels;
    // parseEntries() gave back the plain text above.
    httplib::Client raw("127.0.0.1", server_->port());
    raw.set_basic_auth("anna", kPassword);
    auto res = raw.Post(("/ZefOnline/" + key_ + "/commit.php?r=1&z=1&pwh=" + kPwh).c_str(), "data=[]",
                        "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    auto upd = raw.Get(("/ZefOnline/" + key_ + "/update.php?data=0&z=1&pwh=" + kPwh).c_str());
    ASSERT_TRUE(upd);
    EXPECT_NE(upd->body.find(exceptions), std::string::npos) << upd->body;
    // On the commit path the same entry travels escaped.
    auto again = raw.Post(("/ZefOnline/" + key_ + "/commit.php?r=0&z=1&pwh=" + kPwh).c_str(), "data=[]",
                          "application/x-www-form-urlencoded");
    // The commit is empty, but with r=0 its answer brings everything above mark 0, and that is the
    // entry t1.
    ASSERT_TRUE(again);
    // Here '_' becomes "_e", '%' becomes "_p", '+' becomes "_q" and '&' becomes "_u". So "e_p_e"
    // at the end turns into "e_ep_ee", which can be undone without doubt.
    EXPECT_NE(again->body.find("a_eb_pc_qd_ue_ep_ee"), std::string::npos) << again->body;
}

TEST_P(SyncHttp, ReadOnlyUserMayUpdateButNeverCommit) {
    auto anna = client("anna");
    commitOk(anna, 0, {entryObject("t1", "01")});
    auto reader = client("R_leser");
    Answer refused = reader.commit(1, arrayOf({entryObject("t2", "02")}));
    EXPECT_EQ(refused.status, 403);
    // A refusal meant for the user is a text between two '#' characters, which sets it apart from
    // the JSON array of a normal answer.
    EXPECT_EQ(refused.body.front(), '#');
    EXPECT_EQ(refused.body.back(), '#');
    EXPECT_NE(refused.body.find("nur lesen"), std::string::npos);
    EXPECT_EQ(updateOk(reader, 0).size(), 1u);
}

TEST_P(SyncHttp, AdministrationLoginDoesNotSync) {
    auto admin = client("A_anna");
    // The password is right, so the answer is 403 and not 401: the user is known but has no part
    // in syncing. Even the empty commit is refused.
    EXPECT_EQ(admin.update(0).status, 403);
    EXPECT_EQ(admin.commit(0, "[]").status, 403);
}

// One login attempt and the status it should get. When sendCredentials is false, user and password
// are not sent and serve the failure message alone.
struct LoginCase {
    const char* user;
    const char* password;
    bool sendCredentials;
    int status;
};

TEST_P(SyncHttp, CredentialsAndKeysAreChecked) {
    const LoginCase cases[] = {
        {"anna", "falsch-123", true, 401},
        {"niemand", kPassword, true, 401},
        {"anna", "", true, 401},
        {"anna", kPassword, false, 401},
    };
    for (const auto& c : cases) {
        httplib::Client raw("127.0.0.1", server_->port());
        if (c.sendCredentials) raw.set_basic_auth(c.user, c.password);
        auto res = raw.Get(("/ZefOnline/" + key_ + "/update.php?data=0&z=1&pwh=" + kPwh).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status) << c.user << " " << c.password;
        // A 401 has to name the login scheme in this header, for a wrong password as well as for a
        // missing one.
        EXPECT_TRUE(res->has_header("WWW-Authenticate"));
        // Two minutes let the delay from the failed login pass. Without this step the next attempt
        // for anna could be answered 429 before its password is looked at.
        clock_.advanceMs(120000);
    }
    // User and password exist, but under another key. An unknown key is answered 404 rather than
    // 401.
    auto unknown = WireClient(server_->port(), "unbekannt0000000", "anna", kPassword, kPwh);
    EXPECT_EQ(unknown.update(0).status, 404);
    EXPECT_EQ(unknown.commit(0, "[]").status, 404);
}

TEST_P(SyncHttp, FailedLoginsAreSlowedDownForThatSourceOnly) {
    // Both clients are the user anna and differ in the password alone, so a failure of one slows
    // down the other.
    auto wrong = client("anna", "falsch-123");
    auto anna = client("anna");
    auto bert = client("bert");
    EXPECT_EQ(wrong.update(0).status, 401);
    // Right at once: refused without a check until the delay has passed; another user goes on.
    EXPECT_EQ(anna.update(0).status, 429);
    EXPECT_EQ(bert.update(0).status, 200);
    // The first failure costs one second. After it the wrong password is checked again and fails a
    // second time, which raises the delay to two seconds.
    clock_.advanceMs(1000);
    EXPECT_EQ(wrong.update(0).status, 401);
    // One of the two seconds has passed, so even the right password is turned away.
    clock_.advanceMs(1000);
    EXPECT_EQ(anna.update(0).status, 429) << "the second failure doubles the delay";
    // The two seconds count from the failure. The attempt refused in between did not start them
    // anew, so this login succeeds.
    clock_.advanceMs(1000);
    EXPECT_EQ(anna.update(0).status, 200);
    EXPECT_EQ(wrong.update(0).status, 401) << "a success forgets the earlier failures";
    // One second is enough again. Had the success not cleared the count, this third failure would
    // have cost more than that.
    clock_.advanceMs(1000);
    EXPECT_EQ(anna.update(0).status, 200);
}

TEST_P(SyncHttp, DataPasswordHashIsFixedByTheFirstCommitAndCheckedOnEveryRequest) {
    // The right user and password, but another pwh than the one Anna's commit is going to fix.
    auto other = client("bert", kPassword, "99999999abc");
    // Before the first commit nothing is fixed.
    EXPECT_EQ(other.update(0).status, 200);
    auto anna = client("anna");
    commitOk(anna, 0, {entryObject("t1", "01")});
    // Reading is refused as well as writing. The login was correct, so the status is 403 and the
    // text names the data password as the reason.
    for (const Answer& a : {other.update(0), other.commit(1, arrayOf({entryObject("t2", "02")}))}) {
        EXPECT_EQ(a.status, 403);
        // At least one character has to stand between the two '#' marks.
        ASSERT_GE(a.body.size(), 3u);
        EXPECT_EQ(a.body.front(), '#');
        EXPECT_EQ(a.body.back(), '#');
        EXPECT_NE(a.body.find("Datenverschlüsselungspasswort"), std::string::npos);
    }
    // The refused commit left no trace: t2 is absent.
    EXPECT_EQ(tuids(updateOk(anna, 0)), std::vector<std::string>{"t1"});
}

TEST_P(SyncHttp, MalformedCommitsAreRefusedAndStoreNothing) {
    auto anna = client("anna");
    // In order: JSON that breaks off, an object where the array belongs, an entry without TUID, a
    // TUID that is a number, a batch with something other than an object in it, and a form without
    // the field data.
    const std::pair<std::string, int> cases[] = {
        {"data=" + escapeLikeClient("[{\"TUID\":\"t1\",\"Rev\":0"), 400},
        {"data=" + escapeLikeClient("{\"TUID\":\"t1\"}"), 400},
        {"data=" + escapeLikeClient("[{\"Termin\":\"01\",\"Rev\":0}]"), 400},
        {"data=" + escapeLikeClient("[{\"TUID\":17,\"Rev\":0}]"), 400},
        {"data=" + escapeLikeClient("[{\"TUID\":\"t1\",\"Rev\":0},5]"), 400},
        {"Daten=[]", 400},
    };
    std::string target = "/ZefOnline/" + key_ + "/commit.php?r=0&z=1&pwh=" + kPwh;
    for (const auto& [body, status] : cases) {
        Answer a = anna.rawPost(target, body);
        EXPECT_EQ(a.status, status) << body;
        EXPECT_EQ(a.body.front(), '#') << body;
    }
    // The body is valid here, but the address has no r. A missing mark is an error and is not
    // taken as 0.
    EXPECT_EQ(anna.rawPost("/ZefOnline/" + key_ + "/commit.php?z=1&pwh=" + kPwh, "data=[]").status, 400);
    // The counter started at nothing, so an empty answer for mark 0 shows that none of the
    // attempts stored an entry.
    EXPECT_EQ(anna.update(0).body, "[]");
}

// One stored entry that the program's reader refuses breaks every client of the account for good: such a
// commit is refused whole, with the reason, on both backends.
TEST_P(SyncHttp, EntriesTheProgramCouldNotReadAreRefusedWithTheReason) {
    auto anna = client("anna");
    // A hundred nested arrays, well above the 64 levels the reader accepts.
    const std::string deep = std::string(100, '[') + "1" + std::string(100, ']');
    // An object left open after two valid members. Each case adds the member under test and the
    // closing brace, so that member is the reason for the refusal.
    const std::string begin = R"({"TUID":"t2","Rev":0,)";
    // The second text is a part of the reason the answer must contain. The revisions sit right at
    // the edges: -1 is one below the range, and 2147483648 is one above its upper end 2147483647.
    const std::pair<std::string, std::string> cases[] = {
        {begin + R"("Termin":)" + deep + "}", "tiefer als 64 Ebenen"},
        {begin + R"("Termin":[[["01"]]]})", "\"Termin\" ist kein Text"},
        {begin + R"("Termin":"01","Farbe":1})", "unbekannte Feld \"Farbe\""},
        {begin + R"("del":17})", "Löschmarke \"del\" ist weder 0 noch 1"},
        {begin + R"("del":-1})", "Löschmarke"},
        {R"({"TUID":"t2","Rev":-1})", "Revision \"Rev\" liegt nicht zwischen 0 und 2147483647"},
        {R"({"TUID":"t2","Rev":2147483648})", "Revision"},
        {R"({"TUID":"t2","Rev":"3"})", "Revision"},
        {begin + R"("Typ":"0"})", "\"Typ\""},
        {begin + R"("Typ":300})", "\"Typ\""},
        {begin + R"("TFcolor":1.5})", "\"TFcolor\""},
        {begin + R"("Datum":"heute"})", "\"Datum\" ist keine Zahl"},
        {begin + R"("checked":2})", "\"checked\""},
        {begin + R"("STException":7})", "\"STException\" ist kein Text"},
        {begin + R"("Liste":")" + std::string(kMaxTextBytes + 2, 'A') + "\"}", "\"Liste\" ist länger"},
        // PostgreSQL cannot hold U+0000 in a text: the identifier is refused before it reaches the database.
        {R"({"TUID":"t\u0000x","Rev":0})", "TUID"},
        {R"({"TUID":"t\nx","Rev":0})", "TUID"},
        {R"({"TUID":")" + std::string(65, 'a') + R"(","Rev":0})", "TUID"},
    };
    for (const auto& [bad, reason] : cases) {
        // A valid t1 goes ahead of the bad entry in each commit. If entries were stored one by one
        // as they are checked, t1 would remain and the check after the loop would find it.
        Answer a = anna.commit(0, arrayOf({entryObject("t1", "0A"), bad}));
        // The messages are cut because one case holds a text longer than kMaxTextBytes.
        EXPECT_EQ(a.status, 400) << bad.substr(0, 120);
        EXPECT_NE(a.body.find(reason), std::string::npos) << a.body.substr(0, 300);
        EXPECT_EQ(a.body.front(), '#') << a.body.substr(0, 300);
    }
    EXPECT_EQ(anna.update(0).body, "[]") << "nothing of a refused commit is stored";

    // Every member as the program's store writes it passes, true and false for the flags too.
    const std::vector<std::string> good = {
        R"({"Typ":4,"Datum":45293.75,"DatumEnde":45400,"STconfi":1,"STconfiN":2,"STException":"2024.01.09",)"
        R"("checkable":0,"Termin":"0A0B","TUID":"s1","TS":45290.5,"Rev":0})",
        R"({"Typ":2,"Datum":45293,"DatumEnde":45295,"TFcolor":16711680,"Termin":"0C","TUID":"m1","TS":1,"Rev":0})",
        R"({"Typ":10,"Datum":45293,"checked":true,"checkable":false,"Termin":"0D","Links":"0E","Liste":"0F",)"
        R"("TUID":"a1","TS":45290.25,"Rev":0,"del":1,"k":3})",
    };
    EXPECT_EQ(commitOk(anna, 0, good).size(), 3u);
}

TEST_P(SyncHttp, CommitOfMoreThanAThousandEntriesIsRefused) {
    auto anna = client("anna");
    std::vector<std::string> batch;
    batch.reserve(1001);
    // The identifiers differ, so the batch cannot shrink by merging repeated entries.
    for (int i = 0; i < 1001; ++i) batch.push_back(entryObject("n" + std::to_string(i), "01"));
    EXPECT_EQ(anna.commit(0, arrayOf(batch)).status, 413);
    // One entry less makes exactly 1000, which is the largest batch accepted.
    batch.pop_back();
    EXPECT_EQ(commitOk(anna, 0, batch).size(), 1000u);
}

TEST_P(SyncHttp, BodyAboveTheLimitIsRefused) {
    ServerOptions small;
    small.maxBodyBytes = 4096;
    // Replaces the server from SetUp() by one with the lower limit; the account stays as it is.
    start(small);
    auto anna = client("anna");
    // The text of 5000 characters alone exceeds the 4096 bytes. The second commit, with 100
    // characters, fits and shows that the limit does not block ordinary requests.
    EXPECT_EQ(anna.commit(0, arrayOf({entryObject("t1", std::string(5000, 'A'))})).status, 413);
    EXPECT_EQ(anna.commit(0, arrayOf({entryObject("t1", std::string(100, 'A'))})).status, 200);
}

TEST_P(SyncHttp, NoAnswerHoldsMoreThan30001Entries) {
    auto anna = client("anna");
    std::int64_t mark = 0;
    // 31 rounds of 1000 entries give revisions 1 to 31000, more than one answer may hold.
    for (int round = 0; round < 31; ++round) {
        std::vector<std::string> batch;
        batch.reserve(1000);
        for (int i = 0; i < 1000; ++i)
            batch.push_back(entryObject("r" + std::to_string(round * 1000 + i), "01"));
        auto answer = commitOk(anna, mark, batch);
        ASSERT_EQ(answer.size(), 1000u);
        // Moving the mark along keeps each answer at the 1000 entries just sent. With mark 0 the
        // answers would grow by 1000 per round.
        mark = answer.back().rev;
    }
    auto bert = client("bert");
    auto first = updateOk(bert, 0);
    ASSERT_EQ(first.size(), 30001u);
    EXPECT_EQ(first.front().rev, 1);
    EXPECT_EQ(first.back().rev, 30001);
    // The revision of the last entry received is the next mark, so the second request goes on at
    // 30002 and brings the remaining 31000 - 30001 = 999 entries.
    auto rest = updateOk(bert, first.back().rev);
    EXPECT_EQ(rest.size(), 999u);
    EXPECT_EQ(rest.back().rev, 31000);
}

TEST_P(SyncHttp, ClientFarBehindCatchesUpBeforeItsCommitIsStored) {
    ServerOptions small;
    // A limit of five lets a handful of entries reach the case that would otherwise take
    // thousands.
    small.maxAnswerEntries = 5;
    start(small);
    auto anna = client("anna");
    auto bert = client("bert");
    commitOk(anna, 0, {entryObject("a1", "01"), entryObject("a2", "02"), entryObject("a3", "03")});
    commitOk(anna, 3, {entryObject("a4", "04"), entryObject("a5", "05")});
    // Five changes by Anna and Bert's one change do not fit into one answer of five.
    auto first = commitOk(bert, 0, {entryObject("a2", "B2"), entryObject("b1", "B1")});
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].tuid, "a2");
    EXPECT_EQ(first[0].del, kConflictMark);
    // The conflict record counts towards the five, which leaves room for revisions 1 to 4. Entry
    // a5 is cut off, and b1 is missing because it was not accepted.
    EXPECT_EQ(tuids(first), (std::vector<std::string>{"a2", "a1", "a2", "a3", "a4"}));
    // Anna's last revision is 5. Had b1 been stored, it would be above that.
    EXPECT_EQ(updateOk(anna, 5).size(), 0u) << "nothing stored";
    // Mark 4 is the revision of a4, the last entry Bert received. Now a5 and his own b1 fit into
    // one answer, and the commit is stored.
    auto second = commitOk(bert, 4, {entryObject("b1", "B1")});
    EXPECT_EQ(tuids(second), (std::vector<std::string>{"a5", "b1"}));
    EXPECT_EQ(second.back().rev, 6);
}

// Unpacks a complete gzip stream in memory. A body that is cut short or is not gzip fails the test
// at the last check instead of passing as a short text.
std::string gunzip(const std::string& data) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer instead
    // of its own format.
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out;
    char buf[65536];
    // The zlib field takes a pointer to non-const bytes, although inflate() does not write to its
    // input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    // Each pass fills the buffer anew until inflate() reports something other than Z_OK.
    // Z_STREAM_END is the good end; input that stops early gives an error code, so the loop ends
    // there too.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // avail_out is what was left free in the buffer, so the difference is the number of bytes
        // written in this pass.
        out.append(buf, sizeof buf - z.avail_out);
    }
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

// Answers are compressed by the server itself, in gzip at a low level, when the client takes gzip and the
// answer is large enough; never in Brotli, which the library would run at its highest quality (seconds of
// CPU for one large answer).
TEST_P(SyncHttp, LargeAnswersGoOutInGzipAsTheClientAsksAndNeverInBrotli) {
    auto anna = client("anna");
    std::vector<std::string> batch;
    // 200 entries with 176 characters of text each make 35200 characters of text alone, above the
    // 20000 checked below. The repeated letter compresses well.
    batch.reserve(200);
    for (int i = 0; i < 200; ++i)
        batch.push_back(entryObject("z" + std::to_string(i), std::string(176, 'A')));
    commitOk(anna, 0, batch);
    const std::string big = "/ZefOnline/" + key_ + "/update.php?data=0&z=1&pwh=" + kPwh;
    // Mark 199 leaves a single entry, an answer too small to be worth compressing.
    const std::string small = "/ZefOnline/" + key_ + "/update.php?data=199&z=1&pwh=" + kPwh;
    const std::string plain = anna.update(0).body;
    ASSERT_GT(plain.size(), 20000u);
    struct Case {
        std::string target, acceptEncoding, encoding;
    };
    // With "br, gzip" the server has to pass over the first name and take gzip. "gzip;q=0" means
    // the client refuses gzip, so the name alone must not be enough. An empty expected encoding
    // stands for an answer sent uncompressed.
    const Case cases[] = {
        {big, "gzip, deflate", "gzip"}, // the program's client
        {big, "br, gzip", "gzip"},      {big, "br", ""}, {big, "gzip;q=0, deflate", ""}, {big, "", ""},
        {small, "gzip, deflate", ""},
    };
    for (const Case& c : cases) {
        httplib::Client raw("127.0.0.1", server_->port());
        // Otherwise the client library would unpack the body itself, and neither its size on the
        // way nor the gzip format could be checked.
        raw.set_decompress(false);
        raw.set_basic_auth("anna", kPassword);
        httplib::Headers headers;
        if (!c.acceptEncoding.empty()) headers.emplace("Accept-Encoding", c.acceptEncoding);
        auto res = raw.Get(c.target.c_str(), headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Encoding"), c.encoding) << c.acceptEncoding;
        // The counter is 200 for the small answer too: it belongs to the account and not to the
        // entries sent.
        EXPECT_EQ(res->get_header_value("X-Zeitfalter-Revision"), "200");
        const std::string body = c.encoding == "gzip" ? gunzip(res->body) : res->body;
        // Compressed or not, the large answer must come out the same as the plain one. The small
        // one holds other entries and is not compared.
        if (c.target == big) {
            EXPECT_EQ(body, plain) << c.acceptEncoding;
        }
        if (c.encoding == "gzip") {
            EXPECT_LT(res->body.size(), plain.size() / 2);
        }
    }
}

TEST_P(SyncHttp, HealthAnswers) {
    // No login and no key are given: the health address has to answer without an account.
    httplib::Client raw("127.0.0.1", server_->port());
    auto res = raw.Get("/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_P(SyncHttp, LogHoldsNoSecrets) {
    auto anna = client("anna");
    commitOk(anna, 0, {entryObject("t1", "0A0B")});
    // These two requests fail on purpose, one for its password and one for its pwh, so that the
    // lines written for refusals are searched as well.
    client("anna", "falsch-123").update(0);
    client("bert", kPassword, "99999999abc").update(0);
    auto lines = server_->logLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        // The key and the pwh are part of the request address, so a log line must not repeat the
        // address as it came. "Basic " would show that a login header was written out.
        for (const std::string& secret :
             {std::string(kPassword), std::string("falsch-123"), std::string(kPwh),
              std::string("99999999abc"), key_, std::string("Basic ")}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

// The backend's name becomes part of the test name, so a failure shows which database it happened
// on.
INSTANTIATE_TEST_SUITE_P(Backends, SyncHttp, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& p) { return backendName(p.param); });

// The database file holds what the clients sent and nothing readable: the test sends hex texts (as the
// enciphered ones travel) and looks for them and for their decoded form in the file.
TEST(SqliteFile, StoresTheTextsAsSentAndNoneInClear) {
    TempDir dir;
    auto opened = openBackend(Backend::Sqlite, dir.path());
    std::string key = createAccount(*opened.store);
    ASSERT_EQ(addUser(*opened.store, key, "anna", kPassword, 1000), UserChange::Done);
    ManualClock clock;
    ServerOptions options;
    options.clock = &clock;
    // Declared outside the block because the texts are needed again after the server is gone.
    std::string termin, links, liste;
    {
        RunningServer server(opened.store, options);
        WireClient anna(server.port(), key, "anna", kPassword, kPwh);
        // "Zahnarzt Geheim", "https://geheim.example", "Einkaufsliste" as UTF-16LE hex.
        auto hex = [](const std::string& s) {
            // Each byte gives its two hex digits and then "00", the high byte of a UTF-16LE unit:
            // 'Z' is 5A and becomes "5A00". This holds for ASCII texts, which are the ones used
            // here.
            static const char* d = "0123456789ABCDEF";
            std::string out;
            for (unsigned char c : s) {
                out += d[c >> 4];
                out += d[c & 15];
                out += "00";
            }
            return out;
        };
        termin = hex("Zahnarzt Geheim");
        links = hex("https://geheim.example");
        liste = hex("Einkaufsliste");
        std::string object = "{\"Typ\":10,\"Datum\":45293,\"checked\":0,\"checkable\":1,\"Termin\":\"" +
                             termin + "\",\"Links\":\"" + links + "\",\"Liste\":\"" + liste +
                             "\",\"TUID\":\"task0001\",\"TS\":45290.5,\"Rev\":0}";
        ASSERT_EQ(anna.commit(0, arrayOf({object})).status, 200);
    }
    // The server ended with the block above. Now the store is given up too, before its file is
    // read.
    opened.store.reset();
    std::string bytes;
    // SQLite in write-ahead mode may keep fresh rows in the file ending in -wal, so both are
    // searched. If that file does not exist, reading it adds nothing.
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(dir.path() / (std::string("sync.db") + suffix), std::ios::binary);
        bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // This check also gives the next one its meaning: the rows are in the bytes read, so an absent
    // clear text is not due to an empty file.
    for (const auto& sent : {termin, links, liste}) EXPECT_NE(bytes.find(sent), std::string::npos);
    // The user's password is looked for along with the three texts, since the account is in the
    // same file.
    for (std::string_view clear : {"Zahnarzt", "geheim.example", "Einkaufsliste", kPassword}) {
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
        // Builds the text with a zero byte after each character, as UTF-16LE stores ASCII, to find
        // a copy that was decoded from hex but not turned into UTF-8.
        std::string utf16;
        for (char c : clear) {
            utf16 += c;
            utf16 += '\0';
        }
        EXPECT_EQ(bytes.find(utf16), std::string::npos) << clear;
    }
}

} // namespace
} // namespace zf::server::test
