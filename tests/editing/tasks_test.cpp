/*
 * Checks how the task lists pick, order, tick and draw calendar entries, and how the entry editor
 * is started from them. Most tests share a fixture in which the model works on the test's own
 * calendar, settings and filter, so a test can change those directly and see the result after the
 * next rebuild. The usual order is to add entries, choose a view, send a pointer action or
 * command, and then compare the texts in the open and done lists. Actions report what has to
 * follow through effect flags, which the tests read in place of a window. The geometry and panel
 * height tests at the end need no fixture and call free functions with fixed numbers.
 */
#include "core/kalender.h"
#include "display/farben.h"
#include "editing/tasks.h"
#include "support/dates.h"
#include "support/entries.h"
#include "support/gui.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;

namespace {

using zf::test::day;
using zf::test::ensureGuiApp;
using zf::test::pixel;

class Tasks : public ::testing::Test {
protected:
    Tasks() : clock(test::noon(2024, 6, 15)), kal(clock), model(kal, settings, filter) {}

    // Rev starts at 5 so that a test can see a tick set it back to 0. The clock moves on after the
    // entry is added, which keeps the change times of successive entries apart. Tests hold the
    // returned reference while adding more entries, so they rely on the calendar not moving
    // existing ones.
    TTermin& task(const QString& text, double due, const QString& liste = {}, bool checked = false) {
        TTermin& t = test::addTask(kal, text, due, liste, checked);
        t.Rev = 5;
        later();
        return t;
    }
    // Each appointment falls on 20 June 2024, the day that later tests ask the calendar for. Rev
    // is left as it was created here, unlike in task().
    TTermin& appointment(const QString& text, bool checkable, bool checked = false) {
        TTermin& t = test::addEntry(kal, kNormal, day(2024, 6, 20), text);
        t.checkable = checkable;
        t.checked = checked;
        later();
        return t;
    }
    void later() { clock.set(clock.nowUtc().addSecs(60)); }

    // Dereferences each entry without a null check, so it must not be called once entries have
    // been removed from the calendar and the lists still hold their items.
    QStringList texts(TaskList l) {
        QStringList out;
        for (int i = 0; i < model.count(l); ++i) out << model.entryOf(l, i)->Text;
        return out;
    }
    // Refills the chooser first, because a list name is offered only after a task carrying it
    // exists. The position is looked up by text, so tests don't depend on the sort order. A failed
    // ASSERT leaves just this helper, and the calling test carries on.
    void choose(const QString& text) {
        model.fillTaskChooser();
        const int i = static_cast<int>(model.chooser().items.indexOf(text));
        ASSERT_GE(i, 0) << text.toStdString();
        model.chooserChanged(i);
    }

    // Members are constructed in the order of declaration, and the model is handed the calendar,
    // settings and filter, so it has to stay last; the calendar likewise needs the clock before
    // it.
    FixedClock clock;
    Kalender kal;
    SettingsRecord settings;
    FilterState filter;
    TaskLists model;
};

// ------------------------------------------------------------------------------------------ order

TEST_F(Tasks, SameDueDayKeepsEntryOrderAndEarlierDueComesFirst) {
    // "b" is added before "a", so an order by text would show up as a failure when the two share 1
    // July. "early" comes last in the calendar but first in the list.
    task(QStringLiteral("b"), day(2024, 7, 1));
    task(QStringLiteral("a"), day(2024, 7, 1));
    task(QStringLiteral("early"), day(2024, 6, 1));
    choose(task_text::kAlle);
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"early", "b", "a"}));
}

TEST_F(Tasks, OrderButtonSortsByLastChangeAndIsStored) {
    TTermin& first = task(QStringLiteral("first"), day(2024, 6, 1));
    task(QStringLiteral("second"), day(2024, 7, 1));
    choose(task_text::kAlle);
    later();
    first.changed(clock); // changed last
    // Switching the order rebuilds the lists by itself, with no refresh() in between. The oldest
    // change comes first: "first" was changed after "second" was added, so it moves to the end
    // although it is due earlier.
    const TaskEffects fx = model.setByLastChange(true);
    EXPECT_TRUE(fx.refresh);
    EXPECT_TRUE(settings.Form1.BtnAufgabenSortierung_Down);
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"second", "first"}));
    model.setByLastChange(false);
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"first", "second"}));
}

