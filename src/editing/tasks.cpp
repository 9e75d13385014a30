/*
 * Decides which entries appear in the done and open task lists and in what order, and turns
 * presses on them into effects for the window to carry out. The chooser text and the display
 * filter select entries, buildTaskLists splits them by their tick and sorts them, and TaskLists
 * keeps the resulting positions with a selection and a top item per list. Because the lists hold
 * positions in the Kalender rather than entries, they need a refresh after the entry list or a
 * sort key changes. Drawing, measuring and hit testing share one pixel scheme, so a change to one
 * must be carried into the others.
 */
#include "editing/tasks.h"

#include "display/farben.h"
#include "display/paint.h"

#include <QCollator>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zf {

// ------------------------------------------------------------------------------------------ chooser

QString TaskChooser::text() const { return index >= 0 && index < items.size() ? items[index] : QString(); }

// Names are compared exactly, so "Haus" and "haus" both stay in the result; fillTaskChooser relies
// on the order of first appearance for such pairs.
QStringList taskListNames(const Kalender& kal) {
    QStringList names;
    for (const auto& t : kal.termine())
        if (t->Typ == kAufgabe && !t->isDeleted() && !t->Liste.isEmpty() && !names.contains(t->Liste))
            names.append(t->Liste);
    return names;
}

TaskChooser fillTaskChooser(const Kalender& kal, const QString& remembered) {
    QStringList names = taskListNames(kal);
    // German collation, so that "Ärzte" sorts with the A's; names equal but for case keep their order.
    QCollator coll{QLocale(QLocale::German, QLocale::Germany)};
    coll.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
                     [&](const QString& a, const QString& b) { return coll.compare(a, b) < 0; });
    TaskChooser c;
    // The three views must stay in front and match kFixedChooserItems, since namedList() tells
    // views from real lists by index alone: the first named list has index 3.
    c.items = QStringList{task_text::kAlle, task_text::kOhneListe, task_text::kMitCheckbox} + names;
    // Nothing remembered (first start) or a list whose last task has gone: all tasks, not an empty view.
    c.index = std::max(0, static_cast<int>(c.items.indexOf(remembered)));
    return c;
}

// An appointment can appear only in the checkbox view, a task only in the other views. An empty
// chooser text, as text() gives for index -1, equals the empty Liste of a task without a list and
// so matches those tasks.
bool belongsToChooser(const TTermin& t, const QString& chooserText) {
    if (t.isDeleted()) return false;
    const bool boxView = chooserText == task_text::kMitCheckbox;
    switch (t.Typ) {
    case kNormal: return boxView && t.checkable;
    case kAufgabe:
        if (boxView) return false;
        return chooserText == task_text::kAlle || chooserText == t.Liste ||
               (t.Liste.isEmpty() && chooserText == task_text::kOhneListe);
    default: return false;
    }
}

namespace {

// Stored values may be any finite double; beyond +-9e18 a truncation to int64 would overflow.
std::int64_t truncatedInt64(double v) {
    constexpr double kLimit = 9.0e18;
    // Both tests are written negated so that NaN, for which each comparison is false, ends here as
    // the lower limit instead of reaching the cast, where it would be undefined.
    if (!(v > -kLimit)) return static_cast<std::int64_t>(-kLimit);
    if (!(v < kLimit)) return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(std::trunc(v));
}

} // namespace

std::int64_t taskSortValue(const TTermin& t, bool byLastChange) {
    // Scaled before truncation so that changes made on the same day still sort apart: one unit is
    // 0.864 seconds, and 45000.5 becomes 4500050000. The due date below is cut to whole days, so
    // tasks due on one day tie whatever their time.
    if (byLastChange) return truncatedInt64(t.Timestamp * 100000.0);
    return truncatedInt64(t.DatumZeit);
}

TaskListContent buildTaskLists(const Kalender& kal, const FilterState& filter, const QString& chooserText,
                               bool byLastChange) {
    struct Item {
        std::int64_t value;
        int index;
    };
    std::vector<Item> done, open;
    // Walks by index, not by iterator, because the position itself is the result; it stays
    // meaningful only until entries are added, removed or moved.
    for (int i = 0; i < kal.count(); ++i) {
        const TTermin& t = kal.at(i);
        if (!showThisT(filter, t) || !belongsToChooser(t, chooserText)) continue;
        (t.checked ? done : open).push_back({taskSortValue(t, byLastChange), i});
    }
    // Entries come in list order, so a stable sort by value keeps that order among equal values.
    const auto byValue = [](const Item& a, const Item& b) { return a.value < b.value; };
    std::stable_sort(done.begin(), done.end(), byValue);
    std::stable_sort(open.begin(), open.end(), byValue);
    TaskListContent c;
    for (const Item& it : done) c.done.push_back(it.index);
    for (const Item& it : open) c.open.push_back(it.index);
    return c;
}

