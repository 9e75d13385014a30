// The real zeitfalter-server binary: its account commands and serving the protocol.
#include "harness.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zf::server::test {
namespace {

// Drives the built server program as a child process and judges it from outside, by exit codes,
// printed text, HTTP answers and log. Each test works in its own temporary directory, so no
// account or database file carries over. Account commands run to their end, and the key printed by
// "account create" is passed on to the user commands and request paths. Serving tests take a free
// port, must see started() succeed before the first request, and read the log from stop(), which
// also yields the exit code.
ProgramRun run(const std::vector<std::string>& args, const std::string& input = {}) {
    return runProgram(ZF_SERVER_PATH, args, input);
}

// Strips all trailing newlines first, so that the search for the last newline finds the one before
// the final text: "note\nkey\n" gives "key". Text without a newline comes back whole, and empty
// output gives an empty string.
std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

using Served = ServerProcess;

TEST(ServerBinary, AccountCommandsAndServing) {
    TempDir dir;
    std::string db = "sqlite:" + (dir.path() / "konten.db").string();
    ProgramRun created = run({"--db", db, "account", "create"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    std::string key = lastLine(created.out);
    EXPECT_EQ(key.size(), 20u);
    // The permitted alphabet lacks l, o, 0 and 1, which are easily confused when a key is copied
    // by hand.
    EXPECT_EQ(key.find_first_not_of("abcdefghijkmnpqrstuvwxyz23456789"), std::string::npos) << key;

    // The password goes in on standard input, ended by a newline, and not as an argument.
    ProgramRun added = run({"--db", db, "user", "add", key, "anna"}, "Passwort-99\n");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(run({"--db", db, "user", "add", key, "anna"}, "Passwort-99\n").exitCode, 1) << "exists";
    EXPECT_EQ(run({"--db", db, "user", "add", key, "kurz"}, "kurz\n").exitCode, 1) << "password too short";
    EXPECT_EQ(run({"--db", db, "user", "add", "unbekannt", "anna"}, "Passwort-99\n").exitCode, 1);
    EXPECT_EQ(run({"--db", db, "user", "add", key, "bert"}, "Passwort-77\n").exitCode, 0);

    int port = freePort();
    {
        Served served({"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)});
        ASSERT_TRUE(served.started());
        WireClient anna(port, key, "anna", "Passwort-99", "123456");
        Answer a = anna.commit(0, arrayOf({entryObject("t1", "0102")}));
        EXPECT_EQ(a.status, 200) << a.body;
        // The commit logic raises the account's counter before it numbers an entry, so the first
        // entry of a new account gets revision 1, not 0.
        EXPECT_EQ(parseEntries(a.body).at(0).rev, 1);
        WireClient bert(port, key, "bert", "Passwort-77", "123456");
        EXPECT_EQ(bert.update(0).status, 200);
        // Removed while the server runs: the next request of that user fails.
        EXPECT_EQ(run({"--db", db, "user", "remove", key, "bert"}).exitCode, 0);
        // The removal was done by a separate process on the same database. A 401 here shows that
        // the running server notices it without a restart.
        EXPECT_EQ(bert.update(0).status, 401);
        EXPECT_EQ(run({"--db", db, "user", "remove", key, "bert"}).exitCode, 1);
        auto [code, log] = served.stop();
        EXPECT_EQ(code, 0);
        EXPECT_NE(log.find("commit.php 200"), std::string::npos) << log;
        EXPECT_EQ(log.find(key), std::string::npos) << "the key is shortened in the log";
        EXPECT_EQ(log.find("Passwort-99"), std::string::npos);
        EXPECT_EQ(log.find("123456"), std::string::npos);
    }
}

// A second process on the same address would get its share of the connections (SO_REUSEPORT) and answer
// from its own database: it must fail at once. A restart right after a stop still binds.
TEST(ServerBinary, SecondServerOnTheSameAddressFailsAndARestartBinds) {
    TempDir dir;
    const std::string first = "sqlite:" + (dir.path() / "eins.db").string();
    const std::string second = "sqlite:" + (dir.path() / "zwei.db").string();
    const std::string listen = "127.0.0.1:" + std::to_string(freePort());
    // Held by pointer because the same address is served a second time further down, by a new
    // process object.
    auto served =
        std::make_unique<Served>(std::vector<std::string>{"serve", "--db", first, "--listen", listen});
    ASSERT_TRUE(served->started());

    int err[2];
    ASSERT_EQ(pipe(err), 0);
    int devnull = open("/dev/null", O_RDWR);
    pid_t other = spawnServer({"serve", "--db", second, "--listen", listen}, devnull, devnull, err[1]);
    close(devnull);
    // The parent's copy of the write end has to go: a pipe reports its end only when every write
    // end is closed, so reading the messages to the end would otherwise hang.
    close(err[1]);
    // Guards the kill() below: a process id of 0 or -1 would signal the whole process group or
    // every process the user may signal.
    ASSERT_GT(other, 1);
    int status = 0;
    bool ended = false;
    // Polls for up to 100 × 50 ms, about five seconds. WNOHANG makes waitpid return 0 while the
    // child still runs, so a server that wrongly stays up cannot block the test.
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = waitpid(other, &status, WNOHANG) == other;
        if (!ended) usleep(50000);
    }
    // A child that is still running is ended and reaped here, which also closes its end of the
    // pipe before the read below. ended stays false, so the test still reports the failure.
    if (!ended) {
        kill(other, SIGTERM);
        waitpid(other, &status, 0);
    }
    const std::string said = readFd(err[0]);
    close(err[0]);
    EXPECT_TRUE(ended) << "the second server kept running: " << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
    EXPECT_NE(said.find("Die Adresse " + listen + " lässt sich nicht belegen."), std::string::npos) << said;
    EXPECT_EQ(said.find("hört auf"), std::string::npos) << said;

    // Connections the server closed itself leave the address in TIME_WAIT.
    for (int i = 0; i < 3; ++i) {
        httplib::Client c("127.0.0.1", std::stoi(listen.substr(10)));
        c.set_keep_alive(false);
        auto res = c.Get("/health", {{"Connection", "close"}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    // The stop has to come before the assignment below: the new process is started before the old
    // object is destroyed, and would otherwise meet an address still in use.
    EXPECT_EQ(served->stop().first, 0);
    served = std::make_unique<Served>(std::vector<std::string>{"serve", "--db", first, "--listen", listen});
    EXPECT_TRUE(served->started()) << "a restart right after a stop binds";
}

TEST(ServerBinary, ServesTlsWithCertificateAndKey) {
    TempDir dir;
    std::string cert = (dir.path() / "cert.pem").string(), key = (dir.path() / "key.pem").string();
    // The certificate is self-signed, so the client can load the same file as its CA. The
    // subjectAltName carries the IP address because the client connects by address and checks it
    // against the certificate.
    std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
                       "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                       key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl kann kein Testzertifikat erzeugen";
    std::string db = "sqlite:" + (dir.path() / "tls.db").string();
    int port = freePort();
    Served served(
        {"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port), "--cert", cert, "--key", key});
    ASSERT_TRUE(served.started());
    httplib::SSLClient tls("127.0.0.1", port);
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(true);
    auto res = tls.Get("/health");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    // Plain HTTP on the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", port);
    // Limits the wait to five seconds in case the server keeps the connection open, waiting for a
    // TLS handshake.
    plain.set_read_timeout(5, 0);
    auto refused = plain.Get("/health");
    EXPECT_TRUE(!refused || refused->status != 200);
}

// The connection text may hold a password: besides --db (before or after the command word) it comes from a
// file only its owner reads or from the environment, so that it never shows in the process list.
TEST(ServerBinary, DatabaseFromArgumentFileOrEnvironment) {
    TempDir dir;
    const std::string db = "sqlite:" + (dir.path() / "konten.db").string();
    const std::string file = (dir.path() / "db").string();
    {
        std::ofstream out(file);
        out << db << "\n";
    }
    // A new file gets its mode from the umask, which often lets others read it, and the server
    // refuses such a file.
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> environment;
    };
    // In the last case the environment names a directory that does not exist, so success there is
    // possible only if the argument was used.
    const Case cases[] = {
        {{"--db", db, "account", "create"}, {}},
        {{"account", "create", "--db", db}, {}},
        {{"--db-file", file, "account", "create"}, {}},
        {{"account", "create", "--db-file", file}, {}},
        {{"account", "create"}, {"ZEITFALTER_SERVER_DB=" + db}},
        // The argument wins over the environment.
        {{"--db", db, "account", "create"}, {"ZEITFALTER_SERVER_DB=sqlite:/nonexistent-dir/x.db"}},
    };
    std::vector<std::string> keys;
    for (const auto& c : cases) {
        ProgramRun r = runProgram(ZF_SERVER_PATH, c.args, {}, c.environment);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(c.args) << r.err;
        keys.push_back(lastLine(r.out));
    }
    // Looks the six keys up directly in the one expected database. An exit code of 0 alone would
    // not show a command that created its account elsewhere, for instance in a file whose name
    // kept the newline from the connection file.
    auto store = openStore(db);
    for (const auto& key : keys) EXPECT_TRUE(store->account(key)) << key;
}

TEST(ServerBinary, DatabaseFileThatOthersMayReadIsRefused) {
    TempDir dir;
    const auto dbFile = dir.path() / "konten.db";
    const std::string file = (dir.path() / "db").string();
    {
        std::ofstream out(file);
        out << "sqlite:" << dbFile.string() << "\n";
    }
    // Covers reading by group and others together, by group alone, with group writing, and by
    // others alone; each one is enough for a refusal.
    for (mode_t mode : {0644, 0640, 0660, 0604}) {
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        ProgramRun r = run({"--db-file", file, "account", "create"});
        EXPECT_EQ(r.exitCode, 1) << std::oct << mode;
        EXPECT_NE(r.err.find("chmod 600"), std::string::npos) << r.err;
        // Creating an account would create the database file, so its absence shows that the
        // refusal came first. It must hold in every round, as the path is the same.
        EXPECT_FALSE(std::filesystem::exists(dbFile)) << "nothing opened";
    }
    // The file still has mode 0604 from the last round. Exit code 2 instead of 1 shows that giving
    // both options is rejected as a wrong call, ahead of the permission check.
    ProgramRun both = run({"--db-file", file, "--db", "sqlite:" + dbFile.string(), "account", "create"});
    EXPECT_EQ(both.exitCode, 2) << both.err;
}

TEST(ServerBinary, ServesBehindTrustedProxiesWithoutSignupPage) {
    TempDir dir;
    const std::string db = "sqlite:" + (dir.path() / "konten.db").string();
    std::string key = lastLine(run({"--db", db, "account", "create"}).out);
    ASSERT_EQ(run({"--db", db, "user", "add", key, "anna"}, "Passwort-99\n").exitCode, 0);
    int port = freePort();
    Served served({"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port), "--trusted-proxy",
                   "192.0.2.1", "--trusted-proxy", "127.0.0.1", "--no-signup"});
    ASSERT_TRUE(served.started());
    EXPECT_EQ(WebClient(port).get("/ZefOnline/").status, 404);
    // Returns the HTTP status, or 0 when no answer came, which matches none of the expected
    // values.
    auto login = [&](const std::string& password, const std::string& address) {
        httplib::Client c("127.0.0.1", port);
        c.set_basic_auth("anna", password.c_str());
        auto res = c.Get(("/ZefOnline/" + key + "/update.php?data=0&z=1&pwh=abc").c_str(),
                         {{"X-Forwarded-For", address}});
        return res ? res->status : 0;
    };
    EXPECT_EQ(login("falsch-123", "10.0.0.1"), 401);
    EXPECT_EQ(login("Passwort-99", "10.0.0.1"), 429);
    EXPECT_EQ(login("Passwort-99", "10.0.0.2"), 200);
    // A proxy has to be given as an address; a host name stops the start.
    EXPECT_NE(
        run({"serve", "--db", db, "--listen", "127.0.0.1:1", "--trusted-proxy", "proxy.example"}).exitCode,
        0);
}

// The help page the settings window opens: served with or without the sign-up page, German, naming the
// light's three states; nothing of the request reaches it, and it is the page the install ships.
TEST(ServerBinary, ServesTheHelpPageThatTheInstallShips) {
    TempDir dir;
    const std::string db = "sqlite:" + (dir.path() / "konten.db").string();
    const std::filesystem::path shipped = dir.path() / "OnlineHilfe.html";
    ASSERT_EQ(run({"help-page", shipped.string()}).exitCode, 0);
    // Read in binary so that the comparison with the served body is byte for byte.
    std::ifstream in(shipped, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const bool signup : {true, false}) {
        const int port = freePort();
        std::vector<std::string> args{"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)};
        if (!signup) args.push_back("--no-signup");
        Served served(args);
        ASSERT_TRUE(served.started());
        httplib::Client c("127.0.0.1", port);
        for (const char* path : {"/OnlineHilfe/", "/OnlineHilfe", "/OnlineHilfe/?q=%3Cscript%3E"}) {
            auto res = c.Get(path, {{"Host", "<script>alert(1)</script>"}});
            ASSERT_TRUE(res) << path;
            EXPECT_EQ(res->status, 200) << path;
            // Compares only the beginning, so a charset may follow the media type.
            EXPECT_EQ(res->get_header_value("Content-Type").rfind("text/html", 0), 0u) << path;
            EXPECT_EQ(res->body, file) << path;
        }
    }
    EXPECT_NE(file.find("<html lang=\"de\">"), std::string::npos);
    for (const char* text : {"Ein Konto einrichten", "Zugriffsschlüssel", "Datenverschlüsselungspasswort",
                             "Rot: „Nicht synchron“", "Gelb: „Wird aktualisiert...“", "Grün: „Aktualisiert“"})
        EXPECT_NE(file.find(text), std::string::npos) << text;
    EXPECT_EQ(file.find("<script"), std::string::npos);
    // The target directory does not exist, so the failed write has to show in the exit code.
    EXPECT_NE(run({"help-page", (dir.path() / "fehlt" / "x.html").string()}).exitCode, 0);
}

// Requests ending at the same time: each writes its line whole.
TEST(ServerBinary, ParallelRequestsLogWholeLines) {
    TempDir dir;
    const std::string db = "sqlite:" + (dir.path() / "log.db").string();
    int port = freePort();
    Served served({"serve", "--db", db, "--listen", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(served.started());
    constexpr int kThreads = 16, kEach = 40;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([port] {
            httplib::Client c("127.0.0.1", port);
            // Results are ignored here; a request that failed is missing from the count at the
            // end.
            for (int i = 0; i < kEach; ++i) c.Get("/health");
        });
    }
    for (auto& t : threads) t.join();
    // Stopped only after all threads have joined, so that the log holds every request.
    auto [code, log] = served.stop();
    EXPECT_EQ(code, 0);
    int requests = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("/health") == std::string::npos && line.find("127.0.0.1 ") != 0) continue;
        EXPECT_EQ(line, "127.0.0.1 GET /health 200 3");
        ++requests;
    }
    // 16 × 40 = 640 lines. The count also catches lost lines and two requests run together into
    // one.
    EXPECT_EQ(requests, kThreads * kEach);
}

TEST(ServerBinary, WrongCallsSayHowToCallIt) {
    TempDir dir;
    const std::string db = "sqlite:" + (dir.path() / "x.db").string();
    const std::vector<std::vector<std::string>> calls = {
        {},
        {"account", "create"},
        {"--db", "mysql://x", "account", "create"},
        {"serve", "--db", "sqlite:/nonexistent-dir/x.db", "--listen", "127.0.0.1:1"},
        {"--db", db, "frobnicate"},
        {"serve", "--db", db, "--listen", "localhost"},
        {"serve", "--db", db, "--listen", "127.0.0.1:80", "--cert", "c.pem"},
    };
    // An accepted serve call would block, so each of these has to be rejected for run() to return.
    // The calls fail for different reasons, so any nonzero code will do, but something must be
    // said on the error output.
    for (const auto& call : calls) {
        ProgramRun r = run(call);
        EXPECT_NE(r.exitCode, 0) << ::testing::PrintToString(call);
        EXPECT_FALSE(r.err.empty());
    }
}

} // namespace
} // namespace zf::server::test