TEST_F(Tasks, EqualChangeTimesFallBackToEntryOrder) {
    TTermin& a = task(QStringLiteral("a"), day(2024, 7, 2));
    TTermin& b = task(QStringLiteral("b"), day(2024, 7, 1));
    // The helper gave both entries different times, so they are made equal by hand. By due day the
    // result would be b, a; getting a, b proves that the tie is broken by entry order and not by
    // the due day.
    a.Timestamp = b.Timestamp = 45000.5;
    settings.Form1.BtnAufgabenSortierung_Down = true;
    choose(task_text::kAlle);
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"a", "b"}));
}

TEST_F(Tasks, DatesAndChangeTimesBeyondTheCalendarSortAtTheEnds) {
    // A damaged store can hold any finite double; the sort keys must not overflow.
    TTermin& huge = task(QStringLiteral("huge"), 1e308);
    task(QStringLiteral("plain"), day(2024, 7, 1));
    TTermin& tiny = task(QStringLiteral("tiny"), -1e15);
    // The change times run against the due dates, so the two orders must be exact mirror images:
    // "huge" is due last but changed first, "tiny" the other way round, and "plain" stays in the
    // middle.
    huge.Timestamp = -1e308;
    tiny.Timestamp = 1e15;
    choose(task_text::kAlle);
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"tiny", "plain", "huge"}));
    model.setByLastChange(true);
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"huge", "plain", "tiny"}));
}

// ------------------------------------------------------------------------------------------ chooser

TEST_F(Tasks, ChooserListsViewsThenEachNameOnceSortedWithoutCase) {
    // "b-Liste" occurs twice and must appear once. "Ärzte" is expected between "apfel" and
    // "b-Liste", which a comparison by character code would not give, since Ä comes after Z there.
    // The deleted task and the one without a list add no name.
    task(QStringLiteral("1"), 0, QStringLiteral("b-Liste"));
    task(QStringLiteral("2"), 0, QStringLiteral("Zoo"));
    task(QStringLiteral("3"), 0, QStringLiteral("b-Liste"));
    task(QStringLiteral("4"), 0, QStringLiteral("Ärzte"));
    task(QStringLiteral("5"), 0, QStringLiteral("apfel"));
    task(QStringLiteral("6"), 0);
    task(QStringLiteral("7"), 0, QStringLiteral("Gelöscht")).del = 1;
    TTermin& app = appointment(QStringLiteral("8"), true);
    app.Liste = QStringLiteral("NurTermin"); // only tasks give names
    const TaskChooser c = fillTaskChooser(kal, QString());
    EXPECT_EQ(c.items, (QStringList{"-Alle-", "-ohne Liste-", "-Termine mit Checkbox-", "apfel", "Ärzte",
                                    "b-Liste", "Zoo"}));
    // Nothing remembered: all tasks.
    EXPECT_EQ(c.index, 0);
    EXPECT_EQ(c.text(), task_text::kAlle);
}

TEST_F(Tasks, ChooserTakesTheRememberedNameWhileItExists) {
    TTermin& t = task(QStringLiteral("1"), 0, QStringLiteral("Einkauf"));
    // The remembered text is set before the chooser is filled, as after a start with stored
    // settings. Filling looks for it among the items and falls back to the first one, all tasks,
    // when it is no longer there.
    settings.Form1.PListe_Hint = QStringLiteral("Einkauf");
    model.fillTaskChooser();
    EXPECT_EQ(model.chooser().text(), QStringLiteral("Einkauf"));
    EXPECT_TRUE(model.chooser().namedList());
    t.del = 1; // the last task of that list is gone
    model.fillTaskChooser();
    EXPECT_EQ(model.chooser().items.size(), kFixedChooserItems);
    EXPECT_EQ(model.chooser().text(), task_text::kAlle);
}

// The fixed views are stored by their text too, in the same setting as list names, so a later fill
// can restore either kind by comparing texts.
TEST_F(Tasks, ChoosingRemembersTheText) {
    task(QStringLiteral("1"), 0, QStringLiteral("Filme"));
    choose(QStringLiteral("Filme"));
    EXPECT_EQ(settings.Form1.PListe_Hint, QStringLiteral("Filme"));
    choose(task_text::kOhneListe);
    EXPECT_EQ(settings.Form1.PListe_Hint, task_text::kOhneListe);
}

struct ChooserCase {
    const char* chooser;
    QStringList listed; // open list
};

