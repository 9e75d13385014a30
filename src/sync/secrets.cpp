/*
 * Keeps the account, data and proxy passwords in the desktop's secret store through QtKeychain,
 * or, where that does not work, enciphered in the settings themselves. The settings field of each
 * password tells which: empty for none, a marker for the secret store, else the sealed text in
 * hex. Loading follows that field, and storing sets it anew. Sealed texts depend on a pass phrase
 * in the same settings, so a phrase and the values under it have to change together; on loading,
 * phrases still empty or at their default are replaced first if they seal something.
 */
#include "sync/secrets.h"

#include "session/session.h"
#include "storage/hextext.h"
#include "storage/ini.h"
#include "sync/cipher.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <array>
#include <vector>

#include <qt6keychain/keychain.h>

namespace zf {

namespace {

const QString kService = QStringLiteral("Zeitfalter");

// Makes the asynchronous QtKeychain jobs look synchronous. An unusable store, a timeout and a job
// error all end alike, as nullopt or false; a failed removal goes unreported.
class KeychainBackend final : public SecretBackend {
public:
    std::optional<QString> read(const QString& key) override {
        if (!usable()) return std::nullopt;
        QKeychain::ReadPasswordJob job(kService);
        // The job lives on the stack and its error and text are read after it has finished, so it
        // must not delete itself.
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
        // ZEITFALTER_KEYRING=off, in any letter case, turns the secret store off; without a
        // session bus address it is not tried either.
        if (qEnvironmentVariable("ZEITFALTER_KEYRING").compare(QLatin1String("off"), Qt::CaseInsensitive) ==
            0)
            return false;
        return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    }
    // A secret store that hangs must not hold the program: its answer is awaited for a few seconds.
    static bool run(QKeychain::Job& job) {
        QEventLoop loop;
        bool done = false;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            done = true;
            loop.quit();
        });
        // With the loop as context object, the timer is dropped when the loop goes out of scope.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        job.start();
        // A job that finished within start() has already called quit(), which has no effect on a
        // loop not yet running; entering it then would wait out the full 5 seconds.
        if (!done) loop.exec();
        return done;
    }
};

// These names are part of the keys in the secret store: changing one makes the passwords already
// stored under it unfindable.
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

// For example "/home/u/a.ini|K1|Datenpasswort". The absolute path keeps several settings files
// apart, so a moved file or another access key leads to a different entry.
QString secretKey(const QString& settingsPath, const QString& accessKey, SecretKind kind) {
    return QFileInfo(settingsPath).absoluteFilePath() + u'|' + accessKey + u'|' +
           QLatin1String(kindName(kind));
}

// Returns a reference into the settings passed in, so writing to it changes them.
QString& storedValue(Form3Settings& s, SecretKind kind) {
    switch (kind) {
    case SecretKind::Account: return s.Benutzerpasswort_Hint;
    case SecretKind::Data: return s.Datenpasswort_Hint;
    case SecretKind::Proxy: break;
    }
    return s.ProxyPasswort_Text;
}

// Account and proxy share one phrase; this must agree with the grouping in phraseGroups.
const QString& passPhraseOf(const Form3Settings& s, SecretKind kind) {
    return kind == SecretKind::Data ? s.SyncDatenPassphrase_Text : s.SyncKontoPassphrase_Text;
}

SecretStore::SecretStore(SecretBackend* backend, QString settingsPath)
    : backend_(backend), settingsPath_(std::move(settingsPath)) {}

Passwords SecretStore::load(const Form3Settings& s) const {
    // storedValue needs settings it may change; the copy lets a const method use it.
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
        // The entry is removed only if the field says that the secret store holds it.
        if (backend_ && stored == keyringMarker()) backend_->remove(key);
        stored.clear();
        return;
    }
    if (backend_ && backend_->write(key, clear)) {
        stored = keyringMarker();
        return;
    }
    // Has to come before sealing, since it may replace the very phrase that passPhraseOf returns
    // next.
    adoptOwnPassPhrases(s);
    stored = sealPasswordHex(clear, passPhraseOf(s, kind), s.SyncCipherSalt_Text);
}

