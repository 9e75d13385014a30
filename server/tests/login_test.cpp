// Logins against the server on 127.0.0.1, through the sync requests' Basic authentication and through the
// account page: long names, parallel guesses, unknown users, the guard's table and trusted proxies.
#include "accounts.h"
#include "harness.h"

#include <gtest/gtest.h>
#include <map>

namespace zf::server::test {
namespace {

constexpr const char* kPassword = "geheim-123";
constexpr const char* kPwh = "1452317719022312345abcdefghij";

enum class Way { Sync, Web };
std::string wayName(Way w) { return w == Way::Sync ? "Sync" : "Web"; }

class LoginTest : public ::testing::Test {
protected:
    void start(ServerOptions options = {}, int slowIterations = 1000) {
        opened_ = openBackend(Backend::Sqlite, dir_.path());
        key_ = createAccount(*opened_.store);
        for (const char* name : {"anna", "A_anna"})
            ASSERT_EQ(addUser(*opened_.store, key_, name, kPassword, slowIterations), UserChange::Done);
        options.clock = &clock_;
        options.hashIterations = 1000;
        server_ = std::make_unique<RunningServer>(opened_.store, options);
    }

    // One login the way given; the status of the answer.
    int logIn(Way way, const std::string& user, const std::string& password,
              const std::string& forwardedFor = {}) {
        if (way == Way::Sync) {
            httplib::Client c("127.0.0.1", server_->port());
            c.set_basic_auth(user.c_str(), password.c_str());
            c.set_read_timeout(120, 0);
            httplib::Headers headers;
            if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
            auto res = c.Get(("/ZefOnline/" + key_ + "/update.php?data=0&z=1&pwh=" + kPwh).c_str(), headers);
            return res ? res->status : 0;
        }
        // The page and its form are two connections; under a loaded machine one of them now and then ends
        // without an answer ("Read"), which is not what these tests are about: such a try is made again.
        for (int attempt = 0;; ++attempt) {
            WebClient web(server_->port(), forwardedFor);
            const Answer a = web.logIn(key_, user, password);
            if (a.status != 0 || attempt == 2) return a.status;
        }
    }

    std::string syncUser(Way way) const { return way == Way::Sync ? "anna" : "A_anna"; }

