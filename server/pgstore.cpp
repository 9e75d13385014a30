// PostgreSQL for many accounts and several server processes on one database: a small pool of
// connections; a commit locks its account's row, so commits of one account run one after the other
// whichever process takes them.
#include "credentials.h"
#include "syncstore.h"

#include <condition_variable>
#include <libpq-fe.h>
#include <memory>
#include <mutex>

namespace zf::server {
namespace {

// Lets a unique_ptr own a libpq result, so that it is released on every way out, also when exec()
// throws over a failed statement.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

// Owns one libpq connection, open from construction on. Copying is forbidden because two owners
// would both call PQfinish() on it.
class Connection {
public:
    explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            // PQconnectdb() hands out an object even when it fails. Its message lives inside that
            // object, so it is copied before PQfinish(), and the freeing happens here because the
            // destructor does not run after a throwing constructor.
            std::string msg = PQerrorMessage(conn_);
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreError("PostgreSQL: keine Verbindung: " + msg);
        }
        // Otherwise each CREATE ... IF NOT EXISTS on an existing table would send a notice, which
        // libpq prints on the error stream.
        exec("SET client_min_messages TO warning");
    }
    ~Connection() {
        if (conn_) PQfinish(conn_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // PQstatus() sends nothing; it tells what libpq last noticed. A connection the server has
    // dropped shows up as broken only after a statement on it has failed.
    bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }

    // Values travel apart from the SQL as $1, $2 and so on, so they need no quoting. Parameters
    // and results are in text form, and the server derives the types from the statement. A failed
    // statement throws but does not end an open transaction; that is left to the caller.
    PgResult exec(const char* sql, std::initializer_list<std::string> params = {}) {
        std::vector<const char*> values;
        values.reserve(params.size());
        // The pointers lead into the strings of params, which live until the caller's full
        // expression ends and so outlast the call below.
        for (const auto& p : params) values.push_back(p.c_str());
        PgResult r(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                nullptr, 0));
        auto status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StoreError(std::string("PostgreSQL: ") + PQerrorMessage(conn_));
        return r;
    }

private:
    PGconn* conn_;
};

// Takes the length from libpq. An SQL NULL would come back as an empty string, but the columns
// read here are all declared NOT NULL.
std::string value(const PgResult& r, int row, int col) {
    return std::string(PQgetvalue(r.get(), row, col),
                       static_cast<std::size_t>(PQgetlength(r.get(), row, col)));
}
std::int64_t integer(const PgResult& r, int row, int col) { return std::stoll(value(r, row, col)); }

// A text[] literal: every element quoted, with '"' and '\' escaped.
std::string arrayLiteral(const std::vector<std::string>& items) {
    // Quoting keeps commas, braces and the word NULL inside an item from being read as array
    // syntax: the items a"b and c,d become {"a\"b","c,d"}. No items give {}, an empty array.
    // Quoted numbers also work for bigint[].
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    out += '}';
    return out;
}

