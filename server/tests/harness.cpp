/*
 * Puts a real server in front of the tests and talks to it over loopback HTTP. A test opens a
 * store with openBackend, hands it to RunningServer for a server inside the test process, or
 * starts the binary through ServerProcess, and then sends requests with WireClient or WebClient.
 * Failures to connect become an Answer with status 0, while failures to set up a server or
 * database throw. Child programs share one way of starting: arguments and environment are built
 * first, then fork, dup2 and execve. Cleanup hangs on destructors, so the objects' lifetimes
 * decide when servers stop and folders vanish.
 */
#include "harness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <simdjson.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zf::server::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X characters in place, so the pattern has to be a
    // writable string and path_ is taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "zfserver-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, which a
    // destructor must not do.
    fs::remove_all(path_, ec);
}

namespace {

// Returns the raw status of std::system, not an exit code; callers only compare it with 0, which
// means the command ran and succeeded.
int shell(const std::string& command) { return std::system(command.c_str()); }

// Takes the bin folder whose version directory sorts last as a path, so 16 wins over 15, and only
// if it holds both programs. A missing base directory sets ec and leaves nothing to loop over,
// which gives an empty path.
fs::path findPostgresBin() {
    fs::path best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        fs::path bin = e.path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") &&
            (best.empty() || e.path() > best.parent_path()))
            best = bin;
    }
    return best;
}

} // namespace

// The static is built on the first call and destroyed at process exit, so a run that uses only
// SQLite starts no PostgreSQL.
PostgresCluster& PostgresCluster::get() {
    static PostgresCluster cluster;
    return cluster;
}

// Each setup step that fails stores its reason and returns. An empty reason_ at the end therefore
// means the cluster is up, and available() relies on just that. missing_ is set only when the
// programs are not found.
PostgresCluster::PostgresCluster() {
    bin_ = findPostgresBin();
    if (bin_.empty()) {
        reason_ = "PostgreSQL-Programme (initdb, pg_ctl unter /usr/lib/postgresql/*/bin) nicht installiert";
        missing_ = true;
        return;
    }
    std::string pattern = "/tmp/zfpg-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        reason_ = "kein temporärer Ordner";
        return;
    }
    dir_ = pattern;
    // The server refuses to run as root: then the cluster belongs to "postgres".
    std::string run;
    if (geteuid() == 0) {
        passwd* pw = getpwnam("postgres");
        if (!pw) {
            reason_ = "kein Benutzer postgres, unter dem der Cluster als root laufen könnte";
            return;
        }
        // mkdtemp creates the folder for its owner alone. Without the change of owner, initdb
        // running as postgres could not enter it.
        if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            reason_ = "chown des Cluster-Ordners fehlgeschlagen";
            return;
        }
        asPostgres_ = true;
        run = "runuser -u postgres -- ";
    }
    std::string d = dir_.string();
    // Trust authentication lets newDatabase connect without a password. Syncing is skipped here,
    // and by -F at the start below, because the data is thrown away anyway.
    std::string init = run + (bin_ / "initdb").string() + " -D " + d +
                       "/data -A trust -U postgres -E UTF8 --no-sync >" + d + "/initdb.log 2>&1";
    // -w makes pg_ctl wait until the server is ready, so newDatabase can connect at once. The
    // empty listen_addresses turns TCP off and -k puts the socket into the cluster's own folder;
    // the port then only forms part of the socket's name, so clusters of parallel test processes
    // do not collide.
    std::string start = run + (bin_ / "pg_ctl").string() + " -D " + d + "/data -w -l " + d +
                        "/server.log -o \"-k " + d + " -c listen_addresses= -p 5432 -F\" start >" + d +
                        "/pg_ctl.log 2>&1";
    if (shell(init) != 0) {
        reason_ = "initdb fehlgeschlagen, siehe " + d + "/initdb.log";
        return;
    }
    if (shell(start) != 0) reason_ = "pg_ctl start fehlgeschlagen, siehe " + d + "/server.log";
}

