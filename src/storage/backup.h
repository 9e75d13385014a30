#pragma once
// Backups of the data directory into zip archives, the automatic backup, and restoring data from an
// archive or another data folder (the logic behind the window "Dateninhalt").
#include "core/datetime.h"
#include "core/result.h"
#include "storage/datadir.h"
#include "storage/settings.h"
#include "storage/ziparchive.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <optional>

namespace zf {

// "Zeitfalter_Sicherung_yyyy-mm-dd.zip", proposed for a backup on request.
QString manualBackupFileName(const QDate& today);
// "Zeitfalter_Automatische_Sicherung_yyyy-mm-dd.zip"; a second one on the same day replaces the first.
QString autoBackupFileName(const QDate& today);

// The backup folder of the setting autobackupPath_Text: the first "$data$\" (any case) becomes D, then the
// first "$app$\" becomes P ("/" is accepted in place of "\"); remaining "\" read as "/". A relative result
// is taken relative to D. Empty when the setting is empty.
QString resolveBackupFolder(const QString& setting, const QString& dataDir, const QString& programDir);

// Every "*.txt", "*.ini" and "*.dat" file (any letter case) of D and its sub-folders, under its path relative
// to D with "/" separators, sorted. Links are not followed; `exclude` names absolute paths to leave out.
QList<ZipSource> backupFiles(const QString& dataDir, const QStringList& exclude = {});

// Packs D into `archivePath`. The archive is written beside it under a temporary name and renamed into
// place, so a failed backup leaves no half archive and an earlier archive of that name stays as it was.
Status createBackup(const QString& dataDir, const QString& archivePath);

// Due when switched on and today is at least the last backup's day + the interval (1 to 9999 days).
bool autoBackupDue(bool active, int everyXDays, int lastBackupTag, int todayTag);

struct AutoBackupSettings {
    bool active = true;                                            // AutoBackupActive_Checked
    int everyXDays = 7;                                            // AutoBackupEveryXDays_Value
    int lastBackupTag = 0;                                         // AutoBackupLastBackup_Tag
    QString lastBackupCaption;                                     // AutoBackupLastBackup_Caption
    QString folderSetting = QStringLiteral("$data$\\Sicherungen"); // autobackupPath_Text

