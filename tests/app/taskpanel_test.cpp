/*
 * Drives a shown TaskPanel with simulated mouse and key events and checks what it does to the
 * calendar, the settings and its two lists, open and done. The fixture fills a calendar with three
 * tasks and hooks the panel's callbacks to counters and index lists, so that each test can tell
 * saving, editing, creating and the entry menu apart. Ticking an item moves it between the lists,
 * so positions shift after a click; the tests therefore fetch an entry or its calendar index
 * beforehand.
 */
#include "app/taskpanel.h"

#include "app_support.h"
#include "display/farben.h"
#include "support/entries.h"
#include "support/gui.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zf;

namespace {

TColor pixelOf(const QImage& img, int x, int y) { return test::pixel(img, x, y); }

// Members are destroyed in reverse order, so the panel goes before the calendar, settings, filter
// and categories it was built with. The clock stands before the calendar because the calendar is
// constructed with it.
class TaskPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ensureApp();
        // The settings are filled in before the panel is built, which takes its chosen list and
        // the height of the done part from them.
        settings.Form1.PListe_Hint = task_text::kAlle;
        settings.Form1.PanelDone_Height = 90;
        add(QStringLiteral("Milch kaufen"), 1, QStringLiteral("Einkauf"));
        add(QStringLiteral("Steuer"), 2);
        add(QStringLiteral("Brot"), 3, QStringLiteral("Einkauf"), true);
        panel = std::make_unique<TaskPanel>(kal, settings, filter, categories);
        panel->onDataChanged = [this] { ++dataChanged; };
        panel->onEditEntry = [this](int i) { edited.push_back(i); };
        panel->onNewTask = [this] { ++newTasks; };
        panel->onEntryMenu = [this](int i, QPoint) { menus.push_back(i); };
        panel->resize(240, 400);
        panel->fillTaskChooser();
        panel->refresh();
        panel->show();
        // Clicks and grabbed images need a laid-out window, so each test starts only once the
        // panel is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    // The due date is 45000 plus the given days, so a smaller number is due earlier. Moving the
    // clock on by a minute gives each entry its own time of change, which the other sort order
    // relies on.
    TTermin& add(const QString& text, double due, const QString& liste = {}, bool checked = false) {
        clock.set(clock.nowUtc().addSecs(60)); // each one changed later
        return test::addTask(kal, text, 45000 + due, liste, checked);
    }
    // The caller picks x: 9 hits the painted box, 80 the text. An item without a rectangle fails
    // the test, and y becomes 0 so that the empty optional is not read.
    QPoint inItem(TaskListView* v, int item, int x) {
        const std::optional<QRect> r = v->itemRect(item);
        EXPECT_TRUE(r.has_value());
        return {x, r ? r->center().y() : 0};
    }

    FixedClock clock{QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC)};
    Kalender kal{clock};
    SettingsRecord settings;
    FilterState filter;
    KategorienListe categories = defaultCategories();
    std::unique_ptr<TaskPanel> panel;
    int dataChanged = 0;
    int newTasks = 0;
    std::vector<int> edited, menus;
};

TEST_F(TaskPanelTest, ChooserAndListsFollowTheEntries) {
    QComboBox* box = panel->chooserBox();
    // Two entries belong to "Einkauf", yet it appears once, as the last of four items.
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->currentText(), task_text::kAlle);
    EXPECT_EQ(box->itemText(3), QStringLiteral("Einkauf"));
    EXPECT_EQ(panel->model().count(TaskList::Open), 2);
    EXPECT_EQ(panel->model().count(TaskList::Done), 1);

    QTest::keyClick(box, Qt::Key_End); // a non-editable combo box activates the item
    EXPECT_EQ(settings.Form1.PListe_Hint, QStringLiteral("Einkauf"));
    // "Steuer" belongs to no list and drops out, leaving one open task.
    EXPECT_EQ(panel->model().count(TaskList::Open), 1);
    EXPECT_EQ(panel->model().entryOf(TaskList::Open, 0)->Text, QStringLiteral("Milch kaufen"));
}

