#pragma once
// CalDavController: CalDAV as the running window does it. Setting up (finding the calendar) and each sync
// run on a thread of their own: a sync there opens a session of its own on the same data folder, so the
// window's entries are never touched off the user-interface thread; afterwards the window's store takes what
// the sync saved through the session's "changed from outside" path. The periodic sync runs at the stored
// interval and waits while another window of the program is open.
#include "caldav/caldavstate.h"
#include "caldav/caldavsync.h"
#include "core/result.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace zf {

class Session;
class SecretBackend;

struct CalDavControllerOptions {
    // Where the password is kept besides the settings file; empty: only enciphered in the settings file.
    std::function<std::unique_ptr<SecretBackend>()> secretBackend;
    // Another window of the program is open: the periodic sync waits.
    std::function<bool()> otherWindowOpen;
    // The window's store takes what was saved on disk (the store watcher's look).
    std::function<void()> reloadStore;
    // The own server's account as the user has it now (the settings window may hold unapplied edits).
    std::function<bool()> ownServerSet;
};

class CalDavController : public QObject {
    Q_OBJECT
public:
    CalDavController(Session& session, CalDavControllerOptions options, QObject* parent = nullptr);
    ~CalDavController() override;

    Result<caldav::CalDavSettings> settings() const;
    bool configured() const;
    // Why this folder cannot sync with CalDAV now, or nothing.
    std::optional<QString> refusal() const;

    // Finds the calendar (`calendar`: display name or last path segment, empty for the first) and, when
    // found, stores the account with the password and switches the sync on; `setUpDone` follows.
    bool setUp(const QString& url, const QString& user, const QString& password, const QString& calendar);
    // Leaves the account; the entries stay.
    Status remove();
    // On/off and the interval (minutes, 1 at least); the timer follows.
    Status setActive(bool on, int intervalMinutes);

    // A sync now, unless one runs or the folder cannot sync (then `syncDone` tells why).
    bool syncNow();
    bool busy() const { return worker_ != nullptr; }
    // The periodic sync from now (after the first show).
    void start();
    void stop();
    QTimer& timer() { return timer_; }
    void timerFired();

    // "Letzte Synchronisation: ..." with what it gave; empty before CalDAV is set up.
    QString lastSyncText() const;

    // The entries of resources that are never written back, from caldav.dat, into the calendar.
    void markReadOnlyEntries();

signals:
    void setUpDone(bool ok, const QString& text);
    // Starting and ending a sync, for the light.
    void syncStarted();
    void syncDone(const zf::caldav::SyncResult& result);

private:
    template <class Work, class Done> void runWorker(Work work, Done done);
    void followSettings();

    Session& session_;
    CalDavControllerOptions opt_;
    QThread* worker_ = nullptr;
    QTimer timer_;
    bool started_ = false;
};

} // namespace zf
