/*
 * Runs a MainWindow against a temporary data directory, sends it keys and mouse events as a user
 * would, and checks the day list, the filter, the designs, the tray and the files it leaves on
 * disk. Most tests get their window from shown(), which also forces a paint, because row
 * rectangles and appointment hits are looked up in what was painted. The base fixture stands in
 * for the surroundings: it fixes the date and collects messages, questions, quit codes and
 * performed effects in lists. A test clears such a list just before the step it is about, so that
 * entries from the start-up do not count.
 */
#include "app/contextmenus.h"
#include "app/entryeditorwindow.h"
#include "app/filterbar.h"
#include "app/mainwindow.h"
#include "app/monthstripview.h"
#include "app/notewindow.h"
#include "app/traycontroller.h"
#include "storage/backup.h"

#include "testfiles.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;

namespace {

// Sends a move with the left button held down. The button argument is NoButton because a move is
// caused by no button, while the buttons state carries LeftButton and makes it a drag. sendEvent()
// delivers at once, so the caller can check the result on its next line.
void sendMove(QWidget* w, QPoint pos) {
    QMouseEvent ev(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

} // namespace

class MainWindowTest : public apptest::WindowTest {
protected:
    // The literal dates and weekday names in the tests depend on this day, a Tuesday. Being in
    // December, it also makes a step of one month cross into the next year.
    MainWindowTest() : WindowTest(QDate(2026, 12, 15)) {}

    // Takes the options by value and moves them into the window; the caller owns the result.
    // Exposure is checked with EXPECT because ASSERT returns without a value and cannot be used in
    // a function that returns one.
    std::unique_ptr<MainWindow> shown(StartOptions o) {
        auto w = std::make_unique<MainWindow>(std::move(o));
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // repaint() paints before it returns, whereas update() would only queue a paint. Tests may
        // therefore ask for rowRect() or hits() straight away.
        w->dayList()->viewport()->repaint();
        return w;
    }
    std::unique_ptr<MainWindow> shown() { return shown(options()); }
};

TEST_F(MainWindowTest, FreshDataDirectoryShowsTheDayListWithTodayCurrent) {
    auto w = shown();
    EXPECT_FALSE(w->startFailed());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zeitfalter 6"));
    EXPECT_TRUE(w->newDataDirectory());
    EXPECT_TRUE(messages.contains(QStringLiteral("Herzlich Willkommen im Zeitfalter!")));
    EXPECT_TRUE(w->firstShowDone());
    EXPECT_TRUE(quits.empty());

    DayListInteraction* ia = w->interaction();
    ASSERT_NE(ia, nullptr);
    // The range has 15 days per month on either side of today, plus today itself. A setting of 12
    // months would give 2 * 12 * 15 + 1 = 361 rows.
    const int months = w->settings().Form3.AnzeigeMonate_Value;
    EXPECT_EQ(ia->rowCount(), 2 * months * 15 + 1);
    EXPECT_EQ(ia->currentRow(), ia->range().halfRange);
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), today());
    EXPECT_EQ(ia->markedRows(), std::vector<int>{ia->range().halfRange});
    // The offset counts from one: 1 puts today on the top row, 3 leaves two rows above it
    // (halfRange - 2). The assertion keeps 99 out, as the formula below is not meant for that
    // value.
    const int v = w->settings().Form3.HeuteYOffset_Value;
    ASSERT_NE(v, 99);
    EXPECT_EQ(w->dayList()->topRow(), ia->range().halfRange - (v - 1));
    EXPECT_EQ(w->dayList()->verticalScrollBar()->value(), w->dayList()->topRow());
    EXPECT_GT(w->dayList()->paintCount(), 0);
    EXPECT_EQ(w->todayLabel()->text(), QStringLiteral("   Dienstag, 15.12.2026"));
}

TEST_F(MainWindowTest, OnlyTheShownRowsAreMeasuredAndBuilt) {
    auto w = shown();
    const int rows = w->interaction()->rowCount();
    // The day index holds the days built so far, so its count shows whether anything walked the
    // whole range. Half of the rows is a loose bound on purpose: it does not depend on the height
    // of the window or the font.
    const int built = w->kalender().dayIndex().Count();
    EXPECT_GT(built, 0);
    // The window shows a few dozen rows; the range has hundreds.
    EXPECT_LT(built, rows / 2);
}