// Each public operation takes a Lease on a pooled connection and gives it back when it returns or
// throws. An operation must not acquire a second one while holding the first: with all connections
// taken, such callers would wait for each other for good. Helpers therefore get the Connection
// passed in.
class PostgresStore final : public SyncStore {
public:
    explicit PostgresStore(std::string conninfo) : conninfo_(std::move(conninfo)) {
        // The first lease opens a connection, so a wrong connection text or an unreachable server
        // makes the constructor throw.
        auto lease = acquire();
        Connection& c = *lease;
        // Several processes may start at once on a new database.
        c.exec("SELECT pg_advisory_lock(727274)");
        try {
            c.exec("CREATE TABLE IF NOT EXISTS accounts (id BIGSERIAL PRIMARY KEY, key TEXT NOT NULL UNIQUE, "
                   "revision BIGINT NOT NULL DEFAULT 0, pwh TEXT NOT NULL DEFAULT '')");
            // The order of the tables matters: users and entries refer to accounts, sessions to
            // users. Through ON DELETE CASCADE a removed user takes the sessions along, which
            // removeUser() relies on.
            c.exec("CREATE TABLE IF NOT EXISTS users (account_id BIGINT NOT NULL REFERENCES accounts(id) ON "
                   "DELETE CASCADE, name TEXT NOT NULL, hash TEXT NOT NULL, PRIMARY KEY (account_id, name))");
            c.exec(
                "CREATE TABLE IF NOT EXISTS entries (account_id BIGINT NOT NULL REFERENCES accounts(id) ON "
                "DELETE CASCADE, tuid TEXT NOT NULL, revision BIGINT NOT NULL, data TEXT NOT NULL, PRIMARY "
                "KEY (account_id, tuid))");
            // Serves the queries for entries above a revision, which filter by account and read in
            // order of revision.
            c.exec("CREATE INDEX IF NOT EXISTS entries_by_revision ON entries (account_id, revision)");
            c.exec("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
            c.exec("CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, account_id BIGINT NOT NULL, "
                   "name TEXT "
                   "NOT NULL, expires BIGINT NOT NULL, FOREIGN KEY (account_id, name) REFERENCES "
                   "users(account_id, "
                   "name) ON DELETE CASCADE)");
            c.exec("CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions (account_id, name)");
        } catch (...) {
            c.exec("SELECT pg_advisory_unlock(727274)");
            throw;
        }
        // The advisory lock belongs to the database session, not to a statement or transaction,
        // and this connection goes back to the pool. Without the unlock other starting processes
        // would wait for as long as it stays open.
        c.exec("SELECT pg_advisory_unlock(727274)");
    }

    // Covers the pool as well: it waits while all connections are taken, and a failed attempt to
    // open a new one also gives false.
    bool ping() override {
        try {
            auto lease = acquire();
            lease->exec("SELECT 1");
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    std::optional<Account> account(const std::string& key) override {
        auto lease = acquire();
        auto r = lease->exec("SELECT id, revision, pwh FROM accounts WHERE key = $1", {key});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return Account{integer(r, 0, 0), key, integer(r, 0, 1), value(r, 0, 2)};
    }

    bool insertAccount(const std::string& key) override {
        auto lease = acquire();
        auto r = lease->exec("INSERT INTO accounts (key) VALUES ($1) ON CONFLICT (key) DO NOTHING", {key});
        // A key that is already taken inserts nothing and reports "0", so the caller learns of the
        // collision without an exception.
        return std::string(PQcmdTuples(r.get())) == "1";
    }

    std::vector<UserRecord> users(std::int64_t accountId) override {
        auto lease = acquire();
        // The "C" collation sorts by bytes, so the order does not depend on the locale of the
        // database.
        auto r = lease->exec("SELECT name, hash FROM users WHERE account_id = $1 ORDER BY name COLLATE \"C\"",
                             {std::to_string(accountId)});
        std::vector<UserRecord> out;
        out.reserve(static_cast<std::size_t>(PQntuples(r.get())));
        for (int i = 0; i < PQntuples(r.get()); ++i) out.push_back({value(r, i, 0), value(r, i, 1)});
        return out;
    }

    std::optional<std::string> passwordHash(std::int64_t accountId, const std::string& name) override {
        auto lease = acquire();
        auto r = lease->exec("SELECT hash FROM users WHERE account_id = $1 AND name = $2",
                             {std::to_string(accountId), name});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return value(r, 0, 0);
    }

    // An existing name keeps its old hash and gives false. An account that does not exist breaks
    // the foreign key instead, which ON CONFLICT does not cover, and so throws StoreError.
    bool addUser(std::int64_t accountId, const std::string& name, const std::string& hash) override {
        auto lease = acquire();
        auto r = lease->exec(
            "INSERT INTO users (account_id, name, hash) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
            {std::to_string(accountId), name, hash});
        return std::string(PQcmdTuples(r.get())) == "1";
    }

    bool removeUser(std::int64_t accountId, const std::string& name) override {
        auto lease = acquire();
        auto r = lease->exec("DELETE FROM users WHERE account_id = $1 AND name = $2",
                             {std::to_string(accountId), name});
        return std::string(PQcmdTuples(r.get())) == "1";
    }

    bool setPasswordHash(std::int64_t accountId, const std::string& name, const std::string& hash) override {
        auto lease = acquire();
        Connection& c = *lease;
        // One transaction, so the new hash and the end of the user's sessions take effect
        // together; no session from before the change outlives it. For an unknown user both
        // statements touch nothing and the result is false.
        c.exec("BEGIN");
        try {
            auto r = c.exec("UPDATE users SET hash = $1 WHERE account_id = $2 AND name = $3",
                            {hash, std::to_string(accountId), name});
            bool found = std::string(PQcmdTuples(r.get())) == "1";
            c.exec("DELETE FROM sessions WHERE account_id = $1 AND name = $2",
                   {std::to_string(accountId), name});
            c.exec("COMMIT");
            return found;
        } catch (...) {
            // A failing ROLLBACK is swallowed so that the first error reaches the caller. If the
            // connection was lost, release() drops it, and the server gives up the transaction
            // with it.
            try {
                c.exec("ROLLBACK");
            } catch (const StoreError&) {}
            throw;
        }
    }

    void addSession(const std::string& idDigest, std::int64_t accountId, const std::string& user,
                    std::int64_t expires, std::int64_t now) override {
        auto lease = acquire();
        // Each new session clears out the expired ones of all accounts, so the table needs no
        // separate cleaning job. The limit matches session(): with expires = 1000 a session still
        // counts at now = 1000 and is gone at 1001.
        lease->exec("DELETE FROM sessions WHERE expires < $1", {std::to_string(now)});
        lease->exec("INSERT INTO sessions (id, account_id, name, expires) VALUES ($1, $2, $3, $4)",
                    {idDigest, std::to_string(accountId), user, std::to_string(expires)});
    }

    std::optional<SessionRecord> session(const std::string& idDigest, std::int64_t now) override {
        auto lease = acquire();
        auto r = lease->exec("SELECT account_id, name FROM sessions WHERE id = $1 AND expires >= $2",
                             {idDigest, std::to_string(now)});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return SessionRecord{integer(r, 0, 0), value(r, 0, 1)};
    }

    void removeSession(const std::string& idDigest) override {
        auto lease = acquire();
        lease->exec("DELETE FROM sessions WHERE id = $1", {idDigest});
    }

    // Opens the transaction and lets runCommit() work through Txn on this one connection. The
    // result goes out only after COMMIT has succeeded; if that fails, the caller gets the
    // exception and no result.
    CommitResult commit(std::int64_t accountId, const std::string& pwh, std::int64_t mark,
                        const std::vector<IncomingEntry>& batch, std::size_t answerLimit) override {
        auto lease = acquire();
        Connection& c = *lease;
        c.exec("BEGIN");
        try {
            Txn txn(c, accountId);
            CommitResult result = runCommit(txn, pwh, mark, batch, answerLimit);
            // A wrong pwh or a client that has to catch up first must leave the account as it was.
            // ROLLBACK also frees the row lock, and the result is still returned, so that the
            // caller can answer with it.
            c.exec(result.pwhMismatch || result.catchUp ? "ROLLBACK" : "COMMIT");
            return result;
        } catch (...) {
            try {
                c.exec("ROLLBACK");
            } catch (const StoreError&) {}
            throw;
        }
    }

    std::vector<std::string> entriesAbove(std::int64_t accountId, std::int64_t revision,
                                          std::size_t limit) override {
        auto lease = acquire();
        return dataAbove(*lease, accountId, revision, limit);
    }

    std::optional<std::int64_t> revisionOf(std::int64_t accountId, const std::string& tuid) override {
        auto lease = acquire();
        auto r = lease->exec("SELECT revision FROM entries WHERE account_id = $1 AND tuid = $2",
                             {std::to_string(accountId), tuid});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return integer(r, 0, 0);
    }

    std::vector<StoredEntry> allEntries(std::int64_t accountId) override {
        auto lease = acquire();
        auto r =
            lease->exec("SELECT tuid, revision, data FROM entries WHERE account_id = $1 ORDER BY revision",
                        {std::to_string(accountId)});
        std::vector<StoredEntry> out;
        out.reserve(static_cast<std::size_t>(PQntuples(r.get())));
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back({value(r, i, 0), integer(r, i, 1), value(r, i, 2)});
        return out;
    }

    // An entry goes only if its revision is still the one the caller saw. Read at revision 7 and
    // rewritten to 9 in the meantime, it stays, so the count returned can be smaller than the
    // list.
    std::size_t removeEntries(std::int64_t accountId, const std::vector<StoredEntry>& entries) override {
        auto lease = acquire();
        std::vector<std::string> tuids, revisions;
        for (const auto& e : entries) {
            tuids.push_back(e.tuid);
            revisions.push_back(std::to_string(e.revision));
        }
        // unnest() pairs the two arrays by position, so both must be filled in the same order.
        auto r = lease->exec("DELETE FROM entries e USING unnest($2::text[], $3::bigint[]) AS u(t, r) "
                             "WHERE e.account_id = $1 AND e.tuid = u.t AND e.revision = u.r",
                             {std::to_string(accountId), arrayLiteral(tuids), arrayLiteral(revisions)});
        return static_cast<std::size_t>(std::stoull(PQcmdTuples(r.get())));
    }

    std::string secret() override {
        auto lease = acquire();
        // Insert first, then read: when several processes start on a new database, one INSERT
        // wins, the others do nothing, and all read the same value.
        lease->exec("INSERT INTO meta (name, value) VALUES ('secret', $1) ON CONFLICT DO NOTHING",
                    {randomHex(32)});
        auto r = lease->exec("SELECT value FROM meta WHERE name = 'secret'");
        return value(r, 0, 0);
    }

private:
    // Shared by entriesAbove() and Txn. The revision itself is excluded: with entries at 5, 6, 7
    // and 8, revision 5 and limit 2 give those at 6 and 7. Ascending order means that a cut by the
    // limit drops the newest, which a later call can fetch.
    static std::vector<std::string> dataAbove(Connection& c, std::int64_t accountId, std::int64_t revision,
                                              std::size_t limit) {
        auto r = c.exec(
            "SELECT data FROM entries WHERE account_id = $1 AND revision > $2 ORDER BY revision LIMIT $3",
            {std::to_string(accountId), std::to_string(revision), std::to_string(limit)});
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(PQntuples(r.get())));
        for (int i = 0; i < PQntuples(r.get()); ++i) out.push_back(value(r, i, 0));
        return out;
    }

    // The steps of a commit, run on the connection whose transaction commit() has opened. It
    // neither begins nor ends that transaction, and it must not outlive the lease behind c_.
    class Txn final : public CommitTxn {
    public:
        Txn(Connection& c, std::int64_t id) : c_(c), id_(std::to_string(id)), numericId_(id) {}
        std::pair<std::int64_t, std::string> lockAccount() override {
            // FOR UPDATE holds the row until the transaction ends. A second commit for the account
            // waits here and then gets the revision the first one wrote, so two commits cannot
            // both build on the same number.
            auto r = c_.exec("SELECT revision, pwh FROM accounts WHERE id = $1 FOR UPDATE", {id_});
            if (PQntuples(r.get()) == 0) throw StoreError("Das Konto gibt es nicht mehr.");
            return {integer(r, 0, 0), value(r, 0, 1)};
        }
        std::vector<std::pair<std::string, std::int64_t>>
        revisionsOf(const std::vector<std::string>& tuids) override {
            // One query for the whole batch. A tuid that is not stored yet is simply absent from
            // the result, and the order of the rows is not fixed.
            auto r =
                c_.exec("SELECT tuid, revision FROM entries WHERE account_id = $1 AND tuid = ANY($2::text[])",
                        {id_, arrayLiteral(tuids)});
            std::vector<std::pair<std::string, std::int64_t>> out;
            out.reserve(static_cast<std::size_t>(PQntuples(r.get())));
            for (int i = 0; i < PQntuples(r.get()); ++i) out.emplace_back(value(r, i, 0), integer(r, i, 1));
            return out;
        }
        std::int64_t countAbove(std::int64_t revision) override {
            auto r = c_.exec("SELECT COUNT(*) FROM entries WHERE account_id = $1 AND revision > $2",
                             {id_, std::to_string(revision)});
            return integer(r, 0, 0);
        }
        std::optional<std::string> dataOf(const std::string& tuid) override {
            auto r = c_.exec("SELECT data FROM entries WHERE account_id = $1 AND tuid = $2", {id_, tuid});
            if (PQntuples(r.get()) == 0) return std::nullopt;
            return value(r, 0, 0);
        }
        // Inserts new entries and overwrites known ones in one statement, with the three arrays
        // paired by position. A tuid may occur only once in the list: PostgreSQL refuses to update
        // the same row twice in one ON CONFLICT statement.
        void write(const std::vector<StoredEntry>& entries) override {
            std::vector<std::string> tuids, revisions, data;
            for (const auto& e : entries) {
                tuids.push_back(e.tuid);
                revisions.push_back(std::to_string(e.revision));
                data.push_back(e.json);
            }
            c_.exec(
                "INSERT INTO entries (account_id, tuid, revision, data) SELECT $1, t, r, d FROM "
                "unnest($2::text[], $3::bigint[], $4::text[]) AS u(t, r, d) ON CONFLICT (account_id, tuid) "
                "DO UPDATE SET revision = EXCLUDED.revision, data = EXCLUDED.data",
                {id_, arrayLiteral(tuids), arrayLiteral(revisions), arrayLiteral(data)});
        }
        void setAccount(std::int64_t revision, const std::string& pwh) override {
            c_.exec("UPDATE accounts SET revision = $1, pwh = $2 WHERE id = $3",
                    {std::to_string(revision), pwh, id_});
        }
        std::vector<std::string> dataAbove(std::int64_t revision, std::size_t limit) override {
            // Uses the transaction's own connection, so the answer includes what write() has just
            // stored, which other connections cannot see before COMMIT.
            return PostgresStore::dataAbove(c_, numericId_, revision, limit);
        }

    private:
        Connection& c_;
        std::string id_;
        std::int64_t numericId_;
    };

    // A connection taken from the pool for one operation; a broken one is dropped instead of returned.
    class Lease {
    public:
        Lease(PostgresStore& store, std::unique_ptr<Connection> c) : store_(store), c_(std::move(c)) {}
        // Runs on exceptions too, so the connection or its slot returns to the pool exactly once;
        // that is why copying is forbidden. acquire() can still return a Lease by value because it
        // is built directly in the caller's variable.
        ~Lease() { store_.release(std::move(c_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() { return c_.get(); }
        Connection& operator*() { return *c_; }

    private:
        PostgresStore& store_;
        std::unique_ptr<Connection> c_;
    };

    // Prefers an idle connection, opens a new one while fewer than kMaxConnections exist, and
    // otherwise blocks until release() reports one, with no time limit.
    Lease acquire() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [this] { return !idle_.empty() || open_ < kMaxConnections; });
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        // The slot is counted before the mutex is released. Connecting can take long and must not
        // hold up the others, but without the early count several threads could pass the limit
        // together.
        ++open_;
        lock.unlock();
        try {
            return Lease(*this, std::make_unique<Connection>(conninfo_));
        } catch (...) {
            // The slot was counted for a connection that never came about. It is given back, and a
            // waiting thread is woken that may now try itself.
            std::lock_guard again(mutex_);
            --open_;
            available_.notify_one();
            throw;
        }
    }

    // A working connection becomes idle, a broken one is closed and frees its slot. Either way one
    // waiting thread can go on, hence the single notify after both branches. An open transaction
    // must be ended before this point, or the next user would inherit it.
    void release(std::unique_ptr<Connection> c) {
        std::lock_guard lock(mutex_);
        if (c && !c->broken()) {
            idle_.push_back(std::move(c));
        } else {
            --open_;
        }
        available_.notify_one();
    }

    // The limit holds for each store object, so several server processes on one database add up.
    static constexpr int kMaxConnections = 16;
    std::string conninfo_;
    std::mutex mutex_;
    std::condition_variable available_;
    // Used as a stack: the connection returned last is taken first.
    std::vector<std::unique_ptr<Connection>> idle_;
    // Counts idle, leased and just opening connections, so it is at least idle_.size(). Like
    // idle_, it is touched only under mutex_.
    int open_ = 0;
};

} // namespace

// Returns only after a connection has been made and the tables exist; otherwise the exception from
// the constructor passes through.
std::unique_ptr<SyncStore> openPostgresStore(const std::string& conninfo) {
    return std::make_unique<PostgresStore>(conninfo);
}

} // namespace zf::server
