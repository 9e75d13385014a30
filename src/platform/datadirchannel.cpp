/*
 * The two ends of a request that ends the window working on a data directory. Both derive the same
 * socket path from the folder, so nothing else has to be agreed between them. The window answers
 * "quit" first and runs its handler later from the event loop; the asker then polls the path until
 * connecting fails.
 */
#include "platform/datadirchannel.h"

#include "platform/singleinstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

namespace zf::platform {

namespace {

// The probe hangs up without sending a line, so the listening side sees no request.
bool someoneListens(const QString& path) {
    QLocalSocket s;
    s.connectToServer(path);
    const bool up = s.waitForConnected(500);
    if (up) s.abort();
    return up;
}

} // namespace

QString dataDirChannelPath(const QString& dataDir) {
    const QFileInfo info(dataDir);
    const QString canonical = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    // A fixed 16 hex digits however deep the folder lies, because Unix socket paths are limited to
    // about 100 bytes.
    const QByteArray h =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex().left(16);
    return instanceServerPath(
        QStringLiteral("zeitfalter6-%1-daten-%2").arg(getuid()).arg(QString::fromLatin1(h)));
}

DataDirChannel::DataDirChannel(const QString& dataDir) : path_(dataDirChannelPath(dataDir)) {}

DataDirChannel::~DataDirChannel() { close(); }

bool DataDirChannel::listen(std::function<void()> onQuit) {
    onQuit_ = std::move(onQuit);
    // Has to come before removeServer, which would delete the socket file of a live window.
    if (someoneListens(path_)) return false;
    // Nobody answers there: a socket file left behind by a crashed window.
    QLocalServer::removeServer(path_);
    server_ = listenForRequests(path_, [this](QLocalSocket& s, const QByteArray& word) {
        if (word != "quit") return;
        s.write("ok\n");
        s.flush();
        // Later: the handler may close the server, and this socket with it.
        QMetaObject::invokeMethod(
            server_.get(),
            [this] {
                if (onQuit_) onQuit_();
            },
            Qt::QueuedConnection);
    });
    return server_ != nullptr;
}

void DataDirChannel::close() {
    if (!server_) return;
    server_->close();
    server_.reset();
}

EndRequest askWindowToEnd(const QString& dataDir, int waitMs) {
    const QString path = dataDirChannelPath(dataDir);
    // Started before the exchange, so connecting and waiting for the answer count towards waitMs.
    const QDeadlineTimer deadline(waitMs);
    {
        QLocalSocket s;
        s.connectToServer(path);
        if (!s.waitForConnected(1000)) return EndRequest::NoneRunning;
        // A foreign socket is sent nothing and counts as still running, so the caller does not
        // take the folder for free.
        if (!peerIsSameUser(s.socketDescriptor())) return EndRequest::StillRunning;
        s.write("quit\n");
        s.flush();
        s.waitForBytesWritten(1000);
        s.waitForReadyRead(1000);
        s.disconnectFromServer();
    }
    // The window is gone for the folder once nobody listens there any more.
    while (!deadline.hasExpired()) {
        if (!someoneListens(path)) return EndRequest::Ended;
        QThread::msleep(100);
    }
    return EndRequest::StillRunning;
}

} // namespace zf::platform
