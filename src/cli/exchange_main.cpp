// zeitfalter-exchange: the commands of zeitfalter-cli that carry data in and out (archives, the previous
// version's files, exchange files, the server) and the autostart entry. zeitfalter-cli runs this tool in its
// place for them, so that its own start loads none of their libraries.
#include "caldav/caldavstate.h"
#include "caldav/caldavsync.h"
#include "cli/common.h"
#include "platform/memory.h"
#include "sync/client.h"
#include "sync/secrets.h"

#include "editing/deletion.h"
#include "exchange/csv.h"
#include "exchange/icalendar.h"
#include "exchange/importing.h"
#include "exchange/zef6.h"
#include "feeds/feeds.h"
#include "platform/autostart.h"
#include "platform/datadirchannel.h"
#include "storage/backup.h"
#include "storage/datadir.h"
#include "storage/migration.h"
#include "storage/recovery.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "storage/storeguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <iostream>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace zf::cli {

namespace {

// How long restore waits for a window on the same folder to end.
constexpr int kWindowEndWaitMs = 10000;

// Runs in two stages: the source is read and described first, and taken over only with --yes. The
// order of the second stage matters: a window on the folder has to end before the store lock is
// taken, and the lock is taken before takeOver writes. Each failure before takeOver leaves the
// data folder as it was.
int cmdRestore(const Args& a, Session& session) {
    const Paths& paths = session.paths();
    if (a.positional.size() != 1)
        return usage(QStringLiteral("restore braucht genau eine Quelle (ZIP-Archiv oder Ordner)."));
    const QFileInfo source(a.positional[0]);
    if (!source.exists())
        return failure(QStringLiteral("Die Quelle „%1“ gibt es nicht.").arg(a.positional[0]));
    // Both readers give the same kind of preview, so the rest of the command need not know whether
    // the source was a folder or an archive. The preview serves twice: as the text shown here and
    // as the input of takeOver.
    auto preview = source.isDir() ? readRestoreFolder(source.absoluteFilePath(), paths)
                                  : openRestoreArchive(source.absoluteFilePath(), paths);
    if (!preview) return failure(preview.error());
    QString text = preview->pathLine + u'\n';
    for (const QString& line : preview->contentList) text += QStringLiteral("  ") + line + u'\n';
    text += preview->message + u'\n';
    writeOut(text.toUtf8());
    // Without --yes the description is the whole result. The exit code is 0 even when canTakeOver
    // is false, since the preview's message has been printed by then and nothing was asked for
    // that could fail.
    if (!a.flags.contains(QStringLiteral("yes"))) return kOk;
    if (!preview->canTakeOver)
        return failure(QStringLiteral("Aus dieser Quelle kann nichts übernommen werden."));
    // A window on this folder would write its entries and settings over the restored ones: it ends first.
    switch (platform::askWindowToEnd(paths.data, kWindowEndWaitMs)) {
    case platform::EndRequest::NoneRunning: break;
    case platform::EndRequest::Ended:
        writeOut(QByteArrayLiteral("Das laufende Zeitfalter wurde beendet.\n"));
        break;
    case platform::EndRequest::StillRunning:
        return failure(
            QStringLiteral("Zeitfalter läuft noch mit diesem Datenordner und hat sich nicht innerhalb von "
                           "zehn Sekunden beendet. Es wurde nichts übernommen; bitte beenden Sie "
                           "Zeitfalter und versuchen Sie es noch einmal."));
    }
    // Declared at function level so that it stays in scope until the return and covers the whole
    // of takeOver. When it cannot be acquired in time, the command ends before the first file is
    // replaced, though a running window may already have been ended.
    StoreLock lock(paths.data);
    if (auto st = lock.acquire(kStoreLockWaitMs); !st) return failure(st.error());
    TakeOverOptions options;
    options.withSettings = a.flags.contains(QStringLiteral("with-settings"));
    const TakeOverResult r = takeOver(*preview, paths, options);
    if (!r.ok()) return failure(r.error);
    // Counts files, not calendar entries. Missing sync passwords do not make the restore fail;
    // they add a sentence to the success message, and the exit code stays 0.
    QString done = QStringLiteral("%1 Dateien übernommen.\n").arg(r.takenOver.size());
    if (r.passwordsMissing) done += syncPasswordsNotTakenOverText() + u'\n';
    writeOut(done.toUtf8());
    return kOk;
}

// The dry run and the real run go through the same planning code, so the listing without --yes is
// produced by the planners that feed the take-over. Three steps plan entries from the old files
// and a fourth plans the notes; with --yes the entries are applied step by step and the note files
// copied last.
int cmdMigrate(const Args& a, Session& session) {
    const Paths& paths = session.paths();
    Kalender& kal = session.kalender();
    if (a.positional.size() > 1) return usage(QStringLiteral("migrate nimmt höchstens einen Ordner."));
    QString folder;
    if (!a.positional.isEmpty()) {
        // The planners get the folder with a slash at its end, which absolutePath leaves off:
        // "alt" called from /home/u becomes "/home/u/alt/".
        folder = QDir(a.positional[0]).absolutePath() + u'/';
        if (!QFileInfo(folder).isDir())
            return failure(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(a.positional[0]));
    } else {
        // Without an argument the source is worked out from the program, data and previous-version
        // folders. If that gives no clear answer, the command stops here, before the lock is taken
        // or an entry is read.
        const MigrationSource src = convert5to6SourceFolder(paths.program, paths.data, paths.previous);
        if (src.needsChoice)
            return failure(
                QStringLiteral("Im Ordner %1 liegen keine Daten von Zeitfalter 5; bitte den Ordner angeben: "
                               "zeitfalter-cli migrate ORDNER")
                    .arg(QDir::toNativeSeparators(paths.previous)));
        folder = src.folder;
    }
    const bool apply = a.flags.contains(QStringLiteral("yes"));
    // Taking over writes the store after each step: the lock is held from reading to the last write.
    StoreLock lock(paths.data);
    // A dry run works without the lock because it writes nothing, so it neither waits for another
    // process nor holds one up.
    if (apply)
        if (auto st = lock.acquire(kStoreLockWaitMs); !st) return failure(st.error());
    TerminStore& store = session.store();
    // Loaded after the lock, so that with --yes the plans are compared with the entries as they
    // are on disk and no other holder of the lock can change them in between. Loading earlier
    // would open a gap in which new entries could be lost.
    if (auto st = store.TermineLaden(kal); !st) return failure(st.error());
    QString out;
    auto warn = [&](const QStringList& w) {
        for (const QString& line : w) out += QStringLiteral("  Hinweis: ") + line + u'\n';
    };
    using Planner = Result<MigrationPlan> (*)(const QString&, Kalender&);
    // The text is just the label for the report; a planner gets the folder and finds its own file.
    // The table also fixes the order of the steps, which counts because an applied step changes
    // the calendar that the next planner sees.
    const std::pair<const char*, Planner> steps[] = {
        {"T3.txt", &planStep1T3}, {"S.txt", &planStep2S}, {"B.txt", &planStep3B}};
    for (const auto& [file, plan] : steps) {
        auto p = plan(folder, kal);
        if (!p) return failure(p.error());
        out += QStringLiteral("%1: %2 neue Termine").arg(QString::fromLatin1(file)).arg(p->count());
        // A file that is not there is no error: its step reports the note and the loop goes on
        // with the next file.
        if (p->sourceFile.isEmpty()) out += QStringLiteral(" (Datei nicht vorhanden)");
        if (p->alreadyPresent > 0) out += QStringLiteral(", %1 schon vorhanden").arg(p->alreadyPresent);
        out += u'\n';
        warn(p->warnings);
        // Applied inside the loop, before the next file is planned, so that the next planner can
        // recognise entries that came in with this one. An error in a later step therefore leaves
        // the steps before it in the store; a new run then counts against a calendar that already
        // holds them. An empty plan causes no write.
        if (apply && p->count() > 0) {
            auto added = applyPlan(*p, kal, store);
            if (!added) return failure(added.error());
        }
    }
    // Planned in the dry run too, so that the counts appear in both cases; the copying waits for
    // --yes below.
    const NotesPlan notes = planStep4Notes(folder, paths.data);
    out += QStringLiteral("Notizen: %1 Tagesnotizen, %2 weitere Dateien")
               .arg(notes.noteFiles.size())
               .arg(notes.padFiles.size());
    if (notes.unchanged > 0) out += QStringLiteral(", %1 schon gleich vorhanden").arg(notes.unchanged);
    out += u'\n';
    warn(notes.warnings);
    if (apply) {
        // Both kinds go through one copy call, so the number reported below covers them together:
        // 3 other files and 40 day notes, all copied, give 43.
        std::vector<FileCopy> files = notes.padFiles;
        files.insert(files.end(), notes.noteFiles.begin(), notes.noteFiles.end());
        const CopyOutcome copied = copyMigrationFiles(files, paths.data);
        out += QStringLiteral("%1 Dateien kopiert.\n").arg(copied.copied);
        // The report is printed before the errors, because the entries have been applied and part
        // of the files may have been copied by now. The exit code is still that of a failure.
        if (!copied.errors.isEmpty()) {
            writeOut(out.toUtf8());
            return failure(copied.errors.join(u'\n'));
        }
        out += QStringLiteral("Die Daten wurden übernommen.\n");
    }
    writeOut(out.toUtf8());
    return kOk;
}

// Two separate ways: --auto makes a backup if the settings say one is due and records it there,
// while the plain form writes an archive at once and leaves the record of the automatic backup
// untouched.
int cmdBackup(const Args& a, Session& session) {
    if (a.positional.size() > 1) return usage(QStringLiteral("backup nimmt höchstens einen Dateinamen."));
    if (a.flags.contains(QStringLiteral("auto"))) {
        if (!a.positional.isEmpty()) return usage(QStringLiteral("backup --auto nimmt keinen Dateinamen."));
        // A reference into the session's settings, not a copy: after the assignments further down
        // f would show the new values. The message for a backup that is not due reads the caption
        // before that point, so it names the previous backup.
        const Form3Settings& f = session.settings().Form3;
        auto outcome = runAutoBackup(AutoBackupSettings::from(f), session.paths(), systemClock());
        if (!outcome) return failure(outcome.error());
        // Not being due is a normal outcome with exit code 0, so that a scheduled call can run
        // more often than backups are wanted without reporting errors.
        if (!outcome->made) {
            writeOut(QStringLiteral("Keine automatische Sicherung fällig (letzte: %1).\n")
                         .arg(f.AutoBackupLastBackup_Caption)
                         .toUtf8());
            return kOk;
        }
        // The record is changed after the archive has been made, never before: a failed backup
        // then stays due. It must also reach the settings file, since the next call is a new
        // process and would otherwise find the old tag. If that write fails, the command reports a
        // failure although the archive exists.
        session.settings().Form3.AutoBackupLastBackup_Tag = outcome->lastBackupTag;
        session.settings().Form3.AutoBackupLastBackup_Caption = outcome->lastBackupCaption;
        if (auto st = session.writeSettings(SettingsSection::Form3); !st) return failure(st.error());
        writeOut(
            QStringLiteral("Automatische Sicherung geschrieben: %1\n").arg(outcome->archivePath).toUtf8());
        return kOk;
    }
    QString target;
    if (a.positional.isEmpty()) {
        // Without a file name the archive goes to the session's backup folder, which is created if
        // needed, under a name built from today's date. An empty folder name means that none is
        // set and ends the command.
        const QString folder = session.backupFolder();
        if (folder.isEmpty()) return failure(QStringLiteral("Es ist kein Sicherungsordner eingestellt."));
        if (!makePrivateFolders(folder))
            return failure(
                QStringLiteral("Der Sicherungsordner „%1“ kann nicht angelegt werden.").arg(folder));
        target = QDir(folder).filePath(manualBackupFileName(systemClock().today()));
    } else {
        // A given name is resolved against the working directory. Its folder is not created here,
        // unlike the configured one above.
        target = QFileInfo(a.positional[0]).absoluteFilePath();
    }
    if (auto st = createBackup(session.dataDir(), target); !st) return failure(st.error());
    // Prints the bare path and nothing else, so that a script can take the line as it is.
    writeOut((target + u'\n').toUtf8());
    return kOk;
}

// The entries an export writes: every entry that is not deleted, or those the day builder places on the
// days of the range (each once, in day order); either restricted to the kinds given.
Result<std::vector<TTermin>> exportEntries(const Args& a, Kalender& kal) {
    // Empty stands for no restriction, which is why the filter below tests isEmpty before it looks
    // a kind up.
    QSet<int> kinds;
    if (a.values.contains(QStringLiteral("kinds"))) {
        static const QSet<int> kKnown = {0, 1, 2, 3, 4, 5, 10};
        // Blanks around a number are accepted and repeats collapse in the set: "0, 1,1" gives {0,
        // 1}. One unknown part rejects the whole option: with "0,7" the 7 is not in kKnown, and
        // the export ends instead of leaving out a kind unnoticed.
        for (const QString& part : a.values.value(QStringLiteral("kinds")).split(u',')) {
            const auto k = toInt(part.trimmed());
            if (!k || !kKnown.contains(*k))
                return Error{QStringLiteral("--kinds nimmt Arten aus 0, 1, 2, 3, 4, 5 und 10, z. B. 0,1,4.")};
            kinds.insert(*k);
        }
    }
    // Shared by both ways of collecting below, so that an export with a date range and one without
    // it filter alike. Deleted entries stay out even when their kind is listed.
    auto wanted = [&](const TTermin& t) {
        return !t.isDeleted() && (kinds.isEmpty() || kinds.contains(t.Typ));
    };
    const bool hasFrom = a.values.contains(QStringLiteral("from")),
               hasTo = a.values.contains(QStringLiteral("to"));
    std::vector<TTermin> out;
    // Without a range the calendar's list is copied in its own order and the day builder is not
    // used.
    if (!hasFrom && !hasTo) {
        for (const auto& t : kal.termine())
            if (wanted(*t)) out.push_back(*t);
        return out;
    }
    if (!hasFrom || !hasTo) return Error{QStringLiteral("--from und --to gehören zusammen.")};
    const auto from = parseIsoDate(a.values.value(QStringLiteral("from")));
    const auto to = parseIsoDate(a.values.value(QStringLiteral("to")));
    if (!from || !to) return Error{QStringLiteral("--from und --to müssen die Form yyyy-mm-dd haben.")};
    // Both ends become whole day numbers and both belong to the range: the same date for --from
    // and --to exports that one day.
    const int first = wholeDay(toDouble(*from)), last = wholeDay(toDouble(*to));
    if (last < first) return Error{QStringLiteral("--to liegt vor --from.")};
    // The range has last - first + 1 days, so the comparison with >= allows exactly
    // kMaxExportDays: a difference of 36599 is 36600 days and passes, a difference of 36600 is one
    // day too many. The limit bounds the loop below, which builds each day.
    if (last - first >= kMaxExportDays)
        return Error{QStringLiteral("Der Zeitraum ist länger als %1 Tage.").arg(kMaxExportDays)};
    // Entries are told apart by address, so one that stands on several days is written once, at
    // the first of its days within the range. The addresses must stay valid through the loop, so
    // the calendar's list must not be changed while it runs.
    QSet<const TTermin*> seen;
    for (int d = first; d <= last; ++d)
        for (const TTermin* t : kal.getDay(d)->termine)
            if (wanted(*t) && !seen.contains(t)) {
                seen.insert(t);
                out.push_back(*t);
            }
    return out;
}

int cmdExport(const Args& a, Session& session) {
    // The name and the format are checked before the store is read, so a mistyped option is
    // answered without loading the calendar.
    if (a.positional.size() != 1) return usage(QStringLiteral("export braucht genau einen Dateinamen."));
    const QString format = a.values.value(QStringLiteral("format"));
    if (format != QStringLiteral("zef6") && format != QStringLiteral("csv") &&
        format != QStringLiteral("ics"))
        return usage(QStringLiteral("--format muss zef6, csv oder ics sein."));
    Kalender& kal = session.kalender();
    if (auto st = session.store().TermineLaden(kal); !st) return failure(st.error());
    auto entries = exportEntries(a, kal);
    // Reported as a usage error, because the errors exportEntries returns all concern the values
    // of --kinds, --from and --to.
    if (!entries) return usage(entries.error());
    // The name as given: file systems here tell letter cases apart.
    const QString path = QFileInfo(a.positional[0]).absoluteFilePath();
    // Returns before a writer is called, so a file that already exists under this name keeps its
    // content. The exit code is 0; a script has to look for the file itself if the difference
    // matters to it.
    if (entries->empty()) {
        writeOut(QByteArrayLiteral("Keine Termine zu exportieren; es wurde keine Datei geschrieben.\n"));
        return kOk;
    }
    QStringList notes;
    Status st;
    // iCalendar leaves out what it cannot carry (deleted entries, years after 3000).
    int written = int(entries->size());
    if (format == QStringLiteral("zef6")) {
        st = writeZef6(*entries, path);
    } else if (format == QStringLiteral("csv")) {
        st = writeCsv(*entries, path, CsvOptions::from(session.settings().Form5), session.categories());
    } else {
        // This is the one writer that gets notes and written: it may correct the count and add
        // hints. For the other two formats written keeps the number of entries collected and notes
        // stays empty.
        st = writeIcs(*entries, path, IcsOptions::around(kal.clock().today(), session.categories()), &notes,
                      exportWriteOptions(), &written);
    }
    if (!st) return failure(st.error());
    QString out = QStringLiteral("%1 Termine exportiert: %2\n").arg(written).arg(path);
    for (const QString& n : notes) out += QStringLiteral("  Hinweis: ") + n + u'\n';
    writeOut(out.toUtf8());
    return kOk;
}

// A cancelled entry as the listing shows it: its line, for a day of a series with that day.
QString cancelLine(const Kalender& kal, const CancelTarget& c) {
    // c.index is a position in the calendar's list, so kal must still be in the state for which
    // the plan was made. andLater counts only together with a day, which is why that pair is
    // tested first; without a day the whole entry is meant.
    const QString line = kal.at(c.index).toString();
    if (c.day && c.andLater) return QStringLiteral("Abgesagt ab dem %1: %2\n").arg(dateKey(*c.day), line);
    if (c.day) return QStringLiteral("Abgesagt am %1: %2\n").arg(dateKey(*c.day), line);
    return QStringLiteral("Abgesagt: %1\n").arg(line);
}

// Entries are listed, and with --yes added; meetings an iCalendar file calls off (METHOD:CANCEL) are listed,
// and with --yes marked deleted (a day of a series becomes an exception), as the window's deletion does.
int cmdImport(const Args& a, Session& session) {
    // Works in two passes. The first reads the file and lists what it holds; the second, with
    // --yes, plans everything again inside the guarded update and changes the calendar there.
    // Nothing of the first plan is carried over, because the store may have changed since.
    if (a.positional.size() != 1) return usage(QStringLiteral("import braucht genau einen Dateinamen."));
    // Only the suffix is compared without regard to case; the name itself stays as given.
    const QString path = a.positional[0];
    if (importFileKind(path) == ImportFileKind::Unknown)
        return usage(QStringLiteral("import liest .zef6-, .zef- und .ics-Dateien."));
    if (!QFileInfo(path).isFile()) return failure(QStringLiteral("Die Datei „%1“ gibt es nicht.").arg(path));
    Kalender& kal = session.kalender();
    QStringList notes;
    auto read =
        readImport(path, IcsOptions::around(kal.clock().today(), session.categories()), kal.clock(), &notes);
    if (!read) return failure(read.error());
    // Hints go to standard error, so standard output starts with the list of entries and can be
    // piped on.
    for (const QString& n : notes) writeErr(QStringLiteral("Hinweis: ") + n);
    QByteArray lines;
    for (const TTermin& t : read->entries) lines.append(t.toString().toUtf8() + '\n');
    const bool cancels = !read->cancelled.empty();
    // Cancellations can be listed only against the entries they refer to, so the store is loaded
    // for them. A file with nothing but new entries is listed without reading the store.
    if (cancels) {
        if (auto st = session.store().TermineLaden(kal); !st) return failure(st.error());
        // Made for the listing and then dropped. Cancelled meetings that the calendar does not
        // hold are listed as well, through plan.missing.
        const CancelPlan plan = planCancellations(kal, read->cancelled);
        for (const CancelTarget& c : plan.targets) lines.append(cancelLine(kal, c).toUtf8());
        for (const QString& m : plan.missing) lines.append(m.toUtf8() + '\n');
    }
    writeOut(lines);
    if (!a.flags.contains(QStringLiteral("yes"))) return kOk;
    std::size_t added = 0;
    int deleted = 0;
    // Identifiers are checked, and cancelled entries found, in the list as it is on disk under the lock.
    const Status st = session.guard().update(kal, [&](Kalender& k) -> Result<bool> {
        // Found before the new entries come: a file never calls off what it brings itself.
        const CancelPlan plan = planCancellations(k, read->cancelled);
        // Prepared against the current list and its identifiers, which is why this happens inside
        // the update. added is the number that comes back from the preparation, not the number of
        // entries in the file.
        std::vector<TTermin> fresh = prepareForImport(read->entries, k.termine(), k.ids());
        added = fresh.size();
        for (TTermin& t : fresh) k.append(std::move(t));
        // Set anew rather than carried on, as added is by its assignment, so both counts describe
        // one run of this function.
        deleted = 0;
        // The plan's indexes were taken before the new entries were appended. They still fit
        // because appending adds behind the existing entries; inserting or sorting in between
        // would make them point at other entries.
        for (const CancelTarget& c : plan.targets)
            deleted += applyCancel(k, k.at(c.index), c.day, c.andLater).confirmed;
        // True when the list was changed. With nothing added and nothing deleted the result is
        // false, and that is still a success.
        return added > 0 || deleted > 0;
    });
    if (!st) return failure(st.error());
    QString out;
    // A file that only calls meetings off gets no sentence about zero imported entries. With
    // neither entries nor cancellations the sentence is printed, so there is always an answer.
    if (!read->entries.empty() || !cancels)
        out += QStringLiteral("%1 Termine wurden importiert.\n").arg(added);
    if (cancels)
        out += (deleted > 0
                    ? transfer_text::cancelledAndDeleted(deleted)
                    : QStringLiteral("Kein abgesagter Termin ist im Kalender; es wurde nichts gelöscht.")) +
               u'\n';
    writeOut(out.toUtf8());
    return kOk;
}

// One line of standard input without its line end; nullopt at the end of the input.
std::optional<QString> readInputLine() {
    // An empty line gives an empty string and not nullopt, so callers that need a value have to
    // test for both. The carriage return of a Windows line end is removed: "abc\r" becomes "abc",
    // since it would otherwise count as part of a password. A last line without a line end is
    // still read.
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromStdString(line);
}

// A data folder syncs with one kind of server, never with two: each would take the other's changes for the
// user's and send them back.
QString oneSyncOnly(const QString& what) {
    return what + QStringLiteral(" Ein Datenordner synchronisiert entweder mit dem eigenen Server oder mit "
                                 "CalDAV, nicht mit beiden.");
}

// The account lives in the settings file: with the file damaged there is none to use or to write.
std::optional<QString> accountOutOfReach(const Session& session, const QString& what) {
    // A returned text means stop, nullopt means go on. Callers hand in the opening sentence that
    // says what was not done, and the explanation follows it. Passing both values to one arg call
    // keeps a percent sign in the path from being taken for a placeholder.
    if (!session.settingsKeptDamaged()) return std::nullopt;
    return QStringLiteral("%1 Die Einstellungsdatei „%2“ mit dem Synchronisationskonto ist beschädigt und "
                          "bleibt unverändert. Bitte stellen Sie die Einstellungen wieder her, zum Beispiel "
                          "beim Start des Programmfensters aus der automatischen Sicherung.")
        .arg(what, QDir::toNativeSeparators(session.paths().settingsFile()));
}

// The checks come before the passwords are read and before the session changes, so a refused call
// leaves the old account in place. After that the order is: fill a copy, store the secrets into
// it, hand it to the session, write the file, and reset the sync state if the account is a
// different one.
int cmdAccount(const Args& a, Session& session) {
    if (!a.positional.isEmpty()) return usage(QStringLiteral("account nimmt keine weiteren Argumente."));
    for (const char* name : {"host", "key", "user"})
        if (a.values.value(QString::fromLatin1(name)).trimmed().isEmpty())
            return usage(QStringLiteral("account braucht --host, --key und --user."));
    if (auto why = accountOutOfReach(session, QStringLiteral("Das Konto wurde nicht eingerichtet.")))
        return failure(*why);
    // Settings that cannot be read also end the command, because then nobody can tell whether a
    // CalDAV calendar is already set up.
    if (auto cal = caldav::readCalDavSettings(session); !cal) return failure(cal.error());
    else if (cal->configured())
        return failure(
            oneSyncOnly(QStringLiteral("Dieser Datenordner synchronisiert schon mit dem CalDAV-Kalender "
                                       "„%1“.")
                            .arg(cal->calendarName)));
    // The order of the lines is fixed: first the password of the account, then the one for the
    // data encryption. They come through standard input and not as options, which would show up in
    // the process list. Unlike the options above they are not trimmed, since blanks can belong to
    // a password.
    const auto accountPw = readInputLine();
    const auto dataPw = readInputLine();
    if (!accountPw || !dataPw || accountPw->isEmpty() || dataPw->isEmpty())
        return failure(QStringLiteral("Auf der Standardeingabe fehlen das Benutzerpasswort und das "
                                      "Datenverschlüsselungspasswort (je eine Zeile)."));
    // Everything is changed in a copy; the session sees it with applySettings. before keeps the
    // old account so that the two can be compared at the end.
    SettingsRecord rec = session.settings();
    const Form3Settings before = rec.Form3;
    Form3Settings& s = rec.Form3;
    s.SyncServer_Text = a.values.value(QStringLiteral("host")).trimmed();
    s.ServerURL_Text = a.values.value(QStringLiteral("key")).trimmed();
    s.Benutzername_Text = a.values.value(QStringLiteral("user")).trimmed();
    s.useSSL_Checked = !a.flags.contains(QStringLiteral("no-tls"));
    // SecretStore works with the plain pointer, so keychain has to live at least as long as
    // secrets. Both store calls change s, which is part of rec, and so must come before
    // applySettings; later changes would not reach the settings file.
    const auto keychain = makeKeychainBackend();
    const SecretStore secrets(keychain.get(), session.settingsStore().path());
    secrets.store(s, SecretKind::Account, *accountPw);
    secrets.store(s, SecretKind::Data, *dataPw);
    session.applySettings(rec);
    if (auto st = session.writeSettings(SettingsSection::Form3); !st) return failure(st.error());
    // Done after the new account has been written. The entries are loaded first because
    // resetSyncState works on the session. When the account counts as the same, for example after
    // a change that otherAccount does not regard, the sync state is kept.
    if (otherAccount(before, s)) {
        // Another server or calendar knows none of the revisions here: everything goes to it anew.
        if (auto st = session.loadEntries(); !st) return failure(st.error());
        if (auto st = resetSyncState(session); !st) return failure(st.error());
    }
    // The field itself tells where the password went: the marker stands for the keyring, any other
    // content is reported as stored in the settings file. It can be read here because
    // secrets.store has already filled s.
    const bool inKeyring = s.Benutzerpasswort_Hint == keyringMarker();
    writeOut(QStringLiteral(
                 "Konto eingerichtet: %1 auf %2 (%3), Zugriffsschlüssel %4.\nDie Passwörter liegen %5.\n")
                 .arg(s.Benutzername_Text, s.SyncServer_Text,
                      s.useSSL_Checked ? QStringLiteral("HTTPS") : QStringLiteral("HTTP"), s.ServerURL_Text,
                      inKeyring ? QStringLiteral("im Schlüsselbund")
                                : QStringLiteral("verschlüsselt in der Einstellungsdatei"))
                 .toUtf8());
    return kOk;
}

// Rounds of one sync call at most; each sends up to 1000 entries or takes in up to 30001.
constexpr int kSyncRoundsMax = 1000;

// Repeats single exchanges until both sides are level, adding up their counts. The loop ends in
// one of four ways: finished, a failed round, two rounds without progress, or kSyncRoundsMax. The
// sums are printed for all of these except a failed round, which returns at once with the messages
// collected so far.
int cmdSync(const Args& a, Session& session) {
    if (!a.positional.isEmpty()) return usage(QStringLiteral("sync nimmt keine weiteren Argumente."));
    if (auto why = accountOutOfReach(session, QStringLiteral("Es wurde nicht synchronisiert.")))
        return failure(*why);
    if (auto st = session.loadEntries(); !st) return failure(st.error());
    const auto keychain = makeKeychainBackend();
    SyncClient client(session);
    client.setPasswords(loadPasswords(session, keychain.get()));
    client.setAnnounceCut(false);
    QStringList messages;
    // The two signals are treated differently: messages are collected and shown after the loop or
    // used as the error text, while log lines go to standard output as they arrive. The lambda
    // refers to messages, which therefore has to exist while client can still send.
    QObject::connect(&client, &SyncClient::message, [&](const QString& m) { messages << m; });
    QObject::connect(&client, &SyncClient::logLine, [](const QString& l) { writeOut(l.toUtf8() + '\n'); });
    auto said = [&] { return messages.join(QStringLiteral("\n")); };
    const bool readOnly = isReadOnlyUser(session.settings().Form3.Benutzername_Text);
    // Asks about standard error, where the progress line goes. That line overwrites itself with a
    // carriage return, which would fill a log file with fragments.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    ExchangeCounts total;
    int rounds = 0;
    int idle = 0;
    QString stuck;
    // Round after round until nothing is pending and nothing more waits on the server.
    while (rounds < kSyncRoundsMax) {
        // Taken before the exchange so that a drop in pending entries counts as progress even if
        // the client's own counts are zero.
        const int pendingBefore = countPending(session.kalender().termine());
        const std::optional<bool> done = client.synchroniseAndWait();
        // No value and false both end the command, but only the second case has a text of its own
        // for when the client sent no message.
        if (!done) return failure(said());
        if (!*done)
            return failure(said().isEmpty() ? QStringLiteral("Die Synchronisation ist fehlgeschlagen.")
                                            : said());
        ++rounds;
        const ExchangeCounts& c = client.lastCounts();
        total.accepted += c.accepted;
        total.takenIn += c.takenIn;
        total.conflicts += c.conflicts;
        const int pendingAfter = countPending(session.kalender().termine());
        if (terminal)
            std::fprintf(stderr, "\rRunde %d: %d gesendet, %d übernommen, noch %d offen   ", rounds,
                         total.accepted, total.takenIn, pendingAfter);
        // With a read-only user one successful round is enough; whether entries are still pending
        // is not looked at.
        if (readOnly) break;
        // Goes straight to the next round: such a round neither ends the loop nor changes idle. It
        // has been counted in rounds, though, so repeated restarts still run into the limit.
        if (c.restart) continue;
        if (pendingAfter == 0 && !c.more) break;
        // Twice nothing sent got a revision, nothing came in, nothing was refused: more would do the same.
        const bool progress =
            c.accepted > 0 || c.takenIn > 0 || c.conflicts > 0 || c.more || pendingAfter < pendingBefore;
        // Two rounds in a row without progress are needed to give up. With 5 entries pending,
        // nothing accepted, taken in or refused and 5 still pending, idle goes to 1; a second such
        // round makes it 2 and ends the loop. A round with progress in between sets it back to 0.
        idle = progress ? 0 : idle + 1;
        if (idle == 2) {
            stuck = QStringLiteral("Die Synchronisation kommt nicht weiter: %1 Termine sind noch nicht beim "
                                   "Server angekommen.")
                        .arg(pendingAfter);
            break;
        }
    }
    // Ends the progress line, which was written without a line end, so that the following output
    // starts on a line of its own.
    if (terminal) std::fputs("\n", stderr);
    for (const QString& m : messages) writeOut(m.toUtf8() + '\n');
    writeOut(QStringLiteral(
                 "Gesendet: %1 Termine. Übernommen: %2 Termine. Abgelehnt: %3 Termine. Stand: Rev. %4.\n")
                 .arg(total.accepted)
                 .arg(total.takenIn)
                 .arg(total.conflicts)
                 .arg(session.store().localRevision())
                 .toUtf8());
    // Checked after the sums have been printed: what was exchanged before the standstill is shown,
    // and the exit code still says failure.
    if (!stuck.isEmpty()) return failure(stuck);
    // Reaching the limit is a failure only if entries are still pending, so a last permitted round
    // that sends the rest counts as success.
    if (rounds == kSyncRoundsMax && countPending(session.kalender().termine()) > 0)
        return failure(QStringLiteral("Nach %1 Runden sind noch Termine offen; bitte noch einmal aufrufen.")
                           .arg(kSyncRoundsMax));
    return kOk;
}

int cmdSubscribe(const Args& a, Session& session) {
    if (a.positional.size() != 1) return usage(QStringLiteral("subscribe braucht genau eine Adresse."));
    if (!a.values.contains(QStringLiteral("name")))
        return usage(QStringLiteral("subscribe braucht --name NAME."));
    // Stays 0 when --category is not given, because readIntOption leaves the field alone then. The
    // listing of subscriptions shows a category only above 0, so 0 reads as none there.
    std::int32_t category = 0;
    if (auto e = readIntOption(a, QStringLiteral("category"), kCategoryRange, category)) return usage(*e);
    Feeds feeds(session.dataDir(), session.clock());
    // The confirmation below uses the name and the result text that come back, not the name as
    // typed.
    auto done = feeds.subscribe(a.positional[0], a.values.value(QStringLiteral("name")), category);
    if (!done) return failure(done.error());
    writeOut(QStringLiteral("Abonnement „%1“ angelegt. %2\n").arg(done->name, done->ergebnis).toUtf8());
    return kOk;
}

int cmdSubscriptions(const Args& a, Session& session) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("subscriptions nimmt keine weiteren Argumente."));
    // Shows what the stored list says about the last fetch; this command does not ask for a new
    // one.
    FeedList list(session.dataDir());
    auto feeds = list.load();
    if (!feeds) return failure(feeds.error());
    if (feeds->empty()) {
        writeOut(QByteArrayLiteral("Keine Abonnements.\n"));
        return kOk;
    }
    QString out;
    for (const Abonnement& f : *feeds) {
        out += f.name + QStringLiteral("  ") + f.url;
        if (f.kategorie > 0) out += QStringLiteral("  (Kategorie %1)").arg(f.kategorie);
        out += u'\n';
        // An invalid time stands for a subscription that has not been fetched yet. Other times are
        // converted to local time for display.
        const QString when = f.letzterAbruf.isValid()
                                 ? f.letzterAbruf.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                                 : QStringLiteral("nie");
        out += QStringLiteral("  Letzter Abruf: %1  %2\n").arg(when, f.ergebnis);
    }
    for (const QString& p : session.feedProblems()) out += QStringLiteral("Hinweis: ") + p + u'\n';
    writeOut(out.toUtf8());
    return kOk;
}

