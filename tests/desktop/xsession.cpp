/*
 * Runs a private X server and window manager as child processes and asks them, through
 * command-line tools, how windows are stacked and framed. The session constructor starts the
 * server, puts its display into DISPLAY and then starts the manager, so the session must exist
 * before anything that reads DISPLAY connects. The queries run xprop or xwininfo, which find the
 * server through the same variable, and small parsers turn the printed text into numbers. An
 * answer is a snapshot; to see the manager react, repeat the query under waitUntil.
 */
#include "xsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zf::desktoptest {

namespace {

// The pipes given to a child are inherited: none of them is close-on-exec. The child ends with the test
// (a test killed or aborted leaves no X server behind); only async-signal-safe calls after the fork.
pid_t spawn(const std::vector<std::string>& args) {
    // Built before the fork because filling a vector allocates memory. The pointers refer to the
    // strings in args, which stay alive until the exec.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died between fork and prctl; then no death signal would ever come, so a
    // changed parent pid ends the child here.
    if (::getppid() != parent) ::_exit(127);
    // The servers' chatter would drown the test output.
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Asks with SIGTERM, polls for about two seconds (200 times 10 ms), then kills and reaps. The pid
// is reset to -1, so a second call does nothing. The guard also keeps a failed fork's -1 from
// kill, where it would address every process the user may signal.
void endProcess(pid_t& pid) {
    if (pid <= 1) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        QThread::msleep(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// No '#' means the property is not set and gives nullopt; a '#' with no readable id after it gives
// an empty list. Base 16 accepts the 0x prefix.
std::optional<std::vector<unsigned long>> windowList(const QByteArray& out) {
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600003"
    const qsizetype hash = out.indexOf('#');
    if (hash < 0) return std::nullopt;
    std::vector<unsigned long> ids;
    for (const QByteArray& part : out.mid(hash + 1).split(',')) {
        bool ok = false;
        const unsigned long id = part.trimmed().toULong(&ok, 16);
        if (ok) ids.push_back(id);
    }
    return ids;
}

std::vector<int> cardinals(const QByteArray& out) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 23, 4"
    std::vector<int> values;
    const qsizetype eq = out.indexOf('=');
    if (eq < 0) return values;
    for (const QByteArray& part : out.mid(eq + 1).split(',')) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (ok) values.push_back(v);
    }
    return values;
}

} // namespace

XSession::XSession(int width, int height) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = QStringLiteral("pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd: Xvfb picks a free display itself and names it on the pipe, so parallel tests never race
    // for a number.
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                   "-noreset"});
    ::close(fds[1]);
    if (xvfb_ <= 1) {
        ::close(fds[0]);
        error_ = QStringLiteral("Xvfb lässt sich nicht starten.");
        return;
    }
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    QElapsedTimer t;
    t.start();
    while (!number.endsWith('\n') && t.elapsed() < 10000) {
        if (::poll(&p, 1, 100) <= 0) continue;
        char c;
        // The parent has closed its own write end, so if Xvfb exits early this read sees end of
        // file and the loop ends without waiting out the ten seconds.
        if (::read(fds[0], &c, 1) != 1) break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) {
        error_ = QStringLiteral("Xvfb nennt keine Anzeige.");
        stop();
        return;
    }
    // A 7 and its newline on the pipe become ":7". DISPLAY must be set before openbox is spawned,
    // which inherits the environment.
    display_ = ':' + number.trimmed();
    ::setenv("DISPLAY", display_.constData(), 1);
    wm_ = spawn({"openbox", "--sm-disable"});
    if (wm_ <= 1) {
        error_ = QStringLiteral("openbox lässt sich nicht starten.");
        stop();
        return;
    }
    // The manager runs once it names its check window on the root.
    t.restart();
    while (t.elapsed() < 10000) {
        const auto out = runXTool({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (out && out->contains("window id")) return;
        QThread::msleep(20);
    }
    error_ = QStringLiteral("openbox meldet sich nicht.");
    stop();
}

XSession::~XSession() { stop(); }

// The manager goes first, since it is a client of the server. After a failed start this runs again
// from the destructor; pids already reset are skipped.
void XSession::stop() {
    endProcess(wm_);
    endProcess(xvfb_);
}

std::optional<QByteArray> runXTool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

std::vector<unsigned long> stackingOrder() {
    const auto out = runXTool({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!out) return {};
    return windowList(*out).value_or(std::vector<unsigned long>{});
}

std::optional<Extents> frameExtents(unsigned long window) {
    const auto out =
        runXTool({QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!out) return std::nullopt;
    const std::vector<int> v = cardinals(*out);
    if (v.size() != 4) return std::nullopt;
    return Extents{v[0], v[1], v[2], v[3]};
}

std::optional<Area> workArea() {
    const auto out = runXTool({QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    if (!out) return std::nullopt;
    const std::vector<int> v = cardinals(*out);
    // The property holds four numbers for each desktop; the first four, those of the first
    // desktop, are used.
    if (v.size() < 4) return std::nullopt;
    return Area{v[0], v[1], v[2], v[3]};
}

std::optional<Area> framedGeometry(unsigned long window) {
    const std::optional<Extents> frame = frameExtents(window);
    if (!frame) return std::nullopt;
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const auto field = [&out](const char* name) -> std::optional<int> {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name))).match(out);
        if (!m.hasMatch()) return std::nullopt;
        return m.captured(1).toInt();
    };
    const auto x = field("Absolute upper-left X"), y = field("Absolute upper-left Y");
    const auto w = field("Width"), h = field("Height");
    if (!x || !y || !w || !h) return std::nullopt;
    // xwininfo gives the client without its frame, so the frame is added around it. A client of
    // 300x200 at 101,123 with extents 1, 1, 23, 4 gives 302x227 at 100,100.
    return Area{*x - frame->left, *y - frame->top, *w + frame->left + frame->right,
                *h + frame->top + frame->bottom};
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the time, so it runs at least once even with ms at 0. A slow
    // condition, such as one that starts xprop, can overrun the limit.
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace zf::desktoptest
