// Writers killed with SIGKILL at random moments of their saves: the file on disk is always the old or the
// new version, complete, and the temporary files of dead writers do not pile up.
#include "storage/backup.h"
#include "storage/datadir.h"
#include "storage/store.h"
#include "support/crashversions.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zf {
namespace {

using Clock = std::chrono::steady_clock;
using test::readFile;

// One run of the crash writer with its stdout read line by line.
class Writer {
public:
    explicit Writer(const QStringList& args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        std::vector<QByteArray> keep{QByteArray(ZF_CRASH_WRITER_PATH)};
        for (const QString& a : args) keep.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& k : keep) argv.push_back(k.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Writer() {
        kill();
        if (out_ >= 0) ::close(out_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The next line, or nothing when the writer ended or said nothing for `waitMs`.
    std::optional<std::string> line(int waitMs = 60000) {
        for (;;) {
            if (const auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buf_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // SIGKILL, and waits until the process is gone.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // After the kill: the last version the writer reported as saved, -1 when it reported none.
    int lastSaved() {
        int last = -1;
        while (auto l = line(0))
            if (l->rfind("saved ", 0) == 0) last = std::stoi(l->substr(6));
        return last;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buf_;
};

QStringList tempFiles(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
}

// One kind of file under the kill test.
struct Subject {
    QString mode;
    QStringList extraArgs;
    QStringList watched; // files that must each hold a complete version
    // The version a file holds, after checking it byte for byte; -1 when it is no complete version.
    std::function<int(const QString& name, const QByteArray& bytes)> versionOf;
    int rounds = 0;
    // The take-over writes several files in turn: each one holds some complete version, not necessarily
    // the same.
    bool anyVersion = false;
};

// Kills writers of `s` `rounds` times, each at a random moment of its first save, and checks every file
// after every kill. The length of one save is measured first, so that the kills spread over it.
void killTest(const QString& dir, const Subject& s) {
    int version = 1;
    std::chrono::microseconds save{};
    {
        Writer w(QStringList{s.mode, dir, QString::number(version)} + s.extraArgs);
        ASSERT_EQ(w.line(), "ready");
        std::vector<std::chrono::microseconds> spans;
        auto t = Clock::now();
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(w.line().has_value());
            const auto now = Clock::now();
            spans.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - t));
            t = now;
        }
        w.kill();
        std::sort(spans.begin(), spans.end());
        save = spans[spans.size() / 2];
        version = std::max(version + 5, w.lastSaved() + 1);
    }
    // Mostly inside the first save; some land just after it.
    std::mt19937 rng(20260101u);
    std::uniform_int_distribution<long> delay(0, static_cast<long>(save.count() * 6 / 5));

    int previous = -1, oldKept = 0, leftovers = 0;
    for (const QString& name : s.watched) previous = s.versionOf(name, readFile(dir + name));
    for (int round = 0; round < s.rounds; ++round) {
        Writer w(QStringList{s.mode, dir, QString::number(version)} + s.extraArgs);
        ASSERT_EQ(w.line(), "ready") << "round " << round;
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        w.kill();
        const int reported = w.lastSaved();
        // Allowed: the version finished before this writer, anything it reported, and the one it was
        // writing when the kill came.
        const int newest = (reported >= 0 ? reported : version - 1) + 1;
        bool allOld = true;
        int now = -1;
        for (const QString& name : s.watched) {
            const int v = s.versionOf(name, readFile(dir + name));
            ASSERT_GE(v, 0) << name.toStdString() << " is torn or no version after round " << round;
            if (!s.anyVersion) {
                ASSERT_TRUE(v == previous || (v >= version && v <= newest))
                    << name.toStdString() << " holds version " << v << ", expected " << previous << " or "
                    << version << ".." << newest;
            }
            allOld = allOld && v == previous;
            now = v;
        }
        oldKept += allOld ? 1 : 0;
        // At most the dead writers' own temporary files, one per file; the next save of a file removes its
        // leftovers.
        const QStringList tmp = tempFiles(dir);
        ASSERT_LE(tmp.size(), s.watched.size()) << "round " << round << ": " << tmp.join(u' ').toStdString();
        leftovers += tmp.isEmpty() ? 0 : 1;
        previous = now;
        version = newest + 1;
    }
    // A writer that completes its saves clears every leftover.
    {
        Writer w(QStringList{s.mode, dir, QString::number(version)} + s.extraArgs);
        ASSERT_EQ(w.line(), "ready");
        ASSERT_TRUE(w.line().has_value());
        ASSERT_TRUE(w.line().has_value()); // the first save has surely cleaned up, the second is done
        w.kill();
    }
    EXPECT_LE(tempFiles(dir).size(), 1);
    // The kills did land inside saves: some left a dead writer's temporary file behind.
    EXPECT_GT(leftovers, 0);
    std::printf("%s: %d kills, one save %lld us, all files old %d times, temporary file left %d times\n",
                s.mode.toUtf8().constData(), s.rounds, static_cast<long long>(save.count()), oldKept,
                leftovers);
}

// A version is known by parsing, then compared byte for byte with what that version's writer writes.
struct VersionBytes {
    std::function<QByteArray(int)> make;
    std::map<int, QByteArray> cache;
    bool is(int v, const QByteArray& bytes) {
        auto it = cache.find(v);
        if (it == cache.end()) {
            if (cache.size() > 8) cache.erase(cache.begin());
            it = cache.emplace(v, make(v)).first;
        }
        return it->second == bytes;
    }
};

int versionAfter(const QByteArray& bytes, const QByteArray& marker) {
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0) return -1;
    qsizetype end = at + marker.size();
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    bool ok = false;
    const int v = bytes.mid(at + marker.size(), end - at - marker.size()).toInt(&ok);
    return ok ? v : -1;
}

TEST(CrashSafety, StoreKilledDuringSavesIsOldOrNewAndComplete) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    // Built once; each version only changes the first text and the revisions.
    auto list = std::make_shared<TerminListe>(test::crashStoreVersion(0));
    VersionBytes expected{[list](int v) {
                              test::setCrashStoreVersion(*list, v);
                              return storeFileBytes(*list);
                          },
                          {}};
    Subject s{QStringLiteral("store"),
              {},
              {TerminStore::fileName()},
              [&](const QString&, const QByteArray& bytes) {
                  auto parsed = parseStore(bytes);
                  if (!parsed || parsed->termine.size() != std::size_t(test::kCrashStoreEntries)) return -1;
                  const int v = parsed->maxRev;
                  return expected.is(v, bytes) ? v : -1;
              },
              80};
    killTest(dir, s);
}

TEST(CrashSafety, SettingsFileKilledDuringSavesIsOldOrNew) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    VersionBytes expected{[](int v) { return test::crashSettingsBytes(v); }, {}};
    Subject s{QStringLiteral("settings"),
              {},
              {QStringLiteral("settings41.ini")},
              [&](const QString&, const QByteArray& bytes) {
                  const auto value = IniDocument::parse(QString::fromUtf8(bytes))
                                         .value(QStringLiteral("Form1"), QStringLiteral("Panel1_Width"));
                  if (!value) return -1;
                  const int v = value->toInt();
                  return expected.is(v, bytes) ? v : -1;
              },
              100};
    killTest(dir, s);
}

TEST(CrashSafety, TodoPadKilledDuringSavesIsOldOrNew) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + u'/';
    VersionBytes expected{[](int v) { return test::crashTodoBytes(v); }, {}};
    Subject s{QStringLiteral("todo"),
              {},
              {QStringLiteral("Todo.txt")},
              [&](const QString&, const QByteArray& bytes) {
                  const int v = versionAfter(bytes, "Version ");
                  return v >= 0 && expected.is(v, bytes) ? v : -1;
              },
              100};
    killTest(dir, s);
}

TEST(CrashSafety, RestoreTakeOverKilledMidwayLeavesEveryFileOldOrNew) {
    // Two backups A and B; the writer takes them over in turn. Every file of the data directory is, after
    // any kill, the complete file of A or of B (which one may differ from file to file midway).
    QTemporaryDir tmp;
    const QString root = tmp.path() + u'/';
    const QString dir = root + QStringLiteral("data/");
    QDir().mkpath(dir);
    const QStringList names{QStringLiteral("termine.dat"),    QStringLiteral("Todo.txt"),
                            QStringLiteral("2024-01-02.txt"), QStringLiteral("settings41.ini"),
                            QStringLiteral("Kategorien.dat"), QStringLiteral("KategorienFarben.dat")};
    std::map<QString, QByteArray> content[2];
    for (int i = 0; i < 2; ++i) {
        const QString src = root + (i == 0 ? QStringLiteral("A/") : QStringLiteral("B/"));
        content[i][names[0]] = test::crashStoreBytes(1000 + i, 3000);
        content[i][names[1]] = test::crashTodoBytes(1000 + i);
        content[i][names[2]] = QByteArray("Notiz ") + QByteArray::number(i) + "\r\n";
        content[i][names[3]] = test::crashSettingsBytes(1000 + i);
        content[i][names[4]] = i == 0 ? "Rot\r\nGrün\r\n" : "Arbeit\r\nFamilie\r\nSport\r\n";
        content[i][names[5]] = i == 0 ? "255\r\n32768\r\n" : "1\r\n2\r\n3\r\n";
        for (const auto& [name, bytes] : content[i]) test::writeFile(src + name, bytes);
    }
    // The files only tell A from B: a file that is neither is torn.
    Subject s{QStringLiteral("restore"),
              {root + QStringLiteral("A"), root + QStringLiteral("B")},
              names,
              [&](const QString& name, const QByteArray& bytes) {
                  for (int i = 0; i < 2; ++i)
                      if (content[i][name] == bytes) return i;
                  // Before the first take-over the data directory is empty.
                  return bytes.isEmpty() && !QFile::exists(dir + name) ? 0 : -1;
              },
              50,
              true};
    killTest(dir, s);
}

} // namespace
} // namespace zf
