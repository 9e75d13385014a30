// A new user's first minutes, through the real windows: the hint of the to-do pad says Ctrl+Enter, type
// "20Party", Ctrl+Enter.
#include "app/entryeditorwindow.h"
#include "app/mainwindow.h"
#include "app/notewindow.h"
#include "app/taskpanel.h"
#include "app/todopad.h"

#include "storage/store.h"
#include "window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zf;

// Works through the real windows on a fixed day and judges the result mainly by what reached the
// disk. The editor and note windows are operated from a callback given to setOnShown, which has to
// be registered before the key or click that opens the window: the callback has already run when
// that call returns, so the checks can follow directly.
class FirstDayTest : public apptest::WindowTest {
protected:
    // The day is fixed because expectations depend on it, such as the note file named
    // 2026-12-15.txt.
    FirstDayTest() : WindowTest(QDate(2026, 12, 15)) {}

    // Gives the day list the focus and paints it at once, since clicks and hit tests depend on
    // positions that painting works out.
    std::unique_ptr<MainWindow> shown() {
        auto w = std::make_unique<MainWindow>(options());
        w->show();
        // An EXPECT, as an ASSERT needs a function that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        w->dayList()->setFocus();
        w->dayList()->viewport()->repaint();
        return w;
    }

    // What is in termine.dat now, read as the next start would.
    std::vector<TTermin> stored() {
        // A new Kalender filled from the data folder, so a change that exists only in the window's
        // memory does not show up here. Deleted entries are included with their del flag set,
        // which the deletion test relies on.
        Kalender kal(clock);
        TerminStore store(dataDir());
        EXPECT_TRUE(store.TermineLaden(kal));
        std::vector<TTermin> out;
        for (int i = 0; i < kal.count(); ++i) out.push_back(kal.at(i));
        return out;
    }
};

