#include "storage/backup.h"

#include "storage/atomicfile.h"
#include "storage/store.h"
#include "storage/textfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace zf {

namespace {

QString native(const QString& p) { return QDir::toNativeSeparators(p); }

QString withSlash(QString dir) {
    if (!dir.isEmpty() && !dir.endsWith(u'/')) dir += u'/';
    return dir;
}

// Replaces the first occurrence of `placeholder` (any letter case).
QString replaceFirst(QString text, QLatin1String placeholder, const QString& by) {
    const qsizetype at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
    if (at >= 0) text.replace(at, placeholder.size(), by);
    return text;
}

bool isBackupPattern(const QString& name) {
    return name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive);
}

// A file of `dir` by name: the exact name first, else one differing only in letter case (folders copied
// from Windows, where names are compared that way).
QString findFile(const QDir& dir, const QString& name) {
    if (QFileInfo(dir.filePath(name)).isFile()) return dir.filePath(name);
    const QStringList all = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& n : all)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(n);
    return {};
}

bool isNoteFileName(const QString& n) {
    return n.size() == 14 && n[4] == u'-' && n[7] == u'-' && n.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

// The store text as the restore reads it: short texts count as empty, up to four leading characters other
// than "[" are dropped (a stray byte-order mark or garbage).
QByteArray restoreStoreText(const QString& decoded) {
    QString text = decoded;
    if (text.size() < 3) return QByteArrayLiteral("[]");
    for (int i = 0; i < 4 && !text.isEmpty() && text[0] != u'['; ++i) text.remove(0, 1);
    return text.toUtf8();
}

// The files left out when the settings are not taken over, by lower-cased name.
bool isSettingsName(const QString& fileName) {
    const QString lower = fileName.toLower();
    return lower.contains(QLatin1String(".ini")) || lower.contains(QLatin1String("kategorien.dat")) ||
           lower.contains(QLatin1String("kategorienfarben.dat"));
}

void addFile(RestorePreview& p, const QString& source, const QString& targetName, bool inUser = false) {
    p.files.append(RestoreFile{source, targetName, inUser});
}

} // namespace

QString manualBackupFileName(const QDate& today) {
    return QStringLiteral("Zeitfalter_Sicherung_") + isoDateText(toDouble(today)) + QStringLiteral(".zip");
}

QString autoBackupFileName(const QDate& today) {
    return QStringLiteral("Zeitfalter_Automatische_Sicherung_") + isoDateText(toDouble(today)) + QStringLiteral(".zip");
}

QString resolveBackupFolder(const QString& setting, const QString& dataDir, const QString& programDir) {
    if (setting.trimmed().isEmpty()) return {};
    // "\" is mapped first so that a "\" inside D or P is never touched.
    QString s = setting;
    s.replace(u'\\', u'/');
    s = replaceFirst(s, QLatin1String("$data$/"), withSlash(dataDir));
    s = replaceFirst(s, QLatin1String("$app$/"), withSlash(programDir));
    if (QDir::isRelativePath(s)) s = withSlash(dataDir) + s;
    return s;
}

QList<ZipSource> backupFiles(const QString& dataDir, const QStringList& exclude) {
    const QDir root(QDir(dataDir).absolutePath());
    QSet<QString> skip;
    for (const QString& e : exclude) {
        const QFileInfo fi(e);
        skip.insert(fi.absoluteFilePath());
        if (!fi.canonicalFilePath().isEmpty()) skip.insert(fi.canonicalFilePath());
    }
    QList<ZipSource> out;
    // Links are neither followed nor packed: a link could carry files from anywhere into the archive.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        if (!fi.isFile() || fi.isSymLink() || !isBackupPattern(fi.fileName())) continue;
        if (skip.contains(fi.absoluteFilePath())) continue;
        out.append(ZipSource{root.relativeFilePath(fi.absoluteFilePath()), fi.absoluteFilePath()});
    }
    std::sort(out.begin(), out.end(), [](const ZipSource& a, const ZipSource& b) { return a.memberName < b.memberName; });
    return out;
}