int cmdRefresh(const Args& a, Session& session) {
    if (a.positional.size() > 1) return usage(QStringLiteral("refresh nimmt höchstens einen Namen."));
    Feeds feeds(session.dataDir(), session.clock());
    // No name becomes nullopt, which asks for a refresh without naming a single subscription.
    auto done = feeds.refresh(a.positional.isEmpty() ? std::nullopt : std::optional(a.positional[0]));
    if (!done) return failure(done.error());
    QString out;
    bool allOk = true;
    // One failed subscription does not stop the report: its line is printed like the others, and
    // allOk remembers it for the exit code. With three results of which the second failed, three
    // lines appear and the command returns 1.
    for (const FeedRefreshed& r : *done) {
        out += r.name + QStringLiteral(": ") + r.ergebnis + u'\n';
        allOk = allOk && r.ok;
    }
    if (done->empty()) out = QStringLiteral("Keine Abonnements.\n");
    writeOut(out.toUtf8());
    return allOk ? kOk : kFailure;
}

int cmdUnsubscribe(const Args& a, Session& session) {
    if (a.positional.size() != 1) return usage(QStringLiteral("unsubscribe braucht genau einen Namen."));
    if (auto st = Feeds(session.dataDir(), session.clock()).unsubscribe(a.positional[0]); !st)
        return failure(st.error());
    writeOut(QStringLiteral("Abonnement „%1“ entfernt.\n").arg(a.positional[0]).toUtf8());
    return kOk;
}

