// The window "Dateninhalt" over an archive and a folder: what it shows, the take-over and closing.
#include "app/restorewindow.h"
#include "app_support.h"
#include "storage/store.h"
#include "support/storefiles.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zf;

using zf::test::readFile;
using zf::test::writeFile;

namespace {

// Without a second date the entry gets a null end date; the range of several days passes both. The
// last argument is formed from the type, so it differs between the three entries of the source
// folder.
TTermin entry(int typ, const QString& text, QDate from, QDate to = {}) {
    return test::storedEntry(typ, text, from, to, QStringLiteral("Rw%1").arg(typ));
}
using test::storeBytes;

// Sets up an old folder to take over from and a current data directory to take over into, and
// records what the window says, asks and opens.
class RestoreWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureApp();
        ASSERT_TRUE(tmp.isValid());
        // Ends with a slash, as do the other folder strings, because file names are simply
        // appended to them.
        base = tmp.path() + "/";
        paths.data = base + "D/";
        paths.program = base + "P/";
        QDir().mkpath(paths.data);
        QDir().mkpath(paths.program);
        src = base + "Alt/";
        writeFile(src + "termine.dat",
                  storeBytes({entry(kNormal, "Zahnarzt", QDate(2024, 5, 2)),
                              entry(kJaehrlich, "Geburtstag Anna", QDate(1980, 3, 14)),
                              entry(kMehrtaegig, "Urlaub", QDate(2024, 7, 1), QDate(2024, 7, 14))}));
        writeFile(src + "settings41.ini", "[Form1]\r\nFormVersion=0\r\nWidth=900\r\n");
        writeFile(src + "Kategorien.dat", "Rot\r\n");
        writeFile(src + "Todo.txt", "Milch\r\nBrot\r\n");
        writeFile(src + "2024-05-01.txt", "Notiz");
        writeFile(paths.data + "termine.dat", storeBytes({entry(kNormal, "Heute da", QDate(2026, 1, 1))}));
        writeFile(paths.data + "settings41.ini", "[Form1]\r\nFormVersion=0\r\n");

        hooks.message = [this](const QString& m) { messages << m; };
        hooks.ask = [this](const QString& q) {
            questions << q;
            // Questions take their answers from the front of the list in the order asked. Once the
            // list is empty the answer is no, so a question a test did not expect cannot set off a
            // take-over.
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        hooks.endProgram = [this] { ++ended; };
        hooks.openFile = [this](const QString& p) { opened << p; };
    }

    QTemporaryDir tmp;
    QString base, src;
    Paths paths;
    RestoreWindowHooks hooks;
    QStringList messages, questions, opened;
    QList<bool> answers;
    int ended = 0;
};

TEST_F(RestoreWindowTest, FolderShowsPagesCountsAndCaption) {
    // The hook returns the folder whatever starting point it is offered, and it is set before the
    // window is built from the hooks.
    hooks.chooseFolder = [&](const QString&) { return src; };
    RestoreWindow chooser(paths, {}, hooks);
    chooser.showWindow();
    chooser.openFolderChooser();
    ASSERT_TRUE(chooser.preview().has_value());
    EXPECT_EQ(chooser.windowTitle(), QString::fromUtf8("Dateninhalt: insgesamt 6 Datenelemente gefunden."));
    EXPECT_EQ(chooser.contentList()->count(), kRestorePageCount);
    // The rows of the content list and the pages share their numbers, so one constant serves for
    // both.
    EXPECT_EQ(chooser.contentList()->item(kPageNormal)->text(), "normale Termine (1)");
    EXPECT_EQ(chooser.contentList()->item(kPageMehrtaegig)->text(),
              QString::fromUtf8("Mehrtägige Termine (1)"));
    EXPECT_EQ(chooser.page(kPageMehrtaegig)->item(0)->text(), "01.07.2024 - 14.07.2024 Urlaub");
    // The file has two lines, so the last one is row 1.
    EXPECT_EQ(chooser.page(kPageTodo)->currentRow(), 1); // the last line is selected
    EXPECT_EQ(chooser.currentPage(), 0);
    EXPECT_TRUE(chooser.takeOverButton()->isEnabled());
    // value(0) gives an empty string when there was no message, so the comparison fails cleanly
    // where an index would be out of range.
    EXPECT_EQ(messages.value(0), "6 Datenelemente gefunden!");
    EXPECT_TRUE(chooser.pathLine()->text().startsWith(QString::fromUtf8("Gewähltes Verzeichnis: ")));

    // A click in the content list shows that page; activating a note opens its file.
    chooser.contentList()->setCurrentRow(kPageNotizen);
    EXPECT_EQ(chooser.currentPage(), kPageNotizen);
    // The signal is sent by hand, which avoids depending on whether the platform activates items
    // by a single or a double click.
    emit chooser.page(kPageNotizen)->itemActivated(chooser.page(kPageNotizen)->item(0));
    // A folder is read where it lies, so the path opened is in the source itself.
    EXPECT_EQ(opened, QStringList{src + "2024-05-01.txt"});
}

