/*
 * Checks that a second start of the program finds the running one, passes its request on and does
 * not become first itself. An instance tries for its place by name; the holder listens on a local
 * socket and passes known words to its handler, while later ones get Notified. The rules for
 * arguments, marker files and names are tested as plain functions, the rest with real sockets and
 * lock files. First and later instances live in one process and one thread here, so a request
 * arrives only while the event loop is being run.
 */
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

using namespace zf::platform;

namespace {

void ensureCoreApp() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv for its whole life, so they must be
    // static. The object is never deleted and serves the later tests as well.
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// A name no other test, run or real instance uses.
QString uniqueName() {
    // The process number separates parallel runs, the counter the tests within one run.
    static int n = 0;
    return QStringLiteral("zf-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
}

// Runs the event loop until the condition holds or a generous limit passes.
template <class F> bool processUntil(F done) {
    QDeadlineTimer limit(30000);
    while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more after the loop, so a condition that came true in the last round still
    // counts.
    return done();
}

// A socket file as a crashed server leaves it: bound, never removed, nobody listening.
void leaveDeadSocket(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly smaller, so that at least one zero byte of the cleared address is left behind the
    // path.
    ASSERT_LT(static_cast<std::size_t>(p.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // bind creates the file, and closing the descriptor does not remove it. As listen is never
    // called, a connection attempt is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApp(); }
    QString name = uniqueName();
};

} // namespace

// The word is looked for inside each argument, in lower case only: "doclosenow" asks to close,
// "CLOSE" does not. Anything else, even no arguments, means restore.
TEST(SingleInstanceRules, CloseWordAsTyped) {
    EXPECT_EQ(requestFromArguments({}), InstanceRequest::Restore);
    EXPECT_EQ(requestFromArguments({QStringLiteral("/autorun")}), InstanceRequest::Restore);
    EXPECT_EQ(requestFromArguments({QStringLiteral("x"), QStringLiteral("/close")}), InstanceRequest::Close);
    EXPECT_EQ(requestFromArguments({QStringLiteral("doclosenow")}), InstanceRequest::Close);
    EXPECT_EQ(requestFromArguments({QStringLiteral("CLOSE")}), InstanceRequest::Restore);
    EXPECT_EQ(requestWord(InstanceRequest::Close), QStringLiteral("close"));
    EXPECT_EQ(requestWord(InstanceRequest::Restore), QStringLiteral("restore"));
}

TEST(SingleInstanceRules, MarkerFileAllowsSeveral) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(multipleInstancesAllowed(dir.path()));
    EXPECT_FALSE(multipleInstancesAllowed(QString()));
    QFile f(dir.filePath(QStringLiteral("allowMPS.yes")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(multipleInstancesAllowed(dir.path()));
    EXPECT_TRUE(multipleInstancesAllowed(dir.path() + u'/'));
}

// The wait needs both the marker file and at least one argument, whatever the argument says.
// Without either of them it is 0.
TEST(SingleInstanceRules, WaitMarkerDelaysOnlyStartsWithArguments) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList autorun{QStringLiteral("/autorun")};
    EXPECT_EQ(startWaitMs(dir.path(), autorun), 0);
    QFile f(dir.filePath(QStringLiteral("waitautorun.yes")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(startWaitMs(dir.path(), autorun), 10000);
    EXPECT_EQ(startWaitMs(dir.path(), {QStringLiteral("a"), QStringLiteral("b")}), 10000);
    EXPECT_EQ(startWaitMs(dir.path(), {}), 0);
}

TEST(SingleInstanceRules, NameFromUserOrEnvironment) {
    const QByteArray saved = qgetenv("ZEITFALTER_INSTANCE_NAME");
    qunsetenv("ZEITFALTER_INSTANCE_NAME");
    EXPECT_EQ(instanceName(), QStringLiteral("zeitfalter6-%1").arg(getuid()));
    qputenv("ZEITFALTER_INSTANCE_NAME", "zf-probe/x");
    // The slash is replaced because the name becomes the last part of the socket's path.
    EXPECT_EQ(instanceName(), QStringLiteral("zf-probe_x"));
    EXPECT_TRUE(instanceServerPath(QStringLiteral("abc")).endsWith(QStringLiteral("/abc")));
    // A null value means the variable was not set at all, so it is removed again rather than set
    // to an empty text.
    if (saved.isNull()) qunsetenv("ZEITFALTER_INSTANCE_NAME");
    else qputenv("ZEITFALTER_INSTANCE_NAME", saved);
}

TEST(SingleInstanceRules, OneNamePerDataFolderUnlessTheEnvironmentNamesOne) {
    const QByteArray saved = qgetenv("ZEITFALTER_INSTANCE_NAME");
    qunsetenv("ZEITFALTER_INSTANCE_NAME");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.path() + QStringLiteral("/a");
    ASSERT_TRUE(QDir().mkpath(a));
    ASSERT_TRUE(QFile::link(a, dir.path() + QStringLiteral("/link")));
    // The name is made from the resolved folder, so a trailing slash, ".." or a symbolic link in
    // the path leads to the same one.
    const QString name = instanceName(a);
    // Every spelling of one folder is one window.
    for (const QString& same : {a + QStringLiteral("/"), dir.path() + QStringLiteral("/a/../a"),
                                dir.path() + QStringLiteral("/link/")})
        EXPECT_EQ(instanceName(same), name) << same.toStdString();
    EXPECT_NE(instanceName(dir.path() + QStringLiteral("/b")), name);
    EXPECT_TRUE(name.startsWith(QStringLiteral("zeitfalter6-%1-").arg(getuid())));
    EXPECT_EQ(instanceName(), QStringLiteral("zeitfalter6-%1").arg(getuid()));
    // A folder that does not exist yet keeps its name once it is made, also below a link.
    const QString later = dir.path() + QStringLiteral("/link/neu/daten");
    // The folder does not exist yet, but the link above it does. The existing part has to be
    // resolved already now, or the name would change as soon as the folder is made and a second
    // window could start.
    const QString before = instanceName(later);
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_EQ(instanceName(later), before);
    EXPECT_EQ(instanceName(a + QStringLiteral("/neu/daten")), before);
    // However deep the folder, the socket path stays short.
    const QString deep = dir.path() + QStringLiteral("/") + QString(200, u'x');
    // A Unix socket address on Linux holds 108 bytes with the closing zero. A folder name of 200
    // characters must therefore not go into the path as it is.
    EXPECT_LT(instanceServerPath(instanceName(deep)).toUtf8().size(), 107);
    qputenv("ZEITFALTER_INSTANCE_NAME", "zf-probe");
    EXPECT_EQ(instanceName(a), QStringLiteral("zf-probe"));
    if (saved.isNull()) qunsetenv("ZEITFALTER_INSTANCE_NAME");
    else qputenv("ZEITFALTER_INSTANCE_NAME", saved);
}

TEST_F(SingleInstanceTest, FirstReceivesRestoreAndClose) {
    std::vector<InstanceRequest> got;
    SingleInstance first(name);
    // Set before start, so that no request can arrive without a handler.
    first.setHandler([&](InstanceRequest r) { got.push_back(r); });
    ASSERT_EQ(first.start(InstanceRequest::Restore), SingleInstance::Outcome::First);
    EXPECT_TRUE(first.isListening());
    {
        SingleInstance second(name);
        EXPECT_EQ(second.start(InstanceRequest::Restore), SingleInstance::Outcome::Notified);
        EXPECT_FALSE(second.isListening());
    }
    // The word may still wait in the socket when start returns, and the sender is already
    // destroyed. It must reach the handler all the same once the loop runs.
    ASSERT_TRUE(processUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], InstanceRequest::Restore);
    {
        SingleInstance third(name);
        EXPECT_EQ(third.start(InstanceRequest::Close), SingleInstance::Outcome::Notified);
    }
    ASSERT_TRUE(processUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1], InstanceRequest::Close);
    // The first keeps its place.
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, OtherWordsAreIgnored) {
    std::vector<InstanceRequest> got;
    SingleInstance first(name);
    first.setHandler([&](InstanceRequest r) { got.push_back(r); });
    ASSERT_EQ(first.start(InstanceRequest::Restore), SingleInstance::Outcome::First);
    QLocalSocket s;
    s.connectToServer(first.serverPath());
    ASSERT_TRUE(s.waitForConnected(5000));
    // On the socket a word has to fill its line exactly: other case or additional text makes it
    // unknown, unlike in the arguments.
    s.write("hello\nCLOSE\nrestore please\n" + QByteArray(200, 'x') + "\n");
    s.flush();
    s.write("close\n");
    s.flush();
    // The overlong line ends the connection before the word after it is read.
    ASSERT_TRUE(processUntil([&] { return s.state() == QLocalSocket::UnconnectedState; }));
    // One more round, so that a request delivered late would still be noticed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(got.empty());
}

TEST_F(SingleInstanceTest, UnknownWordThenKnownWordOnOneConnection) {
    std::vector<InstanceRequest> got;
    SingleInstance first(name);
    first.setHandler([&](InstanceRequest r) { got.push_back(r); });
    ASSERT_EQ(first.start(InstanceRequest::Restore), SingleInstance::Outcome::First);
    QLocalSocket s;
    s.connectToServer(first.serverPath());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("bogus\nclose\n");
    s.flush();
    // An unknown word is skipped without ending the connection, so the "close" after it is still
    // read, and just once.
    ASSERT_TRUE(processUntil([&] { return !got.empty(); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], InstanceRequest::Close);
}

TEST_F(SingleInstanceTest, StaleServerIsTakenOver) {
    const QString path = instanceServerPath(name);
    leaveDeadSocket(path);
    std::vector<InstanceRequest> got;
    SingleInstance first(name);
    first.setHandler([&](InstanceRequest r) { got.push_back(r); });
    ASSERT_EQ(first.start(InstanceRequest::Restore), SingleInstance::Outcome::First);
    EXPECT_TRUE(first.isListening());
    SingleInstance second(name);
    // Shows that the new socket can really be reached at the path where the dead one lay.
    EXPECT_EQ(second.start(InstanceRequest::Close), SingleInstance::Outcome::Notified);
    ASSERT_TRUE(processUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got[0], InstanceRequest::Close);
}

TEST_F(SingleInstanceTest, LockOfADeadInstanceIsTakenOver) {
    const QString lockPath = instanceServerPath(name) + QStringLiteral(".lock");
    // A real lock file's content, with the number of a process that has ended.
    QByteArray content;
    {
        // QLockFile writes the file itself, so its format need not be known beyond the first line.
        // unlock removes the file again; it is written anew below.
        QLockFile probe(lockPath);
        ASSERT_TRUE(probe.tryLock(0));
        QFile f(lockPath);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        content = f.readAll();
        probe.unlock();
    }
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(p.waitForStarted());
    // Must be read before waitForFinished, since QProcess reports 0 once the process has ended.
    const qint64 deadPid = p.processId();
    ASSERT_TRUE(p.waitForFinished());
    QList<QByteArray> lines = content.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // The first line holds the process number. The other lines stay, so the lock still looks as if
    // made by this program on this machine.
    lines[0] = QByteArray::number(deadPid);
    {
        QFile f(lockPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join('\n'));
    }
    // A crash leaves both the lock and the socket file, and the new instance has to get past the
    // two of them.
    leaveDeadSocket(instanceServerPath(name));
    SingleInstance first(name);
    EXPECT_EQ(first.start(InstanceRequest::Restore), SingleInstance::Outcome::First);
    EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, EndingFreesThePlace) {
    {
        SingleInstance first(name);
        ASSERT_EQ(first.start(InstanceRequest::Restore), SingleInstance::Outcome::First);
    }
    // The destructor removes the socket file. That the next start under the same name gives First
    // shows the lock is free as well.
    EXPECT_FALSE(QFile::exists(instanceServerPath(name)));
    SingleInstance next(name);
    EXPECT_EQ(next.start(InstanceRequest::Restore), SingleInstance::Outcome::First);
}