// Combines the fixture with a parameter, so each case starts with a fresh calendar and the same
// set of entries.
class TasksByChooser : public Tasks, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(TasksByChooser, ListsWhatTheChooserShows) {
    task(QStringLiteral("plain"), 1);
    task(QStringLiteral("shop"), 2, QStringLiteral("Einkauf"));
    task(QStringLiteral("shop2"), 3, QStringLiteral("Einkaufsliste"));
    task(QStringLiteral("deleted"), 4).del = 1;
    appointment(QStringLiteral("withBox"), true);
    appointment(QStringLiteral("noBox"), false);
    TTermin& gone = appointment(QStringLiteral("deletedBox"), true);
    gone.del = 1;
    // Starts as a task and is then turned into a yearly entry. Although it is checkable, no view
    // may list it: the checkbox view takes "withBox" but not this one, and the task views leave it
    // out because of its kind.
    TTermin& yearly = task(QStringLiteral("yearly"), 5);
    yearly.Typ = kJaehrlich;
    yearly.checkable = true;

    // Calls the list builder directly, without chooser or settings, so that even an empty choice
    // can be tested. It returns calendar indices, not texts, which is why the entries are looked
    // up through the calendar.
    const TaskListContent c = buildTaskLists(kal, filter, QString::fromUtf8(GetParam().chooser), false);
    QStringList got;
    for (int i : c.open) got << kal.at(i).Text;
    EXPECT_EQ(got, GetParam().listed);
}

INSTANTIATE_TEST_SUITE_P(Views, TasksByChooser,
                         ::testing::Values(ChooserCase{"-Alle-", {"plain", "shop", "shop2"}},
                                           ChooserCase{"-ohne Liste-", {"plain"}},
                                           ChooserCase{"Einkauf", {"shop"}}, // exact comparison
                                           ChooserCase{"-Termine mit Checkbox-", {"withBox"}},
                                           ChooserCase{"",
                                                       {"plain"}})); // nothing chosen: tasks without a list

// ------------------------------------------------------------------------------------------ filters

TEST_F(Tasks, DoneTasksGoToDoneListAndVanishWhileDoneEntriesAreHidden) {
    task(QStringLiteral("open"), 1);
    task(QStringLiteral("done"), 2, {}, true);
    choose(task_text::kAlle);
    EXPECT_EQ(texts(TaskList::Open), QStringList{"open"});
    EXPECT_EQ(texts(TaskList::Done), QStringList{"done"});
    // Changing the filter alone does nothing to lists that are already built; the new value counts
    // from the next refresh(). The same holds for the category switches in the next test.
    filter.erledigteAusblenden = true;
    model.refresh();
    EXPECT_EQ(texts(TaskList::Open), QStringList{"open"});
    EXPECT_TRUE(texts(TaskList::Done).isEmpty());
}

TEST_F(Tasks, TaskOfAHiddenCategoryIsNotListed) {
    // Category 1 follows ShowR, while a task with no category follows ShowN. Hiding one at a time
    // shows that the two switches don't affect each other.
    task(QStringLiteral("red"), 1).k = 1;
    task(QStringLiteral("none"), 2);
    choose(task_text::kAlle);
    filter.ShowR = false;
    model.refresh();
    EXPECT_EQ(texts(TaskList::Open), QStringList{"none"});
    filter.ShowR = true;
    filter.ShowN = false;
    model.refresh();
    EXPECT_EQ(texts(TaskList::Open), QStringList{"red"});
}

// ------------------------------------------------------------------------------------------ pointer

TEST_F(Tasks, PressOnTheBoxTicksAndMovesTheItem) {
    TTermin& t = task(QStringLiteral("a"), 1);
    task(QStringLiteral("b"), 2);
    choose(task_text::kAlle);
    const double before = t.Timestamp;
    // Without this step the tick would happen at the moment the clock already shows, and the
    // comparison of change times would have less of a gap to rely on.
    later();
    // Column 18 is the last one that still counts as the box, though the box is drawn narrower.
    // After the tick the item leaves this list, so index 0 then means "b", and "a" has to be
    // addressed through the done list.
    const TaskEffects fx = model.press(TaskList::Open, 0, 18, taskListWidth(200), TaskButton::Left);
    EXPECT_TRUE(t.checked);
    EXPECT_EQ(t.Rev, 0);
    EXPECT_GT(t.Timestamp, before);
    EXPECT_TRUE(fx.dataChanged);
    EXPECT_TRUE(fx.repaintDayList);
    EXPECT_EQ(texts(TaskList::Open), QStringList{"b"});
    EXPECT_EQ(texts(TaskList::Done), QStringList{"a"});
    // And back again from the done list.
    model.press(TaskList::Done, 0, 3, taskListWidth(200), TaskButton::Left);
    EXPECT_FALSE(t.checked);
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"a", "b"}));
}

