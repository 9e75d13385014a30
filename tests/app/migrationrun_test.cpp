// Taking over Zeitfalter 5 data from the window: each question answered Yes or No, and the results shown.
#include "app/migrationrun.h"
#include "storage/store.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;
using zf::test::writeFile;

namespace {

// Joins the lines with CR LF and ends the last one too: "0", "1" becomes "0\r\n1\r\n". Empty
// strings stay as blank lines, which keeps each value at its line number.
QByteArray lines(const QStringList& l) {
    return (l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

class MigrationRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        paths.program = tmp.path() + "/P/";
        paths.data = tmp.path() + "/D/";
        paths.previous = tmp.path() + "/Zeitfalter/";
        // The folders are created before any file is written. Their paths end in a slash because
        // file names are appended directly.
        for (const QString& d : {paths.program, paths.data, paths.previous}) QDir().mkpath(d);
        // One day with two appointments and a holiday.
        QStringList t3{"45000", "", "x", "§9:30 Arzt", "Einkauf", "", "", "",
                       "",      "", "",  "",           "",        "", "", "Fest"};
        writeFile(paths.previous + "T3.txt", lines(t3));
        writeFile(paths.previous + "S.txt", lines({"0", "1", "1", "0", "45000", "99999", "Sport"}));
        // A list of empty strings with one filled place, so exactly one yearly appointment is
        // expected from it.
        QStringList b(372);
        b[40] = "Anna";
        writeFile(paths.previous + "B.txt", lines(b));
        writeFile(paths.previous + "Todo.txt", lines({"alt"}));
        // The file name carries the day of the note.
        writeFile(paths.previous + "2023-03-15.txt", "Notiz");

        // Takes the answers from the front, one for each question. When the list runs out the
        // answer is No, so a test that sets none declines everything.
        hooks.ask = [this](const QString& q) {
            questions << q;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        hooks.message = [this](const QString& m) { messages << m; };
        store = std::make_unique<TerminStore>(paths.data);
        // Applies each accepted plan to the Kalender and the store together, so memory and disk
        // can be compared afterwards.
        hooks.apply = [this](const MigrationPlan& p) { return applyPlan(p, kal, *store); };
        hooks.refresh = [this] { ++refreshes; };
    }

    QTemporaryDir tmp;
    Paths paths;
    Kalender kal;
    std::unique_ptr<TerminStore> store;
    MigrationHooks hooks;
    QStringList questions, messages;
    QList<bool> answers;
    int refreshes = 0;
};

TEST_F(MigrationRun, YesToEveryStepTakesEverythingOver) {
    // Three answers for the steps, the fourth for the day notes.
    answers = {true, true, true, true};
    const MigrationSummary s = runMigration(paths, kal, hooks);
    ASSERT_TRUE(s.ran);
    ASSERT_EQ(questions.size(), 4);
    EXPECT_TRUE(questions[0].startsWith("Schritt 1 von 3: \r\n3 normale Termine"));
    EXPECT_TRUE(questions[1].startsWith("Schritt 2 von 3: \r\n1 Serientermine"));
    EXPECT_TRUE(questions[2].startsWith(QString::fromUtf8("Schritt 3 von 3: \r\n1 jährliche Termine")));
    EXPECT_EQ(questions[3], "Sollen auch die Tagesnotizen übernommen werden?");
    EXPECT_EQ(s.added[0], 3);
    EXPECT_EQ(s.added[1], 1);
    EXPECT_EQ(s.added[2], 1);
    EXPECT_EQ(s.notes, 1);
    // 3 normal, 1 series and 1 yearly appointment; the note is a file and does not count here.
    EXPECT_EQ(kal.count(), 5);
    EXPECT_TRUE(messages.contains("3 Termine erfolgreich übernommen."));
    EXPECT_EQ(messages.last(),
              "1 Tagesnotizen erfolgreich übernommen. \r\nDamit ist die Datenübernahme abgeschlossen.");
    EXPECT_TRUE(QFile::exists(paths.data + "2023-03-15.txt"));
    // Taken over although none of the four questions mentions it.
    EXPECT_EQ(zf::test::readFile(paths.data + "Todo.txt"), lines({"alt"}));
    // The store on disk holds them: the next start reads them.
    Kalender again;
    ASSERT_TRUE(TerminStore(paths.data).TermineLaden(again).ok());
    EXPECT_EQ(again.count(), 5);
    EXPECT_GE(refreshes, 4);
}

TEST_F(MigrationRun, NoToStepsAddsNothingOfThem) {
    // Yes to the second step alone, which shows that a No skips its own step and does not end the
    // run.
    answers = {false, true, false, false};
    const MigrationSummary s = runMigration(paths, kal, hooks);
    EXPECT_EQ(s.added[0], 0);
    EXPECT_EQ(s.added[1], 1);
    EXPECT_EQ(s.added[2], 0);
    EXPECT_EQ(s.notes, 0);
    ASSERT_EQ(kal.count(), 1);
    EXPECT_EQ(kal.at(0).Typ, kSerie);
    EXPECT_FALSE(QFile::exists(paths.data + "2023-03-15.txt"));
    // The closing message appears even when the notes were declined, with a count of 0.
    EXPECT_EQ(messages.last(),
              "0 Tagesnotizen erfolgreich übernommen. \r\nDamit ist die Datenübernahme abgeschlossen.");
}

TEST_F(MigrationRun, AFolderWithoutT3AsksForTheFolderAndCancellingEnds) {
    QFile::remove(paths.previous + "T3.txt");
    QString prompt;
    // Answers as a cancelled folder dialog would, and keeps text and title in one string for the
    // comparison.
    hooks.chooseFolder = [&](const QString& p, const QString& title) {
        prompt = p + "|" + title;
        return QString();
    };
    const MigrationSummary s = runMigration(paths, kal, hooks);
    EXPECT_FALSE(s.ran);
    EXPECT_EQ(prompt,
              QString::fromUtf8(
                  "Bitte wählen Sie das Verzeichnis, in dem die alten Datendateien sind (T3.txt, S.txt "
                  "und B.txt)|Ordner auswählen"));
    // Cancelling ends the run before its first step.
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(MigrationRun, ASaveThatFailsIsReportedAndTheNextStepStillAsks) {
    // The result type is spelled out because the body returns an Error, which has to be converted
    // to Result<int>.
    hooks.apply = [](const MigrationPlan&) -> Result<int> {
        return Error{QStringLiteral("Die Datei kann nicht geschrieben werden.")};
    };
    answers = {true, true, true, false};
    const MigrationSummary s = runMigration(paths, kal, hooks);
    // One error for each accepted step. The notes are still asked about afterwards, which makes
    // four questions.
    EXPECT_EQ(s.errors.size(), 3);
    EXPECT_EQ(questions.size(), 4);
    EXPECT_TRUE(messages.last().contains("Die Datei kann nicht geschrieben werden."));
}

} // namespace