TEST_F(FirstDayTest, CtrlEnterTwentyPartyCtrlEnterMakesAnAppointmentTonight) {
    auto w = shown();
    ASSERT_FALSE(w->startFailed());
    DayListInteraction* ia = w->interaction();
    ASSERT_EQ(ia->dateOfRow(ia->currentRow()), today());
    // The to-do pad greets with the hint.
    EXPECT_TRUE(w->todoPad()->text().contains(QStringLiteral("20Party")));

    QString focusName;
    // The callback stores the name of the focused field for the check after the key click. An
    // ASSERT in it leaves only the lambda, not the test.
    w->entryEditorWindow()->setOnShown([&] {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        focusName = f->objectName();
        QTest::keyClicks(f, QStringLiteral("20Party"));
        // Asks for the focused widget again instead of using f, because typing the text may have
        // moved the focus on to another field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(w->dayList(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(focusName, QStringLiteral("t_time"));
    EXPECT_FALSE(w->entryEditorWindow()->isVisible());

    const auto entries = stored();
    ASSERT_EQ(entries.size(), 1u);
    const TTermin& t = entries[0];
    EXPECT_EQ(t.Typ, kNormal);
    EXPECT_EQ(t.Text, QStringLiteral("Party"));
    // DatumZeit is a day number plus the fraction of the day that has passed. 20:00 is 20/24,
    // about 0.833, so day and time are taken apart before comparing.
    EXPECT_EQ(wholeDay(t.DatumZeit), today());
    const TimeOfDay hm = decodeTime(t.DatumZeit);
    EXPECT_EQ(hm.hour, 20);
    EXPECT_EQ(hm.minute, 0);

    // The day row shows it: painting placed the entry in today's row.
    w->dayList()->viewport()->repaint();
    // The hits are filled by painting, so the repaint has to come first. The day's termine holds
    // the entry's index in the calendar, and the hit is looked up by day and index.
    TTag* day = w->kalender().getDay(today());
    ASSERT_EQ(day->termine.size(), 1u);
    const EntryHit* hit = w->dayList()->hits().find(today(), day->termine[0]);
    ASSERT_NE(hit, nullptr);
    const TRect& r = hit->rect;
    EXPECT_GT(r.right - r.left, 0);
    const auto row = w->dayList()->rowRect(ia->currentRow());
    ASSERT_TRUE(row.has_value());
    EXPECT_GE(r.top, row->top());
    // The extra pixel lets the hit's lower edge lie just past the last line of the row.
    EXPECT_LE(r.bottom, row->bottom() + 1);
}

TEST_F(FirstDayTest, EnterEditsTheSelectedEntryAndDeleteAsksBeforeDeleting) {
    auto w = shown();
    w->entryEditorWindow()->setOnShown([&] {
        // Four digits are read as hours and minutes: 0930Zahnarzt becomes 9:30 with the text
        // Zahnarzt, while 20Party above gave just the hour.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0930Zahnarzt"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(w->dayList(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(stored().size(), 1u);

    // Right selects it, Enter opens it; the text is changed.
    QTest::keyClick(w->dayList(), Qt::Key_Right);
    // Takes the place of the callback used for creating the entry, which would otherwise type the
    // old text into the editor again.
    w->entryEditorWindow()->setOnShown([&] {
        auto* text = w->entryEditorWindow()->findChild<QLineEdit*>(QStringLiteral("t_text"));
        ASSERT_NE(text, nullptr);
        text->setText(QStringLiteral("Zahnarzt Dr. Roth"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(w->dayList(), Qt::Key_Return);
    auto entries = stored();
    // Still one entry, so the edit replaced the stored one and did not add a second.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Text, QStringLiteral("Zahnarzt Dr. Roth"));
    EXPECT_EQ(decodeTime(entries[0].DatumZeit).hour, 9);

    // Delete, answered No: nothing changes; answered Yes: the entry is deleted.
    deleteAnswer = DeleteChoice::Nein;
    // The answer has to be set before the key, because the question is asked and answered while
    // the key is being handled.
    QTest::keyClick(w->dayList(), Qt::Key_Delete);
    ASSERT_EQ(deleteQuestions.size(), 1);
    EXPECT_EQ(deleteQuestions[0],
              QStringLiteral("Wollen Sie den Termin \"Zahnarzt Dr. Roth\" wirklich löschen?"));
    EXPECT_FALSE(stored()[0].del);
    deleteAnswer = DeleteChoice::Ja;
    QTest::keyClick(w->dayList(), Qt::Key_Delete);
    // Deletion keeps the entry in the file and sets del, so it can still be read at index 0; only
    // the day's list in the calendar loses it.
    EXPECT_TRUE(stored()[0].del);
    EXPECT_TRUE(w->kalender().getDay(today())->termine.empty());
}

TEST_F(FirstDayTest, ShiftInsertMakesATaskThatTheTaskListShows) {
    auto w = shown();
    w->entryEditorWindow()->setOnShown([&] {
        // The a_text field belongs to tasks and t_text to appointments, so finding it is not
        // enough: the stored type is checked below as well.
        auto* text = w->entryEditorWindow()->findChild<QLineEdit*>(QStringLiteral("a_text"));
        ASSERT_NE(text, nullptr);
        text->setText(QStringLiteral("Steuererklärung"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(w->dayList(), Qt::Key_Insert, Qt::ShiftModifier);
    const auto entries = stored();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Typ, kAufgabe);
    EXPECT_EQ(entries[0].Text, QStringLiteral("Steuererklärung"));
    // The result lists the done tasks first and the open ones second; swapping the two names would
    // still compile.
    const auto [done, open] =
        buildTaskLists(w->kalender(), w->filter(), w->taskPanel()->chooser().text(), false);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(w->kalender().at(open[0]).Text, QStringLiteral("Steuererklärung"));
}

TEST_F(FirstDayTest, CtrlSpaceWritesADayNoteAndTheRowGetsItsSymbol) {
    auto w = shown();
    w->noteWindow()->setOnShown([&] {
        QTest::keyClicks(w->noteWindow()->memo(), QStringLiteral("Geschenk besorgen"));
        QTest::mouseClick(w->noteWindow()->okButton(), Qt::LeftButton);
    });
    QTest::keyClick(w->dayList(), Qt::Key_Space, Qt::ControlModifier);
    // The note is a text file of its own, named after the day, and not an entry in the calendar.
    QFile f(dataDir() + QStringLiteral("/2026-12-15.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("Geschenk besorgen")));
    EXPECT_TRUE(w->kalender().getDay(today())->notizfileavailable);
}

TEST_F(FirstDayTest, TheDoneBoxChoiceOfTheEditorIsRememberedAcrossStarts) {
    {
        // The inner block closes and destroys the first window before the second one starts on the
        // same data folder, so the choice can only come back from what was stored.
        auto w = shown();
        w->entryEditorWindow()->setOnShown([&] {
            // Ctrl+Space ticks the done box without leaving the time field, so the typing that
            // follows still begins with the hour.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("08Joggen"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        });
        QTest::keyClick(w->dayList(), Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::processEvents();
        ASSERT_EQ(stored().size(), 1u);
        EXPECT_TRUE(stored()[0].checkable);
        w->close();
    }
    auto w = shown();
    EXPECT_EQ(w->settings().TerminForm.t_checkable_Tag, 1);
    // Starts as false, so the test also fails if the editor never opens and the callback does not
    // run.
    bool checkable = false;
    w->entryEditorWindow()->setOnShown([&] {
        auto* box = w->entryEditorWindow()->findChild<QCheckBox*>(QStringLiteral("t_checkable"));
        ASSERT_NE(box, nullptr);
        checkable = box->isChecked();
        // Cancels the second editor; only its preset box is of interest.
        w->entryEditorWindow()->reject();
    });
    QTest::keyClick(w->dayList(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(checkable);
}

TEST_F(FirstDayTest, ATaskIsTickedByItsBoxAndEditedByADoubleClickInTheTaskList) {
    auto w = shown();
    w->entryEditorWindow()->setOnShown([&] {
        auto* text = w->entryEditorWindow()->findChild<QLineEdit*>(QStringLiteral("a_text"));
        ASSERT_NE(text, nullptr);
        text->setText(QStringLiteral("Milch"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::mouseClick(w->taskPanel()->newButton(), Qt::LeftButton);
    ASSERT_EQ(stored().size(), 1u);
    TaskListView* open = w->taskPanel()->openList();
    const auto item = open->itemRect(0);
    ASSERT_TRUE(item.has_value());

    QString title;
    w->entryEditorWindow()->setOnShown([&] {
        // The title is kept to prove that the double click opened the existing task for editing
        // and not the form for a new one.
        title = w->entryEditorWindow()->windowTitle();
        auto* text = w->entryEditorWindow()->findChild<QLineEdit*>(QStringLiteral("a_text"));
        text->setText(QStringLiteral("Hafermilch"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::mouseDClick(open->viewport(), Qt::LeftButton, {}, QPoint(item->center().x(), item->center().y()));
    EXPECT_EQ(title, QStringLiteral("Aufgabe ändern..."));
    EXPECT_EQ(stored()[0].Text, QStringLiteral("Hafermilch"));

    // The box at the left edge ticks it; it moves to the done list and the store knows.
    const auto again = open->itemRect(0);
    ASSERT_TRUE(again.has_value());
    // Eight pixels from the left edge lies on the tick box. The rectangle was fetched again after
    // the edit, as the list may have been rebuilt.
    QTest::mouseClick(open->viewport(), Qt::LeftButton, {}, QPoint(again->left() + 8, again->center().y()));
    EXPECT_TRUE(stored()[0].checked);
    EXPECT_EQ(w->taskPanel()->model().count(TaskList::Open), 0);
    EXPECT_EQ(w->taskPanel()->model().count(TaskList::Done), 1);
}

TEST_F(FirstDayTest, CtrlEnterDuringAKeyboardMoveEndsTheMoveWithoutMoving) {
    auto w = shown();
    w->entryEditorWindow()->setOnShown([&] {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10Arzt"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(w->dayList(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(w->dayList(), Qt::Key_Right);
    // Starts moving the selected entry by keyboard. Right has to come first, as it selects the
    // entry to be moved.
    QTest::keyClick(w->dayList(), Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(w->interaction()->moving());
    w->entryEditorWindow()->setOnShown([&] { w->entryEditorWindow()->reject(); });
    // The key opens the editor, which is cancelled at once. The move must be given up by then, and
    // the stored entry must still lie on today.
    QTest::keyClick(w->dayList(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(w->interaction()->moving());
    const auto entries = stored();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(wholeDay(entries[0].DatumZeit), today());
}

TEST_F(FirstDayTest, HidingACategoryHidesItsTasksFromTheTaskList) {
    auto w = shown();
    w->entryEditorWindow()->setOnShown([&] {
        auto* text = w->entryEditorWindow()->findChild<QLineEdit*>(QStringLiteral("a_text"));
        ASSERT_NE(text, nullptr);
        text->setText(QStringLiteral("Rechnung"));
        // Category 2 by its key in the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(w->dayList(), Qt::Key_Insert, Qt::ShiftModifier);
    ASSERT_EQ(stored().size(), 1u);
    ASSERT_EQ(stored()[0].k, 2);
    EXPECT_EQ(w->taskPanel()->model().count(TaskList::Open), 1);
    QTest::keyClick(w->dayList(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w->taskPanel()->model().count(TaskList::Open), 0);
    // The second press brings the task back, so hiding had only filtered it out of the list.
    QTest::keyClick(w->dayList(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w->taskPanel()->model().count(TaskList::Open), 1);
}
