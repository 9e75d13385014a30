#include "storage/backup.h"

#include "core/textlines.h"
#include "storage/ini.h"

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
    // An empty path stays empty; a slash added to it would turn it into the root folder.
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
    // Tests the shape of a name like "2024-05-01.txt": 14 characters, hyphens at index 4 and 7,
    // and the ending in any letter case.
    return n.size() == 14 && n[4] == u'-' && n[7] == u'-' &&
           n.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Rounds up to whole units of 1048576 bytes, so 1 byte gives "1" and 1048577 bytes give "2". A
// small file is thus not reported as 0 MB.
QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

Error tooLarge(const QString& path, qint64 size, qint64 cap) {
    return Error{
        QStringLiteral(
            "Die Datei „%1“ ist mit %2 MB größer als die für sie erlaubten %3 MB und wird nicht übernommen.")
            .arg(native(path), megabytes(size), megabytes(cap))};
}

// The bytes of a source file, refused without reading it in full when it holds more than `cap` bytes (the
// size on disk is checked first, the bytes actually read too, since a file may grow or claim no size).
Result<QByteArray> readCapped(const QString& path, qint64 cap) {
    QFile f(path);
    auto unreadable = [&] {
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(native(path), f.errorString())};
    };
    if (!f.open(QIODevice::ReadOnly)) return unreadable();
    // A negative cap means the file has no limit and is read in one go.
    if (cap < 0) {
        QByteArray all = f.readAll();
        if (f.error() != QFileDevice::NoError) return unreadable();
        return all;
    }
    if (f.size() > cap) return tooLarge(path, f.size(), cap);
    QByteArray b;
    // Reserves room beyond the content for the padding simdjson wants behind its input.
    b.reserve(f.size() + qint64(simdjson::SIMDJSON_PADDING) + 1);
    char buf[64 * 1024];
    for (;;) {
        const qint64 got = f.read(buf, sizeof buf);
        if (got < 0) return unreadable();
        if (got == 0) break;
        // b never holds more than cap bytes, so the difference cannot become negative. With a cap
        // of 100, 90 bytes held and 20 just read, 20 exceeds the remaining 10 and the file is
        // refused with a size of 110.
        if (got > cap - b.size()) return tooLarge(path, b.size() + got, cap);
        b.append(buf, got);
    }
    return b;
}

struct RestoreStore {
    QByteArray bytes; // what the take-over writes
    ParsedStore parsed;
};

// termine.dat of a source, read by the start-up reader's rules so that what is taken over is read at the next
// start. Up to four leading characters other than "[" are dropped first (a stray mark or garbage in front);
// the text without them is then what is taken over, else the source's own bytes.
Result<RestoreStore> readRestoreStore(const QByteArray& raw) {
    static const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
    // The view starts behind a byte order mark, so the mark does not count as one of the leading
    // characters dropped below.
    const QByteArrayView body = QByteArrayView(raw).sliced(raw.startsWith(kBom) ? 3 : 0);
    qsizetype cut = 0;
    // In a file of nothing but blanks there is no "[" to look for; it goes to the parser
    // unchanged.
    if (!std::all_of(body.begin(), body.end(), isBlank)) {
        // For "xy[" two characters are dropped and the text starts at the bracket. An umlaut
        // counts as one character although it has two bytes, because the inner loop skips its
        // continuation bytes. If no bracket turns up within four characters, the parser judges
        // what is left.
        for (int i = 0; i < 4 && cut < body.size() && body[cut] != '['; ++i) {
            ++cut; // one character: a lead byte and its continuation bytes
            while (cut < body.size() && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) ++cut;
        }
    }
    RestoreStore out;
    if (cut == 0) {
        out.bytes = raw;
    } else {
        const QByteArrayView rest = body.sliced(cut);
        // What is left must be a list: dropping junk never turns a damaged file into an empty store.
        if (std::all_of(rest.begin(), rest.end(), isBlank))
            return Error{QStringLiteral("Die Datei enthält keine Liste von Terminen.")};
        // The shortened text gets a fresh byte order mark, whether or not the source had one.
        out.bytes = kBom + rest.toByteArray();
    }
    // Parses the very bytes that would be written, not the raw source, so the check holds for the
    // file that ends up on disk.
    auto parsed = parseStore(out.bytes);
    if (!parsed) return Error{parsed.error()};
    out.parsed = std::move(*parsed);
    return out;
}

