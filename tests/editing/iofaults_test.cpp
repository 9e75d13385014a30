// Saving onto a real file system that fails: a small tmpfs filled up to the last byte, a folder bind mounted
// read-only, and a folder the saving thread may not write to (its file-system user is "nobody"). Every save
// reports the German error with its cause, the old file stays byte for byte, and nothing half-written is left
// behind. Needs root (mount); skipped otherwise.
#include "core/kalender.h"
#include "editing/notes.h"
#include "storage/backup.h"
#include "storage/ini.h"
#include "storage/store.h"
#include "storage/storeguard.h"
#include "support/storefiles.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zf {
namespace {

using test::readFile;

enum class Fault { DiskFull, ReadOnly, NoPermission };

// The cause each fault is named by, in German.
QString causeOf(Fault f) {
    switch (f) {
    case Fault::DiskFull: return QStringLiteral("Auf dem Datenträger ist kein Speicherplatz mehr frei (");
    case Fault::ReadOnly: return QStringLiteral("Das Dateisystem ist schreibgeschützt eingebunden (");
    case Fault::NoPermission: return QStringLiteral("Es fehlt die Berechtigung, dort zu schreiben (");
    }
    return {};
}

// File access of the calling thread as the user "nobody": root's override of the permissions is gone until
// the object ends. Only this thread is affected.
class ActingAsNobody {
public:
    explicit ActingAsNobody(bool on) : on_(on) {
        if (on_) ::setfsuid(kNobody);
    }
    ~ActingAsNobody() {
        if (on_) ::setfsuid(0);
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;
    static bool works() {
        const ActingAsNobody as(true);
        return ::setfsuid(static_cast<uid_t>(-1)) == kNobody;
    }

private:
    static constexpr uid_t kNobody = 65534;
    bool on_;
};

// One kind of save. SetUp() puts `old` into `file`, then the test calls `save` with a folder that
// ends in "/". `message` is only a prefix because the file name is checked separately.
struct Saver {
    const char* name;
    QString file;    // the file the save replaces
    QByteArray old;  // its content before
    QString message; // how the German error begins
    std::function<Status(const QString& dir)> save;
};

// Names both the old file put in the folder and the target of createBackup(), so the backup too
// has to replace an existing file.
const QString kArchive = QStringLiteral("Zeitfalter_Sicherung_2024-01-02.zip");

std::vector<Saver> savers() {
    return {
        {"store", QStringLiteral("termine.dat"),
         test::storeBytes({test::storedEntry(0, QStringLiteral("Alt"), QDate(2024, 1, 2))}),
         QStringLiteral("Die Datei „"),
         [](const QString& dir) -> Status {
             Kalender kal;
             TerminStore store(dir);
             if (auto st = store.TermineLaden(kal); !st) return st;
             TTermin t = kal.newTermin();
             t.Text = QString(5000, u'n');
             kal.append(std::move(t));
             return store.TermineSpeichern(kal);
         }},
        {"settings", QStringLiteral("settings41.ini"),
         QByteArray("[Form1]\r\nFormVersion=0\r\nPanel1_Width=238\r\n"), QStringLiteral("Die Datei „"),
         [](const QString& dir) {
             IniFile f(dir + QStringLiteral("settings41.ini"));
             return f.write(QStringLiteral("Form1"), QStringLiteral("Panel1_Width"), QStringLiteral("300"));
         }},
        {"guarded store", QStringLiteral("termine.dat"),
         test::storeBytes({test::storedEntry(0, QStringLiteral("Alt"), QDate(2024, 1, 2))}),
         QStringLiteral("Die Termine wurden nicht gespeichert, weil die Sperrdatei „"),
         [](const QString& dir) -> Status {
             Kalender kal;
             TerminStore store(dir);
             StoreGuard guard(store);
             if (auto st = guard.TermineLaden(kal); !st) return st;
             TTermin t = kal.newTermin();
             t.Text = QStringLiteral("neu");
             kal.append(std::move(t));
             auto saved = guard.TermineSpeichern(kal);
             if (!saved) return Error{saved.error()};
             return {};
         }},
        {"todo", QStringLiteral("Todo.txt"), QByteArray("-Notizen-\r\nalt\r\n"),
         QStringLiteral("Die Datei „"),
         [](const QString& dir) {
             TodoFile todo(dir);
             (void)todo.load();
             todo.edited();
             return todo.save(QStringLiteral("-Notizen-\nneu\nund mehr"));
         }},
        {"backup", kArchive, QByteArray("PK\x05\x06 an older backup of that name"),
         QStringLiteral("Die Sicherung „"),
         [](const QString& dir) { return createBackup(dir, dir + kArchive); }},
    };
}

class IoFault : public ::testing::TestWithParam<std::tuple<Fault, int>> {
protected:
    QTemporaryDir tmp;
    // Holds only mounts that succeeded, which lets TearDown() run after a skip or a failure
    // halfway through SetUp().
    QStringList mounts; // innermost last
    QString dir;        // where the saves go, ends with "/"

    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root (CI runs as root)";
        const QByteArray base = QFile::encodeName(tmp.path());
        if (::mount("tmpfs", base.constData(), "tmpfs", 0, "size=512k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        mounts << tmp.path();
        if (std::get<0>(GetParam()) == Fault::NoPermission && !ActingAsNobody::works())
            GTEST_SKIP() << "the file-system user cannot be changed here";
        const Saver s = savers()[std::size_t(std::get<1>(GetParam()))];
        // The other files a backup packs, so that the archive has content.
        const QString src = tmp.path() + QStringLiteral("/data/");
        for (const Saver& other : savers()) test::writeFile(src + other.file, other.old);
        if (std::get<0>(GetParam()) == Fault::ReadOnly) {
            const QString ro = tmp.path() + QStringLiteral("/ro");
            QDir().mkpath(ro);
            const QByteArray from = QFile::encodeName(src), to = QFile::encodeName(ro);
            ASSERT_EQ(::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            mounts << ro;
            ASSERT_EQ(::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
            dir = ro + u'/';
        } else if (std::get<0>(GetParam()) == Fault::NoPermission) {
            // Root's folder, 0755: anyone may read, only root may write.
            dir = src;
        } else {
            dir = src;
            fill(tmp.path() + QStringLiteral("/filler"));
        }
    }
    void TearDown() override {
        for (auto it = mounts.crbegin(); it != mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    }
    // Writes until the file system has not one byte left.
    static void fill(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(4096, 'f');
        for (qsizetype n : {qsizetype(4096), qsizetype(1)})
            while (::write(fd, chunk.constData(), std::size_t(n)) == n) {}
        ::close(fd);
    }
    QStringList listing() const {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_P(IoFault, SaveFailsWithTheGermanErrorAndTheOldFileSurvives) {
    const Saver s = savers()[std::size_t(std::get<1>(GetParam()))];
    const Fault fault = std::get<0>(GetParam());
    const QStringList before = listing();
    const Status st = [&] {
        const ActingAsNobody as(fault == Fault::NoPermission);
        return s.save(dir);
    }();
    ASSERT_FALSE(st.ok()) << s.name;
    EXPECT_TRUE(st.error().startsWith(s.message)) << st.error().toStdString();
    EXPECT_TRUE(st.error().contains(s.file)) << st.error().toStdString();
    EXPECT_TRUE(st.error().contains(causeOf(fault))) << st.error().toStdString();
    EXPECT_FALSE(st.error().contains(QStringLiteral("ein anderes Zeitfalter"))) << st.error().toStdString();
    EXPECT_EQ(readFile(dir + s.file), s.old) << s.name;
    // Nothing half-written: not the target, no temporary file, no other file of the folder.
    EXPECT_EQ(listing(), before);
    for (const Saver& other : savers()) EXPECT_EQ(readFile(dir + other.file), other.old) << other.name;
}

std::string faultName(const ::testing::TestParamInfo<std::tuple<Fault, int>>& info) {
    const char* fault = std::get<0>(info.param) == Fault::DiskFull   ? "DiskFull_"
                        : std::get<0>(info.param) == Fault::ReadOnly ? "ReadOnly_"
                                                                     : "NoPermission_";
    std::string name = savers()[std::size_t(std::get<1>(info.param))].name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return fault + name;
}

INSTANTIATE_TEST_SUITE_P(Faults, IoFault,
                         ::testing::Combine(::testing::Values(Fault::DiskFull, Fault::ReadOnly,
                                                              Fault::NoPermission),
                                            ::testing::Range(0, int(savers().size()))),
                         faultName);

} // namespace
} // namespace zf
