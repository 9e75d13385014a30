/*
 * Runs backup and restore on real folders and compares what is on disk before and after.
 * createBackup or runAutoBackup writes an archive, openRestoreArchive or readRestoreFolder turns
 * an archive or a folder into a preview, and takeOver copies the preview's files into the data
 * folder given by paths. A preview made from an archive owns a temporary folder that vanishes with
 * it, so takeOver has to run while the preview is alive. Refusals are checked with snapshot(),
 * which must give the same map before and after. Archives that createBackup would not write are
 * built with makeZip, and patchUncompressedSize then falsifies their size fields.
 */
#include "storage/backup.h"
#include "storage/ini.h"
#include "storage/store.h"
#include "storage/ziparchive.h"
#include "support/storefiles.h"

#include "support/dates.h"
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <functional>

using namespace zf;

namespace {

using zf::test::dayNumber;
using zf::test::readFile;
using zf::test::writeFile;

// Every file (hidden ones too) and folder under `dir` with its bytes: what "unchanged" means.
QMap<QString, QByteArray> snapshot(const QString& dir) {
    // Maps each relative path to its content, so that two snapshots of the same folder can be
    // compared with a single ==.
    QMap<QString, QByteArray> m;
    const QDir root(dir);
    // Hidden files are included because temporary files start with a dot; a leftover one must show
    // up as a difference.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = root.relativeFilePath(it.filePath());
        // Folders get a fixed marker as content, so even an empty folder that was created or
        // removed changes the map.
        m.insert(rel, it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(it.filePath()));
    }
    return m;
}

// A clock standing at the given local time, whatever the machine's time zone.
FixedClock clockAt(int y, int mo, int d, int h = 14, int mi = 5) {
    // A QDateTime built without a zone is local time. 14:05 goes in as local time and is stored as
    // the matching UTC instant, so code that converts back to local time sees 14:05 in whatever
    // zone the test runs.
    return FixedClock(QDateTime(QDate(y, mo, d), QTime(h, mi)).toUTC());
}

// Without a second date `to` is an invalid QDate, which suits the kinds of entry that have only
// one day.
TTermin entry(int typ, const QString& text, QDate from, QDate to = {}) {
    return test::storedEntry(typ, text, from, to);
}
using test::storeBytes;

// A small but complete data directory.
void fillDataDir(const QString& d) {
    // File names are appended directly, so `d` must end in "/". Later tests rely on the amounts
    // written here: two entries, two to-do lines, one note and three files of settings and
    // categories.
    writeFile(d + "termine.dat", storeBytes({entry(kNormal, "Zahnarzt", QDate(2024, 5, 2)),
                                             entry(kJaehrlich, "Geburtstag Anna", QDate(1980, 3, 14))}));
    writeFile(d + "settings41.ini", "[Form1]\r\nFormVersion=0\r\n");
    writeFile(d + "Kategorien.dat", "Rot\r\nGrün\r\n");
    writeFile(d + "KategorienFarben.dat", "255\r\n32768\r\n");
    writeFile(d + "Todo.txt", "Milch\r\nBrot\r\n");
    writeFile(d + "2024-05-01.txt", "Notiz vom ersten Mai");
}

// One archive member. With symlink set, data is not file content but the path the link points to.
struct Member {
    QByteArray name;
    QByteArray data;
    bool symlink = false;
};

// Builds archives the way a hostile or foreign tool could, straight through libzip.
void makeZip(const QString& path, const std::vector<Member>& members) {
    // Creates or overwrites the archive at `path`. The ASSERT_ macros return from this helper
    // only, so a test notices a failed build through its own checks.
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const Member& m : members) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so `members` must stay unchanged until then.
        zip_source_t* src =
            zip_source_buffer(z, m.data.constData(), static_cast<zip_uint64_t>(m.data.size()), 0);
        ASSERT_NE(src, nullptr);
        // No overwrite flag is given, so adding the same name twice fails. Names that differ only
        // in "/" and "\" still count as different here, which the test with duplicate members
        // makes use of.
        const zip_int64_t idx = zip_file_add(z, m.name.constData(), src, ZIP_FL_ENC_RAW);
        ASSERT_GE(idx, 0) << m.name.constData();
        if (m.symlink) {
            // For Unix the upper 16 bits of the external attributes hold the file mode; 0120777 is
            // a symbolic link with full permissions, hence the shift by 16.
            ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                                       0120777u << 16),
                      0);
        }
    }
    // The file is written only now, so an error in adding or compressing a member can surface here
    // as well.
    ASSERT_EQ(zip_close(z), 0);
}

// Sets the uncompressed size of every local and central header (one-member archives built by makeZip).
void patchUncompressedSize(const QString& path, quint32 size) {
    // Only the declared size changes; the compressed data stays as it was, so the archive makes a
    // false claim about what it inflates to. Each header gets the same value, which is why the
    // archive may hold just one member.
    QByteArray b = readFile(path);
    auto put = [&](qsizetype at) {
        // ZIP stores numbers with the lowest byte first: a size of 100 becomes the bytes 64 00 00
        // 00 in hexadecimal.
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central one.
    // Both copies are changed so that they agree with each other; the search goes on behind the
    // four signature bytes.
    for (qsizetype at = b.indexOf("PK\x03\x04"); at >= 0; at = b.indexOf("PK\x03\x04", at + 4)) put(at + 22);
    for (qsizetype at = b.indexOf("PK\x01\x02"); at >= 0; at = b.indexOf("PK\x01\x02", at + 4)) put(at + 24);
    writeFile(path, b);
}

class BackupTest : public ::testing::Test {
protected:
    // Creates the data folder D/ and the program folder P/ side by side below the temporary base.
    // Both paths end in "/" since the tests append file names directly. paths.user is left at its
    // default; tests that need a user sub folder set it themselves.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        base = tmp.path() + "/";
        paths.data = base + "D/";
        paths.program = base + "P/";
        QDir().mkpath(paths.data);
        QDir().mkpath(paths.program);
    }
    // Deletes the whole tree when the fixture is destroyed, including what a failed test left
    // there.
    QTemporaryDir tmp;
    QString base;
    Paths paths;
};

} // namespace

TEST(BackupNames, DatedNames) {
    // Month and day are padded to two digits, so names sort by date. The two kinds have different
    // prefixes, so a manual and an automatic backup of one day do not replace each other.
    EXPECT_EQ(manualBackupFileName(QDate(2024, 5, 9)), "Zeitfalter_Sicherung_2024-05-09.zip");
    EXPECT_EQ(autoBackupFileName(QDate(2024, 12, 31)), "Zeitfalter_Automatische_Sicherung_2024-12-31.zip");
}

TEST(BackupFolder, Placeholders) {
    const QString d = "/home/a/Zeitfalter6/", p = "/opt/zf/";
    // The placeholder is found in either letter case, "\" becomes "/", and the "/" that ends the
    // folder does not appear twice.
    EXPECT_EQ(resolveBackupFolder("$data$\\Sicherungen", d, p), "/home/a/Zeitfalter6/Sicherungen");
    EXPECT_EQ(resolveBackupFolder("$APP$\\Sicherungen", d, p), "/opt/zf/Sicherungen");
    EXPECT_EQ(resolveBackupFolder("$Data$\\a\\b", d, p), "/home/a/Zeitfalter6/a/b");
    // Only the first occurrence is replaced.
    EXPECT_EQ(resolveBackupFolder("$data$\\x\\$data$\\y", d, p), "/home/a/Zeitfalter6/x/$data$/y");
    // D and P without their final "/" still join correctly.
    EXPECT_EQ(resolveBackupFolder("$data$\\Sicherungen", "/d", "/p"), "/d/Sicherungen");
    EXPECT_EQ(resolveBackupFolder("$app$/Sicherungen", "/d", "/p"), "/p/Sicherungen");
    // An absolute path is taken as it is, while a relative one without a placeholder is placed
    // below the data folder.
    EXPECT_EQ(resolveBackupFolder("/mnt/usb/backup", d, p), "/mnt/usb/backup");
    EXPECT_EQ(resolveBackupFolder("Sicherungen", d, p), "/home/a/Zeitfalter6/Sicherungen");
    // An empty or blank setting resolves to nothing instead of to the data folder itself; the
    // automatic backup then makes no archive.
    EXPECT_EQ(resolveBackupFolder("", d, p), "");
    EXPECT_EQ(resolveBackupFolder("   ", d, p), "");
}

TEST(BackupDue, IntervalAndSwitch) {
    // Days are plain numbers, so the rule can be traced directly: with an interval of 7 and the
    // last backup on day d, day d + 6 is too early and day d + 7 is due.
    const int d = dayNumber(2024, 5, 1);
    EXPECT_TRUE(autoBackupDue(true, 7, 0, d)); // first start
    EXPECT_FALSE(autoBackupDue(true, 7, d, d + 6));
    EXPECT_TRUE(autoBackupDue(true, 7, d, d + 7));
    EXPECT_TRUE(autoBackupDue(true, 7, d, d + 30));
    // The switch comes first: even a last backup of 0, which otherwise makes one due at once, has
    // no effect when it is off.
    EXPECT_FALSE(autoBackupDue(false, 7, 0, d));
    EXPECT_FALSE(autoBackupDue(true, 1, d, d));
    EXPECT_TRUE(autoBackupDue(true, 1, d, d + 1));
    // A hand-edited interval below 1 counts as 1, not as "every show".
    EXPECT_FALSE(autoBackupDue(true, 0, d, d));
    // A clock set back behind the last backup makes none.
    EXPECT_FALSE(autoBackupDue(true, 7, d, d - 3));
}

