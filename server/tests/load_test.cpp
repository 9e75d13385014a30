// Many clients committing and updating at once against one server: every entry ends up stored once, with
// its last text, and every client ends up seeing all of them.
#include "accounts.h"
#include "harness.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace zf::server::test {
namespace {

class Load : public ::testing::TestWithParam<Backend> {};

TEST_P(Load, FiftyClientsCommittingAndUpdatingAtOnceThroughTwoServers) {
    constexpr int kClients = 50, kRounds = 4, kNewPerRound = 5;
    TempDir dir;
    auto opened = openBackend(GetParam(), dir.path());
    if (!opened.skipReason.empty()) GTEST_SKIP() << opened.skipReason;
    std::string key = createAccount(*opened.store);
    for (int c = 0; c < kClients; ++c)
        ASSERT_EQ(addUser(*opened.store, key, "client" + std::to_string(c), "passwort-1", 1000),
                  UserChange::Done);
    ManualClock clock;
    ServerOptions options;
    options.clock = &clock;
    options.threads = 16;
    RunningServer server(opened.store, options);
    // A second server on the same database, as several processes behind one address: the clients take
    // turns between the two.
    RunningServer second(openStore(opened.spec), options);

    struct Outcome {
        std::map<std::string, std::string> lastText; // of the entries this client wrote
        std::set<std::string> seen;
        std::vector<std::string> failures;
        std::int64_t mark = 0;
    };
    std::vector<Outcome> outcomes(kClients);
    std::vector<std::thread> threads;
    threads.reserve(kClients);
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            Outcome& out = outcomes[static_cast<std::size_t>(c)];
            WireClient client(c % 2 ? second.port() : server.port(), key, "client" + std::to_string(c),
                              "passwort-1", "4711");
            std::int64_t& mark = out.mark;
            auto take = [&](const std::string& body) {
                for (const WireEntry& e : parseEntries(body)) {
                    if (e.del == 17) {
                        out.failures.push_back("conflict on " + e.tuid);
                        continue;
                    }
                    out.seen.insert(e.tuid);
                    mark = std::max(mark, e.rev);
                }
            };
            for (int round = 0; round < kRounds; ++round) {
                std::vector<std::string> batch;
                for (int i = 0; i < kNewPerRound; ++i) {
                    std::string tuid =
                        "c" + std::to_string(c) + "n" + std::to_string(round * kNewPerRound + i);
                    std::string text = "0" + std::to_string(round);
                    batch.push_back(entryObject(tuid, text));
                    out.lastText[tuid] = text;
                }
                // Each round also changes an entry of the round before; only this client writes it.
                if (round > 0) {
                    std::string tuid =
                        "c" + std::to_string(c) + "n" + std::to_string((round - 1) * kNewPerRound);
                    std::string text = "FF" + std::to_string(round);
                    batch.push_back(entryObject(tuid, text));
                    out.lastText[tuid] = text;
                }
                // A connection refused or cut under the rush counts as a failed exchange: the client sends
                // the same changes again, as it does at its next exchange.
                Answer a = client.commit(mark, arrayOf(batch));
                for (int attempt = 0; attempt < 5 && a.status == 0; ++attempt)
                    a = client.commit(mark, arrayOf(batch));
                if (a.status != 200) {
                    out.failures.push_back("commit " + std::to_string(a.status) + " " + a.body);
                    return;
                }
                take(a.body);
                Answer u = client.update(mark);
                for (int attempt = 0; attempt < 5 && u.status == 0; ++attempt) u = client.update(mark);
                if (u.status != 200) {
                    out.failures.push_back("update " + std::to_string(u.status) + " " + u.body);
                    return;
                }
                take(u.body);
            }
        });
    }
    for (auto& t : threads) t.join();

    std::map<std::string, std::string> expected;
    for (const auto& o : outcomes) {
        for (const auto& f : o.failures) ADD_FAILURE() << f;
        expected.insert(o.lastText.begin(), o.lastText.end());
    }
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kClients * kRounds * kNewPerRound));

    WireClient reader(server.port(), key, "client0", "passwort-1", "4711");
    Answer all = reader.update(0);
    ASSERT_EQ(all.status, 200);
    auto entries = parseEntries(all.body);
    std::map<std::string, std::string> stored;
    std::set<std::int64_t> revisions;
    for (const auto& e : entries) {
        EXPECT_TRUE(stored.emplace(e.tuid, e.termin).second) << "twice: " << e.tuid;
        EXPECT_TRUE(revisions.insert(e.rev).second) << "revision twice: " << e.rev;
    }
    EXPECT_EQ(stored, expected);
    // Every client's answers, with one more update from its own mark, held every entry: no revision was
    // visible before an earlier one.
    for (int c = 0; c < kClients; ++c) {
        Outcome& o = outcomes[static_cast<std::size_t>(c)];
        WireClient client(server.port(), key, "client" + std::to_string(c), "passwort-1", "4711");
        for (const auto& e : parseEntries(client.update(o.mark).body)) o.seen.insert(e.tuid);
        EXPECT_EQ(o.seen.size(), expected.size()) << "client" << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Load, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& p) { return backendName(p.param); });

} // namespace
} // namespace zf::server::test
