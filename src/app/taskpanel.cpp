/*
 * Draws the done and open task lists and joins them with chooser, order button and splitter into
 * one panel. Both list views share one TaskLists model, which holds top item and selection, while
 * each view keeps only the item heights measured for its current width. Mouse input goes to the
 * model, which answers with TaskEffects; these travel through onEffects to TaskPanel::handle(),
 * which updates the widgets and then calls the main window's callbacks. After a change in the
 * model the views must be reloaded, since painting and hit testing rely on the measured heights.
 */
#include "app/taskpanel.h"

#include "display/farben.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zf {

namespace {

// Any further button, such as a back button, counts as the left one.
TaskButton buttonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::RightButton: return TaskButton::Right;
    case Qt::MiddleButton: return TaskButton::Middle;
    default: return TaskButton::Left;
    }
}

} // namespace

// ------------------------------------------------------------------------------------------ list view

TaskListView::TaskListView(TaskLists& model, TaskList which, QWidget* parent)
    : QAbstractScrollArea(parent), model_(model), which_(which) {
    // Always shown, so that the item scheme's width stays fixed while the list grows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kMinPanelHeight);
    // The scroll bar's value is the index of the top item, not a pixel position, so one step is
    // one item.
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(1);
}

int TaskListView::listWidth() const { return taskListWidth(viewport()->width()); }

// An item without an entry keeps the height 20, so that heights_ has one element for each model
// index.
void TaskListView::measure() {
    const int n = model_.count(which_);
    const int w = viewport()->width();
    heights_.assign(static_cast<std::size_t>(n), 20);
    for (int i = 0; i < n; ++i)
        if (const TTermin* t = model_.entryOf(which_, i))
            heights_[static_cast<std::size_t>(i)] = taskItemHeight(*t, w, i);
}

// The scroll range is computed from the heights, so measuring comes first.
void TaskListView::reload() {
    measure();
    updateScrollBar();
    viewport()->update();
}

void TaskListView::updateScrollBar() {
    // The last top item that still fills the view, as a list box scrolls.
    int maxTop = static_cast<int>(heights_.size());
    // Adds heights from the last item upwards. With heights 20, 40, 30, 20 and a view of 60, the
    // last two need 50 and a third would make 90, so maxTop is 2. An empty list gives 0.
    int sum = 0;
    while (maxTop > 0 && sum + heights_[static_cast<std::size_t>(maxTop - 1)] <= viewport()->height()) {
        sum += heights_[static_cast<std::size_t>(maxTop - 1)];
        --maxTop;
    }
    // setRange() may clamp the old value and thereby call scrollContentsBy(), which would
    // overwrite the model's top before it is read in the next step. The flag holds that back; the
    // final value is stored afterwards.
    syncing_ = true;
    verticalScrollBar()->setRange(0, maxTop);
    verticalScrollBar()->setValue(std::min(model_.top(which_), maxTop));
    syncing_ = false;
    model_.setTop(which_, verticalScrollBar()->value());
}

// The scroll bar clamps the wanted value to its range, so the model gets the value read back and
// not the argument.
void TaskListView::setTop(int top) {
    verticalScrollBar()->setValue(top);
    model_.setTop(which_, verticalScrollBar()->value());
    viewport()->update();
}

// Walks down from the top item, whose upper edge is at 0. With top item 3 and heights 20 and 40
// from there, y = 25 lies in item 4.
int TaskListView::itemAt(int y) const {
    int top = 0;
    for (int i = model_.top(which_); i < static_cast<int>(heights_.size()); ++i) {
        const int h = heights_[static_cast<std::size_t>(i)];
        if (y >= top && y < top + h) return i;
        top += h;
        if (top > viewport()->height()) break;
    }
    return -1;
}

// Gives nothing for items above the top item or starting below the view. An item cut off at the
// lower edge still gets its full height, which selectAndShow() needs to notice the overhang.
std::optional<QRect> TaskListView::itemRect(int item) const {
    int top = 0;
    for (int i = model_.top(which_); i < static_cast<int>(heights_.size()) && top < viewport()->height();
         ++i) {
        const int h = heights_[static_cast<std::size_t>(i)];
        if (i == item) return QRect(0, top, viewport()->width(), h);
        top += h;
    }
    return std::nullopt;
}

void TaskListView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), toQColor(kItemBackground));
    const int w = viewport()->width();
    const int lw = listWidth();
    int top = 0;
    // Must step through the items just as itemAt() does, or clicks would hit another item than the
    // one drawn.
    for (int i = model_.top(which_); i < static_cast<int>(heights_.size()) && top < viewport()->height();
         ++i) {
        const int h = heights_[static_cast<std::size_t>(i)];
        // An item whose entry is gone is left empty.
        if (const TTermin* t = model_.entryOf(which_, i))
            paintTaskItem(p, QRect(0, top, w, h), lw, *t, i == model_.selected(which_));
        top += h;
    }
}

// Item heights depend on the width, so a new size needs a new measurement and not just a new
// scroll range.
void TaskListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    reload();
}