TEST_F(BackupTest, AutoBackupFirstRunWritesArchiveAndNewValues) {
    fillDataDir(paths.data);
    const auto clock = clockAt(2024, 5, 10, 14, 5);
    AutoBackupSettings s;
    // 0 stands for no backup so far, so the interval plays no part in this run.
    s.lastBackupTag = 0;
    s.lastBackupCaption = "";
    auto r = runAutoBackup(s, paths, clock);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r->made);
    // The test sets no folder, so the default setting applies and leads to Sicherungen below the
    // data folder, which does not exist yet and has to be created.
    EXPECT_EQ(r->archivePath, paths.data + "Sicherungen/Zeitfalter_Automatische_Sicherung_2024-05-10.zip");
    EXPECT_TRUE(QFileInfo(r->archivePath).isFile());
    // The new day number and caption come back in the result, taken from the clock passed in and
    // not from the machine's time.
    EXPECT_EQ(r->lastBackupTag, dayNumber(2024, 5, 10));
    EXPECT_EQ(r->lastBackupCaption, "2024.05.10 14:05");
    auto members = listZip(r->archivePath);
    ASSERT_TRUE(members.ok());
    EXPECT_TRUE(archiveHasZeitfalterData(*members));
}

TEST_F(BackupTest, AutoBackupNotDueChangesNothing) {
    fillDataDir(paths.data);
    // Six days after the last backup, one day short of a week.
    const auto clock = clockAt(2024, 5, 16);
    AutoBackupSettings s;
    s.lastBackupTag = dayNumber(2024, 5, 10);
    s.lastBackupCaption = "2024.05.10 14:05";
    auto r = runAutoBackup(s, paths, clock);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->made);
    // When no backup is made the result repeats the old values, so a caller that stores them in
    // any case loses nothing.
    EXPECT_EQ(r->lastBackupTag, s.lastBackupTag);
    EXPECT_EQ(r->lastBackupCaption, s.lastBackupCaption);
    // Being due is decided before the folder is touched; otherwise an empty Sicherungen would be
    // left here.
    EXPECT_FALSE(QFileInfo::exists(paths.data + "Sicherungen"));

    // More than seven months later a backup would be overdue, so only the switch can keep this one
    // from being made.
    s.active = false;
    auto off = runAutoBackup(s, paths, clockAt(2025, 1, 1));
    ASSERT_TRUE(off.ok());
    EXPECT_FALSE(off->made);
}