TEST_F(Tasks, PressBesideTheBoxOrWithTheRightButtonOnlySelects) {
    TTermin& t = task(QStringLiteral("a"), 1);
    choose(task_text::kAlle);
    // Column 19 is the first one beside the box. Column 5 lies inside it, but the right button
    // must not tick there, because it is meant for the context menu.
    for (auto [x, button] : {std::pair{19, TaskButton::Left}, std::pair{5, TaskButton::Right}}) {
        const TaskEffects fx = model.press(TaskList::Open, 0, x, taskListWidth(200), button);
        EXPECT_FALSE(t.checked) << x;
        EXPECT_FALSE(fx.dataChanged);
        EXPECT_EQ(model.selected(TaskList::Open), 0);
    }
}

TEST_F(Tasks, PressBelowTheLastItemClearsTheSelection) {
    task(QStringLiteral("a"), 1);
    choose(task_text::kAlle);
    model.press(TaskList::Open, 0, 50, 300, TaskButton::Left);
    // Index -1 stands for a press where no item lies. It has to undo the selection made just
    // before, or a menu opened next would act on an item the user did not press.
    model.press(TaskList::Open, -1, 50, 300, TaskButton::Left);
    EXPECT_EQ(model.selected(TaskList::Open), -1);
    EXPECT_EQ(model.contextMenu(TaskList::Open).entryMenu, -1); // no menu without a selected item
}

// One press on the item: its column, whether the entry has a link, and whether that link is
// expected to open.
struct LinkCase {
    int x;
    bool hasLink;
    bool opens;
};
class TasksLink : public Tasks, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(TasksLink, ThePressOnTheSymbolOpensTheLink) {
    // At this width columns 265 to 279 open the link, 15 in all, while 264 and 280 just outside do
    // not. Column 270 lies within the zone but opens nothing when the entry has no link.
    const int width = 300;
    TTermin& t = task(QStringLiteral("a"), 1);
    if (GetParam().hasLink) t.Links = QStringLiteral("https://example.org/");
    choose(task_text::kAlle);
    const TaskEffects fx = model.press(TaskList::Open, 0, GetParam().x, width, TaskButton::Left);
    EXPECT_EQ(fx.openLink.isEmpty(), !GetParam().opens);
    EXPECT_FALSE(t.checked);
}

INSTANTIATE_TEST_SUITE_P(Edges, TasksLink,
                         ::testing::Values(LinkCase{264, true, false}, LinkCase{265, true, true},
                                           LinkCase{279, true, true}, LinkCase{280, true, false},
                                           LinkCase{270, false, false}));

TEST_F(Tasks, DoubleClickEditsAnItemAndCreatesOnAnEmptyPlace) {
    task(QStringLiteral("x"), 1);
    // Due value 0 sorts before 1, so "y" is item 0 in the list but entry 1 in the calendar. This
    // difference shows that the edit effect carries the calendar index and not the position in the
    // list.
    task(QStringLiteral("y"), 0);
    choose(task_text::kAlle);
    const int y = kal.indexOf(model.entryOf(TaskList::Open, 0));
    EXPECT_EQ(model.entryOf(TaskList::Open, 0)->Text, QStringLiteral("y"));
    model.press(TaskList::Open, 0, 60, 300, TaskButton::Left);
    TaskEffects fx = model.doubleClick(TaskList::Open, 0, 60, 300);
    EXPECT_EQ(fx.editEntry, y);
    EXPECT_FALSE(fx.newTask);
    // An empty place is given as item -1, here in the done list, which has no items at all. A new
    // task is asked for and no entry is named for editing.
    fx = model.doubleClick(TaskList::Done, -1, 60, 300);
    EXPECT_TRUE(fx.newTask);
    EXPECT_EQ(fx.editEntry, -1);
}

