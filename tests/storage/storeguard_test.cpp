#include "storage/storeguard.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// One running program: its entries, its store and the guard around it.
struct Instance {
    explicit Instance(const QString& dir) : store(dir), guard(store) {}
    Kalender kal;
    TerminStore store;
    StoreGuard guard;

    void add(const QString& text) {
        TTermin t = kal.newTermin();
        t.Text = text;
        t.DatumZeit = 45293.5;
        kal.append(std::move(t));
    }
    bool has(const QString& text) const {
        for (int i = 0; i < kal.count(); ++i)
            if (kal.at(i).Text == text) return true;
        return false;
    }
};

class StoreGuardTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("termine.dat")); }
};

} // namespace

TEST_F(StoreGuardTest, UnchangedFileSaves) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    EXPECT_FALSE(a.guard.changedOnDisk());
    a.add(QStringLiteral("Zahnarzt"));
    ASSERT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
    // Its own save is the new known state.
    EXPECT_FALSE(a.guard.changedOnDisk());
    a.add(QStringLiteral("Friseur"));
    ASSERT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
    Instance check(dir.path());
    ASSERT_TRUE(check.guard.TermineLaden(check.kal).ok());
    EXPECT_EQ(check.kal.count(), 3);
    EXPECT_TRUE(check.has(QStringLiteral("Friseur")));
    EXPECT_FALSE(QFile::exists(a.guard.lockPath()));
}

TEST_F(StoreGuardTest, FileChangedByAnotherInstanceIsNotOverwritten) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    Instance a(dir.path());
    Instance b(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    ASSERT_TRUE(b.guard.TermineLaden(b.kal).ok());
    b.add(QStringLiteral("von B"));
    ASSERT_TRUE(b.guard.TermineSpeichern(b.kal).ok());
    const QByteArray written = readFile(path());

    a.add(QStringLiteral("von A"));
    EXPECT_TRUE(a.guard.changedOnDisk());
    const Status st = a.guard.TermineSpeichern(a.kal);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("anderen Zeitfalter"))) << st.error().toStdString();
    EXPECT_TRUE(st.error().contains(QStringLiteral("neu"))) << st.error().toStdString();
    EXPECT_EQ(readFile(path()), written);

    // After reloading, A sees B's entry and may save again.
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    EXPECT_TRUE(a.has(QStringLiteral("von B")));
    a.add(QStringLiteral("von A"));
    ASSERT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
    Instance check(dir.path());
    ASSERT_TRUE(check.guard.TermineLaden(check.kal).ok());
    EXPECT_TRUE(check.has(QStringLiteral("von A")));
    EXPECT_TRUE(check.has(QStringLiteral("von B")));
}

TEST_F(StoreGuardTest, FileCreatedByAnotherInstanceIsNotOverwritten) {
    Instance a(dir.path());
    Instance b(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    ASSERT_TRUE(b.guard.TermineLaden(b.kal).ok());
    b.add(QStringLiteral("von B"));
    ASSERT_TRUE(b.guard.TermineSpeichern(b.kal).ok());
    a.add(QStringLiteral("von A"));
    EXPECT_FALSE(a.guard.TermineSpeichern(a.kal).ok());
    Instance check(dir.path());
    ASSERT_TRUE(check.guard.TermineLaden(check.kal).ok());
    EXPECT_TRUE(check.has(QStringLiteral("von B")));
    EXPECT_FALSE(check.has(QStringLiteral("von A")));
}

TEST_F(StoreGuardTest, SameBytesWrittenAgainCountAsUnchanged) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"TUID":"a"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    const QByteArray bytes = readFile(path());
    QFile::remove(path());
    writeFile(path(), bytes);
    EXPECT_FALSE(a.guard.changedOnDisk());
    EXPECT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
}

TEST_F(StoreGuardTest, LoadOnTheStoreDirectlyIsAdopted) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"TUID":"a"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.store.TermineLaden(a.kal).ok());
    // Nothing loaded through the guard: an existing file is someone else's.
    EXPECT_TRUE(a.guard.changedOnDisk());
    EXPECT_FALSE(a.guard.TermineSpeichern(a.kal).ok());
    ASSERT_TRUE(a.guard.rememberDiskState().ok());
    EXPECT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
}

TEST_F(StoreGuardTest, BlockedStoreStaysBlocked) {
    const QByteArray damaged = "\xEF\xBB\xBF[{\"Typ\":0,\"Datum\":45293,\"TUID\":\"abc";
    writeFile(path(), damaged);
    Instance a(dir.path());
    EXPECT_FALSE(a.guard.TermineLaden(a.kal).ok());
    EXPECT_FALSE(a.guard.TermineSpeichern(a.kal).ok());
    EXPECT_EQ(readFile(path()), damaged);
}

TEST(FileFingerprint, AbsentAndContent) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("x"));
    auto none = fingerprintFile(p);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->exists);
    writeFile(p, "abc");
    auto one = fingerprintFile(p);
    writeFile(p, "abd");
    auto two = fingerprintFile(p);
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_TRUE(one->exists);
    EXPECT_FALSE(*one == *two);
    writeFile(p, "abc");
    EXPECT_TRUE(*fingerprintFile(p) == *one);
}