TEST_F(BackupTest, AutoBackupSameDayReplacesArchive) {
    fillDataDir(paths.data);
    const auto clock = clockAt(2024, 5, 10);
    AutoBackupSettings s;
    ASSERT_TRUE(runAutoBackup(s, paths, clock).ok());
    // Written between the two runs; finding it in the archive shows that the second run really
    // packed anew.
    writeFile(paths.data + "2024-05-10.txt", "später am Tag");
    s.lastBackupTag = 0; // forced again on the same day
    auto r = runAutoBackup(s, paths, clock);
    ASSERT_TRUE(r.ok());
    auto members = listZip(r->archivePath);
    ASSERT_TRUE(members.ok());
    QStringList names;
    for (const auto& m : *members) names << m.name;
    EXPECT_TRUE(names.contains("2024-05-10.txt"));
    // Both runs use the same dated name, so a single file must remain. Hidden files are counted
    // too, which rules out a leftover temporary one.
    EXPECT_EQ(QDir(paths.data + "Sicherungen").entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(BackupTest, AutoBackupFolderThatCannotBeCreated) {
    fillDataDir(paths.data);
    AutoBackupSettings s;
    // Neither folder of this path exists, so "tiefer" would need two levels to be created.
    s.folderSetting = "$data$\\fehlt\\tiefer"; // one level only is created
    auto r = runAutoBackup(s, paths, clockAt(2024, 5, 10));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().startsWith("Automatische Sicherung fehlgeschlagen, da der Ordner\r\n"))
        << r.error().toStdString();
    EXPECT_TRUE(r.error().endsWith(" nicht existiert und nicht erstellt werden kann."));
    // The refusal must not leave the upper level behind either.
    EXPECT_FALSE(QFileInfo::exists(paths.data + "fehlt"));

    // An empty folder setting is no error: the call succeeds, makes nothing and leaves the day at
    // 0, so a backup is still due once a folder has been set.
    s.folderSetting = "";
    auto silent = runAutoBackup(s, paths, clockAt(2024, 5, 10));
    ASSERT_TRUE(silent.ok());
    EXPECT_FALSE(silent->made);
    EXPECT_EQ(silent->lastBackupTag, 0);
}

TEST_F(BackupTest, AutoBackupIntoProgramDirectory) {
    fillDataDir(paths.data);
    AutoBackupSettings s;
    // The placeholder for the program folder in capitals, checked here through a whole run: the
    // archive has to appear below P/ and not below D/.
    s.folderSetting = "$APP$\\Sicherungen";
    auto r = runAutoBackup(s, paths, clockAt(2024, 5, 10));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(
        QFileInfo(paths.program + "Sicherungen/Zeitfalter_Automatische_Sicherung_2024-05-10.zip").isFile());
}

TEST_F(BackupTest, ArchiveHoldsExactlyTheDataFilesUnderRelativePaths) {
    fillDataDir(paths.data);
    // From here on come files that belong in the archive mixed with files that do not. Packed are
    // .ini, .dat and .txt files at any depth; the .hol, .bmp, .jpg and .zip files and the hidden
    // temporary file stay out.
    writeFile(paths.data + "Anna/settings41.ini", "[Form1]\r\nFormVersion=0\r\n");
    // Two folders deep and with its ending in capitals: the sub folders are walked through and the
    // ending is matched in either case.
    writeFile(paths.data + "sub/tief/Farben.INI", "x");
    writeFile(paths.data + "melodie.ini", "m");
    writeFile(paths.data + "bayern.hol", "holiday");
    writeFile(paths.data + "hg.bmp", "BM");
    writeFile(paths.data + "Ausdruck.jpg", "jpg");
    writeFile(paths.data + "alt.zip", "PK");
    writeFile(paths.data + "Sicherungen/Zeitfalter_Automatische_Sicherung_2024-05-01.zip", "PK");
    writeFile(paths.data + ".termine.dat.1a2b3c4d.tmp", "half");
    // link.txt has a packed ending but points outside the data folder. Following it would carry
    // foreign content into the archive, so it is not in the expected list.
    writeFile(base + "outside.txt", "secret");
    ASSERT_TRUE(QFile::link(base + "outside.txt", paths.data + "link.txt"));

    const QString archive = paths.data + "Sicherungen/" + manualBackupFileName(QDate(2024, 5, 10));
    const Status s = createBackup(paths.data, archive);
    ASSERT_TRUE(s.ok()) << s.error().toStdString();

    auto members = listZip(archive);
    ASSERT_TRUE(members.ok());
    QStringList names;
    for (const auto& m : *members) {
        names << m.name;
        // Folders get no members of their own; they appear only as part of the file names.
        EXPECT_FALSE(m.isDir);
    }
    // The order inside the archive is left open. Sorting goes by character code: digits, then
    // capitals, then small letters, which is the order of the expected list.
    names.sort();
    const QStringList expected{
        "2024-05-01.txt", "Anna/settings41.ini", "Kategorien.dat",      "KategorienFarben.dat", "Todo.txt",
        "melodie.ini",    "settings41.ini",      "sub/tief/Farben.INI", "termine.dat"};
    EXPECT_EQ(names, expected);
    // No temporary file is left beside the archive.
    EXPECT_EQ(QDir(paths.data + "Sicherungen").entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Contents survive a round trip through extraction.
    QTemporaryDir out;
    // Listing shows names only; unpacking and comparing the bytes shows that the content is
    // intact, also for a file in a sub folder.
    ASSERT_TRUE(extractZip(archive, out.path()).ok());
    EXPECT_EQ(readFile(out.path() + "/termine.dat"), readFile(paths.data + "termine.dat"));
    EXPECT_EQ(readFile(out.path() + "/Anna/settings41.ini"), readFile(paths.data + "Anna/settings41.ini"));
}

TEST_F(BackupTest, StandardZipToolsOpenTheArchive) {
    fillDataDir(paths.data);
    writeFile(paths.data + "Anna/settings41.ini", "[Form1]\r\n");
    // A name with an umlaut and a long run of equal bytes, so the foreign tools have to cope with
    // both the name's encoding and a member that compresses well.
    writeFile(paths.data + QString::fromUtf8("Übersicht.txt"), QByteArray(20000, 'a'));
    const QString archive = base + "b.zip";
    ASSERT_TRUE(createBackup(paths.data, archive).ok());

    const QString python = QStandardPaths::findExecutable("python3");
    const QString unzip = QStandardPaths::findExecutable("unzip");
    // One of the two tools is enough; the test is skipped only when both are absent.
    if (python.isEmpty() && unzip.isEmpty()) GTEST_SKIP() << "neither python3 nor unzip on this machine";
    if (!python.isEmpty()) {
        QProcess p;
        p.start(python, {"-c",
                         "import sys,zipfile\n"
                         "z=zipfile.ZipFile(sys.argv[1])\n"
                         "assert z.testzip() is None\n"
                         "print('\\n'.join(sorted(z.namelist())))\n"
                         "assert z.read('Todo.txt')==b'Milch\\r\\nBrot\\r\\n'\n",
                         archive});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(out.contains("Anna/settings41.ini"));
        EXPECT_TRUE(out.contains(QString::fromUtf8("Übersicht.txt"))) << out.toStdString();
    }
    if (!unzip.isEmpty()) {
        QProcess p;
        // -t unpacks in memory and compares checksums without writing files, -q keeps the output
        // short; an exit code of 0 means no errors.
        p.start(unzip, {"-tq", archive});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    }
}

TEST_F(BackupTest, BackupOfEmptyDataDirectoryIsAValidArchive) {
    const QString archive = base + "leer.zip";
    // An archive without members is a case of its own, since libzip by default leaves no file
    // behind for one. The backup must still produce a file that can be listed.
    ASSERT_TRUE(createBackup(paths.data, archive).ok());
    auto members = listZip(archive);
    ASSERT_TRUE(members.ok()) << members.error().toStdString();
    EXPECT_TRUE(members->isEmpty());
}

TEST_F(BackupTest, BackupInsideDataDirectoryNeverPacksItself) {
    fillDataDir(paths.data);
    // A user may give the archive any name, even one of the packed patterns.
    const QString archive = paths.data + "sicherung.dat";
    // On the first run the archive does not exist beforehand, so the danger is picking up the file
    // while it is being written; on the second run it is an old file with a packed ending.
    ASSERT_TRUE(createBackup(paths.data, archive).ok());
    auto members = listZip(archive);
    ASSERT_TRUE(members.ok());
    for (const auto& m : *members) EXPECT_NE(m.name, "sicherung.dat");
    // A second backup under that name does not pack the first one either.
    ASSERT_TRUE(createBackup(paths.data, archive).ok());
    members = listZip(archive);
    ASSERT_TRUE(members.ok());
    for (const auto& m : *members) EXPECT_NE(m.name, "sicherung.dat");
}

TEST_F(BackupTest, FailedBackupLeavesNoHalfArchive) {
    fillDataDir(paths.data);
    const QString folder = base + "S/";
    // The final name is taken by a folder: the rename fails after the archive was written.
    QDir().mkpath(folder + "Zeitfalter_Sicherung_2024-05-10.zip");
    // With content in it the folder cannot simply be replaced by a file, and the content must
    // survive the failed attempt.
    writeFile(folder + "Zeitfalter_Sicherung_2024-05-10.zip/inhalt.txt", "bleibt");
    const auto before = snapshot(folder);
    const Status s = createBackup(paths.data, folder + "Zeitfalter_Sicherung_2024-05-10.zip");
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().startsWith(QString::fromUtf8("Die Sicherung „"))) << s.error().toStdString();
    // The snapshot includes hidden files, so a temporary archive left beside the folder would make
    // this fail.
    EXPECT_EQ(snapshot(folder), before);

    // A manual backup does not create its destination folder; the automatic one does so for a
    // single level.
    const Status missing = createBackup(paths.data, base + "gibtsnicht/x.zip");
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(QFileInfo::exists(base + "gibtsnicht"));
}

// A settings file as the program writes it for an account set up on a desktop without a secret store.
const QByteArray kSettingsWithSecrets = "[Form1]\r\nFormVersion=0\r\nWidth=800\r\n\r\n"
                                        "[Form3]\r\nFormVersion=0\r\nServerURL_Text=KEY1\r\n"
                                        "Benutzername_Text=anna\r\nBenutzerpasswort_Hint=A1B2C3D4\r\n"
                                        "Datenpasswort_Hint=D5E6F7A8\r\nProxyPasswort_Text=B9C0D1E2\r\n"
                                        "SyncServer_Text=sync.example.org\r\nSyncCipherSalt_Text=PelkTuvM\r\n"
                                        "SyncHashSalt_Text=Zf6hKq2xWm\r\n"
                                        "SytqVyeccRcslvzsllx_Mdfm=2e9j2q9k3o6d1g6i3o9g1w2g2u2b3x7y\r\n"
                                        "SyxaMvunoWeigxbpnjg_Byos=3d1y8w2c7z3k75747796z1g9n6g0l2n5\r\n";

TEST_F(BackupTest, BackupsAreTheOwnersAlone) {
    // Held for the whole test, because the umask affects the modes of the archive and of the
    // folder created along the way.
    const test::CommonUmask umask022;
    fillDataDir(paths.data);
    struct Case {
        const char* what;
        // The cases run in the loop below and not while the table is built, so a failure is
        // reported with the name of its case.
        std::function<QString()> make; // the archive written
    } cases[] = {
        {"manual backup",
         [&] {
             const QString archive = base + manualBackupFileName(QDate(2024, 5, 10));
             EXPECT_TRUE(createBackup(paths.data, archive).ok());
             return archive;
         }},
        {"automatic backup into a new folder",
         [&] {
             auto r = runAutoBackup(AutoBackupSettings{}, paths, clockAt(2024, 5, 10));
             EXPECT_TRUE(r.ok() && r->made);
             // The folder is checked as well: 0700 lets only the owner list or enter it.
             EXPECT_EQ(test::modeOf(paths.data + "Sicherungen"), "0700");
             // After a failure an empty path is returned instead of reading a value that is not
             // there; listZip then fails in the loop.
             return r.ok() ? r->archivePath : QString();
         }},
        {"manual backup over an archive others could read",
         [&] {
             const QString archive = base + "alt.zip";
             writeFile(archive, "PK");
             // The old archive is readable by others on purpose. The new one must not take over
             // that mode.
             EXPECT_EQ(::chmod(QFile::encodeName(archive).constData(), 0644), 0);
             EXPECT_TRUE(createBackup(paths.data, archive).ok());
             return archive;
         }},
        {"backup of an empty data folder",
         [&] {
             QDir().mkpath(base + "leer");
             const QString archive = base + "leer.zip";
             EXPECT_TRUE(createBackup(base + "leer", archive).ok());
             return archive;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = c.make();
        // Checking that the archive can be read first makes sure that the mode below belongs to a
        // complete archive.
        ASSERT_TRUE(listZip(archive).ok());
        EXPECT_EQ(test::modeOf(archive), "0600");
    }
}

TEST_F(BackupTest, SettingsInABackupCarryNoPasswordsNorPassPhrases) {
    fillDataDir(paths.data);
    const QByteArray withoutAccount = "[Form1]\r\nFormVersion=0\r\n\r\n[Form3]\r\nFormVersion=0\r\n";
    // The settings of D, of a user sub folder, and a copy the migration set aside under another name.
    const QStringList withSecrets{"settings41.ini", "Anna/settings41.ini", "ersetzt/settings41-2.ini"};
    // The same text goes into three places, so neither the sub folder nor the changed file name
    // may keep the passwords from being removed.
    for (const QString& f : withSecrets) writeFile(paths.data + f, kSettingsWithSecrets);
    writeFile(paths.data + "Ben/settings41.ini", withoutAccount);
    // This file uses one of the key names in another section and is no settings file. It must be
    // packed byte for byte, so the key name alone does not decide.
    writeFile(paths.data + "melodie.ini", "[Melodie]\r\nBenutzerpasswort_Hint=nicht-unsere\r\n");

    const QString archive = base + "b.zip";
    ASSERT_TRUE(createBackup(paths.data, archive).ok());
    QTemporaryDir out;
    ASSERT_TRUE(extractZip(archive, out.path()).ok());
    const QStringList emptied{"Benutzerpasswort_Hint", "Datenpasswort_Hint", "ProxyPasswort_Text",
                              "SyncKontoPassphrase_Text", "SyncDatenPassphrase_Text"};
    for (const QString& f : withSecrets) {
        SCOPED_TRACE(f.toStdString());
        // The raw bytes are searched before parsing; that also finds a secret that ended up
        // outside its own key.
        const QByteArray packed = readFile(out.path() + "/" + f);
        for (const char* secret : {"A1B2C3D4", "D5E6F7A8", "B9C0D1E2", "5f6fbfeb47cb4f7b199c3ffd617a70f6",
                                   "0a46fc85654be9ab03e7805a8788162e"})
            EXPECT_FALSE(packed.contains(secret)) << secret;
        const IniDocument doc = IniDocument::parse(QString::fromUtf8(packed));
        // A key that is not there reads as "(fehlt)". That distinguishes a key kept with an empty
        // value, which is expected below, from a key that was removed.
        auto value = [&](const char* section, const QString& key) {
            return doc.value(QString::fromLatin1(section), key).value_or("(fehlt)").toStdString();
        };
        for (const QString& key : emptied) EXPECT_EQ(value("Form3", key), "") << key.toStdString();
        // What every installation of the account needs stays, and so does everything else.
        EXPECT_EQ(value("Form3", "SyncCipherSalt_Text"), "PelkTuvM");
        EXPECT_EQ(value("Form3", "SyncHashSalt_Text"), "Zf6hKq2xWm");
        EXPECT_EQ(value("Form3", "ServerURL_Text"), "KEY1");
        EXPECT_EQ(value("Form3", "SyncServer_Text"), "sync.example.org");
        EXPECT_EQ(value("Form3", "Benutzername_Text"), "anna");
        EXPECT_EQ(value("Form1", "Width"), "800");
        // The data folder keeps its passwords.
        EXPECT_EQ(readFile(paths.data + f), kSettingsWithSecrets);
    }
    // Files without stored passwords are packed as they are.
    EXPECT_EQ(readFile(out.path() + "/Ben/settings41.ini"), withoutAccount);
    // An unchanged copy shows that only settings files are rewritten on their way into the
    // archive.
    EXPECT_EQ(readFile(out.path() + "/melodie.ini"), readFile(paths.data + "melodie.ini"));
    EXPECT_EQ(readFile(out.path() + "/termine.dat"), readFile(paths.data + "termine.dat"));
}

// The exact sentence that the take-over adds to its message when passwords were dropped; the tests
// look for it as a part of that message.
const QString kPasswordsAsked = QString::fromUtf8(
    "Die Passwörter der Synchronisation wurden nicht übernommen; sie werden bei der nächsten "
    "Synchronisation erfragt.");

// Settings of a backup for the given account.
QByteArray backedUpSettings(const QString& host, const QString& key) {
    // Holds no password keys at all, like an account set up without them. Width=1234 differs from
    // the 800 in kSettingsWithSecrets, so a test can tell which file a value came from.
    return ("[Form1]\r\nFormVersion=0\r\nWidth=1234\r\n\r\n[Form3]\r\nFormVersion=0\r\nServerURL_Text=" +
            key + "\r\nSyncServer_Text=" + host + "\r\nBenutzername_Text=anna\r\n")
        .toUtf8();
}

// Checks the rule that links stored passwords to an account: server and access key of the backup
// must both match those of the settings in place, or the local passwords are not carried over.
TEST_F(BackupTest, RestoreKeepsThePasswordsOfTheSameAccountOnly) {
    struct Case {
        const char* what;
        QString host, key;
        // kept: the local passwords survive the restore. asked: the message says that they will be
        // asked for. Without an account in the backup both are false, since there is nothing to
        // ask for.
        bool kept, asked;
    } cases[] = {
        {"same server and access key", "sync.example.org", "KEY1", true, false},
        {"the host written otherwise", " Sync.Example.ORG ", "KEY1", true, false},
        {"another server", "sync.anderswo.de", "KEY1", false, true},
        {"another access key", "sync.example.org", "KEY2", false, true},
        {"no account", "sync.example.org", "", false, false},
    };
    const QStringList secrets{"Benutzerpasswort_Hint", "Datenpasswort_Hint", "ProxyPasswort_Text",
                              "SyncKontoPassphrase_Text", "SyncDatenPassphrase_Text"};
    // Parsed once as the reference for what stood in the data folder before each restore.
    const IniDocument current = IniDocument::parse(QString::fromUtf8(kSettingsWithSecrets));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir source;
        fillDataDir(source.path() + "/");
        writeFile(source.path() + "/settings41.ini", backedUpSettings(c.host, c.key));
        const QString archive = base + "sicherung.zip";
        ASSERT_TRUE(createBackup(source.path(), archive).ok());
        // Written anew for each case, because the previous take-over replaced it.
        writeFile(paths.settingsFile(), kSettingsWithSecrets);

        TakeOverResult r;
        {
            // The preview lives in this inner block only, so its temporary folder is gone before
            // the results are looked at; r is declared outside for that reason.
            auto preview = openRestoreArchive(archive, paths);
            ASSERT_TRUE(preview.ok()) << preview.error().toStdString();
            r = takeOver(*preview, paths);
        }
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        const IniDocument restored = IniDocument::parse(QString::fromUtf8(readFile(paths.settingsFile())));
        SettingsRecord now, here;
        readAllSettings(restored, now);
        readAllSettings(current, here);
        // The backup contains no passwords, so an old value found afterwards can only have been
        // carried over from the settings that were in place.
        for (const QString& key : secrets) {
            const std::string value = getSetting(now, "Form3", key)->toStdString();
            const std::string before = getSetting(here, "Form3", key)->toStdString();
            if (c.kept) EXPECT_EQ(value, before) << key.toStdString();
            else EXPECT_NE(value, before) << key.toStdString();
        }
        if (!c.kept) {
            // Merely being different would not do for these two: they have to be empty.
            EXPECT_EQ(now.Form3.Benutzerpasswort_Hint, QString());
            EXPECT_EQ(now.Form3.Datenpasswort_Hint, QString());
        }
        // Everything else is the backup's.
        EXPECT_EQ(restored.value("Form1", "Width"), QString("1234"));
        // The access key always comes from the backup, even in the case where it is empty.
        EXPECT_EQ(now.Form3.ServerURL_Text, c.key);
        EXPECT_EQ(r.message.contains(kPasswordsAsked), c.asked) << r.message.toStdString();
    }
}

TEST_F(BackupTest, RestoreWithoutPasswordsHereKeepsThoseOfTheSource) {
    // Another data folder of the same account, with its passwords; here the account is set up without them.
    const QString src = base + "Alt/";
    fillDataDir(src);
    writeFile(src + "settings41.ini", kSettingsWithSecrets);
    // The opposite case: the same account is set up here but has no passwords, while the source
    // folder, which is no archive, still has them.
    writeFile(paths.settingsFile(), backedUpSettings("sync.example.org", "KEY1"));
    auto preview = readRestoreFolder(src, paths);
    ASSERT_TRUE(preview.ok());
    const TakeOverResult r = takeOver(*preview, paths);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // Byte for byte the source's file: with nothing to carry over from here, the passwords found
    // there are left in place.
    EXPECT_EQ(readFile(paths.settingsFile()), kSettingsWithSecrets);
    EXPECT_FALSE(r.message.contains(kPasswordsAsked));

    // Without the settings nothing about them is said.
    writeFile(paths.settingsFile(), backedUpSettings("sync.example.org", "KEY1"));
    TakeOverOptions withoutSettings;
    withoutSettings.withSettings = false;
    // The preview reads from a plain folder and can be used a second time; only the settings in
    // place had to be put back first.
    const TakeOverResult plain = takeOver(*preview, paths, withoutSettings);
    ASSERT_TRUE(plain.ok());
    EXPECT_FALSE(plain.message.contains(kPasswordsAsked));
}

TEST(ZipSafePath, RejectsEscapes) {
    // Gives the member's relative path with "/" as separator, without doubled or trailing ones. An
    // empty result means that the name is refused.
    EXPECT_EQ(safeMemberPath("termine.dat"), "termine.dat");
    EXPECT_EQ(safeMemberPath("Anna\\settings41.ini"), "Anna/settings41.ini");
    EXPECT_EQ(safeMemberPath("a//b/"), "a/b");
    // Three dots are an ordinary file name. Only a part that is exactly "." or ".." is refused, so
    // a test for leading dots would be too strict.
    EXPECT_EQ(safeMemberPath("..."), "...");
    // The refused names fall into groups: nothing left, "." or ".." as a part, absolute paths,
    // network paths, a colon as in drive letters and streams, and a line break. "c:x" is refused
    // although it contains no separator.
    for (const char* bad :
         {"", "/", "../evil.txt", "..\\evil.txt", "a/../../evil.txt", "a/./b", "/etc/x", "\\etc\\x",
          "\\\\server\\share\\x", "C:/x", "c:x", "C:\\Windows\\x", "x.txt:stream", "a\nb", ".."})
        EXPECT_EQ(safeMemberPath(QString::fromUtf8(bad)), "") << bad;
}

TEST_F(BackupTest, RestoreFromArchiveAndTakeOver) {
    // The source: another data directory, backed up.
    const QString src = base + "Alt/";
    // Both folders are filled differently, so for the files written to both, a match at the end
    // can only come from the restore.
    fillDataDir(src);
    writeFile(src + "2024-06-02.txt", "zweite Notiz");
    const QString archive = base + "Zeitfalter_Sicherung_2024-05-10.zip";
    ASSERT_TRUE(createBackup(src, archive).ok());

    writeFile(paths.data + "termine.dat", storeBytes({entry(kNormal, "Neu", QDate(2025, 1, 1))}));
    writeFile(paths.data + "Todo.txt", "alt\r\n");
    writeFile(paths.data + "settings41.ini", "[Form1]\r\nFormVersion=0\r\nWidth=1\r\n");

    // Kept outside the block so that the folder's removal can be checked once the preview is gone.
    QString tempFolder;
    {
        auto p = openRestoreArchive(archive, paths);
        ASSERT_TRUE(p.ok()) << p.error().toStdString();
        tempFolder = p->sourceFolder;
        EXPECT_TRUE(QFileInfo(tempFolder).isDir());
        // Unpacking happens away from the data folder, so a failure on the way cannot leave half a
        // restore there.
        EXPECT_FALSE(tempFolder.startsWith(paths.data));
        EXPECT_EQ(p->archivePath, archive);
        EXPECT_EQ(p->pathLine, "Archiv \"" + archive + QString::fromUtf8("\" - temporär in \"") + tempFolder +
                                   "\" entpackt.");
        EXPECT_EQ(p->pages[kPageNotizen], (QStringList{"2024-05-01.txt", "2024-06-02.txt"}));
        EXPECT_EQ(p->total, 2 + 2 + 2); // two entries, two to-do lines, two notes
        EXPECT_TRUE(p->canTakeOver);

        const TakeOverResult r = takeOver(*p, paths);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        // The running program still holds the old entries in memory, hence the request to end it
        // after the files have been replaced.
        EXPECT_TRUE(r.endProgram);
        EXPECT_EQ(
            r.message,
            QString::fromUtf8(
                "Daten übernommen. Zeitfalter wird jetzt beendet, damit die Änderungen wirksam werden."));
    }
    // The private folder goes with the preview.
    EXPECT_FALSE(QFileInfo::exists(tempFolder));
    for (const char* f : {"termine.dat", "Todo.txt", "settings41.ini", "Kategorien.dat",
                          "KategorienFarben.dat", "2024-05-01.txt", "2024-06-02.txt"})
        EXPECT_EQ(readFile(paths.data + f), readFile(src + f)) << f;
}

TEST_F(BackupTest, RestorePreviewListsAndCounts) {
    const QString src = base + "Quelle/";
    // Eight entries spread over six pages, so that each kind turns up in the preview; the notes
    // and the to-do list fill the other two.
    writeFile(src + "termine.dat",
              storeBytes({entry(kNormal, "Zahnarzt", QDate(2024, 5, 2)),
                          entry(kAufgabe, "Steuer", QDate(2024, 5, 3)),
                          entry(kJaehrlich, "Anna", QDate(1980, 3, 14)),
                          entry(kMehrtaegig, "Urlaub", QDate(2024, 7, 1), QDate(2024, 7, 14)),
                          entry(kFeiertag, "Betriebsfeier", QDate(2024, 12, 20)),
                          entry(kSerie, "Chor\nGemeindehaus", QDate(2024, 1, 4), QDate(2024, 12, 31)),
                          entry(kTagesfarbe, "Schulferien", QDate(2024, 7, 25), QDate(2024, 9, 6)),
                          entry(kNormal, "Zweiter", QDate(2024, 5, 4))}));
    // The empty line in the middle counts as an item, while the line break at the end does not
    // start a fourth one.
    writeFile(src + "Todo.txt", "eins\r\n\r\ndrei\r\n");
    writeFile(src + "2024-05-01.txt", "n");
    writeFile(src + "2024-5-1.txt", "one digit each: not a note");
    writeFile(src + "2024-05-1.txt", "n");
    writeFile(src + "Sub/2024-05-02.txt", "not in the folder itself");
    writeFile(src + "MeineHilfe.txt", "not listed");

    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    EXPECT_EQ(p->pathLine, "Gewähltes Verzeichnis: " + src);
    // Tasks share the page of the normal entries and are marked by a prefix, so this page has
    // three rows.
    EXPECT_EQ(p->pages[kPageNormal],
              (QStringList{"02.05.2024 Zahnarzt", "Aufgabe: 03.05.2024 Steuer", "04.05.2024 Zweiter"}));
    EXPECT_EQ(p->pages[kPageJaehrlich], QStringList{"14.03.1980 Anna"});
    EXPECT_EQ(p->pages[kPageSerie], QStringList{"Chor / Gemeindehaus"}); // a row is one line
    EXPECT_EQ(p->pages[kPageMehrtaegig], QStringList{"01.07.2024 - 14.07.2024 Urlaub"});
    EXPECT_EQ(p->pages[kPageNotizen], QStringList{"2024-05-01.txt"});
    EXPECT_EQ(p->pages[kPageTagesfarben], QStringList{"25.07.2024 - 06.09.2024 Schulferien"});
    EXPECT_EQ(p->pages[kPageTodo], (QStringList{"eins", "", "drei"}));
    EXPECT_EQ(p->pages[kPageFeiertag], QStringList{"20.12.2024 Betriebsfeier"});
    EXPECT_EQ(p->contentList,
              (QStringList{"normale Termine (3)", QString::fromUtf8("jährliche Termine (1)"),
                           "Serientermine (1)", QString::fromUtf8("Mehrtägige Termine (1)"),
                           "Tagesnotizen (1)", "Tagesfarben (1)", "to-do-Liste (3)", "Feiertag (1)"}));
    // The last of the three rows, counted from 0, is preselected.
    EXPECT_EQ(p->selectedRow[kPageNormal], 2);
    EXPECT_EQ(p->selectedRow[kPageTodo], 2);
    // 3 normal, 1 yearly, 1 series, 1 of several days, 1 note, 1 day colour, 3 to-do lines and 1
    // holiday add up to 12.
    EXPECT_EQ(p->total, 12);
    EXPECT_EQ(p->windowCaption, "Dateninhalt: insgesamt 12 Datenelemente gefunden.");
    EXPECT_EQ(p->message, "12 Datenelemente gefunden!");
    EXPECT_TRUE(p->canTakeOver);
    QStringList sources;
    // Only files that the restore would write are listed. The misnamed notes, the one in the sub
    // folder and MeineHilfe.txt are absent; the entries come last.
    for (const auto& f : p->files) sources << QFileInfo(f.source).fileName();
    EXPECT_EQ(sources, (QStringList{"2024-05-01.txt", "Todo.txt", "termine.dat"}));
}

TEST_F(BackupTest, RestoreFolderWithoutDataOffersNothing) {
    const QString src = base + "Leer/";
    // A valid store without entries: reading succeeds, but there is nothing to offer.
    writeFile(src + "termine.dat", "[]");
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->total, 0);
    EXPECT_EQ(p->message, "Keine Daten gefunden!");
    EXPECT_FALSE(p->canTakeOver);
    const auto before = snapshot(paths.data);
    // takeOver itself refuses such a preview too and does not depend on the caller having looked
    // at canTakeOver.
    EXPECT_FALSE(takeOver(*p, paths).ok());
    EXPECT_EQ(snapshot(paths.data), before);
}

TEST_F(BackupTest, RestoreStoreTextRules) {
    const QString src = base + "Q/";
    // Leading junk other than "[" is dropped, up to four characters.
    const QByteArray one = storeBytes({entry(kNormal, "A", QDate(2024, 1, 2))}).mid(3);
    // Three characters of junk are within the limit of four. mid(3) cut the first three bytes off
    // the stored text, so the junk stands directly in front of the rest.
    writeFile(src + "termine.dat", "xyz" + one);
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    EXPECT_EQ(p->pages[kPageNormal], QStringList{"02.01.2024 A"});

    // The start-up reader does not drop the junk: the take-over writes the text without it.
    ASSERT_TRUE(takeOver(*p, paths).ok());
    // The result is read back with the store class itself, which shows that the file written is
    // one the program can load.
    Kalender kal;
    TerminStore store(paths.data);
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    ASSERT_EQ(kal.count(), 1);
    EXPECT_EQ(kal.at(0).Text, "A");

    // Short texts follow the start-up reader too: "[" is damaged there, so it is here.
    writeFile(src + "termine.dat", "[");
    p = readRestoreFolder(src, paths);
    ASSERT_FALSE(p.ok());

    // A damaged store is refused as a whole, so it can never replace good entries.
    writeFile(src + "termine.dat", "[{\"Typ\":0,\"Datum\":45293,");
    // The to-do list is fine, yet the damaged store must not be skipped in favour of it: the whole
    // folder is refused.
    writeFile(src + "Todo.txt", "eins\r\n");
    p = readRestoreFolder(src, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().startsWith("Fehler beim Lesen der Termine (7415)")) << p.error().toStdString();
}

// Whatever the restore accepts, the next start reads; whatever the start refuses, the restore refuses.
TEST_F(BackupTest, RestoreReadsTheStoreLikeTheStart) {
    // The stored text without its first three bytes, so that each case can put its own bytes in
    // front.
    const QByteArray one = storeBytes({entry(kNormal, "A", QDate(2024, 1, 2))}).mid(3);
    struct Case {
        QByteArray text;
        // Otherwise the number of entries that both the preview and the next start must find.
        int entries; // -1: refused
    } cases[] = {
        {"", 0},
        {"\xEF\xBB\xBF \r\n", 0},
        {"[]", 0},
        {"\xEF\xBB\xBF"
         "xy" +
             one,
         1},
        {"\xC3\xA9" + one, 1}, // one character of two bytes in front
        {"ab", -1},
        {"[", -1},
        {"x", -1},
        {"abcd \r\n", -1},                     // nothing but junk in front of blanks
        {"abcde" + one, -1},                   // more than four characters in front
        {"[{\"Rev\":1}]]", -1},                // text after the list
        {"[{\"Rev\":1,\"X\":NaN}]", -1},       // not JSON
        {"[{\"Termin\":\"\xFF\"}]", -1},       // not UTF-8, even where Windows-1252 would read it
        {QByteArray("\xFF\xFE[\0]\0", 6), -1}, // UTF-16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QTemporaryDir srcDir;
        const QString src = srcDir.path() + "/";
        writeFile(src + "termine.dat", c.text);
        // This one line keeps the total above zero. Without it the cases with an empty store would
        // offer nothing and could not be taken over.
        writeFile(src + "Todo.txt", "eins\r\n");
        // Put back for each case, since an accepted case replaces it.
        writeFile(paths.data + "termine.dat", storeBytes({entry(kNormal, "Meins", QDate(2025, 1, 1))}));
        const auto before = snapshot(paths.data);
        auto p = readRestoreFolder(src, paths);
        if (c.entries < 0) {
            ASSERT_FALSE(p.ok());
            EXPECT_TRUE(p.error().startsWith("Fehler beim Lesen der Termine (7415)"))
                << p.error().toStdString();
            EXPECT_EQ(snapshot(paths.data), before);
            continue;
        }
        ASSERT_TRUE(p.ok()) << p.error().toStdString();
        // The added 1 is the to-do line.
        EXPECT_EQ(p->total, c.entries + 1);
        ASSERT_TRUE(takeOver(*p, paths).ok());
        Kalender kal;
        TerminStore store(paths.data);
        const Status st = store.TermineLaden(kal);
        ASSERT_TRUE(st.ok()) << st.error().toStdString();
        // For the cases with 0 entries this also shows that "Meins" is gone: an accepted empty
        // store replaces the old one.
        EXPECT_EQ(kal.count(), c.entries);
    }
}

// A restored store without the settings: the synchronisation's kept mark belonged to the entries that were
// replaced and is forgotten; everything else of the settings stays.
TEST_F(BackupTest, TakeOverWithoutSettingsForgetsTheKeptRevisionMark) {
    const QString src = base + "Alt/";
    fillDataDir(src);
    writeFile(paths.data + "termine.dat", storeBytes({entry(kNormal, "Neu", QDate(2025, 1, 1))}));
    writeFile(paths.data + "settings41.ini",
              "[Form1]\r\nFormVersion=0\r\nSyncRevisionMark_Value=42\r\nWidth=7\r\n");
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    // Without the settings the source's file is not copied, so a change in the local file can only
    // come from adjusting the mark.
    TakeOverOptions o;
    o.withSettings = false;
    ASSERT_TRUE(takeOver(*p, paths, o).ok());
    const QString after = QString::fromUtf8(readFile(paths.data + "settings41.ini"));
    // The mark goes from 42 to -1, while Width in the same section keeps its 7: one value is
    // changed and the file is not replaced.
    EXPECT_TRUE(after.contains(QStringLiteral("SyncRevisionMark_Value=-1"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("Width=7")));
}

TEST_F(BackupTest, TakeOverChecksTheStoreAgain) {
    const QString src = base + "Alt/";
    fillDataDir(src);
    fillDataDir(paths.data);
    // Differs from the source's to-do list, so a partial take-over would change the snapshot.
    writeFile(paths.data + "Todo.txt", "mein Todo\r\n");
    const auto before = snapshot(paths.data);
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok());
    // Damaged after the preview was read: nothing is taken over, and every file is named as unchanged.
    writeFile(src + "termine.dat", "ab");
    // The source is read again at this point; what the preview found earlier does not count. The
    // check comes before the first write, so even files ahead of the store stay as they are.
    const TakeOverResult r = takeOver(*p, paths);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.endProgram);
    EXPECT_TRUE(r.takenOver.isEmpty());
    // untouched lists every file of the preview, not just the one that failed.
    EXPECT_EQ(r.untouched.size(), p->files.size());
    EXPECT_TRUE(r.message.contains("7415")) << r.message.toStdString();
    EXPECT_EQ(snapshot(paths.data), before);
}