QString localTime(const QDateTime& utc) {
    // An invalid time is the mark for a sync that has not happened and becomes words instead of an
    // empty string.
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                         : QStringLiteral("noch nie");
}

// Goes from cheap checks to lasting changes: options, a conflicting account, the form of the
// address, the password, then the search on the server, and the storing last. Until discovery has
// succeeded nothing is stored, so a wrong address or password leaves an earlier setup as it was.
int cmdCaldavSetup(const Args& a, Session& session) {
    const QString url = a.values.value(QStringLiteral("url")).trimmed();
    const QString user = a.values.value(QStringLiteral("user")).trimmed();
    if (url.isEmpty() || user.isEmpty())
        return usage(QStringLiteral("caldav setup braucht --url und --user."));
    if (auto why = accountOutOfReach(session, QStringLiteral("CalDAV wurde nicht eingerichtet.")))
        return failure(*why);
    if (caldav::ownServerAccountSet(session.settings().Form3))
        return failure(
            oneSyncOnly(QStringLiteral("Dieser Datenordner synchronisiert schon mit dem eigenen Server "
                                       "(%1).")
                            .arg(session.settings().Form3.SyncServer_Text)));
    // Strict parsing leaves a malformed address invalid, where Qt's default mode would try to
    // repair it and might end up with a different one than the user typed.
    const QUrl start(url, QUrl::StrictMode);
    if (auto st = caldav::checkServerUrl(start); !st) return failure(st.error());
    // Read before the password is asked for, so that unreadable settings end the command without
    // waiting for input.
    auto before = caldav::readCalDavSettings(session);
    if (!before) return failure(before.error());
    const auto password = readInputLine();
    if (!password || password->isEmpty())
        return failure(QStringLiteral("Auf der Standardeingabe fehlt das Passwort (eine Zeile)."));
    caldav::DavHttp http(start, user, *password);
    // --calendar is optional; without it the search gets an empty string and the choice is left to
    // discover, whose result is in found->chosen.
    auto found = caldav::discover(http, start, a.values.value(QStringLiteral("calendar")).trimmed());
    if (!found) return failure(found.error());
    // Starts from the existing settings so that values this command does not ask for, such as
    // intervalMinutes, survive a new setup.
    caldav::CalDavSettings s = *before;
    s.url = start.toString();
    s.user = user;
    s.calendar = found->chosen.url.toString();
    s.calendarName = found->chosen.name;
    s.tasks = found->chosen.tasks;
    s.syncCollection = found->chosen.syncCollection;
    s.active = true;
    const auto keychain = makeKeychainBackend();
    // Must come before writeCalDavSettings: storing the password also sets s.password, either to
    // the keyring marker or to what the file is to hold. Written the other way round, the file
    // would keep the old value.
    if (auto st = caldav::storeCalDavPassword(session, keychain.get(), s, *password); !st)
        return failure(st.error());
    if (auto st = caldav::writeCalDavSettings(session, s); !st) return failure(st.error());
    QString out = QStringLiteral("Kalender: „%1“ (%2)\n").arg(s.calendarName, s.calendar);
    out += s.tasks
               ? QStringLiteral("Aufgaben werden als VTODO mitsynchronisiert.\n")
               : QStringLiteral("Der Kalender nimmt keine Aufgaben (VTODO) auf: Aufgaben bleiben lokal.\n");
    out += s.password == keyringMarker()
               ? QStringLiteral("Das Passwort liegt im Schlüsselbund.\n")
               : QStringLiteral("Das Passwort liegt verschlüsselt in der Einstellungsdatei.\n");
    writeOut(out.toUtf8());
    return kOk;
}

