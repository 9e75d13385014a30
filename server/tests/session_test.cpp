// Sessions of the account page, held in the database: they end at "Abmelden", with a new password of their
// user (on the page or on the command line), and when they expire.
#include "accounts.h"
#include "harness.h"

#include <fstream>
#include <gtest/gtest.h>

namespace zf::server::test {
namespace {

// Drives a running server through the forms of its account page, once per database backend, and
// checks at which moment a login stops counting. The tests log in browsers that each carry their
// own cookies, end a session in one way or another, and then let a browser try to change the
// account. The answer is checked against the store, which the test shares with the server. Time
// moves only where a test advances the clock.
constexpr const char* kPassword = "geheim-123";

class WebSessions : public ::testing::TestWithParam<Backend> {
protected:
    // A skip or a failed ASSERT here returns at once, and gtest then does not run the test body,
    // so the tests can rely on a server being there.
    void SetUp() override {
        opened_ = openBackend(GetParam(), dir_.path());
        if (!opened_.skipReason.empty()) GTEST_SKIP() << opened_.skipReason;
        key_ = createAccount(*opened_.store);
        for (const char* name : {"anna", "A_anna", "A_bert"})
            ASSERT_EQ(addUser(*opened_.store, key_, name, kPassword, 1000), UserChange::Done);
        ServerOptions options;
        options.clock = &clock_;
        options.hashIterations = 1000;
        server_ = std::make_unique<RunningServer>(opened_.store, options);
    }

    // A browser logged in as the user.
    WebClient loggedIn(const std::string& user, const std::string& password = kPassword) {
        WebClient web(server_->port());
        Answer a = web.logIn(key_, user, password);
        // EXPECT instead of ASSERT, because ASSERT needs a function returning void. After a failed
        // login the client is still returned and the test goes on.
        EXPECT_EQ(a.status, 200) << pageMessage(a.body);
        EXPECT_EQ(pageMessage(a.body), "Angemeldet.");
        return web;
    }

    // Whether the browser's session still lets it act: it adds a user and the store is asked.
    bool mayAct(WebClient& web) {
        // A new name for each try (neu1, neu2, ...): a name left from an earlier try would be
        // found in the store even if this one was refused.
        const std::string name = "neu" + std::to_string(++added_);
        Answer a = web.post("/ZefOnline/" + key_,
                            {{"aktion", "hinzufuegen"}, {"name", name}, {"passwort", "Neu-12345"}});
        bool added = opened_.store->passwordHash(opened_.store->account(key_)->id, name).has_value();
        // Status 200 must come exactly when the user was really stored, so a refusal answered with
        // 200 fails here as well.
        EXPECT_EQ(a.status == 200, added) << a.status;
        return added;
    }

