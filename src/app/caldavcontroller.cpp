/*
 * Guards, starts and finishes the two background jobs of CalDAV, finding a calendar and syncing
 * it. setUp and syncNow check on the calling thread first, report a refusal through their signal
 * and hand the slow part to runWorker, whose second function applies the outcome on the
 * controller's own thread. Both jobs share worker_, so one runs at a time and the pointer doubles
 * as the busy flag. Settings are read anew where they are needed, not kept in a field, and
 * followSettings brings the timer in line after a change.
 */
#include "app/caldavcontroller.h"

#include "caldav/davhttp.h"
#include "session/session.h"
#include "sync/secrets.h"

#include <QSet>
#include <QUrl>

#include <algorithm>

namespace zf {

namespace {

QString oneSyncOnlyText() {
    return QStringLiteral(
        "Dieser Datenordner synchronisiert schon mit dem eigenen Server. Ein Datenordner "
        "synchronisiert entweder mit dem eigenen Server oder mit CalDAV, nicht mit beiden.");
}

} // namespace

CalDavController::CalDavController(Session& session, CalDavControllerOptions options, QObject* parent)
    : QObject(parent), session_(session), opt_(std::move(options)) {
    connect(&timer_, &QTimer::timeout, this, &CalDavController::timerFired);
}

// Deletes the thread here because the finished step that would do so is queued to this object and
// is dropped with it; the job's done part then does not run.
CalDavController::~CalDavController() {
    timer_.stop();
    if (worker_) {
        // A request ends within its own time cap; the program does not end under a thread that writes.
        worker_->wait();
        delete worker_;
    }
}

Result<caldav::CalDavSettings> CalDavController::settings() const {
    return caldav::readCalDavSettings(session_);
}

// Settings that cannot be read count as not configured.
bool CalDavController::configured() const {
    auto s = settings();
    return s && s->configured();
}

// The hook's answer about the own server wins over the stored settings, since it may know of edits
// not yet applied.
std::optional<QString> CalDavController::refusal() const {
    const bool own =
        opt_.ownServerSet ? opt_.ownServerSet() : caldav::ownServerAccountSet(session_.settings().Form3);
    if (own) return oneSyncOnlyText();
    if (session_.settingsKeptDamaged())
        return QStringLiteral("Die Einstellungsdatei ist beschädigt und bleibt unverändert.");
    return std::nullopt;
}

// Runs work on a new thread and done afterwards on this object's thread, because this is the
// context of the connection. The caller must have checked that worker_ is null; a second call
// would overwrite the pointer to a running thread.
template <class Work, class Done> void CalDavController::runWorker(Work work, Done done) {
    worker_ = QThread::create(std::move(work));
    connect(worker_, &QThread::finished, this, [this, done = std::move(done)] {
        worker_->deleteLater();
        // Cleared before done, so that busy() is already false for whoever handles the signals
        // done emits.
        worker_ = nullptr;
        done();
    });
    worker_->start();
}

bool CalDavController::setUp(const QString& url, const QString& user, const QString& password,
                             const QString& calendar) {
    // A running job refuses without a signal; the refusals below emit setUpDone before this method
    // returns false.
    if (worker_) return false;
    if (auto why = refusal()) {
        emit setUpDone(false, *why);
        return false;
    }
    // StrictMode makes a malformed address invalid instead of letting QUrl repair it.
    const QUrl start(url.trimmed(), QUrl::StrictMode);
    if (const Status st = caldav::checkServerUrl(start); !st) {
        emit setUpDone(false, st.error());
        return false;
    }
    // The password is tested untrimmed, as spaces may belong to it.
    if (user.trimmed().isEmpty() || password.isEmpty()) {
        emit setUpDone(false, QStringLiteral("Bitte Benutzername und Passwort angeben."));
        return false;
    }
    // Shared by both functions: the worker fills it, and done reads it only after the thread has
    // finished, so no lock is needed. The empty error is just a start value.
    auto found = std::make_shared<Result<caldav::Discovery>>(Error{QString()});
    runWorker(
        [start, user = user.trimmed(), password, calendar = calendar.trimmed(), found] {
            caldav::DavHttp http(start, user, password);
            *found = caldav::discover(http, start, calendar);
        },
        [this, start, user = user.trimmed(), password, found] {
            if (!*found) {
                emit setUpDone(false, found->error());
                return;
            }
            // Read again now, as the settings may have changed during the search; fields not set
            // below, such as the interval, keep their stored value.
            auto before = settings();
            if (!before) {
                emit setUpDone(false, before.error());
                return;
            }
            caldav::CalDavSettings s = *before;
            s.url = start.toString();
            s.user = user;
            s.calendar = (*found)->chosen.url.toString();
            s.calendarName = (*found)->chosen.name;
            s.tasks = (*found)->chosen.tasks;
            s.syncCollection = (*found)->chosen.syncCollection;
            s.active = true;
            const auto backend = opt_.secretBackend ? opt_.secretBackend() : nullptr;
            // The password comes first: if it cannot be stored, the new account is not written by
            // the call below.
            if (const Status st = caldav::storeCalDavPassword(session_, backend.get(), s, password); !st) {
                emit setUpDone(false, st.error());
                return;
            }
            if (const Status st = caldav::writeCalDavSettings(session_, s); !st) {
                emit setUpDone(false, st.error());
                return;
            }
            followSettings();
            QString text = QStringLiteral("Kalender „%1“ eingerichtet.").arg(s.calendarName);
            if (!s.tasks) text += QStringLiteral(" Er nimmt keine Aufgaben auf: Aufgaben bleiben lokal.");
            emit setUpDone(true, text);
        });
    return true;
}

// Writes default settings over the account and carries over just the interval, so a later setup
// starts with the user's choice.
Status CalDavController::remove() {
    auto s = settings();
    if (!s) return Error{s.error()};
    caldav::CalDavSettings none;
    none.intervalMinutes = s->intervalMinutes;
    Status st = caldav::writeCalDavSettings(session_, none);
    followSettings();
    return st;
}

// Only switching on needs a configured calendar and no refusal; switching off stays possible when
// the folder may not sync.
Status CalDavController::setActive(bool on, int intervalMinutes) {
    auto s = settings();
    if (!s) return Error{s.error()};
    if (on && !s->configured()) return Error{QStringLiteral("Bitte zuerst den CalDAV-Kalender einrichten.")};
    if (on)
        if (auto why = refusal()) return Error{*why};
    s->active = on;
    // An interval of 0 or less becomes 1 minute, since a 0 ms timer would fire without pause.
    s->intervalMinutes = std::max(intervalMinutes, 1);
    Status st = caldav::writeCalDavSettings(session_, *s);
    followSettings();
    return st;
}

void CalDavController::start() {
    started_ = true;
    followSettings();
}

void CalDavController::stop() {
    // With started_ false, a later followSettings cannot start the timer again.
    started_ = false;
    timer_.stop();
}

// Does nothing before start(), so settings may change earlier without setting off a periodic sync.
void CalDavController::followSettings() {
    if (!started_) return;
    auto s = settings();
    if (!s || !s->configured() || !s->active) {
        timer_.stop();
        return;
    }
    const int ms = s->intervalMinutes * 60 * 1000;
    // A timer already running at this interval is left alone, because start() would begin the wait
    // anew. For example, 15 minutes give 900000 ms; saving 15 again does not delay the next tick.
    if (!timer_.isActive() || timer_.interval() != ms) timer_.start(ms);
}

void CalDavController::timerFired() {
    // The user is in another window (the settings window among them): the next tick tries again.
    if (opt_.otherWindowOpen && opt_.otherWindowOpen()) return;
    auto s = settings();
    // Checked here too, so that a tick without an active account passes silently instead of
    // syncNow reporting an error.
    if (!s || !s->configured() || !s->active) return;
    syncNow();
}

// Collects the first reason against a sync in refused.error and goes on only while that is empty.
// A refusal emits syncDone without a syncStarted before it; a job already running gives false and
// no signal.
bool CalDavController::syncNow() {
    if (worker_) return false;
    caldav::SyncResult refused;
    auto s = settings();
    if (!s) refused.error = s.error();
    else if (!s->configured()) refused.error = QStringLiteral("CalDAV ist nicht eingerichtet.");
    else if (auto why = refusal()) refused.error = *why;
    std::optional<QString> password;
    if (refused.error.isEmpty()) {
        // Without the hook the backend is null, and the password is looked up with the session and
        // settings alone.
        const auto backend = opt_.secretBackend ? opt_.secretBackend() : nullptr;
        password = caldav::loadCalDavPassword(session_, backend.get(), *s);
        if (!password)
            refused.error = QStringLiteral(
                "Das CalDAV-Passwort ist nicht zu finden; bitte den Kalender erneut einrichten.");
    }
    if (!refused.error.isEmpty()) {
        emit syncDone(refused);
        return false;
    }
    struct Outcome {
        caldav::SyncResult result;
        caldav::CalDavSettings after;
    };
    // Carries the result and the settings as the sync left them from the worker to the done part.
    auto out = std::make_shared<Outcome>();
    SessionOptions so;
    so.programDir = session_.paths().program;
    so.dataDir = session_.paths().data;
    // The window's session has dealt with the settings file; this one only reads it.
    so.keepDamagedSettings = true;
    // Emitted before the thread starts, so that it comes ahead of syncDone.
    emit syncStarted();
    runWorker(
        [so, settings = *s, password = *password, out] {
            // Opened, used and destroyed on the worker thread; session_ is not touched there.
            Session own;
            auto opened = own.open(so);
            if (!opened) {
                out->result.error = opened.error();
                return;
            }
            if (const Status st = own.loadEntries(); !st) {
                out->result.error = st.error();
                return;
            }
            caldav::CalDavSync sync(own, settings, password);
            out->result = sync.syncOnce();
            out->after = sync.settings();
        },
        [this, before = *s, out] {
            // After an early return in the worker, after still holds defaults, so it is written
            // only for a successful sync, and only if one of these three values changed. A failed
            // write is added to the messages and leaves the result ok.
            const caldav::CalDavSettings& after = out->after;
            if (out->result.ok && (after.calendarName != before.calendarName || after.tasks != before.tasks ||
                                   after.syncCollection != before.syncCollection))
                if (const Status st = caldav::writeCalDavSettings(session_, after); !st)
                    out->result.messages << st.error();
            // Store and read-only marks are brought up to date before syncDone, whatever the
            // result, so its receivers see the new state.
            if (opt_.reloadStore) opt_.reloadStore();
            markReadOnlyEntries();
            emit syncDone(out->result);
        });
    return true;
}

QString CalDavController::lastSyncText() const {
    if (!configured()) return {};
    auto state = caldav::readState(session_.dataDir());
    // A state that cannot be read gives its error as the text to show.
    if (!state) return state.error();
    QString text = QStringLiteral("Letzte Synchronisation: %1")
                       .arg(state->lastSync.isValid()
                                ? state->lastSync.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                : QStringLiteral("noch nie"));
    if (!state->lastResult.isEmpty()) text += QStringLiteral("\n") + state->lastResult;
    return text;
}

// Gathers the tuids of all read-only resources into one set, which replaces the calendar's set as
// a whole.
void CalDavController::markReadOnlyEntries() {
    QSet<QString> tuids;
    if (auto state = caldav::readState(session_.dataDir()))
        for (const caldav::Resource& r : state->resources)
            if (r.readOnly)
                for (const QString& t : r.tuids) tuids.insert(t);
    // An unchanged set is not handed over again, as this runs after each sync.
    if (tuids == session_.kalender().readOnlyEntries()) return;
    session_.kalender().setReadOnlyEntries(std::move(tuids));
}

} // namespace zf
