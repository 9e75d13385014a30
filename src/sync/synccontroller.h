#pragma once
// SyncController: the synchronisation as the running program does it: the periodic exchange and its timer,
// the exchange on demand, the wait while another window of the program is open, the 60-second refresh of
// the status text, the passwords, and the last exchange when the program ends. Merged answers reach the
// session as a change from outside; edits make the next exchange come soon.
#include "sync/client.h"
#include "sync/scheduler.h"
#include "sync/secrets.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace zf {

class Session;

struct SyncControllerOptions {
    // Where the passwords are kept besides the settings file; empty: only enciphered in the settings file.
    std::function<std::unique_ptr<SecretBackend>()> secretBackend;
    // Milliseconds of a clock that never goes back.
    SyncScheduler::SteadyMsecs steadyMsecs;
    // Another window of the program is open: the periodic exchange waits.
    std::function<bool()> otherWindowOpen;
    // A failed last exchange stays in sight for a moment before the program ends.
    bool pauseAfterFailedLastExchange = true;
};

class SyncController : public QObject {
public:
    static constexpr int kStatusRefreshMs = 60000;
    static constexpr int kFailedLastExchangePauseMs = 5000;

    SyncController(Session& session, SyncControllerOptions options, QObject* parent = nullptr);
    ~SyncController() override;

    SyncClient* client() const { return client_; }
    QTimer& timer() { return timer_; }
    QTimer& statusTimer() { return statusTimer_; }

    // "Synchronisieren ²" and F9.
    void synchroniseNow();
    // The first show: the periodic exchange starts, sooner when the last one is long ago.
    void startTimer();
    // The status text now and every minute.
    void startStatusRefresh();
    // A paint of or a click on the day list, or a key in the main window: the user is there.
    void noteActivity() { scheduler_.noteActivity(); }
    // One tick of the periodic timer.
    void timerFired();
    // Unsent changes wait.
    bool pending() const { return client_->pending(); }

    // The last exchange at program end; returns when it is over. No periodic exchange follows.
    void synchroniseAtEnd();
    // The timers stop (the program ends).
    void stop();

    // A typed password: into the settings record `s` (and the secret store), and into the client.
    void storePassword(SecretKind kind, const QString& clear, Form3Settings& s);
    // Every entry pending again, mark 0; the views follow as after a merge.
    Status resetSyncInformation();

private:
    Session& session_;
    SyncControllerOptions opt_;
    std::unique_ptr<SecretBackend> secretBackend_;
    SyncClient* client_;
    SyncScheduler scheduler_;
    QTimer timer_;
    QTimer statusTimer_;
    bool closing_ = false;
};

} // namespace zf
