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

Result<QByteArray> readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString())};
    return f.readAll();
}

QDate dateOfArchive(const QString& archive) {
    const QString stem = QFileInfo(archive).completeBaseName();
    return QDate::fromString(stem.right(10), QStringLiteral("yyyy-MM-dd"));
}

// The archive's termine.dat, read and checked; an archive without one gives an error too.
Result<QByteArray> storeOfArchive(const QString& archive) {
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
    if (auto parsed = parseStore(*bytes); !parsed)
        return Error{QStringLiteral("Die Termine der Sicherung „%1“ sind ebenfalls nicht lesbar. %2")
                         .arg(QDir::toNativeSeparators(archive), parsed.error())};
    return bytes;
}

} // namespace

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
    q.quitButton = static_cast<int>(q.buttons.size()) - 1;
    return q;
}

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
    for (int back = 0; back <= 100; ++back) {
        const QString name = autoBackupFileName(today.addDays(-back));
        for (const QString& folder : folders)
            if (QFile::exists(folder + name)) found << folder + name;
    }
    return found;
}

Result<SettingsRecovery> checkAndRecoverSettings(const Paths& paths, const Clock& clock,
                                                 const AskYesNo& ask) {
    SettingsRecovery r;
    const auto sum = formVersionSum(paths.settingsFile());
    // A file that cannot even be read counts as damaged: its place gets the defaults.
    r.damaged = !sum.ok() || settingsDamaged(*sum);
    if (!r.damaged) return r;
    // A damaged file may still hold the account's passwords, which backups do not carry: they are kept for
    // the same account.
    const std::optional<QByteArray> damaged = readReplacedSettings(paths.settingsFile());

    const QString def = paths.program + QStringLiteral("settings.def");
    if (QFile::exists(def)) {
        auto bytes = readBytes(def);
        if (!bytes) return Error{bytes.error()};
        if (auto st = writeFileAtomic(paths.settingsFile(), *bytes); !st) return Error{st.error()};
    }

    const QStringList candidates = recoveryCandidates(paths, clock.today());
    if (candidates.isEmpty()) return r;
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
    if (!ask || !ask(question)) return r;

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return Error{QStringLiteral("Fehler! Das Verzeichnis zum entpacken konnte nicht angelegt werden: %1")
                         .arg(tmp.path())};
    if (auto st = extractZip(r.archive, tmp.path()); !st) return Error{st.error()};
    // An archive made with a user sub folder holds the settings under it; one made without, at the top.
    QString member = tmp.filePath(paths.user + QStringLiteral("settings41.ini"));
    if (!QFile::exists(member)) member = tmp.filePath(QStringLiteral("settings41.ini"));
    if (!QFile::exists(member)) return r;
    auto bytes = readBytes(member);
    if (!bytes) return Error{bytes.error()};
    const QByteArray restored = keepStoredPasswords(*bytes, damaged).bytes;
    if (auto st = writeFileAtomic(paths.settingsFile(), restored); !st) return Error{st.error()};
    r.restored = true;
    r.message = QStringLiteral("Ok, die Einstellungen wurden erfolgreich aus dem Backup wiederhergestellt.");
    return r;
}

} // namespace zf