TEST_F(MainWindowTest, ShowSequenceRunsItsStepsInOrder) {
    auto w = shown();
    const auto names = w->showSequence().names();
    // Asserted rather than expected, because the fixed indexes below would read past the end of a
    // shorter list. A step added or removed shifts these positions, so count and indexes have to
    // be adapted together. The order matters: categories, then the entry store, then the day list.
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.front(), "designs");
    EXPECT_EQ(names[3], "categories");
    EXPECT_EQ(names[4], "entry store");
    EXPECT_EQ(names[5], "day list");
    EXPECT_EQ(names[9], "automatic backup");
    EXPECT_EQ(names[13], "first show done");
    EXPECT_EQ(names.back(), "migration offer");
    EXPECT_EQ(w->showSequence().lastStep(), "migration offer");
}

TEST_F(MainWindowTest, TheFirstShowPaintsTheRowsFirstAndRunsTheRestAfterTheFrame) {
    StartOptions o = options();
    // With this option show() returns after the step "midnight and alarm timers", and the
    // remaining steps wait for the event loop. The checks on the unfinished state must therefore
    // come before qWaitForWindowExposed(), which processes events and may let those steps run.
    o.deferUntilFirstFrame = true;
    auto w = std::make_unique<MainWindow>(std::move(o));
    w->show();
    // The rows around today are ready; what is not seen in the first frame has not run yet.
    ASSERT_NE(w->interaction(), nullptr);
    EXPECT_EQ(w->interaction()->dateOfRow(w->interaction()->currentRow()), today());
    EXPECT_FALSE(w->firstShowDone());
    EXPECT_EQ(w->showSequence().lastStep(), "midnight and alarm timers");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Polls for at most 200 * 10 ms, about two seconds, and leaves as soon as the last step has
    // run. If it never runs, the loop still ends and the expectations below report it.
    for (int i = 0; i < 200 && w->showSequence().lastStep() != "migration offer"; ++i) QTest::qWait(10);
    EXPECT_GT(w->dayList()->paintCount(), 0);
    EXPECT_TRUE(w->firstShowDone());
    EXPECT_EQ(w->showSequence().lastStep(), "migration offer");
    // A later show runs every step at once.
    w->hide();
    w->show();
    EXPECT_EQ(w->showSequence().lastStep(), "migration offer");
}

TEST_F(MainWindowTest, DownAndUpMoveTheCurrentRow) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    const int start = ia->currentRow();
    QTest::keyClick(w->dayList(), Qt::Key_Down);
    EXPECT_EQ(ia->currentRow(), start + 1);
    // A plain arrow key replaces the marking instead of adding to it, so one row is marked after
    // each move.
    EXPECT_EQ(ia->markedRows(), std::vector<int>{start + 1});
    QTest::keyClick(w->dayList(), Qt::Key_Down);
    QTest::keyClick(w->dayList(), Qt::Key_Up);
    EXPECT_EQ(ia->currentRow(), start + 1);
    QTest::keyClick(w->dayList(), Qt::Key_Up);
    EXPECT_EQ(ia->currentRow(), start);
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), today());
}

TEST_F(MainWindowTest, ShiftDownMarksSeveralRows) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    const int start = ia->currentRow();
    // With Shift the row where the marking began stays in it as the anchor. Two presses from row
    // 180 mark 180, 181 and 182, and the current row is the last of them.
    QTest::keyClick(w->dayList(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(w->dayList(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(ia->currentRow(), start + 2);
    EXPECT_EQ(ia->markedRows(), (std::vector<int>{start, start + 1, start + 2}));
}

TEST_F(MainWindowTest, PageDownKeepsTheCurrentRowVisible) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    // How far a page goes depends on the window height, so the test asks only that the row moved
    // forward and is still on screen. rowRect() returns an empty optional for a row that is not
    // shown.
    for (int i = 0; i < 5; ++i) QTest::keyClick(w->dayList(), Qt::Key_PageDown);
    EXPECT_GT(ia->currentRow(), ia->range().halfRange);
    EXPECT_TRUE(w->dayList()->rowRect(ia->currentRow()).has_value());
    EXPECT_EQ(ia->topRow(), w->dayList()->topRow());
}

TEST_F(MainWindowTest, ScrollingTheListMovesTheTopRowOfTheInteraction) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    const int top = w->dayList()->topRow();
    // The scroll bar counts in rows, not pixels, so 5 more means five rows further. View and
    // interaction each report a top row and the two must agree; the current row stays on today,
    // because scrolling does not select.
    w->dayList()->verticalScrollBar()->setValue(top + 5);
    EXPECT_EQ(w->dayList()->topRow(), top + 5);
    EXPECT_EQ(ia->topRow(), top + 5);
    EXPECT_EQ(ia->currentRow(), ia->range().halfRange);
}

TEST_F(MainWindowTest, RefillKeepsMarkingAndTopRow) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    QTest::keyClick(w->dayList(), Qt::Key_Down);
    // Moves the list away from its start position first. Otherwise a refill that simply went back
    // to today would give the same numbers and pass unnoticed.
    w->dayList()->verticalScrollBar()->setValue(w->dayList()->topRow() + 2);
    const int current = ia->currentRow(), top = ia->topRow();
    w->refillDays();
    EXPECT_EQ(ia->currentRow(), current);
    EXPECT_EQ(ia->topRow(), top);
    EXPECT_EQ(w->dayList()->topRow(), top);
    EXPECT_EQ(ia->markedRows(), std::vector<int>{current});
}