// ------------------------------------------------------------------------------------------ geometry

QFont taskItemFont() {
    QFont f(QStringLiteral("Tahoma"));
    // 10 points are 10 * 96 / 72 = 13.3 pixels, taken as 13. A pixel size, unlike a point size, is
    // not scaled by the screen's resolution.
    f.setPixelSize(13); // 10 points at 96 dpi
    return f;
}

QString taskItemText(const TTermin& t) {
    QString s = t.Text;
    // The pair has to go first; replacing single carriage returns before it would turn each CR LF
    // into two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

TaskItemGeometry taskItemGeometry(const QRect& item, int listWidth, const TTermin& t, bool selected) {
    TaskItemGeometry g;
    g.item = item;
    const int left = item.left(), top = item.top();
    // Right and bottom are one past the last pixel, while QRect built from two points includes
    // both corners, hence the "- 1" in the rectangles below.
    const int right = item.left() + item.width(); // exclusive, as the scheme counts
    const int bottom = item.top() + item.height();
    g.background = selected ? kItemSelected : kItemBackground;
    g.bottomLine = QLine(left, bottom - 1, right - 1, bottom - 1);
    g.link = !t.Links.isEmpty();
    // With a link the text gives up the last 14 pixels. For a client width of 200 it covers x 20
    // to 185.
    const int textRight = right - (g.link ? 14 : 0);
    g.text = QRect(QPoint(left + 20, top + 1), QPoint(textRight - 1, bottom - 1));
    g.box = QRect(left + 3, top + 3, 12, 12);
    g.tick = t.checked;
    g.tickPoints = {QPoint(left + 4, top + 9), QPoint(left + 8, top + 12), QPoint(left + 13, top + 4)};
    // Counted from the outer width: for a client width of 200, listWidth is 221 and the symbol
    // starts at 186, right after the text.
    g.linkAt = QPoint(listWidth - 35, top + 2);
    return g;
}

// Must give the same box as g.text in taskItemGeometry, or measured and drawn wrapping differ:
// width 200 with a link gives 186 - 20 = 166 pixels, the same as x 20 to 185. The lower bound of 1
// keeps the box from being empty in a very narrow list.
QRect taskTextBox(int clientWidth, bool hasLink, int height) {
    const int right = clientWidth - (hasLink ? 14 : 0);
    return QRect(20, 1, std::max(1, right - 20), std::max(1, height - 1));
}

int taskItemHeight(const TTermin& t, int clientWidth, int itemIndex) {
    const int least = itemIndex < 0 ? 19 : 20;
    const QString text = taskItemText(t);
    if (text.isEmpty()) return least;
    // Measured in the box the text is drawn in, so that no wrapped line is cut off.
    const QRect box = taskTextBox(clientWidth, !t.Links.isEmpty(), 1000000);
    const QFontMetrics fm(taskItemFont());
    const int h = fm.boundingRect(QRect(0, 0, box.width(), box.height()), Qt::TextWordWrap, text).height();
    // The text starts one pixel below the top, so the 4 extra pixels leave 3 under it, the last
    // row holding the separator line. A text 32 pixels high gives an item of 36.
    return std::max(least, h + 4);
}

void paintTaskItem(QPainter& p, const QRect& item, int listWidth, const TTermin& t, bool selected) {
    const TaskItemGeometry g = taskItemGeometry(item, listWidth, t, selected);
    p.save();
    // Without antialiasing the one-pixel lines fall on whole pixels and are not blurred.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(g.item, toQColor(g.background));
    p.setPen(QPen(toQColor(kItemLine), 1));
    p.drawLine(g.bottomLine);

    p.setFont(taskItemFont());
    p.setPen(toQColor(kTextColour));
    p.drawText(g.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, taskItemText(t));

    p.setPen(QPen(toQColor(kBoxColour), 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one pixel more than the given width and height, so the
    // rectangle is shrunk by one to keep the outline inside the 12 x 12 box.
    p.drawRect(g.box.adjusted(0, 0, -1, -1));
    if (g.tick) {
        p.setPen(QPen(toQColor(kTickColour), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPolyline(g.tickPoints.data(), static_cast<int>(g.tickPoints.size()));
    }
    if (g.link) drawLinkSymbol(p, g.linkAt.x(), g.linkAt.y());
    p.restore();
}

// The whole left margin counts as the box, although the box is drawn at x 3 to 14, which makes it
// easier to hit. The link range follows linkAt in taskItemGeometry: with listWidth 221 it begins
// at 186. Without a link that range belongs to the text.
TaskItemPart taskItemPart(int x, int listWidth, bool hasLink) {
    if (x < 19) return TaskItemPart::Box;
    if (hasLink && x >= listWidth - 35 && x <= listWidth - 21) return TaskItemPart::Link;
    return TaskItemPart::Text;
}

// ------------------------------------------------------------------------------------------ heights

TaskPanelHeights loadPanelHeights(const Form1Settings& s) {
    // Limited on loading as well as on saving, so a too small stored height cannot reach the
    // panel.
    return {std::max(kMinPanelHeight, s.PanelDone_Height), std::max(kMinPanelHeight, s.PanelTodo_Height)};
}

void savePanelHeights(Form1Settings& s, const TaskPanelHeights& h) {
    s.PanelDone_Height = std::max(kMinPanelHeight, h.done);
    s.PanelTodo_Height = std::max(kMinPanelHeight, h.todo);
}

int fitDoneHeight(int wanted, int available) {
    // The outer max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With 100 pixels available a wish for 90 becomes 70; with 40 available the result
    // is 30.
    const int most = std::max(kMinPanelHeight, available - kMinPanelHeight);
    return std::clamp(wanted, kMinPanelHeight, most);
}

// ------------------------------------------------------------------------------------------ model

TaskLists::TaskLists(Kalender& kal, SettingsRecord& settings, const FilterState& filter)
    : kal_(kal), settings_(settings), filter_(filter) {}

// Fills the chooser only; the lists keep their previous content until refresh() is called.
void TaskLists::fillTaskChooser() { chooser_ = zf::fillTaskChooser(kal_, settings_.Form1.PListe_Hint); }

TaskEffects TaskLists::chooserChanged(int index) {
    chooser_.index = index >= 0 && index < chooser_.items.size() ? index : -1;
    // Stored before the refresh. An index outside the items becomes -1, and then an empty name is
    // remembered, which fillTaskChooser later resolves to the first item.
    settings_.Form1.PListe_Hint = chooser_.text();
    refresh();
    TaskEffects fx;
    fx.refresh = true;
    return fx;
}

TaskEffects TaskLists::setByLastChange(bool down) {
    // Has to be set before refresh(), which reads the order back through byLastChange().
    settings_.Form1.BtnAufgabenSortierung_Down = down;
    refresh();
    TaskEffects fx;
    fx.refresh = true;
    return fx;
}

void TaskLists::refresh() {
    const TaskListContent c = buildTaskLists(kal_, filter_, chooser_.text(), byLastChange());
    // Selection and top are kept as item positions, not as entries, so after a reorder the same
    // position may show another entry. If a list shrinks from 5 items to 4, a selection at 4 is
    // cleared.
    const auto put = [](ListState& s, const std::vector<int>& items) {
        const int n = static_cast<int>(items.size());
        s.items = items;
        if (s.top >= n) s.top = 0;
        if (s.selected >= n) s.selected = -1;
    };
    put(list(TaskList::Done), c.done);
    put(list(TaskList::Open), c.open);
}

void TaskLists::empty() {
    for (ListState& s : lists_) s = ListState{};
}

// Checks twice: the item against the list, then the stored position against the Kalender, which
// may have become shorter since the last refresh. The pointer refers to the Kalender's own entry.
TTermin* TaskLists::entryOf(TaskList l, int item) {
    const ListState& s = list(l);
    if (item < 0 || item >= static_cast<int>(s.items.size())) return nullptr;
    const int i = s.items[static_cast<std::size_t>(item)];
    return i >= 0 && i < kal_.count() ? &kal_.at(i) : nullptr;
}

void TaskLists::setSelected(TaskList l, int item) {
    list(l).selected = item >= 0 && item < count(l) ? item : -1;
}

void TaskLists::setTop(TaskList l, int item) { list(l).top = item >= 0 && item < count(l) ? item : 0; }

TaskEffects TaskLists::toggleChecked(TTermin& t) {
    // The tick decides between the done and the open list, so it must change before refresh() for
    // the entry to move across. Item numbers a caller held before this call may then mean other
    // entries.
    t.checked = !t.checked;
    t.changed(kal_.clock());
    refresh();
    TaskEffects fx;
    fx.dataChanged = fx.refresh = fx.repaintDayList = true;
    return fx;
}

TaskEffects TaskLists::press(TaskList l, int item, int x, int listWidth, TaskButton button) {
    TaskEffects fx;
    TTermin* t = entryOf(l, item);
    if (!t) {
        setSelected(l, -1);
        return fx;
    }
    // Selected for any button, because contextMenu() acts on the selected item and has no position
    // of its own.
    setSelected(l, item);
    if (button != TaskButton::Left) return fx;
    switch (taskItemPart(x, listWidth, !t->Links.isEmpty())) {
    case TaskItemPart::Box: return toggleChecked(*t);
    case TaskItemPart::Link: fx.openLink = t->Links; break;
    case TaskItemPart::Text: break;
    }
    return fx;
}

TaskEffects TaskLists::doubleClick(TaskList l, int item, int x, int listWidth) {
    TaskEffects fx;
    TTermin* t = entryOf(l, item);
    if (!t) {
        setSelected(l, -1);
        fx.newTask = true;
        return fx;
    }
    setSelected(l, item);
    switch (taskItemPart(x, listWidth, !t->Links.isEmpty())) {
    case TaskItemPart::Box:  // the first press ticked it already
    case TaskItemPart::Link: // the first press opened it already
        break;
    // Returns the entry's position in the Kalender, not the item number within the list.
    case TaskItemPart::Text: fx.editEntry = kal_.indexOf(t); break;
    }
    return fx;
}

TaskEffects TaskLists::contextMenu(TaskList l) {
    TaskEffects fx;
    if (const TTermin* t = entryOf(l, selected(l))) fx.entryMenu = kal_.indexOf(t);
    return fx;
}

// ------------------------------------------------------------------------------------------ commands

TaskEffects markEntryDone(Kalender& kal, int entryMenuTarget, const TTag* currentDay) {
    TTermin* t = nullptr;
    // A menu target beyond the end of the list leaves t null and does nothing; it does not fall
    // back to the day's selected entry.
    if (entryMenuTarget >= 0) {
        if (entryMenuTarget < kal.count()) t = &kal.at(entryMenuTarget);
    } else if (currentDay && currentDay->selectedTermin >= 0 &&
               currentDay->selectedTermin < static_cast<int>(currentDay->termine.size())) {
        t = currentDay->termine[static_cast<std::size_t>(currentDay->selectedTermin)];
    }
    TaskEffects fx;
    if (!t) return fx;
    t->checked = !t->checked;
    t->changed(kal.clock());
    fx.refresh = fx.dataChanged = fx.repaintDayList = true;
    return fx;
}

EditEffects startNewTask(TerminEditor& ed, const EditorUi& ui, double currentDay,
                         const TaskChooser& chooser) {
    // For the three views the index passed is -1, so the new task is not tied to them as if they
    // were lists.
    const EditRequest r = ed.newTask(currentDay, chooser.namedList() ? chooser.index : -1, chooser.text());
    return ed.runNew(r, ui);
}

EditEffects editFromTaskList(TerminEditor& ed, Kalender& kal, int entryIndex, const EditorUi& ui) {
    EditEffects fx;
    if (entryIndex < 0 || entryIndex >= kal.count()) return fx;
    ed.TerminAendern(kal.at(entryIndex), task_text::kEditTitle, ui, &fx);
    kal.clearDays();
    // Set after the editor has filled fx, so both steps are requested whatever it reported; only
    // an invalid index returns without them.
    fx.refill = fx.taskListsRefresh = true;
    return fx;
}

QStringList openTaskTexts(Kalender& kal, SettingsRecord& settings, const FilterState& filter) {
    QStringList out;
    TaskLists tasks(kal, settings, filter);
    tasks.refresh();
    for (int i = 0; i < tasks.count(TaskList::Open); ++i)
        if (TTermin* t = tasks.entryOf(TaskList::Open, i)) out << t->Text;
    return out;
}

} // namespace zf
