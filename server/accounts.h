#pragma once
// Account and user operations shared by the command line and the web page.
#include "syncstore.h"

#include <string>

namespace zf::server {

// German reason why a name cannot be a user name, or empty.
std::string checkUserName(const std::string& name);
std::string checkPassword(const std::string& password);

// A new account with a fresh access key; returns the key.
std::string createAccount(SyncStore& store);

enum class UserChange { Done, NoAccount, BadName, Exists, Missing };
UserChange addUser(SyncStore& store, const std::string& key, const std::string& name,
                   const std::string& password, int hashIterations);
// A new password for an existing user; the user's web sessions end.
UserChange changePassword(SyncStore& store, const std::string& key, const std::string& name,
                          const std::string& password, int hashIterations);
UserChange removeUser(SyncStore& store, const std::string& key, const std::string& name);

// A stored entry the program could not read, and why.
struct UnreadableEntry {
    StoredEntry entry;
    std::string reason;
};
struct EntryCheck {
    bool noAccount = false;
    std::size_t checked = 0;
    std::vector<UnreadableEntry> unreadable;
    std::size_t removed = 0;
};
// The account's stored entries by the rules a commit must meet; with `remove` the unreadable ones go.
EntryCheck checkEntries(SyncStore& store, const std::string& key, bool remove);

inline bool isReadOnlyUser(const std::string& name) { return name.rfind("R_", 0) == 0; }
inline bool isAdminUser(const std::string& name) { return name.rfind("A_", 0) == 0; }

} // namespace zf::server
