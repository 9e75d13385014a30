/*
 * Carries out the maintenance commands on the session's data and talks to the user through the
 * hooks. Both deletions ask first and then share deleteAndEnd, which saves the shortened list and
 * ends the program, or restores the list if saving fails. The migration is run by runMigration,
 * which gets its questions, folder choice, saving and progress from here. `message` and `ask` are
 * called without a check and must be set.
 */
#include "app/maintenancecommands.h"

#include "app/migrationrun.h"
#include "editing/maintenance.h"
#include "session/session.h"
#include "storage/backup.h"
#include "storage/recovery.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>

#include <memory>

namespace zf {

MaintenanceCommands::MaintenanceCommands(Session& session, QWidget* parent, MaintenanceHooks hooks)
    : session_(session), parent_(parent), hooks_(std::move(hooks)) {}

// One plan supplies both the question and the indexes to delete, and the synchronisation flag is
// read once, so planning and deletion work from the same state.
void MaintenanceCommands::deleteOldEntries() {
    const bool sync = session_.settings().Form3.SynchronisationAktiv_Checked;
    const OldEntriesPlan plan = planDeleteOldEntries(session_.kalender(), session_.clock().nowLocalDouble(),
                                                     session_.settings().Form3.DelTermineAlter_Value, sync);
    if (plan.count() == 0) {
        say(plan.noneMessage());
        return;
    }
    if (!hooks_.ask(plan.question())) return;
    deleteAndEnd([&] { deleteEntries(session_.kalender(), plan.indexes, sync); });
}

void MaintenanceCommands::deleteAllEntriesNow() {
    if (!hooks_.ask(deleteAllQuestion(session_.kalender().count()))) return;
    deleteAndEnd([&] {
        deleteAllEntries(session_.kalender(), session_.settings().Form3.SynchronisationAktiv_Checked);
    });
}

void MaintenanceCommands::deleteAndEnd(const std::function<void()>& deleteInMemory) {
    Kalender& kal = session_.kalender();
    // Holds copies of the entries, not pointers, because the deletion changes the calendar's own
    // objects or list.
    TerminListe before;
    before.reserve(static_cast<std::size_t>(kal.count()));
    for (int i = 0; i < kal.count(); ++i) before.push_back(std::make_unique<TTermin>(kal.at(i)));
    deleteInMemory();
    if (auto saved = session_.guard().TermineSpeichern(kal); !saved) {
        // Nothing was deleted on disk: the list stays as it was, so no later save deletes behind the user's
        // back.
        kal.replaceAll(std::move(before));
        // The calendar is refilled before the day list, which shows what the calendar holds.
        kal.refill();
        hooks_.refill();
        say(saved.error());
        return;
    }
    // Must come before endProgram, while the message can still be shown.
    say(entriesDeletedMessage());
    hooks_.endProgram();
}

void MaintenanceCommands::runMigrationNow() {
    MigrationHooks mh;
    mh.ask = hooks_.ask;
    mh.message = hooks_.message;
    mh.chooseFolder = [this](const QString& prompt, const QString& title) {
        say(prompt);
        // An empty folder is also what a cancelled chooser returns, so a run without dialogs takes
        // the same path.
        if (!hooks_.dialogsWait) return QString();
        return QFileDialog::getExistingDirectory(parent_, title, QDir::homePath());
    };
    // Saving is passed in as a callback, so a failed save comes back to the migration as an error.
    mh.apply = [this](const MigrationPlan& plan) {
        return applyPlan(plan, session_.kalender(), [this]() -> Status {
            if (auto saved = session_.guard().TermineSpeichern(session_.kalender()); !saved)
                return Error{saved.error()};
            return {};
        });
    };
    mh.refresh = hooks_.refresh;
    std::unique_ptr<QProgressDialog> progress;
    if (hooks_.dialogsWait) {
        // The empty button text leaves out the cancel button. The maximum of 4 holds only until
        // the first progress report brings its own.
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("Daten aus Zeitfalter 5 werden übernommen..."), QString(), 0, 4, parent_);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
    }
    mh.progress = [&progress](int done, int of) {
        if (!progress) return;
        progress->setMaximum(of);
        progress->setValue(done);
    };
    runMigration(session_.paths(), session_.kalender(), mh);
}

// The result is true on every path; the user's answer only decides whether the takeover runs. The
// offer counts as made even if no earlier data is found, but a call for an existing directory does
// not use it up.
bool MaintenanceCommands::offerMigration(bool newDataDirectory) {
    if (!newDataDirectory || migrationOffered_) return true;
    migrationOffered_ = true;
    const QString previous = session_.paths().previous;
    if (previous.isEmpty() || findFileNoCase(previous, QStringLiteral("T3.txt")).isEmpty()) return true;
    if (hooks_.ask(migrationOfferQuestion())) runMigrationNow();
    return true;
}

void MaintenanceCommands::manualBackup() {
    const QString proposed = QDir::homePath() + u'/' + manualBackupFileName(session_.clock().today());
    QString path = hooks_.chooseBackupFile
                       ? hooks_.chooseBackupFile(proposed)
                       : QFileDialog::getSaveFileName(parent_, QStringLiteral("Als ZIP-Archiv sichern..."),
                                                      proposed, QStringLiteral("ZIP-Archive (*.zip)"));
    if (path.isEmpty()) return;
    // "daten" becomes "daten.ZIP", while "daten.zip" and "daten.Zip" stay as they are.
    if (!path.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) path += QStringLiteral(".ZIP");
    if (const Status st = createBackup(session_.paths().data, path); !st) {
        say(st.error());
        return;
    }
    say(QStringLiteral("Die Daten und Einstellungen wurden gesichert!"));
}

} // namespace zf
