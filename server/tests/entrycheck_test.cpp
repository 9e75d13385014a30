// zeitfalter-server entry check: entries stored before commits were checked, which the program's reader
// refuses, are listed and on request removed; readable ones stay.
#include "accounts.h"
#include "harness.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace zf::server::test {
namespace {

// Writes rows past the server's checks, as an older server stored them.
void execSql(const std::string& spec, const std::string& sql) {
    // The prefix picks the database: the 7 characters of "sqlite:" are cut off and the rest is the
    // file path. Any other spec goes to libpq as a connection string.
    if (spec.rfind("sqlite:", 0) == 0) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(spec.substr(7).c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        // The message is copied before sqlite3_free releases it, and the database is closed before
        // the assertion, which returns from this function at once on failure.
        std::string message = err ? err : "";
        sqlite3_free(err);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
        return;
    }
    PGconn* c = PQconnectdb(spec.c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    PGresult* r = PQexec(c, sql.c_str());
    // PGRES_COMMAND_OK is the result of statements that return no rows, such as INSERT; a SELECT
    // would count as failed here.
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string message = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    ASSERT_TRUE(ok) << message;
}

class EntryCheck : public ::testing::TestWithParam<Backend> {};

TEST_P(EntryCheck, ListsAndRemovesOnlyTheEntriesTheProgramCouldNotRead) {
    TempDir dir;
    auto opened = openBackend(GetParam(), dir.path());
    // Has to come before the first use of the store, as a backend may be unavailable on this
    // machine.
    if (!opened.skipReason.empty()) GTEST_SKIP() << opened.skipReason;
    const std::string key = createAccount(*opened.store);
    ASSERT_EQ(addUser(*opened.store, key, "anna", "passwort-1", 1000), UserChange::Done);
    {
        // The two good entries take the normal way through a commit. The block ends this server
        // before rows are written behind its back.
        ServerOptions options;
        RunningServer server(opened.store, options);
        WireClient anna(server.port(), key, "anna", "passwort-1", "4711");
        ASSERT_EQ(anna.commit(0, arrayOf({entryObject("gut1", "0A"), entryObject("gut2", "0B")})).status,
                  200);
    }
    // 100 nested arrays go well past the 64 levels named in the expected report.
    const std::string deep = std::string(100, '[') + "1" + std::string(100, ']');
    const std::string account = "(SELECT id FROM accounts WHERE key = '" + key + "')";
    // Each row breaks a different rule: "tief" is nested too deeply, "konflikt" carries the
    // deletion mark 17, and "null" has Rev 0 in its JSON while its revision column says 5.
    execSql(opened.spec, "INSERT INTO entries (account_id, tuid, revision, data) VALUES (" + account +
                             ", 'tief', 3, '{\"TUID\":\"tief\",\"Rev\":3,\"Termin\":" + deep + "}'), (" +
                             account + ", 'konflikt', 4, '{\"TUID\":\"konflikt\",\"Rev\":4,\"del\":17}'), (" +
                             account + ", 'null', 5, '{\"TUID\":\"null\",\"Rev\":0,\"Termin\":\"0C\"}')");

    const std::vector<std::string> check = {"--db", opened.spec, "entry", "check", key};
    ProgramRun listed = runProgram(ZF_SERVER_PATH, check);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // For "null" the report shows Rev. 5, the value of the column, not the 0 inside the data.
    for (const std::string& line :
         {std::string("TUID \"tief\", Rev. 3: "), std::string("tiefer als 64 Ebenen"),
          std::string("TUID \"konflikt\", Rev. 4: "), std::string("Löschmarke"),
          std::string("TUID \"null\", Rev. 5: "), std::string("Revision"),
          std::string("3 von 5 Terminen kann das Programm nicht lesen. Mit --remove werden sie entfernt.")})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line << "\n" << listed.out;
    // Both good identifiers begin with "gut", so one search covers them.
    EXPECT_EQ(listed.out.find("gut"), std::string::npos) << listed.out;

    auto stored = opened.store->allEntries(opened.store->account(key)->id);
    EXPECT_EQ(stored.size(), 5u) << "a check alone removes nothing";

    std::vector<std::string> remove = check;
    remove.push_back("--remove");
    ProgramRun removed = runProgram(ZF_SERVER_PATH, remove);
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    // Of the five rows, the three written by SQL go and the two committed ones stay.
    EXPECT_NE(removed.out.find("3 nicht lesbare Termine entfernt, 2 Termine bleiben."), std::string::npos)
        << removed.out;

    ProgramRun again = runProgram(ZF_SERVER_PATH, check);
    EXPECT_NE(again.out.find("Alle 2 Termine des Kontos sind lesbar."), std::string::npos) << again.out;
    {
        // A new server on the cleaned store must deliver the survivors in the order they were
        // committed.
        RunningServer server(opened.store, ServerOptions{});
        WireClient anna(server.port(), key, "anna", "passwort-1", "4711");
        Answer a = anna.update(0);
        ASSERT_EQ(a.status, 200) << a.body;
        std::vector<std::string> tuids;
        for (const auto& e : parseEntries(a.body)) tuids.push_back(e.tuid);
        EXPECT_EQ(tuids, (std::vector<std::string>{"gut1", "gut2"}));
    }

    // An unknown key ends with exit code 1 and a message, unlike a check that finds unreadable
    // entries, which ends with 0.
    ProgramRun unknown = runProgram(ZF_SERVER_PATH, {"--db", opened.spec, "entry", "check", "unbekannt"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("Zu diesem Zugriffsschlüssel gibt es kein Konto."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, EntryCheck, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& p) { return backendName(p.param); });

} // namespace
} // namespace zf::server::test
