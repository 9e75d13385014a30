/*
 * Runs rounds of feed refreshes on a worker thread, started by a timer or a direct call, and hands
 * the result lines to the owner's thread. worker_ is used on the owner's thread only; while it is
 * set, a further round is skipped.
 */
#include "feeds/refresher.h"

#include <algorithm>
#include <memory>

namespace zf {

FeedRefresher::FeedRefresher(QString dataDir, QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)) {
    connect(&timer_, &QTimer::timeout, this, &FeedRefresher::refreshNow);
}

FeedRefresher::~FeedRefresher() {
    stop();
    if (worker_) {
        // A fetch ends within its own time cap; the window does not close under a thread that writes.
        worker_->wait();
        delete worker_;
    }
}

void FeedRefresher::start(int hours) {
    timer_.start(std::max(hours, kFeedIntervalMinHours) * 3600 * 1000);
    QTimer::singleShot(0, this, &FeedRefresher::refreshNow);
}

void FeedRefresher::stop() { timer_.stop(); }

void FeedRefresher::setInterval(int hours) {
    if (timer_.isActive()) timer_.start(std::max(hours, kFeedIntervalMinHours) * 3600 * 1000);
}

void FeedRefresher::refreshNow() {
    if (worker_) return;
    auto results = std::make_shared<QStringList>();
    // The thread gets copies of the folder and the shared list, so it never touches this object.
    worker_ = QThread::create([dir = dataDir_, results] {
        Feeds feeds(dir);
        auto done = feeds.refresh();
        if (!done) {
            *results << done.error();
            return;
        }
        for (const FeedRefreshed& r : *done) *results << r.name + QStringLiteral(": ") + r.ergebnis;
    });
    // Runs on the owner's thread after the worker has ended, so the list needs no lock.
    connect(worker_, &QThread::finished, this, [this, results] {
        worker_->deleteLater();
        worker_ = nullptr;
        emit refreshed(*results);
    });
    worker_->start();
}

} // namespace zf
