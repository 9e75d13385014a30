/*
 * Exercises writeFileAtomic through what it leaves on disk: the target's bytes, the file modes and
 * the temporary files beside the target. Temporary names carry a writer tag between the target's
 * name and a random-looking part, and the next successful write to the same target uses that tag
 * to decide which leftovers to remove. Two tests fork children that save in an endless loop and
 * kill them after growing delays, so that saves really are cut short at different points.
 */
#include "storage/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// The process id of a process that has ended.
qint64 deadPid() {
    // The child ends at once and the parent collects it. Without waitpid it would stay a zombie,
    // whose process id still counts as existing.
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// The names start with a dot, so without QDir::Hidden the list would be empty and the checks on it
// would prove nothing.
QStringList tempFiles(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".termine.dat.*")}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(AtomicFile, StaleTemporaryFilesGoLiveOnesStay) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("termine.dat"));
    // Builds a leftover's name for a given writer; only the writer part differs between dead, live
    // and otherHost.
    auto name = [&](const QByteArray& writer) {
        return dir.filePath(QStringLiteral(".termine.dat.") + QString::fromLatin1(writer) +
                            QStringLiteral(".0badf00d.tmp"));
    };
    const QString dead = name(tempWriterTag(deadPid()));
    const QString live = name(tempWriterTag(::getpid()));
    // The number belongs to an ended process here, but the tag names another machine, where this
    // side cannot tell whether the writer still runs. The file has to stay.
    const QString otherHost = name("anderer-rechner-" + QByteArray::number(deadPid()));
    const QString oldOld = dir.filePath(QStringLiteral(".termine.dat.1a2b3c4d.tmp"));
    const QString oldNew = dir.filePath(QStringLiteral(".termine.dat.5e6f7a8b.tmp"));
    const QString otherFile =
        dir.filePath(QStringLiteral(".Todo.txt.") + QString::fromLatin1(tempWriterTag(deadPid())) +
                     QStringLiteral(".0badf00d.tmp"));
    for (const QString& p : {dead, live, otherHost, oldOld, oldNew, otherFile}) writeFile(p, "halb");
    // Older versions named no writer: only an hour-old one is surely nobody's.
    struct utimbuf old {};
    // 7200 seconds is two hours, well past the hour after which a leftover without a writer is
    // given up. oldNew has the same kind of name but a fresh time, so it stays.
    old.actime = old.modtime = ::time(nullptr) - 7200;
    ASSERT_EQ(::utime(QFile::encodeName(oldOld).constData(), &old), 0);

    ASSERT_TRUE(writeFileAtomic(target, "[]").ok());
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(oldOld));
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(otherHost));
    EXPECT_TRUE(QFile::exists(oldNew));
    EXPECT_TRUE(QFile::exists(otherFile)); // another file's leftovers wait for that file's next write
    EXPECT_EQ(readFile(target), QByteArray("[]"));
}

TEST(AtomicFile, WriterKilledDuringSavesLeavesNoPile) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("termine.dat"));
    // 8 MiB make one save last long enough for the kill to land inside it.
    const QByteArray big(8 << 20, 'x');
    // The delay grows by 7 ms a round, from 20 ms to 97 ms in the twelfth, so the kills hit
    // different moments of a save.
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) (void)writeFileAtomic(target, big);
        }
        ::usleep(static_cast<useconds_t>(20000 + round * 7000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Whatever the moment, the file is old or new, never torn.
        const QByteArray now = readFile(target);
        // Empty is accepted because the child may be killed before its first save is complete.
        EXPECT_TRUE(now.isEmpty() || now == big) << now.size();
    }
    // The parent's own write must remove what up to twelve killed children left behind.
    ASSERT_TRUE(writeFileAtomic(target, "[]").ok());
    EXPECT_TRUE(tempFiles(dir.path()).isEmpty()) << tempFiles(dir.path()).join(u' ').toStdString();
}

TEST(AtomicFile, WrittenFilesAreTheOwnersAloneWhateverTheyReplace) {
    // The umask takes part in the mode of a newly created file, so it is held fixed for the whole
    // test.
    const test::CommonUmask umask022;
    QTemporaryDir dir;
    struct Case {
        const char* what;
        // Otherwise an octal mode set on the existing file before the write.
        int before; // -1: no file yet
        WriteOptions options;
        const char* expected;
    } cases[] = {
        {"new file", -1, {}, "0600"},
        {"replacing a file every account may read", 0644, {}, "0600"},
        {"replacing a file every account may write", 0666, {}, "0600"},
        {"replacing a read-only file", 0400, {}, "0600"},
        {"new export", -1, exportWriteOptions(), "0644"},
        {"export over a file of the user's choice", 0640, exportWriteOptions(), "0640"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = dir.filePath(QString::fromUtf8(c.what).replace(u' ', u'_'));
        if (c.before >= 0) {
            writeFile(target, "alt");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(c.before)), 0);
        }
        ASSERT_TRUE(writeFileAtomic(target, "neu", c.options).ok());
        EXPECT_EQ(readFile(target), QByteArray("neu"));
        EXPECT_EQ(test::modeOf(target), c.expected);
    }
}

TEST(AtomicFile, TemporaryFileOfAKilledWriterIsTheOwnersAlone) {
    const test::CommonUmask umask022;
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("termine.dat"));
    // The file replaced may be readable by others; what is being written never is.
    writeFile(target, "alt");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    const QByteArray big(8 << 20, 'x');
    QStringList leftovers;
    // Stops at the first round that leaves a temporary file; the delay grows from 15 ms to 110 ms
    // over at most 20 rounds.
    for (int round = 0; round < 20 && leftovers.isEmpty(); ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) (void)writeFileAtomic(target, big);
        }
        // kill() with 0 or -1 would signal a whole group of processes instead of one child, so the
        // id is checked first.
        ASSERT_GT(pid, 1);
        ::usleep(static_cast<useconds_t>(15000 + round * 5000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        leftovers = tempFiles(dir.path());
    }
    // With an empty list the loop below would pass without having looked at a single file.
    ASSERT_FALSE(leftovers.isEmpty()) << "no writer was caught in the middle of a save";
    for (const QString& name : leftovers)
        EXPECT_EQ(test::modeOf(dir.filePath(name)), "0600") << name.toStdString();
}
