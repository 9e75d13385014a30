// The embedded default: one SQLite file in WAL mode; one connection shared under a lock, one transaction
// per commit.
#include "credentials.h"
#include "syncstore.h"

#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf::server {
namespace {

// Owns one prepared statement and turns SQLite error codes into StoreError. The usual course is
// bind, then step with reads of the current row, or run when no rows are wanted. Parameters count
// from 1, columns from 0. It must be destroyed before the connection closes, which holds here
// because each one is local to a method. Copying is disabled since two owners would finalize the
// same handle.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::int64_t v) {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string may change or
        // vanish before the statement runs. The explicit length keeps embedded zero bytes from
        // ending the text.
        check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while there is a row.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail();
    }
    void run() {
        // Stepping on to SQLITE_DONE completes the statement; the reset then makes it ready for
        // another round of bind and run, as write does for each entry.
        while (step()) {}
        reset();
    }
    void reset() {
        // SQLite refuses new bindings on a statement that has been stepped and not reset. Clearing
        // them as well means a forgotten bind yields NULL rather than the value of the previous
        // round.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
    std::string text(int col) {
        // The text is fetched before its byte count, the order SQLite documents, because fetching
        // may convert the value. NULL becomes an empty string.
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail();
    }
    // The message is the connection's latest error, so it has to be read before another call on
    // the same connection replaces it.
    [[noreturn]] void fail() { throw StoreError(std::string("SQLite: ") + sqlite3_errmsg(db_)); }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Each public method takes the mutex for its whole duration. SQLite's own serialized mode guards
// single calls only, while transactions, sqlite3_changes and sqlite3_errmsg belong to the
// connection and span several calls. The mutex is not recursive, so code already under it must not
// call a public method; Txn and the static dataAbove use the connection directly for that reason.
class SqliteStore final : public SyncStore {
public:
    explicit SqliteStore(const std::string& file) {
        // Asked before opening, because opening creates the file. A file that was already there
        // keeps its permissions.
        bool existed = ::access(file.c_str(), F_OK) == 0;
        if (sqlite3_open_v2(file.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even if opening fails, and the message must be
            // copied before that handle is closed. The handle is null when it could not be
            // allocated, and closing null does nothing.
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("Die Datenbank " + file + " lässt sich nicht öffnen: " + msg);
        }
        // Password hashes live here.
        if (!existed) ::chmod(file.c_str(), 0600);
        // Waits up to 10000 milliseconds for a lock held by another connection before reporting
        // busy. It is set first so that the statements below benefit too.
        sqlite3_busy_timeout(db_, 10000);
        exec("PRAGMA journal_mode=WAL");
        // In WAL mode, FULL syncs the log at each commit, so a reported commit is meant to survive
        // a power failure.
        exec("PRAGMA synchronous=FULL");
        // SQLite leaves foreign keys unenforced unless a connection asks for them; without this
        // the REFERENCES and CASCADE clauses below would have no effect.
        exec("PRAGMA foreign_keys=ON");
        exec("CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, "
             "revision INTEGER NOT NULL DEFAULT 0, pwh TEXT NOT NULL DEFAULT '')");
        exec(
            "CREATE TABLE IF NOT EXISTS users (account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE "
            "CASCADE, name TEXT NOT NULL, hash TEXT NOT NULL, PRIMARY KEY (account_id, name))");
        exec("CREATE TABLE IF NOT EXISTS entries (account_id INTEGER NOT NULL REFERENCES accounts(id) ON "
             "DELETE "
             "CASCADE, tuid TEXT NOT NULL, revision INTEGER NOT NULL, data TEXT NOT NULL, PRIMARY KEY "
             "(account_id, tuid))");
        // Serves the search for an account's entries above a revision and delivers them in
        // revision order without a separate sort.
        exec("CREATE INDEX IF NOT EXISTS entries_by_revision ON entries (account_id, revision)");
        exec("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
    }
    ~SqliteStore() override { sqlite3_close(db_); }

    bool ping() override {
        std::lock_guard lock(mutex_);
        // A StoreError becomes false here, so a caller polling the store gets an answer instead of
        // an exception.
        try {
            Statement s(db_, "SELECT 1");
            return s.step();
        } catch (const StoreError&) {
            return false;
        }
    }

    std::optional<Account> account(const std::string& key) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT id, revision, pwh FROM accounts WHERE key = ?");
        s.bind(1, key);
        if (!s.step()) return std::nullopt;
        return Account{s.integer(0), key, s.integer(1), s.text(2)};
    }

    bool insertAccount(const std::string& key) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "INSERT OR IGNORE INTO accounts (key) VALUES (?)");
        s.bind(1, key).run();
        // An existing key makes the insert a no-op with 0 changes, so true means that this call
        // created the account. The lock keeps another thread's statement from altering the count
        // in between.
        return sqlite3_changes(db_) == 1;
    }

    std::vector<UserRecord> users(std::int64_t accountId) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT name, hash FROM users WHERE account_id = ? ORDER BY name");
        s.bind(1, accountId);
        std::vector<UserRecord> out;
        while (s.step()) out.push_back({s.text(0), s.text(1)});
        return out;
    }

    std::optional<std::string> passwordHash(std::int64_t accountId, const std::string& name) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT hash FROM users WHERE account_id = ? AND name = ?");
        s.bind(1, accountId).bind(2, name);
        if (!s.step()) return std::nullopt;
        return s.text(0);
    }

    bool addUser(std::int64_t accountId, const std::string& name, const std::string& hash) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "INSERT OR IGNORE INTO users (account_id, name, hash) VALUES (?, ?, ?)");
        s.bind(1, accountId).bind(2, name).bind(3, hash).run();
        // False means the name is already taken in this account, and its old hash stays. OR IGNORE
        // does not cover foreign keys, so an unknown account id throws StoreError instead.
        return sqlite3_changes(db_) == 1;
    }

    bool removeUser(std::int64_t accountId, const std::string& name) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "DELETE FROM users WHERE account_id = ? AND name = ?");
        s.bind(1, accountId).bind(2, name).run();
        // Account and name form the primary key, so at most one row goes; false means there was no
        // such user.
        return sqlite3_changes(db_) == 1;
    }

    CommitResult commit(std::int64_t accountId, const std::string& pwh, std::int64_t mark,
                        const std::vector<IncomingEntry>& batch, std::size_t answerLimit) override {
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock at once, so that another process on the same file cannot slip a
        // commit in between reading the counter and writing.
        exec("BEGIN IMMEDIATE");
        try {
            Txn txn(db_, accountId);
            CommitResult result = runCommit(txn, pwh, mark, batch, answerLimit);
            // A password mismatch or a catch-up answer leaves the database untouched, even if
            // runCommit had written something by then. COMMIT stays inside the try block because
            // it can fail too and would leave the transaction open.
            exec(result.pwhMismatch || result.catchUp ? "ROLLBACK" : "COMMIT");
            return result;
        } catch (...) {
            // Calls SQLite directly instead of exec, since a failing rollback would otherwise
            // throw and hide the original exception.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    std::vector<std::string> entriesAbove(std::int64_t accountId, std::int64_t revision,
                                          std::size_t limit) override {
        std::lock_guard lock(mutex_);
        return dataAbove(db_, accountId, revision, limit);
    }

    std::optional<std::int64_t> revisionOf(std::int64_t accountId, const std::string& tuid) override {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT revision FROM entries WHERE account_id = ? AND tuid = ?");
        s.bind(1, accountId).bind(2, tuid);
        if (!s.step()) return std::nullopt;
        return s.integer(0);
    }

    std::string secret() override {
        std::lock_guard lock(mutex_);
        Statement insert(db_, "INSERT OR IGNORE INTO meta (name, value) VALUES ('secret', ?)");
        // The insert takes effect only while no secret exists; later calls discard their fresh
        // value. Reading the row back, instead of returning the generated text, gives every caller
        // the stored value, even if two processes start on a new file together.
        insert.bind(1, randomHex(32)).run();
        Statement s(db_, "SELECT value FROM meta WHERE name = 'secret'");
        s.step();
        return s.text(0);
    }

private:
    // Expects the caller to hold the mutex. It is static and takes the connection so that
    // entriesAbove and Txn can share it.
    static std::vector<std::string> dataAbove(sqlite3* db, std::int64_t accountId, std::int64_t revision,
                                              std::size_t limit) {
        Statement s(
            db, "SELECT data FROM entries WHERE account_id = ? AND revision > ? ORDER BY revision LIMIT ?");
        s.bind(1, accountId).bind(2, revision).bind(3, static_cast<std::int64_t>(limit));
        std::vector<std::string> out;
        while (s.step()) out.push_back(s.text(0));
        return out;
    }

    // The view of one account that runCommit works through. It holds no lock and starts no
    // transaction itself; it relies on commit having done both and must not outlive that call.
    class Txn final : public CommitTxn {
    public:
        Txn(sqlite3* db, std::int64_t id) : db_(db), id_(id) {}
        // Takes no lock despite its name: BEGIN IMMEDIATE already holds the write lock, so the
        // revision read here cannot change before the commit ends. An account deleted in the
        // meantime ends the commit with StoreError.
        std::pair<std::int64_t, std::string> lockAccount() override {
            Statement s(db_, "SELECT revision, pwh FROM accounts WHERE id = ?");
            s.bind(1, id_);
            if (!s.step()) throw StoreError("Das Konto gibt es nicht mehr.");
            return {s.integer(0), s.text(1)};
        }
        std::vector<std::pair<std::string, std::int64_t>>
        revisionsOf(const std::vector<std::string>& tuids) override {
            Statement s(db_, "SELECT revision FROM entries WHERE account_id = ? AND tuid = ?");
            std::vector<std::pair<std::string, std::int64_t>> out;
            // One prepared statement serves all lookups. Unknown TUIDs are left out, so the result
            // can be shorter than the input and must be matched by TUID, not by position.
            for (const auto& t : tuids) {
                s.bind(1, id_).bind(2, t);
                if (s.step()) out.emplace_back(t, s.integer(0));
                s.reset();
            }
            return out;
        }
        std::int64_t countAbove(std::int64_t revision) override {
            Statement s(db_, "SELECT COUNT(*) FROM entries WHERE account_id = ? AND revision > ?");
            s.bind(1, id_).bind(2, revision);
            // COUNT(*) yields a row even if nothing matches, so the result needs no check and is
            // then 0.
            s.step();
            return s.integer(0);
        }
        std::optional<std::string> dataOf(const std::string& tuid) override {
            Statement s(db_, "SELECT data FROM entries WHERE account_id = ? AND tuid = ?");
            s.bind(1, id_).bind(2, tuid);
            if (!s.step()) return std::nullopt;
            return s.text(0);
        }
        void write(const std::vector<StoredEntry>& entries) override {
            // Inserts a new TUID or overwrites revision and data of the existing row. If a TUID
            // occurs twice in the list, the later entry wins.
            Statement s(db_, "INSERT INTO entries (account_id, tuid, revision, data) VALUES (?, ?, ?, ?) "
                             "ON CONFLICT (account_id, tuid) DO UPDATE SET revision = excluded.revision, "
                             "data = excluded.data");
            for (const auto& e : entries)
                s.bind(1, id_).bind(2, e.tuid).bind(3, e.revision).bind(4, e.json).run();
        }
        void setAccount(std::int64_t revision, const std::string& pwh) override {
            Statement s(db_, "UPDATE accounts SET revision = ?, pwh = ? WHERE id = ?");
            s.bind(1, revision).bind(2, pwh).bind(3, id_).run();
        }
        std::vector<std::string> dataAbove(std::int64_t revision, std::size_t limit) override {
            return SqliteStore::dataAbove(db_, id_, revision, limit);
        }

    private:
        sqlite3* db_;
        std::int64_t id_;
    };

    void exec(const char* sql) {
        char* err = nullptr;
        // The error text is allocated by SQLite, so it is copied and then released with
        // sqlite3_free before throwing. Rows, such as the one journal_mode returns, are dropped
        // because no callback is given.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown";
            sqlite3_free(err);
            throw StoreError("SQLite: " + msg);
        }
    }

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

} // namespace

std::unique_ptr<SyncStore> openSqliteStore(const std::string& file) {
    return std::make_unique<SqliteStore>(file);
}

} // namespace zf::server
