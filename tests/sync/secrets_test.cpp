/*
 * Checks how SecretStore keeps the account, data and proxy passwords: in a SecretBackend when one
 * answers, otherwise enciphered in the settings file itself. The tests fill a settings record
 * through store(), which leaves a marker or a sealed value in its fields, write the record to
 * disk, and load the passwords again from the file or the backend. One fixture supplies a
 * temporary folder with a single settings path. A second one builds on it, seals values by hand
 * under the shipped pass phrases and opens a whole Session on that folder, so that loadPasswords()
 * has to move them to new phrases. The access key is set before the three passwords are stored or
 * looked up through a backend, because secretKey() takes it together with the settings path.
 */
#include "sync/secrets.h"

#include "session/session.h"
#include "storage/hextext.h"
#include "storage/ini.h"
#include "storage/settings.h"
#include "sync/cipher.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace zf;

namespace {

// A secret store in memory; `answers` false is a desktop without one.
class MemoryBackend final : public SecretBackend {
public:
    bool answers = true;
    // Keyed by the text that secretKey() builds. Tests read the size to see how many passwords
    // went to the backend and whether a cleared one left it.
    QHash<QString, QString> items;
    std::optional<QString> read(const QString& key) override {
        if (!answers || !items.contains(key)) return std::nullopt;
        return items.value(key);
    }
    // A refusal stores nothing and is told by the return value, so the caller can keep the secret
    // elsewhere.
    bool write(const QString& key, const QString& secret) override {
        if (!answers) return false;
        items.insert(key, secret);
        return true;
    }
    // Works whatever `answers` says, and a key that is not there is simply ignored.
    void remove(const QString& key) override { items.remove(key); }
};

// The three texts differ from one another, so a password that lands in the wrong field fails its
// comparison.
const QString kAccount = QStringLiteral("Konto-Geheimnis-1");
const QString kData = QStringLiteral("Daten-Geheimnis-2");
const QString kProxy = QStringLiteral("Proxy-Geheimnis-3");

class SecretsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // The path matters beyond the file it names: it is part of the key under which a backend holds
    // the secrets.
    QString settingsPath() const { return tmp.path() + QStringLiteral("/settings41.ini"); }
    // A file that cannot be opened fails the test but does not end it; the caller then goes on
    // with empty bytes.
    QByteArray fileBytes() const {
        QFile f(settingsPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // store() changes only the record and, where one answers, the backend; the file comes into
    // being with writeAll(). A failed ASSERT here leaves this helper, not the test that called it.
    void storeAll(SecretStore& secrets, SettingsRecord& rec) {
        rec.Form3.ServerURL_Text = QStringLiteral("KEY1");
        secrets.store(rec.Form3, SecretKind::Account, kAccount);
        secrets.store(rec.Form3, SecretKind::Data, kData);
        secrets.store(rec.Form3, SecretKind::Proxy, kProxy);
        SettingsStore store(settingsPath());
        ASSERT_TRUE(store.writeAll(rec).ok());
    }
    // Looks for each password as UTF-8, as the hex digits of its UTF-8 bytes and in the settings'
    // own hex form, since a value that is merely encoded would still be readable. Needs the file
    // that storeAll() wrote.
    void expectNoClearPassword() {
        const QByteArray bytes = fileBytes();
        for (const QString& p : {kAccount, kData, kProxy}) {
            EXPECT_FALSE(bytes.contains(p.toUtf8())) << p.toStdString();
            EXPECT_FALSE(bytes.contains(p.toUtf8().toHex())) << p.toStdString();
            // Nor in the hex form the store uses for texts.
            EXPECT_FALSE(bytes.contains(StrToHexString(p).toLatin1())) << p.toStdString();
        }
        // The word struct is needed because stat is also the name of the function called below.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(settingsPath()).constData(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: 0600 lets the owner read
        // and write and nobody else do anything.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
};

TEST_F(SecretsTest, WithoutSecretStoreTheFileHoldsThemEnciphered) {
    MemoryBackend backend;
    backend.answers = false;
    SecretStore secrets(&backend, settingsPath());
    SettingsRecord rec;
    storeAll(secrets, rec);
    // Neither empty nor the marker: the field must carry the sealed password itself, as there is
    // no other place for it.
    EXPECT_FALSE(rec.Form3.Benutzerpasswort_Hint.isEmpty());
    EXPECT_NE(rec.Form3.Benutzerpasswort_Hint, keyringMarker());
    expectNoClearPassword();

    // Read back from the file alone.
    SettingsRecord again;
    SettingsStore store(settingsPath());
    ASSERT_TRUE(store.readAll(again).ok());
    const Passwords p = SecretStore(nullptr, settingsPath()).load(again.Form3);
    EXPECT_EQ(p.account, kAccount);
    EXPECT_EQ(p.data, kData);
    EXPECT_EQ(p.proxy, kProxy);
}

TEST_F(SecretsTest, WithSecretStoreTheFileHoldsOnlyTheMarker) {
    MemoryBackend backend;
    SecretStore secrets(&backend, settingsPath());
    SettingsRecord rec;
    storeAll(secrets, rec);
    EXPECT_EQ(rec.Form3.Benutzerpasswort_Hint, keyringMarker());
    EXPECT_EQ(rec.Form3.Datenpasswort_Hint, keyringMarker());
    EXPECT_EQ(rec.Form3.ProxyPasswort_Text, keyringMarker());
    // One entry for each kind, so the kinds do not overwrite one another under the same access
    // key.
    EXPECT_EQ(backend.items.size(), 3);
    expectNoClearPassword();
    const Passwords p = secrets.load(rec.Form3);
    EXPECT_EQ(p.account, kAccount);
    EXPECT_EQ(p.data, kData);

    // Another data directory's settings file never sees these entries.
    SecretStore other(&backend, tmp.path() + QStringLiteral("/anderer/settings41.ini"));
    // The record still carries the marker, but the other path gives another key and the lookup
    // finds nothing. The account is then unset; the marker text must not be handed out as a
    // password.
    EXPECT_FALSE(other.load(rec.Form3).account);
    // Clearing a password removes it from the store.
    secrets.store(rec.Form3, SecretKind::Account, QString());
    // Storing an empty text means clearing: the field loses its marker and the backend goes from
    // three entries to two.
    EXPECT_TRUE(rec.Form3.Benutzerpasswort_Hint.isEmpty());
    EXPECT_EQ(backend.items.size(), 2);
}

TEST_F(SecretsTest, FilesWithEncipheredValuesStayReadable) {
    SettingsRecord rec;
    rec.Form3.ServerURL_Text = QStringLiteral("KEY1");
    SecretStore(nullptr, settingsPath()).store(rec.Form3, SecretKind::Data, kData);
    // A secret store that appears later does not hide the value the file holds.
    MemoryBackend backend;
    // The backend is empty here. What the field holds decides where the password comes from, so a
    // sealed value is opened even though a backend answers.
    EXPECT_EQ(SecretStore(&backend, settingsPath()).load(rec.Form3).data, kData);
    // Never stored, so it is unset.
    EXPECT_FALSE(SecretStore(&backend, settingsPath()).load(rec.Form3).account);
}

// The pass phrases every installation was shipped with.
const QString kShippedAccountPhrase = QStringLiteral("4718290365");
// Covers the data password alone; the proxy password shares the account's phrase, which is why the
// tests below open it with that one.
const QString kShippedDataPhrase = QStringLiteral("8302917456");

// A phrase counts as the file's own when it is 32 lowercase hex digits. The shipped ones have ten
// digits and would fail the pattern anyway; the comparisons name them outright.
bool ownPhrase(const QString& phrase) {
    return phrase != kShippedAccountPhrase && phrase != kShippedDataPhrase &&
           QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(phrase).hasMatch();
}

TEST_F(SecretsTest, PasswordsAreSealedUnderPassPhrasesOfTheirOwnFile) {
    struct Case {
        const char* what;
        QString accountPhrase, dataPhrase;
    } cases[] = {
        {"shipped pass phrases", kShippedAccountPhrase, kShippedDataPhrase},
        {"none, as after a restore", QString(), QString()},
    };
    // Gathers 2 cases x 2 rounds x 2 phrases = 8 phrases for the comparison at the end.
    QStringList phrases;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rounds write to the same path with a fresh record, so phrases derived from the path
        // or from the passwords would repeat and be noticed.
        for (int installation = 0; installation < 2; ++installation) {
            SettingsRecord rec;
            rec.Form3.SyncKontoPassphrase_Text = c.accountPhrase;
            rec.Form3.SyncDatenPassphrase_Text = c.dataPhrase;
            SecretStore secrets(nullptr, settingsPath());
            storeAll(secrets, rec);
            const Form3Settings& f = rec.Form3;
            EXPECT_TRUE(ownPhrase(f.SyncKontoPassphrase_Text)) << f.SyncKontoPassphrase_Text.toStdString();
            EXPECT_TRUE(ownPhrase(f.SyncDatenPassphrase_Text)) << f.SyncDatenPassphrase_Text.toStdString();
            phrases << f.SyncKontoPassphrase_Text << f.SyncDatenPassphrase_Text;
            // The values no longer open under the phrases every installation knows.
            EXPECT_NE(openPasswordHex(f.Benutzerpasswort_Hint, kShippedAccountPhrase), kAccount);
            EXPECT_NE(openPasswordHex(f.Datenpasswort_Hint, kShippedDataPhrase), kData);
            EXPECT_NE(openPasswordHex(f.ProxyPasswort_Text, kShippedAccountPhrase), kProxy);
            // The file alone opens them.
            SettingsRecord again;
            ASSERT_TRUE(SettingsStore(settingsPath()).readAll(again).ok());
            // The phrases have to travel in the file with the values they seal, or nothing could
            // be opened after a restart.
            EXPECT_EQ(again.Form3.SyncKontoPassphrase_Text, f.SyncKontoPassphrase_Text);
            const Passwords p = SecretStore(nullptr, settingsPath()).load(again.Form3);
            EXPECT_EQ(p.account, kAccount);
            EXPECT_EQ(p.data, kData);
            EXPECT_EQ(p.proxy, kProxy);
        }
    }
    // Drawn anew for every file.
    EXPECT_EQ(QSet<QString>(phrases.begin(), phrases.end()).size(), phrases.size());
}

TEST_F(SecretsTest, AnOwnPassPhraseStaysAndKeepsTheOtherPasswordsReadable) {
    SettingsRecord rec;
    SecretStore secrets(nullptr, settingsPath());
    secrets.store(rec.Form3, SecretKind::Account, kAccount);
    // A copy, not a reference, as the following calls change the record. The first store() must
    // already have settled both phrases, the data one too, although no data password exists yet.
    const Form3Settings first = rec.Form3;
    secrets.store(rec.Form3, SecretKind::Proxy, kProxy);
    secrets.store(rec.Form3, SecretKind::Data, kData);
    EXPECT_EQ(rec.Form3.SyncKontoPassphrase_Text, first.SyncKontoPassphrase_Text);
    EXPECT_EQ(rec.Form3.SyncDatenPassphrase_Text, first.SyncDatenPassphrase_Text);
    // The sealed account value stays the same text: storing another kind neither draws new phrases
    // nor seals it again.
    EXPECT_EQ(rec.Form3.Benutzerpasswort_Hint, first.Benutzerpasswort_Hint);
    const Passwords p = secrets.load(rec.Form3);
    EXPECT_EQ(p.account, kAccount);
    EXPECT_EQ(p.data, kData);
    EXPECT_EQ(p.proxy, kProxy);
}

// A data folder as an earlier version left it: the passwords sealed under the shipped pass phrases.
class SharedPhraseFolder : public SecretsTest {
protected:
    // The folder of settingsPath(), so the session works on the very file that writeSettings()
    // made.
    QString dataDir() const { return tmp.path() + QStringLiteral("/"); }
    // Starts from the default settings and replaces the whole file, so nothing of an earlier case
    // remains in it.
    void writeSettings(const std::function<void(IniDocument&)>& edit) {
        IniDocument doc = IniDocument::parse(settingsDefText());
        edit(doc);
        IniFile file(settingsPath());
        ASSERT_TRUE(file.replace(doc).ok());
    }
    // Seals directly instead of through SecretStore, whose store() would replace the shipped
    // phrases with new ones.
    static void sealOld(IniDocument& d, const QString& key, const QString& clear, const QString& phrase) {
        d.setValue(QStringLiteral("Form3"), key, sealPasswordHex(clear, phrase, QStringLiteral("PelkTuvM")));
    }
    Result<SessionOpened> open(Session& session) {
        SessionOptions o;
        o.dataDir = dataDir();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        return session.open(o);
    }
    // Opens the file anew at each call and so shows what is on disk, not what a session holds in
    // memory. A failed read gives nullopt.
    std::optional<QString> stored(const char* key) {
        IniFile file(settingsPath());
        auto v = file.read(QStringLiteral("Form3"), QString::fromLatin1(key));
        return v.ok() ? *v : std::nullopt;
    }
};

TEST_F(SharedPhraseFolder, PasswordsMoveToPassPhrasesOfTheirOwnAtFirstUse) {
    struct Case {
        const char* what;
        bool phraseKeysWritten; // older files may lack them: the shipped ones count
    } cases[] = {{"pass phrases in the file", true}, {"no pass phrases in the file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeSettings([&](IniDocument& d) {
            d.setValue("Form3", "ServerURL_Text", "KEY1");
            sealOld(d, "Benutzerpasswort_Hint", kAccount, kShippedAccountPhrase);
            sealOld(d, "Datenpasswort_Hint", kData, kShippedDataPhrase);
            sealOld(d, "ProxyPasswort_Text", kProxy, kShippedAccountPhrase);
            // The edit sets no phrases itself: the first case keeps what the default settings
            // bring, the second takes the keys out.
            if (!c.phraseKeysWritten) {
                d.removeKey("Form3", "SyncKontoPassphrase_Text");
                d.removeKey("Form3", "SyncDatenPassphrase_Text");
            }
        });
        const auto oldAccountValue = stored("Benutzerpasswort_Hint");
        Session session;
        ASSERT_TRUE(open(session).ok());
        // Read with the shipped phrases, handed over in clear.
        const Passwords p = loadPasswords(session, nullptr);
        EXPECT_EQ(p.account, kAccount);
        EXPECT_EQ(p.data, kData);
        EXPECT_EQ(p.proxy, kProxy);
        // Sealed anew under phrases of this file, in the file and in the session alike.
        const auto accountPhrase = stored("SyncKontoPassphrase_Text");
        const auto dataPhrase = stored("SyncDatenPassphrase_Text");
        ASSERT_TRUE(accountPhrase && dataPhrase);
        EXPECT_TRUE(ownPhrase(*accountPhrase)) << accountPhrase->toStdString();
        EXPECT_TRUE(ownPhrase(*dataPhrase)) << dataPhrase->toStdString();
        EXPECT_NE(stored("Benutzerpasswort_Hint"), oldAccountValue);
        // A missing value becomes an empty text here and fails the comparison.
        EXPECT_EQ(openPasswordHex(stored("Datenpasswort_Hint").value_or(QString()), *dataPhrase), kData);
        EXPECT_EQ(openPasswordHex(stored("ProxyPasswort_Text").value_or(QString()), *accountPhrase), kProxy);
        EXPECT_EQ(session.settings().Form3.SyncKontoPassphrase_Text, *accountPhrase);
        // Phrase and sealed value belong together, so the session must hold the same pair as the
        // file; a mix of old and new would not open.
        EXPECT_EQ(session.settings().Form3.Benutzerpasswort_Hint, stored("Benutzerpasswort_Hint"));
        // The next start reads them under the new phrases and changes nothing more.
        const QByteArray migrated = fileBytes();
        Session next;
        ASSERT_TRUE(open(next).ok());
        const Passwords q = loadPasswords(next, nullptr);
        EXPECT_EQ(q.account, kAccount);
        EXPECT_EQ(q.data, kData);
        // Compares every byte, so even a renewed sealing of the same passwords would show.
        EXPECT_EQ(fileBytes(), migrated);
    }
}

TEST_F(SharedPhraseFolder, NothingSealedNothingWritten) {
    MemoryBackend backend;
    writeSettings([&](IniDocument& d) {
        d.setValue("Form3", "ServerURL_Text", "KEY1");
        d.setValue("Form3", "Benutzerpasswort_Hint", keyringMarker());
    });
    // Placed under the key that loading has to work out by itself from the same path, access key
    // and kind.
    backend.items.insert(secretKey(settingsPath(), "KEY1", SecretKind::Account), kAccount);
    // Taken before the session opens, so a write while opening would be noticed as well as one
    // while loading.
    const QByteArray before = fileBytes();
    Session session;
    ASSERT_TRUE(open(session).ok());
    EXPECT_EQ(loadPasswords(session, &backend).account, kAccount);
    // Passwords in the secret store need no pass phrase: the file stays as it was.
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(SecretsTest, KeysNameTheSettingsFileAndTheAccessKey) {
    // Each comparison below changes a single part, first the access key, then the kind, then the
    // path, so a part left out of the key makes its own line fail.
    const QString a = secretKey(settingsPath(), QStringLiteral("K1"), SecretKind::Account);
    EXPECT_NE(a, secretKey(settingsPath(), QStringLiteral("K2"), SecretKind::Account));
    EXPECT_NE(a, secretKey(settingsPath(), QStringLiteral("K1"), SecretKind::Data));
    EXPECT_NE(a, secretKey(tmp.path() + QStringLiteral("/x.ini"), QStringLiteral("K1"), SecretKind::Account));
}

} // namespace