TEST_F(MainWindowTest, PaintingTheFirstRowGrowsTheListAtTheTop) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    QTest::keyClick(w->dayList(), Qt::Key_Home);
    // The date is remembered because the row number of that day is about to change.
    const int firstDate = ia->dateOfRow(0);
    ASSERT_EQ(w->dayList()->topRow(), 0);
    w->dayList()->viewport()->repaint();
    // The list grows some time after the paint, once events are processed, so the test waits for
    // the shift for up to 100 * 20 ms.
    for (int i = 0; i < 100 && ia->range().shift == 0; ++i) QTest::qWait(20);
    // A shift of -50 means fifty days were put in front. The day that was row 0 is now row 50, and
    // both the current row and the top row move along with it; without that the picture would jump
    // by fifty days.
    EXPECT_EQ(ia->range().shift, -50);
    EXPECT_EQ(ia->currentRow(), 50);
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), firstDate);
    EXPECT_EQ(w->dayList()->topRow(), 50);
}

TEST_F(MainWindowTest, DoubleClickOnAnEmptyDayAsksForANewAppointment) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    const int row = ia->currentRow() + 1;
    const auto rect = w->dayList()->rowRect(row);
    ASSERT_TRUE(rect.has_value());
    // Effects of the start-up are dropped, so that firstEffect() finds the one caused by the
    // double click.
    performed.clear();
    QString heading;
    // Has to be set before the double click. It reads the title while the editor is open and then
    // rejects it, so that the modal window is gone again when the checks run.
    w->entryEditorWindow()->setOnShown([&] {
        heading = w->entryEditorWindow()->windowTitle();
        w->entryEditorWindow()->reject();
    });
    QTest::mouseDClick(w->dayList()->viewport(), Qt::LeftButton, {},
                       QPoint(rect->right() - 5, rect->center().y()));
    EXPECT_EQ(heading, QStringLiteral("Neuen Termin anlegen..."));
    const auto* add = test::firstEffect<effect::NewAppointment>(performed);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(wholeDay(add->date), today() + 1);
    EXPECT_EQ(ia->currentRow(), row);
    EXPECT_TRUE(QApplication::activeModalWidget() == nullptr);
}

TEST_F(MainWindowTest, DraggingAnAppointmentToAnotherDayChangesItsDateAndTheStore) {
    auto w = shown();
    Kalender& kal = w->kalender();
    DayListInteraction* ia = w->interaction();
    const int sourceDay = today() + 1;
    TTermin t = kal.newTermin();
    t.Typ = kNormal;
    // A point in time is a day number with the time of day as its fraction: 14:30 is 870 of 1440
    // minutes, about 0.604.
    t.DatumZeit = sourceDay + (14 * 60 + 30) / 1440.0;
    t.Text = QStringLiteral("Zahnarzt");
    kal.append(std::move(t));
    // The appointment is stored and the list refilled before the paint. Painting is what enters
    // its rectangle into the hits, and without that the lookup below would find nothing.
    w->DataHasChanged();
    w->refillDays();
    QWidget* vp = w->dayList()->viewport();
    vp->repaint();

    // Hits are found by day and by the address of the appointment. The calendar must therefore not
    // change between the paint and this lookup, or the address might no longer match.
    const EntryHit* hit = w->dayList()->hits().find(sourceDay, &kal.at(0));
    ASSERT_NE(hit, nullptr) << "the appointment was not painted";
    // Copied, because hit points into the view's own list and the presses below can lead to
    // another paint.
    const TRect r = hit->rect;
    ASSERT_GE(r.left, 0);
    ASSERT_LT(r.left + 20, r.right);
    // Inside the move grip: away from the check zone at the left and the 12 pixels at the right.
    const QPoint grip(r.left + (r.right - r.left) / 3, (r.top + r.bottom) / 2);
    EXPECT_EQ(w->dayList()->rowAt(grip.y()), ia->range().rowOf(sourceDay));

    // The first press makes the day current and selects the entry, the second one starts the move.
    QTest::mousePress(vp, Qt::LeftButton, {}, grip);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, grip);
    EXPECT_EQ(ia->selectedTermin(), 0);
    QTest::mousePress(vp, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(ia->moving());

    const int targetRow = ia->range().rowOf(sourceDay + 2);
    const auto target = w->dayList()->rowRect(targetRow);
    ASSERT_TRUE(target.has_value());
    // The x position stays as it was and only the row changes, so the drop changes the day alone.
    const QPoint drop(grip.x(), target->center().y());
    sendMove(vp, drop);
    EXPECT_EQ(ia->moveTargetRow(), targetRow);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, drop);
    EXPECT_FALSE(ia->moving());

    EXPECT_EQ(wholeDay(kal.at(0).DatumZeit), sourceDay + 2);
    // The time of day has to survive the move. The tolerance of 1e-6 days is less than a tenth of
    // a second and allows for rounding when day and fraction are added.
    EXPECT_NEAR(timeFraction(kal.at(0).DatumZeit), (14 * 60 + 30) / 1440.0, 1e-6);
    EXPECT_TRUE(test::hasEffect<effect::DataChanged>(performed));

    // Reads the file into a fresh calendar through a second store. This shows that the drop itself
    // saved the change, not just that the memory of the window is right.
    Kalender onDisk;
    TerminStore reread(w->paths().data);
    ASSERT_TRUE(reread.TermineLaden(onDisk));
    ASSERT_EQ(onDisk.count(), 1);
    EXPECT_EQ(wholeDay(onDisk.at(0).DatumZeit), sourceDay + 2);
    EXPECT_EQ(onDisk.at(0).Text, QStringLiteral("Zahnarzt"));
}