Status createBackup(const QString& dataDir, const QString& archivePath) {
    if (!QFileInfo(dataDir).isDir())
        return Error{QStringLiteral("Das Datenverzeichnis „%1“ existiert nicht.").arg(native(dataDir))};
    return writeZip(archivePath, backupFiles(dataDir, {archivePath}));
}

bool autoBackupDue(bool active, int everyXDays, int lastBackupTag, int todayTag) {
    if (!active) return false;
    const int every = std::clamp(everyXDays, 1, 9999);
    return static_cast<qint64>(todayTag) >= static_cast<qint64>(lastBackupTag) + every;
}

Result<AutoBackupOutcome> runAutoBackup(const AutoBackupSettings& settings, const Paths& paths, const Clock& clock) {
    const QDateTime now = clock.nowLocal();
    const int todayTag = wholeDay(toDouble(now.date()));
    AutoBackupOutcome out;
    out.lastBackupTag = settings.lastBackupTag;
    out.lastBackupCaption = settings.lastBackupCaption;
    if (!autoBackupDue(settings.active, settings.everyXDays, settings.lastBackupTag, todayTag)) return out;

    QString folder = resolveBackupFolder(settings.folderSetting, paths.data, paths.program);
    if (folder.isEmpty()) return out;
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        return Error{QStringLiteral("Automatische Sicherung fehlgeschlagen, da der Ordner\r\n") + native(folder) +
                     QStringLiteral("\r\n") + QStringLiteral(" nicht existiert und nicht erstellt werden kann.")};
    folder = withSlash(folder);
    const QString archive = folder + autoBackupFileName(now.date());
    const Status s = createBackup(paths.data, archive);
    if (!s) return Error{QStringLiteral("Automatische Sicherung fehlgeschlagen.\n") + s.error()};
    out.made = true;
    out.archivePath = archive;
    out.lastBackupTag = todayTag;
    out.lastBackupCaption = now.toString(QStringLiteral("yyyy.MM.dd HH:mm"));
    return out;
}

QString restorePageCaption(int page) {
    static const char* const kCaptions[kRestorePageCount] = {"normale Termine",    "jährliche Termine", "Serientermine",
                                                             "Mehrtägige Termine", "Tagesnotizen",      "Tagesfarben",
                                                             "to-do-Liste",        "Feiertag"};
    if (page < 0 || page >= kRestorePageCount) return {};
    return QString::fromUtf8(kCaptions[page]);
}

