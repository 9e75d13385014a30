// The first sync of a 21000-entry account into a new installation: the server in this process on SQLite,
// the client as the program runs it (a fresh data folder, Session and SyncClient, rounds as the tool does).
// Timed from opening the new data folder until the last answer is merged and saved.
#include "accounts.h"
#include "fixture.h"
#include "session/session.h"
#include "sync/client.h"
#include "syncserver.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <thread>

using namespace zf;

namespace {

constexpr int kEntries = 21000;
const QString kAccountPw = QStringLiteral("konto-passwort-1");
const QString kDataPw = QStringLiteral("Daten-Passwort");

struct Server {
    QTemporaryDir dir;
    std::shared_ptr<server::SyncStore> store;
    std::unique_ptr<server::SyncServer> sync;
    std::thread thread;
    std::string key;
    int port = 0;

    Server() {
        store = server::openStore("sqlite:" + dir.filePath(QStringLiteral("sync.db")).toStdString());
        key = server::createAccount(*store);
        server::ServerOptions options;
        options.log = [](const std::string&) {};
        sync = std::make_unique<server::SyncServer>(store, options);
        port = sync->bindAnyPort("127.0.0.1");
        thread = std::thread([this] { sync->serve(); });
    }
    ~Server() {
        while (!sync->running()) std::this_thread::yield();
        sync->stop();
        thread.join();
    }
};

struct Installation {
    Session session;
    std::unique_ptr<SyncClient> client;

    Installation(const QString& dataDir, const Server& s, const std::string& user) {
        SessionOptions o;
        o.binaryDir = dataDir;
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = dataDir + QStringLiteral("/daten/");
        if (!session.open(o).ok() || !session.loadEntries().ok()) return;
        Form3Settings& f = session.settings().Form3;
        f.SyncServer_Text = QStringLiteral("127.0.0.1:%1").arg(s.port);
        f.useSSL_Checked = false;
        f.ServerURL_Text = QString::fromStdString(s.key);
        f.Benutzername_Text = QString::fromStdString(user);
        client = std::make_unique<SyncClient>(session);
        client->setPasswords({kAccountPw, kDataPw, std::nullopt});
        client->setAnnounceCut(false);
    }
    // Round after round until nothing is pending and nothing more waits, as zeitfalter-cli sync does.
    bool syncAll() {
        if (!client) return false;
        for (int round = 0; round < 100; ++round) {
            const std::optional<bool> done = client->synchroniseAndWait();
            if (!done || !*done) return false;
            const ExchangeCounts& c = client->lastCounts();
            if (c.restart) continue;
            if (countPending(session.kalender().termine()) == 0 && !c.more) return true;
        }
        return false;
    }
};

// The account's entries come from another installation that committed all of them; the user "anna" did.
struct FilledServer : Server {
    bool ok = false;
    int users = 0;
    FilledServer() {
        QTemporaryDir source;
        TerminListe list = bench::makeEntries(kEntries, static_cast<int>(toDouble(QDate(2026, 12, 20))));
        for (auto& t : list) t->Rev = 0;
        bench::writeStore(source.filePath(QStringLiteral("daten")), list);
        server::addUser(*store, key, "anna", kAccountPw.toStdString(), server::kDefaultHashIterations);
        Installation first(source.path(), *this, "anna");
        ok = first.syncAll();
    }
    // With `cold` a user the server has not checked yet: the slow password hash is then part of the
    // first sync, as for anyone whose last login here is older than the server's ten minutes.
    std::string user(bool cold) {
        if (!cold) return "anna";
        const std::string name = "neu" + std::to_string(++users);
        server::addUser(*store, key, name, kAccountPw.toStdString(), server::kDefaultHashIterations);
        return name;
    }
};

void BM_FirstSyncIntoNewInstallation(benchmark::State& state) {
    FilledServer server;
    if (!server.ok) {
        state.SkipWithError("the account could not be filled");
        return;
    }
    int taken = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = server.user(state.range(0) == 1);
        auto dir = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        {
            Installation fresh(dir->path(), server, name);
            if (!fresh.syncAll()) {
                state.SkipWithError("first sync failed");
                break;
            }
            taken = static_cast<int>(fresh.session.kalender().termine().size());
        }
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
    }
    state.counters["entries"] = taken;
}
BENCHMARK(BM_FirstSyncIntoNewInstallation)
    ->ArgName("coldLogin")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// A program with its standard input from a file and its output thrown away; its exit code, or -1.
int runWithInput(const std::vector<std::string>& args, const std::string& inputFile) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, inputFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0 || pid <= 1) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same through the tool: "zeitfalter-cli sync" as its own process on a data folder that has only the
// account set up ("account", untimed).
void BM_FirstSyncWithCli(benchmark::State& state) {
    setenv("ZEITFALTER_KEYRING", "off", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    FilledServer server;
    if (!server.ok) {
        state.SkipWithError("the account could not be filled");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = server.user(state.range(0) == 1);
        QTemporaryDir dir;
        const std::string data = dir.filePath(QStringLiteral("daten")).toStdString();
        const std::string input = dir.filePath(QStringLiteral("passwoerter")).toStdString();
        {
            QFile f(QString::fromStdString(input));
            if (f.open(QIODevice::WriteOnly)) f.write((kAccountPw + u'\n' + kDataPw + u'\n').toUtf8());
        }
        const int set = runWithInput({ZF_CLI_PATH, "--data", data, "account", "--host",
                                      "127.0.0.1:" + std::to_string(server.port), "--key", server.key,
                                      "--user", name, "--no-tls"},
                                     input);
        if (set != 0) {
            state.SkipWithError("zeitfalter-cli account failed");
            break;
        }
        state.ResumeTiming();
        if (bench::runQuiet({ZF_CLI_PATH, "--data", data, "sync"}) != 0) {
            state.SkipWithError("zeitfalter-cli sync failed");
            break;
        }
    }
}
BENCHMARK(BM_FirstSyncWithCli)
    ->ArgName("coldLogin")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
