/*
 * Runs checkAndRecoverSettings on real files in a temporary folder and compares what is left on
 * disk with what was put there. The fixture lays down the default settings and a fixed clock; a
 * test then writes a sound, damaged or unreadable settings file, may add dated backups, and
 * answers the offer to restore through a callback. That answer and the DamagedSettings action lead
 * to one of three ends: the backup restored, the defaults put in place, or the file left as it is.
 * A marker text inside the settings shows which source the final file came from. Backups and the
 * settings file must be in place before the check runs.
 */
#include "storage/backup.h"
#include "storage/recovery.h"
#include "storage/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// The sections of a settings file that these tests count as sound. Form12 has to stay in the list,
// because settingsText leaves it out by name to make a damaged file.
const char* const kSections[] = {"Form1",     "Form11", "Form9", "Form7",  "Form6",
                                 "Form5",     "Form4",  "Form3", "Form12", "FormJahresUebersicht",
                                 "TerminForm"};

// The marker lands in ServerURL_Text, so texts made with "older" and "newest" differ in that one
// value and a byte comparison tells which file was taken. With complete = false the Form12 section
// is missing, which the check must report as damage.
QByteArray settingsText(const QString& marker, bool complete = true) {
    QByteArray t;
    for (const char* s : kSections) {
        if (!complete && QByteArray(s) == "Form12") continue;
        t += QByteArray("[") + s + "]\r\nFormVersion=0\r\n";
    }
    // A second [Form3] header, so that the marker belongs to Form3 although other sections come
    // after the first one. Text appended to the result falls into Form3 too.
    t += "[Form3]\r\nServerURL_Text=" + marker.toUtf8() + "\r\n";
    return t;
}

class Recovery : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    Paths paths;
    // Backup ages count from this day: a backup of 13 December 2026 is seven days old. Tests move
    // the clock by hand, so file names made from the time are predictable.
    FixedClock clock{QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC)};
    void SetUp() override {
        paths.program = tmp.path() + QStringLiteral("/prog/");
        paths.data = tmp.path() + QStringLiteral("/data/");
        writeFile(paths.program + QStringLiteral("settings.def"), settingsText(QStringLiteral("default")));
    }
    // An automatic backup of the data folder as it is now, dated `date`.
    void backupOn(const QDate& date, const QByteArray& settings) {
        // The backup is packed from a staging folder, not from paths.data, so the damaged file a
        // test has already written stays as it is. The date in the name keeps two backups of one
        // test apart. paths.user is part of the path, so a test with a user sub folder must set it
        // before calling this.
        const QString staging = tmp.path() + QStringLiteral("/staging-") + date.toString(Qt::ISODate) + u'/';
        writeFile(staging + paths.user + QStringLiteral("settings41.ini"), settings);
        QDir().mkpath(paths.data + QStringLiteral("Sicherungen"));
        const Status st =
            createBackup(staging, paths.data + QStringLiteral("Sicherungen/") + autoBackupFileName(date));
        ASSERT_TRUE(st.ok()) << st.error().toStdString();
    }
};

} // namespace

TEST_F(Recovery, SoundSettingsAreLeftAlone) {
    writeFile(paths.settingsFile(), settingsText(QStringLiteral("mine")));
    bool asked = false;
    auto r = checkAndRecoverSettings(paths, clock, [&](const QString&) { return asked = true; });
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->damaged);
    EXPECT_FALSE(asked);
    EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("mine")));
}

// With two backups in range, 13 December must win over 1 December. The question names the day of
// the chosen backup, so the choice is checked before and after the restore.
TEST_F(Recovery, NewestBackupIsOfferedAndTakenOnYes) {
    writeFile(paths.settingsFile(), settingsText(QStringLiteral("broken"), false));
    backupOn(QDate(2026, 12, 1), settingsText(QStringLiteral("older")));
    backupOn(QDate(2026, 12, 13), settingsText(QStringLiteral("newest")));
    QString question;
    auto r = checkAndRecoverSettings(paths, clock, [&](const QString& q) {
        question = q;
        return true;
    });
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r->damaged);
    EXPECT_TRUE(r->restored);
    EXPECT_TRUE(question.contains(QStringLiteral("(vom 13.12.2026)"))) << question.toStdString();
    EXPECT_TRUE(question.startsWith(QStringLiteral("Ohje, es gab leider einen Fehler")));
    EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("newest")));
    EXPECT_EQ(r->message,
              QStringLiteral("Ok, die Einstellungen wurden erfolgreich aus dem Backup wiederhergestellt."));
}

