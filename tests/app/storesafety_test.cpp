// The window among other writers of its data directory: the tool, a restore, a damaged file.
#include "window_fixture.h"

#include "editing/interaction.h"
#include "storage/backup.h"
#include "storage/store.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "processrun.h"
#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

class StoreSafetyTest : public apptest::WindowTest {
protected:
    StoreSafetyTest() : WindowTest(QDate(2026, 12, 15)) {}

    // The caller owns the window. Answers such as chooseAnswer and any prepared store must be in
    // place before this call, because the window is built and shown here and asks about a damaged
    // store on the way.
    std::unique_ptr<MainWindow> shown() {
        auto w = std::make_unique<MainWindow>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    QString storePath() const { return dataDir() + QStringLiteral("/termine.dat"); }

    // Runs the tool while this process's event loop goes on, as the window's would.
    int tool(QStringList args, QString* out = nullptr) {
        // Two prepends put the options in reverse: first the folder, then "--data" before it, so
        // {"add", ...} becomes {"--data", folder, "add", ...}.
        args.prepend(dataDir());
        args.prepend(QStringLiteral("--data"));
        const zf::test::ProcessRun r = zf::test::runServed(QStringLiteral(ZF_CLI_PATH), args);
        if (out) *out = r.out + r.err;
        return r.code;
    }
    // An entry whose del is not 0 does not count. Callers compare with exactly 1, so both a lost
    // and a doubled entry fail.
    static int countText(Kalender& kal, const QString& text) {
        int n = 0;
        for (int i = 0; i < kal.count(); ++i) n += kal.at(i).Text == text && kal.at(i).del == 0;
        return n;
    }
    // A data folder whose store holds one appointment today with this text.
    void writeStoreWith(const QString& folder, const QString& text) {
        Kalender kal;
        TTermin t = kal.newTermin();
        t.DatumZeit = today();
        t.Text = text;
        kal.append(t);
        TerminStore store(folder);
        // The store is written through a TerminStore of its own. A failed ASSERT leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(store.TermineSpeichern(kal).ok());
    }
    // Each call loads into a fresh Kalender, so the result shows what the file holds and not what
    // the window has in memory.
    Kalender onDisk() {
        Kalender kal;
        TerminStore store(dataDir());
        EXPECT_TRUE(store.TermineLaden(kal).ok());
        return kal;
    }
};

// Starts like a JSON array but breaks off inside its first object, so it cannot be parsed.
const QByteArray kGarbage("[{\"Typ\": 0, kaputt");

} // namespace

TEST_F(StoreSafetyTest, DamagedStoreQuitLeavesTheFileAsItIs) {
    writeFile(storePath(), kGarbage);
    auto w = shown();
    // ASSERT rather than EXPECT, because the next line reads choices[0] and must not do so on an
    // empty list.
    ASSERT_EQ(choices.size(), 1);
    EXPECT_TRUE(choices[0].contains(QStringLiteral("kann nicht gelesen werden"))) << choices[0].toStdString();
    // Without an automatic backup: set aside or quit.
    EXPECT_EQ(choiceButtons,
              QStringList({QStringLiteral("Beiseitelegen und leer beginnen"), QStringLiteral("Beenden")}));
    EXPECT_EQ(quits, std::vector<int>{1});
    EXPECT_EQ(readFile(storePath()), kGarbage);
}