TEST_F(MainWindowTest, NoDesignFileEndsTheProgram) {
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // settings.def is the only file in this program folder, so the show sequence gets as far as
    // its first step, "designs", and stops there.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/settings.def"),
                            program.path() + QStringLiteral("/settings.def")));
    // Built directly instead of through shown(), which would expect the window to be exposed and
    // would use its day list. The program is asked to quit once, with code 1.
    auto w = std::make_unique<MainWindow>(options(program.path()));
    w->show();
    EXPECT_TRUE(messages.contains(QStringLiteral("Fehler: Keine Design-Datei (*.des) gefunden.")));
    EXPECT_EQ(quits, std::vector<int>{1});
    EXPECT_EQ(w->showSequence().lastStep(), "designs");
    EXPECT_FALSE(w->firstShowDone());
}

TEST_F(MainWindowTest, DamagedSettingsAreCopiedBeforeTheWindowOffersTheBackupOrTakesTheDefaults) {
    // The first window is there only to write a settings file with valid content. It is destroyed
    // at once, so that nothing of it can write to the file after the damage is done.
    shown().reset();
    const QString settings = dataDir() + QStringLiteral("/settings41.ini");
    QDir().mkpath(dataDir() + QStringLiteral("/Sicherungen"));
    // The backup carries the name of yesterday's automatic one and gives the window something to
    // offer.
    ASSERT_TRUE(createBackup(dataDir(), dataDir() + QStringLiteral("/Sicherungen/") +
                                            autoBackupFileName(clock.today().addDays(-1)))
                    .ok());
    QByteArray damaged = test::readFile(settings);
    ASSERT_TRUE(damaged.contains("[Form3]\r\n"));
    // Renaming the section leaves a readable file in which [Form3] is missing. The assertion above
    // makes sure that the replacement really changes something.
    damaged.replace("[Form3]\r\n", "[Form3_alt]\r\n");
    test::writeFile(settings, damaged);
    questions.clear();
    // "No" to the offered backup, so the window goes on with the defaults and overwrites the file.
    // The damaged bytes must then still exist in exactly one copy.
    answer = false;
    auto w = shown();
    EXPECT_FALSE(w->startFailed());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("Ohje, es gab leider einen Fehler")));
    EXPECT_NE(test::readFile(settings), damaged); // the defaults, as before
    const QStringList copies =
        QDir(dataDir()).entryList({QStringLiteral("settings41.ini.defekt-*")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(test::readFile(dataDir() + u'/' + copies[0]), damaged);
}

TEST_F(MainWindowTest, ProgramQuitsAfterTheFirstPaint) {
    QProcess p;
    // The program runs as a process of its own and needs no display. Its data and configuration
    // paths point into the temporary directory, and the program folder variable is removed so that
    // a value set on the developer's machine has no influence.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.path() + QStringLiteral("/xdg"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.path() + QStringLiteral("/config"));
    env.remove(QStringLiteral("ZEITFALTER_PROGRAM_DIR"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZF_APP_PATH),
            {QStringLiteral("--data"), dataDir(), QStringLiteral("--quit-after-first-paint")});
    ASSERT_TRUE(p.waitForFinished(60000)) << p.readAllStandardError().toStdString();
    // Checked before the exit code, which has no meaning when the process crashed. The output of
    // the error channel is added to a failure, as the test sees nothing else of the process.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/settings41.ini")));
}

TEST_F(MainWindowTest, TwoInstancesKeepEachOthersEntries) {
    // A program folder that allows several instances.
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    for (const QString& f : QDir(QStringLiteral(ZF_SHIPPED_DATA_DIR)).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/") + f, program.filePath(f)));
    // An empty file is enough: the test writes nothing into it, so its name alone makes the
    // difference.
    QFile marker(program.filePath(QStringLiteral("allowMPS.yes")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    // Both windows load the store before either of them saves. That leaves the second with an
    // outdated state, which is the case this test needs.
    auto first = shown(options(program.path()));
    auto second = shown(options(program.path()));
    TTermin a = first->kalender().newTermin();
    a.DatumZeit = today();
    a.Text = QStringLiteral("vom ersten");
    first->kalender().append(a);
    first->DataHasChanged();
    // The number of messages is kept to show that the second save merges quietly, without a word
    // to the user.
    const qsizetype before = messages.size();

    // The second still holds the store as it was before the first saved: its save takes the first's
    // entry in and keeps its own.
    TTermin b = second->kalender().newTermin();
    b.DatumZeit = today();
    b.Text = QStringLiteral("vom zweiten");
    second->kalender().append(b);
    second->DataHasChanged();
    EXPECT_EQ(messages.size(), before);
    Kalender onDisk;
    TerminStore store(dataDir());
    ASSERT_TRUE(store.TermineLaden(onDisk).ok());
    ASSERT_EQ(onDisk.count(), 2);
    QStringList texts = {onDisk.at(0).Text, onDisk.at(1).Text};
    // Sorted, because the order in which the merged entries are stored is not part of what is
    // tested.
    texts.sort();
    EXPECT_EQ(texts, QStringList({QStringLiteral("vom ersten"), QStringLiteral("vom zweiten")}));
    // The entry of the first instance has arrived in the memory of the second as well, not only in
    // the file.
    EXPECT_EQ(second->kalender().count(), 2);
}

namespace {

// A program folder of our own, so that tests may add and change design files.
QString copyProgramDir(const QString& to) {
    // Returns the folder it was given, so that the call fits straight into options().
    // QFile::copy() does not overwrite, so a file already at the target keeps its content.
    QDir().mkpath(to);
    const QDir from(QStringLiteral(ZF_SHIPPED_DATA_DIR));
    for (const QString& f : from.entryList(QDir::Files)) QFile::copy(from.filePath(f), to + u'/' + f);
    return to;
}

} // namespace

TEST_F(MainWindowTest, DesignBoxListsTheDesignsAndF2ChoosesTheNextCyclically) {
    auto w = shown(options(copyProgramDir(tmp.path() + QStringLiteral("/prog"))));
    QComboBox* box = w->designBox();
    // With a single design the next one would be the same again, and the cycle would prove
    // nothing.
    ASSERT_GE(box->count(), 2);
    EXPECT_EQ(box->currentText(), w->settings().Form1.CBDesign_Hint);
    const int n = box->count();
    const int start = box->currentIndex();
    w->dayList()->setFocus();
    // Runs once round the whole list. With three designs and start 1 the indexes are 2, 0 and 1,
    // so the wrap at the end and the return to the start are both covered.
    for (int i = 1; i <= n; ++i) {
        QTest::keyClick(w->dayList(), Qt::Key_F2);
        EXPECT_EQ(box->currentIndex(), (start + i) % n);
        EXPECT_EQ(w->settings().Form1.CBDesign_Hint, box->currentText());
    }
    // The change rebuilt the Days under the new design and refilled the list.
    EXPECT_EQ(w->interaction()->dateOfRow(w->interaction()->currentRow()), today());
}

TEST_F(MainWindowTest, ChoosingADesignLoadsItIntoTheMainDesign) {
    const QString prog = copyProgramDir(tmp.path() + QStringLiteral("/prog"));
    auto w = shown(options(prog));
    QComboBox* box = w->designBox();
    const int kompakt = box->findText(QStringLiteral("Kompakt"));
    const int standard = box->findText(QStringLiteral("Standard"));
    ASSERT_GE(kompakt, 0);
    ASSERT_GE(standard, 0);
    box->setCurrentIndex(standard);
    // Called directly, as setCurrentIndex() from code does not emit activated() the way a choice
    // by the user does.
    w->designChosen(standard);
    // A copy, because choosing the other design below replaces the content of haupt.
    const GesamtDesign standardDesign = w->designs().haupt;
    box->setCurrentIndex(kompakt);
    w->designChosen(kompakt);
    EXPECT_EQ(w->settings().Form1.CBDesign_Hint, QStringLiteral("Kompakt"));
    EXPECT_FALSE(w->designs().haupt == standardDesign);
}

TEST_F(MainWindowTest, PeriodicReloadPicksUpAnEditedDesignAndKeepsTheOldOneWhenBroken) {
    const QString prog = copyProgramDir(tmp.path() + QStringLiteral("/prog"));
    auto w = shown(options(prog));
    EXPECT_FALSE(w->designRefreshTimer().isActive());
    // The action works as a switch: the first trigger starts the timer, the second one at the end
    // of the test stops it.
    w->designReloadAction()->trigger();
    EXPECT_TRUE(w->designRefreshTimer().isActive());
    EXPECT_EQ(w->designRefreshTimer().interval(), 3000);

    const QString name = w->settings().Form1.CBDesign_Hint;
    const GesamtDesign before = w->designs().haupt;
    QFile f(prog + u'/' + name + QStringLiteral(".des"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ broken");
    f.close();
    messages.clear();
    // Fires the timer by hand instead of waiting three seconds. timeout() takes a private
    // parameter, which the empty braces fill in.
    emit w->designRefreshTimer().timeout({});
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(w->designs().haupt == before);
    // The same broken file is not reported again at every tick.
    emit w->designRefreshTimer().timeout({});
    EXPECT_EQ(messages.size(), 1);

    w->designReloadAction()->trigger();
    EXPECT_FALSE(w->designRefreshTimer().isActive());
}

TEST_F(MainWindowTest, MainKeysWorkWhateverControlHasTheFocus) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    // Moves two days away from today, so that F5 has a visible effect.
    QTest::keyClick(w->dayList(), Qt::Key_Down);
    QTest::keyClick(w->dayList(), Qt::Key_Down);
    ASSERT_EQ(ia->dateOfRow(ia->currentRow()), today() + 2);
    // F5 sent to the design box still reaches the main window first: Today.
    QTest::keyClick(w->designBox(), Qt::Key_F5);
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), today());
    // A key the main window leaves reaches the list once, not once more for each parent.
    QTest::keyClick(w->dayList(), Qt::Key_Down);
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), today() + 1);
}

TEST_F(MainWindowTest, F6OpensTheDataDirectoryOrSaysItIsMissing) {
    auto w = shown();
    // With the folder gone F6 takes the path with the message, and the test opens no file manager.
    // The full path differs in each run, so only the fixed parts of the text are compared.
    QDir(dataDir()).removeRecursively();
    messages.clear();
    QTest::keyClick(w->dayList(), Qt::Key_F6);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Der Ordner [")));
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("] wurde nicht gefunden.")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("daten")));
}