// Without a fourth argument a damaged file is replaced: after a no, the text of settings.def from
// the program folder stands in its place, although a usable backup exists.
TEST_F(Recovery, NoKeepsTheDefaults) {
    writeFile(paths.settingsFile(), settingsText(QStringLiteral("broken"), false));
    backupOn(QDate(2026, 12, 13), settingsText(QStringLiteral("newest")));
    auto r = checkAndRecoverSettings(paths, clock, [](const QString&) { return false; });
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->restored);
    EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("default")));
}

// The limit from both sides: seen from 20 December 2026, 10 September is 101 days back and is not
// offered, 11 September is 100 days back and is. Counting today as the first day, that makes 101
// days.
TEST_F(Recovery, OnlyTheLast101DaysCount) {
    writeFile(paths.settingsFile(), "not an ini at all");
    backupOn(QDate(2026, 12, 20).addDays(-101), settingsText(QStringLiteral("too old")));
    bool asked = false;
    // The callback notes the call and answers yes at once, so a backup wrongly offered would also
    // be restored and show in the file.
    auto r = checkAndRecoverSettings(paths, clock, [&](const QString&) { return asked = true; });
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->damaged);
    EXPECT_FALSE(asked);
    EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("default")));
    backupOn(QDate(2026, 12, 20).addDays(-100), settingsText(QStringLiteral("just in time")));
    // The first check has put sound defaults in place; without damaging the file again the second
    // check would have nothing to recover.
    writeFile(paths.settingsFile(), "still broken");
    ASSERT_TRUE(checkAndRecoverSettings(paths, clock, [](const QString&) { return true; })->restored);
    EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("just in time")));
}

TEST_F(Recovery, UserSubFolderTakesTheSettingsFromItsOwnPlace) {
    paths.user = QStringLiteral("anna/");
    writeFile(paths.settingsFile(), settingsText(QStringLiteral("broken"), false));
    backupOn(QDate(2026, 12, 19), settingsText(QStringLiteral("annas")));
    auto r = checkAndRecoverSettings(paths, clock, [](const QString&) { return true; });
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r->restored);
    EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("annas")));
    EXPECT_EQ(readFile(paths.data + QStringLiteral("settings41.ini")), QByteArray()); // D itself untouched
}

namespace {

// The copies of the damaged settings beside the file, by name.
QStringList damagedCopies(const Paths& paths) {
    // QDir::System is needed for the FIFO test: Qt lists a FIFO as a system file, so with
    // QDir::Files alone one that was moved aside would not be found.
    return QDir(paths.data)
        .entryList({QStringLiteral("settings41.ini.defekt-*")}, QDir::Files | QDir::System, QDir::Name);
}

// What a renamed section does to a settings file that holds an account.
QByteArray withRenamedSection() {
    // Only the first [Form3] header is followed by FormVersion, so only that one is renamed. The
    // second header with the server line stays, and the account is still readable under Form3.
    return settingsText(QStringLiteral("konto"))
        .replace("[Form3]\r\nFormVersion=0", "[Form3alt]\r\nFormVersion=0");
}

} // namespace

TEST_F(Recovery, TheToolLeavesADamagedFileInPlaceAndCopiesItOnce) {
    const QByteArray damaged = withRenamedSection();
    writeFile(paths.settingsFile(), damaged);
    // Worked out before the loop, from the time of the first run. The second run happens at a
    // later time and must still report this same path.
    const QString copy = paths.settingsFile() + QStringLiteral(".defekt-") +
                         clock.nowLocal().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto r = checkAndRecoverSettings(paths, clock, {}, DamagedSettings::KeepInPlace);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_TRUE(r->damaged);
        EXPECT_TRUE(r->keptInPlace);
        EXPECT_FALSE(r->restored);
        EXPECT_EQ(readFile(paths.settingsFile()), damaged);
        EXPECT_EQ(r->damagedCopy, copy);
        EXPECT_EQ(damagedCopies(paths).size(), 1);
        EXPECT_EQ(readFile(copy), damaged);
        EXPECT_EQ(r->message,
                  QStringLiteral("Die Einstellungsdatei „%1“ ist beschädigt. Sie bleibt unverändert; "
                                 "eine Kopie liegt unter „%2“. Es gelten die Standardeinstellungen; "
                                 "sie werden nicht gespeichert.")
                      .arg(paths.settingsFile(), copy));
        clock.set(clock.nowUtc().addSecs(61)); // the next run, a minute later, finds this copy
    }
    // A file damaged anew is copied anew.
    writeFile(paths.settingsFile(), "[Form1]\r\nFormVersion=3\r\n");
    // The clock now stands 122 seconds after the start, so the new copy gets a name of its own and
    // the first one is not overwritten.
    auto again = checkAndRecoverSettings(paths, clock, {}, DamagedSettings::KeepInPlace);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(damagedCopies(paths).size(), 2);
    EXPECT_EQ(readFile(again->damagedCopy), QByteArray("[Form1]\r\nFormVersion=3\r\n"));
}

