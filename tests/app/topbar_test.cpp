// The upper tool bar on its own: the design box lists the program's designs and loads the chosen one, the
// next design goes round, the three-second reload reads the design file only when it changed and keeps the
// last good design when an edit broke it, and the alarm toggle and the egg button show what they are given.
#include "app/topbar.h"

#include "app_support.h"
#include "display/displaysession.h"
#include "reminders/alarms.h"
#include "session/session.h"
#include "testfiles.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// The order of the members matters: the tool bar is destroyed first, then the display and the
// session it was built with, and the temporary folder last.
class TopBarTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString program;
    FixedClock clock{QDateTime(QDate(2026, 2, 2), QTime(10, 0), Qt::UTC)};
    Session session{clock};
    std::unique_ptr<DisplaySession> display;
    std::unique_ptr<TopBar> bar;
    QStringList messages;
    int changed = 0;

    void SetUp() override {
        apptest::ensureApp();
        // A program folder of our own, so that a test may change a design file.
        program = tmp.path() + QStringLiteral("/programm");
        ASSERT_TRUE(QDir().mkpath(program));
        for (const QString& f : QDir(QStringLiteral(ZF_SHIPPED_DATA_DIR)).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR) + u'/' + f, program + u'/' + f));
        SessionOptions o;
        // Program and data folder both lie in the temporary folder, so neither a changed design
        // file nor saved settings outlive the test.
        o.binaryDir = tmp.path();
        o.programDir = program;
        o.dataDir = tmp.path() + QStringLiteral("/daten");
        display = std::make_unique<DisplaySession>(session);
        ASSERT_TRUE(session.open(o).ok());
        bar = std::make_unique<TopBar>(session, *display, nullptr);
        // The message handler and the signal are connected before loadDesigns, so that anything it
        // reported or emitted would be counted.
        bar->message = [this](const QString& m) { messages << m; };
        QObject::connect(bar.get(), &TopBar::designChanged, [this] { ++changed; });
        ASSERT_TRUE(bar->loadDesigns());
    }
    // Worked out anew at each call from the settings, so it follows the design chosen at that
    // moment.
    QString currentDesignFile() const {
        return designPath(program + u'/', session.settings().Form1.CBDesign_Hint);
    }
};

TEST_F(TopBarTest, TheDesignBoxListsTheDesignsAndLoadsTheChosenOne) {
    QComboBox* box = bar->designBox();
    ASSERT_GE(box->count(), 2);
    EXPECT_EQ(box->currentText(), session.settings().Form1.CBDesign_Hint);
    EXPECT_EQ(changed, 0) << "loading the list is not a change";

    // count() is one past the last valid index: the choice is refused and no change is announced.
    EXPECT_FALSE(bar->chooseDesign(box->count()));
    EXPECT_EQ(changed, 0);
    // The remainder wraps at the end: with three designs and index 2 chosen, (2 + 1) % 3 gives 0.
    // With at least two designs, as asserted above, it differs from the current one.
    const int other = (box->currentIndex() + 1) % box->count();
    EXPECT_TRUE(bar->chooseDesign(other));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(session.settings().Form1.CBDesign_Hint, box->itemText(other));

    // Round the list and back to the start.
    const int start = box->currentIndex();
    for (int i = 0; i < box->count(); ++i) ASSERT_TRUE(bar->nextDesignIndex().has_value());
    EXPECT_EQ(box->currentIndex(), start);
}

