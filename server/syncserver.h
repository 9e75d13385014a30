#pragma once
// The HTTP side: the sync requests under /ZefOnline/<key>/, the account pages and the health check.
#include "credentials.h"
#include "syncstore.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace zf::server {

struct ServerOptions {
    std::size_t maxBodyBytes = 64u << 20;
    std::size_t maxEntriesPerCommit = 1000;
    std::size_t maxAnswerEntries = 30001;
    int hashIterations = kDefaultHashIterations;
    int threads = 32; // started at once; more while every one is busy
    std::size_t maxThreads = 1024;
    std::string certFile, keyFile; // both set: TLS
    const ServerClock* clock = nullptr;
    // Failed-login sources remembered at most; beyond it the least recently used is forgotten.
    std::size_t loginGuardEntries = 65536;
    // Addresses of reverse proxies whose last X-Forwarded-For entry names the client.
    std::vector<std::string> trustedProxies;
    // The web page that creates accounts, and how many accounts one address may create per hour there.
    bool signup = true;
    int signupsPerHour = 5;
    // One line per request and per failure; never a password, pwh, access key or header.
    std::function<void(const std::string&)> log;
};

class SyncServer {
public:
    SyncServer(std::shared_ptr<SyncStore> store, ServerOptions options);
    ~SyncServer();
    SyncServer(const SyncServer&) = delete;
    SyncServer& operator=(const SyncServer&) = delete;

    // False when the certificate or key could not be loaded.
    bool valid() const;
    bool bind(const std::string& host, int port);
    // A free port on the host, or -1.
    int bindAnyPort(const std::string& host);
    // Serves until stop(); blocks.
    bool serve();
    // Has no effect before serve() runs: wait for running() first.
    void stop();
    bool running() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// "/ZefOnline/abcd.../commit.php" with the key cut to its first four characters.
std::string maskedPath(const std::string& path);

} // namespace zf::server