Result<RestorePreview> readRestoreFolder(const QString& folder, const Paths& paths) {
    const QFileInfo fi(folder);
    if (folder.isEmpty() || !fi.isDir()) return Error{QStringLiteral("Der Ordner „%1“ wurde nicht gefunden.").arg(native(folder))};
    const QString canon = fi.canonicalFilePath();
    if (!paths.data.isEmpty() && canon == QFileInfo(paths.data).canonicalFilePath())
        return Error{QStringLiteral("Das gewählte Verzeichnis ist das derzeitige Datenverzeichnis!\nDiese Daten können folglich "
                                    "nicht importiert werden, da sie ja schon verwendet werden!")};

    RestorePreview p;
    p.sourceFolder = withSlash(fi.absoluteFilePath());
    p.pathLine = QStringLiteral("Gewähltes Verzeichnis: ") + native(p.sourceFolder);
    const QDir dir(p.sourceFolder);

    // Day notes: directly in the folder, "yyyy-mm-dd.txt"; the program writes their names in lower case.
    // Name filters are matched without regard to case; of two spellings the lower-case one wins.
    QMap<QString, QString> notes; // target name -> source name
    for (const QString& n : dir.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!isNoteFileName(n)) continue;
        const QString lower = n.toLower();
        if (!notes.contains(lower) || n == lower) notes.insert(lower, n);
    }
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        p.pages[kPageNotizen].append(it.value());
        addFile(p, dir.filePath(it.value()), it.key());
    }

    QString settingsFile;
    if (!paths.user.isEmpty()) {
        const QDir userDir(dir.filePath(paths.user));
        if (userDir.exists()) settingsFile = findFile(userDir, QStringLiteral("settings41.ini"));
    }
    if (settingsFile.isEmpty()) settingsFile = findFile(dir, QStringLiteral("settings41.ini"));
    if (!settingsFile.isEmpty()) addFile(p, settingsFile, QStringLiteral("settings41.ini"), true);
    for (const char* name : {"Kategorien.dat", "KategorienFarben.dat"}) {
        const QString f = findFile(dir, QLatin1String(name));
        if (!f.isEmpty()) addFile(p, f, QLatin1String(name));
    }
    const QString todo = findFile(dir, QStringLiteral("Todo.txt"));
    if (!todo.isEmpty()) {
        auto lines = readLines(todo);
        if (!lines) return Error{lines.error()};
        p.pages[kPageTodo] = *lines;
        addFile(p, todo, QStringLiteral("Todo.txt"));
    }

    const QString store = findFile(dir, QStringLiteral("termine.dat"));
    if (!store.isEmpty()) {
        auto text = readTextFile(store);
        if (!text) return Error{QStringLiteral("Fehler beim Lesen der Termine (7415)\n") + text.error()};
        auto parsed = parseStore(restoreStoreText(*text));
        // Refused as a whole: copying a damaged store over the user's entries would lose them.
        if (!parsed) return Error{QStringLiteral("Fehler beim Lesen der Termine (7415)\n") + parsed.error()};
        addFile(p, store, QStringLiteral("termine.dat"));
        for (const auto& t : parsed->termine) {
            const QString date = dateKey(t->DatumZeit);
            switch (t->Typ) {
            case kNormal: p.pages[kPageNormal].append(date + u' ' + t->Text); break;
            case kJaehrlich: p.pages[kPageJaehrlich].append(date + u' ' + t->Text); break;
            case kMehrtaegig:
                p.pages[kPageMehrtaegig].append(date + QStringLiteral(" - ") + dateKey(t->DatumZeitEnde) + u' ' + t->Text);
                break;
            case kFeiertag: p.pages[kPageFeiertag].append(date + u' ' + t->Text); break;
            case kSerie: p.pages[kPageSerie].append(t->Text); break;
            case kTagesfarbe:
                p.pages[kPageTagesfarben].append(date + QStringLiteral(" - ") + dateKey(t->DatumZeitEnde) + u' ' + t->Text);
                break;
            case kAufgabe: p.pages[kPageNormal].append(QStringLiteral("Aufgabe: ") + date + u' ' + t->Text); break;
            default: break;
            }
        }
    }

    for (int i = 0; i < kRestorePageCount; ++i) {
        const auto n = p.pages[static_cast<std::size_t>(i)].size();
        p.selectedRow[static_cast<std::size_t>(i)] = static_cast<int>(n) - 1;
        p.contentList.append(restorePageCaption(i) + QStringLiteral(" (") + QString::number(n) + u')');
        p.total += static_cast<int>(n);
    }
    p.windowCaption = QStringLiteral("Dateninhalt: insgesamt %1 Datenelemente gefunden.").arg(p.total);
    p.canTakeOver = p.total > 0;
    p.message = p.total > 0 ? QStringLiteral("%1 Datenelemente gefunden!").arg(p.total) : QStringLiteral("Keine Daten gefunden!");
    return p;
}

bool archiveHasZeitfalterData(const QList<ZipMember>& members) {
    return std::any_of(members.begin(), members.end(), [](const ZipMember& m) {
        return !m.isDir && (m.name == QLatin1String("termine.dat") || m.name == QLatin1String("todo.txt"));
    });
}