TEST_F(TaskPanelTest, ClickOnThePaintedBoxTicksAndSavesOnce) {
    TaskListView* open = panel->openList();
    // Fetched before the click: once "Milch kaufen" is ticked, position 0 of the open list is
    // "Steuer".
    TTermin* milk = panel->model().entryOf(TaskList::Open, 0);
    ASSERT_EQ(milk->Text, QStringLiteral("Milch kaufen"));
    QTest::mouseClick(open->viewport(), Qt::LeftButton, {}, inItem(open, 0, 9));
    EXPECT_TRUE(milk->checked);
    EXPECT_EQ(dataChanged, 1);
    EXPECT_EQ(panel->model().count(TaskList::Open), 1);
    EXPECT_EQ(panel->model().count(TaskList::Done), 2);
    // A click on the text selects only.
    QTest::mouseClick(open->viewport(), Qt::LeftButton, {}, inItem(open, 0, 80));
    EXPECT_EQ(dataChanged, 1);
    EXPECT_EQ(panel->model().selected(TaskList::Open), 0);
}

TEST_F(TaskPanelTest, DoubleClickEditsAnItemAndCreatesBelowTheItems) {
    TaskListView* open = panel->openList();
    // onEditEntry reports the index in the calendar and not the row in the list, so the row is
    // translated first.
    const int steuer = kal.indexOf(panel->model().entryOf(TaskList::Open, 1));
    QTest::mouseDClick(open->viewport(), Qt::LeftButton, {}, inItem(open, 1, 80));
    EXPECT_EQ(edited, std::vector<int>{steuer});
    EXPECT_EQ(newTasks, 0);
    // Three pixels above the lower edge of the viewport, well below the two items.
    QTest::mouseDClick(open->viewport(), Qt::LeftButton, {}, QPoint(80, open->viewport()->height() - 3));
    EXPECT_EQ(newTasks, 1);
    EXPECT_EQ(edited.size(), 1u);
}

// Open holds "Milch kaufen" and "Steuer", Done holds "Brot". After the first press the ticked item has moved,
// so the second press lands on the next item or below the last one.
namespace {

struct BoxDoubleClick {
    // Chooses the list to click in; item is the row there, and text names the entry expected in
    // that row before the click.
    bool doneList;
    int item;
    const char16_t* text;
};

class TaskPanelBoxDoubleClick : public TaskPanelTest, public ::testing::WithParamInterface<BoxDoubleClick> {
protected:
    // What a real double click delivers: press, release, double-click event in place of the second press,
    // release. QTest::mouseDClick alone sends only the third.
    static void doubleClick(QWidget* w, QPoint at) {
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    }
};

} // namespace

TEST_P(TaskPanelBoxDoubleClick, TicksOnce) {
    const BoxDoubleClick& c = GetParam();
    TaskListView* list = c.doneList ? panel->doneList() : panel->openList();
    TTermin* target = panel->model().entryOf(c.doneList ? TaskList::Done : TaskList::Open, c.item);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Text, QString::fromUtf16(c.text));
    // The state of every entry is kept, because a wrongly handled second press would tick a
    // neighbour and not the target.
    std::vector<bool> before;
    for (int i = 0; i < kal.count(); ++i) before.push_back(kal.at(i).checked);

    doubleClick(list->viewport(), inItem(list, c.item, 9));
    for (int i = 0; i < kal.count(); ++i) {
        const bool was = before[static_cast<std::size_t>(i)];
        // Only the target may have flipped. It is recognised by its address, so a second entry
        // with the same text would not be mistaken for it.
        EXPECT_EQ(kal.at(i).checked, &kal.at(i) == target ? !was : was) << kal.at(i).Text.toStdString();
    }
    EXPECT_EQ(dataChanged, 1);
    EXPECT_TRUE(edited.empty());
    EXPECT_EQ(newTasks, 0);

    // The next double click on a text still edits.
    TaskListView* open = panel->openList();
    // Taken after the first double click, since the rows have moved: after ticking "Milch kaufen"
    // row 0 is "Steuer", while in the other two cases it is "Milch kaufen".
    const int first = kal.indexOf(panel->model().entryOf(TaskList::Open, 0));
    doubleClick(open->viewport(), inItem(open, 0, 80));
    EXPECT_EQ(edited, std::vector<int>{first});
    EXPECT_EQ(dataChanged, 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, TaskPanelBoxDoubleClick,
                         ::testing::Values(BoxDoubleClick{false, 0,
                                                          u"Milch kaufen"},     // second press on "Steuer"
                                           BoxDoubleClick{false, 1, u"Steuer"}, // below the last item
                                           BoxDoubleClick{true, 0, u"Brot"}));  // on an empty list

