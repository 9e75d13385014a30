// The program's own client (zeitfalter-cli account and sync, on data directories of their own) against
// the server on 127.0.0.1.
#include "accounts.h"
#include "harness.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace zf::server::test {
namespace {

// Runs the command line client against a server living in the test process. The fixture fills an
// SQLite store with one account and three users before the server starts; a test then creates data
// directories with install, puts entries in with add and lets sync carry them over. Results are
// read from both ends: the client's store file through liveEntries or readStoreFile, and the
// server's entries over the wire through onServer, which needs the store and the server still in
// place.
constexpr const char* kAccountPassword = "konto-pw-1";

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        opened_ = openBackend(Backend::Sqlite, dir_.path());
        key_ = createAccount(*opened_.store);
        for (const char* name : {"anna", "bert", "R_leser"})
            ASSERT_EQ(addUser(*opened_.store, key_, name, kAccountPassword, 1000), UserChange::Done);
        ServerOptions options;
        // The server's time comes from the fixture's clock, which the credentials test moves by
        // hand.
        options.clock = &clock_;
        options.hashIterations = 1000;
        server_ = std::make_unique<RunningServer>(opened_.store, options);
    }

    // Port 0 stands for the running server and an empty key for the fixture's account. The two
    // passwords go in as lines of input, account password first. Exit code 0 is expected even for
    // the wrong credentials of the test further down, so those have to show up at the sync.
    std::filesystem::path install(const std::string& name, const std::string& user, int port = 0,
                                  const std::string& password = kAccountPassword,
                                  const std::string& dataPassword = "Daten-pw", const std::string& key = {}) {
        auto data = dir_.path() / name;
        std::filesystem::create_directories(data);
        ProgramRun r =
            runCli(data,
                   {"account", "--host", "127.0.0.1:" + std::to_string(port ? port : server_->port()),
                    "--key", key.empty() ? key_ : key, "--user", user, "--no-tls"},
                   password + "\n" + dataPassword + "\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return data;
    }

    std::string add(const std::filesystem::path& data, const std::string& text) {
        ProgramRun r = runCli(data, {"add", "--date", "2026-12-24T18:00", "--text", text});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The client prints the new entry's TUID; without its line end it can serve as a map key
        // and as the argument of delete.
        std::string tuid = r.out;
        while (!tuid.empty() && (tuid.back() == '\n' || tuid.back() == '\r')) tuid.pop_back();
        return tuid;
    }

    ProgramRun sync(const std::filesystem::path& data) { return runCli(data, {"sync"}); }

    std::vector<WireEntry> onServer() {
        // Asking from mark 0 fetches the entries whatever the clients have already seen. The pwh
        // is looked up at each call, so the reader presents the value the account holds by then.
        WireClient reader(server_->port(), key_, "bert", kAccountPassword, pwh());
        Answer a = reader.update(0);
        EXPECT_EQ(a.status, 200) << a.body;
        return parseEntries(a.body);
    }
    std::string pwh() { return opened_.store->account(key_)->pwh; }

    TempDir dir_;
    OpenedStore opened_;
    ManualClock clock_;
    std::string key_;
    // Declared last and so destroyed first, while the clock its options point to still exists.
    std::unique_ptr<RunningServer> server_;
};

// TUID -> text as the store's hex, of the live entries, failing on an entry twice or one not yet sent.
std::map<std::string, std::string> liveEntries(const std::filesystem::path& data) {
    std::map<std::string, std::string> out;
    for (const auto& e : readStoreFile(data)) {
        EXPECT_TRUE(out.count(e.tuid) == 0) << "twice: " << e.tuid;
        EXPECT_GT(e.rev, 0) << "not sent: " << e.tuid;
        // Deleted entries still pass through the check for a revision, but stay out of the map.
        if (e.del != 1) out[e.tuid] = e.termin;
    }
    return out;
}