TEST_F(Recovery, TheWindowCopiesADamagedFileBeforeTheDefaultsReplaceIt) {
    const QByteArray damaged = withRenamedSection();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Written again in each run, because the previous one left the defaults here. The second
        // run meets the same bytes 61 seconds later and must reuse the existing copy instead of
        // adding another.
        writeFile(paths.settingsFile(), damaged);
        auto r = checkAndRecoverSettings(paths, clock, [](const QString&) { return false; });
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_FALSE(r->keptInPlace);
        EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("default")));
        EXPECT_EQ(damagedCopies(paths).size(), 1);
        EXPECT_EQ(readFile(r->damagedCopy), damaged);
        clock.set(clock.nowUtc().addSecs(61));
    }
}

TEST_F(Recovery, AKeptFileStillGetsTheBackupOfferedAndTakenOnYes) {
    const QByteArray damaged = withRenamedSection();
    backupOn(QDate(2026, 12, 13), settingsText(QStringLiteral("newest")));
    // The no comes first: it leaves the file in place and makes the copy. The yes then starts from
    // the same bytes, so one copy remains at the end.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        writeFile(paths.settingsFile(), damaged);
        int asked = 0;
        auto r = checkAndRecoverSettings(
            paths, clock,
            [&](const QString&) {
                ++asked;
                return yes;
            },
            DamagedSettings::KeepInPlace);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(r->restored, yes);
        EXPECT_EQ(r->keptInPlace, !yes);
        EXPECT_EQ(readFile(paths.settingsFile()), yes ? settingsText(QStringLiteral("newest")) : damaged);
        EXPECT_EQ(readFile(r->damagedCopy), damaged);
        const QString offer =
            QStringLiteral("Das Programmfenster bietet beim Start an, die Einstellungen aus "
                           "der automatischen Sicherung vom 13.12.2026 wiederherzustellen.");
        // The hint about the program window belongs to the declined offer; after a restore there
        // is nothing left to offer.
        EXPECT_EQ(r->message.endsWith(offer), !yes) << r->message.toStdString();
    }
    EXPECT_EQ(damagedCopies(paths).size(), 1);
}

TEST_F(Recovery, ASettingsFileThatCannotBeReadIsKeptByTheToolAndMovedAsideByTheWindow) {
    const QByteArray fifo = QFile::encodeName(paths.settingsFile());
    for (const DamagedSettings action :
         {DamagedSettings::KeepInPlace, DamagedSettings::ReplaceWithDefaults}) {
        const bool keep = action == DamagedSettings::KeepInPlace;
        SCOPED_TRACE(keep);
        // Both rounds start without copies, so the count below belongs to this round alone. The
        // list holds bare names, hence the folder in front.
        for (const QString& f : damagedCopies(paths)) QFile::remove(paths.data + f);
        // The keeping round leaves its FIFO behind, and mkfifo fails on a path that exists. It
        // does not create folders either, hence the mkpath.
        QFile::remove(paths.settingsFile());
        QDir().mkpath(paths.data);
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        // Reading a FIFO would wait for ever: the check runs where it can be stopped.
        const auto code = test::exitCodeInChild([&] {
            // The result does not leave the lambda, so it is judged here and the number names the
            // failed check: 2 for an error, 3 for the wrong action, 4 for a missing note that no
            // copy could be made.
            auto r = checkAndRecoverSettings(paths, clock, {}, action);
            if (!r) return 2;
            if (r->keptInPlace != keep) return 3;
            if (keep && !r->message.contains(QStringLiteral("eine Kopie konnte nicht angelegt werden")))
                return 4;
            return 0;
        });
        ASSERT_EQ(code, std::optional<int>(0));
        const QStringList copies = damagedCopies(paths);
        if (keep) {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_FALSE(QFileInfo(paths.settingsFile()).isFile()); // still the FIFO
        } else {
            // Moving needs no reading, so the window can keep even a FIFO under the copy's name
            // and then write the defaults to the free path.
            ASSERT_EQ(copies.size(), 1);
            EXPECT_FALSE(QFileInfo(paths.data + copies[0]).isFile()); // the FIFO, moved
            EXPECT_EQ(readFile(paths.settingsFile()), settingsText(QStringLiteral("default")));
        }
    }
}