TEST_F(MainWindowTest, MouseAtTheChosenEdgeRestoresTheHiddenWindow) {
    auto o = options();
    auto w = shown(std::move(o));
    // Changed in the running window before it goes to the tray, since hiding it is what starts the
    // timer.
    w->settings().Form3.DoMouseRestore_Checked = true;
    w->settings().Form3.welcherRand_ItemIndex = 1; // right
    w->tray().hideToTray();
    EXPECT_TRUE(w->tray().mouseRestoreTimer().isActive());
    EXPECT_TRUE(w->tray().runState().hiddenInTray());
    // Each tick gets the pointer position and the screen size as arguments, so no real pointer has
    // to move. On a screen 1280 wide, x = 640 is in the middle and does nothing, while 1279 is the
    // last column at the right and brings the window back.
    w->tray().mouseRestoreTick(QPoint(640, 400), QSize(1280, 800));
    EXPECT_TRUE(w->tray().runState().hiddenInTray());
    w->tray().mouseRestoreTick(QPoint(1279, 400), QSize(1280, 800));
    EXPECT_FALSE(w->tray().runState().hiddenInTray());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->tray().mouseRestoreTimer().isActive());
}

namespace {

// Returns the first action whose text equals the caption exactly, repeated spaces included, or
// null if there is none. Callers have to be ready for null.
QAction* actionCalled(QMenu& m, const QString& caption) {
    for (QAction* a : m.actions())
        if (a->text() == caption) return a;
    return nullptr;
}

} // namespace