TEST_F(EndToEnd, TwoInstallationsKeepOneCalendarAndTheServerHoldsOnlySealedTexts) {
    auto a = install("a", "anna");
    auto b = install("b", "bert");
    std::string zahnarzt = add(a, "Zahnarzt Geheim");
    ProgramRun first = sync(a);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::string chor = add(b, "Chorprobe");
    ProgramRun second = sync(b);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // The second sync of a is needed because Bert's entry reached the server after the first one.
    ASSERT_EQ(sync(a).exitCode, 0);

    std::map<std::string, std::string> expected = {{zahnarzt, hexText("Zahnarzt Geheim")},
                                                   {chor, hexText("Chorprobe")}};
    EXPECT_EQ(liveEntries(a), expected);
    EXPECT_EQ(liveEntries(b), expected);

    auto stored = onServer();
    ASSERT_EQ(stored.size(), 2u);
    // Four hex digits stand for one code unit, so "Chorprobe" with 9 units gives (24 + 9) * 4 =
    // 132 digits and "Zahnarzt Geheim" with 15 gives 156.
    for (const auto& e : stored) {
        // A sealed text: salt, vector and as many code units as the text.
        EXPECT_EQ(e.termin.size(), (24 + (e.tuid == chor ? 9 : 15)) * 4u) << e.termin;
        EXPECT_EQ(e.termin.find(hexText("Zahnarzt")), std::string::npos);
        EXPECT_EQ(e.termin.find(hexText("Chor")), std::string::npos);
    }
    // The fixture's hold on the store and the server both go before the database files are read
    // from disk.
    opened_.store.reset();
    server_.reset();
    std::string bytes;
    // SQLite in write-ahead mode may keep recent pages in the -wal file. If that file does not
    // exist, the stream simply yields no bytes.
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(dir_.path() / (std::string("sync.db") + suffix), std::ios::binary);
        bytes += std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Texts travel as hex, so a leak could appear in either spelling; both are searched.
    for (const char* clear : {"Zahnarzt", "Chorprobe", "Daten-pw", kAccountPassword}) {
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
        EXPECT_EQ(bytes.find(hexText(clear)), std::string::npos) << clear;
    }
}

TEST_F(EndToEnd, ChangeOfAnEntryChangedElsewhereIsAConflictAndTheServersVersionWins) {
    auto a = install("a", "anna");
    auto b = install("b", "bert");
    std::string tuid = add(a, "Termin");
    ASSERT_EQ(sync(a).exitCode, 0);
    // A later entry keeps both marks above the shared entry's revision once that one is changed: the
    // client takes its mark from the highest revision in its store.
    add(b, "Später");
    ASSERT_EQ(sync(b).exitCode, 0);
    // Now both installations hold the same two entries, the common ground for the two deletions.
    ASSERT_EQ(sync(a).exitCode, 0);
    // Anna deletes it and syncs; Bert deletes it too before he has seen that.
    ASSERT_EQ(runCli(a, {"delete", tuid}).exitCode, 0);
    ProgramRun accepted = sync(a);
    ASSERT_EQ(accepted.exitCode, 0);
    EXPECT_EQ(accepted.out.find("Konflikt"), std::string::npos) << accepted.out;
    // Bert has not synced since Anna's deletion, so his own is based on the older version.
    ASSERT_EQ(runCli(b, {"delete", tuid}).exitCode, 0);
    ProgramRun conflict = sync(b);
    EXPECT_EQ(conflict.exitCode, 0) << conflict.err;
    EXPECT_NE(conflict.out.find("Konflikt bei der Synchronisierung: Ihr geänderter Termin [Termin]"),
              std::string::npos)
        << conflict.out;
    // Bert took the server's version: deleted, with its revision.
    EXPECT_EQ(liveEntries(b).size(), 1u);
    // "Später" is the one live entry left on both sides. liveEntries also fails on revision 0, so
    // this shows that Bert's own deletion is no longer waiting to be sent.
    EXPECT_EQ(liveEntries(b), liveEntries(a));
    bool deleted = false;
    // The deleted entry stays on the server with its mark, which is how another installation can
    // learn of the deletion.
    for (const auto& e : onServer()) deleted |= e.tuid == tuid && e.del == 1;
    EXPECT_TRUE(deleted);
}