TEST_F(RestoreWindowTest, TheCurrentDataDirectoryIsRefused) {
    RestoreWindow w(paths, {}, hooks);
    w.openFolder(paths.data);
    // A refused folder leaves the window as if none had been chosen: no preview, and nothing to
    // take over.
    EXPECT_FALSE(w.preview().has_value());
    EXPECT_FALSE(w.takeOverButton()->isEnabled());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(
        QString::fromUtf8("Das gewählte Verzeichnis ist das derzeitige Datenverzeichnis!")));
}

TEST_F(RestoreWindowTest, TakeOverWithoutSettingsEndsTheProgram) {
    RestoreWindow w(paths, {}, hooks);
    w.openFolder(src);
    answers = {true, false}; // replace: yes; settings too: no
    // Read before the click, so the comparison below is with the state before the take-over.
    const QByteArray oldSettings = readFile(paths.data + "settings41.ini");
    QTest::mouseClick(w.takeOverButton(), Qt::LeftButton);
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(messages.last(),
              QString::fromUtf8(
                  "Daten übernommen. Zeitfalter wird jetzt beendet, damit die Änderungen wirksam werden."));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(readFile(paths.data + "termine.dat"), readFile(src + "termine.dat"));
    EXPECT_EQ(readFile(paths.data + "Todo.txt"), readFile(src + "Todo.txt"));
    EXPECT_EQ(readFile(paths.data + "2024-05-01.txt"), "Notiz");
    // No to the second question keeps the settings byte for byte, and Kategorien.dat stays behind
    // along with them although the source has one.
    EXPECT_EQ(readFile(paths.data + "settings41.ini"), oldSettings);
    EXPECT_FALSE(QFileInfo::exists(paths.data + "Kategorien.dat"));
    // After a take-over the preview is dropped, so the same data is not offered again.
    EXPECT_FALSE(w.preview().has_value());
}

