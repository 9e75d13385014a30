#include "session/storewatcher.h"

#include "session/session.h"

#include <QFileInfo>

namespace zf {

StoreWatcher::StoreWatcher(Session& session, QObject* parent) : QObject(parent), session_(session) {
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &StoreWatcher::checkNow);
    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &StoreWatcher::checkNow);
}

void StoreWatcher::start() {
    if (watch_) return;
    watch_ = new QFileSystemWatcher(this);
    // The folder too: a save renames a new file over the old one, and a watch on the file alone ends there.
    watch_->addPath(session_.paths().data);
    if (QFileInfo::exists(session_.store().path())) watch_->addPath(session_.store().path());
    auto soon = [this] {
        if (!settleTimer_.isActive()) settleTimer_.start();
    };
    connect(watch_, &QFileSystemWatcher::directoryChanged, this, soon);
    connect(watch_, &QFileSystemWatcher::fileChanged, this, soon);
    pollTimer_.start();
}

void StoreWatcher::stop() {
    pollTimer_.stop();
    settleTimer_.stop();
}

void StoreWatcher::checkNow() {
    const QString storePath = session_.store().path();
    if (watch_ && QFileInfo::exists(storePath) && !watch_->files().contains(storePath))
        watch_->addPath(storePath);
    // A stat most of the time: the content is read only when the file's stat changed.
    if (!session_.guard().changedOnDisk()) return;
    if (mustWait_ && mustWait_()) {
        settleTimer_.start(kRetryMs);
        return;
    }
    const QString selected = session_.selectedEntryTuid();
    auto outcome = session_.guard().reloadIfChanged(session_.kalender());
    if (!outcome) {
        emit failed(outcome.error());
        return;
    }
    if (outcome->merged) session_.entriesChangedOutside(selected);
}

} // namespace zf
