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

inline bool isReadOnlyUser(const std::string& name) { return name.rfind("R_", 0) == 0; }
inline bool isAdminUser(const std::string& name) { return name.rfind("A_", 0) == 0; }

} // namespace zf::server