PostgresCluster::~PostgresCluster() {
    // dir_ is empty when the constructor gave up before making the folder; there is nothing to
    // stop or remove then.
    if (dir_.empty()) return;
    // The pid file shows that a server was started. It is stopped before its data folder is
    // removed; immediate mode skips the orderly shutdown, which discarded data does not need.
    if (fs::exists(dir_ / "data" / "postmaster.pid")) {
        std::string run = asPostgres_ ? "runuser -u postgres -- " : "";
        shell(run + (bin_ / "pg_ctl").string() + " -D " + dir_.string() +
              "/data -m immediate stop >/dev/null 2>&1");
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Connects to the maintenance database postgres to create the next one, zf1 on the first call and
// zf2 on the second, and returns the connection string for it. The host parameter is a folder,
// which makes libpq use the Unix socket there.
std::string PostgresCluster::newDatabase() {
    std::string base = "postgresql://postgres@/";
    std::string query = "?host=" + dir_.string() + "&port=5432";
    std::string name = "zf" + std::to_string(++databases_);
    PGconn* c = PQconnectdb((base + "postgres" + query).c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before PQfinish frees it.
        std::string msg = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("PostgreSQL: " + msg);
    }
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("CREATE DATABASE failed");
    return base + name + query;
}

std::string backendName(Backend b) { return b == Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

// Has three outcomes: an open store, a skipReason with a null store, or an exception. Callers
// check skipReason before they use the store.
OpenedStore openBackend(Backend backend, const fs::path& dir) {
    OpenedStore out;
    if (backend == Backend::Sqlite) {
        out.spec = "sqlite:" + (dir / "sync.db").string();
    } else {
        auto& cluster = PostgresCluster::get();
        // Must come before the check of available(), which is false in this case too; the other
        // way round a machine without PostgreSQL would fail its tests instead of skipping them.
        if (cluster.missing()) {
            out.skipReason = cluster.reason();
            return out;
        }
        if (!cluster.available()) throw std::runtime_error("PostgreSQL-Testcluster: " + cluster.reason());
        out.spec = cluster.newDatabase();
    }
    out.store = openStore(out.spec);
    return out;
}

RunningServer::RunningServer(std::shared_ptr<SyncStore> store, ServerOptions options)
    : log_(std::make_shared<std::vector<std::string>>()), logMutex_(std::make_shared<std::mutex>()) {
    // The callback holds its own references rather than this. log_ and logMutex_ are declared
    // after server_ and so are destroyed before it, yet a line logged late still finds a living
    // vector and mutex.
    auto lines = log_;
    auto mutex = logMutex_;
    options.log = [lines, mutex](const std::string& line) {
        std::lock_guard lock(*mutex);
        lines->push_back(line);
    };
    server_ = std::make_unique<SyncServer>(std::move(store), std::move(options));
    // Binding happens before the thread starts, so port() is valid as soon as the constructor
    // returns, and a failure is thrown to the test instead of being lost on the thread.
    port_ = server_->bindAnyPort("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("no free port");
    thread_ = std::thread([this] { server_->serve(); });
}

// Waits until the server reports that it is running, so that stop() does not come before serve()
// has got going. The join is required: destroying a joinable std::thread terminates the process.
RunningServer::~RunningServer() {
    while (!server_->running()) std::this_thread::yield();
    server_->stop();
    thread_.join();
}

std::vector<std::string> RunningServer::logLines() const {
    // Returns a copy made under the lock, because the server may append lines while the test looks
    // at them.
    std::lock_guard lock(*logMutex_);
    return *log_;
}

// Works in two passes. The underscore goes first, otherwise the underscores that the second pass
// inserts would be escaped again. For example a_b% becomes a_eb% and then a_eb_p.
std::string escapeLikeClient(const std::string& json) {
    std::string out;
    for (char c : json) {
        if (c == '_') out += "_e";
        else out += c;
    }
    std::string step;
    for (char c : out) {
        if (c == '%') step += "_p";
        else if (c == '+') step += "_q";
        else if (c == '&') step += "_u";
        else step += c;
    }
    return step;
}

namespace {
// Goes through the text once and does not look at inserted text again. from must not be empty: pos
// would then never advance and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = s.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(s, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}
} // namespace

// The underscore comes after the other three escapes. The text _p travels as _ep; undoing _e first
// would turn it into _p and the next step into a percent sign.
std::string unescapeLikeClient(std::string data) {
    replaceAll(data, "_p", "%");
    replaceAll(data, "_q", "+");
    replaceAll(data, "_u", "&");
    replaceAll(data, "_e", "_");
    replaceAll(data, "\\/", "/");
    return data;
}

// Anything that is not JSON fails the running test without aborting it and gives an empty list.
// The views point into memory of the parser, so every string is copied into the WireEntry.
std::vector<WireEntry> parseEntries(const std::string& json) {
    std::vector<WireEntry> out;
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    auto error = parser.parse(json).get(root);
    EXPECT_FALSE(error) << "kein JSON: " << json.substr(0, 200);
    if (error) return out;
    simdjson::dom::array array;
    EXPECT_FALSE(root.get_array().get(array)) << json.substr(0, 200);
    for (simdjson::dom::element e : array) {
        WireEntry w;
        std::string_view s;
        // get() returns an error code, so the negation means success. A field that is absent or of
        // another type keeps its default; an entry without del, for instance, has del 0.
        if (!e["TUID"].get_string().get(s)) w.tuid = std::string(s);
        if (!e["Termin"].get_string().get(s)) w.termin = std::string(s);
        if (!e["STException"].get_string().get(s)) w.exceptions = std::string(s);
        std::int64_t i = 0;
        if (!e["Rev"].get_int64().get(i)) w.rev = i;
        if (!e["del"].get_int64().get(i)) w.del = i;
        // The object is written anew without whitespace, so comparisons of raw do not depend on
        // the spacing of the answer.
        w.raw = simdjson::minify(e);
        out.push_back(std::move(w));
    }
    return out;
}

// Pastes the texts in as they are, without JSON escaping, so callers pass only text that needs
// none. A non-empty exceptions selects the second form, with Typ 4, an end date and STException.
std::string entryObject(const std::string& tuid, const std::string& terminHex, std::int64_t rev, int del,
                        const std::string& exceptions, const std::string& ts) {
    std::string time = ts;
    if (time.empty()) {
        // Derives a repeatable time from the content; unsigned overflow just wraps. For terminHex
        // "41" without exceptions the sum goes 7, 269, 8388, which gives 45290.1083881. Adding
        // 100000 keeps the number at six digits, and the final 1 means the fraction never ends in
        // zero.
        unsigned sum = 7;
        for (unsigned char c : terminHex + exceptions) sum = sum * 31 + c;
        time = "45290." + std::to_string(100000 + sum % 900000) + "1";
    }
    std::string o;
    if (exceptions.empty()) {
        o = "{\"Typ\":0,\"Datum\":45293.6041666667,\"checked\":0,\"checkable\":0,\"Termin\":\"" + terminHex +
            "\"";
    } else {
        o = "{\"Typ\":4,\"Datum\":45293.75,\"DatumEnde\":45400,\"STconfi\":1,\"STconfiN\":1,\"STException\":"
            "\"" +
            exceptions + "\",\"checkable\":0,\"Termin\":\"" + terminHex + "\"";
    }
    o += ",\"TUID\":\"" + tuid + "\",\"TS\":" + time + ",\"Rev\":" + std::to_string(rev);
    // The field is left out for 0, so an entry that is not deleted carries no del at all.
    if (del) o += ",\"del\":" + std::to_string(del);
    o += "}";
    return o;
}

std::string arrayOf(const std::vector<std::string>& objects) {
    std::string out = "[";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i) out += ",";
        out += objects[i];
    }
    return out + "]";
}

WireClient::WireClient(int port, std::string k, std::string u, std::string p, std::string h)
    : key(std::move(k)), user(std::move(u)), password(std::move(p)), pwh(std::move(h)), port_(port) {}

// Opens a new connection object for each call. Without an answer the status is 0 and the body
// holds the error text. The received X-Zeitfalter-Letzter is only returned in the Answer;
// lastReceived changes only when the test sets it.
Answer WireClient::rawPost(const std::string& target, const std::string& body) {
    httplib::Client c("127.0.0.1", port_);
    c.set_basic_auth(user.c_str(), password.c_str());
    c.set_read_timeout(120, 0);
    httplib::Headers headers;
    if (!lastReceived.empty()) headers.emplace("X-Zeitfalter-Letzter", lastReceived);
    auto res = c.Post(target.c_str(), headers, body, "application/x-www-form-urlencoded");
    if (!res) return {0, "keine Antwort: " + httplib::to_string(res.error()), {}, {}};
    return {res->status, res->body, res->get_header_value("X-Zeitfalter-Revision"),
            res->get_header_value("X-Zeitfalter-Letzter")};
}

Answer WireClient::commit(std::int64_t mark, const std::string& json) {
    std::string target =
        "/ZefOnline/" + key + "/commit.php?r=" + std::to_string(mark) + "&z=12345&pwh=" + pwh;
    // The body is not percent-encoded. The escaping has already replaced the percent, plus and
    // ampersand characters, which have a meaning in a form body.
    Answer a = rawPost(target, "data=" + escapeLikeClient(json));
    if (a.status == 200) a.body = unescapeLikeClient(a.body);
    return a;
}

// Here the mark travels as the data parameter, not as r. Unlike commit, the body is handed back as
// received, so the caller unescapes it.
Answer WireClient::update(std::int64_t mark) {
    httplib::Client c("127.0.0.1", port_);
    c.set_basic_auth(user.c_str(), password.c_str());
    c.set_read_timeout(120, 0);
    std::string target =
        "/ZefOnline/" + key + "/update.php?data=" + std::to_string(mark) + "&z=777&pwh=" + pwh;
    httplib::Headers headers;
    if (!lastReceived.empty()) headers.emplace("X-Zeitfalter-Letzter", lastReceived);
    auto res = c.Get(target.c_str(), headers);
    if (!res) return {0, "keine Antwort: " + httplib::to_string(res.error()), {}, {}};
    return {res->status, res->body, res->get_header_value("X-Zeitfalter-Revision"),
            res->get_header_value("X-Zeitfalter-Letzter")};
}

WebClient::WebClient(int port, std::string forwardedFor)
    : port_(port), forwardedFor_(std::move(forwardedFor)) {}

// Builds one Cookie header from the jar, such as a=1; b=2, in the map's order by name. With no
// cookies the header is left out.
httplib::Headers WebClient::headers() const {
    httplib::Headers h;
    std::string jar;
    for (const auto& [name, value] : cookies) {
        if (!jar.empty()) jar += "; ";
        jar += name;
        jar += '=';
        jar += value;
    }
    if (!jar.empty()) h.emplace("Cookie", jar);
    if (!forwardedFor_.empty()) h.emplace("X-Forwarded-For", forwardedFor_);
    return h;
}

// Both get and postBody pass through here, which is how cookies and the form token carry over from
// one request to the next.
Answer WebClient::finish(const httplib::Result& res) {
    if (!res) return {0, "keine Antwort: " + httplib::to_string(res.error()), {}, {}};
    for (std::size_t i = 0; i < res->get_header_value_count("Set-Cookie"); ++i) {
        std::string c = res->get_header_value("Set-Cookie", i);
        std::string pair = c.substr(0, c.find(';'));
        std::size_t eq = pair.find('=');
        if (eq == std::string::npos) continue;
        std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
        // Only the pair before the first semicolon is kept: sid=abc; Path=/ stores abc under sid.
        // An empty value or Max-Age=0 is the server's way of deleting a cookie; other attributes
        // are ignored.
        if (value.empty() || c.find("Max-Age=0") != std::string::npos) cookies.erase(name);
        else cookies[name] = value;
    }
    const std::string field = "name=\"csrf\" value=\"";
    std::size_t at = res->body.find(field);
    // A page without a form leaves the previous token in place. With several forms the first token
    // counts.
    if (at != std::string::npos) {
        at += field.size();
        csrf = res->body.substr(at, res->body.find('"', at) - at);
    }
    return {res->status, res->body, {}, {}};
}

Answer WebClient::get(const std::string& path) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    return finish(c.Get(path.c_str(), headers()));
}

// Sends the body untouched and adds no token, so a test can post a form with a wrong token or
// none.
Answer WebClient::postBody(const std::string& path, const std::string& body) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120, 0);
    return finish(c.Post(path.c_str(), headers(), body, "application/x-www-form-urlencoded"));
}