TEST_F(TaskPanelTest, HeadingAndPlusCreateTasks) {
    QTest::mouseDClick(panel->heading(), Qt::LeftButton);
    QTest::mouseClick(panel->newButton(), Qt::LeftButton);
    EXPECT_EQ(newTasks, 2);
}

TEST_F(TaskPanelTest, ContextMenuOpensForTheSelectedItemOnly) {
    TaskListView* done = panel->doneList();
    // Nothing in the done list is selected yet, so this first request must open no menu.
    QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(40, 5),
                           done->viewport()->mapToGlobal(QPoint(40, 5)));
    QCoreApplication::sendEvent(done->viewport(), &none);
    EXPECT_TRUE(menus.empty());

    const QPoint at = inItem(done, 0, 40);
    // The right press selects the item. The menu event is then sent by hand, as the second
    // request, and now finds a selection.
    QTest::mousePress(done->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(done->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent ev(QContextMenuEvent::Mouse, at, done->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(done->viewport(), &ev);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(kal.at(menus[0]).Text, QStringLiteral("Brot"));
}

TEST_F(TaskPanelTest, PaintedItemsShowBoxTickAndSelection) {
    TaskListView* done = panel->doneList();
    QTest::mouseClick(done->viewport(), Qt::LeftButton, {}, inItem(done, 0, 80)); // select
    const QRect r = *done->itemRect(0);
    const QImage img = done->viewport()->grab().toImage();
    ASSERT_GE(img.height(), r.bottom());
    // The offsets count from the item's corner: 3,5 lies on the box, 17,10 on the background
    // beside it, 6,10 on the tick, and the bottom row is the dividing line.
    EXPECT_EQ(pixelOf(img, r.left() + 3, r.top() + 5), kBoxColour);
    EXPECT_EQ(pixelOf(img, r.left() + 17, r.top() + 10), kItemSelected);
    EXPECT_EQ(pixelOf(img, r.left() + 6, r.top() + 10), kTickColour);
    EXPECT_EQ(pixelOf(img, r.left() + 100, r.bottom()), kItemLine);

    TaskListView* open = panel->openList();
    // This item is neither ticked nor selected, so two of the same offsets now have to show plain
    // background.
    const QRect o = *open->itemRect(0);
    const QImage img2 = open->viewport()->grab().toImage();
    EXPECT_EQ(pixelOf(img2, o.left() + 17, o.top() + 10), kItemBackground); // not selected
    EXPECT_EQ(pixelOf(img2, o.left() + 6, o.top() + 10), kItemBackground);  // not ticked
}

TEST_F(TaskPanelTest, OrderButtonIsStoredAndReorders) {
    // Due on day 45000, one day before "Milch kaufen", but added last and so with the latest
    // change.
    add(QStringLiteral("older"), 0); // due first, changed last
    panel->refresh();
    EXPECT_EQ(panel->model().entryOf(TaskList::Open, 0)->Text, QStringLiteral("older"));
    QTest::mouseClick(panel->orderButton(), Qt::LeftButton);
    EXPECT_TRUE(settings.Form1.BtnAufgabenSortierung_Down);
    // Sorted by change the oldest comes first, so the entry moves from row 0 to row 2, the last of
    // three.
    EXPECT_EQ(panel->model().entryOf(TaskList::Open, 2)->Text, QStringLiteral("older"));
}

TEST_F(TaskPanelTest, SplitStartsFromTheStoredHeightAndIsSaved) {
    EXPECT_EQ(panel->donePanel()->height(), 90);
    EXPECT_GE(panel->openList()->height(), kMinPanelHeight);
    // The panel shrinks from 400 to 300, yet the done part keeps its stored 90.
    panel->resize(240, 300);
    panel->saveSettings();
    EXPECT_EQ(settings.Form1.PanelDone_Height, 90);
    // This is the height of the whole panel, not that of the open list.
    EXPECT_EQ(settings.Form1.PanelTodo_Height, 300);
}

TEST_F(TaskPanelTest, ErledigtFromTheEntryMenuMovesTheItem) {
    // markEntryDone takes a calendar index, so the row in the open list is translated first.
    const int steuer = kal.indexOf(panel->model().entryOf(TaskList::Open, 1));
    panel->markEntryDone(steuer, nullptr);
    EXPECT_TRUE(kal.at(steuer).checked);
    EXPECT_EQ(dataChanged, 1);
    EXPECT_EQ(panel->model().count(TaskList::Done), 2);
}

} // namespace