Result<RestorePreview> openRestoreArchive(const QString& archivePath, const Paths& paths, const ZipLimits& limits) {
    auto list = listZip(archivePath, limits);
    if (!list) return Error{list.error()};
    if (!archiveHasZeitfalterData(*list))
        return Error{QStringLiteral("In diesem Archiv wurden keine für Zeitfalter relevanten Daten gefunden.")};

    auto tmp = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ZeitfalterTmp-XXXXXX"));
    if (!tmp->isValid())
        return Error{QStringLiteral("Der zum entpacken notwendige temporäre Pfad \"%1\" konnte nicht angelegt werden.")
                         .arg(native(QDir::tempPath() + QStringLiteral("/ZeitfalterTmp")))};
    // On any failure the temporary folder goes with `tmp`; D is never written here.
    const Status s = extractZip(archivePath, tmp->path(), limits);
    if (!s) return Error{s.error()};
    auto preview = readRestoreFolder(tmp->path(), paths);
    if (!preview) return Error{preview.error()};
    preview->archivePath = archivePath;
    preview->unpacked = std::move(tmp);
    preview->pathLine = QStringLiteral("Archiv \"") + native(archivePath) + QStringLiteral("\" - temporär in \"") +
                        native(preview->sourceFolder) + QStringLiteral("\" entpackt.");
    return preview;
}

TakeOverResult takeOver(const RestorePreview& preview, const Paths& paths, const TakeOverOptions& options) {
    TakeOverResult r;
    if (!preview.canTakeOver) {
        r.error = QStringLiteral("Es gibt keine Daten, die übernommen werden könnten.");
        r.message = r.error;
        return r;
    }
    struct Job {
        QString source, target;
        QByteArray bytes;
    };
    QList<Job> jobs;
    const QString userDir = withSlash(paths.userDir());
    for (const RestoreFile& f : preview.files) {
        if (!options.withSettings && isSettingsName(QFileInfo(f.source).fileName())) continue;
        jobs.append(Job{f.source, (f.inUserFolder ? userDir : withSlash(paths.data)) + f.targetName, {}});
    }
    // Every source is read before the first write, so an unreadable source changes nothing.
    for (Job& job : jobs) {
        QFile in(job.source);
        if (in.open(QIODevice::ReadOnly)) job.bytes = in.readAll();
        if (!in.isOpen() || in.error() != QFileDevice::NoError) {
            r.error = QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2\nEs wurden keine Daten übernommen.")
                          .arg(native(job.source), in.errorString());
            r.message = r.error;
            return r;
        }
    }
    if (!paths.user.isEmpty() && !QDir().mkpath(userDir)) {
        r.error = QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.\nEs wurden keine Daten übernommen.").arg(native(userDir));
        r.message = r.error;
        return r;
    }

    for (qsizetype i = 0; i < jobs.size(); ++i) {
        WriteOptions wo;
        if (i == options.failAtFile) wo.failAfterBytes = jobs[i].bytes.size() / 2;
        const Status s = writeFileAtomic(jobs[i].target, jobs[i].bytes, wo);
        if (!s) {
            for (qsizetype k = i; k < jobs.size(); ++k) r.untouched.append(jobs[k].target);
            r.error = s.error();
            // The disk no longer matches what the program holds once anything was replaced.
            r.endProgram = !r.takenOver.isEmpty();
            QStringList taken, old;
            for (const QString& t : r.takenOver) taken.append(QFileInfo(t).fileName());
            for (const QString& t : r.untouched) old.append(QFileInfo(t).fileName());
            r.message = r.takenOver.isEmpty()
                            ? QStringLiteral("Die Daten konnten nicht übernommen werden; es wurde nichts verändert.\n\n") + s.error()
                            : QStringLiteral("Die Datenübernahme ist unvollständig.\n\n%1\n\nÜbernommen: %2\nUnverändert: %3\n\n"
                                             "Zeitfalter wird jetzt beendet. Wiederholen Sie die Übernahme, sobald der Fehler behoben ist.")
                                  .arg(s.error(), taken.join(QStringLiteral(", ")), old.join(QStringLiteral(", ")));
            return r;
        }
        r.takenOver.append(jobs[i].target);
    }
    r.endProgram = true;
    r.message = QStringLiteral("Daten übernommen. Zeitfalter wird jetzt beendet, damit die Änderungen wirksam werden.");
    return r;
}

} // namespace zf