// Does a single pass and no rounds, unlike cmdSync. Everything that can refuse the sync, from
// damaged settings to a missing password, is tested before the entries are loaded.
int cmdCaldavSync(Session& session) {
    if (auto why = accountOutOfReach(session, QStringLiteral("Es wurde nicht synchronisiert.")))
        return failure(*why);
    auto s = caldav::readCalDavSettings(session);
    if (!s) return failure(s.error());
    if (!s->configured())
        return failure(QStringLiteral("CalDAV ist nicht eingerichtet (zeitfalter-cli caldav setup)."));
    // Tested again although both setup commands refuse the second account, because the settings
    // could have come to hold both in another way, and a sync would then carry changes from one
    // server to the other.
    if (caldav::ownServerAccountSet(session.settings().Form3))
        return failure(
            oneSyncOnly(QStringLiteral("Dieser Datenordner ist auch für den eigenen Server eingerichtet.")));
    const auto keychain = makeKeychainBackend();
    const auto password = caldav::loadCalDavPassword(session, keychain.get(), *s);
    if (!password)
        return failure(
            QStringLiteral("Das CalDAV-Passwort ist nicht zu finden; bitte „zeitfalter-cli caldav setup“ "
                           "erneut aufrufen."));
    if (auto st = session.loadEntries(); !st) return failure(st.error());
    caldav::CalDavSync sync(session, *s, *password);
    const caldav::SyncResult r = sync.syncOnce();
    const caldav::CalDavSettings& after = sync.settings();
    // The sync works on its own copy of the settings and can come back with another name or other
    // abilities of the calendar. They are saved only if one of the three differs, which spares a
    // write on ordinary runs. This stands before the test of r.ok, so what was learned is kept
    // even when the sync failed.
    if (after.calendarName != s->calendarName || after.tasks != s->tasks ||
        after.syncCollection != s->syncCollection)
        if (auto st = caldav::writeCalDavSettings(session, after); !st) return failure(st.error());
    // Printed before the result is judged, so that the messages of a failed sync are shown as
    // well.
    for (const QString& m : r.messages) writeOut(m.toUtf8() + '\n');
    if (!r.ok) return failure(r.error);
    writeOut(r.summary().toUtf8() + '\n');
    return kOk;
}