// The limit follows from the name alone. Letter case does not matter, and both separators are
// understood for a settings file in a user folder. -1 marks names that are not among the restore's
// files, such as a note whose date lacks its zeros.
TEST(RestoreCaps, ByKindOfFile) {
    struct Case {
        const char* path;
        qint64 cap;
    } cases[] = {
        {"termine.dat", kStoreMaxBytes},
        {"Termine.DAT", kStoreMaxBytes},
        {"settings41.ini", kRestoreMaxSettingsBytes},
        {"Anna/settings41.ini", kRestoreMaxSettingsBytes},
        {"Anna\\settings41.ini", kRestoreMaxSettingsBytes},
        {"Kategorien.dat", kRestoreMaxCategoryBytes},
        {"kategorienfarben.dat", kRestoreMaxCategoryBytes},
        {"Todo.txt", kRestoreMaxTodoBytes},
        {"todo.txt", kRestoreMaxTodoBytes},
        {"2024-05-01.txt", kRestoreMaxNoteBytes},
        {"2024-05-01.TXT", kRestoreMaxNoteBytes},
        {"melodie.ini", -1},
        {"2024-5-1.txt", -1},
        {"Hilfe.txt", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(restoreFileCap(c.path), c.cap) << c.path;
    // 256 shifted left by 20 bits is 268435456 bytes, or 256 MiB.
    EXPECT_EQ(kStoreMaxBytes, qint64(256) << 20);
}

// Carries one file name and its limit into the parameterised test below.
struct CappedMember {
    const char* name;
    qint64 cap;
};

class OversizedMember : public BackupTest, public ::testing::WithParamInterface<CappedMember> {};

// A small archive may inflate to a huge file: each member the restore reads is capped by its kind.
TEST_P(OversizedMember, IsRefusedBeforeAnythingIsTakenOver) {
    fillDataDir(paths.data);
    // With this user folder set, Anna/settings41.ini becomes one of the files that the restore
    // reads, as one of the parameters needs.
    paths.user = "Anna/";
    const auto before = snapshot(paths.data);
    const QString archive = base + "gross.zip";
    // The last member is just one byte over its limit. The other two are fine, so a refusal must
    // be due to it.
    makeZip(archive, {{"termine.dat", "[]"},
                      {"Todo.txt", "eins\r\n"},
                      {GetParam().name, QByteArray(GetParam().cap + 1, '\n')}});
    // Equal bytes compress to less than a hundredth, so the archive's own size gives no hint of
    // what it holds.
    ASSERT_LT(QFileInfo(archive).size(), GetParam().cap / 100);
    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().contains(QString::fromLatin1(GetParam().name))) << p.error().toStdString();
    EXPECT_TRUE(p.error().contains(QString::fromUtf8("größer als die für ihn erlaubten")))
        << p.error().toStdString();
    EXPECT_EQ(snapshot(paths.data), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OversizedMember,
                         ::testing::Values(CappedMember{"todo.txt", kRestoreMaxTodoBytes},
                                           CappedMember{"2024-05-01.txt", kRestoreMaxNoteBytes},
                                           CappedMember{"Anna/settings41.ini", kRestoreMaxSettingsBytes},
                                           CappedMember{"settings41.ini", kRestoreMaxSettingsBytes},
                                           CappedMember{"Kategorien.dat", kRestoreMaxCategoryBytes},
                                           CappedMember{"KategorienFarben.dat", kRestoreMaxCategoryBytes}),
                         [](const ::testing::TestParamInfo<CappedMember>& member) {
                             // googletest accepts only letters, digits and underscores in test
                             // names: "Anna/settings41.ini" becomes "Anna_settings41_ini". The
                             // results must also stay different from each other.
                             QString name = QString::fromLatin1(member.param.name);
                             for (QChar& c : name)
                                 if (!c.isLetterOrNumber()) c = u'_';
                             return name.toStdString();
                         });

TEST_F(BackupTest, MemberAtItsCapIsTakenOver) {
    const QString archive = base + "voll.zip";
    // The limit minus 2 plus the two bytes of the line break is exactly the limit, the largest
    // size still accepted.
    const QByteArray todo = QByteArray(kRestoreMaxTodoBytes - 2, 'x') + "\r\n";
    makeZip(archive, {{"termine.dat", "[]"}, {"Todo.txt", todo}});
    auto p = openRestoreArchive(archive, paths);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    ASSERT_TRUE(takeOver(*p, paths).ok());
    EXPECT_EQ(readFile(paths.data + "Todo.txt"), todo);
}

TEST_F(BackupTest, MemberInflatingBeyondItsCapIsRefused) {
    const QString archive = base + "luege.zip";
    makeZip(archive, {{"todo.txt", QByteArray(kRestoreMaxTodoBytes + 1, 'x')}});
    // The claim passes a check of the declared size, so the excess can only be noticed while the
    // data is being unpacked.
    patchUncompressedSize(archive, 100); // claims 100 bytes, well within the cap
    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().contains("todo.txt")) << p.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths.data + "Todo.txt"));
}

