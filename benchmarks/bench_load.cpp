// Many installations syncing at once against zeitfalter-server processes: one process on SQLite, or two
// processes on one PostgreSQL database (a throwaway cluster), the clients taking turns between them as
// behind one address. Each client runs rounds as an installation's sync does: a new connection, an update
// from its mark, a commit of 10 entries (5 new, 5 changed), on the wire format of the program. Reported:
// rounds per second, the median and 99th-percentile round time, and the failed requests (must be 0).
#include "accounts.h"
#include "credentials.h"
#include "syncstore.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <pwd.h>
#include <simdjson.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

using namespace zf::server;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEntriesPerCommit = 10;
constexpr auto kWarmUp = std::chrono::seconds(1);
constexpr auto kMeasured = std::chrono::seconds(5);
const std::string kPassword = "passwort-1";
const std::string kPwh = "4711";

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "zfload-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

int shell(const std::string& command) { return std::system(command.c_str()); }

// One cluster for the whole run, owned by "postgres" when we are root (the server refuses root); each
// benchmark gets a database of its own.
class PostgresCluster {
public:
    static PostgresCluster& get() {
        static PostgresCluster cluster;
        return cluster;
    }
    const std::string& failure() const { return failure_; }
    std::string newDatabase() {
        const std::string name = "zfload" + std::to_string(++databases_);
        if (shell(run_ + (bin_ / "createdb").string() + " -h " + dir_.string() + " -p 5432 -U postgres " +
                  name + " >/dev/null 2>&1") != 0)
            return {};
        return "postgresql://postgres@/" + name + "?host=" + dir_.string() + "&port=5432";
    }
    ~PostgresCluster() {
        if (dir_.empty()) return;
        if (fs::exists(dir_ / "data" / "postmaster.pid"))
            shell(run_ + (bin_ / "pg_ctl").string() + " -D " + (dir_ / "data").string() +
                  " -m fast stop >/dev/null 2>&1");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

private:
    PostgresCluster() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
            if (fs::exists(e.path() / "bin" / "initdb") && (bin_.empty() || e.path() > bin_.parent_path()))
                bin_ = e.path() / "bin";
        if (bin_.empty()) {
            failure_ = "PostgreSQL (initdb, pg_ctl under /usr/lib/postgresql/*/bin) is not installed";
            return;
        }
        std::string pattern = "/tmp/zfloadpg-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            failure_ = "no temporary folder";
            return;
        }
        dir_ = pattern;
        if (geteuid() == 0) {
            passwd* pw = getpwnam("postgres");
            if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                failure_ = "no user postgres to run the cluster as";
                return;
            }
            run_ = "runuser -u postgres -- ";
        }
        const std::string d = dir_.string();
        // Room for two servers' pools and the set-up connection.
        if (shell(run_ + (bin_ / "initdb").string() + " -D " + d +
                  "/data -A trust -U postgres -E UTF8 --no-sync >" + d + "/initdb.log 2>&1") != 0) {
            failure_ = "initdb failed, see " + d + "/initdb.log";
            return;
        }
        if (shell(run_ + (bin_ / "pg_ctl").string() + " -D " + d + "/data -w -l " + d +
                  "/server.log -o \"-k " + d + " -c listen_addresses= -p 5432\" start >" + d +
                  "/pg_ctl.log 2>&1") != 0)
            failure_ = "pg_ctl start failed, see " + d + "/server.log";
    }
    std::string failure_, run_;
    fs::path dir_, bin_;
    int databases_ = 0;
};