TEST_F(StoreSafetyTest, DamagedStoreSetAsideStartsEmptyAndKeepsTheOldFile) {
    writeFile(storePath(), kGarbage);
    // Index 0 is "Beiseitelegen und leer beginnen", the first of the buttons offered.
    chooseAnswer = 0;
    auto w = shown();
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(w->store().isBlocked());
    // The wildcard stands for whatever the window appends to the name; the count and the content
    // below are what matter.
    const QStringList aside =
        QDir(dataDir()).entryList({QStringLiteral("termine.dat.unlesbar-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dataDir() + u'/' + aside[0]), kGarbage);
    // Saving works again.
    TTermin t = w->kalender().newTermin();
    t.DatumZeit = today();
    t.Text = QStringLiteral("neu");
    w->kalender().append(t);
    w->DataHasChanged();
    Kalender disk = onDisk();
    EXPECT_EQ(countText(disk, QStringLiteral("neu")), 1);
}

TEST_F(StoreSafetyTest, DamagedStoreRestoresTheNewestAutomaticBackup) {
    // Yesterday's automatic backup of a good store.
    QTemporaryDir good;
    // The backup is made from a separate folder, so its entry can reach the window only by way of
    // the restore.
    writeStoreWith(good.path(), QStringLiteral("aus der Sicherung"));
    ASSERT_TRUE(QDir().mkpath(dataDir() + QStringLiteral("/Sicherungen")));
    const QDate yesterday(2026, 12, 14);
    ASSERT_TRUE(
        createBackup(good.path(), dataDir() + QStringLiteral("/Sicherungen/") + autoBackupFileName(yesterday))
            .ok());
    writeFile(storePath(), kGarbage);
    // With a backup at hand the restore button comes in between, so index 1 now restores; without
    // one, index 1 of the two buttons would be "Beenden".
    chooseAnswer = 1;
    auto w = shown();
    ASSERT_EQ(choiceButtons.size(), 3);
    EXPECT_EQ(choiceButtons[1], QStringLiteral("Sicherung vom 14.12.2026 wiederherstellen"));
    EXPECT_TRUE(quits.empty());
    EXPECT_EQ(countText(w->kalender(), QStringLiteral("aus der Sicherung")), 1);
    const QStringList aside =
        QDir(dataDir()).entryList({QStringLiteral("termine.dat.unlesbar-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dataDir() + u'/' + aside[0]), kGarbage);
}

TEST_F(StoreSafetyTest, ToolChangeIsReloadedKeepingSelectionAndScroll) {
    auto w = shown();
    TTermin t = w->kalender().newTermin();
    // DatumZeit counts days with the time as the fraction, so 0.5 is noon. The tool's entry at
    // 08:00 is about 0.33 and comes before it.
    t.DatumZeit = today() + 0.5;
    t.Text = QStringLiteral("ausgewählt");
    w->kalender().append(t);
    w->DataHasChanged();
    // The day list must hold the new entry before selectEntry can find it by its TUID.
    w->refillDays();
    DayListInteraction* ia = w->interaction();
    ASSERT_TRUE(ia);
    w->perform(ia->selectEntry(t.TUID));
    ASSERT_EQ(ia->selectedTermin(), 0);
    const int top = ia->topRow(), current = ia->currentRow();

    // The tool adds an earlier entry on the same day: it sorts first, the selection must follow its entry.
    ASSERT_EQ(tool({"add", "--date", "2026-12-15T08:00", "--text", "vom Werkzeug"}), 0);
    // Runs the event loop for up to two seconds, so the window takes in the tool's change by
    // itself; the test calls no reload.
    QTRY_COMPARE_WITH_TIMEOUT(countText(w->kalender(), QStringLiteral("vom Werkzeug")), 1, 2000);
    ia = w->interaction();
    EXPECT_EQ(ia->topRow(), top);
    EXPECT_EQ(ia->currentRow(), current);
    TTag* day = ia->currentDay();
    ASSERT_TRUE(day);
    // Guards the cast below: a selection of -1 would become a huge index.
    ASSERT_GE(day->selectedTermin, 0);
    // The selected index has to go from 0 to 1 for the same entry, which is why the TUID is
    // compared and not the index.
    EXPECT_EQ(day->termine[static_cast<std::size_t>(day->selectedTermin)]->TUID, t.TUID);
    EXPECT_EQ(day->termine.size(), 2u);
}

TEST_F(StoreSafetyTest, WindowAndToolAddingAlternatelyLoseNothing) {
    auto w = shown();
    constexpr int kRounds = 100;
    for (int i = 0; i < kRounds; ++i) {
        TTermin t = w->kalender().newTermin();
        // The window writes on the 15th, the tool on the 16th, each text carrying its round
        // number, so a missing entry can be traced to its writer and round.
        t.DatumZeit = today();
        t.Text = QStringLiteral("Fenster %1").arg(i);
        w->kalender().append(t);
        w->DataHasChanged();
        // The tool writes between two saves of the window. If the window's next save wrote only
        // what it had in memory, this entry would be gone from the file.
        ASSERT_EQ(tool({"add", "--date", "2026-12-16", "--text", QStringLiteral("Werkzeug %1").arg(i)}), 0);
    }
    // The greeting is expected; any message left after it, such as one about a failed save, fails
    // the test.
    messages.removeAll(QStringLiteral("Herzlich Willkommen im Zeitfalter!"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    Kalender disk = onDisk();
    // 100 rounds with two writers make 200 entries. Together with the single count for each text
    // this rules out losses as well as duplicates.
    EXPECT_EQ(disk.count(), 2 * kRounds);
    for (int i = 0; i < kRounds; ++i) {
        EXPECT_EQ(countText(disk, QStringLiteral("Fenster %1").arg(i)), 1) << i;
        EXPECT_EQ(countText(disk, QStringLiteral("Werkzeug %1").arg(i)), 1) << i;
    }
    // And the window shows what the tool added.
    QTRY_COMPARE_WITH_TIMEOUT(w->kalender().count(), 2 * kRounds, 2000);
}

TEST_F(StoreSafetyTest, RestoreWhileTheWindowRunsEndsItFirst) {
    QTemporaryDir other;
    writeStoreWith(other.path(), QStringLiteral("aus der Sicherung"));
    auto w = shown();
    TTermin t = w->kalender().newTermin();
    t.DatumZeit = today();
    t.Text = QStringLiteral("im Fenster");
    w->kalender().append(t);
    w->DataHasChanged();

    QString out;
    // The window lives in this process, so the event loop has to go on while the tool waits for it
    // to end; a blocking wait would leave the window unable to react.
    ASSERT_EQ(tool({"restore", other.path(), "--yes"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Das laufende Zeitfalter wurde beendet."))) << out.toStdString();
    EXPECT_FALSE(w->isVisible());
    Kalender disk = onDisk();
    // Only the restored entry may be left: "im Fenster" was saved before, and the closing window
    // must not write it back over the restored store.
    ASSERT_EQ(disk.count(), 1);
    EXPECT_EQ(disk.at(0).Text, QStringLiteral("aus der Sicherung"));
}