TEST_F(Tasks, DoubleClickOnTheBoxTicksOnceAndEditsNothing) {
    TTermin& t = task(QStringLiteral("x"), 1);
    choose(task_text::kAlle);
    model.press(TaskList::Open, 0, 5, 300, TaskButton::Left);
    ASSERT_TRUE(t.checked);
    // Qt reports the second press as a double click; the item is in the done list by now.
    const TaskEffects fx = model.doubleClick(TaskList::Done, 0, 5, 300);
    // If the second press were handled like a first one, it would untick the entry again. A double
    // click in the box column is therefore swallowed: no tick, no editor and no new task.
    EXPECT_TRUE(t.checked);
    EXPECT_EQ(fx.editEntry, -1);
    EXPECT_FALSE(fx.dataChanged);
    EXPECT_FALSE(fx.newTask);
}

TEST_F(Tasks, ContextMenuTargetsTheSelectedItemsEntry) {
    task(QStringLiteral("x"), 2);
    TTermin& y = task(QStringLiteral("y"), 1);
    choose(task_text::kAlle);
    // The right press selects the item before the menu is asked for. "y" is due first and is item
    // 0, yet its calendar index is 1, and the menu must name that one. The done list has its own
    // selection, which is still empty.
    model.press(TaskList::Open, 0, 60, 300, TaskButton::Right);
    EXPECT_EQ(model.contextMenu(TaskList::Open).entryMenu, kal.indexOf(&y));
    EXPECT_EQ(model.contextMenu(TaskList::Done).entryMenu, -1);
}

TEST_F(Tasks, CheckboxViewTicksAnAppointment) {
    TTermin& a = appointment(QStringLiteral("call"), true);
    task(QStringLiteral("task"), 1);
    choose(task_text::kMitCheckbox);
    // The plain task is absent from this view, so item 0 is the appointment.
    ASSERT_EQ(texts(TaskList::Open), QStringList{"call"});
    model.press(TaskList::Open, 0, 4, 300, TaskButton::Left);
    EXPECT_TRUE(a.checked);
    EXPECT_EQ(texts(TaskList::Done), QStringList{"call"});
    // The day list shows the same entry, ticked.
    const TTag* d = kal.getDay(day(2024, 6, 20));
    ASSERT_EQ(d->termine.size(), 1u);
    EXPECT_TRUE(d->termine[0]->checked);
}

TEST_F(Tasks, RefreshKeepsSelectionAndTopWhileTheyExist) {
    for (int i = 0; i < 4; ++i) task(QString::number(i), i + 1);
    choose(task_text::kAlle);
    // Due values rise with the entry order, so list positions and calendar indices agree here.
    // With four items, 3 and 2 are valid for selection and top; after two deletions positions 0
    // and 1 are left, and both values fall outside and are reset.
    model.setSelected(TaskList::Open, 3);
    model.setTop(TaskList::Open, 2);
    model.refresh();
    EXPECT_EQ(model.selected(TaskList::Open), 3);
    EXPECT_EQ(model.top(TaskList::Open), 2);
    kal.at(3).del = 1;
    kal.at(2).del = 1;
    model.refresh();
    EXPECT_EQ(model.selected(TaskList::Open), -1);
    EXPECT_EQ(model.top(TaskList::Open), 0);
}

TEST_F(Tasks, ItemWhoseEntryIsGoneIsSkipped) {
    task(QStringLiteral("a"), 1);
    choose(task_text::kAlle);
    // The lists are not refreshed afterwards, so item 0 comes from a time when the entry still
    // existed. Looking it up has to give null, and a press in its box column must change nothing.
    kal.replaceAll({});
    EXPECT_EQ(model.entryOf(TaskList::Open, 0), nullptr);
    EXPECT_FALSE(model.press(TaskList::Open, 0, 5, 300, TaskButton::Left).dataChanged);
}

// ------------------------------------------------------------------------------------------ commands

TEST_F(Tasks, ErledigtTogglesTheTargetOrTheDaysSelectedEntry) {
    TTermin& a = task(QStringLiteral("a"), day(2024, 6, 20));
    TTermin& b = appointment(QStringLiteral("b"), false);
    // A valid entry index decides alone, so no day is needed. Only with -1 does the command go on
    // to the day's selected entry.
    TaskEffects fx = markEntryDone(kal, kal.indexOf(&a), nullptr);
    EXPECT_TRUE(a.checked);
    EXPECT_TRUE(fx.dataChanged && fx.refresh && fx.repaintDayList);

    TTag* d = kal.getDay(day(2024, 6, 20));
    // The task may be shown on the same day as its due date, so the position of "b" is searched
    // for and not assumed to be 0. Note that "b" is not checkable and is ticked all the same.
    const auto it = std::find(d->termine.begin(), d->termine.end(), &b);
    ASSERT_NE(it, d->termine.end());
    d->selectedTermin = static_cast<int>(it - d->termine.begin());
    markEntryDone(kal, -1, d);
    EXPECT_TRUE(b.checked);
    EXPECT_EQ(b.Rev, 0);

    d->selectedTermin = -1;
    // With neither a target nor a selected entry nothing happens, and an index beyond the calendar
    // with no day is ignored in the same way. In both cases the effects stay empty.
    EXPECT_FALSE(markEntryDone(kal, -1, d).dataChanged);
    EXPECT_FALSE(markEntryDone(kal, 99, nullptr).dataChanged);
}

