#pragma once
// FeedController: the window's side of the subscribed feeds. It owns the background refresh (at the interval
// kept in the section [Abonnements] of the settings file), runs a new subscription's first fetch off the
// user-interface thread, and after every change of the feeds reads their entries again into the session
// before it tells the window, which refills the days.
#include "core/result.h"
#include "feeds/feedlist.h"
#include "feeds/refresher.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <vector>

namespace zf {

class Session;

inline QString feedSettingsSection() { return QStringLiteral("Abonnements"); }
inline constexpr int kFeedIntervalMaxHours = 24 * 7;

class FeedController : public QObject {
    Q_OBJECT
public:
    explicit FeedController(Session& session, QObject* parent = nullptr);
    ~FeedController() override;

    // The background refresh at the stored interval; its first round starts at once. Called once the window
    // has been painted, so no fetch ever delays the first paint.
    void start();
    void stop();
    bool started() const { return started_; }

    // Hours between two rounds: the stored value within 1 and a week, 6 without one.
    int intervalHours() const;
    // Stores the interval and restarts a started refresh with it.
    Status setIntervalHours(int hours);

    Result<std::vector<Abonnement>> feeds() const;
    // Adds a feed; its first fetch runs on a thread of its own and `subscribed` follows. One at a time: false
    // while another runs.
    bool subscribe(const QString& url, const QString& name, int kategorie);
    bool subscribing() const { return worker_ != nullptr; }
    Status unsubscribe(const QString& name);
    // A round now, unless one runs (then its end is heard as any other).
    void refreshNow();
    bool refreshing() const { return refresher_.running(); }

    FeedRefresher& refresher() { return refresher_; }

signals:
    // The first fetch of a new feed ended: `text` says what it gave (or why nothing was added).
    void subscribed(bool ok, const QString& text);
    // The session holds the feeds' entries as they are now; the days are to be refilled, with the entry
    // selected before (its TUID) selected again: reading the feeds dropped the days that held the selection.
    void feedsReloaded(const QStringList& results, const QString& selectedTuid);

private:
    void reload(const QStringList& results);

    Session& session_;
    FeedRefresher refresher_;
    QThread* worker_ = nullptr;
    bool started_ = false;
};

} // namespace zf
