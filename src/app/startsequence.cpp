/*
 * Brings the program up behind the main window: opens the session, evaluates the command line,
 * then registers an ordered list of steps in a ShowSequence. The constructor only registers; each
 * step reads the window's members when it runs. What openSession() and readArguments() find out is
 * kept in newDataDirectory_ and importFile_ for steps near the end of the list, so both have to be
 * called before the sequence runs. The list can run again on a later show, which is why several
 * steps test firstShowDone_ or rolloverRunning_. A step that returns false ends the program, so
 * failures that are merely reported return true.
 */
#include "app/startsequence.h"

#include "app/desktopwallpaper.h"
#include "app/dialogs.h"
#include "app/entryeditorwindow.h"
#include "app/importexportwindow.h"
#include "app/infowindow.h"
#include "app/maintenancecommands.h"
#include "app/mainwindow.h"
#include "app/panelset.h"
#include "app/taskpanel.h"
#include "app/todopad.h"
#include "app/traycontroller.h"
#include "storage/backup.h"
#include "sync/synccontroller.h"

#include <QRandomGenerator>

namespace zf {

StartSequence::StartSequence(MainWindow& w) : w_(w) { build(); }

// False means there is no session to work with; the error has then already been shown and
// newDataDirectory_ keeps its old value.
bool StartSequence::openSession() {
    SessionOptions so;
    so.programDir = w_.opt_.programDir;
    so.dataDir = w_.opt_.dataDir;
    so.environment = w_.opt_.environment;
    so.welcome = true;
    so.message = [this](const QString& m) { w_.message(m); };
    so.ask = [this](const QString& q) { return w_.ask(q); };
    auto opened = w_.session_.open(so);
    if (!opened) {
        w_.message(opened.error());
        return false;
    }
    newDataDirectory_ = opened->newDataDirectory;
    return true;
}

void StartSequence::readArguments() {
    for (const QString& a : w_.opt_.arguments) {
        // The match ignores case and position within the argument: "/AutoRun" becomes "/autorun"
        // and counts.
        const QString lower = a.toLower();
        if (lower.contains(QStringLiteral("autorun"))) w_.tray_->runState().markStartedByAutostart();
    }
    importFile_ = importFileFromArguments(w_.opt_.arguments);
}

// The order of the add() calls is the order of execution, except that run(true) holds back the
// steps marked `later`. "information window", for example, is registered before "layout" but then
// runs after "midnight and alarm timers". The lambdas keep `this`, so the StartSequence must stay
// at its address while they can run.
void StartSequence::build() {
    // The inner lambda copies `this` and `fn`, so the stored step stays valid after build() has
    // returned and `step` is gone.
    auto step = [this](bool (MainWindow::*fn)()) { return [this, fn] { return (w_.*fn)(); }; };
    // Nothing of these is seen in the first frame: a backup, timers, the side panel's task lists, and what
    // opens a window of its own.
    constexpr auto later = ShowSequence::When::AfterFirstFrame;
    sequence_.add("designs", [this] { return w_.topBar_->loadDesigns(); });
    sequence_.add("to-do pad", [this] {
        w_.panels_->todoPad()->load();
        return true;
    });
    sequence_.add("custom colours", [this] {
        // Once per run: a later show would throw away colours picked since, before the close writes them.
        if (!w_.firstShowDone_) w_.windows_->entryEditor()->loadCustomColours();
        return true;
    });
    sequence_.add("categories", [this] { return loadCategories(); });
    sequence_.add("entry store", [this] { return loadEntries(); });
    sequence_.add("day list", step(&MainWindow::fillDayList));
    sequence_.add("focus day list", step(&MainWindow::focusDayList));
    // While rolloverRunning_ is set, the left side already yields true: the window is skipped and
    // the sequence goes on. A plain false here would end the program.
    sequence_.add(
        "information window", [this] { return w_.rolloverRunning_ || infoAtStart(); }, later);
    sequence_.add("layout", step(&MainWindow::layoutRows));
    sequence_.add(
        "automatic backup", [this] { return autoBackup(); }, later);
    sequence_.add("go to today", step(&MainWindow::goToToday));
    sequence_.add("month menu and alarm state", [this] {
        w_.setPopupMonths();
        w_.refreshAlarms();
        return true;
    });
    sequence_.add("start minimised", [this] {
        if (!w_.rolloverRunning_)
            w_.tray_->startMinimised(w_.session_.settings().Form3.startminimized_Checked);
        return true;
    });
    // Has to stay behind "information window", because infoAtStart() does nothing once
    // firstShowDone_ is set.
    sequence_.add(
        "first show done",
        [this] {
            w_.firstShowDone_ = true;
            w_.windows_->wallpaper()->calendar().shown();
            return true;
        },
        later);
    sequence_.add(
        "import file",
        [this] {
            if (!w_.rolloverRunning_ && !importFile_.isEmpty())
                w_.windows_->importExport()->importAtStart(importFile_);
            return true;
        },
        later);
    sequence_.add(
        "wallpaper timer",
        [this] {
            if (w_.windows_->wallpaper()->calendar().wantsStartTimer()) w_.windows_->startWallpaperTimer();
            return true;
        },
        later);
    sequence_.add(
        "synchronisation timer",
        [this] {
            if (!w_.firstShowDone_ && !w_.rolloverRunning_) w_.controllers_.sync()->startTimer();
            return true;
        },
        later);
    sequence_.add("midnight and alarm timers", [this] {
        w_.controllers_.reminders()->startTimers();
        return true;
    });
    sequence_.add(
        "task lists and synchronisation state",
        [this] {
            w_.panels_->taskPanel()->fillTaskChooser();
            w_.panels_->taskPanel()->refresh();
            w_.controllers_.sync()->startStatusRefresh();
            return true;
        },
        later);
    // newDataDirectory_ is read when the step runs, not when it is registered, so the value
    // openSession() stored later than build() is the one passed on. A false from offerMigration()
    // ends the program.
    sequence_.add(
        "migration offer",
        [this] {
            return w_.rolloverRunning_ || w_.controllers_.maintenance()->offerMigration(newDataDirectory_);
        },
        later);
}

// A failed load is shown to the user but does not stop the start.
bool StartSequence::loadCategories() {
    // The filter bar and the editor follow the session's categoriesChanged.
    if (auto loaded = w_.session_.loadCategories(); !loaded) w_.message(loaded.error());
    return true;
}

bool StartSequence::loadEntries() {
    DamagedStoreHooks hooks;
    hooks.choose = [this](const QString& text, const QStringList& buttons) {
        // A `choose` supplied in the options replaces the dialog, so the question can be answered
        // without a window.
        return w_.opt_.choose ? w_.opt_.choose(text, buttons) : chooseButton(&w_, text, buttons);
    };
    hooks.message = [this](const QString& m) { w_.message(m); };
    // An unreadable file is never overwritten: the store refuses every save until the user chose a way out.
    if (!w_.session_.loadEntries(hooks)) return false; // the sequence ends the program
    // Reached only after a successful load; when the user's way out ends the program, the watcher
    // is not started.
    w_.storeWatcher_.start();
    return true;
}

bool StartSequence::autoBackup() {
    // A reference into the session's settings, not a copy: the values assigned below are what
    // writeSettings() then finds in the record.
    Form3Settings& f3 = w_.session_.settings().Form3;
    auto done = runAutoBackup(AutoBackupSettings::from(f3), w_.session_.paths(), *w_.clock_);
    // A failed backup leaves the last-backup values untouched and lets the start continue.
    if (!done) {
        w_.message(done.error());
        return true;
    }
    // Without a new backup there is nothing to record, and the settings are not written.
    if (done->made) {
        f3.AutoBackupLastBackup_Tag = done->lastBackupTag;
        f3.AutoBackupLastBackup_Caption = done->lastBackupCaption;
        if (auto st = w_.session_.writeSettings(SettingsSection::Form3); !st) w_.message(st.error());
    }
    return true;
}

// Returns true on every path, so this step cannot end the program.
bool StartSequence::infoAtStart() {
    if (w_.firstShowDone_ || w_.opt_.quitAfterFirstPaint) return true;
    // bounded(52) yields 0 to 51; `infoRoll` from the options replaces chance with a fixed choice.
    const int roll =
        w_.opt_.infoRoll ? w_.opt_.infoRoll() : static_cast<int>(QRandomGenerator::global()->bounded(52));
    if (infoWindowAtStart(true, w_.session_.settings().Form3.SynchronisationAktiv_Checked, roll))
        // Modal to the window, without a loop of its own: the start goes on behind it.
        w_.windows_->info()->showInfo(60000, false);
    return true;
}

} // namespace zf