// A source folder is capped the same way, before a byte of the file is read.
TEST_F(BackupTest, OversizedSourceFilesAreRefusedUnread) {
    // Covers the same kinds of file as the archive test and adds the store itself, whose large
    // limit costs nothing here thanks to the sparse file.
    const struct {
        const char* name;
        qint64 cap;
    } cases[] = {{"termine.dat", kStoreMaxBytes},
                 {"Todo.txt", kRestoreMaxTodoBytes},
                 {"2024-05-01.txt", kRestoreMaxNoteBytes},
                 {"settings41.ini", kRestoreMaxSettingsBytes},
                 {"Kategorien.dat", kRestoreMaxCategoryBytes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir srcDir;
        const QString src = srcDir.path() + "/";
        fillDataDir(src);
        // Lengthens the file that fillDataDir wrote. ReadWrite does not empty it, and resize puts
        // it one byte over the limit.
        QFile f(src + c.name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(c.cap + 1)); // sparse
        f.close();
        auto p = readRestoreFolder(src, paths);
        ASSERT_FALSE(p.ok());
        EXPECT_TRUE(p.error().contains("MB")) << p.error().toStdString();
    }
    // A file grown past its cap after the preview is refused by the take-over, with nothing changed.
    const QString src = base + "Alt/";
    fillDataDir(src);
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok());
    const auto before = snapshot(paths.data);
    // Grows between preview and take-over, so the sizes seen by the preview no longer hold.
    ASSERT_TRUE(QFile::resize(src + "Todo.txt", kRestoreMaxTodoBytes + 1));
    const TakeOverResult r = takeOver(*p, paths);
    EXPECT_FALSE(r.ok());
    // The error names the file, so the user can tell which one grew.
    EXPECT_TRUE(r.error.contains("Todo.txt")) << r.error.toStdString();
    EXPECT_EQ(snapshot(paths.data), before);
}