    static AutoBackupSettings from(const Form3Settings& f) {
        return {f.AutoBackupActive_Checked, f.AutoBackupEveryXDays_Value, f.AutoBackupLastBackup_Tag,
                f.AutoBackupLastBackup_Caption, f.autobackupPath_Text};
    }
};

struct AutoBackupOutcome {
    bool made = false;
    QString archivePath;
    // The values to store: new ones when a backup was made, else those passed in.
    int lastBackupTag = 0;
    QString lastBackupCaption; // "yyyy.mm.dd hh:nn"
};

// Makes the automatic backup when it is due. Not due, or an empty folder setting: nothing happens (made is
// false). A folder that cannot be created or a backup that fails is an error; the settings then stay.
Result<AutoBackupOutcome> runAutoBackup(const AutoBackupSettings& settings, const Paths& paths,
                                        const Clock& clock);

// ---- Restore ----

enum RestorePage {
    kPageNormal,
    kPageJaehrlich,
    kPageSerie,
    kPageMehrtaegig,
    kPageNotizen,
    kPageTagesfarben,
    kPageTodo,
    kPageFeiertag,
    kRestorePageCount
};
QString restorePageCaption(int page);

struct RestoreFile {
    QString source;            // full path in the source folder
    QString targetName;        // name in D (or D + S for the settings file)
    bool inUserFolder = false; // the settings file goes to D + S
};

struct RestorePreview {
    QString sourceFolder; // ends with "/"
    QString archivePath;  // empty when a folder was read
    QString pathLine;     // the text above the lists
    QList<RestoreFile> files;
    std::array<QStringList, kRestorePageCount> pages;
    std::array<int, kRestorePageCount> selectedRow{}; // the last line of each page, -1 when empty
    QStringList contentList;                          // caption + " (" + count + ")" per page
    int total = 0;
    QString windowCaption;
    QString message; // total + " Datenelemente gefunden!" or "Keine Daten gefunden!"
    bool canTakeOver = false;
    // The private folder of an unpacked archive; removed with its content when the last copy goes.
    std::shared_ptr<QTemporaryDir> unpacked;
};

// Size caps of the files a restore reads and takes over, far above what the program writes; a source file
// beyond its cap refuses the whole restore before anything is read into memory or taken over.
inline constexpr qint64 kRestoreMaxSettingsBytes = qint64(4) * 1024 * 1024; // settings41.ini
inline constexpr qint64 kRestoreMaxCategoryBytes =
    qint64(1) * 1024 * 1024; // Kategorien.dat, KategorienFarben.dat
inline constexpr qint64 kRestoreMaxTodoBytes = qint64(8) * 1024 * 1024; // Todo.txt
inline constexpr qint64 kRestoreMaxNoteBytes = qint64(8) * 1024 * 1024; // one day note
// The cap of a file by its name (any letter case, in any folder); termine.dat has the store's cap. Files the
// restore never reads give -1: only the archive's total cap holds for them.
qint64 restoreFileCap(const QString& path);

// Reads a data folder (not D itself). With a user sub folder S configured, a settings file in the source's
// S is preferred to one at its top level. termine.dat is read by the rules of the start-up reader (only up to
// four leading characters other than "[" are dropped first); one it would refuse is an error, so nothing can
// be taken over that the next start could not read.
Result<RestorePreview> readRestoreFolder(const QString& folder, const Paths& paths);

// True when an item (not a folder) is exactly "termine.dat" or "todo.txt" (letter case counts).
bool archiveHasZeitfalterData(const QList<ZipMember>& members);

// Checks the archive, unpacks it safely into a private temporary folder and reads that folder. A hostile
// or damaged archive is refused with a German message; D is never touched.
Result<RestorePreview> openRestoreArchive(const QString& archivePath, const Paths& paths,
                                          const ZipLimits& limits = {});

// Said after a restore whose settings name a synchronisation account but bring no passwords for it.
inline QString syncPasswordsNotTakenOverText() {
    return QStringLiteral("Die Passwörter der Synchronisation wurden nicht übernommen; sie werden bei der "
                          "nächsten Synchronisation erfragt.");
}

struct RestoredSettings {
    QByteArray bytes;
    bool passwordsMissing = false; // an account is named, its account or data password is not there
};
// Settings taken from a backup or another data folder, given the bytes of the settings file they replace
// (nullopt: none). Backups carry no passwords; where both files name the same account (the server host in
// any letter case, the access key), the passwords stored here are kept, each with the pass phrase that seals
// it, as far as this file holds any under that phrase. Otherwise the incoming bytes stay as they are.
RestoredSettings keepStoredPasswords(const QByteArray& incoming, const std::optional<QByteArray>& replaced);
// The bytes of a settings file about to be replaced: nullopt when it is missing, unreadable, beyond the
// settings cap or no regular file (a FIFO is never opened).
std::optional<QByteArray> readReplacedSettings(const QString& path);

struct TakeOverOptions {
    bool withSettings = true; // settings41.ini, Kategorien.dat, KategorienFarben.dat
    // For tests: the write of the file with this index (among those taken over) fails half way.
    int failAtFile = -1;
};

// After a take-over the files on disk replace what the running program holds: when endProgram is set the
// caller must end at once without saving entries or settings, so that the next start reads the new data.
struct TakeOverResult {
    QStringList takenOver; // target paths now holding complete new files
    QStringList untouched; // target paths still holding their complete old files (every one after a failure)
    QStringList skipped;   // target paths left out on request (the settings files)
    QString error;         // empty on success
    QString message;       // what to show
    bool endProgram = false;
    // The settings taken over name an account without its passwords: the synchronisation asks for them.
    bool passwordsMissing = false;
    bool ok() const { return error.isEmpty(); }
};

// Replaces the files one by one, each atomically; all sources are read, checked against their caps and
// termine.dat checked again before the first write. On a failure it stops: the files before it are new, it
// and those after it are old, none is torn; the message lists both.
TakeOverResult takeOver(const RestorePreview& preview, const Paths& paths,
                        const TakeOverOptions& options = {});

} // namespace zf