TEST_F(EndToEnd, ReadOnlyLoginNeverCommits) {
    auto a = install("a", "anna");
    add(a, "Von Anna");
    ASSERT_EQ(sync(a).exitCode, 0);
    auto r = install("r", "R_leser");
    add(r, "Vom Leser");
    ProgramRun run = sync(r);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(onServer().size(), 1u);
    auto local = readStoreFile(r);
    // One entry is Anna's, fetched by the same sync that held back the reader's own.
    ASSERT_EQ(local.size(), 2u);
    int unsent = 0;
    for (const auto& e : local) unsent += e.rev == 0;
    EXPECT_EQ(unsent, 1) << "the reader's own entry stays at revision 0";
}

TEST_F(EndToEnd, WrongCredentialsUnknownKeyAndWrongDataPasswordFail) {
    auto a = install("a", "anna");
    add(a, "Erster");
    ASSERT_EQ(sync(a).exitCode, 0);
    struct Case {
        const char* name;
        std::string user, password, dataPassword, key, says;
    };
    // Each row has one wrong value and is otherwise a working login, so the message in `says` can
    // be traced to that value.
    const Case cases[] = {
        {"wrong password", "bert", "falsch-pw", "Daten-pw", key_, "Benutzernamen und das Passwort"},
        {"unknown key", "bert", kAccountPassword, "Daten-pw", "unbekannt00000000000", "Zugriffsschlüssel"},
        {"other data password", "bert", kAccountPassword, "anderes-pw", key_,
         "Datenverschlüsselungspasswort"},
    };
    for (const auto& c : cases) {
        auto data = install(c.name, c.user, 0, c.password, c.dataPassword, c.key);
        add(data, "Soll nicht ankommen");
        ProgramRun run = sync(data);
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        // Puts two minutes between the cases on the server's clock without any real waiting.
        clock_.advanceMs(120000);
    }
    EXPECT_EQ(onServer().size(), 1u);
}

TEST_F(EndToEnd, TwoThousandFiveHundredChangesTravelInThreeCommits) {
    auto a = install("a", "anna");
    // The store written directly: 2500 appointments never sent.
    std::string store = "\xEF\xBB\xBF[";
    for (int i = 0; i < 2500; ++i) {
        if (i) store += ",";
        char tuid[16];
        // The letter, seven digits and the terminator take 9 of the 16 bytes; i = 42 gives
        // "m0000042".
        std::snprintf(tuid, sizeof tuid, "m%07d", i);
        store += "{\"Typ\":0,\"Datum\":46380.75,\"checked\":0,\"checkable\":0,\"Termin\":\"" +
                 hexText("Nr " + std::to_string(i)) + "\",\"TUID\":\"" + tuid +
                 "\",\"TS\":46370.5,\"Rev\":0}";
    }
    store += "]\r\n";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the client opens it.
    std::ofstream(a / "termine.dat", std::ios::binary) << store;

    // One call goes on by itself, 1000 at a time, until everything is sent.
    ProgramRun run = sync(a);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("noch weitere"), std::string::npos);
    // Counts the progress lines: 2500 entries at 1000 each make commits of 1000, 1000 and 500.
    const auto commits = [&] {
        std::size_t n = 0;
        for (auto at = run.out.find("Commit.........."); at != std::string::npos;
             at = run.out.find("Commit..........", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(commits(), 3u);
    // On failure just the last 2000 characters of the output are shown, since the summary stands
    // near the end.
    EXPECT_NE(run.out.find("Gesendet: 2500 Termine. Übernommen: 0 Termine. Abgelehnt: 0 Termine."),
              std::string::npos)
        << run.out.substr(run.out.size() > 2000 ? run.out.size() - 2000 : 0);
    EXPECT_EQ(onServer().size(), 2500u);
    EXPECT_EQ(liveEntries(a).size(), 2500u);
    auto b = install("b", "bert");
    ASSERT_EQ(sync(b).exitCode, 0);
    EXPECT_EQ(liveEntries(b), liveEntries(a));
}

} // namespace
} // namespace zf::server::test
