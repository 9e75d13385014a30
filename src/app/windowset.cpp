/*
 * Creates the secondary windows of the main window and connects each to the rest of the program
 * through a struct of callbacks. A window calls its hook, and the hook passes the request to the
 * main window's session, panels, controllers or tool bar, so the windows need not know these
 * parts. The callbacks capture this object and look up their targets when they run. The windows
 * are children of the main window, while the wallpaper is owned here. The year overview is the
 * exception at the end: it is deleted by hand.
 */
#include "app/windowset.h"

#include "app/desktopwallpaper.h"
#include "app/eggtimerwindow.h"
#include "app/entryeditorwindow.h"
#include "app/gotodatewindow.h"
#include "app/helpwindow.h"
#include "app/importexportwindow.h"
#include "app/infowindow.h"
#include "app/maintenancecommands.h"
#include "app/mainwindow.h"
#include "app/notewindow.h"
#include "app/panelset.h"
#include "app/placement.h"
#include "app/printwindow.h"
#include "app/restorewindow.h"
#include "app/searchwindow.h"
#include "app/settingswindow.h"
#include "app/taskpanel.h"
#include "app/todopad.h"
#include "app/topbar.h"
#include "app/traycontroller.h"
#include "app/yearoverviewwindow.h"
#include "caldav/caldavstate.h"
#include "editing/tasks.h"
#include "platform/autostart.h"
#include "reminders/steadyclock.h"
#include "sync/synccontroller.h"

#include <QApplication>
#include <QPushButton>

namespace zf {

// Tells whether a real window besides `main` is visible. Qt's list also holds hidden windows and
// short-lived ones such as menus and tooltips; the visibility test and the four types sort those
// out.
bool otherWindowShown(const QWidget* main) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == main || !w->isVisible()) continue;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet) return true;
    }
    return false;
}

