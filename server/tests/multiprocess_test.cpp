// Two zeitfalter-server processes on one PostgreSQL database, as behind a load balancer: four installations
// (zeitfalter-cli) add and synchronise at the same time while one process is killed and started again.
#include "accounts.h"
#include "harness.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace zf::server::test {
namespace {

constexpr const char* kPassword = "konto-pw-1";
constexpr const char* kDataPassword = "Daten-pw";
constexpr int kInstallations = 4;
constexpr int kEntriesEach = 50;
constexpr int kSyncEvery = 5;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Whether the killed process was down at some moment of a sync: odd while it is down, one step further at
// the kill and at the restart. A sync through it may fail only when the phase was odd or changed meanwhile.
class Outage {
public:
    int phase() const { return phase_.load(); }
    void begin() { ++phase_; }
    void end() { ++phase_; }
    static bool overlapped(int before, int after) { return before % 2 == 1 || before != after; }

private:
    std::atomic<int> phase_{0};
};

TEST(MultipleProcesses, FourInstallationsOnTwoServersKeepOneCalendarThroughAKill) {
    auto& cluster = PostgresCluster::get();
    if (cluster.missing()) GTEST_SKIP() << cluster.reason();
    ASSERT_TRUE(cluster.available()) << cluster.reason();
    const std::string db = cluster.newDatabase();
    const auto store = openStore(db);
    const std::string key = createAccount(*store);
    const std::vector<std::string> users = {"anna", "bert", "carla", "dora"};
    for (const auto& user : users) ASSERT_EQ(addUser(*store, key, user, kPassword, 1000), UserChange::Done);

    const int ports[2] = {freePort(), freePort()};
    ASSERT_NE(ports[0], ports[1]);
    auto serveOn = [&](int port) {
        return std::make_unique<ServerProcess>(
            std::vector<std::string>{"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)});
    };
    std::unique_ptr<ServerProcess> servers[2] = {serveOn(ports[0]), serveOn(ports[1])};
    ASSERT_TRUE(servers[0]->started());
    ASSERT_TRUE(servers[1]->started());

    // Installations 0 and 2 talk to the first process (the one that is killed), 1 and 3 to the second.
    TempDir dir;
    std::vector<std::filesystem::path> data;
    for (int i = 0; i < kInstallations; ++i) {
        data.push_back(dir.path() / users[i]);
        std::filesystem::create_directories(data.back());
        ProgramRun r = runCli(data.back(),
                              {"account", "--host", "127.0.0.1:" + std::to_string(ports[i % 2]), "--key", key,
                               "--user", users[i], "--no-tls"},
                              std::string(kPassword) + "\n" + kDataPassword + "\n");
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    Outage outage;
    std::mutex mutex;
    std::condition_variable changed;
    int added = 0, syncingOnKilled = 0, doneOnKilled = 0;
    std::map<std::string, std::string> expected; // TUID -> text as the store's hex
    std::vector<std::string> failures;           // what must not have failed
    int toleratedFailures = 0;

    auto installation = [&](int i) {
        const bool onKilled = i % 2 == 0;
        auto sync = [&] {
            {
                std::lock_guard lock(mutex);
                syncingOnKilled += onKilled;
            }
            changed.notify_all();
            const int before = outage.phase();
            ProgramRun r = runCli(data[i], {"sync"});
            const int after = outage.phase();
            {
                std::lock_guard lock(mutex);
                syncingOnKilled -= onKilled;
                // Each installation adds its own entries only: a resent change is never a conflict.
                if (r.out.find("Konflikt") != std::string::npos) failures.push_back(users[i] + ": " + r.out);
                if (r.exitCode == 0) return;
                if (onKilled && Outage::overlapped(before, after)) ++toleratedFailures;
                else failures.push_back(users[i] + ": sync " + std::to_string(r.exitCode) + ": " + r.err);
            }
            changed.notify_all();
        };
        for (int n = 0; n < kEntriesEach; ++n) {
            const std::string text = "Eintrag " + users[i] + " " + std::to_string(n);
            ProgramRun r = runCli(data[i], {"add", "--date", "2026-12-24T18:00", "--text", text});
            {
                std::lock_guard lock(mutex);
                if (r.exitCode != 0) failures.push_back(users[i] + ": add: " + r.err);
                else expected[trimmed(r.out)] = hexText(text);
                ++added;
            }
            changed.notify_all();
            if ((n + 1) % kSyncEvery == 0) sync();
        }
        std::lock_guard lock(mutex);
        doneOnKilled += onKilled;
        changed.notify_all();
    };

    std::string killedLog;
    std::thread killer([&] {
        std::unique_lock lock(mutex);
        // Halfway, while an installation of the first process is inside a sync (unless both are done).
        changed.wait(lock, [&] {
            return (added >= kInstallations * kEntriesEach / 2 && syncingOnKilled > 0) || doneOnKilled == 2;
        });
        outage.begin();
        lock.unlock();
        if (servers[0]->pid() > 1) killedLog = servers[0]->killHard();
        else ADD_FAILURE() << "no process to kill";
        // Down until a sync through it has failed; when its installations are done, one more sync finds
        // it down (nothing else touches their folders then).
        lock.lock();
        changed.wait(lock, [&] { return toleratedFailures > 0 || doneOnKilled == 2; });
        if (toleratedFailures == 0) {
            lock.unlock();
            ProgramRun r = runCli(data[0], {"sync"});
            lock.lock();
            EXPECT_NE(r.exitCode, 0) << "a sync while the process is down fails";
            ++toleratedFailures;
        }
        lock.unlock();
        servers[0] = serveOn(ports[0]);
        outage.end();
    });
    std::vector<std::thread> threads;
    threads.reserve(kInstallations);
    for (int i = 0; i < kInstallations; ++i) threads.emplace_back(installation, i);
    for (auto& t : threads) t.join();
    killer.join();
    ASSERT_TRUE(servers[0]->started()) << "the restart binds the same address";
    for (const auto& f : failures) ADD_FAILURE() << f;
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kInstallations * kEntriesEach));
    EXPECT_GT(count(killedLog, "commit.php 200"), 0) << "the killed process had served commits";
    EXPECT_GT(toleratedFailures, 0);

    // Quiet rounds: every installation in turn, twice, so that the first one also gets the last one's.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kInstallations; ++i) {
            ProgramRun r = runCli(data[i], {"sync"});
            EXPECT_EQ(r.exitCode, 0) << users[i] << ": " << r.err;
            EXPECT_EQ(r.out.find("Konflikt"), std::string::npos) << users[i] << ": " << r.out;
        }
    }