Answer WebClient::post(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body = "csrf=" + formEncode(csrf);
    for (const auto& [name, value] : fields) body += "&" + formEncode(name) + "=" + formEncode(value);
    return postBody(path, body);
}

// The page has to be fetched first: finish takes the token and any cookies from it, and post sends
// them along. The result of that first request is dropped.
Answer WebClient::logIn(const std::string& key, const std::string& user, const std::string& password) {
    get("/ZefOnline/" + key);
    return post("/ZefOnline/" + key, {{"aktion", "anmelden"}, {"benutzer", user}, {"passwort", password}});
}

std::string pageMessage(const std::string& html) {
    const std::string start = "id=\"meldung\">";
    std::size_t at = html.find(start);
    if (at == std::string::npos) return {};
    at += start.size();
    // Returns the markup as it stands, with entities not decoded. If the closing tag is missing,
    // the text runs to the end of the page.
    return html.substr(at, html.find("</p>", at) - at);
}

std::string formEncode(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would give a negative index into digits. A UTF-8
    // ä, bytes C3 and A4, becomes %C3%A4, and a space becomes %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// Blocks until every write end of the pipe is closed. A read error ends the text in the same way
// as the end of the pipe.
std::string readFd(int fd) {
    std::string s;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

namespace {

// Everything a child needs is made before fork: tests start programs from several threads, and between
// fork and exec only async-signal-safe calls are allowed.
struct ExecArgs {
    ExecArgs(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& environment)
        : strings(1, program) {
        strings.insert(strings.end(), args.begin(), args.end());
        // argv and envp point into strings and extra, so both vectors are filled before any
        // pointer is taken and must not change afterwards. A copy of the object would still point
        // into the original.
        for (auto& s : strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        extra = environment;
        for (char** e = environ; *e; ++e) {
            // Names are compared including the equals sign, so HOME=/x in the extra environment
            // replaces an inherited HOME but not a HOMEPAGE.
            std::string_view entry(*e);
            bool replaced = false;
            for (const auto& x : extra)
                replaced |=
                    entry.substr(0, entry.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1);
            if (!replaced) envp.push_back(*e);
        }
        for (auto& x : extra) envp.push_back(x.data());
        envp.push_back(nullptr);
    }
    std::vector<std::string> strings, extra;
    std::vector<char*> argv, envp;
};

// Descriptors closed on exec: a program started by another thread at the same moment must not hold a
// pipe's end open.
void makePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

} // namespace

// Runs the program with three pipes and collects both outputs completely before it asks for the
// exit status.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::string>& environment) {
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    ExecArgs exec(program, args, environment);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so descriptors 0 to 2 survive execve while the
        // original pipe ends close.
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(exec.argv[0], exec.argv.data(), exec.envp.data());
        // Reached only when execve fails. _exit leaves without running the exit handlers or
        // flushing the stdio buffers inherited from the test process.
        _exit(127);
    }
    // The child has its own copies now. If the parent kept the write ends of the outputs, readFd
    // would never see their end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Input first (a line or two), then both outputs: stderr is read on a thread so that neither pipe fills.
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    // Gives the child the end of its input; a program reading until then would otherwise wait
    // forever.
    close(in[1]);
    ProgramRun r;
    std::thread errReader([&] { r.err = readFd(err[0]); });
    r.out = readFd(out[0]);
    errReader.join();
    close(out[0]);
    close(err[0]);
    int status = 0;
    // Waiting comes after the reading, because a child blocked on a full pipe would never exit.
    // Death by a signal is reported as -1.
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

int freePort() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the kernel to choose one, which getsockname then reads back. Closing
    // the socket gives it up again, so nothing reserves the number for the caller.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// The caller keeps its own copies of the descriptors and has to close them, and it must also wait
// for the pid.
pid_t spawnServer(const std::vector<std::string>& args, int in, int out, int err) {
    ExecArgs exec(ZF_SERVER_PATH, args, {});
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(exec.argv[0], exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    return pid;
}

ServerProcess::ServerProcess(const std::vector<std::string>& args) {
    int err[2];
    makePipe(err);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_ = spawnServer(args, devnull, devnull, err[1]);
    close(devnull);
    // Only the server may hold the write end now, otherwise the reader thread would never see the
    // pipe end and joining it would hang.
    close(err[1]);
    err_ = err[0];
    reader_ = std::thread([this] {
        char buffer[4096];
        for (;;) {
            ssize_t n = read(err_, buffer, sizeof buffer);
            // Locked only after read returns, so a quiet server does not keep others from the log.
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                ended_ = true;
                seen_.notify_all();
                return;
            }
            log_.append(buffer, static_cast<std::size_t>(n));
            seen_.notify_all();
        }
    });
    std::unique_lock lock(mutex_);
    // Searches the whole log each time, since the words may arrive split over two reads. If the
    // pipe ends first, the wait is over too and started_ stays false.
    seen_.wait(lock, [this] { return ended_ || log_.find("hört auf") != std::string::npos; });
    started_ = log_.find("hört auf") != std::string::npos;
}

ServerProcess::~ServerProcess() {
    if (pid_ > 1) {
        int status = 0;
        endWith(SIGTERM, status);
    }
    // After endWith the thread is already joined, so this is skipped. The descriptor is closed
    // last because the thread reads from it.
    if (reader_.joinable()) reader_.join();
    if (err_ >= 0) close(err_);
}

std::string ServerProcess::endWith(int signal, int& status) {
    // Besides making a second call harmless, this keeps kill away from pid -1, which would signal
    // every process the user may reach.
    if (pid_ <= 1) return {};
    kill(pid_, signal);
    waitpid(pid_, &status, 0);
    // Once waited for, the pid can be given to another process, so it is forgotten at once.
    pid_ = -1;
    // The pipe ends with the process (its write end is closed on every other exec).
    reader_.join();
    std::lock_guard lock(mutex_);
    return log_;
}

// The code -1 stands for a server that was already ended as well as for one that died from the
// signal instead of exiting.
std::pair<int, std::string> ServerProcess::stop() {
    if (pid_ <= 1) return {-1, {}};
    int status = 0;
    std::string log = endWith(SIGTERM, status);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, log};
}

std::string ServerProcess::killHard() {
    int status = 0;
    return endWith(SIGKILL, status);
}

ProgramRun runCli(const fs::path& data, std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"--data", data.string()});
    return runProgram(ZF_CLI_PATH, args, input, {"ZEITFALTER_KEYRING=off", "QT_QPA_PLATFORM=offscreen"});
}

// A missing file reads as empty text and gives no entries, just like an empty one. The UTF-8 byte
// order mark and trailing line ends are removed before parsing.
std::vector<WireEntry> readStoreFile(const fs::path& data) {
    std::ifstream in(data / "termine.dat", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return {};
    return parseEntries(text);
}

// Each character gives its byte and then 00, low byte first: Az becomes 41007A00. The fixed 00 is
// right only for ASCII input.
std::string hexText(const std::string& ascii) {
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : ascii) {
        out += d[c >> 4];
        out += d[c & 15];
        out += "00";
    }
    return out;
}

} // namespace zf::server::test