int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// zeitfalter-server serve as a process of its own, ended (by its pid) with the object.
class ServerProcess {
public:
    ServerProcess(const std::string& db, const fs::path& log) {
        port_ = freePort();
        if (port_ <= 0) return;
        const std::vector<std::string> args = {
            ZF_SERVER_PATH, "serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port_)};
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0 || pid <= 1) return;
        pid_ = pid;
        // Until it listens, or it ended.
        for (int i = 0; i < 500; ++i) {
            httplib::Client probe("127.0.0.1", port_);
            probe.set_connection_timeout(0, 100000);
            if (probe.Get("/")) {
                ready_ = true;
                return;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ServerProcess() {
        if (pid_ <= 1) return;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 250; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    bool ready() const { return ready_; }
    int port() const { return port_; }

private:
    pid_t pid_ = 0;
    int port_ = -1;
    bool ready_ = false;
};

// The program's escaping of a commit's data and the reverse for an answer.
std::string escapeData(const std::string& json) {
    std::string out;
    out.reserve(json.size() + 16);
    for (char c : json) {
        if (c == '_') out += "_e";
        else if (c == '%') out += "_p";
        else if (c == '+') out += "_q";
        else if (c == '&') out += "_u";
        else out += c;
    }
    return out;
}

std::string unescapeAnswer(const std::string& data) {
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '_' && i + 1 < data.size()) {
            const char n = data[i + 1];
            if (n == 'p' || n == 'q' || n == 'u' || n == 'e') {
                out += n == 'p' ? '%' : n == 'q' ? '+' : n == 'u' ? '&' : '_';
                ++i;
                continue;
            }
        }
        if (data[i] == '\\' && i + 1 < data.size() && data[i + 1] == '/') continue;
        out += data[i];
    }
    return out;
}

// A 20-character entry sealed as the program seals it is 176 hex digits; each change gives another text
// and another time of the local change.
std::string entryObject(const std::string& tuid, int change) {
    static const char* hex = "0123456789ABCDEF";
    std::string text(176, 'A');
    for (int i = 0, c = change; i < 8; ++i, c /= 16) text[static_cast<std::size_t>(i)] = hex[c % 16];
    return "{\"Typ\":0,\"Datum\":45293.6041666667,\"checked\":0,\"checkable\":0,\"Termin\":\"" + text +
           "\",\"TUID\":\"" + tuid + "\",\"TS\":45290." + std::to_string(100000 + change % 900000) +
           "1,\"Rev\":0}";
}

// Appended, not "c" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) about the sum.
std::string userName(int client) {
    std::string name = "c";
    name += std::to_string(client);
    return name;
}

struct Shared {
    std::vector<int> ports;
    std::vector<std::string> keys; // by account
    int perAccount = 1;
    Clock::time_point from, until, end;
    std::mutex mutex;
    std::vector<double> roundMs;
    std::atomic<int> errors{0};
    std::string firstError;

    void fail(const std::string& what) {
        std::lock_guard lock(mutex);
        if (errors++ == 0) firstError = what;
    }
};

// One installation: its mark, its entries, rounds until the end.
void runClient(Shared& s, int index) {
    const std::string user = userName(index);
    const std::string& key = s.keys[static_cast<std::size_t>(index / s.perAccount)];
    std::int64_t mark = 0;
    int written = 0, change = index * 1000000;
    std::vector<double> mine;
    simdjson::dom::parser parser;
    // Takes an answer's entries in; false when it is not a list or holds a conflict.
    auto take = [&](const std::string& body, std::string& why) {
        simdjson::dom::element root;
        simdjson::dom::array list;
        const std::string data = unescapeAnswer(body);
        if (parser.parse(data).get(root) || root.get_array().get(list)) {
            why = "no list: " + data.substr(0, 200);
            return false;
        }
        for (simdjson::dom::element e : list) {
            std::int64_t v = 0;
            if (!e["del"].get_int64().get(v) && v == 17) {
                why = "conflict";
                return false;
            }
            if (!e["Rev"].get_int64().get(v)) mark = std::max(mark, v);
        }
        return true;
    };
    httplib::Headers headers = {{"Accept-Encoding", "gzip, deflate"}};
    for (int round = 0;; ++round) {
        const Clock::time_point start = Clock::now();
        if (start >= s.until) break;
        // A new connection per sync; the next one may reach the other process.
        const int port =
            s.ports[static_cast<std::size_t>((index + round) % static_cast<int>(s.ports.size()))];
        httplib::Client c("127.0.0.1", port);
        c.set_basic_auth(user, kPassword);
        c.set_keep_alive(true);
        // The server is measured, not this client's Nagle wait for a delayed ACK before each body.
        c.set_tcp_nodelay(true);
        c.set_read_timeout(60, 0);
        std::string why;
        const std::string z = std::to_string(round);
        auto u = c.Get("/ZefOnline/" + key + "/update.php?data=" + std::to_string(mark) + "&z=" + z +
                           "&pwh=" + kPwh,
                       headers);
        if (!u || u->status != 200) {
            s.fail("update " +
                   (u ? std::to_string(u->status) + " " + u->body : httplib::to_string(u.error())));
            continue;
        }
        if (!take(u->body, why)) {
            s.fail("update: " + why);
            continue;
        }
        std::string batch = "[";
        for (int i = 0; i < kEntriesPerCommit; ++i) {
            // Five new entries, five changes of this client's earlier ones.
            const int n =
                i < kEntriesPerCommit / 2 || written < kEntriesPerCommit ? written++ : (change % written);
            if (i) batch += ',';
            batch += entryObject(user + "n" + std::to_string(n), ++change);
        }
        batch += ']';
        auto a =
            c.Post("/ZefOnline/" + key + "/commit.php?r=" + std::to_string(mark) + "&z=" + z + "&pwh=" + kPwh,
                   headers, "data=" + escapeData(batch), "application/x-www-form-urlencoded");
        if (!a || a->status != 200) {
            s.fail("commit " +
                   (a ? std::to_string(a->status) + " " + a->body : httplib::to_string(a.error())));
            continue;
        }
        if (!take(a->body, why)) {
            s.fail("commit: " + why);
            continue;
        }
        const Clock::time_point end = Clock::now();
        if (start >= s.from && end <= s.end)
            mine.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::lock_guard lock(s.mutex);
    s.roundMs.insert(s.roundMs.end(), mine.begin(), mine.end());
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
    return v[at];
}

// Arguments: clients, clients per account, backend (0: SQLite with one process, 1: PostgreSQL with two).
void BM_ClientsSyncingAtOnce(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    const int perAccount = static_cast<int>(state.range(1));
    const bool postgres = state.range(2) == 1;
    TempDir dir;
    std::string db;
    if (postgres) {
        auto& cluster = PostgresCluster::get();
        if (!cluster.failure().empty()) {
            state.SkipWithError(cluster.failure().c_str());
            return;
        }
        db = cluster.newDatabase();
    } else {
        db = "sqlite:" + (dir.path() / "sync.db").string();
    }
    Shared s;
    s.perAccount = perAccount;
    {
        auto store = openStore(db);
        for (int c = 0; c < clients; ++c) {
            if (c % perAccount == 0) s.keys.push_back(createAccount(*store));
            // A cheap hash: each server checks a password once and then remembers it for ten minutes;
            // BM_PasswordCheck gives the cost of a real check.
            if (addUser(*store, s.keys.back(), userName(c), kPassword, 1000) != UserChange::Done) {
                state.SkipWithError("addUser failed");
                return;
            }
        }
    }
    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int i = 0; i < (postgres ? 2 : 1); ++i) {
        servers.push_back(
            std::make_unique<ServerProcess>(db, dir.path() / ("server" + std::to_string(i) + ".log")));
        if (!servers.back()->ready()) {
            state.SkipWithError("zeitfalter-server did not start");
            return;
        }
        s.ports.push_back(servers.back()->port());
    }
    for (auto _ : state) {
        s.from = Clock::now() + kWarmUp;
        s.end = s.from + kMeasured;
        s.until = s.end;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c) threads.emplace_back([&s, c] { runClient(s, c); });
        for (auto& t : threads) t.join();
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
    }
    if (s.errors > 0) std::cerr << "first failure: " << s.firstError << "\n";
    const double seconds = std::chrono::duration<double>(kMeasured).count();
    state.counters["rounds/s"] = static_cast<double>(s.roundMs.size()) / seconds;
    state.counters["p50_ms"] = percentile(s.roundMs, 0.5);
    state.counters["p99_ms"] = percentile(s.roundMs, 0.99);
    state.counters["errors"] = s.errors.load();
}
BENCHMARK(BM_ClientsSyncingAtOnce)
    ->ArgNames({"clients", "perAccount", "postgres"})
    ->Args({50, 1, 0})
    ->Args({200, 1, 0})
    ->Args({50, 10, 0})
    ->Args({200, 10, 0})
    ->Args({50, 1, 1})
    ->Args({200, 1, 1})
    ->Args({50, 10, 1})
    ->Args({200, 10, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The slow password hash a server runs once per user and process every ten minutes at most.
void BM_PasswordCheck(benchmark::State& state) {
    const std::string stored = hashPassword(kPassword);
    for (auto _ : state) benchmark::DoNotOptimize(verifyPassword(kPassword, stored));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
