/*
 * Runs the takeover of old data as one fixed sequence: find the source folder, plan and apply
 * three entry steps, copy files, refresh and report. All contact with the user and all saving of
 * entries goes through the hooks. Errors are gathered in the summary and do not end the run;
 * cancelling the folder choice is the one early way out.
 */
#include "app/migrationrun.h"

#include <QDir>
#include <QFileInfo>

namespace zf {

QString migrationOfferQuestion() {
    return QStringLiteral(
        "Möchten Sie nun die bestehenden Termine aus der letzten Version (Zeitfalter 5) übernehmen?\r\n"
        "Hinweis: Dabei werden Ihre Termine nur kopiert, d.h. Sie können \"das alte\" Zeitfalter trotzdem "
        "noch "
        "weiterverwenden während Sie die neue Version mit Ihren Termine ausprobieren.\r\n"
        "Die Datenübernahme kann auch später jederzeit unter [Einstellungen > Wartung > Daten aus Zeitfalter "
        "5 "
        "übernehmen] gestartet werden.");
}

MigrationSummary runMigration(const Paths& paths, Kalender& kal, const MigrationHooks& hooks) {
    MigrationSummary out;
    auto say = [&](const QString& m) {
        if (hooks.message) hooks.message(m);
    };
    auto progress = [&](int done) {
        if (hooks.progress) hooks.progress(done, 4);
    };
    const MigrationSource src = convert5to6SourceFolder(paths.program, paths.data, paths.previous);
    QString folder = src.folder;
    if (src.needsChoice) {
        folder = hooks.chooseFolder ? hooks.chooseFolder(src.prompt, src.dialogTitle) : QString();
        // Returns while ran is still false, which is how the caller tells a cancelled choice from
        // a run that added nothing.
        if (folder.isEmpty()) return out;
        // absolutePath drops a trailing slash, so /a/alt and /a/alt/ both end up as /a/alt/.
        folder = QDir(folder).absolutePath() + u'/';
    }
    out.ran = true;
    progress(0);

    using Planner = Result<MigrationPlan> (*)(const QString&, Kalender&);
    // A step's place in this array is also its index in out.added and, plus one, its progress
    // value.
    const Planner steps[] = {&planStep1T3, &planStep2S, &planStep3B};
    for (int i = 0; i < 3; ++i) {
        auto plan = steps[i](folder, kal);
        if (!plan) {
            out.errors << plan.error();
            say(plan.error());
            progress(i + 1);
            continue;
        }
        if (plan->shouldAsk()) {
            QString question = plan->question();
            if (!plan->warnings.isEmpty())
                question += QStringLiteral("\r\n\r\n") + plan->warnings.join(QStringLiteral("\r\n"));
            // Without an ask hook the answer counts as No: nothing is applied and added[i] stays
            // 0.
            if (hooks.ask && hooks.ask(question)) {
                auto added = hooks.apply(*plan);
                if (!added) {
                    out.errors << added.error();
                    say(added.error());
                } else {
                    out.added[i] = *added;
                    if (hooks.refresh) hooks.refresh();
                    say(plan->doneMessage(*added));
                }
            }
        }
        progress(i + 1);
    }

    const NotesPlan notes = planStep4Notes(folder, paths.data);
    // The pad files are copied without a question; only the note files below wait for a Yes.
    CopyOutcome pad = copyMigrationFiles(notes.padFiles, paths.data);
    out.errors << pad.errors;
    if (hooks.ask && hooks.ask(NotesPlan::notesQuestion())) {
        const CopyOutcome copied = copyMigrationFiles(notes.noteFiles, paths.data);
        out.notes = copied.copied;
        out.errors << copied.errors;
    }
    // Runs after a No as well, because the pad files may have changed the data folder.
    refreshAfterNotes(kal, paths.data);
    if (hooks.refresh) hooks.refresh();
    progress(4);
    QString done = NotesPlan::doneMessage(out.notes);
    if (!out.errors.isEmpty()) done += QStringLiteral("\r\n\r\n") + out.errors.join(QStringLiteral("\r\n"));
    say(done);
    return out;
}

} // namespace zf