TEST_F(MainWindowTest, RightClickOnADayOpensTheDayMenuAndRunsTheChosenItem) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    const int row = ia->currentRow() + 2;
    const auto rect = w->dayList()->rowRect(row);
    ASSERT_TRUE(rect.has_value());
    QStringList seen;
    // Starts as true, so the test also fails when the menu has no such item, not only when the
    // item is enabled.
    bool sortEnabled = true;
    // The picker takes the place of the user: it gets the finished menu and returns the action to
    // run. It looks at the items on the way, as this is the moment when the menu is there.
    w->dayMenuWidget().setPicker([&](QMenu& m) {
        for (QAction* a : m.actions())
            if (!a->isSeparator()) seen << a->text();
        if (QAction* s = actionCalled(m, QStringLiteral("Termine sortieren"))) sortEnabled = s->isEnabled();
        return actionCalled(m, QStringLiteral("TagesNotiz erstellen/ändern    (Strg.+Leertaste)"));
    });
    performed.clear();
    bool noteShown = false;
    w->noteWindow()->setOnShown([&] {
        noteShown = true;
        w->noteWindow()->reject();
    });
    const QPoint p(rect->right() - 5, rect->center().y());
    // The left click first makes the day current, then the right click opens its menu. The note
    // must be for this day, two after today.
    QTest::mousePress(w->dayList()->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(w->dayList()->viewport(), Qt::LeftButton, {}, p);
    QTest::mousePress(w->dayList()->viewport(), Qt::RightButton, {}, p);
    QTest::mouseRelease(w->dayList()->viewport(), Qt::RightButton, {}, p);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.front(), QStringLiteral("Neuer Termin"));
    EXPECT_FALSE(sortEnabled);
    const auto* note = test::firstEffect<effect::OpenDayNote>(performed);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(wholeDay(note->date), today() + 2);
    EXPECT_TRUE(noteShown);
}

