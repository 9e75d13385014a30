// Saving onto a real file system that fails: a small tmpfs filled up to the last byte, and a folder bind
// mounted read-only. Every save reports the German error, the old file stays byte for byte, and nothing
// half-written is left behind. Needs root (mount); skipped otherwise.
#include "core/kalender.h"
#include "editing/notes.h"
#include "storage/backup.h"
#include "storage/ini.h"
#include "storage/store.h"
#include "support/storefiles.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>

namespace zf {
namespace {

using test::readFile;

// DiskFull saves straight onto the filled tmpfs; ReadOnly saves through a second, read-only view
// of a folder that still has room.
enum class Fault { DiskFull, ReadOnly };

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

// Builds the list anew on each call. The position of an entry is the test parameter, so the order
// also decides which index gets which test name.
std::vector<Saver> savers() {
    return {
        {"store", QStringLiteral("termine.dat"),
         test::storeBytes({test::storedEntry(0, QStringLiteral("Alt"), QDate(2024, 1, 2))}),
         QStringLiteral("Die Datei „"),
         [](const QString& dir) -> Status {
             // Loads before saving, so that the new file would hold the old entry as well as the
             // long new one.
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

// The parameter is a pair of the fault and an index into savers(). Each test has its own tmpfs, so
// filling it up takes no space from the real disk.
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
        const Saver s = savers()[std::size_t(std::get<1>(GetParam()))];
        // The other files a backup packs, so that the archive has content.
        const QString src = tmp.path() + QStringLiteral("/data/");
        // Has to come before the fault is set up, since neither a full nor a read-only folder
        // would take these files.
        for (const Saver& other : savers()) test::writeFile(src + other.file, other.old);
        if (std::get<0>(GetParam()) == Fault::ReadOnly) {
            const QString ro = tmp.path() + QStringLiteral("/ro");
            QDir().mkpath(ro);
            const QByteArray from = QFile::encodeName(src), to = QFile::encodeName(ro);
            // Two calls are needed, because Linux ignores MS_RDONLY on the call that creates a
            // bind mount. The remount then makes only this view read-only and leaves /data/
            // writable.
            ASSERT_EQ(::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr), 0)
                << std::strerror(errno);
            // Noted between the two calls, so that the bind mount is also removed when the remount
            // fails.
            mounts << ro;
            ASSERT_EQ(::mount(nullptr, to.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                << std::strerror(errno);
            dir = ro + u'/';
        } else {
            dir = src;
            // The filler lies beside the data folder, not in it, so it doesn't appear in
            // listing().
            fill(tmp.path() + QStringLiteral("/filler"));
        }
    }
    // Runs before the destructor of `tmp`, which can then remove an ordinary folder. The bind
    // mount goes first because it sits inside the tmpfs; MNT_DETACH succeeds even if something is
    // still open there.
    void TearDown() override {
        for (auto it = mounts.crbegin(); it != mounts.crend(); ++it)
            ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    }
    // Writes until the file system has not one byte left.
    static void fill(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(4096, 'f');
        // Big blocks go first for speed, until one is not written in full; single bytes then use
        // up what is left, down to the first failing write.
        for (qsizetype n : {qsizetype(4096), qsizetype(1)})
            while (::write(fd, chunk.constData(), std::size_t(n)) == n) {}
        ::close(fd);
    }
    // Hidden files are included so that a leftover temporary file with a leading dot is noticed.
    // Sorting by name makes two listings comparable.
    QStringList listing() const {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

TEST_P(IoFault, SaveFailsWithTheGermanErrorAndTheOldFileSurvives) {
    const Saver s = savers()[std::size_t(std::get<1>(GetParam()))];
    const QStringList before = listing();
    const Status st = s.save(dir);
    ASSERT_FALSE(st.ok()) << s.name;
    EXPECT_TRUE(st.error().startsWith(s.message)) << st.error().toStdString();
    EXPECT_TRUE(st.error().contains(s.file)) << st.error().toStdString();
    EXPECT_EQ(readFile(dir + s.file), s.old) << s.name;
    // Nothing half-written: not the target, no temporary file, no other file of the folder.
    EXPECT_EQ(listing(), before);
    // Goes over the files of all savers, so a save that damages a neighbouring file fails here.
    for (const Saver& other : savers()) EXPECT_EQ(readFile(dir + other.file), other.old) << other.name;
}

// Gives names such as DiskFull_store. GoogleTest accepts only letters, digits and underscores
// here, which also limits Saver::name.
std::string faultName(const ::testing::TestParamInfo<std::tuple<Fault, int>>& info) {
    return std::string(std::get<0>(info.param) == Fault::DiskFull ? "DiskFull_" : "ReadOnly_") +
           savers()[std::size_t(std::get<1>(info.param))].name;
}

// Two faults times four savers make eight tests. The end of Range is exclusive, so 0 to 3 must
// match the entries of savers(); a fifth saver would need a 5 here to be run.
INSTANTIATE_TEST_SUITE_P(Faults, IoFault,
                         ::testing::Combine(::testing::Values(Fault::DiskFull, Fault::ReadOnly),
                                            ::testing::Range(0, 4)),
                         faultName);

} // namespace
} // namespace zf
