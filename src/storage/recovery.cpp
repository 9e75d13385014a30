#include "storage/recovery.h"

#include "storage/atomicfile.h"
#include "storage/backup.h"
#include "storage/settings.h"
#include "storage/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace zf {

namespace {

// Only the last ten characters of the name without its suffix count. If they are no date of that
// form the result is an invalid QDate, which prints as empty text in the questions.
QDate dateOfArchive(const QString& archive) {
    const QString stem = QFileInfo(archive).completeBaseName();
    return QDate::fromString(stem.right(10), QStringLiteral("yyyy-MM-dd"));
}

// The archive's termine.dat, read and checked; an archive without one gives an error too.
Result<QByteArray> storeOfArchive(const QString& archive) {
    // The folder and all it holds are deleted on every return, so the bytes have to be in memory
    // by then.
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return Error{QStringLiteral("Fehler! Das Verzeichnis zum entpacken konnte nicht angelegt werden: %1")
                         .arg(tmp.path())};
    if (auto st = extractZip(archive, tmp.path()); !st) return Error{st.error()};
    const QString member = tmp.filePath(TerminStore::fileName());
    if (!QFileInfo(member).isFile())
        return Error{QStringLiteral("Die Sicherung „%1“ enthält keine Termine.")
                         .arg(QDir::toNativeSeparators(archive))};
    // The store's own reader: its size cap and its rules.
    auto bytes = readStoreFile(member);
    if (!bytes)
        return Error{QStringLiteral("Die Termine der Sicherung „%1“ können nicht gelesen werden. %2")
                         .arg(QDir::toNativeSeparators(archive), bytes.error())};
    // The parsed store is thrown away: parsing is only the test. The raw bytes are returned, so a
    // restored file equals the archived one byte for byte.
    if (auto parsed = parseStore(*bytes); !parsed)
        return Error{QStringLiteral("Die Termine der Sicherung „%1“ sind ebenfalls nicht lesbar. %2")
                         .arg(QDir::toNativeSeparators(archive), parsed.error())};
    return bytes;
}

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

bool readable(const QString& path) {
    QFile f(path);
    return QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly);
}

// "settings41.ini.defekt-YYYYMMDD-HHMMSS" (with "-2", "-3", ... when taken); empty when no name is free.
QString freeDamagedCopyName(const QString& settingsPath, const QDateTime& localNow) {
    const QString stem =
        settingsPath + QStringLiteral(".defekt-") + localNow.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = attempt == 0 ? stem : stem + u'-' + QString::number(attempt + 1);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
    }
    return {};
}

// A copy of the same bytes made on an earlier run.
QString existingCopyOf(const QString& settingsPath, const QByteArray& bytes) {
    const QFileInfo info(settingsPath);
    const QStringList copies = info.absoluteDir().entryList({info.fileName() + QStringLiteral(".defekt-*")},
                                                            QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : copies) {
        QString path = info.absoluteDir().filePath(name);
        // Only regular files are read: a FIFO moved aside under such a name would block.
        const QFileInfo copy(path);
        if (!copy.isFile() || copy.size() != bytes.size()) continue;
        if (auto other = readFileBytes(path); other && *other == bytes) return path;
    }
    return {};
}

// A file that cannot be read cannot be copied: moved aside, its bytes are kept all the same (the window's
// way; the tool leaves such a file where it is).
Result<QString> moveDamagedSettingsAside(const QString& settingsPath, const QDateTime& localNow) {
    if (const QString aside = freeDamagedCopyName(settingsPath, localNow);
        !aside.isEmpty() && QFile::rename(settingsPath, aside))
        return aside;
    return Error{
        QStringLiteral("Die beschädigte Einstellungsdatei „%1“ kann nicht beiseitegelegt werden. Sie "
                       "wird nicht überschrieben.")
            .arg(nativePath(settingsPath))};
}

