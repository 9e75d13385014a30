/*
 * Ties two online sources, the feeds and the CalDAV account, to one Session and to the window that
 * shows them. The constructor builds both controllers, routes their signals to the status panel
 * and the refill hook, and adds the two settings pages when there is a settings window. After
 * that, start() and stop() pass on to both controllers, while signals drive the display.
 */
#include "app/onlinecalendars.h"

#include "app/caldavpage.h"
#include "app/feedspage.h"
#include "app/settingswindow.h"
#include "app/syncstatuspanel.h"
#include "session/session.h"
#include "sync/secrets.h"

namespace zf {

OnlineCalendars::OnlineCalendars(Session& session, OnlineCalendarsHooks hooks, SettingsWindow* settings,
                                 SyncStatusPanel* panel, QObject* parent)
    : QObject(parent), session_(session), hooks_(std::move(hooks)), panel_(panel) {
    feeds_ = std::make_unique<FeedController>(session_);
    CalDavControllerOptions co;
    co.secretBackend = hooks_.secretBackend;
    co.otherWindowOpen = hooks_.otherWindowOpen;
    co.reloadStore = hooks_.reloadStore;
    co.ownServerSet = hooks_.ownServerSet;
    caldav_ = std::make_unique<CalDavController>(session_, co);
    caldav_->markReadOnlyEntries();

    // Only the tuid to select is used here; the list of reloaded feeds is ignored.
    connect(feeds_.get(), &FeedController::feedsReloaded, this,
            [this](const QStringList&, const QString& selected) {
                if (hooks_.refill) hooks_.refill(selected);
            });
    connect(caldav_.get(), &CalDavController::syncStarted, this, [this] {
        if (panel_) panel_->showLight(SyncLight::Updating, QStringLiteral("CalDAV: synchronisiert …"));
    });
    // The light and the days are brought up to date first, so a message box, if the hook opens
    // one, stands over the new state.
    connect(caldav_.get(), &CalDavController::syncDone, this, [this](const caldav::SyncResult& r) {
        if (panel_)
            panel_->showLight(r.ok ? SyncLight::Updated : SyncLight::NotSynced,
                              QStringLiteral("CalDAV: ") + (r.ok ? r.summary() : r.error));
        if (hooks_.refill) hooks_.refill(session_.selectedEntryTuid());
        // Conflicts and entries put back are news the user must not miss; a plain failure shows in the light.
        if (!r.messages.isEmpty() && hooks_.message) hooks_.message(r.messages.join(u'\n'));
    });
    connect(caldav_.get(), &CalDavController::setUpDone, this, [this] { showLight(); });

    // Without a settings window both page pointers stay null. The categories callback captures
    // this object, so the feeds page must not call it after this object is gone.
    if (settings) {
        CalDavPageHooks ch;
        ch.message = hooks_.message;
        ch.ask = hooks_.ask;
        caldavPage_ = new CalDavPage(*caldav_, ch);
        settings->addProgramPage(SettingsPage::CalDav, caldavPage_);
        FeedsPageHooks fh;
        fh.message = hooks_.message;
        fh.ask = hooks_.ask;
        fh.categories = [this] { return session_.categories(); };
        feedsPage_ = new FeedsPage(*feeds_, fh);
        settings->addProgramPage(SettingsPage::Abonnements, feedsPage_);
    }
    showLight();
}

OnlineCalendars::~OnlineCalendars() = default;

void OnlineCalendars::start() {
    feeds_->start();
    caldav_->start();
}

void OnlineCalendars::stop() {
    feeds_->stop();
    caldav_->stop();
}

// Leaves the light alone during a sync, since syncStarted and syncDone set it then. Only the first
// line of the last sync's text is shown: "a\nb" gives "CalDAV: a".
void OnlineCalendars::showLight() {
    if (!panel_) return;
    const bool set = caldav_->configured();
    panel_->setOtherServer(set);
    if (set && !caldav_->busy()) {
        const QString last = caldav_->lastSyncText().section(u'\n', 0, 0);
        panel_->showLight(SyncLight::NotSynced, QStringLiteral("CalDAV: ") + last);
    }
}

} // namespace zf