    TempDir dir_;
    OpenedStore opened_;
    ManualClock clock_;
    std::string key_;
    std::unique_ptr<RunningServer> server_;
};

TEST_F(LoginTest, NamesLongerThan64BytesAreRefusedWithoutBeingRemembered) {
    start();
    for (Way way : {Way::Sync, Way::Web}) {
        const std::string longName = "A_" + std::string(63, 'x');
        const std::uint64_t runs = passwordHashRuns();
        // Refused each time for what it is, not throttled as a remembered failure.
        EXPECT_EQ(logIn(way, longName, kPassword), 400) << wayName(way);
        EXPECT_EQ(logIn(way, longName, kPassword), 400) << wayName(way);
        EXPECT_EQ(passwordHashRuns(), runs) << wayName(way);
        EXPECT_EQ(logIn(way, syncUser(way), kPassword), 200) << wayName(way);
    }
}

TEST_F(LoginTest, AccountPageFormsAbove64KiBAreNotRead) {
    start();
    WebClient web(server_->port());
    web.get("/ZefOnline/" + key_);
    const std::string big(70 * 1024, 'x');
    for (const std::string& path : {"/ZefOnline/" + key_, std::string("/ZefOnline/")}) {
        Answer a = web.post(path, {{"aktion", "anmelden"}, {"benutzer", "A_" + big}, {"passwort", "x"}});
        EXPECT_EQ(a.status, 413) << path;
    }
    // A form just below the limit is read.
    Answer fits = web.post("/ZefOnline/" + key_, {{"aktion", "anmelden"},
                                                  {"benutzer", "A_anna"},
                                                  {"passwort", kPassword},
                                                  {"fuell", std::string(60 * 1024, 'x')}});
    EXPECT_EQ(fits.status, 200) << pageMessage(fits.body);
}

TEST_F(LoginTest, GuardTableForgetsTheLeastRecentlyUsedSourceBeyondItsCapacity) {
    ServerOptions options;
    options.loginGuardEntries = 3;
    start(options);
    for (const char* user : {"u1", "u2", "u3", "u4"}) EXPECT_EQ(logIn(Way::Sync, user, "falsch-1"), 401);
    // u1 was dropped for u4: it is checked again; the three most recent are still held back.
    EXPECT_EQ(logIn(Way::Sync, "u1", "falsch-1"), 401);
    for (const char* user : {"u3", "u4", "u1"}) EXPECT_EQ(logIn(Way::Sync, user, "falsch-1"), 429) << user;
}

TEST_F(LoginTest, UnknownUserCostsTheSameHashCheckAsAWrongPassword) {
    start();
    for (Way way : {Way::Sync, Way::Web}) {
        for (const std::string& user :
             {syncUser(way), std::string(way == Way::Sync ? "niemand" : "A_niemand")}) {
            const std::uint64_t runs = passwordHashRuns();
            EXPECT_EQ(logIn(way, user, "falsch-123"), 401) << wayName(way) << " " << user;
            EXPECT_EQ(passwordHashRuns() - runs, 1u) << wayName(way) << " " << user;
            clock_.advanceMs(120000);
        }
    }
}

// Wrong passwords at once from one address: one of them is checked, every other is refused as if it came
// after that failure.
TEST_F(LoginTest, ParallelGuessesFromOneSourceAreCheckedOneAtATime) {
    // A slow hash, so that the checks of the requests overlap when nothing keeps them apart.
    start({}, 300000);
    for (Way way : {Way::Sync, Way::Web}) {
        std::vector<std::thread> threads;
        std::vector<int> statuses(25);
        const std::uint64_t runs = passwordHashRuns();
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            threads.emplace_back(
                [&, i] { statuses[i] = logIn(way, syncUser(way), "falsch-" + std::to_string(i)); });
        }
        for (auto& t : threads) t.join();
        std::map<int, int> count;
        for (int s : statuses) ++count[s];
        std::string seen;
        for (const auto& [status, n] : count) seen += " " + std::to_string(n) + "x" + std::to_string(status);
        EXPECT_EQ(count[401], 1) << wayName(way) << seen;
        EXPECT_EQ(count[429], 24) << wayName(way) << seen;
        EXPECT_EQ(passwordHashRuns() - runs, 1u) << wayName(way);
        clock_.advanceMs(120000);
    }
}

TEST_F(LoginTest, BehindATrustedProxyTheLastForwardedAddressIsTheSource) {
    ServerOptions options;
    options.trustedProxies = {"192.0.2.1", "127.0.0.1"};
    start(options);
    for (Way way : {Way::Sync, Way::Web}) {
        EXPECT_EQ(logIn(way, syncUser(way), "falsch-123", "10.0.0.1"), 401) << wayName(way);
        struct Case {
            std::string forwardedFor;
            int status;
        };
        const Case cases[] = {
            {"10.0.0.2", 200},
            {"10.0.0.1", 429},
            // Entries before the last are the client's own words.
            {"10.0.0.2, 10.0.0.1", 429},
            {"10.0.0.1,10.0.0.3", 200},
            {"2001:db8::7", 200},
        };
        for (const auto& c : cases)
            EXPECT_EQ(logIn(way, syncUser(way), kPassword, c.forwardedFor), c.status)
                << wayName(way) << " " << c.forwardedFor;
        clock_.advanceMs(120000);
    }
}

TEST_F(LoginTest, ForwardedAddressesFromUntrustedPeersAreIgnored) {
    ServerOptions options;
    options.trustedProxies = {"192.0.2.1"};
    start(options);
    for (Way way : {Way::Sync, Way::Web}) {
        EXPECT_EQ(logIn(way, syncUser(way), "falsch-123", "10.0.0.1"), 401) << wayName(way);
        EXPECT_EQ(logIn(way, syncUser(way), kPassword, "10.0.0.2"), 429) << wayName(way);
        clock_.advanceMs(120000);
    }
}

} // namespace
} // namespace zf::server::test
