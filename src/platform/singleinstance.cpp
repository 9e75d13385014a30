#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace zf::platform {

namespace {

// The longest request line; anything longer is not one of ours.
constexpr qint64 kMaxLine = 64;

} // namespace

bool peerIsSameUser(qintptr fd) {
    if (fd < 0) return false;
#if defined(SO_PEERCRED)
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.uid == getuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(static_cast<int>(fd), &uid, &gid) != 0) return false;
    return uid == getuid();
#endif
}

bool multipleInstancesAllowed(const QString& programDir) {
    return !programDir.isEmpty() && QFileInfo::exists(QDir(programDir).filePath(multiInstanceMarker()));
}

int startWaitMs(const QString& programDir, const QStringList& arguments) {
    // Once, however many arguments there are.
    if (arguments.isEmpty() || programDir.isEmpty()) return 0;
    return QFileInfo::exists(QDir(programDir).filePath(QStringLiteral("waitautorun.yes"))) ? kAutorunWaitMs
                                                                                           : 0;
}

InstanceRequest requestFromArguments(const QStringList& arguments) {
    for (const QString& a : arguments)
        if (a.contains(QStringLiteral("close"))) return InstanceRequest::Close;
    return InstanceRequest::Restore;
}

QString requestWord(InstanceRequest r) {
    return r == InstanceRequest::Close ? QStringLiteral("close") : QStringLiteral("restore");
}

QString dataFolderKey(const QString& dataDir) {
    // A folder not made yet: its nearest existing parent resolved, the rest as written, so that the key
    // stays the same once it exists.
    QString rest;
    QString at = QDir::cleanPath(QDir(dataDir).absolutePath());
    QString canonical;
    for (;;) {
        canonical = QFileInfo(at).canonicalFilePath();
        if (!canonical.isEmpty() || at == QStringLiteral("/")) break;
        const qsizetype cut = at.lastIndexOf(u'/');
        rest.prepend(at.mid(cut));
        at = cut > 0 ? at.left(cut) : QStringLiteral("/");
    }
    const QString path = QDir::cleanPath((canonical.isEmpty() ? at : canonical) + rest);
    return QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

QString instanceName(const QString& dataDir) {
    QString name = qEnvironmentVariable("ZEITFALTER_INSTANCE_NAME");
    if (name.isEmpty()) {
        name = QStringLiteral("zeitfalter6-%1").arg(getuid());
        if (!dataDir.isEmpty()) name += u'-' + dataFolderKey(dataDir);
        return name;
    }
    // Only a name, never a path elsewhere.
    name.replace(u'/', u'_');
    return name;
}

QString instanceServerPath(const QString& name) {
    // The runtime folder belongs to the user alone; the temp folder is the fallback.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(name);
    return QDir(QDir::tempPath()).filePath(name);
}

SingleInstance::SingleInstance(const QString& name)
    : path_(instanceServerPath(name)), lock_(path_ + QStringLiteral(".lock")) {
    // The lock is held for the whole run: only a dead holder makes it stale, never its age.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lock_.isLocked()) lock_.unlock();
}

SingleInstance::Outcome SingleInstance::start(InstanceRequest request) {
    // Two starts at the same moment: the loser waits until the winner listens.
    const QDeadlineTimer deadline(5000);
    for (;;) {
        if (lock_.tryLock(0)) {
            if (listen()) return Outcome::First;
            // Holding the lock without answering would turn every later start away.
            lock_.unlock();
            return Outcome::Unguarded;
        }
        if (lock_.error() != QLockFile::LockFailedError) return Outcome::Unguarded;
        QLocalSocket socket;
        socket.connectToServer(path_);
        if (socket.waitForConnected(1000)) {
            if (!peerIsSameUser(socket.socketDescriptor())) return Outcome::Unguarded;
            socket.write(requestWord(request).toLatin1() + '\n');
            socket.flush();
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
            return Outcome::Notified;
        }
        if (deadline.hasExpired()) return Outcome::Unreachable;
        QThread::msleep(50);
    }
}

std::unique_ptr<QLocalServer>
listenForRequests(const QString& path, std::function<void(QLocalSocket&, const QByteArray&)> onRequest) {
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) return nullptr;
    QLocalServer* srv = server.get();
    QObject::connect(srv, &QLocalServer::newConnection, srv, [srv, onRequest = std::move(onRequest)] {
        while (QLocalSocket* s = srv->nextPendingConnection()) {
            if (!peerIsSameUser(s->socketDescriptor())) {
                s->abort();
                s->deleteLater();
                continue;
            }
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            auto read = [s, onRequest] {
                while (s->canReadLine()) {
                    const QByteArray line = s->readLine(kMaxLine + 1);
                    // An overlong line is no request of ours; the rest of the connection is not trusted
                    // either.
                    if (!line.endsWith('\n')) {
                        s->abort();
                        return;
                    }
                    onRequest(*s, line.trimmed());
                }
                if (s->bytesAvailable() > kMaxLine) s->abort();
            };
            QObject::connect(s, &QLocalSocket::readyRead, s, read);
            // Bytes that arrived before the connection was wired up.
            if (s->bytesAvailable() > 0) read();
        }
    });
    return server;
}

bool SingleInstance::listen() {
    // Holding the lock means no live instance owns the socket: a file left there is a crashed one's.
    QLocalServer::removeServer(path_);
    server_ = listenForRequests(path_, [this](QLocalSocket&, const QByteArray& word) {
        InstanceRequest r;
        if (word == "restore") r = InstanceRequest::Restore;
        else if (word == "close") r = InstanceRequest::Close;
        else return;
        if (handler_) handler_(r);
    });
    return server_ != nullptr;
}

} // namespace zf::platform
