/*
 * Ties the feed storage, the background refresher and the session together. A refresher round, a
 * successful first fetch and an unsubscribe all end in reload(), which rereads the entries and
 * then signals the window. The first fetch works on copied arguments in its own thread and hands
 * its result back through a shared Outcome, so the session is touched only from the controller's
 * handlers.
 */
#include "app/feedcontroller.h"

#include "feeds/feeds.h"
#include "session/session.h"

#include <algorithm>
#include <memory>

namespace zf {

namespace {
QString intervalKey() { return QStringLiteral("Intervall"); }
} // namespace

FeedController::FeedController(Session& session, QObject* parent)
    : QObject(parent), session_(session), refresher_(session.dataDir()) {
    connect(&refresher_, &FeedRefresher::refreshed, this, [this](const QStringList& r) { reload(r); });
}

FeedController::~FeedController() {
    // Still set when the thread has ended but its queued finished handler has not run; that
    // handler dies with this object, so the thread is deleted here.
    if (worker_) {
        // A first fetch ends within its own time cap; the window does not close under a thread that writes.
        worker_->wait();
        delete worker_;
    }
}

void FeedController::start() {
    started_ = true;
    refresher_.start(intervalHours());
}

void FeedController::stop() {
    started_ = false;
    refresher_.stop();
}

int FeedController::intervalHours() const {
    auto doc = session_.settingsStore().file().readDocument();
    if (!doc) return kFeedIntervalDefaultHours;
    bool ok = false;
    const int h = doc->value(feedSettingsSection(), intervalKey(), QString()).toInt(&ok);
    // A stored 500 becomes 168; missing or non-numeric text fails toInt and gives the default.
    return ok ? std::clamp(h, kFeedIntervalMinHours, kFeedIntervalMaxHours) : kFeedIntervalDefaultHours;
}

Status FeedController::setIntervalHours(int hours) {
    if (session_.settingsKeptDamaged())
        return Error{QStringLiteral("Die Einstellungsdatei ist beschädigt und bleibt unverändert.")};
    hours = std::clamp(hours, kFeedIntervalMinHours, kFeedIntervalMaxHours);
    Status st = session_.settingsStore().file().change(
        [&](IniDocument& d) { d.setValue(feedSettingsSection(), intervalKey(), QString::number(hours)); });
    if (!st) return st;
    // Reached only after a successful write, so a failed one leaves the refresher at its old
    // interval.
    refresher_.setInterval(hours);
    return {};
}

Result<std::vector<Abonnement>> FeedController::feeds() const { return FeedList(session_.dataDir()).load(); }

bool FeedController::subscribe(const QString& url, const QString& name, int kategorie) {
    if (worker_) return false;
    struct Outcome {
        bool ok = false;
        QString text;
    };
    // Shared because both lambdas outlive this call; written before finished is emitted and read
    // after it, so it needs no lock.
    auto out = std::make_shared<Outcome>();
    worker_ = QThread::create([dir = session_.dataDir(), url, name, kategorie, out] {
        auto done = Feeds(dir).subscribe(url, name, kategorie);
        out->ok = done.ok();
        out->text = done ? QStringLiteral("Abonnement „%1“ angelegt. %2").arg(done->name, done->ergebnis)
                         : done.error();
    });
    connect(worker_, &QThread::finished, this, [this, out] {
        worker_->deleteLater();
        // Cleared before the signals go out, so a slot may already subscribe again.
        worker_ = nullptr;
        if (out->ok) reload({});
        emit subscribed(out->ok, out->text);
    });
    worker_->start();
    return true;
}

Status FeedController::unsubscribe(const QString& name) {
    if (Status st = Feeds(session_.dataDir()).unsubscribe(name); !st) return st;
    reload({});
    return {};
}

void FeedController::refreshNow() { refresher_.refreshNow(); }

void FeedController::reload(const QStringList& results) {
    // Must be read before loadFeeds(), which drops the selection.
    const QString selected = session_.selectedEntryTuid();
    session_.loadFeeds();
    emit feedsReloaded(results, selected);
}

} // namespace zf