int cmdCaldavStatus(Session& session) {
    auto s = caldav::readCalDavSettings(session);
    if (!s) return failure(s.error());
    // For a status query this is a valid answer with exit code 0, while cmdCaldavSync treats the
    // same state as a failure.
    if (!s->configured()) {
        writeOut(QStringLiteral("CalDAV ist nicht eingerichtet.\n").toUtf8());
        return kOk;
    }
    auto state = caldav::readState(session.dataDir());
    if (!state) return failure(state.error());
    if (auto st = session.loadEntries(); !st) return failure(st.error());
    // pendingCounts is given a plain list of entries, whereas the calendar holds them through
    // pointers, so they are copied. The calendar itself stays unchanged.
    std::vector<TTermin> entries;
    entries.reserve(session.kalender().termine().size());
    for (const auto& t : session.kalender().termine()) entries.push_back(*t);
    // Another calendar than the state's: everything goes up anew.
    if (state->calendar != s->calendar) state->resources.clear();
    // If the stored state belongs to another calendar, its resources have just been emptied, so
    // the counts describe a first upload. That happened in the local copy; this command writes no
    // state back.
    const caldav::PendingCounts p = caldav::pendingCounts(entries, *state, s->tasks);
    QString out = QStringLiteral("Kalender: „%1“ (%2)\nBenutzer: %3\nSynchronisation: %4\n")
                      .arg(s->calendarName, s->calendar, s->user,
                           s->active ? QStringLiteral("an, alle %1 Minuten").arg(s->intervalMinutes)
                                     : QStringLiteral("aus"));
    out += QStringLiteral("Letzte Synchronisation: %1\n").arg(localTime(state->lastSync));
    if (!state->lastResult.isEmpty()) out += QStringLiteral("Ergebnis: %1\n").arg(state->lastResult);
    out += QStringLiteral("Ausstehend: %1 neue oder geänderte Termine, %2 Löschungen\n")
               .arg(p.changed)
               .arg(p.deleted);
    // The two lines from here on explain entries that the pending numbers alone would leave
    // unclear, and appear only when there are such entries.
    if (p.tasksLocal > 0)
        out += QStringLiteral("%1 Aufgaben bleiben lokal: der Kalender nimmt keine Aufgaben (VTODO) auf.\n")
                   .arg(p.tasksLocal);
    if (p.readOnly > 0)
        out += QStringLiteral("%1 Termine vom Server sind nur lesbar (Wiederholungen ohne eigene Form).\n")
                   .arg(p.readOnly);
    writeOut(out.toUtf8());
    return kOk;
}