TEST_F(MainWindowTest, DatePanelStepsTheMonthAndTheMonthMenuJumps) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    // 15.12.2026, left on the month part: 15.01.2027.
    QTest::mouseClick(w->datePanel(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), static_cast<int>(toDouble(QDate(2027, 1, 15))));
    // The right button steps back what the left one stepped forward, here across the turn of the
    // year.
    QTest::mouseClick(w->datePanel(), Qt::RightButton, {}, QPoint(10, 5));
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), today());

    // The month menu of the "Gehe zu..." button's right click: today's month is checked; choosing the next
    // month jumps to its first day.
    QString checked;
    // Notes the checked month and returns the action after it. If the checked one were last, the
    // picker would return null and choose nothing. Here December is followed by another entry, so
    // the menu reaches into the next year.
    w->monthMenu().setPicker([&](QMenu& m) -> QAction* {
        QAction* next = nullptr;
        const auto acts = m.actions();
        for (int i = 0; i < acts.size(); ++i)
            if (acts[i]->isChecked()) {
                checked = acts[i]->text();
                if (i + 1 < acts.size()) next = acts[i + 1];
            }
        return next;
    });
    // Emits the signal a right click on the button would cause, and with it opens the menu.
    emit w->goToButton()->customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(checked, QStringLiteral("Dezember"));
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), static_cast<int>(toDouble(QDate(2027, 1, 1))));
}

TEST_F(MainWindowTest, CaretKeySwitchesEveryToggleOffAndOnAgain) {
    auto w = shown();
    ASSERT_TRUE(w->filter().ShowN && w->filter().ShowR && w->filter().ShowM);
    QTest::keyClick(w->dayList(), Qt::Key_AsciiCircum);
    // One press switches off all eight toggles, whatever their state was, and the next brings them
    // back. The style sheet of the top bar changes its colour along with them.
    EXPECT_FALSE(w->filter().ShowN || w->filter().ShowR || w->filter().ShowG || w->filter().ShowB ||
                 w->filter().ShowY || w->filter().ShowST || w->filter().ShowJ || w->filter().ShowM);
    EXPECT_TRUE(w->topBar()->styleSheet().contains(QStringLiteral("#febf7a")));
    // The tool bar follows the keys.
    EXPECT_FALSE(w->filterBar()->button(ShowToggle::R)->isChecked());
    QTest::keyClick(w->dayList(), Qt::Key_AsciiCircum);
    EXPECT_TRUE(w->filter().ShowN && w->filter().ShowR && w->filter().ShowM);
    EXPECT_TRUE(w->topBar()->styleSheet().contains(QStringLiteral("#77a2e1")));
    // Ctrl+2 toggles category 2 alone.
    QTest::keyClick(w->dayList(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_FALSE(w->filter().ShowG);
    EXPECT_TRUE(w->filter().ShowR);
}

TEST_F(MainWindowTest, FilterTogglesAreStoredWhenTheWindowCloses) {
    {
        // The inner block destroys the first window before the second one loads the same data
        // directory. The toggle has to come back from the stored settings, both in the filter and
        // on its button.
        auto w = shown();
        QTest::keyClick(w->dayList(), Qt::Key_3, Qt::ControlModifier);
        ASSERT_FALSE(w->filter().ShowB);
        w->close();
    }
    auto w = shown();
    EXPECT_FALSE(w->filter().ShowB);
    EXPECT_FALSE(w->filterBar()->button(ShowToggle::B)->isChecked());
}

TEST_F(MainWindowTest, AClickOnTheMonthStripShowsThatMonth) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    MonthStripView* strip = w->monthStrip();
    EXPECT_EQ(strip->highlighted(), 12);
    // The twelve months share the height of the strip. With h = 480 a slot is 40 high, and the
    // click lands at 80 + 20 = 100, the middle of the third slot, March.
    const int h = strip->height();
    // The slot of March in the year of the current row.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(8, h * 2 / 12 + h / 24));
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), static_cast<int>(toDouble(QDate(2026, 3, 1))));
    EXPECT_EQ(strip->highlighted(), 3);
}

