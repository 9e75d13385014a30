#pragma once
// What the server keeps: accounts with their revision counter and data-password hash, users, and the
// entries as the clients sent them (texts enciphered; the server never reads them).
#include "protocol.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zf::server {

struct Account {
    std::int64_t id = 0;
    std::string key;
    std::int64_t revision = 0;
    std::string pwh; // empty until the first commit fixes it
};

struct UserRecord {
    std::string name;
    std::string passwordHash;
};

struct StoredEntry {
    std::string tuid;
    std::int64_t revision = 0;
    std::string json;
};

struct CommitResult {
    bool pwhMismatch = false;
    // Entry objects of the answer: conflict records first, then everything above the client's mark in
    // revision order (the accepted entries among them).
    std::vector<std::string> answer;
    std::size_t accepted = 0;
    std::size_t conflicts = 0;
    // Too many entries changed by others to answer them with the accepted ones: nothing was stored and
    // the answer is the oldest of those changes, so that the client catches up first and commits again.
    bool catchUp = false;
    std::int64_t revision = 0; // the account's counter afterwards
};

// A failure of the database itself (connection lost, disk full); the server answers 500.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The steps of one commit inside the backend's transaction; runCommit drives them the same way on every
// backend.
class CommitTxn {
public:
    virtual ~CommitTxn() = default;
    // Locks the account's row until the transaction ends; returns the counter and the pwh.
    virtual std::pair<std::int64_t, std::string> lockAccount() = 0;
    virtual std::vector<std::pair<std::string, std::int64_t>>
    revisionsOf(const std::vector<std::string>& tuids) = 0;
    virtual std::int64_t countAbove(std::int64_t revision) = 0;
    virtual std::optional<std::string> dataOf(const std::string& tuid) = 0;
    virtual void write(const std::vector<StoredEntry>& entries) = 0;
    virtual void setAccount(std::int64_t revision, const std::string& pwh) = 0;
    virtual std::vector<std::string> dataAbove(std::int64_t revision, std::size_t limit) = 0;
};

CommitResult runCommit(CommitTxn& txn, const std::string& pwh, std::int64_t mark,
                       const std::vector<IncomingEntry>& batch, std::size_t answerLimit);

class SyncStore {
public:
    virtual ~SyncStore() = default;

    virtual bool ping() = 0;
    virtual std::optional<Account> account(const std::string& key) = 0;
    // False when the key is taken.
    virtual bool insertAccount(const std::string& key) = 0;
    virtual std::vector<UserRecord> users(std::int64_t accountId) = 0;
    virtual std::optional<std::string> passwordHash(std::int64_t accountId, const std::string& name) = 0;
    // False when the user exists.
    virtual bool addUser(std::int64_t accountId, const std::string& name, const std::string& hash) = 0;
    virtual bool removeUser(std::int64_t accountId, const std::string& name) = 0;
    // One transaction: the pwh check, the new revisions and the answer.
    virtual CommitResult commit(std::int64_t accountId, const std::string& pwh, std::int64_t mark,
                                const std::vector<IncomingEntry>& batch, std::size_t answerLimit) = 0;
    // Entry objects above the revision, in revision order.
    virtual std::vector<std::string> entriesAbove(std::int64_t accountId, std::int64_t revision,
                                                  std::size_t limit) = 0;
    // The stored revision of one entry; nullopt when the account holds none of that identifier.
    virtual std::optional<std::int64_t> revisionOf(std::int64_t accountId, const std::string& tuid) = 0;
    // A random value created once per database, shared by every server process on it (signs the web
    // page's login and form tokens).
    virtual std::string secret() = 0;
};

// "sqlite:FILE" or "postgresql://..." (also "postgres://..."); throws StoreError with a message.
std::unique_ptr<SyncStore> openStore(const std::string& spec);

std::unique_ptr<SyncStore> openSqliteStore(const std::string& file);
std::unique_ptr<SyncStore> openPostgresStore(const std::string& conninfo);

} // namespace zf::server