int cmdCaldav(const Args& a, Session& session) {
    // value(0) gives an empty string for an empty list, so it may stand before the check of the
    // count.
    const QString sub = a.positional.value(0);
    if (a.positional.size() != 1) return usage(QStringLiteral("caldav nimmt setup, sync oder status."));
    if (sub == QStringLiteral("setup")) return cmdCaldavSetup(a, session);
    if (sub == QStringLiteral("sync")) return cmdCaldavSync(session);
    if (sub == QStringLiteral("status")) return cmdCaldavStatus(session);
    return usage(QStringLiteral("caldav nimmt setup, sync oder status."));
}

// Without an argument it only reports; with on or off it changes the entry first and then reports
// in the same way.
int cmdAutostart(const Args& a) {
    if (a.positional.size() > 1) return usage(QStringLiteral("autostart nimmt on oder off."));
    const QString name = platform::autostartValueName();
    if (!a.positional.isEmpty()) {
        const QString what = a.positional[0];
        if (what == QStringLiteral("on")) {
            // The entry starts the program, which lies beside this tool.
            const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/zeitfalter");
            if (auto st = platform::DoAppToRun(name, platform::autostartCommand(program)); !st)
                return failure(st.error());
        } else if (what == QStringLiteral("off")) {
            if (auto st = platform::DelAppFromRun(name); !st) return failure(st.error());
        } else {
            return usage(QStringLiteral("autostart nimmt on oder off."));
        }
    }
    // Asked anew after the change instead of repeating the argument, so the output shows the state
    // that was really reached, with the stored command.
    const bool on = platform::IsAppInRun(name);
    QString text = on ? QStringLiteral("Autostart: an (%1)\n").arg(platform::storedCommand(name).join(u' '))
                      : QStringLiteral("Autostart: aus\n");
    writeOut(text.toUtf8());
    return kOk;
}