TEST_F(MainWindowTest, CtrlF7BacksTheDataUpIntoTheChosenArchive) {
    auto o = options();
    QString proposed;
    const QString target = tmp.path() + QStringLiteral("/sicherung");
    // Replaces the file dialog: it keeps the proposed name and returns a path without an
    // extension. The program adds ".ZIP" itself, which the check on the file relies on.
    o.chooseBackupFile = [&](const QString& p) {
        proposed = p;
        return target;
    };
    auto w = shown(std::move(o));
    messages.clear();
    QTest::keyClick(w->dayList(), Qt::Key_F7, Qt::ControlModifier);
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) << proposed.toStdString();
    // size() is 0 for a missing file, so this covers both that the archive exists and that it has
    // content.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral(".ZIP")).size() > 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Die Daten und Einstellungen wurden gesichert!")});
}

TEST_F(MainWindowTest, TodayButtonAndTodayLabelGoToToday) {
    auto w = shown();
    DayListInteraction* ia = w->interaction();
    EXPECT_EQ(w->todayButton()->text(), QStringLiteral(" Heute"));
    EXPECT_EQ(w->todayButton()->toolTip(),
              QStringLiteral("Markiert den heutigen Tag und scrollt im Kalender dorthin. [F5]"));
    const int todayRow = ia->currentRow();
    ASSERT_EQ(ia->dateOfRow(todayRow), today());
    // The casts give both widgets one type, which the braced list needs. Each pass first pages
    // away from today, so the second widget cannot pass on the work of the first.
    for (QWidget* target :
         {static_cast<QWidget*>(w->todayLabel()), static_cast<QWidget*>(w->todayButton())}) {
        for (int i = 0; i < 3; ++i) QTest::keyClick(w->dayList(), Qt::Key_PageDown);
        ASSERT_NE(ia->dateOfRow(ia->currentRow()), today());
        QTest::mouseClick(target, Qt::LeftButton);
        EXPECT_EQ(ia->dateOfRow(ia->currentRow()), today()) << target->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, CustomColoursPickedInThisRunSurviveAnotherShow) {
    auto w = shown();
    // Changed in memory only, not yet in Farben.ini. A show sequence that read the colours again
    // would lose it; closing the window is what writes it to the file.
    w->entryEditorWindow()->customColours().colors[0] = 0x123456;
    // Back from the tray: the show sequence runs again.
    w->tray().hideToTray();
    w->tray().restoreFromTray();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->entryEditorWindow()->customColours().colors[0], 0x123456u);
    w->close();
    QFile f(dataDir() + QStringLiteral("/Farben.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("ColorA=123456")) << "Farben.ini";
}

TEST_F(MainWindowTest, DatePanelSitsAtThePagesRightEdgeWithItsZonesUnderItsText) {
    auto w = shown();
    DatePanel* panel = w->datePanel();
    // Takes the right edge of the panel in the coordinates of the pages, so the two can be
    // compared although the panel may sit deeper in the layout. Four pixels of margin are allowed.
    const QPoint right = panel->mapTo(w->pages(), QPoint(panel->width(), 0));
    EXPECT_LE(std::abs(w->pages()->width() - right.x()), 4) << right.x() << " of " << w->pages()->width();
    DayListInteraction* ia = w->interaction();
    // The month part of "15.12±2026±" is left of the middle, the year part right of it.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2 - 20, panel->height() / 2));
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), static_cast<int>(toDouble(QDate(2027, 1, 15))));
    // Builds on the click before: the month part led to 15.01.2027, and the year part now leads
    // from there to 15.01.2028.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() / 2 + 20, panel->height() / 2));
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), static_cast<int>(toDouble(QDate(2028, 1, 15))));
}