class TasksEditor : public Tasks {
protected:
    TasksEditor() : ed(kal, settings) { ed.setCategories(defaultCategories()); }
    // The dialog types `text` and confirms (or cancels).
    EditorUi typing(const QString& text, bool ok = true) {
        EditorUi ui;
        // The callback stands in for the modal dialog. It notes what the editor has prepared
        // before it types, since these values are what the user would see on opening. The text is
        // captured by value because the callback runs after this function has returned.
        ui.runDialog = [this, text, ok] {
            seenCaption = ed.form().caption;
            seenPage = ed.form().page;
            seenDue = ed.form().a_due;
            ed.form().a_text = text;
            return ok;
        };
        return ui;
    }
    TerminEditor ed;
    QString seenCaption;
    // This and the next member start with the opposite of what the new task test expects, so a
    // dialog that never ran cannot pass unnoticed.
    EditorPage seenPage = EditorPage::Termin;
    bool seenDue = true;
};

TEST_F(TasksEditor, NewTaskJoinsTheChosenListOnly) {
    task(QStringLiteral("old"), 1, QStringLiteral("Einkaufsliste"));
    // The category index remembered by the editor, which the new task must take over as its k.
    settings.Form3.LBKat_Tag = 2;
    choose(QStringLiteral("Einkaufsliste"));
    EditEffects fx = startNewTask(ed, typing(QStringLiteral("Milch")), day(2024, 6, 18), model.chooser());
    ASSERT_NE(fx.added, nullptr);
    EXPECT_EQ(seenCaption, editor_text::kNewTask);
    EXPECT_EQ(seenPage, EditorPage::Aufgabe);
    EXPECT_FALSE(seenDue); // no due date until the user ticks it
    EXPECT_EQ(fx.added->Liste, QStringLiteral("Einkaufsliste"));
    EXPECT_EQ(fx.added->k, 2);
    // Only the day is compared. The task keeps the day it was created for even though no due date
    // was ticked in the dialog.
    EXPECT_EQ(wholeDay(fx.added->DatumZeit), wholeDay(day(2024, 6, 18)));
    EXPECT_TRUE(fx.fillTaskChooser && fx.taskListsRefresh && fx.dataChanged && fx.focusDayList);

    choose(task_text::kAlle);
    fx = startNewTask(ed, typing(QStringLiteral("Brot")), day(2024, 6, 18), model.chooser());
    ASSERT_NE(fx.added, nullptr);
    // "-Alle-" is a view and not a named list, so the new task gets no list name.
    EXPECT_TRUE(fx.added->Liste.isEmpty());
    // The editor doesn't touch the model and just reports that the lists need a refresh, so it is
    // done by hand here. "old" has the date value 1 and comes first; the two new tasks share 18
    // June and keep entry order.
    model.refresh();
    EXPECT_EQ(texts(TaskList::Open), (QStringList{"old", "Milch", "Brot"}));
}

TEST_F(TasksEditor, NewTaskWithoutTextOrCancelledIsDiscardedButStillRefreshes) {
    choose(task_text::kAlle);
    // The two ways to drop a new task: confirming with no text, and cancelling with text typed in.
    for (bool ok : {true, false}) {
        const int before = kal.count();
        const EditEffects fx = startNewTask(ed, typing(ok ? QString() : QStringLiteral("x"), ok),
                                            day(2024, 6, 18), model.chooser());
        EXPECT_EQ(fx.added, nullptr);
        EXPECT_EQ(kal.count(), before);
        EXPECT_TRUE(fx.fillTaskChooser && fx.taskListsRefresh && fx.dataChanged);
    }
}

