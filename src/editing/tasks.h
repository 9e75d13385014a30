#pragma once
// The task lists beside the day list, without widgets: the list chooser, which entries the done list and the
// task list hold and in which order, the drawing and hit geometry of an item, and the commands on tasks.
// The panel window reports presses and keys here and carries out the returned effects.
#include "core/kalender.h"
#include "core/tag.h"
#include "display/design.h"
#include "display/filters.h"
#include "editing/editor.h"
#include "storage/settings.h"

#include <QFont>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace zf {

namespace task_text {
inline const QString kAlle = QStringLiteral("-Alle-");
inline const QString kOhneListe = QStringLiteral("-ohne Liste-");
inline const QString kMitCheckbox = QStringLiteral("-Termine mit Checkbox-");
inline const QString kChooserHint = QStringLiteral(
    "Die Aufgaben können in Listen organisiert werden. \nNutzen Sie eine Liste z.B. als Einkaufsliste, oder "
    "als "
    "Liste der noch zu schauenden Filme usw. \nBeim Erstellen von Aufgaben kann der Aufgabe eine Liste "
    "zugeordnet werden.");
inline const QString kOrderHint = QStringLiteral(
    "Falls aktiviert, werden die Aufgaben nach Datum der letzten Änderung sortiert; ansonsten nach "
    "Fälligkeitsdatum");
inline const QString kNewCaption = QStringLiteral("+");
inline const QString kNewHint = QStringLiteral("Legt eine neue Aufgabe an [Umschalt+Einfügen]");
inline const QString kOpenHeading = QStringLiteral("Aufgaben");
inline const QString kDoneHeading = QStringLiteral("Erledigt");
inline const QString kEditTitle = QStringLiteral("Aufgabe ändern...");
} // namespace task_text

// "-Alle-", "-ohne Liste-", "-Termine mit Checkbox-" come before the named lists.
inline constexpr int kFixedChooserItems = 3;

struct TaskChooser {
    QStringList items;
    int index = -1; // -1: nothing chosen
    QString text() const;
    // An item after the three views: a list a new task joins.
    bool namedList() const { return index >= kFixedChooserItems && index < items.size(); }
};

// Distinct non-empty list names of the tasks that are not deleted, in entry-list order.
QStringList taskListNames(const Kalender& kal);
// fillCBListe: the three views, then the names sorted without regard to case; the remembered name is chosen
// when it is among the items.
TaskChooser fillTaskChooser(const Kalender& kal, const QString& remembered);

// Whether an entry belongs in the lists while the chooser shows `chooserText` (display filter aside).
bool belongsToChooser(const TTermin& t, const QString& chooserText);
// The value an entry sorts by: its due day, or its time of last change in units of 1/100000 day.
std::int64_t taskSortValue(const TTermin& t, bool byLastChange);

enum class TaskList { Done = 0, Open = 1 };

// AufgabenRefresh's content: entry indexes of "Erledigt" and "Aufgaben", each by sort value, then by position
// in the entry list.
struct TaskListContent {
    std::vector<int> done, open;
};
TaskListContent buildTaskLists(const Kalender& kal, const FilterState& filter, const QString& chooserText,
                               bool byLastChange);

// ------------------------------------------------------------------------------------------ item geometry

// The scheme of item positions counts from the list's outer width, which exceeds the client area by its
// scroll bar and border; the link symbol then fills the last 14 pixels of the client area.
inline constexpr int kListNonClient = 21;
inline int taskListWidth(int clientWidth) { return clientWidth + kListNonClient; }

inline constexpr TColor kItemBackground = 0xFFFFFF;
inline constexpr TColor kItemSelected = 0x8EC8F2;
inline constexpr TColor kItemLine = 0xD8D8D8;
inline constexpr TColor kBoxColour = 0x808080;
inline constexpr TColor kTickColour = 0x008000;
inline constexpr TColor kTextColour = 0x000000;

// Tahoma 10 points as on a 96-dpi screen, so that heights do not depend on the screen.
QFont taskItemFont();
// The entry's text as drawn: line ends become line breaks.
QString taskItemText(const TTermin& t);

struct TaskItemGeometry {
    QRect item;
    TColor background = kItemBackground;
    QLine bottomLine; // pen width 1, kItemLine
    QRect text;       // word-wrapped, black
    QRect box;        // outline in kBoxColour, pen width 1 (the rectangle's edge pixels)
    bool tick = false;
    std::array<QPoint, 3> tickPoints{}; // green, pen width 2
    bool link = false;
    QPoint linkAt; // top left of the 14 x 14 link symbol
};
// `item` in client coordinates (its right edge is the client's), `listWidth` the outer width.
TaskItemGeometry taskItemGeometry(const QRect& item, int listWidth, const TTermin& t, bool selected);

// The text box of an item at x 0 with top 0, for measuring.
QRect taskTextBox(int clientWidth, bool hasLink, int height);
// Height of an item: the text wrapped as it is drawn, plus 4; at least 20 (19 for an index below 0).
int taskItemHeight(const TTermin& t, int clientWidth, int itemIndex = 0);