// A press below the last item reaches the model too, with item -1.
void TaskListView::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    const TaskEffects fx = model_.press(which_, itemAt(pos.y()), pos.x(), listWidth(), buttonOf(e->button()));
    // Set anew at each press, so the mark never outlives the next one. It is set before onEffects
    // runs, because the callbacks may already rebuild the lists.
    pressTicked_ = e->button() == Qt::LeftButton && fx.dataChanged;
    viewport()->update();
    if (onEffects) onEffects(fx, e->globalPosition().toPoint());
}

// Qt sends this event in place of the second press, so for the other buttons it is handed on as an
// ordinary press.
void TaskListView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        mousePressEvent(e);
        return;
    }
    // The ticked item has moved to the other list by now; what lies under the pointer is another item or
    // empty space, which must neither be ticked nor start a new task.
    if (pressTicked_) {
        pressTicked_ = false;
        return;
    }
    const QPoint pos = e->position().toPoint();
    const TaskEffects fx = model_.doubleClick(which_, itemAt(pos.y()), pos.x(), listWidth());
    viewport()->update();
    if (onEffects) onEffects(fx, e->globalPosition().toPoint());
}

// The model names the entry, not the pointer position, so the menu key works as well as the mouse.
void TaskListView::contextMenuEvent(QContextMenuEvent* e) {
    const TaskEffects fx = model_.contextMenu(which_);
    if (onEffects && fx.entryMenu >= 0) onEffects(fx, e->globalPos());
}

// A negative item only changes the selection and leaves the scroll position alone.
void TaskListView::selectAndShow(int item) {
    model_.setSelected(which_, item);
    if (item >= 0) {
        if (item < model_.top(which_)) {
            setTop(item);
        } else {
            // Scroll down until the item is completely visible.
            while (model_.top(which_) < item) {
                const std::optional<QRect> r = itemRect(item);
                // QRect::bottom() is the last row inside the rectangle: an item at 30 with height
                // 30 ends at 59 and just fits a view of 60.
                if (r && r->bottom() < viewport()->height()) break;
                const int before = model_.top(which_);
                setTop(before + 1);
                // At the end of the scroll range the top no longer moves; without this exit the
                // loop would never finish.
                if (model_.top(which_) == before) break;
            }
        }
    }
    viewport()->update();
}

void TaskListView::keyPressEvent(QKeyEvent* e) {
    const int n = model_.count(which_);
    const int sel = model_.selected(which_);
    switch (e->key()) {
    case Qt::Key_Down:
        // From a selection of -1 both Down and Up lead to item 0; at the ends of the list the
        // selection stays where it is.
        if (n > 0) selectAndShow(std::min(n - 1, sel + 1));
        break;
    case Qt::Key_Up:
        if (n > 0) selectAndShow(std::max(0, sel - 1));
        break;
    case Qt::Key_Home:
        if (n > 0) selectAndShow(0);
        break;
    case Qt::Key_End:
        if (n > 0) selectAndShow(n - 1);
        break;
    default: QAbstractScrollArea::keyPressEvent(e); return;
    }
    e->accept();
}

// Qt calls this for every change of the scroll bar's value. The pixel offsets are ignored, since
// the value counts items of differing height, and the whole view is painted again.
void TaskListView::scrollContentsBy(int, int) {
    if (syncing_) return;
    model_.setTop(which_, verticalScrollBar()->value());
    viewport()->update();
}

void TaskHeading::mouseDoubleClickEvent(QMouseEvent* e) {
    if (onDoubleClick) onDoubleClick();
    e->accept();
}

// ------------------------------------------------------------------------------------------ panel

TaskPanel::TaskPanel(Session& session, QWidget* parent)
    : TaskPanel(session.kalender(), session.settings(), session.filter(), session.categories(), parent) {
    // Other kinds of change are left to apply() and handle().
    connect(&session, &Session::entriesChanged, this, [this](EntriesChange change) {
        if (change != EntriesChange::Outside) return;
        fillTaskChooser();
        refresh();
    });
}