int run(const Args& a, Session& session) {
    // Stands before openSession because autostart needs neither settings nor entries. It therefore
    // works without touching the data folder and also when the session cannot be opened.
    if (a.command == QStringLiteral("autostart")) return cmdAutostart(a);
    // All commands below rely on an opened session. An unknown command is noticed only after this
    // step, at the end of the list.
    if (auto opened = openSession(a, session); !opened) return failure(opened.error());
    if (a.command == QStringLiteral("restore")) return cmdRestore(a, session);
    if (a.command == QStringLiteral("migrate")) return cmdMigrate(a, session);
    if (a.command == QStringLiteral("backup")) return cmdBackup(a, session);
    if (a.command == QStringLiteral("export")) return cmdExport(a, session);
    if (a.command == QStringLiteral("import")) return cmdImport(a, session);
    if (a.command == QStringLiteral("account")) return cmdAccount(a, session);
    if (a.command == QStringLiteral("sync")) return cmdSync(a, session);
    if (a.command == QStringLiteral("subscribe")) return cmdSubscribe(a, session);
    if (a.command == QStringLiteral("subscriptions")) return cmdSubscriptions(a, session);
    if (a.command == QStringLiteral("refresh")) return cmdRefresh(a, session);
    if (a.command == QStringLiteral("unsubscribe")) return cmdUnsubscribe(a, session);
    if (a.command == QStringLiteral("caldav")) return cmdCaldav(a, session);
    return usage(QStringLiteral("Unbekannter Befehl: %1").arg(a.command));
}

} // namespace

} // namespace zf::cli

