#pragma once
// A running window's channel for its data directory. Programs that replace the folder's files under the
// window (the tool's restore) ask the window there to end first, as its "Beenden" does, and wait for it.
// One socket per data directory and user, in the same place as the single-instance socket.
#include <QLocalServer>
#include <QString>

#include <functional>
#include <memory>

namespace zf::platform {

// The socket path for a data directory (its canonical path when it exists).
QString dataDirChannelPath(const QString& dataDir);

class DataDirChannel {
public:
    explicit DataDirChannel(const QString& dataDir);
    ~DataDirChannel();
    DataDirChannel(const DataDirChannel&) = delete;
    DataDirChannel& operator=(const DataDirChannel&) = delete;

    // Starts listening; `onQuit` runs on the event loop for each request to end. False when another
    // window of this folder listens already.
    bool listen(std::function<void()> onQuit);
    // Stops listening: from now on the window counts as ended for the folder.
    void close();
    bool isListening() const { return server_ && server_->isListening(); }

private:
    QString path_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onQuit_;
};

enum class EndRequest {
    NoneRunning, // no window works on this folder
    Ended,       // a window did and has ended
    StillRunning // a window did and has not ended within the time
};
// Asks the window of `dataDir`, if one runs, to end, and waits up to `waitMs` for it.
EndRequest askWindowToEnd(const QString& dataDir, int waitMs);

} // namespace zf::platform