    TempDir dir_;
    OpenedStore opened_;
    ManualClock clock_;
    std::string key_;
    // Declared last and so destroyed first: the server holds a pointer to clock_, which must
    // outlive it.
    std::unique_ptr<RunningServer> server_;
    int added_ = 0;
};

TEST_P(WebSessions, AbmeldenEndsTheSessionForAReplayedCookieToo) {
    WebClient web = loggedIn("A_anna");
    // Copied before the logout, so whatever that answer does to the cookies of web, this copy
    // still sends the old ones. Only an end on the server's side can stop it.
    WebClient replay = web; // the same cookies, kept by someone who copied them
    ASSERT_TRUE(mayAct(web));
    Answer out = web.post("/ZefOnline/" + key_, {{"aktion", "abmelden"}});
    EXPECT_EQ(pageMessage(out.body), "Abgemeldet.");
    EXPECT_FALSE(mayAct(replay));
    Answer page = replay.get("/ZefOnline/" + key_);
    EXPECT_NE(page.body.find("id=\"anmelden\""), std::string::npos) << "the login form, not the account";
}

TEST_P(WebSessions, NewPasswordEndsEverySessionOfThatUserOnly) {
    WebClient first = loggedIn("A_anna");
    WebClient second = loggedIn("A_anna");
    WebClient bert = loggedIn("A_bert");
    Answer changed = first.post("/ZefOnline/" + key_,
                                {{"aktion", "passwort"}, {"name", "A_anna"}, {"passwort", "Neues-Passwort"}});
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(pageMessage(changed.body), "Passwort geändert. Bitte neu anmelden.");
    EXPECT_FALSE(mayAct(first));
    EXPECT_FALSE(mayAct(second));
    EXPECT_TRUE(mayAct(bert));
    EXPECT_EQ(WebClient(server_->port()).logIn(key_, "A_anna", kPassword).status, 401);
    // The wrong password just tried holds back further logins from this address, even correct
    // ones. Two minutes lift that, while bert's session has to last through them.
    clock_.advanceMs(120000);

    // Another administrator sets the password: that user's sessions end, the one who set it goes on.
    WebClient again = loggedIn("A_anna", "Neues-Passwort");
    Answer set = bert.post("/ZefOnline/" + key_,
                           {{"aktion", "passwort"}, {"name", "A_anna"}, {"passwort", "Drittes-Passwort"}});
    EXPECT_EQ(pageMessage(set.body), "Das Passwort von A_anna ist geändert.");
    EXPECT_FALSE(mayAct(again));
    EXPECT_TRUE(mayAct(bert));

    // The command line on the same database, while the server runs.
    WebClient third = loggedIn("A_anna", "Drittes-Passwort");
    ProgramRun cli = runProgram(ZF_SERVER_PATH, {"--db", opened_.spec, "user", "password", key_, "A_anna"},
                                "Viertes-Passwort\n");
    EXPECT_EQ(cli.exitCode, 0) << cli.err;
    EXPECT_FALSE(mayAct(third));
    loggedIn("A_anna", "Viertes-Passwort");
}

TEST_P(WebSessions, RemovedUserAndExpiredSessionsAreEnded) {
    WebClient anna = loggedIn("A_anna");
    WebClient bert = loggedIn("A_bert");
    Answer removed = anna.post("/ZefOnline/" + key_, {{"aktion", "entfernen"}, {"name", "A_bert"}});
    EXPECT_EQ(removed.status, 200);
    // The same name and password again: a session tied to the name alone would come back to life
    // here.
    ASSERT_TRUE(addUser(*opened_.store, key_, "A_bert", kPassword, 1000) == UserChange::Done);
    EXPECT_FALSE(mayAct(bert)) << "a user of the same name later is not the session's user";
    EXPECT_TRUE(mayAct(anna));
    // 31 minutes, 1860000 ms. The session worked just before, so the time passed is all that can
    // end it.
    clock_.advanceMs(31 * 60 * 1000);
    EXPECT_FALSE(mayAct(anna));
}

TEST_P(WebSessions, SessionCookieIsARandomIdentifierNotKeptInClear) {
    WebClient a = loggedIn("A_anna");
    WebClient b = loggedIn("A_anna");
    // Same user, same password and an unmoved clock: a value derived from these alone would be
    // equal in both sessions.
    const std::string ca = a.cookies["zf_sitzung"], cb = b.cookies["zf_sitzung"];
    EXPECT_EQ(ca.size(), 32u);
    EXPECT_EQ(ca.find_first_not_of("0123456789abcdef"), std::string::npos) << ca;
    EXPECT_NE(ca, cb);
    if (GetParam() == Backend::Sqlite) {
        opened_.store->ping();
        // In WAL mode recent writes can still be in the -wal file alone, so both files are
        // searched.
        for (const char* file : {"sync.db", "sync.db-wal"}) {
            std::ifstream in(dir_.path() / file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(bytes.find(ca), std::string::npos) << file;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, WebSessions, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& p) { return backendName(p.param); });

} // namespace
} // namespace zf::server::test