QString keptInPlaceMessage(const QString& settingsPath, const QString& copy, const QString& copyError,
                           const QString& archive) {
    QString text = QStringLiteral("Die Einstellungsdatei „%1“ ist beschädigt. Sie bleibt unverändert")
                       .arg(nativePath(settingsPath));
    if (!copy.isEmpty()) text += QStringLiteral("; eine Kopie liegt unter „%1“.").arg(nativePath(copy));
    else text += QStringLiteral("; eine Kopie konnte nicht angelegt werden. %1").arg(copyError);
    text += QStringLiteral(" Es gelten die Standardeinstellungen; sie werden nicht gespeichert.");
    if (!archive.isEmpty())
        text += QStringLiteral(" Das Programmfenster bietet beim Start an, die Einstellungen aus der "
                               "automatischen Sicherung vom %1 wiederherzustellen.")
                    .arg(dateOfArchive(archive).toString(QStringLiteral("dd.MM.yyyy")));
    return text;
}

} // namespace

Result<QString> copyDamagedSettings(const QString& settingsPath, const QDateTime& localNow) {
    // A FIFO would block the read, a folder has no bytes to keep.
    if (!QFileInfo(settingsPath).isFile())
        return Error{QStringLiteral("Die Einstellungsdatei „%1“ ist keine gewöhnliche Datei.")
                         .arg(nativePath(settingsPath))};
    auto bytes = readFileBytes(settingsPath);
    if (!bytes) return Error{bytes.error()};
    if (QString earlier = existingCopyOf(settingsPath, *bytes); !earlier.isEmpty()) return earlier;
    if (const QString copy = freeDamagedCopyName(settingsPath, localNow); !copy.isEmpty()) {
        // Written 0600 like every file of the data folder: it holds the account's stored passwords.
        if (auto st = writeFileAtomic(copy, *bytes); !st) return Error{st.error()};
        return copy;
    }
    return Error{QStringLiteral("Für die Kopie der Einstellungsdatei „%1“ ist kein freier Name zu finden.")
                     .arg(nativePath(settingsPath))};
}

// Archives that fail to unpack or parse are passed over without a message. The bytes are not kept,
// so restoreStoreFromBackup unpacks the chosen archive again.
std::optional<StoreBackup> newestStoreBackup(const Paths& paths, const QDate& today) {
    for (const QString& archive : recoveryCandidates(paths, today))
        if (storeOfArchive(archive)) return StoreBackup{archive, dateOfArchive(archive)};
    return std::nullopt;
}

DamagedStoreQuestion damagedStoreQuestion(const QString& why, const std::optional<StoreBackup>& backup) {
    DamagedStoreQuestion q;
    q.text = why + QStringLiteral(
                       "\n\nWie soll es weitergehen? Die unlesbare Datei wird in keinem Fall überschrieben.");
    q.buttons << QStringLiteral("Beiseitelegen und leer beginnen");
    q.setAsideButton = 0;
    if (backup) {
        q.text += QStringLiteral("\n\nDie neueste automatische Sicherung ist vom %1.")
                      .arg(backup->date.toString(QStringLiteral("dd.MM.yyyy")));
        q.buttons << QStringLiteral("Sicherung vom %1 wiederherstellen")
                         .arg(backup->date.toString(QStringLiteral("dd.MM.yyyy")));
        q.backupButton = 1;
    }
    q.buttons << QStringLiteral("Beenden");
    // Taken from the list's size because the middle button is optional: index 2 with a backup, 1
    // without.
    q.quitButton = static_cast<int>(q.buttons.size()) - 1;
    return q;
}

// The archive is read and checked before anything is moved, so a bad backup leaves the damaged
// file where it is. The file must be set aside before the write, which would otherwise replace it.
Result<QString> restoreStoreFromBackup(const StoreBackup& backup, TerminStore& store) {
    auto bytes = storeOfArchive(backup.archive);
    if (!bytes) return Error{bytes.error()};
    auto aside = store.setAsideUnreadable();
    if (!aside) return Error{aside.error()};
    if (auto st = writeFileAtomic(store.path(), *bytes); !st) return Error{st.error()};
    return *aside;
}

QStringList recoveryCandidates(const Paths& paths, const QDate& today) {
    QStringList folders = {paths.data + QStringLiteral("Sicherungen/")};
    if (!paths.user.isEmpty()) folders << paths.userDir() + QStringLiteral("Sicherungen/");
    QStringList found;
    // Both ends count, which makes 101 days. When both folders hold an archive for the same day,
    // the one in the data folder comes first.
    for (int back = 0; back <= 100; ++back) {
        const QString name = autoBackupFileName(today.addDays(-back));
        for (const QString& folder : folders)
            if (QFile::exists(folder + name)) found << folder + name;
    }
    return found;
}