int main(int argc, char** argv) {
    // Comes first so that it is in effect before Qt and the calendar take their memory from the
    // heap.
    zf::platform::useHugePagesForHeap();
    QCoreApplication app(argc, argv);
    // Uses the name of the tool the user called, not that of this executable.
    QCoreApplication::setApplicationName(QStringLiteral("zeitfalter-cli"));
    QStringList args = QCoreApplication::arguments();
    // Drops the program name, so that parseArgs sees just the command and its options.
    args.removeFirst();
    zf::cli::Args a;
    // Starts as the failure code, so the exit code is right without an assignment in the catch
    // block.
    int rc = 1;
    try {
        if (auto err = zf::cli::parseArgs(args, a)) {
            rc = zf::cli::usage(*err);
        } else {
            zf::Session session;
            rc = zf::cli::run(a, session);
        }
    } catch (const std::exception& e) {
        // Nothing was half written: every file goes through an atomic write; the message says what broke.
        std::fprintf(stderr, "Fehler: %s\n", e.what());
    }
    // As zeitfalter-cli: no freeing of the entries one by one at the end.
    std::fflush(stdout);
    // _Exit does not flush the C streams, so both are flushed by hand; without this, buffered
    // output could be lost when it goes to a file or a pipe.
    std::fflush(stderr);
    // Ends the process without running the destructor of app, static destructors or atexit
    // handlers. Work that has to happen at the end must therefore be done before this line.
    std::_Exit(rc);
}
