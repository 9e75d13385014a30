// The server's log: what a request puts into the path cannot start a line of its own.
#include "harness.h"

#include <gtest/gtest.h>

namespace zf::server::test {
namespace {

TEST(ServerLog, ControlCharactersOfAPathAreEscaped) {
    TempDir dir;
    auto opened = openBackend(Backend::Sqlite, dir.path());
    ManualClock clock;
    ServerOptions options;
    options.clock = &clock;
    options.hashIterations = 1000;
    RunningServer server(opened.store, options);
    httplib::Client c("127.0.0.1", server.port());
    struct Case {
        std::string target;
        std::string logged; // how the decoded path shows in the log
    };
    const Case cases[] = {
        {"/x%0a127.0.0.1%20GET%20/health%20200%203", "/x\\x0a127.0.0.1 GET /health 200 3"},
        {"/health%0d%0aGefaelscht", "/health\\x0d\\x0aGefaelscht"},
        {"/a%1b[31mrot%7f", "/a\\x1b[31mrot\\x7f"},
        {"/schr%5cx0a", "/schr\\\\x0a"},
    };
    for (const auto& k : cases) ASSERT_TRUE(c.Get(k.target.c_str())) << k.target;
    // A request is logged after its answer went out: wait for the lines, in whatever order they came.
    std::vector<std::string> lines;
    for (int i = 0; i < 10000 && lines.size() < std::size(cases); ++i) {
        std::this_thread::yield();
        lines = server.logLines();
    }
    ASSERT_EQ(lines.size(), std::size(cases));
    for (const auto& line : lines)
        for (unsigned char ch : line) EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << line;
    for (const auto& k : cases) {
        bool found = false;
        for (const auto& line : lines) found = found || line.find(" " + k.logged + " ") != std::string::npos;
        EXPECT_TRUE(found) << k.logged << "\n" << ::testing::PrintToString(lines);
    }
}

} // namespace
} // namespace zf::server::test
