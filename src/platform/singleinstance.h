#pragma once
// One running program per user and data folder: a lock file decides who is first, the first listens on a
// local socket (QLocalServer, owner-only access) and later starts for the same folder pass it "restore" or
// "close" and end. A start for another folder gets a window of its own.
//
// The name is "zeitfalter6-<uid>-<key of the data folder>"; the environment variable
// ZEITFALTER_INSTANCE_NAME replaces it (tests, parallel runs). Socket and lock live in $XDG_RUNTIME_DIR
// when it is set, else in the temp folder.
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zf::platform {

enum class InstanceRequest { Restore, Close };

// The marker file in the program directory that allows several instances at once.
inline QString multiInstanceMarker() { return QStringLiteral("allowMPS.yes"); }
bool multipleInstancesAllowed(const QString& programDir);

// "waitautorun.yes" in the program directory: a start with arguments (the autostart entry) waits this long
// first, so that the desktop has settled. Zero when there is nothing to wait for.
inline constexpr int kAutorunWaitMs = 10000;
int startWaitMs(const QString& programDir, const QStringList& arguments);

// "close" when any argument contains it (as typed, lower case), else "restore".
InstanceRequest requestFromArguments(const QStringList& arguments);
QString requestWord(InstanceRequest r);

// 16 hex digits of the SHA-256 of the folder's canonical path: the same for every spelling of one folder
// (links, "..", a trailing "/"), also before it exists, and short enough for a socket path (about 107
// bytes).
QString dataFolderKey(const QString& dataDir);
// For the data folder; an empty folder gives the name of the user alone.
QString instanceName(const QString& dataDir = {});
// The peer of a connected local socket runs as this user (the kernel's view, not the peer's word).
bool peerIsSameUser(qintptr fd);
// A local server for this user only: peers of other users are turned away, and each request line (short,
// ended by a line feed) reaches `onRequest` trimmed. Null when the path cannot be listened on.
std::unique_ptr<QLocalServer>
listenForRequests(const QString& path, std::function<void(QLocalSocket&, const QByteArray&)> onRequest);
// The full socket path for a name, as passed to QLocalServer::listen.
QString instanceServerPath(const QString& name = instanceName());

class SingleInstance {
public:
    enum class Outcome {
        First,       // this process is the first; requests reach the handler
        Notified,    // another instance got the request; this process must end
        Unreachable, // another instance holds the lock but does not answer; this process must end
        Unguarded    // the guard could not be set up (foreign socket, unusable lock); run without it
    };
    using Handler = std::function<void(InstanceRequest)>;

    explicit SingleInstance(const QString& name = instanceName());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Called on the event loop for each request of a later start.
    void setHandler(Handler h) { handler_ = std::move(h); }
    // Becomes the first instance, or sends `request` to the one that runs.
    Outcome start(InstanceRequest request);
    bool isListening() const { return server_ && server_->isListening(); }
    const QString& serverPath() const { return path_; }

private:
    bool listen();

    QString path_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
    Handler handler_;
};

} // namespace zf::platform
