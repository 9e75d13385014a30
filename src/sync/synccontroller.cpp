/*
 * Starts exchanges through the client from three sides: a repeating timer, a direct request and
 * one last exchange at program end. The scheduler decides whether a tick runs an exchange and
 * which interval follows; the timer only carries that interval out. Edits reported by the session
 * can bring the next tick forward, and merged data goes back to the session together with the
 * current selection. The passwords reach the client in the constructor, before an exchange can be
 * asked for.
 */
#include "sync/synccontroller.h"

#include "session/session.h"
#include "sync/protocol.h"

#include <QEventLoop>

namespace zf {

SyncController::SyncController(Session& session, SyncControllerOptions options, QObject* parent)
    : QObject(parent), session_(session), opt_(std::move(options)),
      secretBackend_(opt_.secretBackend ? opt_.secretBackend() : nullptr),
      client_(new SyncClient(session_, this)), scheduler_(opt_.steadyMsecs) {
    client_->setPasswords(loadPasswords(session_, secretBackend_.get()));
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &SyncController::timerFired);
    statusTimer_.setInterval(kStatusRefreshMs);
    connect(&statusTimer_, &QTimer::timeout, client_, &SyncClient::refreshStatusText);
    connect(client_, &SyncClient::dataMerged, this,
            [this] { session_.entriesChangedOutside(session_.selectedEntryTuid()); });
    // An edit is sent soon.
    connect(&session_, &Session::entriesChanged, this, [this](EntriesChange change) {
        if (change != EntriesChange::Edited) return;
        if (const auto soon =
                scheduler_.dataChanged(session_.settings().Form3.SynchronisationAktiv_Checked)) {
            client_->setPending(true);
            // Starting a running timer begins its count again, so the wait runs from this edit and
            // not from the last tick.
            timer_.start(*soon);
        }
    });
}

SyncController::~SyncController() = default;

void SyncController::synchroniseNow() { client_->synchronise(); }

void SyncController::startTimer() {
    const auto since =
        minutesSince(session_.settings().Form1.PanelSyncStatusLabel_Hint, session_.clock().nowLocal());
    if (const auto interval =
            scheduler_.firstShow(session_.settings().Form3.SynchronisationAktiv_Checked, since))
        timer_.start(*interval);
}

void SyncController::startStatusRefresh() {
    client_->refreshStatusText();
    statusTimer_.start();
}

void SyncController::timerFired() {
    const SyncScheduler::Tick t =
        scheduler_.timerFired(session_.settings().Form3.SynchronisationAktiv_Checked, closing_,
                              opt_.otherWindowOpen && opt_.otherWindowOpen());
    if (t.runNow) {
        // Stopped first and started after the call, so the next interval counts from the return of
        // synchronise. Without a new interval the old one stays.
        timer_.stop();
        if (t.interval) timer_.setInterval(*t.interval);
        client_->synchronise();
        timer_.start();
    } else if (t.interval) {
        timer_.setInterval(*t.interval);
    }
}

void SyncController::synchroniseAtEnd() {
    // Set before any waiting: the periodic timer can still fire inside the event loops below, and
    // the scheduler must then know that the program ends.
    closing_ = true;
    client_->setClosing(true);
    // The loop ends only with the finished signal, so it is entered only while an exchange is
    // running.
    if (client_->busy()) {
        // The exchange that runs already is the last one.
        QEventLoop loop;
        connect(client_, &SyncClient::finished, &loop, &QEventLoop::quit);
        loop.exec();
    } else {
        (void)client_->synchroniseAndWait();
    }
    if (client_->light() == SyncLight::NotSynced && opt_.pauseAfterFailedLastExchange) {
        QEventLoop pause;
        QTimer::singleShot(kFailedLastExchangePauseMs, &pause, &QEventLoop::quit);
        pause.exec();
    }
}

void SyncController::stop() {
    timer_.stop();
    statusTimer_.stop();
}

void SyncController::storePassword(SecretKind kind, const QString& clear, Form3Settings& s) {
    SecretStore(secretBackend_.get(), session_.paths().settingsFile()).store(s, kind, clear);
    // setPasswords takes the three together, so the client's present set is the base and the other
    // two are kept.
    Passwords p = client_->passwords();
    (kind == SecretKind::Account ? p.account : kind == SecretKind::Data ? p.data : p.proxy) = clear;
    client_->setPasswords(p);
}

Status SyncController::resetSyncInformation() {
    const QString selected = session_.selectedEntryTuid();
    Status st = client_->resetSyncInformation();
    session_.entriesChangedOutside(selected);
    return st;
}

} // namespace zf
