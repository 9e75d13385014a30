// The settings window, the restore window and the maintenance commands reached from the main window, as a
// user reaches them.
#include "app/filterbar.h"
#include "app/infowindow.h"
#include "app/mainwindow.h"
#include "app/restorewindow.h"
#include "app/settingswindow.h"
#include "storage/backup.h"

#include "testfiles.h"
#include "window_fixture.h"

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;

namespace {

// Walks through whole actions in the main window. The fixture answers questions with `answer` and
// records questions, messages and quits, so a test can go on after the program has asked to end.
class SettingsFlowTest : public apptest::WindowTest {
protected:
    SettingsFlowTest() : WindowTest(QDate(2026, 12, 15)) {}

    // Dialogs don't wait, so the click that opens one returns and the test can work in the open
    // window. A roll of 1 keeps the information window closed at the first show; the last test
    // uses 0 to open it.
    StartOptions flowOptions() {
        StartOptions o = options();
        o.dialogsWait = false;
        o.infoRoll = [] { return 1; };
        return o;
    }
    std::unique_ptr<MainWindow> shown(StartOptions o) {
        auto w = std::make_unique<MainWindow>(std::move(o));
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    int refills() const { return test::countEffects<effect::Refilled>(performed); }
};

TEST_F(SettingsFlowTest, ANewUserChoosesBavariaAndSeesEpiphanyInTheDayList) {
    auto w = shown(flowOptions());
    const int epiphany = static_cast<int>(toDouble(QDate(2027, 1, 6)));
    ASSERT_TRUE(w->kalender().getDay(epiphany)->feiertagstext.isEmpty());

    ASSERT_TRUE(w->settingsButton()->isEnabled());
    QTest::mouseClick(w->settingsButton(), Qt::LeftButton);
    SettingsWindow* s = w->settingsWindow();
    ASSERT_TRUE(s->isVisible());
    s->pages()->setCurrentIndex(static_cast<int>(SettingsPage::Feiertage));
    const auto de = s->countryList()->findItems(QStringLiteral("Deutschland"), Qt::MatchExactly);
    // Checked before de[0] is used: with no item found, the access would be out of bounds.
    ASSERT_EQ(de.size(), 1);
    s->countryList()->setCurrentItem(de[0]);
    const auto by = s->regionList()->findItems(QStringLiteral("Bayern"), Qt::MatchExactly);
    ASSERT_EQ(by.size(), 1);
    s->regionList()->setCurrentItem(by[0]);
    // From here the count covers only the Ok button. One refill is expected although country and
    // region both changed.
    performed.clear();
    QTest::mouseClick(s->button(QStringLiteral("Ok")), Qt::LeftButton);
    EXPECT_FALSE(s->isVisible());

    EXPECT_EQ(refills(), 1);
    EXPECT_TRUE(
        w->kalender().getDay(epiphany)->feiertagstext.contains(QString::fromUtf8("Heilige Drei Könige")));
    // The choice is in the settings file for the next start.
    SettingsRecord onDisk;
    ASSERT_TRUE(SettingsStore(w->paths().settingsFile()).readAll(onDisk).ok());
    // The file holds the rows of the chosen items, not their names.
    EXPECT_EQ(onDisk.Form3.FeiertagLand_Tag, s->countryList()->row(de[0]));
    EXPECT_EQ(onDisk.Form3.FeiertagBundesland_Tag, s->regionList()->row(by[0]));
}

TEST_F(SettingsFlowTest, KeysAndMenusOpenTheirWindows) {
    auto w = shown(flowOptions());
    QTest::keyClick(w->dayList(), Qt::Key_F11);
    ASSERT_TRUE(w->settingsWindow()->isVisible());
    // Closed again before the next key, or the window still being open would make the next check
    // pass by itself.
    w->settingsWindow()->reject();
    QTest::keyClick(w->dayList(), Qt::Key_F10);
    EXPECT_TRUE(w->settingsWindow()->isVisible());
    w->settingsWindow()->reject();

    w->filterBar()->onOpenCategorySettings();
    EXPECT_TRUE(w->settingsWindow()->isVisible());
    EXPECT_EQ(w->settingsWindow()->currentPage(), SettingsPage::Kategorien);
    w->settingsWindow()->reject();

    QTest::keyClick(w->dayList(), Qt::Key_F7);
    EXPECT_TRUE(w->restoreWindow()->isVisible());
    w->restoreWindow()->reject();

    QTest::mouseClick(w->infoButton(), Qt::LeftButton);
    EXPECT_TRUE(w->infoWindow()->isVisible());
    w->infoWindow()->reject();
}

TEST_F(SettingsFlowTest, AppliedCategoriesReachTheMoreCategoriesMenuAndTheFile) {
    auto w = shown(flowOptions());
    w->openSettings(SettingsPage::Kategorien);
    SettingsWindow* s = w->settingsWindow();
    s->categoryAdmin().select(0);
    ASSERT_TRUE(s->categoryAdmin().rename(QStringLiteral("Arbeit")));
    s->categoryAdmin().add(QStringLiteral("Sport")); // a seventh: an item of the more-categories menu
    // The menu has two items before, and the renamed category is not looked for among them. After
    // applying, the new one is the third, at index 2.
    EXPECT_EQ(w->filterBar()->popKat()->actions().size(), 2); // nothing reaches the program before applying
    QTest::mouseClick(s->button(QString::fromUtf8("Änderungen übernehmen")), Qt::LeftButton);
    EXPECT_EQ(w->session().categories()[0].name, "Arbeit");
    const QList<QAction*> more = w->filterBar()->popKat()->actions();
    ASSERT_EQ(more.size(), 3);
    EXPECT_EQ(more[2]->text(), "Sport");
    EXPECT_TRUE(more[2]->isChecked());
    KategorienListe onDisk;
    ASSERT_TRUE(CategoryStore(w->paths().data).load(onDisk).ok());
    EXPECT_EQ(onDisk[0].name, "Arbeit");
    EXPECT_EQ(onDisk.size(), 7u);
    s->reject();
}

TEST_F(SettingsFlowTest, DeletingAllEntriesSavesEndsAndWritesNothingMore) {
    {
        // The first window saves one entry and is destroyed at the end of the scope. The second
        // then reads it from disk, as after a real restart.
        auto first = shown(flowOptions());
        TTermin t = first->kalender().newTermin();
        t.DatumZeit = today();
        t.Text = QStringLiteral("weg");
        first->kalender().append(std::move(t));
        first->DataHasChanged();
    }
    auto w = shown(flowOptions());
    ASSERT_EQ(w->kalender().count(), 1);
    w->openSettings(SettingsPage::Wartung);
    // The bytes are kept to compare them after the window is gone, which shows any write in
    // between, even one that changes a single character.
    const QByteArray settingsBefore = test::readFile(w->paths().settingsFile());
    answer = true;
    quits.clear();
    QPushButton* all = w->settingsWindow()->button(QStringLiteral("Alle löschen"));
    ASSERT_TRUE(all->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(questions.last().startsWith("Derzeit sind 1 Termine und Aufgaben gespeichert."));
    EXPECT_EQ(messages.last(), "OK - die Termine wurden gelöscht. Zeitfalter wird jetzt beendet.");
    // One request to end, with exit code 0. The fixture only records it, so the window lives on
    // and its closing can be tested below.
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(w->endingAtOnce());
    // The settings window closing afterwards writes nothing over the files.
    w->settingsWindow()->reject();
    // Destroying the window is the last chance for it to write, so the files are read only after
    // this.
    w.reset();
    EXPECT_EQ(test::readFile(dataDir() + "/settings41.ini"), settingsBefore);
    Kalender onDisk;
    ASSERT_TRUE(TerminStore(dataDir()).TermineLaden(onDisk).ok());
    EXPECT_EQ(onDisk.count(), 0);
}

TEST_F(SettingsFlowTest, ADeletionThatCannotBeSavedKeepsTheEntriesAndTheProgram) {
    auto w = shown(flowOptions());
    TTermin t = w->kalender().newTermin();
    t.DatumZeit = today();
    t.Text = QStringLiteral("bleibt");
    w->kalender().append(std::move(t));
    w->DataHasChanged();
    // The store's place is taken by a folder: no writer gets a file there, root included.
    const QString store = dataDir() + "/termine.dat";
    // The remove must succeed, which also proves that DataHasChanged() had written the store.
    ASSERT_TRUE(QFile::remove(store));
    // The inner folder x makes termine.dat a folder that is not empty, so it can't simply be
    // removed or replaced by a file either.
    ASSERT_TRUE(QDir().mkpath(store + "/x"));
    w->openSettings(SettingsPage::Wartung);
    answer = true;
    quits.clear();
    messages.clear();
    QTest::mouseClick(w->settingsWindow()->button(QStringLiteral("Alle löschen")), Qt::LeftButton);
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(w->endingAtOnce());
    // The entry must still be in memory after the failed save, not just the program running.
    ASSERT_EQ(w->kalender().count(), 1);
    EXPECT_EQ(w->kalender().at(0).Text, "bleibt");
    ASSERT_FALSE(messages.isEmpty());
    // Some message must appear, but its wording is left open: it only must not report success.
    EXPECT_NE(messages.last(), "OK - die Termine wurden gelöscht. Zeitfalter wird jetzt beendet.");
    w->settingsWindow()->reject();
}

TEST_F(SettingsFlowTest, RestoreTakeOverEndsTheProgramAndTheNextStartReadsTheRestoredData) {
    // A backup with one entry, then a different current store.
    const QString source = tmp.path() + "/quelle/";
    QDir().mkpath(source);
    {
        // A calendar of its own, saved straight into the source folder without a window. The text
        // of its entry identifies the restored data after the restart.
        Kalender kal;
        TTermin t = kal.newTermin();
        t.DatumZeit = today();
        t.Text = QStringLiteral("aus der Sicherung");
        kal.append(std::move(t));
        ASSERT_TRUE(TerminStore(source).TermineSpeichern(kal).ok());
    }
    const QString archive = tmp.path() + "/sicherung.zip";
    ASSERT_TRUE(createBackup(source, archive).ok());

    auto w = shown(flowOptions());
    w->openRestoreWindow();
    w->restoreWindow()->openArchive(archive);
    ASSERT_TRUE(w->restoreWindow()->takeOverButton()->isEnabled());
    answer = true; // replace: yes; settings too: yes (the archive has none)
    quits.clear();
    QTest::mouseClick(w->restoreWindow()->takeOverButton(), Qt::LeftButton);
    EXPECT_EQ(quits, std::vector<int>{0});
    // The old window must be gone before the next start. Anything it wrote on ending would then be
    // part of what the next one reads.
    w.reset();

    auto next = shown(flowOptions());
    ASSERT_EQ(next->kalender().count(), 1);
    EXPECT_EQ(next->kalender().at(0).Text, "aus der Sicherung");
}

TEST_F(SettingsFlowTest, AFreshStartOffersTheMigrationWhenTheOldFolderHoldsT3) {
    Environment env;
    // The environment is filled in by hand with folders under the temporary one and fixed names,
    // so the test neither reads nor changes the data of the user who runs it.
    env.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
    env.xdgDataHome = tmp.path() + "/xdg";
    env.homeDir = tmp.path();
    env.loginName = [] { return QStringLiteral("anna"); };
    env.hostName = [] { return QStringLiteral("rechner"); };
    const QString old = env.xdgDataHome + "/Zeitfalter/";
    QDir().mkpath(old);
    // One entry in the old format takes 16 lines here, most of them empty. The fourth is the text,
    // which is expected as Text of the migrated entry.
    QStringList t3{"46371", "", "x", "Zahnarzt", "", "", "", "", "", "", "", "", "", "", "", ""};
    test::writeFile(old + "T3.txt", (t3.join("\r\n") + "\r\n").toUtf8());

    StartOptions o = flowOptions();
    // Without a given data folder the window has to find one through the environment, and there it
    // meets the old folder.
    o.dataDir.clear();
    o.environment = env;
    answer = true;
    auto w = shown(o);
    ASSERT_TRUE(w->newDataDirectory());
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_TRUE(questions[0].startsWith(QString::fromUtf8(
        "Möchten Sie nun die bestehenden Termine aus der letzten Version (Zeitfalter 5) übernehmen?")));
    EXPECT_TRUE(
        questions.contains(QString::fromUtf8("Schritt 1 von 3: \r\n1 normale Termine gefunden zur Übernahme. "
                                             "\r\nWollen Sie diese Termine wirklich übernehmen?")));
    ASSERT_EQ(w->kalender().count(), 1);
    EXPECT_EQ(w->kalender().at(0).Text, "Zahnarzt");
    // A second show does not ask again.
    const qsizetype asked = questions.size();
    w->hide();
    w->show();
    EXPECT_EQ(questions.size(), asked);
}

TEST_F(SettingsFlowTest, TheInformationWindowAtTheFirstShowClosesItself) {
    StartOptions o = flowOptions();
    o.infoRoll = [] { return 0; };
    auto w = shown(o);
    EXPECT_TRUE(w->infoWindow()->isVisible());
    // The interval is in milliseconds: 60000 is one minute. The test checks the setting instead of
    // waiting for it to run out.
    EXPECT_EQ(w->infoWindow()->closeTimer().interval(), 60000);
    w->infoWindow()->reject();
}

} // namespace
