/*
 * Turns passwords into stored values and back. A stored value is empty, the keyring marker or
 * enciphered hex text: storing picks the form, and loading tells them apart in that order. Both
 * sides build the keyring key from the settings path, the server URL and the kind of password, so
 * after a change of path or URL the marker leads to a different entry.
 */
#include "sync/secrets.h"

#include "sync/cipher.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace zf {

namespace {

const QString kService = QStringLiteral("Zeitfalter");

class KeychainBackend final : public SecretBackend {
public:
    std::optional<QString> read(const QString& key) override {
        if (!usable()) return std::nullopt;
        QKeychain::ReadPasswordJob job(kService);
        // The job lives on the stack, so it must not delete itself once it has finished.
        job.setAutoDelete(false);
        job.setKey(key);
        if (!run(job) || job.error() != QKeychain::NoError) return std::nullopt;
        return job.textData();
    }
    bool write(const QString& key, const QString& secret) override {
        if (!usable()) return false;
        QKeychain::WritePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        job.setTextData(secret);
        return run(job) && job.error() == QKeychain::NoError;
    }
    void remove(const QString& key) override {
        if (!usable()) return;
        QKeychain::DeletePasswordJob job(kService);
        job.setAutoDelete(false);
        job.setKey(key);
        run(job);
    }

private:
    static bool usable() {
        if (qEnvironmentVariable("ZEITFALTER_KEYRING").compare(QLatin1String("off"), Qt::CaseInsensitive) ==
            0)
            return false;
        return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    }
    // A secret store that hangs must not hold the program: its answer is awaited for a few seconds.
    static bool run(QKeychain::Job& job) {
        QEventLoop loop;
        bool done = false;
        // With the loop as context object the connection ends when the loop does, so a late answer
        // cannot touch the locals of a finished call.
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        job.start();
        // If the job finished inside start(), the quit came before the loop ran and had no effect;
        // exec() would then wait out the full five seconds.
        if (!done) loop.exec();
        return done;
    }
};

// These texts become part of the keyring key; changing one would cut off the entries already
// written under it.
const char* kindName(SecretKind k) {
    switch (k) {
    case SecretKind::Account: return "Benutzerpasswort";
    case SecretKind::Data: return "Datenpasswort";
    case SecretKind::Proxy: return "Proxypasswort";
    }
    return "";
}

} // namespace

std::unique_ptr<SecretBackend> makeKeychainBackend() { return std::make_unique<KeychainBackend>(); }

// Gives for instance "/d/settings|url|Datenpasswort". The path is made absolute so that the same
// relative name in two directories yields two keys.
QString secretKey(const QString& settingsPath, const QString& accessKey, SecretKind kind) {
    return QFileInfo(settingsPath).absoluteFilePath() + u'|' + accessKey + u'|' +
           QLatin1String(kindName(kind));
}

QString& storedValue(Form3Settings& s, SecretKind kind) {
    switch (kind) {
    case SecretKind::Account: return s.Benutzerpasswort_Hint;
    case SecretKind::Data: return s.Datenpasswort_Hint;
    case SecretKind::Proxy: break;
    }
    return s.ProxyPasswort_Text;
}

// The proxy password shares the account's pass phrase; only the data password has its own.
const QString& passPhraseOf(const Form3Settings& s, SecretKind kind) {
    return kind == SecretKind::Data ? s.SyncDatenPassphrase_Text : s.SyncKontoPassphrase_Text;
}

SecretStore::SecretStore(SecretBackend* backend, QString settingsPath)
    : backend_(backend), settingsPath_(std::move(settingsPath)) {}

Passwords SecretStore::load(const Form3Settings& s) const {
    // storedValue hands out a writable reference, so it needs a copy of the const settings.
    Form3Settings copy = s;
    auto one = [&](SecretKind kind) -> std::optional<QString> {
        const QString& stored = storedValue(copy, kind);
        if (stored.isEmpty()) return std::nullopt;
        if (stored == keyringMarker()) {
            if (!backend_) return std::nullopt;
            return backend_->read(secretKey(settingsPath_, s.ServerURL_Text, kind));
        }
        return openPasswordHex(stored, passPhraseOf(s, kind));
    };
    Passwords p;
    p.account = one(SecretKind::Account);
    p.data = one(SecretKind::Data);
    p.proxy = one(SecretKind::Proxy);
    return p;
}

void SecretStore::store(Form3Settings& s, SecretKind kind, const QString& clear) const {
    QString& stored = storedValue(s, kind);
    const QString key = secretKey(settingsPath_, s.ServerURL_Text, kind);
    if (clear.isEmpty()) {
        // Must come before the clearing: the marker is what tells that the keyring holds an entry.
        if (backend_ && stored == keyringMarker()) backend_->remove(key);
        stored.clear();
        return;
    }
    if (backend_ && backend_->write(key, clear)) {
        stored = keyringMarker();
        return;
    }
    // Reached without a backend or when it did not take the secret. Loading needs the same pass
    // phrase again.
    stored = sealPasswordHex(clear, passPhraseOf(s, kind), s.SyncCipherSalt_Text);
}

} // namespace zf