TEST_F(RestoreWindowTest, SettingsOfAnotherAccountSayThatTheSyncAsksForThePasswords) {
    const QString passwordsAsked = QString::fromUtf8(
        "Die Passwörter der Synchronisation wurden nicht übernommen; sie werden bei der nächsten "
        "Synchronisation erfragt.");
    // The current settings belong to KEY1 and hold both password entries. The settings in the
    // archive have no such lines, so a password found afterwards can only come from here.
    const QByteArray here = "[Form1]\r\nFormVersion=0\r\n\r\n[Form3]\r\nFormVersion=0\r\n"
                            "ServerURL_Text=KEY1\r\nSyncServer_Text=sync.example.org\r\n"
                            "Benutzerpasswort_Hint=A1B2C3D4\r\nDatenpasswort_Hint=D5E6F7A8\r\n";
    // The accounts differ just in ServerURL_Text. With KEY1 on both sides the passwords stay and
    // nothing is said; with KEY2 they are dropped and the closing message says they will be asked
    // for.
    struct Case {
        const char* what;
        const char* key;
        bool asked;
    } cases[] = {{"same account", "KEY1", false}, {"another account", "KEY2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(src + "settings41.ini",
                  QByteArray("[Form1]\r\nFormVersion=0\r\n\r\n[Form3]\r\nServerURL_Text=") + c.key +
                      "\r\nSyncServer_Text=sync.example.org\r\n");
        const QString archive = base + "Zeitfalter_Sicherung_2024-05-10.zip";
        ASSERT_TRUE(createBackup(src, archive).ok());
        // Written anew for each case, because the take-over of the case before has replaced the
        // file.
        writeFile(paths.data + "settings41.ini", here);
        messages.clear();
        RestoreWindow w(paths, {}, hooks);
        w.openArchive(archive);
        answers = {true, true}; // replace: yes; settings too: yes
        QTest::mouseClick(w.takeOverButton(), Qt::LeftButton);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().startsWith(QString::fromUtf8("Daten übernommen.")))
            << messages.last().toStdString();
        EXPECT_EQ(messages.last().contains(passwordsAsked), c.asked) << messages.last().toStdString();
        // The other half of the rule: the stored password is present exactly when the message does
        // not announce a question for it.
        EXPECT_EQ(readFile(paths.data + "settings41.ini").contains("A1B2C3D4"), !c.asked);
    }
}

TEST_F(RestoreWindowTest, NoToTheFirstQuestionChangesNothing) {
    RestoreWindow w(paths, {}, hooks);
    w.openFolder(src);
    answers = {false};
    const QByteArray before = readFile(paths.data + "termine.dat");
    QTest::mouseClick(w.takeOverButton(), Qt::LeftButton);
    // After a no the question about the settings is not asked at all.
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(readFile(paths.data + "termine.dat"), before);
    // The preview stays usable, so the user can still change their mind.
    EXPECT_TRUE(w.takeOverButton()->isEnabled());
}

TEST_F(RestoreWindowTest, ArchiveIsUnpackedPrivatelyAndClosingRemovesIt) {
    const QString archive = base + "Zeitfalter_Sicherung_2024-05-10.zip";
    ASSERT_TRUE(createBackup(src, archive).ok());
    const QString backups = base + "Sicherungen/";
    QDir().mkpath(backups);
    QString startedIn;
    // Notes the folder the dialog would start in, which has to be the backup directory given to
    // the window and not the data directory.
    hooks.chooseArchive = [&](const QString& start) {
        startedIn = start;
        return archive;
    };
    RestoreWindow w(paths, backups, hooks);
    w.showWindow();
    w.openArchiveChooser();
    EXPECT_EQ(startedIn, backups);
    ASSERT_TRUE(w.preview().has_value());
    // Copied into its own string, since closing the window takes down the preview it comes from
    // and the path is needed after that.
    const QString unpacked = w.preview()->sourceFolder;
    EXPECT_TRUE(QFileInfo(unpacked).isDir());
    EXPECT_TRUE(w.pathLine()->text().startsWith("Archiv \"" + archive));
    // Closing has to remove the unpacked copy from the disk as well as empty the list and hide the
    // window.
    QTest::mouseClick(w.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(unpacked));
    EXPECT_EQ(w.contentList()->count(), 0);
    EXPECT_FALSE(w.takeOverButton()->isEnabled());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(RestoreWindowTest, ArchiveWithoutZeitfalterDataIsReported) {
    const QString other = base + "other/";
    // The name differs from termine.dat in the case of its first letter, and the content is an
    // empty pair of brackets. The archive itself is sound, so the message is about what it holds
    // and not about a failure to unpack it.
    writeFile(other + "Termine.dat", "[]");
    const QString archive = base + "fremd.zip";
    ASSERT_TRUE(createBackup(other, archive).ok());
    RestoreWindow w(paths, {}, hooks);
    w.openArchive(archive);
    EXPECT_FALSE(w.preview().has_value());
    EXPECT_EQ(messages, QStringList{QString::fromUtf8(
                            "In diesem Archiv wurden keine für Zeitfalter relevanten Daten gefunden.")});
}

} // namespace
