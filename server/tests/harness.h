#pragma once
// What the server tests share: backends (SQLite files, a throwaway PostgreSQL cluster), the server on a
// thread with a manual clock, and the client side of the wire format.
#include "credentials.h"
#include "syncserver.h"
#include "syncstore.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace zf::server::test {

class ManualClock final : public ServerClock {
public:
    std::int64_t wallSeconds() const override { return wall_ + steady_ / 1000; }
    std::int64_t steadyMs() const override { return steady_; }
    void advanceMs(std::int64_t ms) { steady_ += ms; }

private:
    std::int64_t wall_ = 1800000000;
    std::atomic<std::int64_t> steady_{1000000};
};

// A folder removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One PostgreSQL cluster per test process, run as the user "postgres" when the tests run as root;
// each call of newDatabase gives an empty database of its own.
class PostgresCluster {
public:
    static PostgresCluster& get();
    bool available() const { return reason_.empty(); }
    // The programs are not installed: the only reason to skip instead of failing.
    bool missing() const { return missing_; }
    const std::string& reason() const { return reason_; }
    std::string newDatabase();
    ~PostgresCluster();

private:
    PostgresCluster();
    std::string reason_;
    std::filesystem::path dir_, bin_;
    bool asPostgres_ = false;
    bool missing_ = false;
    int databases_ = 0;
};

enum class Backend { Sqlite, Postgres };
std::string backendName(Backend b);

// A store of the backend; for SQLite in the given folder. Empty with a reason when PostgreSQL is missing.
struct OpenedStore {
    std::shared_ptr<SyncStore> store;
    std::string spec;
    std::string skipReason;
};
OpenedStore openBackend(Backend backend, const std::filesystem::path& dir);

// The server object serving on 127.0.0.1 on a free port from a thread of its own.
class RunningServer {
public:
    RunningServer(std::shared_ptr<SyncStore> store, ServerOptions options);
    ~RunningServer();
    int port() const { return port_; }
    std::vector<std::string> logLines() const;

private:
    std::unique_ptr<SyncServer> server_;
    std::thread thread_;
    int port_ = -1;
    std::shared_ptr<std::vector<std::string>> log_;
    std::shared_ptr<std::mutex> logMutex_;
};

// The client's side of the wire: escaping, the answer's message and data, unescaping in the client's order.
std::string escapeLikeClient(const std::string& json);
std::string unescapeLikeClient(std::string data);

struct WireEntry {
    std::string tuid;
    std::int64_t rev = 0;
    std::int64_t del = 0;
    std::string termin;
    std::string exceptions;
    std::string raw; // the object text as answered
};
// Parses a JSON array of entry objects; fails the test when it is not one.
std::vector<WireEntry> parseEntries(const std::string& json);

// An appointment in synchronisation form; the text is any hex text the test chooses. The time of the local
// change follows from the text unless given: two different changes of an entry have different times.
std::string entryObject(const std::string& tuid, const std::string& terminHex, std::int64_t rev = 0,
                        int del = 0, const std::string& exceptions = {}, const std::string& ts = {});
std::string arrayOf(const std::vector<std::string>& objects);

struct Answer {
    int status = 0;
    std::string body;
    std::string revision;     // X-Zeitfalter-Revision
    std::string lastReceived; // X-Zeitfalter-Letzter
};

class WireClient {
public:
    WireClient(int port, std::string key, std::string user, std::string password, std::string pwh);
    // Posts the batch as the client does; the body of a 200 answer comes back unescaped.
    Answer commit(std::int64_t mark, const std::string& json);
    Answer update(std::int64_t mark);
    Answer rawPost(const std::string& target, const std::string& body);

    std::string key, user, password, pwh;
    // Sent as X-Zeitfalter-Letzter with every request when not empty.
    std::string lastReceived;

private:
    int port_;
};

// The account pages as a browser without scripts uses them: cookies are kept and the form token of the
// last page goes with every form sent.
class WebClient {
public:
    explicit WebClient(int port, std::string forwardedFor = {});
    Answer get(const std::string& path);
    Answer post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields);
    Answer postBody(const std::string& path, const std::string& body);
    // Logs in on the account's page: the page first, then the form.
    Answer logIn(const std::string& key, const std::string& user, const std::string& password);

    std::map<std::string, std::string> cookies;
    std::string csrf;

private:
    Answer finish(const httplib::Result& res);
    httplib::Headers headers() const;
    int port_;
    std::string forwardedFor_;
};

// The text of a page's message (id="meldung"), empty when it has none.
std::string pageMessage(const std::string& html);
std::string formEncode(const std::string& text);

// A program run to its end with the given standard input and extra environment.
struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {}, const std::vector<std::string>& environment = {});

// zeitfalter-cli on a data directory, without the desktop's keyring.
ProgramRun runCli(const std::filesystem::path& data, std::vector<std::string> args,
                  const std::string& input = {});

// The entries of a data directory's termine.dat (texts as the file's hex).
std::vector<WireEntry> readStoreFile(const std::filesystem::path& data);

// UTF-16LE hex of an ASCII text, as the store and the sealed texts write it.
std::string hexText(const std::string& ascii);

// Everything a pipe gives until its end.
std::string readFd(int fd);

// A port on 127.0.0.1 that was free when asked.
int freePort();

// zeitfalter-server with the arguments, its standard streams on the descriptors; the pid.
pid_t spawnServer(const std::vector<std::string>& args, int in, int out, int err);

// The real binary serving in the background; ready once it has said so on standard error. A thread reads
// that to its end, so that a long log never fills the pipe and stalls the server.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    // SIGTERM, then the exit code and everything it logged.
    std::pair<int, std::string> stop();
    // SIGKILL: nothing in flight gets finished. Returns what it logged.
    std::string killHard();

private:
    std::string endWith(int signal, int& status);
    pid_t pid_ = -1;
    int err_ = -1;
    bool started_ = false;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable seen_;
    std::string log_;
    bool ended_ = false;
};

} // namespace zf::server::test