Result<SettingsRecovery> checkAndRecoverSettings(const Paths& paths, const Clock& clock, const AskYesNo& ask,
                                                 DamagedSettings action) {
    SettingsRecovery r;
    const QString file = paths.settingsFile();
    const auto sum = formVersionSum(file);
    // A file that cannot even be read counts as damaged.
    r.damaged = !sum.ok() || settingsDamaged(*sum);
    if (!r.damaged) return r;
    // A damaged file may still hold the account's passwords, which backups do not carry: they are kept for
    // the same account.
    const std::optional<QByteArray> damaged = readReplacedSettings(file);

    // A missing file (no settings.def to start from) has nothing to keep.
    const bool present = QFileInfo::exists(file) || QFileInfo(file).isSymLink();
    const bool keep = present && action == DamagedSettings::KeepInPlace;
    QString copyError;
    if (present) {
        // The damaged bytes are kept before anything replaces them.
        auto copy = copyDamagedSettings(file, clock.nowLocal());
        if (copy) r.damagedCopy = *copy;
        else copyError = copy.error();
    }
    if (present && !keep && r.damagedCopy.isEmpty()) {
        // Nothing is replaced without its bytes kept: a copy that could not be written stops here.
        if (readable(file)) return Error{copyError};
        auto aside = moveDamagedSettingsAside(file, clock.nowLocal());
        if (!aside) return Error{aside.error()};
        r.damagedCopy = *aside;
    }
    auto keepIt = [&](SettingsRecovery& out) {
        out.keptInPlace = true;
        out.message = keptInPlaceMessage(file, out.damagedCopy, copyError, out.archive);
        return out;
    };

    const QString def = paths.program + QStringLiteral("settings.def");
    if (!keep && QFile::exists(def)) {
        auto bytes = readFileBytes(def);
        if (!bytes) return Error{bytes.error()};
        if (auto st = writeFileAtomic(file, *bytes); !st) return Error{st.error()};
    }

    const QStringList candidates = recoveryCandidates(paths, clock.today());
    if (candidates.isEmpty()) return keep ? keepIt(r) : r;
    r.archive = candidates.first();
    // The date is the one in the archive's name.
    const QDate date = dateOfArchive(r.archive);
    const QString question =
        QStringLiteral("Ohje, es gab leider einen Fehler beim Laden der Einstellungen aus der Datei "
                       "\"settings41.ini\"\r\n"
                       "Soll versucht werden, Ihre Einstellungen aus der letzten automatisch gemachten "
                       "Sicherung (vom ") +
        date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(") wiederherzustellen (empfohlen)?") +
        QStringLiteral("\r\n") +
        QStringLiteral("Falls Sie \"nein\" wählen, werden hingegen die Standardeinstellungen geladen");
    if (!ask || !ask(question)) return keep ? keepIt(r) : r;

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return Error{QStringLiteral("Fehler! Das Verzeichnis zum entpacken konnte nicht angelegt werden: %1")
                         .arg(tmp.path())};
    if (auto st = extractZip(r.archive, tmp.path()); !st) return Error{st.error()};
    // An archive made with a user sub folder holds the settings under it; one made without, at the top.
    QString member = tmp.filePath(paths.user + QStringLiteral("settings41.ini"));
    if (!QFile::exists(member)) member = tmp.filePath(QStringLiteral("settings41.ini"));
    if (!QFile::exists(member)) return keep ? keepIt(r) : r;
    auto bytes = readFileBytes(member);
    if (!bytes) return Error{bytes.error()};
    const QByteArray restored = keepStoredPasswords(*bytes, damaged).bytes;
    if (auto st = writeFileAtomic(file, restored); !st) return Error{st.error()};
    r.restored = true;
    r.message = QStringLiteral("Ok, die Einstellungen wurden erfolgreich aus dem Backup wiederhergestellt.");
    return r;
}

} // namespace zf