TEST_F(TasksEditor, EditFromTheListTitlesAnyKindAufgabeAendern) {
    TTermin& t = task(QStringLiteral("old"), 1);
    TTermin& a = appointment(QStringLiteral("call"), true);
    // Fills the day index with one day, so that the count of 0 after the edit shows it was emptied
    // and not merely never used.
    kal.getDay(day(2024, 6, 20));
    EditEffects fx = editFromTaskList(ed, kal, kal.indexOf(&t), typing(QStringLiteral("new")));
    EXPECT_EQ(seenCaption, task_text::kEditTitle);
    EXPECT_EQ(t.Text, QStringLiteral("new"));
    EXPECT_TRUE(fx.refill && fx.taskListsRefresh && fx.dataChanged);
    EXPECT_EQ(kal.dayIndex().Count(), 0);

    EditorUi ui;
    // Cancels without typing. Capturing by reference is fine here because the callback runs while
    // the test's own variables still exist.
    ui.runDialog = [&] {
        seenCaption = ed.form().caption;
        seenPage = ed.form().page;
        return false;
    };
    // The first edit emptied the day index, so it is filled again. Even a cancelled edit has to
    // empty it, although it reports no changed data.
    kal.getDay(day(2024, 6, 20));
    fx = editFromTaskList(ed, kal, kal.indexOf(&a), ui);
    EXPECT_EQ(seenCaption, task_text::kEditTitle);
    EXPECT_EQ(seenPage, EditorPage::Termin); // an appointment opens its own page
    EXPECT_FALSE(fx.dataChanged);
    EXPECT_EQ(kal.dayIndex().Count(), 0);
    // There is no entry 42, so the editor isn't opened and nothing needs to be refilled.
    EXPECT_FALSE(editFromTaskList(ed, kal, 42, ui).refill);
}

// ------------------------------------------------------------------------------------------ geometry

TEST(TaskGeometry, ItemPartsFollowTheScheme) {
    TTermin t;
    t.checked = true;
    t.Links = QStringLiteral("/tmp/x");
    const int width = taskListWidth(200);
    // The item starts at y 40 so that a mix-up of item and list coordinates would show. Its last
    // row is 40 + 22 - 1 = 61, where the line goes; the text takes the 21 rows from 41 on.
    TaskItemGeometry g = taskItemGeometry(QRect(0, 40, 200, 22), width, t, true);
    EXPECT_EQ(g.background, kItemSelected);
    EXPECT_EQ(g.bottomLine, QLine(0, 61, 199, 61));
    EXPECT_EQ(g.text, QRect(20, 41, 166, 21)); // 14 pixels short for the link
    EXPECT_EQ(g.box, QRect(3, 43, 12, 12));
    EXPECT_TRUE(g.tick);
    EXPECT_EQ(g.tickPoints[0], QPoint(4, 49));
    EXPECT_EQ(g.tickPoints[1], QPoint(8, 52));
    EXPECT_EQ(g.tickPoints[2], QPoint(13, 44));
    ASSERT_TRUE(g.link);
    EXPECT_EQ(g.linkAt, QPoint(186, 42)); // the last 14 pixels of the client area

    t.Links.clear();
    t.checked = false;
    g = taskItemGeometry(QRect(0, 0, 200, 20), width, t, false);
    EXPECT_EQ(g.background, kItemBackground);
    // QRect::right() is the last column inside, so without a link the text reaches the edge of the
    // 200 pixel area: 20 + 180 - 1 = 199. With a link it was 180 - 14 = 166 wide.
    EXPECT_EQ(g.text.right(), 199);
    EXPECT_FALSE(g.tick);
    EXPECT_FALSE(g.link);
}

TEST(TaskGeometry, HeightFitsTheWrappedTextAsDrawn) {
    // Fonts and their metrics need a running QGuiApplication.
    ensureGuiApp();
    TTermin t;
    EXPECT_EQ(taskItemHeight(t, 200), 20);
    // The third argument is added to the height, so -1 turns 20 into 19.
    EXPECT_EQ(taskItemHeight(t, 200, -1), 19);
    t.Text = QStringLiteral("kurz");
    EXPECT_EQ(taskItemHeight(t, 200), 20);

    t.Text = QStringLiteral("ein recht langer Text, der in einer schmalen Liste auf mehrere Zeilen umbricht");
    const QFontMetrics fm(taskItemFont());
    const int line = fm.height();
    const int narrow = taskItemHeight(t, 120);
    EXPECT_GE(narrow, 3 * line + 4);
    // The wrapped text of the drawn box fits the item.
    const QRect box = taskTextBox(120, false, narrow);
    // The measuring rectangle is made very tall so that it doesn't limit the wrapped height. The
    // extra pixel is the row above the text box, which starts one row below the item's top.
    EXPECT_LE(fm.boundingRect(QRect(0, 0, box.width(), 100000), Qt::TextWordWrap, t.Text).height() + 1,
              narrow);
    // A link narrows the text box, so the item grows or stays.
    TTermin linked = t;
    linked.Links = QStringLiteral("x");
    EXPECT_GE(taskItemHeight(linked, 120), narrow);
    EXPECT_LT(taskItemHeight(t, 2000), narrow);
}

