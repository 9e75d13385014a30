/*
 * Checks names and passwords, then makes account and user changes in the SyncStore. Each function
 * that takes an access key first looks up its account, and the store calls after that use the
 * account's id, not the key. User changes give their outcome as a UserChange value; the two check
 * functions give a German text, where an empty string means accepted. Passwords are hashed here,
 * so the store gets only the hash.
 */
#include "accounts.h"

#include "credentials.h"

namespace zf::server {

std::string checkUserName(const std::string& name) {
    if (name.empty()) return "Bitte einen Benutzernamen angeben.";
    if (name.size() > 64) return "Der Benutzername ist zu lang (höchstens 64 Zeichen).";
    // As unsigned char the bytes of UTF-8 letters such as ü are 0x80 and up and pass; as signed
    // char they would be negative and count as control characters.
    for (unsigned char c : name) {
        // ":" would end the name in the Basic authentication header.
        if (c < 0x20 || c == 0x7F || c == ':')
            return "Der Benutzername darf keinen Doppelpunkt und keine Steuerzeichen enthalten.";
    }
    return {};
}

std::string checkPassword(const std::string& password) {
    if (password.size() < 8) return "Das Passwort muss mindestens 8 Zeichen lang sein.";
    if (password.size() > 1024) return "Das Passwort ist zu lang.";
    for (unsigned char c : password) {
        if (c < 0x20 || c == 0x7F) return "Das Passwort darf keine Steuerzeichen enthalten.";
    }
    return {};
}

std::string createAccount(SyncStore& store) {
    for (;;) {
        std::string key = newAccessKey();
        // A refused key is dropped and a fresh one drawn, so the key returned is one the store has
        // taken.
        if (store.insertAccount(key)) return key;
    }
}

UserChange addUser(SyncStore& store, const std::string& key, const std::string& name,
                   const std::string& password, int hashIterations) {
    auto account = store.account(key);
    if (!account) return UserChange::NoAccount;
    // BadName stands for a refused password too; nothing is hashed until both texts pass.
    if (!checkUserName(name).empty() || !checkPassword(password).empty()) return UserChange::BadName;
    return store.addUser(account->id, name, hashPassword(password, hashIterations)) ? UserChange::Done
                                                                                    : UserChange::Exists;
}

UserChange changePassword(SyncStore& store, const std::string& key, const std::string& name,
                          const std::string& password, int hashIterations) {
    auto account = store.account(key);
    if (!account) return UserChange::NoAccount;
    if (!checkPassword(password).empty()) return UserChange::BadName;
    return store.setPasswordHash(account->id, name, hashPassword(password, hashIterations))
               ? UserChange::Done
               : UserChange::Missing;
}

UserChange removeUser(SyncStore& store, const std::string& key, const std::string& name) {
    auto account = store.account(key);
    if (!account) return UserChange::NoAccount;
    return store.removeUser(account->id, name) ? UserChange::Done : UserChange::Missing;
}

EntryCheck checkEntries(SyncStore& store, const std::string& key, bool remove) {
    EntryCheck out;
    auto account = store.account(key);
    if (!account) {
        out.noAccount = true;
        return out;
    }
    for (auto& e : store.allEntries(account->id)) {
        ++out.checked;
        if (std::string reason = storedEntryProblem(e.json); !reason.empty())
            out.unreadable.push_back({std::move(e), std::move(reason)});
    }
    if (remove && !out.unreadable.empty()) {
        std::vector<StoredEntry> doomed;
        // Copies, because the caller still gets the unreadable entries in the report after their
        // removal.
        for (const auto& u : out.unreadable) doomed.push_back(u.entry);
        out.removed = store.removeEntries(account->id, doomed);
    }
    return out;
}

} // namespace zf::server