void paintTaskItem(QPainter& p, const QRect& item, int listWidth, const TTermin& t, bool selected);

// Where a press at x falls on an item.
enum class TaskItemPart { Text, Box, Link };
TaskItemPart taskItemPart(int x, int listWidth, bool hasLink);

// ------------------------------------------------------------------------------------------ panel heights

inline constexpr int kMinPanelHeight = 30;
struct TaskPanelHeights {
    int done = 75;  // PanelDone_Height
    int todo = 398; // PanelTodo_Height: the whole task panel
};
TaskPanelHeights loadPanelHeights(const Form1Settings& s);
void savePanelHeights(Form1Settings& s, const TaskPanelHeights& h);
// The done list's height when both lists share `available` pixels: each keeps at least 30.
int fitDoneHeight(int wanted, int available);

// ------------------------------------------------------------------------------------------ the model

// What the panel's window does after a command, in this order.
struct TaskEffects {
    bool dataChanged = false; // the data-changed step (store, day list refill)
    bool refresh = false;     // the lists are rebuilt: done by TaskLists' own commands, the window repaints;
                              // after markEntryDone the window still calls the refresh
    bool repaintDayList = false;
    bool newTask = false; // startNewTask
    int editEntry = -1;   // edit this entry with kEditTitle
    int entryMenu = -1;   // entry menu target := this entry, then open the entry menu
    QString openLink;     // with the desktop's default program; failure: "Fehler e5953"
};

enum class TaskButton { Left, Right, Middle };

class TaskLists {
public:
    TaskLists(Kalender& kal, SettingsRecord& settings, const FilterState& filter);

    // ---- chooser and order button
    const TaskChooser& chooser() const { return chooser_; }
    // fillCBListe; the chosen name comes from PListe_Hint.
    void fillTaskChooser();
    // The user chose an item: remembered in PListe_Hint; the lists refresh.
    TaskEffects chooserChanged(int index);
    bool byLastChange() const { return settings_.Form1.BtnAufgabenSortierung_Down; }
    TaskEffects setByLastChange(bool down);

    // ---- the lists
    // AufgabenRefresh: rebuilds both lists; selection and top item stay where they still exist.
    void refresh();
    // For a task being deleted: both lists lose their items until the next refresh.
    void empty();
    const std::vector<int>& items(TaskList l) const { return list(l).items; }
    int count(TaskList l) const { return static_cast<int>(items(l).size()); }
    // The entry of an item; null when the item or its entry does not exist (such items are skipped).
    TTermin* entryOf(TaskList l, int item);
    int selected(TaskList l) const { return list(l).selected; }
    void setSelected(TaskList l, int item);
    int top(TaskList l) const { return list(l).top; }
    void setTop(TaskList l, int item);

    // ---- pointer; `item` -1: below the last item
    TaskEffects press(TaskList l, int item, int x, int listWidth, TaskButton button);
    // The second press of a double click, in place of a press: on the box and on the link symbol nothing
    // more happens (the first press ticked or opened), elsewhere the item is edited; below the last item a
    // new task.
    TaskEffects doubleClick(TaskList l, int item, int x, int listWidth);
    // The list's context menu is asked for.
    TaskEffects contextMenu(TaskList l);

    // ---- commands
    // Ticking by the box: checked toggles; changed; data-changed; refresh; repaint of both lists.
    TaskEffects toggleChecked(TTermin& t);

private:
    struct ListState {
        std::vector<int> items;
        int selected = -1;
        int top = 0;
    };
    ListState& list(TaskList l) { return lists_[static_cast<std::size_t>(l)]; }
    const ListState& list(TaskList l) const { return lists_[static_cast<std::size_t>(l)]; }

    Kalender& kal_;
    SettingsRecord& settings_;
    const FilterState& filter_;
    TaskChooser chooser_;
    std::array<ListState, 2> lists_;
};

// "Erledigt" of the entry menu: the entry at the menu target (>= 0), else the current day's selected entry.
// Nothing happens when neither exists.
TaskEffects markEntryDone(Kalender& kal, int entryMenuTarget, const TTag* currentDay);

// The new-task command (button, heading, Shift+Insert, an empty place of a list) through the editor.
// The window then fills the chooser, refreshes the lists, runs the data-changed step and focuses the day
// list, as the returned effects say.
EditEffects startNewTask(TerminEditor& ed, const EditorUi& ui, double currentDay, const TaskChooser& chooser);
// Editing from a list (double click on an item): any kind, titled kEditTitle; afterwards the day index is
// cleared, the day list refilled and the task lists refreshed.
EditEffects editFromTaskList(TerminEditor& ed, Kalender& kal, int entryIndex, const EditorUi& ui);

// The texts of the open task list as the settings choose it, in its order (printouts).
QStringList openTaskTexts(Kalender& kal, SettingsRecord& settings, const FilterState& filter);

} // namespace zf