Error storeError(const QString& why) {
    return Error{QStringLiteral("Fehler beim Lesen der Termine (7415)\n") + why};
}

// The files left out when the settings are not taken over, by lower-cased name.
bool isSettingsName(const QString& fileName) {
    const QString lower = fileName.toLower();
    // Matches parts of the name, so a file that merely contains ".ini" counts as settings too.
    return lower.contains(QLatin1String(".ini")) || lower.contains(QLatin1String("kategorien.dat")) ||
           lower.contains(QLatin1String("kategorienfarben.dat"));
}

void addFile(RestorePreview& p, const QString& source, const QString& targetName, bool inUser = false) {
    p.files.append(RestoreFile{source, targetName, inUser});
}

// A settings text with the stored passwords and their pass phrases emptied, so that a backup alone opens no
// account; nullopt when it holds none (the file is then packed as it is).
std::optional<QByteArray> withoutStoredSecrets(const QByteArray& bytes) {
    const QString form3 = QStringLiteral("Form3");
    IniDocument doc = IniDocument::parse(decodeText(bytes));
    bool emptied = false;
    for (const QString& key : storedSecretKeys()) {
        const auto value = doc.value(form3, key);
        if (!value || value->isEmpty()) continue;
        doc.setValue(form3, key, QString());
        emptied = true;
    }
    // The CalDAV password, sealed under the account's pass phrase, goes the same way.
    const QString calDav = QStringLiteral("CalDAV");
    if (const auto value = doc.value(calDav, QStringLiteral("Passwort")); value && !value->isEmpty()) {
        doc.setValue(calDav, QStringLiteral("Passwort"), QString());
        emptied = true;
    }
    if (!emptied) return std::nullopt;
    return encodeTextFile(doc.toText());
}

// The stored passwords by the pass phrase that seals them.
struct SealedGroup {
    QString passPhraseKey;
    QStringList valueKeys;
};

const std::array<SealedGroup, 2>& sealedGroups() {
    static const std::array<SealedGroup, 2> groups{
        SealedGroup{QStringLiteral("SyncKontoPassphrase_Text"),
                    {QStringLiteral("Benutzerpasswort_Hint"), QStringLiteral("ProxyPasswort_Text")}},
        SealedGroup{QStringLiteral("SyncDatenPassphrase_Text"), {QStringLiteral("Datenpasswort_Hint")}}};
    return groups;
}

bool sameAccount(const Form3Settings& a, const Form3Settings& b) {
    const QString key = a.ServerURL_Text.trimmed();
    return !key.isEmpty() && key == b.ServerURL_Text.trimmed() &&
           a.SyncServer_Text.trimmed().compare(b.SyncServer_Text.trimmed(), Qt::CaseInsensitive) == 0;
}

QString form3Value(const SettingsRecord& rec, const QString& key) {
    auto text = getSetting(rec, QStringLiteral("Form3"), key);
    return text ? *text : QString();
}

} // namespace

// Judges only the last path component, with either slash as separator and in any letter case, so
// "sub/Termine.DAT" gets the store's cap. That lets the same function serve target names here and
// member names of an archive. A result of -1 means the name has no cap of its own.
qint64 restoreFileCap(const QString& path) {
    const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1).toLower();
    if (name == QLatin1String("termine.dat")) return kStoreMaxBytes;
    if (name == QLatin1String("settings41.ini")) return kRestoreMaxSettingsBytes;
    if (name == QLatin1String("kategorien.dat") || name == QLatin1String("kategorienfarben.dat"))
        return kRestoreMaxCategoryBytes;
    if (name == QLatin1String("todo.txt")) return kRestoreMaxTodoBytes;
    if (isNoteFileName(name)) return kRestoreMaxNoteBytes;
    return -1;
}

// The name depends on the day alone, so two manual backups on one day into the same folder share
// one name.
QString manualBackupFileName(const QDate& today) {
    return QStringLiteral("Zeitfalter_Sicherung_") + isoDateText(toDouble(today)) + QStringLiteral(".zip");
}

