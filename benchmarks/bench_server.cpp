// Sync server throughput: commits of 1000 entries over HTTP on 127.0.0.1 into SQLite, new and changed.
#include "accounts.h"
#include "syncserver.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <httplib.h>
#include <thread>

using namespace zf::server;

namespace {

// Runs a real SyncServer on a thread of its own and posts batches of 1000 entries to it from the
// benchmark thread. Served sets up a temporary folder with an SQLite store, an account and a user,
// and takes all of it down again at the end. commitThousand holds the timed loop for both
// benchmarks, which differ only in whether the entry ids repeat.
struct Served {
    std::filesystem::path dir;
    std::shared_ptr<SyncStore> store;
    std::unique_ptr<SyncServer> server;
    std::thread thread;
    std::string key;
    int port = 0;

    Served() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zfbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        store = openStore("sqlite:" + (dir / "sync.db").string());
        key = createAccount(*store);
        addUser(*store, key, "anna", "passwort-1", 1000);
        ServerOptions options;
        options.log = [](const std::string&) {};
        server = std::make_unique<SyncServer>(store, options);
        // Bound before the thread starts, so the port is known when the constructor returns.
        port = server->bindAnyPort("127.0.0.1");
        thread = std::thread([this] { server->serve(); });
    }
    ~Served() {
        while (!server->running()) std::this_thread::yield();
        // The order matters: the thread uses server until serve() returns, so it is joined before
        // server is freed. The store is released before its folder is deleted.
        server->stop();
        thread.join();
        server.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }
};

// Builds a form field without percent-encoding, which works because the text contains no &, % or
// +. batch(1000, 1000) gives the ids b1000 to b1999.
std::string batch(int first, int count) {
    std::string out = "data=[";
    for (int i = 0; i < count; ++i) {
        if (i) out += ',';
        // A sealed text of a 20-character entry is 44 code units: 176 hex digits.
        out += "{\"Typ\":0,\"Datum\":45293.6041666667,\"checked\":0,\"checkable\":0,\"Termin\":\"" +
               std::string(176, 'A') + "\",\"TUID\":\"b" + std::to_string(first + i) +
               "\",\"TS\":45290.3791210532,\"Rev\":0}";
    }
    return out + "]";
}

void commitThousand(benchmark::State& state, bool changed) {
    Served s;
    httplib::Client client("127.0.0.1", s.port);
    client.set_basic_auth("anna", "passwort-1");
    client.set_keep_alive(true);
    std::int64_t mark = 0;
    int next = 0;
    for (auto _ : state) {
        // With changed set, each commit sends b0 to b999 again; otherwise the second one sends
        // b1000 to b1999.
        std::string body = batch(changed ? 0 : next, 1000);
        next += 1000;
        std::string target = "/ZefOnline/" + s.key + "/commit.php?r=" + std::to_string(mark) + "&z=1&pwh=42";
        auto res = client.Post(target.c_str(), body, "application/x-www-form-urlencoded");
        if (!res || res->status != 200) {
            state.SkipWithError("commit failed");
            // SkipWithError does not leave a range-based loop by itself.
            break;
        }
        // Counted here rather than read from the answer, one per entry sent: the second commit
        // passes r=1000.
        mark += 1000;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_CommitThousandNew(benchmark::State& state) { commitThousand(state, false); }
void BM_CommitThousandChanged(benchmark::State& state) { commitThousand(state, true); }

} // namespace

// Real time, because the server works on another thread, whose CPU time is not counted by default.
BENCHMARK(BM_CommitThousandNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommitThousandChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
