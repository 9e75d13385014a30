#pragma once
// StoreWatcher: notices when another writer (a second window, zeitfalter-cli, a restore) saved termine.dat,
// and merges what it saved with the entries in memory. The session tells its followers.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>

namespace zf {

class Session;

class StoreWatcher : public QObject {
    Q_OBJECT
public:
    explicit StoreWatcher(Session& session, QObject* parent = nullptr);

    // Watches the data folder and the store file, and looks by itself now and then. Once only.
    void start();
    // Nothing is looked at any more (the program ends).
    void stop();
    bool watching() const { return watch_ != nullptr; }

    // While this says so, a change found waits (a dialog or a move refers to entries by position).
    void setMustWait(std::function<bool()> mustWait) { mustWait_ = std::move(mustWait); }

    // One look: reloads and merges when the file changed on disk.
    void checkNow();

    static constexpr int kSettleMs = 250;
    static constexpr int kRetryMs = 500;
    static constexpr int kPollMs = 1500;
    QTimer& settleTimer() { return settleTimer_; }
    QTimer& pollTimer() { return pollTimer_; }

signals:
    // The file on disk could not be read; the list in memory stays as it was.
    void failed(const QString& message);

private:
    Session& session_;
    QFileSystemWatcher* watch_ = nullptr;
    // The file watch's events settle here; a change that must wait is looked at again from here too.
    QTimer settleTimer_;
    // Watches miss changes on some file systems (network folders).
    QTimer pollTimer_;
    std::function<bool()> mustWait_;
};

} // namespace zf