// The session, editor, clock and display session are used right here and must exist before this
// runs. The tray, tool bar, panels and controllers are touched only inside callbacks, so they have
// to be there by the first call.
WindowSet::WindowSet(MainWindow& w) : w_(w) {
    // The three basic callbacks, copied into most of the hook structs below, so that messages and
    // settings errors take one path.
    DialogHooks hooks;
    hooks.message = [this](const QString& m) { w_.message(m); };
    hooks.ask = [this](const QString& q) { return w_.ask(q); };
    // A failed write is shown to the user here and not returned, so the calling window goes on as
    // if nothing had happened.
    hooks.writeSettings = [this](SettingsSection section) {
        if (auto st = w_.session_.writeSettings(section); !st) w_.message(st.error());
    };

    entryEditorWindow_ = new EntryEditorWindow(w_.editor_, &w_);
    entryEditorWindow_->setDataDir(w_.session_.dataDir());
    // Without a stored size the editor keeps its default placement, and a stored position is then
    // ignored as well.
    if (const WindowPlacement& pl = w_.session_.settings().TerminForm.Placement; pl.hasSize()) {
        resizeWithinScreen(*entryEditorWindow_, pl.Width, pl.Height);
        if (pl.hasPosition()) entryEditorWindow_->move(pl.Left, pl.Top);
    }
    // The remembered done-box choice and the placement go to the file whenever the editor closes; queued,
    // because the editor takes the choice over only after the dialog has returned.
    QObject::connect(
        entryEditorWindow_, &QDialog::finished, &w_,
        [this] {
            // x() and y() include the window frame, width() and height() do not; move() and
            // resize() count the same way, so a window reopened at these values does not creep
            // across the screen.
            WindowPlacement& pl = w_.session_.settings().TerminForm.Placement;
            pl.Left = entryEditorWindow_->x();
            pl.Top = entryEditorWindow_->y();
            pl.Width = entryEditorWindow_->width();
            pl.Height = entryEditorWindow_->height();
            if (auto st = w_.session_.writeSettings(SettingsSection::TerminForm); !st) w_.message(st.error());
        },
        Qt::QueuedConnection);

    noteWindow_ = new NoteWindow(w_.session_, hooks, &w_);
    // ia_ can still be null, so this callback and the others that use it test it first and do
    // nothing without it.
    noteWindow_->onClosed = [this](double, bool) {
        if (w_.ia_) w_.perform(w_.ia_->dayNoteClosed());
    };
    helpWindow_ = new HelpWindow(w_.session_, hooks, &w_);

    EggTimerHooks eh;
    eh.message = hooks.message;
    eh.ask = hooks.ask;
    // The egg timer may need attention while the main window is in the tray; this is the same way
    // back as the tray's own menu.
    eh.showOwner = [this] { w_.tray_->restoreFromTray(); };
    eh.tickTack = [this] { w_.controllers_.reminders()->playSound(QStringLiteral("ticktack.wav")); };
    eh.ring = [this] { w_.controllers_.reminders()->ringEggTimer(); };
    eh.ringEnd = [this] { w_.controllers_.reminders()->eggTimerRingEnded(); };
    // The countdown lands on the tool bar's egg button; an empty text brings the picture back.
    eh.toolButton = [this](const QString& text, int width) { w_.topBar_->showEggTimer(text, width); };
    eh.runningChanged = [this](bool running) { w_.setEggTimerRunning(running); };
    // A clock from the options takes precedence over the system's steady clock, which lets a run
    // be driven by a clock of its own.
    eggTimer_ = new EggTimerWindow(w_.opt_.steadyClock ? *w_.opt_.steadyClock : systemSteadyClock(),
                                   *w_.clock_, eh, &w_);

    YearOverviewHooks yh;
    yh.message = hooks.message;
    yh.writeSettings = hooks.writeSettings;
    // The main window keeps the overview's first month: the stored value goes in at the creation
    // below, and each change comes back through this callback.
    yh.firstMonthChanged = [this](int counter) { w_.yearOverviewFirstMonth_ = counter; };
    // The overview is a window of its own, so the main window has to be activated for the user to
    // see the day.
    yh.jumpToDate = [this](int day) {
        if (!w_.ia_) return;
        w_.perform(w_.ia_->jumpToDate(day));
        w_.activateWindow();
    };
    yearOverview_ = new YearOverviewWindow(w_.display_, w_.yearOverviewFirstMonth_, yh, &w_);

    SearchHooks srh;
    srh.writeSettings = hooks.writeSettings;
    // Gives the keyboard back to the list after a cancelled search.
    srh.cancelled = [this] { w_.list_->setFocus(); };
    // The day is shown first and the entry selected afterwards, so the jump cannot undo the
    // selection. An empty `tuid` stands for a hit without an entry; the day alone is shown.
    srh.jumpToDay = [this](int day, const QString& tuid) {
        if (!w_.ia_) return;
        w_.perform(w_.ia_->jumpToDate(day));
        if (!tuid.isEmpty()) w_.perform(w_.ia_->selectEntry(tuid));
    };
    searchWindow_ = new SearchWindow(w_.display_, srh, &w_);

    ImportExportHooks ih;
    ih.message = hooks.message;
    // Handed over as it is in the options, whereas hooks.ask goes through the main window's ask().
    ih.ask = w_.opt_.ask;
    ih.askDelete = [this](const DeleteQuestion& q) { return w_.askDelete(q); };
    ih.chooseFile = w_.opt_.chooseFile;
    ih.writeSettings = hooks.writeSettings;
    ih.dataChanged = [this] { w_.afterImport(); };
    ih.openMaintenance = [this] { w_.openSettings(SettingsPage::Wartung); };
    ih.markedDays = [this] { return w_.markedDayNumbers(); };
    importExport_ = new ImportExportWindow(w_.session_, ih, &w_);

    GoToDateHooks gh;
    gh.message = hooks.message;
    gh.writeSettings = hooks.writeSettings;
    gh.showDate = [this](int day) {
        if (w_.ia_) w_.perform(w_.ia_->showDate(day, 5));
    };
    goToWindow_ = new GoToDateWindow(w_.session_, gh, &w_);

    PrintHooks ph;
    ph.message = hooks.message;
    ph.writeSettings = hooks.writeSettings;
    // The pad is asked at each call, so the text is the one it holds then and not the one from
    // program start.
    ph.todoText = [this] { return w_.panels_->todoPad()->text(); };
    // The open tasks are collected with the session's filter and settings as they are at the
    // moment of the call.
    ph.taskTexts = [this] {
        return openTaskTexts(w_.session_.kalender(), w_.session_.settings(), w_.session_.filter());
    };
    printWindow_ = new PrintWindow(w_.session_, w_.display_, ph, &w_);

    DesktopWallpaperHooks wh;
    wh.message = hooks.message;
    wh.todoText = [this] { return w_.panels_->todoPad()->text(); };
    wh.chooserItems = [this] { return w_.panels_->taskPanel()->chooser().items; };
    wh.settingsChanged = [this] {
        if (auto st = w_.session_.writeSettings(SettingsSection::Form3); !st) w_.message(st.error());
    };
    wallpaper_ = std::make_unique<DesktopWallpaper>(w_.display_, wh);
    // The wallpaper must exist before this connection. Changes of a kind other than Edited are not
    // passed on to its calendar.
    QObject::connect(&w_.session_, &Session::entriesChanged, &w_, [this](EntriesChange change) {
        if (change == EntriesChange::Edited) wallpaper_->calendar().entriesChanged();
    });
    // Fires once, a second after it is started; starting it is not done here.
    wallpaperStartTimer_.setSingleShot(true);
    wallpaperStartTimer_.setInterval(1000);
    QObject::connect(&wallpaperStartTimer_, &QTimer::timeout, &w_, [this] {
        // The program may have begun to end during that second; then the wallpaper is left alone.
        if (!w_.endingAtOnce_) wallpaper_->calendar().tick();
    });

    infoWindow_ = new InfoWindow(
        w_.session_.paths(), [this](const QString& dir) { w_.openFolder(dir); }, &w_);

    RestoreWindowHooks rh;
    rh.message = hooks.message;
    rh.ask = hooks.ask;
    rh.endProgram = [this] { w_.endAtOnce(); };
    restoreWindow_ = new RestoreWindow(w_.session_.paths(), w_.session_.backupFolder(), rh, &w_);

    SettingsWindowHooks sh;
    sh.message = hooks.message;
    sh.ask = hooks.ask;
    // Once the data on disk was replaced, nothing of this run reaches the files or the views any more.
    sh.wallpaperPreview = [this] { wallpaper_->calendar().preview(); };
    // Only once the window was shown: a switch before that has nothing to put back.
    sh.wallpaperOff = [this] {
        if (w_.firstShowDone_) wallpaper_->calendar().switchedOff();
    };
    sh.screenSize = [] { return wallpaperScreenSize(); };
    // While the program is ending at once, the new settings are dropped without a word; applying
    // them would set off updates on data that has been replaced.
    sh.apply = [this](const SettingsRecord& r) {
        if (!w_.endingAtOnce_) w_.session_.applySettings(r);
    };
    // In the same state the file stays untouched and a default Status is returned, in place of a
    // write over the replaced settings.
    sh.write = [this]() -> Status {
        return w_.endingAtOnce_ ? Status{} : w_.session_.writeSettings(SettingsSection::Form3);
    };
    sh.openHelp = [this] { helpWindow_->OpenHilfe(w_.opt_.dialogsWait); };
    sh.openFolder = [this](const QString& dir) { w_.openFolder(dir); };
    // The session's result goes back to the settings window, which can react to it itself.
    sh.applyCategories = [this](const KategorienListe& list) { return w_.session_.applyCategories(list); };
    sh.manualBackup = [this] { w_.controllers_.maintenance()->manualBackup(); };
    sh.openRestore = [this] { w_.openRestoreWindow(); };
    sh.migrate = [this] { w_.controllers_.maintenance()->runMigrationNow(); };
    sh.deleteOld = [this] { w_.controllers_.maintenance()->deleteOldEntries(); };
    sh.deleteAll = [this] { w_.controllers_.maintenance()->deleteAllEntriesNow(); };
    // The system is asked each time instead of a stored setting, so a change made outside the
    // program shows. Test, switching on and switching off must use the same value name, or they
    // would miss each other's entry.
    sh.autostartOn = [] { return platform::IsAppInRun(platform::autostartValueName()); };
    // The entry holds the path of the program running now; if the program is moved, autostart has
    // to be switched on again to point to the new place.
    sh.setAutostart = [](bool on) {
        return on ? platform::DoAppToRun(platform::autostartValueName(),
                                         platform::autostartCommand(platform::currentProgramPath()))
                  : platform::DelAppFromRun(platform::autostartValueName());
    };
    sh.storePassword = [this](SecretKind kind, const QString& clear, Form3Settings& s) {
        w_.controllers_.sync()->storePassword(kind, clear, s);
    };
    sh.resetSyncInformation = [this] { return w_.controllers_.sync()->resetSyncInformation(); };
    // A returned text explains why the other kind of sync cannot be set up; nullopt means that
    // nothing stands in the way. CalDAV settings that cannot be read count as not configured.
    sh.otherSyncSetUp = [this]() -> std::optional<QString> {
        auto cal = caldav::readCalDavSettings(w_.session_);
        if (!cal || !cal->configured()) return std::nullopt;
        return QStringLiteral("Dieser Datenordner synchronisiert schon mit dem CalDAV-Kalender „%1“. Ein "
                              "Datenordner synchronisiert entweder mit dem eigenen Server oder mit CalDAV, "
                              "nicht mit beiden.")
            .arg(cal->calendarName);
    };
    // Created last, since its callbacks reach the help window and the wallpaper made above.
    settingsWindow_ =
        new SettingsWindow(w_.session_.paths(), w_.session_.settings(), w_.session_.categories(), sh, &w_);
}

// The overview listens to the display session, which goes before the main window's child windows.
WindowSet::~WindowSet() { delete yearOverview_; }

} // namespace zf