QString autoBackupFileName(const QDate& today) {
    return QStringLiteral("Zeitfalter_Automatische_Sicherung_") + isoDateText(toDouble(today)) +
           QStringLiteral(".zip");
}

// Example with the data directory "/home/u/zeit": "$data$\sich" becomes "$data$/sich" and then
// "/home/u/zeit/sich"; a plain "sich" is relative and ends up at the same place. A blank setting
// gives an empty result, which callers must read as no folder chosen.
QString resolveBackupFolder(const QString& setting, const QString& dataDir, const QString& programDir) {
    if (setting.trimmed().isEmpty()) return {};
    // "\" is mapped first so that a "\" inside D or P is never touched.
    QString s = setting;
    s.replace(u'\\', u'/');
    // The placeholder includes its slash, and withSlash puts exactly one back, so the rest of the
    // path joins cleanly.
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
        const QString member = root.relativeFilePath(fi.absoluteFilePath());
        // The feeds' copies and entries are fetched again; only their list (abonnements.dat) is kept.
        if (member.startsWith(QLatin1String("abonnements/"))) continue;
        out.append(ZipSource{member, fi.absoluteFilePath(), {}});
    }
    std::sort(out.begin(), out.end(),
              [](const ZipSource& a, const ZipSource& b) { return a.memberName < b.memberName; });
    return out;
}

Status createBackup(const QString& dataDir, const QString& archivePath) {
    if (!QFileInfo(dataDir).isDir())
        return Error{QStringLiteral("Das Datenverzeichnis „%1“ existiert nicht.").arg(native(dataDir))};
    QList<ZipSource> files = backupFiles(dataDir, {archivePath});
    // Every INI file, not only settings41.ini: the migration sets replaced settings aside under other names.
    for (ZipSource& f : files) {
        if (!f.memberName.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive)) continue;
        auto bytes = readCapped(f.filePath, -1);
        if (!bytes) return Error{bytes.error()};
        f.bytes = withoutStoredSecrets(*bytes);
    }
    return writeZip(archivePath, files);
}

// Example: last backup on day 45000 and an interval of 7 make it due from day 45007 on. An
// interval of 0 or less counts as 1. The sum is formed in 64 bits, so a very large stored day
// cannot overflow.
bool autoBackupDue(bool active, int everyXDays, int lastBackupTag, int todayTag) {
    if (!active) return false;
    const int every = std::clamp(everyXDays, 1, 9999);
    return static_cast<qint64>(todayTag) >= static_cast<qint64>(lastBackupTag) + every;
}