// Restoring a folder onto itself would make source and target the same files, so it is refused
// while reading, before a preview exists.
TEST_F(BackupTest, RestoreRefusesTheCurrentDataDirectory) {
    fillDataDir(paths.data);
    auto p = readRestoreFolder(paths.data, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().startsWith("Das gewählte Verzeichnis ist das derzeitige Datenverzeichnis!"));
    // Another spelling of the same folder is the same folder.
    ASSERT_TRUE(QFile::link(base + "D", base + "DLink"));
    // The link has a different path, so comparing the text of the paths is not enough; links and
    // ".." have to be resolved first.
    EXPECT_FALSE(readRestoreFolder(base + "DLink", paths).ok());
    EXPECT_FALSE(readRestoreFolder(base + "D/../D", paths).ok());
    // A folder that does not exist is refused too, and does not come back as an empty preview.
    EXPECT_FALSE(readRestoreFolder(base + "gibtsnicht", paths).ok());
}

TEST_F(BackupTest, ArchiveWithoutRelevantData) {
    const QString archive = base + "x.zip";
    // None of these makes the archive count as a backup: two names begin with a capital, one lies
    // in a sub folder, and "termine.dat/" is a folder.
    makeZip(archive,
            {{"Termine.dat", "[]"}, {"Todo.txt", "a"}, {"sub/termine.dat", "[]"}, {"termine.dat/", ""}});
    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(),
              QString::fromUtf8("In diesem Archiv wurden keine für Zeitfalter relevanten Daten gefunden."));

    // Plain text with a .zip ending gets its own message, different from that of a valid archive
    // with nothing useful in it.
    writeFile(base + "kaputt.zip", "das ist kein Archiv");
    auto broken = openRestoreArchive(base + "kaputt.zip", paths);
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().contains("kein gültiges ZIP-Archiv")) << broken.error().toStdString();
}

