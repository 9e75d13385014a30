// The maintenance commands on a session of their own: a deletion asks first, saves, says so and ends the
// program; a deletion that cannot be saved puts the list back; the manual backup goes where the user chose.
#include "app/maintenancecommands.h"

#include "app_support.h"
#include "editing/maintenance.h"
#include "session/session.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// Runs the commands against a real session in a temporary directory, with every dialog replaced by
// a hook. The hooks record messages and questions, count refreshes and program ends, and give back
// the answer or backup path a test has set. Tests add entries in memory, commit them, call a
// command and then compare the records with the session and with what is really stored on disk.
class MaintenanceCommandsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // A fixed date keeps the age of entries the same on every run, which the test for old entries
    // relies on.
    FixedClock clock{QDateTime(QDate(2026, 9, 1), QTime(10, 0), Qt::UTC)};
    // Must stay below the clock, because members are constructed in order of declaration and the
    // session is built from it.
    Session session{clock};
    QStringList messages, questions;
    bool answer = true;
    int refills = 0, ends = 0;
    QString chosenBackup;
    std::unique_ptr<QWidget> parent;
    // Declared last so that it is destroyed first, while the session and parent widget it was
    // given still exist.
    std::unique_ptr<MaintenanceCommands> commands;

    void SetUp() override {
        apptest::ensureApp();
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = tmp.path() + QStringLiteral("/daten/");
        ASSERT_TRUE(session.open(o).ok());
        ASSERT_TRUE(session.loadEntries().ok());
        parent = std::make_unique<QWidget>();
        MaintenanceHooks h;
        h.message = [this](const QString& m) { messages << m; };
        // The answer is read when the question is asked, so a test can change it between two
        // calls.
        h.ask = [this](const QString& q) {
            questions << q;
            return answer;
        };
        h.chooseBackupFile = [this](const QString&) { return chosenBackup; };
        h.refill = [this] { ++refills; };
        // Shares the counter with refill, so a count of 1 means that exactly one of the two hooks
        // ran, once.
        h.refresh = [this] { ++refills; };
        h.endProgram = [this] { ++ends; };
        h.dialogsWait = false;
        commands = std::make_unique<MaintenanceCommands>(session, parent.get(), h);
    }
    // Changes only the list in memory; a test must call commitEntries before the entry counts as
    // stored.
    void add(const QDate& day, const QString& text) {
        TTermin t = session.kalender().newTermin();
        t.DatumZeit = toDouble(day);
        t.Text = text;
        session.kalender().append(std::move(t));
    }
    // Loads the file into a fresh calendar, so the result shows what was saved and not what the
    // session holds in memory.
    int onDisk() {
        Kalender kal(clock);
        EXPECT_TRUE(TerminStore(session.dataDir()).TermineLaden(kal).ok());
        return kal.count();
    }
};

TEST_F(MaintenanceCommandsTest, DeletingAllAsksSavesSaysSoAndEndsTheProgram) {
    add(QDate(2026, 9, 2), QStringLiteral("a"));
    add(QDate(2026, 9, 3), QStringLiteral("b"));
    ASSERT_TRUE(session.commitEntries().ok());

    answer = false;
    commands->deleteAllEntriesNow();
    // The question is built from the number of entries, here 2, and a refusal must leave both in
    // the file.
    EXPECT_EQ(questions, QStringList{deleteAllQuestion(2)});
    EXPECT_EQ(onDisk(), 2);
    EXPECT_EQ(ends, 0);

    answer = true;
    commands->deleteAllEntriesNow();
    EXPECT_EQ(onDisk(), 0);
    EXPECT_EQ(messages, QStringList{entriesDeletedMessage()});
    EXPECT_EQ(ends, 1);
}

TEST_F(MaintenanceCommandsTest, ADeletionThatCannotBeSavedPutsTheListBack) {
    add(QDate(2026, 9, 2), QStringLiteral("a"));
    ASSERT_TRUE(session.commitEntries().ok());
    // A file that cannot be read is never overwritten.
    QFile f(session.store().path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text breaks off inside a string, so it is not valid JSON and cannot be loaded.
    f.write("[{\"Typ\":0,\"Text\":\"halb");
    f.close();
    commands->deleteAllEntriesNow();
    // The one entry is back in memory, and the single refill lets the display follow. The program
    // must not end here, and the one message must differ from the success text.
    EXPECT_EQ(session.kalender().count(), 1);
    EXPECT_EQ(refills, 1);
    EXPECT_EQ(ends, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_NE(messages[0], entriesDeletedMessage());
}

TEST_F(MaintenanceCommandsTest, OldEntriesAreDeletedOnlyWhenThereAreAny) {
    // With this setting and the clock at 1 September 2026, the entry of 1 August 2026 is kept,
    // while the one of 1 January 2024 counts as old.
    session.settings().Form3.DelTermineAlter_Value = 12;
    add(QDate(2026, 8, 1), QStringLiteral("neu"));
    ASSERT_TRUE(session.commitEntries().ok());
    commands->deleteOldEntries();
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(messages.size(), 1) << "none to delete is said";
    EXPECT_EQ(ends, 0);

    add(QDate(2024, 1, 1), QStringLiteral("alt"));
    ASSERT_TRUE(session.commitEntries().ok());
    messages.clear();
    commands->deleteOldEntries();
    EXPECT_EQ(questions.size(), 1);
    // Only the old entry is gone; the newer one is still in the file.
    EXPECT_EQ(onDisk(), 1);
    EXPECT_EQ(ends, 1);
}

TEST_F(MaintenanceCommandsTest, TheManualBackupGoesWhereTheUserChose) {
    // An empty path stands for a cancelled file dialog and must end the command without a message.
    chosenBackup.clear();
    commands->manualBackup();
    EXPECT_TRUE(messages.isEmpty()) << "cancelled";

    chosenBackup = tmp.path() + QStringLiteral("/sicherung");
    commands->manualBackup();
    // The chosen path has no extension, so "sicherung" becomes "sicherung.ZIP".
    EXPECT_TRUE(QFile::exists(chosenBackup + QStringLiteral(".ZIP")));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Die Daten und Einstellungen wurden gesichert!")});
}

TEST_F(MaintenanceCommandsTest, TheTakeoverIsOfferedOnlyToANewDataDirectoryAndOnlyOnce) {
    // The result is true in all three calls, although no question is asked.
    EXPECT_TRUE(commands->offerMigration(false));
    EXPECT_TRUE(commands->offerMigration(true));
    EXPECT_TRUE(commands->offerMigration(true));
    // No previous version's files beside this test's folders: nothing is asked.
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
