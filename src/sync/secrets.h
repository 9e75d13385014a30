#pragma once
// The account password, the data password and the proxy password at rest: in the desktop's secret store
// where one answers, else enciphered in the settings file's values under pass phrases of that file. Entries
// in the secret store are keyed by the settings file's path and the access key, so that two data directories
// never share them.
#include "storage/settings.h"

#include <QString>

#include <memory>
#include <optional>

namespace zf {

class Session;

// A store of secrets by key. read: nullopt when the store did not answer or holds nothing under the key.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    // False when the store did not take the secret.
    virtual bool write(const QString& key, const QString& secret) = 0;
    virtual void remove(const QString& key) = 0;
};

// The Secret Service through QtKeychain. Each call waits for the answer (a few seconds at most); without a
// session bus, or with ZEITFALTER_KEYRING=off in the environment, it answers nothing at once.
std::unique_ptr<SecretBackend> makeKeychainBackend();

enum class SecretKind { Account, Data, Proxy };

// The stored value of a password kept in the secret store instead of the file: it is no hex text, so it
// can never be mistaken for an enciphered password.
inline QString keyringMarker() { return QStringLiteral("Schlüsselbund"); }

QString secretKey(const QString& settingsPath, const QString& accessKey, SecretKind kind);

class SecretStore {
public:
    // `backend` may be null: the settings file alone.
    SecretStore(SecretBackend* backend, QString settingsPath);

    // The passwords in clear, as far as they are set.
    Passwords load(const Form3Settings& s) const;
    // Stores a typed password: into the secret store when it takes it (the file then holds the marker),
    // else enciphered under its pass phrase into the file's value; a pass phrase every installation shares
    // is replaced by one of this file first. An empty text clears the password.
    void store(Form3Settings& s, SecretKind kind, const QString& clear) const;

private:
    SecretBackend* backend_;
    QString settingsPath_;
};

// The stored value of a kind and its pass phrase.
QString& storedValue(Form3Settings& s, SecretKind kind);
const QString& passPhraseOf(const Form3Settings& s, SecretKind kind);

// A pass phrase of one settings file: 128 bits of the system's cryptographic random source, in hex.
QString newPassPhrase();
// True when the file holds a password (not the secret store's marker) under a pass phrase every installation
// shares: the shipped default, or none at all (settings restored from a backup).
bool sealedUnderSharedPhrase(const Form3Settings& s);
// Replaces each shared pass phrase by a new one and seals the passwords held under it anew: deciphered with
// the old phrase, enciphered with the new. True when `s` changed.
bool adoptOwnPassPhrases(Form3Settings& s);

// The passwords of the session's settings for the synchronisation. Passwords still sealed under a shared
// pass phrase are sealed anew under phrases of this file first and the settings file is written; the
// session's record follows only when that write succeeded, so that record and file always match.
Passwords loadPasswords(Session& session, SecretBackend* backend);

} // namespace zf
