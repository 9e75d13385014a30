// Attacks on the connections of the server on 127.0.0.1: bodies for accounts that do not exist, heads that
// trickle in, many slow connections from the same address while others need answers.
#include "accounts.h"
#include "harness.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zf::server::test {
namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendText(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// What arrives until the server closes or `ms` pass; `closed` tells which.
std::string receiveFor(int fd, int ms, bool& closed) {
    std::string out;
    closed = false;
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return out;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            closed = true;
            return out;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

class Connections : public ::testing::Test {
protected:
    void SetUp() override {
        opened_ = openBackend(Backend::Sqlite, dir_.path());
        key_ = createAccount(*opened_.store);
        ASSERT_EQ(addUser(*opened_.store, key_, "anna", "passwort-1", 1000), UserChange::Done);
        ServerOptions options;
        options.hashIterations = 1000;
        server_ = std::make_unique<RunningServer>(opened_.store, options);
    }

    TempDir dir_;
    OpenedStore opened_;
    std::string key_;
    std::unique_ptr<RunningServer> server_;
};

// 32 posts that announce 60 MB each: the answer comes after the head and a first part of the body, without
// waiting for the rest (which the server would otherwise hold in memory, 2 GB in all).
TEST_F(Connections, BodiesForUnknownKeysOrAboveTheLimitAreAnsweredBeforeTheyAreRead) {
    const std::string unknown = "/ZefOnline/abcdefghijkmnpqrstuv/commit.php?r=0&z=1&pwh=1";
    const std::string known = "/ZefOnline/" + key_ + "/commit.php?r=0&z=1&pwh=1";
    struct Case {
        std::string target;
        std::string length;
        std::string extra;
        std::string status;
    };
    const Case cases[] = {
        {unknown, "62914560", "", "HTTP/1.1 404"},
        {unknown, "62914560", "Expect: 100-continue\r\n", "HTTP/1.1 404"},
        {"/ZefOnline/abcdefghijkmnpqrstuv/", "62914560", "", "HTTP/1.1 404"},
        {"/irgendwo", "62914560", "", "HTTP/1.1 404"},
        {known, "67108865", "", "HTTP/1.1 413"},
    };
    for (const Case& c : cases) {
        std::vector<int> fds;
        for (int i = 0; i < 32; ++i) {
            int fd = connectTo(server_->port());
            ASSERT_GE(fd, 0);
            fds.push_back(fd);
            std::string head = "POST " + c.target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " +
                               "YW5uYTpwYXNzd29ydC0x\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
                               c.extra + "Content-Length: " + c.length + "\r\n\r\n";
            ASSERT_TRUE(sendText(fd, head));
            if (c.extra.empty()) sendText(fd, "data=" + std::string(64 << 10, 'A'));
        }
        for (int fd : fds) {
            bool closed = false;
            std::string got = receiveFor(fd, 10000, closed);
            EXPECT_EQ(got.rfind(c.status, 0), 0u) << c.target << " " << c.extra << got.substr(0, 200);
            EXPECT_EQ(got.find("100 Continue"), std::string::npos) << got.substr(0, 200);
            EXPECT_TRUE(closed) << "the unread body ends the connection";
            close(fd);
        }
    }
}

// The request head must be complete within 3 seconds of the connection, however steadily it trickles in.
TEST_F(Connections, HeadThatTricklesInIsCutOff) {
    int fd = connectTo(server_->port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendText(fd, "GET /health HTTP/1.1\r\n"));
    auto start = Clock::now();
    bool closed = false;
    std::string got;
    // A line every second keeps every single read short: only a deadline for the whole head ends it.
    for (int line = 0; line < 8 && !closed; ++line) {
        got += receiveFor(fd, 1000, closed);
        if (!closed) sendText(fd, "X-Zeile-" + std::to_string(line) + ": 1\r\n");
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_TRUE(closed) << "still open after " << waited << " ms";
    EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
    close(fd);

    // A head that arrives in time is answered, on the same connection as the one before.
    fd = connectTo(server_->port());
    ASSERT_TRUE(sendText(fd, "GET /health HTTP/1.1\r\n"));
    receiveFor(fd, 1000, closed);
    ASSERT_TRUE(sendText(fd, "Host: x\r\n\r\n"));
    got = receiveFor(fd, 2000, closed);
    EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got;
    close(fd);
}

// 100 connections from this address that send a header line now and then hold no thread that /health or a
// logged-in request waits for; no per-address cap, so the answers come from the same address too.
TEST_F(Connections, HealthAndSyncAreAnsweredWhileAHundredSlowConnectionsAreOpen) {
    std::vector<int> slow;
    for (int i = 0; i < 100; ++i) {
        int fd = connectTo(server_->port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendText(fd, "GET /health HTTP/1.1\r\nX-Langsam: 1\r\n"));
        slow.push_back(fd);
    }
    // Every slow connection has been taken up by the server before the others ask.
    usleep(300000);
    httplib::Client health("127.0.0.1", server_->port());
    health.set_read_timeout(2, 0);
    health.set_connection_timeout(2, 0);
    for (int i = 0; i < 3; ++i) {
        auto res = health.Get("/health");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        for (int fd : slow) sendText(fd, "X-Noch: 1\r\n");
    }
    WireClient anna(server_->port(), key_, "anna", "passwort-1", "4711");
    Answer a = anna.update(0);
    EXPECT_EQ(a.status, 200) << a.body;
    for (int fd : slow) close(fd);
}

} // namespace
} // namespace zf::server::test