TEST_F(BackupTest, ArchiveWithLowerCaseTodoFromWindows) {
    // A backup from Windows: lower-case to-do file and the user folder with "\".
    const QString archive = base + "win.zip";
    makeZip(archive,
            {{"todo.txt", "eins\r\n"}, {"Anna\\settings41.ini", "[Form1]\r\n"}, {"2024-05-03.TXT", "Notiz"}});
    // Must match the user folder in the archive after its "\" has been turned into "/"; otherwise
    // those settings would not be found.
    paths.user = "Anna/";
    writeFile(paths.data + "Todo.txt", "alt\r\n");
    auto p = openRestoreArchive(archive, paths);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    EXPECT_EQ(p->pages[kPageTodo], QStringList{"eins"});
    const TakeOverResult r = takeOver(*p, paths);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The program's own name is replaced; no second to-do file appears.
    EXPECT_EQ(readFile(paths.data + "Todo.txt"), "eins\r\n");
    EXPECT_FALSE(QFileInfo::exists(paths.data + "todo.txt"));
    EXPECT_EQ(readFile(paths.data + "Anna/settings41.ini"), "[Form1]\r\n");
    // Note files are written under the lower-case name the program reads.
    EXPECT_EQ(p->pages[kPageNotizen], QStringList{"2024-05-03.TXT"});
    EXPECT_EQ(readFile(paths.data + "2024-05-03.txt"), "Notiz");
}

// Each parameter is a single member that must cause the whole archive to be refused.
class HostileArchive : public BackupTest, public ::testing::WithParamInterface<Member> {};

TEST_P(HostileArchive, IsRefusedAndChangesNothing) {
    fillDataDir(paths.data);
    const auto before = snapshot(paths.data);
    const auto outsideBefore = snapshot(base);
    const QString archive = base + "boese.zip";
    // The bad member stands between two good ones, so simply leaving it out or stopping there
    // would still give a usable preview. Neither is allowed.
    makeZip(archive, {{"termine.dat", "[]"}, GetParam(), {"Todo.txt", "x"}});
    // Taken after the archive was written, so the archive itself does not count as a change below
    // the base.
    const auto withArchive = snapshot(base);

    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok()) << GetParam().name.constData();
    EXPECT_TRUE(p.error().contains("wird nicht entpackt")) << p.error().toStdString();
    EXPECT_EQ(snapshot(paths.data), before);
    EXPECT_EQ(snapshot(base), withArchive);
    (void)outsideBefore;
    // A member "../evil.txt" unpacked into a folder directly below the temporary path would end up
    // here, outside the snapshots.
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/evil.txt"));
}

// Names with either separator, absolute and network paths and drive letters, followed by three
// links whose second value is their target. The last link bears the name of a file the restore
// reads, so its name alone looks harmless.
INSTANTIATE_TEST_SUITE_P(Members, HostileArchive,
                         ::testing::Values(Member{"../evil.txt", "x"}, Member{"..\\evil.txt", "x"},
                                           Member{"a/../../evil.txt", "x"}, Member{"/etc/x", "x"},
                                           Member{"\\\\server\\share\\evil.txt", "x"}, Member{"C:/x", "x"},
                                           Member{"C:\\Windows\\evil.txt", "x"}, Member{"D:evil.txt", "x"},
                                           Member{"evil.txt", "/etc/passwd", true},
                                           Member{"ordner", "..", true},
                                           Member{"todo.txt", "/etc/shadow", true}));

TEST_F(BackupTest, ArchiveWithTooManyMembersIsRefused) {
    fillDataDir(paths.data);
    const auto before = snapshot(paths.data);
    std::vector<Member> many{{"termine.dat", "[]"}};
    // With termine.dat this makes 61 members, over the lowered limit of 50.
    for (int i = 0; i < 60; ++i) many.push_back({QByteArray("n") + QByteArray::number(i) + ".txt", "x"});
    const QString archive = base + "viele.zip";
    makeZip(archive, many);
    ZipLimits limits;
    // The other limits keep their defaults, so only the number of members can be the reason for
    // the refusal.
    limits.maxMembers = 50;
    auto p = openRestoreArchive(archive, paths, limits);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().contains("zu viele Einträge")) << p.error().toStdString();
    EXPECT_EQ(snapshot(paths.data), before);
    // The same archive under the real cap is fine.
    EXPECT_TRUE(openRestoreArchive(archive, paths).ok());
}

TEST_F(BackupTest, ArchiveOverTheRealMemberCapIsRefused) {
    const QString archive = base + "riesig.zip";
    std::vector<Member> many{{"termine.dat", "[]"}};
    many.reserve(kZipMaxMembers + 1);
    // termine.dat plus kZipMaxMembers further ones is exactly one too many. They are empty and
    // have short names, which keeps the archive quick to build.
    for (qint64 i = 0; i < kZipMaxMembers; ++i) many.push_back({QByteArray::number(i), {}});
    makeZip(archive, many);
    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().contains("zu viele Einträge")) << p.error().toStdString();
}