    // The server's entries: each identifier once, each revision once, none above the account's counter.
    const auto account = store->account(key);
    ASSERT_TRUE(account);
    std::map<std::string, std::int64_t> revisionOf;
    std::set<std::int64_t> revisions;
    for (const auto& e : store->allEntries(account->id)) {
        EXPECT_TRUE(revisionOf.emplace(e.tuid, e.revision).second) << "twice: " << e.tuid;
        EXPECT_TRUE(revisions.insert(e.revision).second) << "revision given twice: " << e.revision;
        EXPECT_LE(e.revision, account->revision);
        EXPECT_EQ(expected.count(e.tuid), 1u) << e.tuid;
    }
    EXPECT_EQ(revisionOf.size(), expected.size());

    // An update from revision 0 through either process answers the same 200 entries.
    for (int port : ports) {
        WireClient reader(port, key, "anna", kPassword, account->pwh);
        Answer a = reader.update(0);
        ASSERT_EQ(a.status, 200) << a.body;
        std::map<std::string, std::int64_t> answered;
        for (const auto& e : parseEntries(a.body)) answered[e.tuid] = e.rev;
        EXPECT_EQ(answered, revisionOf) << "port " << port;
    }

    // Every installation holds the same 200 entries, each with the revision the server gave it.
    for (int i = 0; i < kInstallations; ++i) {
        std::map<std::string, std::string> live;
        for (const auto& e : readStoreFile(data[i])) {
            EXPECT_TRUE(live.emplace(e.tuid, e.termin).second) << users[i] << " twice: " << e.tuid;
            EXPECT_EQ(e.del, 0) << users[i] << ": " << e.tuid;
            EXPECT_EQ(e.rev, revisionOf[e.tuid]) << users[i] << ": " << e.tuid;
        }
        EXPECT_EQ(live, expected) << users[i];
    }
    EXPECT_GT(count(servers[0]->stop().second, " 200 "), 0) << "the restarted process served";
    EXPECT_GT(count(servers[1]->stop().second, "commit.php 200"), 0);
}

} // namespace
} // namespace zf::server::test
