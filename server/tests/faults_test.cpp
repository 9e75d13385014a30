// Faults between a client and the server, injected by a small TCP proxy: the server committed but the
// answer never arrived, 500, empty and garbage bodies, a request delivered twice, a stalled answer. A
// client that follows the protocol (merge by identifier and revision, changes stay at revision 0 until an
// answer gives them one) loses nothing, stores nothing twice, and its next exchange repairs the state.
#include "accounts.h"
#include "harness.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <set>
#include <simdjson.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace zf::server::test {
namespace {

// Puts a proxy between a client and a running server and checks that one disturbed exchange does
// no lasting harm. FaultProxy reads a whole request, takes the fault armed by setFault and either
// relays the request, drops the server's answer or makes up one of its own. One test drives it
// with ModelClient, an in-memory client, the other with the command line client on real data
// directories. Both arm the fault just before the exchange it should hit, then run undisturbed
// exchanges and compare both clients with the server. For a stall the exchange runs in a second
// thread until release is called.
enum class Fault { None, CutAfterServerAnswered, Status500, EmptyBody, GarbageBody, DeliveredTwice, Stall };

// Supplies the names of the test instances, which GoogleTest requires to be unique and free of
// blanks and punctuation.
std::string faultName(Fault f) {
    switch (f) {
    case Fault::None: return "None";
    case Fault::CutAfterServerAnswered: return "CutAfterServerAnswered";
    case Fault::Status500: return "Status500";
    case Fault::EmptyBody: return "EmptyBody";
    case Fault::GarbageBody: return "GarbageBody";
    case Fault::DeliveredTwice: return "DeliveredTwice";
    case Fault::Stall: return "Stall";
    }
    return "?";
}

bool sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; otherwise SIGPIPE could end the whole test process.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One whole HTTP message (head and a Content-Length body) from the socket.
std::optional<std::string> readMessage(int fd) {
    std::string data;
    char buf[65536];
    for (;;) {
        auto headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            std::size_t length = 0;
            std::string head = data.substr(0, headEnd);
            // Header names are case-insensitive, so the search runs on a lower-case copy; the
            // message itself is returned unchanged.
            for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto at = head.find("content-length:");
            // The 15 skips "content-length:"; stoul passes over the blank and stops at the line
            // end. Without this header the length stays 0 and the message ends with its head.
            if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
            // With headEnd = 100 and a length of 20, 100 + 4 + 20 = 124 bytes must have arrived;
            // until then the loop reads on.
            if (data.size() >= headEnd + 4 + length) return data.substr(0, headEnd + 4 + length);
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // A connection that ends in mid-message gives nothing at all, so a partial request or
        // answer is not passed on.
        if (n <= 0) return std::nullopt;
        data.append(buf, static_cast<std::size_t>(n));
    }
}

int connectTo(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// The length is computed from the body, so even an empty or garbage body arrives as a complete
// HTTP answer and the client has to judge the content, not a broken transfer.
std::string response(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Serves one connection at a time, each with the fault set for the next request.
class FaultProxy {
public:
    explicit FaultProxy(int serverPort) : serverPort_(serverPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at 0, so the system picks a free one, which getsockname then reports.
        EXPECT_EQ(::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        ::listen(listen_, 16);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because the loop needs the listening socket and also uses members declared
        // after thread_, which exist by the time the constructor's body runs.
        thread_ = std::thread([this] { loop(); });
    }
    ~FaultProxy() {
        // The order matters: release frees a handler waiting in a stall, the shutdown wakes a
        // blocked accept, and then the thread can be joined. Without the first step the join could
        // wait forever.
        release();
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
    }
    int port() const { return port_; }
    // Arms one fault for the next request to be read. Clearing released_ keeps the release of an
    // earlier stall from ending the new one at once.
    void setFault(Fault f) {
        std::lock_guard lock(mutex_);
        fault_ = f;
        released_ = false;
    }
    // Ends a stall: the client's wait runs out, the connection is closed without an answer.
    void release() {
        std::lock_guard lock(mutex_);
        // The flag stays set until the next setFault, so a release that comes before the handler
        // starts waiting is not lost.
        released_ = true;
        changed_.notify_all();
    }
    int serverRequests() const { return serverRequests_; }

private:
    void loop() {
        for (;;) {
            int client = ::accept(listen_, nullptr, nullptr);
            // A failing accept, as after the destructor's shutdown, is the way out of the loop.
            if (client < 0) return;
            handle(client);
            ::close(client);
        }
    }

    std::optional<std::string> forward(const std::string& request) {
        int server = connectTo(serverPort_);
        if (server < 0) return std::nullopt;
        // Counted before the request is sent, so a test that sees the number rise knows the
        // request is on its way, not that it has been answered. The counter is atomic because the
        // test thread reads it without the mutex.
        ++serverRequests_;
        std::optional<std::string> answer;
        if (sendAll(server, request)) answer = readMessage(server);
        ::close(server);
        return answer;
    }

    void handle(int client) {
        auto request = readMessage(client);
        if (!request) return;
        Fault fault;
        {
            // The lock covers just the taking of the fault. Holding it while forwarding would
            // block release and setFault for as long as the server works.
            std::lock_guard lock(mutex_);
            fault = fault_;
            fault_ = Fault::None; // one fault per setFault
        }
        switch (fault) {
        case Fault::None:
            // Without an answer from the server nothing is sent, and the client sees its
            // connection closed.
            if (auto answer = forward(*request)) sendAll(client, *answer);
            return;
        // The server's answer is read in full and then dropped, so the commit has been handled
        // although the client learns nothing of it.
        case Fault::CutAfterServerAnswered: forward(*request); return;
        // This fault and the two after it answer without forwarding, so the server does not see
        // the request.
        case Fault::Status500: sendAll(client, response(500, "Internal Server Error")); return;
        case Fault::EmptyBody: sendAll(client, response(200, "")); return;
        case Fault::GarbageBody: sendAll(client, response(200, "[{\"TUID\":\"x\",\x01\x02 garbage")); return;
        case Fault::DeliveredTwice:
            // The first answer is thrown away; the client gets the one to the repeated delivery,
            // when the server already knows the changes.
            forward(*request);
            if (auto answer = forward(*request)) sendAll(client, *answer);
            return;
        case Fault::Stall: {
            // forward returns before the wait begins, so even an early release leaves the server
            // time to answer the request.
            forward(*request);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return released_; });
            return;
        }
        }
    }

    int serverPort_, port_ = 0, listen_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // This and released_ are shared between the test thread and the proxy's thread and are
    // accessed under mutex_.
    Fault fault_ = Fault::None;
    bool released_ = false;
    std::atomic<int> serverRequests_{0};
};

// The client's side of the exchange as the program does it, over entry objects with hex texts.
class ModelClient {
public:
    ModelClient(int port, const std::string& key, const std::string& user)
        : wire_(port, key, user, "passwort-1", "4711") {}

    // Revision 0 marks the entry for the next exchange, whatever revision it had before.
    void change(const std::string& tuid, const std::string& text) {
        Local& l = entries_[tuid];
        l.text = text;
        l.rev = 0;
        // The closing 1 keeps the times distinct as numbers: changes 1 and 10 give 45290.11 and
        // 45290.101, whereas .1 and .10 would be equal.
        l.ts = "45290." + std::to_string(++changes_) + "1";
    }

    // One exchange: commit what has revision 0, else update. False when it failed (nothing merged).
    bool exchange() {
        std::vector<std::string> batch;
        for (const auto& [tuid, l] : entries_) {
            if (l.rev == 0) batch.push_back(entryObject(tuid, l.text, 0, 0, {}, l.ts));
        }
        Answer a = batch.empty() ? wire_.update(mark_) : wire_.commit(mark_, arrayOf(batch));
        if (a.status != 200) return false;
        // Turns a body such as "" or "[]" into an empty array, so an empty answer counts as a
        // completed exchange without entries.
        if (a.body.size() < 3) a.body = "[]";
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        // The whole body is parsed before the first entry is merged, so garbage leaves entries and
        // mark as they were.
        if (parser.parse(a.body).get(root) || !root.is_array()) return false;
        bool any = false;
        std::int64_t highest = 0;
        for (const WireEntry& e : parseEntries(a.body)) {
            // A conflict notice is counted but neither merged nor used for the mark.
            if (e.del == kConflictMark) {
                ++conflicts_;
                continue;
            }
            any = true;
            highest = std::max(highest, e.rev);
            auto found = entries_.find(e.tuid);
            // Takes entries that are unknown or newer than the local copy. A local change stands
            // at 0, so the answer that gives it a revision replaces it, while an answer seen
            // before changes nothing.
            if (found == entries_.end() || found->second.rev < e.rev) {
                // The text travels as it is; the time of the change comes with it.
                entries_[e.tuid] = Local{e.termin, e.rev, timeOf(e.raw)};
            }
        }
        // Without an entry in the answer `highest` is still 0, and storing it would throw the mark
        // back to the beginning.
        if (any) mark_ = highest;
        return true;
    }

    int conflicts() const { return conflicts_; }
    std::map<std::string, std::string> texts() const {
        std::map<std::string, std::string> out;
        for (const auto& [tuid, l] : entries_) out[tuid] = l.text;
        return out;
    }
    std::size_t unsent() const {
        std::size_t n = 0;
        for (const auto& [tuid, l] : entries_) n += l.rev == 0;
        return n;
    }
    WireClient& wire() { return wire_; }

private:
    struct Local {
        std::string text;
        std::int64_t rev = 0;
        std::string ts;
    };
    // Cuts the number out of the raw JSON, so its digits stay exactly as sent: "TS":45290.11
    // followed by a comma gives 45290.11. The entry must contain a TS field, since the search
    // result is used unchecked.
    static std::string timeOf(const std::string& raw) {
        auto at = raw.find("\"TS\":");
        auto end = raw.find_first_of(",}", at);
        return raw.substr(at + 5, end - at - 5);
    }
    WireClient wire_;
    std::map<std::string, Local> entries_;
    std::int64_t mark_ = 0;
    int changes_ = 0;
    int conflicts_ = 0;
};

class Faults : public ::testing::TestWithParam<Fault> {};

// Anna talks through the proxy and Bert directly to the server, so the fault hits one side and
// Bert shows what really arrived.
TEST_P(Faults, NothingLostOrDoubledAndTheNextExchangeRepairs) {
    TempDir dir;
    auto opened = openBackend(Backend::Sqlite, dir.path());
    std::string key = createAccount(*opened.store);
    for (const char* name : {"anna", "bert"})
        ASSERT_EQ(addUser(*opened.store, key, name, "passwort-1", 1000), UserChange::Done);
    ManualClock clock;
    ServerOptions options;
    options.clock = &clock;
    RunningServer server(opened.store, options);
    FaultProxy proxy(server.port());

    ModelClient anna(proxy.port(), key, "anna");
    ModelClient bert(server.port(), key, "bert");
    for (int i = 0; i < 5; ++i) anna.change("a" + std::to_string(i), "0" + std::to_string(i));
    ASSERT_TRUE(anna.exchange());
    bert.change("b0", "B0");
    ASSERT_TRUE(bert.exchange());

    // Anna changes two of hers and adds one; this commit meets the fault.
    anna.change("a1", "11");
    anna.change("a2", "12");
    anna.change("a9", "19");
    proxy.setFault(GetParam());
    const Fault fault = GetParam();
    bool ok = true;
    if (fault == Fault::Stall) {
        // Read before the thread starts; taken later, it might already include the stalled request
        // and the loop below would not end.
        int before = proxy.serverRequests();
        std::thread waiting([&] { ok = anna.exchange(); });
        // Once the server has the request, the client's wait runs out.
        while (proxy.serverRequests() == before) std::this_thread::yield();
        proxy.release();
        // `ok` is written by the other thread and may be read after this join.
        waiting.join();
    } else {
        ok = anna.exchange();
    }
    // An empty body counts as an answer without entries: completed, but nothing merged.
    EXPECT_EQ(ok, fault == Fault::None || fault == Fault::DeliveredTwice || fault == Fault::EmptyBody);
    if (fault != Fault::None && fault != Fault::DeliveredTwice) {
        EXPECT_EQ(anna.unsent(), 3u) << "the changes wait for the next exchange";
    }

    // The next exchanges go through.
    ASSERT_TRUE(anna.exchange());
    // With nothing left at revision 0 this exchange goes out as an update.
    ASSERT_TRUE(anna.exchange());
    ASSERT_TRUE(bert.exchange());
    EXPECT_EQ(anna.unsent(), 0u);
    EXPECT_EQ(anna.conflicts(), 0) << "a change the server already has is no conflict";

    // Five entries from the start, two of them with new texts, plus Anna's "a9" and Bert's "b0".
    std::map<std::string, std::string> expected = {{"a0", "00"}, {"a1", "11"}, {"a2", "12"}, {"a3", "03"},
                                                   {"a4", "04"}, {"a9", "19"}, {"b0", "B0"}};
    EXPECT_EQ(anna.texts(), expected);
    EXPECT_EQ(bert.texts(), expected);
    // Reads through Bert's wire from mark 0, past his model, so the server's own state is
    // compared. emplace refuses a second entry with the same TUID, which exposes duplicates.
    auto stored = parseEntries(bert.wire().update(0).body);
    std::map<std::string, std::string> onServer;
    for (const auto& e : stored)
        EXPECT_TRUE(onServer.emplace(e.tuid, e.termin).second) << "twice: " << e.tuid;
    EXPECT_EQ(onServer, expected);
}

INSTANTIATE_TEST_SUITE_P(Proxy, Faults,
                         ::testing::Values(Fault::None, Fault::CutAfterServerAnswered, Fault::Status500,
                                           Fault::EmptyBody, Fault::GarbageBody, Fault::DeliveredTwice,
                                           Fault::Stall),
                         [](const auto& p) { return faultName(p.param); });

// The same faults between the program's own client (zeitfalter-cli sync) and the server.
class ClientFaults : public ::testing::TestWithParam<Fault> {};

// Takes the port as a parameter, so one installation can go through the proxy and another straight
// to the server.
std::filesystem::path installAt(const std::filesystem::path& data, int port, const std::string& key,
                                const std::string& user) {
    std::filesystem::create_directories(data);
    ProgramRun r = runCli(
        data,
        {"account", "--host", "127.0.0.1:" + std::to_string(port), "--key", key, "--user", user, "--no-tls"},
        "passwort-1\nDaten-pw\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return data;
}

std::string addEntry(const std::filesystem::path& data, const std::string& text) {
    ProgramRun r = runCli(data, {"add", "--date", "2026-12-24T18:00", "--text", text});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string tuid = r.out;
    while (!tuid.empty() && (tuid.back() == '\n' || tuid.back() == '\r')) tuid.pop_back();
    return tuid;
}

// TUID -> (revision, deletion mark, text) of a data directory, failing on an entry twice.
std::map<std::string, std::tuple<bool, std::string>> storeState(const std::filesystem::path& data,
                                                                std::size_t& unsent) {
    std::map<std::string, std::tuple<bool, std::string>> out;
    unsent = 0;
    for (const auto& e : readStoreFile(data)) {
        EXPECT_EQ(out.count(e.tuid), 0u) << "twice: " << e.tuid;
        unsent += e.rev == 0;
        // Deleted entries stay in the map with their mark, so a lost deletion shows up in the
        // comparison. The revision enters just through the count of unsent entries.
        out[e.tuid] = {e.del == 1, e.termin};
    }
    return out;
}

TEST_P(ClientFaults, NothingLostOrDoubledAndTheNextSyncRepairs) {
    TempDir dir;
    auto opened = openBackend(Backend::Sqlite, dir.path());
    std::string key = createAccount(*opened.store);
    for (const char* name : {"anna", "bert"})
        ASSERT_EQ(addUser(*opened.store, key, name, "passwort-1", 1000), UserChange::Done);
    ManualClock clock;
    ServerOptions options;
    options.clock = &clock;
    RunningServer server(opened.store, options);
    FaultProxy proxy(server.port());
    auto a = installAt(dir.path() / "a", proxy.port(), key, "anna");
    auto b = installAt(dir.path() / "b", server.port(), key, "bert");

    std::string first = addEntry(a, "Eins");
    addEntry(a, "Zwei");
    ASSERT_EQ(runCli(a, {"sync"}).exitCode, 0);
    // The disturbed sync thus carries both a new entry and a deletion.
    addEntry(a, "Drei");
    ASSERT_EQ(runCli(a, {"delete", first}).exitCode, 0);

    const Fault fault = GetParam();
    proxy.setFault(fault);
    ProgramRun faulted;
    if (fault == Fault::Stall) {
        int before = proxy.serverRequests();
        std::thread waiting([&] { faulted = runCli(a, {"sync"}); });
        while (proxy.serverRequests() == before) std::this_thread::yield();
        proxy.release();
        // `faulted` belongs to the other thread until this join.
        waiting.join();
    } else {
        faulted = runCli(a, {"sync"});
    }
    // A connection closed in an orderly way without an answer may count as an empty answer; an error
    // status or an unreadable answer always fails the exchange.
    if (fault == Fault::DeliveredTwice || fault == Fault::EmptyBody) {
        EXPECT_EQ(faulted.exitCode, 0) << faulted.out << faulted.err;
    } else if (fault == Fault::Status500 || fault == Fault::GarbageBody) {
        EXPECT_EQ(faulted.exitCode, 1) << faulted.out << faulted.err;
    }

    // The first sync repairs the state, the second must find it settled; neither may report a
    // conflict.
    for (int i = 0; i < 2; ++i) {
        ProgramRun next = runCli(a, {"sync"});
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(next.out.find("Konflikt"), std::string::npos) << next.out;
    }
    ASSERT_EQ(runCli(b, {"sync"}).exitCode, 0);

    std::size_t unsentA = 0, unsentB = 0;
    auto stateA = storeState(a, unsentA);
    auto stateB = storeState(b, unsentB);
    EXPECT_EQ(unsentA, 0u);
    // "Zwei", "Drei" and the deleted "Eins", which still counts as an entry.
    EXPECT_EQ(stateA.size(), 3u);
    EXPECT_EQ(stateA, stateB);
    // The pwh comes from the account as stored, not from a fixed text as in ModelClient, because
    // here the installations were set up with a data password.
    WireClient reader(server.port(), key, "bert", "passwort-1", opened.store->account(key)->pwh);
    auto stored = parseEntries(reader.update(0).body);
    std::set<std::string> once;
    for (const auto& e : stored) EXPECT_TRUE(once.insert(e.tuid).second) << "twice on the server: " << e.tuid;
    EXPECT_EQ(once.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Proxy, ClientFaults,
                         ::testing::Values(Fault::CutAfterServerAnswered, Fault::Status500, Fault::EmptyBody,
                                           Fault::GarbageBody, Fault::DeliveredTwice, Fault::Stall),
                         [](const auto& p) { return faultName(p.param); });

} // namespace
} // namespace zf::server::test