QString newPassPhrase() {
    std::array<quint32, 4> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    QString hex;
    // Padding to 8 digits keeps the length at 32: 0x1f becomes "0000001f".
    for (quint32 b : bits) hex += QStringLiteral("%1").arg(b, 8, 16, QChar(u'0'));
    return hex;
}

namespace {

// The values each pass phrase guards, the phrase and its shipped default.
struct PhraseGroup {
    QString* phrase;
    QString shipped;
    std::vector<QString*> values;
};

// The groups point into the given settings and must not outlive them.
std::array<PhraseGroup, 2> phraseGroups(Form3Settings& s) {
    const Form3Settings defaults;
    return {
        PhraseGroup{&s.SyncKontoPassphrase_Text,
                    defaults.SyncKontoPassphrase_Text,
                    {&s.Benutzerpasswort_Hint, &s.ProxyPasswort_Text}},
        PhraseGroup{&s.SyncDatenPassphrase_Text, defaults.SyncDatenPassphrase_Text, {&s.Datenpasswort_Hint}}};
}

bool shared(const PhraseGroup& g) { return g.phrase->isEmpty() || *g.phrase == g.shipped; }

// A value sealed into the file. The secret store's marker, and a value too short to be a sealed text (it
// opens to nothing under any phrase), are left as they are.
bool sealedInFile(const QString& value) {
    return !value.isEmpty() && value != keyringMarker() &&
           HexStringToStr(QStringView(value)).size() >= kSealedHeaderUnits;
}

} // namespace

// A shared phrase that seals nothing does not count, so settings without sealed passwords cause no
// rewrite on loading.
bool sealedUnderSharedPhrase(const Form3Settings& s) {
    Form3Settings copy = s;
    for (const PhraseGroup& g : phraseGroups(copy))
        if (shared(g) &&
            std::any_of(g.values.begin(), g.values.end(), [](QString* v) { return sealedInFile(*v); }))
            return true;
    return false;
}

// Each value is opened with the old phrase before that phrase is overwritten; the other way round
// it would be lost. Groups that already have their own phrase stay untouched.
bool adoptOwnPassPhrases(Form3Settings& s) {
    bool changed = false;
    for (const PhraseGroup& g : phraseGroups(s)) {
        if (!shared(g)) continue;
        const QString fresh = newPassPhrase();
        for (QString* v : g.values)
            if (sealedInFile(*v))
                *v = sealPasswordHex(openPasswordHex(*v, *g.phrase), fresh, s.SyncCipherSalt_Text);
        *g.phrase = fresh;
        changed = true;
    }
    return changed;
}

Passwords loadPasswords(Session& session, SecretBackend* backend) {
    const SecretStore secrets(backend, session.settingsStore().path());
    Form3Settings& current = session.settings().Form3;
    if (!sealedUnderSharedPhrase(current)) return secrets.load(current);
    // The new phrases are tried on a copy, and the session takes it over only once the file is
    // written.
    Form3Settings next = current;
    adoptOwnPassPhrases(next);
    // The phrases and the values they seal are written together: a file holding one without the other
    // would open to nothing.
    SettingsRecord written;
    // Only a carrier for getSetting: its other fields hold defaults, and just the keys from
    // storedSecretKeys reach the file.
    written.Form3 = next;
    const Status st = session.settingsStore().file().change([&](IniDocument& d) {
        for (const QString& key : storedSecretKeys())
            if (const auto text = getSetting(written, QStringLiteral("Form3"), key); text.ok())
                d.setValue(QStringLiteral("Form3"), key, *text);
    });
    // A file that cannot be written keeps the shared phrases; they still open the passwords.
    if (st) current = next;
    return secrets.load(current);
}

} // namespace zf