TEST(TaskGeometry, PaintedItemShowsBoxTickLineAndSelection) {
    ensureGuiApp();
    TTermin t;
    t.Text = QStringLiteral("Aufgabe");
    t.checked = true;
    t.Links = QStringLiteral("https://example.org/");
    const int client = 200;
    QImage img(client, 24, QImage::Format_RGB32);
    // Magenta is none of the colours the item should show, so a pixel left unpainted fails its
    // check.
    img.fill(Qt::magenta);
    {
        // The block ends the painter before the pixels are read and before a second painter opens
        // on the same image.
        QPainter p(&img);
        paintTaskItem(p, QRect(0, 0, client, 24), taskListWidth(client), t, true);
    }
    EXPECT_EQ(pixel(img, 3, 5), kBoxColour);     // left edge of the box, above the tick
    // The box is 12 pixels wide from column 3, so its last column is 14. Likewise its last row is
    // 14, and row 15 must show the background again.
    EXPECT_EQ(pixel(img, 14, 9), kBoxColour);    // right edge
    EXPECT_EQ(pixel(img, 9, 3), kBoxColour);     // top edge
    EXPECT_EQ(pixel(img, 9, 15), kItemSelected); // just below the box
    EXPECT_EQ(pixel(img, 17, 10), kItemSelected);
    EXPECT_EQ(pixel(img, 6, 10), kTickColour); // on the tick's first stroke
    EXPECT_EQ(pixel(img, 100, 23), kItemLine);
    EXPECT_NE(pixel(img, client - 7, 9), kItemSelected); // the link symbol
    // The link symbol starts at 200 - 14 = 186, so column 185 is the last one to its left.
    EXPECT_EQ(pixel(img, client - 15, 1), kItemSelected);

    t.checked = false;
    {
        // Paints over the first picture without clearing it, so the item itself has to cover the
        // old tick and the selection colour.
        QPainter p(&img);
        paintTaskItem(p, QRect(0, 0, client, 24), taskListWidth(client), t, false);
    }
    EXPECT_EQ(pixel(img, 6, 10), kItemBackground); // no tick
    EXPECT_EQ(pixel(img, 17, 10), kItemBackground);
}

// ------------------------------------------------------------------------------------------ heights

TEST(TaskPanelHeights, StoredHeightsNeverBelow30) {
    Form1Settings s;
    // Fresh settings hold 75 and 398, both above the limit, so they come back unchanged.
    EXPECT_EQ(loadPanelHeights(s).done, 75);
    EXPECT_EQ(loadPanelHeights(s).todo, 398);
    s.PanelDone_Height = 4;
    s.PanelTodo_Height = -10;
    EXPECT_EQ(loadPanelHeights(s).done, 30);
    EXPECT_EQ(loadPanelHeights(s).todo, 30);
    // The limit applies on saving as well as on loading: 12 is stored as 30, and 500 stays.
    savePanelHeights(s, {12, 500});
    EXPECT_EQ(s.PanelDone_Height, 30);
    EXPECT_EQ(s.PanelTodo_Height, 500);
}

TEST(TaskPanelHeights, DoneListLeavesTheTaskList30) {
    struct Case {
        int wanted, available, expected;
    };
    // 290 of 300 would leave the task list 10, so it is cut to 300 - 30 = 270. At 40 available the
    // rest would be 10, and the minimum of 30 for the done list wins.
    for (const Case& c : {Case{75, 300, 75}, Case{290, 300, 270}, Case{10, 300, 30}, Case{75, 40, 30}})
        EXPECT_EQ(fitDoneHeight(c.wanted, c.available), c.expected) << c.wanted << " " << c.available;
}

} // namespace