TEST_F(BackupTest, MemberClaimingHugeSizeIsRefused) {
    fillDataDir(paths.data);
    const auto before = snapshot(paths.data);
    const QString archive = base + "gross.zip";
    makeZip(archive, {{"termine.dat", QByteArray(1000, ' ')}});
    // Stays just below 0xFFFFFFFF, which in a ZIP header means that the real size stands in a
    // separate 64-bit field.
    patchUncompressedSize(archive, 0xFFFFFFF0u); // claims almost 4 GiB
    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().contains("MB")) << p.error().toStdString();
    EXPECT_EQ(snapshot(paths.data), before);

    // A total over the cap across several members, with a small cap.
    const QString two = base + "zwei.zip";
    // Each member alone is below the limit of 1000, but 600 + 600 = 1200 is over it, so the sizes
    // have to be added up.
    makeZip(two, {{"termine.dat", QByteArray(600, ' ')}, {"Todo.txt", QByteArray(600, 'x')}});
    ZipLimits limits;
    limits.maxTotalBytes = 1000;
    EXPECT_FALSE(openRestoreArchive(two, paths, limits).ok());
}

TEST_F(BackupTest, MemberInflatingBeyondItsClaimIsRefused) {
    fillDataDir(paths.data);
    const auto before = snapshot(paths.data);
    const QString archive = base + "luege.zip";
    makeZip(archive, {{"termine.dat", QByteArray(100000, '[')}});
    patchUncompressedSize(archive, 10); // claims 10 bytes, inflates to 100000
    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok());
    // Preview and unpacking may fail at different points, yet the data folder must look the same
    // in each case.
    EXPECT_EQ(snapshot(paths.data), before);
}

TEST_F(BackupTest, DuplicateMembersAreRefused) {
    const QString archive = base + "doppelt.zip";
    // The raw names differ, so the archive can be built, but both lead to a/b.txt once "\" has
    // become "/". Unpacked, one would silently overwrite the other.
    makeZip(archive, {{"termine.dat", "[]"}, {"a/b.txt", "1"}, {"a\\b.txt", "2"}});
    auto p = openRestoreArchive(archive, paths);
    ASSERT_FALSE(p.ok());
    EXPECT_TRUE(p.error().contains("doppelt")) << p.error().toStdString();
}

TEST_F(BackupTest, TakeOverWithoutSettings) {
    const QString src = base + "Alt/";
    fillDataDir(src);
    // The category files count as settings as well: all three keep the text "mine" when the
    // settings are left out.
    writeFile(paths.data + "settings41.ini", "mine");
    writeFile(paths.data + "Kategorien.dat", "mine");
    writeFile(paths.data + "KategorienFarben.dat", "mine");
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok());
    TakeOverOptions o;
    o.withSettings = false;
    const TakeOverResult r = takeOver(*p, paths, o);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    // The entries were replaced, so the program has to end even though its settings are unchanged.
    EXPECT_TRUE(r.endProgram);
    for (const char* f : {"termine.dat", "Todo.txt", "2024-05-01.txt"})
        EXPECT_EQ(readFile(paths.data + f), readFile(src + f)) << f;
    for (const char* f : {"settings41.ini", "Kategorien.dat", "KategorienFarben.dat"})
        EXPECT_EQ(readFile(paths.data + f), "mine") << f;
}

TEST_F(BackupTest, SettingsGoToTheUserSubFolder) {
    const QString src = base + "Alt/";
    fillDataDir(src);
    // The source now has two settings files, one at the top level and one for Anna, and only one
    // of them can be taken.
    writeFile(src + "Anna/settings41.ini", "Annas Einstellungen");
    paths.user = "Anna/";
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(takeOver(*p, paths).ok());
    // The user's own file is preferred to the first-run default at the top level.
    EXPECT_EQ(readFile(paths.data + "Anna/settings41.ini"), "Annas Einstellungen");
    // The file at the top level is not copied in addition. Only the settings go to the user
    // folder; the categories stay in the data folder itself.
    EXPECT_FALSE(QFileInfo::exists(paths.data + "settings41.ini"));
    EXPECT_EQ(readFile(paths.data + "Kategorien.dat"), readFile(src + "Kategorien.dat"));
}

TEST_F(BackupTest, HalfFailedTakeOverLeavesNoTornFile) {
    const QString src = base + "Alt/";
    fillDataDir(src);
    // Four of the six files exist here with text of their own. The note and KategorienFarben.dat
    // do not, so both replacing and creating files are covered.
    writeFile(paths.data + "termine.dat", storeBytes({entry(kNormal, "Meins", QDate(2025, 1, 1))}));
    writeFile(paths.data + "Todo.txt", "mein Todo\r\n");
    writeFile(paths.data + "settings41.ini", "meine Einstellungen");
    writeFile(paths.data + "Kategorien.dat", "meine Kategorien");
    const auto old = snapshot(paths.data);

    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p->files.size(), 6);

    // The first write fails: nothing changed, the program may go on.
    TakeOverOptions first;
    // failAtFile makes the write at this position fail, counted from 0.
    first.failAtFile = 0;
    const TakeOverResult r0 = takeOver(*p, paths, first);
    EXPECT_FALSE(r0.ok());
    // Nothing on disk has changed yet, so the entries in memory still fit the files and the
    // program can carry on.
    EXPECT_FALSE(r0.endProgram);
    EXPECT_TRUE(r0.takenOver.isEmpty());
    EXPECT_EQ(snapshot(paths.data), old);

    // The third write fails: two files are complete new ones, the rest complete old ones.
    TakeOverOptions third;
    third.failAtFile = 2;
    // The failed run above changed nothing, so the same preview serves again. Position 2 fails
    // after positions 0 and 1 are written: 2 files taken over and 6 - 2 = 4 untouched.
    const TakeOverResult r = takeOver(*p, paths, third);
    EXPECT_FALSE(r.ok());
    // Two files are already new while the program still works with the old data, so it has to end
    // despite the error.
    EXPECT_TRUE(r.endProgram);
    ASSERT_EQ(r.takenOver.size(), 2);
    ASSERT_EQ(r.untouched.size(), 4);
    EXPECT_TRUE(r.message.contains(QString::fromUtf8("unvollständig"))) << r.message.toStdString();
    for (const QString& t : r.takenOver)
        EXPECT_EQ(readFile(t), readFile(src + QFileInfo(t).fileName())) << t.toStdString();
    const QDir d(paths.data);
    for (const QString& t : r.untouched) {
        const QString rel = d.relativeFilePath(t);
        // A file that was not there before must not have appeared either; of the four untouched
        // ones this concerns KategorienFarben.dat.
        if (old.contains(rel)) EXPECT_EQ(readFile(t), old.value(rel)) << t.toStdString();
        else EXPECT_FALSE(QFileInfo::exists(t)) << t.toStdString();
    }
    // No temporary file is left behind.
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(n.startsWith('.')) << n.toStdString();
}

TEST_F(BackupTest, HalfFailedTakeOverNamesEveryFile) {
    const QString src = base + "Alt/";
    fillDataDir(src);
    writeFile(src + "Anna/settings41.ini", "Annas Einstellungen");
    paths.user = "Anna/";
    auto p = readRestoreFolder(src, paths);
    ASSERT_TRUE(p.ok());
    // Files in order: note, settings (user folder), two category files, to-do list, entries.
    ASSERT_EQ(p->files.size(), 6);
    struct Case {
        bool withSettings;
        int failAt;
        // File names as the message prints them, relative to the data folder, joined by ", " and
        // in the order of the preview's files.
        QString taken, untouched, skipped; // empty skipped: no such line
    } cases[] = {
        {true, 3, "2024-05-01.txt, Anna/settings41.ini, Kategorien.dat",
         "KategorienFarben.dat, Todo.txt, termine.dat", ""},
        {false, 1, "2024-05-01.txt", "Todo.txt, termine.dat",
         "Anna/settings41.ini, Kategorien.dat, KategorienFarben.dat"},
    };
    for (const Case& c : cases) {
        TakeOverOptions o;
        o.withSettings = c.withSettings;
        o.failAtFile = c.failAt;
        const TakeOverResult r = takeOver(*p, paths, o);
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.endProgram);
        // Whole lines are compared, so a name too many or a different order in one of the lists
        // makes the test fail.
        const QStringList lines = r.message.split('\n');
        EXPECT_TRUE(lines.contains(QString::fromUtf8("Übernommen: ") + c.taken)) << r.message.toStdString();
        EXPECT_TRUE(lines.contains(QString::fromUtf8("Nicht übernommen, unverändert: ") + c.untouched))
            << r.message.toStdString();
        if (c.skipped.isEmpty()) {
            EXPECT_FALSE(r.message.contains("Auf Wunsch")) << r.message.toStdString();
        } else {
            EXPECT_TRUE(lines.contains("Auf Wunsch nicht übernommen: " + c.skipped))
                << r.message.toStdString();
        }
        // Each file appears in exactly one list. In the second case that is 1 taken over, 2
        // untouched and 3 skipped, which makes 6.
        EXPECT_EQ(r.takenOver.size() + r.untouched.size() + r.skipped.size(), p->files.size());
    }
}