Result<AutoBackupOutcome> runAutoBackup(const AutoBackupSettings& settings, const Paths& paths,
                                        const Clock& clock) {
    const QDateTime now = clock.nowLocal();
    const int todayTag = wholeDay(toDouble(now.date()));
    AutoBackupOutcome out;
    out.lastBackupTag = settings.lastBackupTag;
    out.lastBackupCaption = settings.lastBackupCaption;
    if (!autoBackupDue(settings.active, settings.everyXDays, settings.lastBackupTag, todayTag)) return out;

    QString folder = resolveBackupFolder(settings.folderSetting, paths.data, paths.program);
    if (folder.isEmpty()) return out;
    // One level only; the folder holds copies of the data, so it is as private as the data folder.
    if (!QFileInfo(folder).isDir() &&
        !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return Error{QStringLiteral("Automatische Sicherung fehlgeschlagen, da der Ordner\r\n") +
                     native(folder) + QStringLiteral("\r\n") +
                     QStringLiteral(" nicht existiert und nicht erstellt werden kann.")};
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
    // Indexed by page number, so the order must stay that of the kPage constants under which
    // readRestoreFolder fills the pages.
    static const char* const kCaptions[kRestorePageCount] = {
        "normale Termine", "jährliche Termine", "Serientermine", "Mehrtägige Termine",
        "Tagesnotizen",    "Tagesfarben",       "to-do-Liste",   "Feiertag"};
    if (page < 0 || page >= kRestorePageCount) return {};
    return QString::fromUtf8(kCaptions[page]);
}

Result<RestorePreview> readRestoreFolder(const QString& folder, const Paths& paths) {
    const QFileInfo fi(folder);
    if (folder.isEmpty() || !fi.isDir())
        return Error{QStringLiteral("Der Ordner „%1“ wurde nicht gefunden.").arg(native(folder))};
    const QString canon = fi.canonicalFilePath();
    if (!paths.data.isEmpty() && canon == QFileInfo(paths.data).canonicalFilePath())
        return Error{QStringLiteral(
            "Das gewählte Verzeichnis ist das derzeitige Datenverzeichnis!\nDiese Daten können folglich "
            "nicht importiert werden, da sie ja schon verwendet werden!")};

    RestorePreview p;
    p.sourceFolder = withSlash(fi.absoluteFilePath());
    p.pathLine = QStringLiteral("Gewähltes Verzeichnis: ") + native(p.sourceFolder);
    const QDir dir(p.sourceFolder);

    // Day notes: directly in the folder, "yyyy-mm-dd.txt"; the program writes their names in lower case.
    // Name filters are matched without regard to case; of two spellings the lower-case one wins.
    QMap<QString, QString> notes; // target name -> source name
    for (const QString& n :
         dir.entryList({QStringLiteral("*.txt")}, QDir::Files | QDir::Hidden, QDir::Name)) {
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
    if (!todo.isEmpty()) addFile(p, todo, QStringLiteral("Todo.txt"));
    const QString store = findFile(dir, QStringLiteral("termine.dat"));
    if (!store.isEmpty()) addFile(p, store, QStringLiteral("termine.dat"));
    // Every file to take over within its cap before any is read.
    for (const RestoreFile& f : p.files) {
        const qint64 cap = restoreFileCap(f.targetName);
        const qint64 size = QFileInfo(f.source).size();
        if (cap < 0 || size <= cap) continue;
        const Error e = tooLarge(f.source, size, cap);
        return f.source == store ? storeError(e.message) : e;
    }

    if (!todo.isEmpty()) {
        auto bytes = readCapped(todo, kRestoreMaxTodoBytes);
        if (!bytes) return Error{bytes.error()};
        p.pages[kPageTodo] = splitLines(decodeText(*bytes));
    }
    if (!store.isEmpty()) {
        auto bytes = readCapped(store, kStoreMaxBytes);
        if (!bytes) return storeError(bytes.error());
        auto parsed = readRestoreStore(*bytes);
        // Refused as a whole: copying a damaged store over the user's entries would lose them.
        if (!parsed) return storeError(parsed.error());
        for (const auto& t : parsed->parsed.termine) {
            const QString date = dateKey(t->DatumZeit);
            const QString text = oneLineText(t->Text); // a row of the list is one line
            switch (t->Typ) {
            case kNormal: p.pages[kPageNormal].append(date + u' ' + text); break;
            case kJaehrlich: p.pages[kPageJaehrlich].append(date + u' ' + text); break;
            case kMehrtaegig:
                p.pages[kPageMehrtaegig].append(date + QStringLiteral(" - ") + dateKey(t->DatumZeitEnde) +
                                                u' ' + text);
                break;
            case kFeiertag: p.pages[kPageFeiertag].append(date + u' ' + text); break;
            case kSerie: p.pages[kPageSerie].append(text); break;
            case kTagesfarbe:
                p.pages[kPageTagesfarben].append(date + QStringLiteral(" - ") + dateKey(t->DatumZeitEnde) +
                                                 u' ' + text);
                break;
            case kAufgabe:
                p.pages[kPageNormal].append(QStringLiteral("Aufgabe: ") + date + u' ' + text);
                break;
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
    p.message = p.total > 0 ? QStringLiteral("%1 Datenelemente gefunden!").arg(p.total)
                            : QStringLiteral("Keine Daten gefunden!");
    return p;
}

bool archiveHasZeitfalterData(const QList<ZipMember>& members) {
    // Compares the whole member name, so a "termine.dat" inside a subfolder of the archive does
    // not count.
    return std::any_of(members.begin(), members.end(), [](const ZipMember& m) {
        return !m.isDir && (m.name == QLatin1String("termine.dat") || m.name == QLatin1String("todo.txt"));
    });
}

// Checks the member list before anything is unpacked, extracts into a temporary folder and lets
// readRestoreFolder do the rest. Its errors are passed on unchanged.
Result<RestorePreview> openRestoreArchive(const QString& archivePath, const Paths& paths,
                                          const ZipLimits& limits) {
    ZipLimits caps = limits;
    // A cap function given by the caller is kept; otherwise the same limits apply to archive
    // members as to the files of a folder.
    if (!caps.memberCap) caps.memberCap = restoreFileCap;
    auto list = listZip(archivePath, caps);
    if (!list) return Error{list.error()};
    if (!archiveHasZeitfalterData(*list))
        return Error{
            QStringLiteral("In diesem Archiv wurden keine für Zeitfalter relevanten Daten gefunden.")};

    // Shared ownership lets copies of the preview keep the folder alive. It is deleted with the
    // last of them, so a preview must be kept until takeOver has read its sources.
    auto tmp = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ZeitfalterTmp-XXXXXX"));
    if (!tmp->isValid())
        return Error{
            QStringLiteral("Der zum entpacken notwendige temporäre Pfad \"%1\" konnte nicht angelegt werden.")
                .arg(native(QDir::tempPath() + QStringLiteral("/ZeitfalterTmp")))};
    // On any failure the temporary folder goes with `tmp`; D is never written here.
    const Status s = extractZip(archivePath, tmp->path(), caps);
    if (!s) return Error{s.error()};
    auto preview = readRestoreFolder(tmp->path(), paths);
    if (!preview) return Error{preview.error()};
    preview->archivePath = archivePath;
    preview->unpacked = std::move(tmp);
    // Replaces the line readRestoreFolder set, which would name just the temporary folder.
    preview->pathLine = QStringLiteral("Archiv \"") + native(archivePath) +
                        QStringLiteral("\" - temporär in \"") + native(preview->sourceFolder) +
                        QStringLiteral("\" entpackt.");
    return preview;
}

RestoredSettings keepStoredPasswords(const QByteArray& incoming, const std::optional<QByteArray>& replaced) {
    RestoredSettings out{incoming, false};
    IniDocument doc = IniDocument::parse(decodeText(incoming));
    SettingsRecord in;
    readSettingsSection(doc, SettingsSection::Form3, in);
    if (in.Form3.ServerURL_Text.trimmed().isEmpty()) return out;
    if (replaced) {
        SettingsRecord here;
        readSettingsSection(IniDocument::parse(decodeText(*replaced)), SettingsSection::Form3, here);
        bool kept = false;
        if (sameAccount(in.Form3, here.Form3)) {
            for (const SealedGroup& g : sealedGroups()) {
                // A phrase goes only with the values it seals; one without values here keeps the incoming.
                if (std::all_of(g.valueKeys.begin(), g.valueKeys.end(),
                                [&](const QString& k) { return form3Value(here, k).isEmpty(); }))
                    continue;
                for (const QString& k : g.valueKeys + QStringList{g.passPhraseKey})
                    doc.setValue(QStringLiteral("Form3"), k, form3Value(here, k));
                kept = true;
            }
        }
        if (kept) {
            out.bytes = encodeTextFile(doc.toText());
            readSettingsSection(doc, SettingsSection::Form3, in);
        }
    }
    out.passwordsMissing = in.Form3.Benutzerpasswort_Hint.isEmpty() || in.Form3.Datenpasswort_Hint.isEmpty();
    return out;
}

std::optional<QByteArray> readReplacedSettings(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    auto bytes = readCapped(path, kRestoreMaxSettingsBytes);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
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
        qint64 cap = -1;
        bool isStore = false;
        QByteArray bytes;
    };
    QList<Job> jobs;
    const QString userDir = withSlash(paths.userDir());
    for (const RestoreFile& f : preview.files) {
        const QString target = (f.inUserFolder ? userDir : withSlash(paths.data)) + f.targetName;
        if (!options.withSettings && isSettingsName(QFileInfo(f.source).fileName())) {
            r.skipped.append(target);
            continue;
        }
        jobs.append(Job{f.source,
                        target,
                        restoreFileCap(f.targetName),
                        f.targetName == QLatin1String("termine.dat"),
                        {}});
    }
    // Names as the user finds them in the data directory.
    const QDir dataDir(paths.data);
    auto names = [&](const QStringList& targets) {
        QStringList out;
        for (const QString& t : targets) out.append(native(dataDir.relativeFilePath(t)));
        return out.isEmpty() ? QStringLiteral("–") : out.join(QStringLiteral(", "));
    };
    // Nothing was written yet: every file keeps its old content.
    auto refuse = [&](const QString& why) {
        for (const Job& job : jobs) r.untouched.append(job.target);
        r.error = why;
        r.message = why + QStringLiteral("\nEs wurden keine Daten übernommen.");
        return r;
    };
    // Every source is read and checked before the first write, so an unreadable, oversized or meanwhile
    // damaged source changes nothing.
    for (Job& job : jobs) {
        auto bytes = readCapped(job.source, job.cap);
        if (!bytes) return refuse(bytes.error());
        job.bytes = std::move(*bytes);
        if (job.isStore) {
            auto store = readRestoreStore(job.bytes);
            if (!store) return refuse(storeError(store.error()).message);
            job.bytes = std::move(store->bytes);
        }
    }
    // Backups carry no passwords: those of the same account stay from the settings replaced.
    const QString settingsPath = paths.settingsFile();
    for (Job& job : jobs) {
        if (job.target != settingsPath) continue;
        RestoredSettings restored = keepStoredPasswords(job.bytes, readReplacedSettings(settingsPath));
        job.bytes = std::move(restored.bytes);
        r.passwordsMissing = restored.passwordsMissing;
    }
    if (!paths.user.isEmpty() && !makePrivateFolders(userDir))
        return refuse(QStringLiteral("Der Ordner „%1“ konnte nicht angelegt werden.").arg(native(userDir)));

    for (qsizetype i = 0; i < jobs.size(); ++i) {
        WriteOptions wo;
        if (i == options.failAtFile) wo.failAfterBytes = jobs[i].bytes.size() / 2;
        const Status s = writeFileAtomic(jobs[i].target, jobs[i].bytes, wo);
        if (!s) {
            for (qsizetype k = i; k < jobs.size(); ++k) r.untouched.append(jobs[k].target);
            r.error = s.error();
            // The disk no longer matches what the program holds once anything was replaced.
            r.endProgram = !r.takenOver.isEmpty();
            if (r.takenOver.isEmpty()) {
                r.message = QStringLiteral(
                                "Die Daten konnten nicht übernommen werden; es wurde nichts verändert.\n\n") +
                            s.error();
            } else {
                r.message = QStringLiteral("Die Datenübernahme ist unvollständig.\n\n%1\n\nÜbernommen: %2\n"
                                           "Nicht übernommen, unverändert: %3\n")
                                .arg(s.error(), names(r.takenOver), names(r.untouched));
                if (!r.skipped.isEmpty())
                    r.message += QStringLiteral("Auf Wunsch nicht übernommen: %1\n").arg(names(r.skipped));
                r.message += QStringLiteral(
                    "\nZeitfalter wird jetzt beendet. Wiederholen Sie die Übernahme, sobald der "
                    "Fehler behoben ist.");
            }
            return r;
        }
        r.takenOver.append(jobs[i].target);
    }
    // The synchronisation's kept revision mark belonged to the entries that were replaced; the store's own
    // mark is the right one for the restored entries. Settings taken over with them bring their own.
    const bool storeReplaced = std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.isStore; });
    const bool settingsReplaced = r.takenOver.contains(settingsPath);
    if (storeReplaced && !settingsReplaced && QFileInfo::exists(settingsPath)) {
        IniFile settings(settingsPath);
        const auto kept = settings.read(QStringLiteral("Form1"), QStringLiteral("SyncRevisionMark_Value"));
        if (kept.ok() && kept->has_value() && **kept != QStringLiteral("-1"))
            (void)settings.change([](IniDocument& d) {
                d.setValue(QStringLiteral("Form1"), QStringLiteral("SyncRevisionMark_Value"),
                           QStringLiteral("-1"));
            });
    }
    r.endProgram = true;
    r.message = QStringLiteral(
        "Daten übernommen. Zeitfalter wird jetzt beendet, damit die Änderungen wirksam werden.");
    if (r.passwordsMissing) r.message += u'\n' + syncPasswordsNotTakenOverText();
    return r;
}

} // namespace zf