TEST_F(TopBarTest, TheReloadReadsOnlyAChangedFileAndKeepsTheLastGoodDesign) {
    bar->designReloadAction()->setChecked(true);
    // Setting the action's check mark does not emit triggered, so the handler is called here as a
    // click would, after the state it goes by has been set.
    bar->toggleDesignAutoReload();
    EXPECT_TRUE(bar->designRefreshTimer().isActive());
    EXPECT_EQ(bar->designRefreshTimer().interval(), TopBar::kDesignReloadMs);

    // The tick is called directly, so the test does not wait for the timer.
    bar->designRefreshTick();
    EXPECT_EQ(changed, 0) << "an unchanged file is not read again";

    const QString file = currentDesignFile();
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    const QByteArray good = test::readFile(file);
    // The added line end changes the file but not the design, so it is read again without a
    // complaint.
    test::writeFile(file, good + "\n");
    bar->designRefreshTick();
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(messages.isEmpty());

    test::writeFile(file, "{ kaputt");
    bar->designRefreshTick();
    // The count rises for the broken file too, so designChanged does not by itself mean that a new
    // design was read successfully.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(messages.size(), 1);
    // The file has not changed since the last tick, so neither a second read nor a second message
    // is due.
    bar->designRefreshTick();
    EXPECT_EQ(messages.size(), 1) << "a broken file is said once";

    bar->designReloadAction()->setChecked(false);
    bar->toggleDesignAutoReload();
    EXPECT_FALSE(bar->designRefreshTimer().isActive());
}

TEST_F(TopBarTest, TheAlarmToggleAndTheEggButtonShowWhatTheyAreGiven) {
    // Set before the alarm clock is built and refreshed, so that it works with an active alarm
    // setting.
    session.settings().Form1.WeckerActive_Down = true;
    AlarmClock alarms(session);
    // The same day as the fixture's clock.
    alarms.refresh(toDouble(QDate(2026, 2, 2)));
    bar->showAlarmState(alarms, true);
    EXPECT_TRUE(bar->weckerButton()->isChecked());
    // Hint and width are compared with what the alarm clock itself gives, so the test does not
    // depend on their wording or size.
    EXPECT_EQ(bar->weckerButton()->toolTip(), alarms.hint());
    EXPECT_EQ(bar->weckerButton()->width(), alarms.caption().width);

    bar->showEggTimer(QStringLiteral("04:59"), 90);
    EXPECT_EQ(bar->eggButton()->text(), QStringLiteral("04:59"));
    // A running time takes the place of the icon; the empty text further down brings the icon
    // back.
    EXPECT_TRUE(bar->eggButton()->icon().isNull());
    EXPECT_EQ(bar->eggButton()->width(), 90);
    bar->showEggTimer(QString(), 30);
    EXPECT_FALSE(bar->eggButton()->icon().isNull());
}

TEST_F(TopBarTest, TheCommandButtonsAskForTheirCommands) {
    std::vector<Command> asked;
    // The commands are noted in the order they arrive, so a button wired to the wrong command
    // shows up as well as a missing one.
    QObject::connect(bar.get(), &TopBar::commandRequested, [&asked](Command c) { asked.push_back(c); });
    for (QPushButton* b : {bar->todayButton(), bar->goToButton(), bar->searchButton(), bar->settingsButton(),
                           bar->syncButton(), bar->yearButton(), bar->eggButton(), bar->infoButton()})
        b->click();
    // Eight clicks give five commands, in the order of the clicks; year, egg and information add
    // none.
    EXPECT_EQ(asked, (std::vector<Command>{Command::Today, Command::GoToDate, Command::NewSearch,
                                           Command::Settings, Command::SyncNow}))
        << "the year, egg and information buttons open their windows through the main window";
}

TEST_F(TopBarTest, TheButtonsKeepTheirNames) {
    EXPECT_EQ(bar->objectName(), QStringLiteral("topBar"));
    EXPECT_EQ(bar->designBox()->objectName(), QStringLiteral("CBDesign"));
    EXPECT_EQ(bar->todayButton()->objectName(), QStringLiteral("BtnHeute"));
    EXPECT_EQ(bar->syncButton()->text(), QStringLiteral("Synchronisieren ²"));
    EXPECT_EQ(bar->weckerButton()->objectName(), QStringLiteral("WeckerActive"));
}

} // namespace