TEST_F(Recovery, TheAccountsPasswordsStayFromTheDamagedFile) {
    // Backups carry no passwords; the damaged file still names the account and holds them.
    const QByteArray account = "[Form3]\r\nServerURL_Text=KEY1\r\nSyncServer_Text=sync.example.org\r\n";
    // Appended straight after the account lines with no header between, so these keys belong to
    // the same Form3 section.
    const QByteArray secrets = "Benutzerpasswort_Hint=A1B2C3D4\r\nDatenpasswort_Hint=D5E6F7A8\r\n"
                               "SytqVyeccRcslvzsllx_Mdfm=2e9j2q9k3o6d1g6i3o9g1w2g2u2b3x7y\r\n"
                               "SyxaMvunoWeigxbpnjg_Byos=3d1y8w2c7z3k75747796z1g9n6g0l2n5\r\n";
    // Both cases name the same SyncServer_Text; only ServerURL_Text differs. The backup holds
    // KEY1, so the passwords carry over for KEY1 and must not reach the restored file for KEY2.
    struct Case {
        const char* what;
        QByteArray damaged;
        bool kept;
    } cases[] = {
        {"same account", account + secrets, true},
        {"another account",
         "[Form3]\r\nServerURL_Text=KEY2\r\nSyncServer_Text=sync.example.org\r\n" + secrets, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rounds use the same backup date and so the same file name; the old backup is
        // removed before the new one is made.
        QFile::remove(paths.data + QStringLiteral("Sicherungen/") + autoBackupFileName(QDate(2026, 12, 13)));
        backupOn(QDate(2026, 12, 13), settingsText(QStringLiteral("KEY1")) +
                                          "SyncServer_Text=sync.example.org\r\nBenutzername_Text=anna\r\n");
        writeFile(paths.settingsFile(), c.damaged); // no FormVersion anywhere
        auto r = checkAndRecoverSettings(paths, clock, [](const QString&) { return true; });
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        ASSERT_TRUE(r->restored);
        // The restored file may hold the backup's lines plus carried-over passwords, so it is
        // searched for single values instead of compared as a whole.
        const QByteArray now = readFile(paths.settingsFile());
        EXPECT_TRUE(now.contains("Benutzername_Text=anna")); // the backup's settings
        EXPECT_EQ(now.contains("A1B2C3D4") && now.contains("D5E6F7A8") &&
                      now.contains("SytqVyeccRcslvzsllx_Mdfm=2e9j2q9k3o6d1g6i3o9g1w2g2u2b3x7y"),
                  c.kept)
            << now.toStdString();
    }
}

// Unlike the FIFO test above, a backup exists and the answer is yes: the restore must get past the
// FIFO and put the backup's settings in its place.
TEST_F(Recovery, ASettingsFileThatIsNoFileIsNotOpened) {
    backupOn(QDate(2026, 12, 13), settingsText(QStringLiteral("newest")));
    QDir().mkpath(paths.data);
    ASSERT_EQ(::mkfifo(QFile::encodeName(paths.settingsFile()).constData(), 0600), 0);
    // Opening a FIFO would wait for a writer for ever.
    const auto code = test::exitCodeInChild([&] {
        auto r = checkAndRecoverSettings(paths, clock, [](const QString&) { return true; });
        return r.ok() && r->restored ? 0 : 1;
    });
    // No value means the check did not end by itself; a value other than 0 means it ended without
    // restoring.
    ASSERT_TRUE(code.has_value()) << "the recovery hangs";
    EXPECT_EQ(*code, 0);
}
