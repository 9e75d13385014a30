#pragma once
// OnlineCalendars: the subscribed feeds and the CalDAV calendar in the running window. It owns both
// controllers, gives the settings window its pages "CalDAV" and "Abonnements", shows the CalDAV sync in the
// sync light, tells the user of conflicts and notices, and keeps the calendar's read-only entries marked.
#include "app/caldavcontroller.h"
#include "app/feedcontroller.h"

#include <QObject>

#include <functional>

namespace zf {

class Session;
class SettingsWindow;
class SyncStatusPanel;
class CalDavPage;
class FeedsPage;

struct OnlineCalendarsHooks {
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The feeds' entries or the store changed: the days are refilled, the entry `selectedTuid` selected.
    std::function<void(const QString& selectedTuid)> refill;
    // The window's store takes what a sync saved on disk.
    std::function<void()> reloadStore;
    std::function<bool()> otherWindowOpen;
    std::function<std::unique_ptr<SecretBackend>()> secretBackend;
    // The own server's account as the settings window has it now.
    std::function<bool()> ownServerSet;
};

class OnlineCalendars : public QObject {
public:
    OnlineCalendars(Session& session, OnlineCalendarsHooks hooks, SettingsWindow* settings,
                    SyncStatusPanel* panel, QObject* parent = nullptr);
    ~OnlineCalendars() override;

    // After the first paint: the background refresh and the periodic sync begin.
    void start();
    void stop();

    FeedController& feeds() { return *feeds_; }
    CalDavController& caldav() { return *caldav_; }
    FeedsPage* feedsPage() const { return feedsPage_; }
    CalDavPage* caldavPage() const { return caldavPage_; }

private:
    void showLight();

    Session& session_;
    OnlineCalendarsHooks hooks_;
    SyncStatusPanel* panel_;
    std::unique_ptr<FeedController> feeds_;
    std::unique_ptr<CalDavController> caldav_;
    FeedsPage* feedsPage_ = nullptr;
    CalDavPage* caldavPage_ = nullptr;
};

} // namespace zf