// Calendar, settings and categories are held by reference and must outlive the panel.
TaskPanel::TaskPanel(Kalender& kal, SettingsRecord& settings, const FilterState& filter,
                     const KategorienListe& categories, QWidget* parent)
    : QWidget(parent), kal_(kal), settings_(settings), categories_(categories),
      model_(kal, settings, filter) {
    setMinimumHeight(kMinPanelHeight);

    heading_ = new TaskHeading(task_text::kOpenHeading, this);
    heading_->onDoubleClick = [this] {
        if (onNewTask) onNewTask();
    };
    orderButton_ = new QToolButton(this);
    orderButton_->setText(QStringLiteral("⇅"));
    orderButton_->setCheckable(true);
    // Set before toggled is connected further down, so the stored state does not set off a sort.
    orderButton_->setChecked(settings_.Form1.BtnAufgabenSortierung_Down);
    orderButton_->setToolTip(task_text::kOrderHint);
    newButton_ = new QToolButton(this);
    newButton_->setText(task_text::kNewCaption);
    newButton_->setToolTip(task_text::kNewHint);
    chooserBox_ = new QComboBox(this);
    chooserBox_->setToolTip(task_text::kChooserHint);

    // Created without a parent; the splitter takes ownership in addWidget().
    donePanel_ = new QWidget;
    auto* doneLayout = new QVBoxLayout(donePanel_);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->setSpacing(0);
    doneLayout->addWidget(new QLabel(task_text::kDoneHeading, donePanel_));
    done_ = new TaskListView(model_, TaskList::Done, donePanel_);
    done_->setMinimumHeight(0); // the panel as a whole keeps 30
    doneLayout->addWidget(done_, 1);
    donePanel_->setMinimumHeight(kMinPanelHeight);
    open_ = new TaskListView(model_, TaskList::Open);

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(donePanel_);
    splitter_->addWidget(open_);
    // When the panel grows, the open list gets the extra height and the done part keeps its own.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(heading_, 1);
    top->addWidget(orderButton_);
    top->addWidget(newButton_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(chooserBox_);
    layout->addWidget(splitter_, 1);

    const auto effects = [this](const TaskEffects& fx, QPoint pos) { handle(fx, pos); };
    done_->onEffects = effects;
    open_->onEffects = effects;
    // activated comes only from the user's choice, so filling the box by code does not come back
    // here. The order button's toggled also fires on setChecked(), which is why handle() blocks
    // it.
    connect(chooserBox_, &QComboBox::activated, this,
            [this](int index) { handle(model_.chooserChanged(index), {}); });
    connect(orderButton_, &QToolButton::toggled, this,
            [this](bool down) { handle(model_.setByLastChange(down), {}); });
    connect(newButton_, &QToolButton::clicked, this, [this] {
        if (onNewTask) onNewTask();
    });
}

QSize TaskPanel::sizeHint() const {
    return {QWidget::sizeHint().width(), loadPanelHeights(settings_.Form1).todo};
}

void TaskPanel::fillTaskChooser() {
    model_.fillTaskChooser();
    const QSignalBlocker block(chooserBox_);
    chooserBox_->clear();
    chooserBox_->addItems(model_.chooser().items);
    chooserBox_->setCurrentIndex(model_.chooser().index);
}

void TaskPanel::reloadLists() {
    done_->reload();
    open_->reload();
}

// The views read counts and entries from the model, so it has to be refreshed before them.
void TaskPanel::refresh() {
    model_.refresh();
    reloadLists();
}

void TaskPanel::emptyLists() {
    model_.empty();
    reloadLists();
}

// Emptying comes first, so that a refresh asked for in the same effects fills the lists again. A
// newly filled chooser always brings a refresh with it.
void TaskPanel::apply(const EditEffects& fx) {
    if (fx.emptyTaskLists) emptyLists();
    if (fx.fillTaskChooser) fillTaskChooser();
    if (fx.taskListsRefresh || fx.fillTaskChooser) refresh();
}

// The zf:: prefix is needed because this method hides the free function of the same name. The
// model is refreshed here, as handle() only reloads the views.
void TaskPanel::markEntryDone(int entryMenuTarget, const TTag* currentDay) {
    const TaskEffects fx = zf::markEntryDone(kal_, entryMenuTarget, currentDay);
    if (fx.refresh) refresh();
    handle(fx, {});
}

void TaskPanel::handle(const TaskEffects& fx, QPoint globalPos) {
    {
        // Without the blocker, setChecked() would emit toggled, which changes the sort order and
        // enters handle() again.
        const QSignalBlocker block(orderButton_);
        orderButton_->setChecked(model_.byLastChange());
    }
    if (fx.refresh) reloadLists();
    if (fx.dataChanged && onDataChanged) onDataChanged();
    if (fx.newTask && onNewTask) onNewTask();
    // 0 is a valid index; a negative one means that nothing is to be edited. The same holds for
    // the entry menu.
    if (fx.editEntry >= 0 && onEditEntry) onEditEntry(fx.editEntry);
    if (fx.entryMenu >= 0 && onEntryMenu) onEntryMenu(fx.entryMenu, globalPos);
    if (!fx.openLink.isEmpty() && onOpenLink) onOpenLink(fx.openLink);
}

void TaskPanel::applyDoneHeight() {
    layout()->activate(); // the splitter gets its share of the panel first
    const int available = splitter_->contentsRect().height() - splitter_->handleWidth();
    // Without usable height doneHeightApplied_ stays false, so the next resize tries again.
    if (available <= 0) return;
    const int done = fitDoneHeight(loadPanelHeights(settings_.Form1).done, available);
    // With 195 pixels available and a fitted done height of 60, the open list gets 135.
    splitter_->setSizes({done, available - done});
    doneHeightApplied_ = true;
}

void TaskPanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The stored split is applied once the panel has its first real size; later the user's drags count.
    if (!doneHeightApplied_) applyDoneHeight();
}

void TaskPanel::saveSettings() {
    TaskPanelHeights h = loadPanelHeights(settings_.Form1);
    // Before the first layout the stored values stand.
    if (doneHeightApplied_) {
        // Takes the height as the user last dragged it.
        h.done = donePanel_->height();
        h.todo = height();
    }
    savePanelHeights(settings_.Form1, h);
}

} // namespace zf
