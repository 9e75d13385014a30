/*
 * Checks where SecretStore puts the three passwords: enciphered in the settings record when no
 * secret store answers, or in the secret store with only a marker left in the record. An in-memory
 * backend plays the desktop's secret store, and a temporary directory holds the settings file. The
 * tests store through a SettingsRecord, partly write it to disk, and then look at the raw bytes,
 * at the backend's items and at what load() gives back.
 */
#include "sync/secrets.h"

#include "storage/hextext.h"
#include "storage/settings.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zf;

namespace {

// A secret store in memory; `answers` false is a desktop without one.
class MemoryBackend final : public SecretBackend {
public:
    bool answers = true;
    QHash<QString, QString> items;
    std::optional<QString> read(const QString& key) override {
        // A store that does not answer and a missing key look the same to the caller: both give
        // nullopt.
        if (!answers || !items.contains(key)) return std::nullopt;
        return items.value(key);
    }
    bool write(const QString& key, const QString& secret) override {
        if (!answers) return false;
        items.insert(key, secret);
        return true;
    }
    void remove(const QString& key) override { items.remove(key); }
};

const QString kAccount = QStringLiteral("Konto-Geheimnis-1");
const QString kData = QStringLiteral("Daten-Geheimnis-2");
const QString kProxy = QStringLiteral("Proxy-Geheimnis-3");

class SecretsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString settingsPath() const { return tmp.path() + QStringLiteral("/settings41.ini"); }
    QByteArray fileBytes() const {
        QFile f(settingsPath());
        // EXPECT, since ASSERT cannot be used in a function that returns a value. Without this
        // check an unreadable file would give empty bytes, and the searches for clear passwords
        // would pass on nothing.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void storeAll(SecretStore& secrets, SettingsRecord& rec) {
        // The access key is set before the first store() because secretKey() takes it as one part
        // of an entry's name.
        rec.Form3.ServerURL_Text = QStringLiteral("KEY1");
        secrets.store(rec.Form3, SecretKind::Account, kAccount);
        secrets.store(rec.Form3, SecretKind::Data, kData);
        secrets.store(rec.Form3, SecretKind::Proxy, kProxy);
        SettingsStore store(settingsPath());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(store.writeAll(rec).ok());
    }
    void expectNoClearPassword() {
        const QByteArray bytes = fileBytes();
        for (const QString& p : {kAccount, kData, kProxy}) {
            EXPECT_FALSE(bytes.contains(p.toUtf8())) << p.toStdString();
            EXPECT_FALSE(bytes.contains(p.toUtf8().toHex())) << p.toStdString();
            // Nor in the hex form the store uses for texts.
            EXPECT_FALSE(bytes.contains(StrToHexString(p).toLatin1())) << p.toStdString();
        }
        struct stat st {};
        // The mask drops the file type bits, so 0600 means read and write for the owner and
        // nothing for group or others.
        ASSERT_EQ(::stat(QFile::encodeName(settingsPath()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
};

TEST_F(SecretsTest, WithoutSecretStoreTheFileHoldsThemEnciphered) {
    MemoryBackend backend;
    backend.answers = false;
    SecretStore secrets(&backend, settingsPath());
    SettingsRecord rec;
    storeAll(secrets, rec);
    EXPECT_FALSE(rec.Form3.Benutzerpasswort_Hint.isEmpty());
    EXPECT_NE(rec.Form3.Benutzerpasswort_Hint, keyringMarker());
    expectNoClearPassword();

    // Read back from the file alone.
    SettingsRecord again;
    SettingsStore store(settingsPath());
    ASSERT_TRUE(store.readAll(again).ok());
    // No backend at all here, so the passwords can come only from the record just read.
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
    // One item for each kind: the kind is part of the key, so the three do not overwrite one
    // another.
    EXPECT_EQ(backend.items.size(), 3);
    expectNoClearPassword();
    const Passwords p = secrets.load(rec.Form3);
    EXPECT_EQ(p.account, kAccount);
    EXPECT_EQ(p.data, kData);

    // Another data directory's settings file never sees these entries.
    SecretStore other(&backend, tmp.path() + QStringLiteral("/anderer/settings41.ini"));
    // The record still holds the marker, but the other path leads to another key, under which the
    // backend has nothing.
    EXPECT_FALSE(other.load(rec.Form3).account);
    // Clearing a password removes it from the store.
    secrets.store(rec.Form3, SecretKind::Account, QString());
    EXPECT_TRUE(rec.Form3.Benutzerpasswort_Hint.isEmpty());
    EXPECT_EQ(backend.items.size(), 2);
}

TEST_F(SecretsTest, FilesWithEncipheredValuesStayReadable) {
    SettingsRecord rec;
    rec.Form3.ServerURL_Text = QStringLiteral("KEY1");
    // Without a backend the data password lands enciphered in the record itself.
    SecretStore(nullptr, settingsPath()).store(rec.Form3, SecretKind::Data, kData);
    // A secret store that appears later does not hide the value the file holds.
    MemoryBackend backend;
    // This backend is empty, so the value has to come from the record.
    EXPECT_EQ(SecretStore(&backend, settingsPath()).load(rec.Form3).data, kData);
    EXPECT_FALSE(SecretStore(&backend, settingsPath()).load(rec.Form3).account);
}

TEST_F(SecretsTest, KeysNameTheSettingsFileAndTheAccessKey) {
    const QString a = secretKey(settingsPath(), QStringLiteral("K1"), SecretKind::Account);
    // Each comparison changes one part of the key and keeps the other two: access key, kind, then
    // path.
    EXPECT_NE(a, secretKey(settingsPath(), QStringLiteral("K2"), SecretKind::Account));
    EXPECT_NE(a, secretKey(settingsPath(), QStringLiteral("K1"), SecretKind::Data));
    EXPECT_NE(a, secretKey(tmp.path() + QStringLiteral("/x.ini"), QStringLiteral("K1"), SecretKind::Account));
}

} // namespace
