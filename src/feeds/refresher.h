#pragma once
// The window's background fetches: every feed at the chosen interval (at most hourly), on a thread of its
// own, so that neither the first paint nor the day list waits for a server. The owner listens to
// `refreshed` and reads the feeds' entries again (Session::loadFeeds) before it refills the days.
#include "feeds/feeds.h"

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

namespace zf {

inline constexpr int kFeedIntervalDefaultHours = 6;
inline constexpr int kFeedIntervalMinHours = 1;

class FeedRefresher : public QObject {
    Q_OBJECT
public:
    explicit FeedRefresher(QString dataDir, QObject* parent = nullptr);
    ~FeedRefresher() override;

    // Hours between two rounds, raised to one at least; the first round starts at once.
    void start(int hours = kFeedIntervalDefaultHours);
    void stop();
    // A new interval for a started refresh, counted from now; no round starts for it.
    void setInterval(int hours);
    // A round now, unless one runs.
    void refreshNow();
    bool running() const { return worker_ != nullptr; }
    const QTimer& timer() const { return timer_; }

signals:
    // One line per feed: its name and what the fetch gave. Emitted on the owner's thread.
    void refreshed(const QStringList& results);

private:
    QString dataDir_;
    QTimer timer_;
    QThread* worker_ = nullptr;
};

} // namespace zf
