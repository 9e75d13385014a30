// Creating accounts on the web page: a limit per address and hour, and a server that offers no such page.
#include "harness.h"

#include <gtest/gtest.h>
#include <map>

namespace zf::server::test {
namespace {

// Each test calls start() itself, after setting the options it needs. Nothing runs before that
// call, so server_ and the store are empty until then.
class WebSignup : public ::testing::Test {
protected:
    void start(ServerOptions options = {}) {
        opened_ = openBackend(Backend::Sqlite, dir_.path());
        options.clock = &clock_;
        options.hashIterations = 1000;
        options.trustedProxies = {"127.0.0.1"};
        server_ = std::make_unique<RunningServer>(opened_.store, options);
    }

    // The status of one attempt to create an account from the address; the key shown goes to `created`.
    int create(const std::string& address, const std::string& name) {
        WebClient web(server_->port(), address);
        // The form carries a hidden csrf field, so the page is fetched before the form is posted.
        web.get("/ZefOnline/");
        Answer a = web.post("/ZefOnline/",
                            {{"benutzer", name}, {"passwort", "Passwort-12"}, {"passwort2", "Passwort-12"}});
        const std::string field = "id=\"zugriffsschluessel\">";
        std::size_t at = a.body.find(field);
        // The key is the text between the marker and the next '<', as createdPage() writes it. A
        // refused attempt adds nothing to created_.
        if (a.status == 200 && at != std::string::npos) {
            at += field.size();
            // One test calls create() from twelve threads at once, and push_back on a shared
            // vector needs the lock.
            std::lock_guard lock(mutex_);
            created_.push_back(a.body.substr(at, a.body.find('<', at) - at));
        }
        return a.status;
    }

    // Members are destroyed in reverse order, so the server goes before the clock, the store and
    // the directory.
    TempDir dir_;
    OpenedStore opened_;
    ManualClock clock_;
    std::unique_ptr<RunningServer> server_;
    std::mutex mutex_;
    std::vector<std::string> created_;
};

TEST_F(WebSignup, OneAddressCreatesAtMostFiveAccountsAnHour) {
    start();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(create("10.0.0.1", "anna" + std::to_string(i)), 200) << i;
    EXPECT_EQ(create("10.0.0.1", "anna5"), 429);
    EXPECT_EQ(create("10.0.0.2", "bert"), 200) << "another address is not held back";
    // Half an hour after the five accounts the address is still held back; at 60 minutes it may
    // create again.
    clock_.advanceMs(30 * 60 * 1000);
    EXPECT_EQ(create("10.0.0.1", "anna6"), 429);
    clock_.advanceMs(30 * 60 * 1000);
    EXPECT_EQ(create("10.0.0.1", "anna7"), 200);
    // Five accounts at first, then bert and anna7.
    EXPECT_EQ(created_.size(), 7u);
    for (const auto& key : created_) EXPECT_TRUE(opened_.store->account(key)) << key;
}

TEST_F(WebSignup, ParallelRequestsDoNotPassTheLimitTogether) {
    start();
    std::vector<std::thread> threads;
    // Each thread writes its own element of the presized vector, so this needs no lock.
    std::vector<int> statuses(12);
    for (std::size_t i = 0; i < statuses.size(); ++i)
        threads.emplace_back([&, i] { statuses[i] = create("10.0.0.1", "anna" + std::to_string(i)); });
    for (auto& t : threads) t.join();
    std::map<int, int> count;
    for (int s : statuses) ++count[s];
    // Counting has to be one step with the check: otherwise several of the twelve could see a free
    // place together and more than five would pass.
    EXPECT_EQ(count[200], 5);
    EXPECT_EQ(count[429], 7);
    EXPECT_EQ(created_.size(), 5u);
}

TEST_F(WebSignup, SwitchedOffThePageCreatesNothing) {
    ServerOptions options;
    options.signup = false;
    start(options);
    WebClient web(server_->port());
    Answer page = web.get("/ZefOnline/");
    EXPECT_EQ(page.status, 404);
    EXPECT_EQ(page.body.find("anlegen\""), std::string::npos) << "no form";
    Answer posted = web.post(
        "/ZefOnline/", {{"benutzer", "anna"}, {"passwort", "Passwort-12"}, {"passwort2", "Passwort-12"}});
    EXPECT_EQ(posted.status, 404);
    EXPECT_EQ(create("10.0.0.1", "anna"), 404);
    EXPECT_TRUE(created_.empty());
    EXPECT_EQ(web.get("/health").status, 200);
}

} // namespace
} // namespace zf::server::test
