#pragma once
// The side panel's task part: the list chooser with the order button and "+", the done list "Erledigt" above
// the task list "Aufgaben", split by a handle. The lists are owner-drawn as the task logic lays items out;
// presses and keys go to that logic and its effects come back here as callbacks for the main window.
#include "core/kalender.h"
#include "core/tag.h"
#include "display/filters.h"
#include "editing/editor.h"
#include "editing/tasks.h"
#include "session/session.h"
#include "storage/categories.h"
#include "storage/settings.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QSplitter;
class QToolButton;

namespace zf {

// One of the two lists, scrolled by whole items.
class TaskListView : public QAbstractScrollArea {
public:
    TaskListView(TaskLists& model, TaskList which, QWidget* parent = nullptr);

    std::function<void(const TaskEffects&, QPoint globalPos)> onEffects;

    TaskList which() const { return which_; }
    // The model's items changed: heights, scroll range and top item follow it.
    void reload();
    // Item under a viewport point's y; -1 below the last item.
    int itemAt(int y) const;
    // Rectangle of a visible item in viewport pixels.
    std::optional<QRect> itemRect(int item) const;
    int listWidth() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void measure();
    void updateScrollBar();
    void setTop(int top);
    void selectAndShow(int item);

    TaskLists& model_;
    TaskList which_;
    std::vector<int> heights_;
    bool syncing_ = false;
    // The last press ticked a box: the second press of a double click must not tick again.
    bool pressTicked_ = false;
};

// The heading "Aufgaben": a double click creates a task.
class TaskHeading : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TaskPanel : public QWidget {
public:
    TaskPanel(Kalender& kal, SettingsRecord& settings, const FilterState& filter,
              const KategorienListe& categories, QWidget* parent = nullptr);
    // Follows the session: entries from another writer or the server fill the chooser and the lists again.
    explicit TaskPanel(Session& session, QWidget* parent = nullptr);

    // What the main window does.
    std::function<void()> onDataChanged;  // save the store, refill the day list
    std::function<void(int)> onEditEntry; // edit that entry (editFromTaskList), then apply() its effects
    std::function<void()> onNewTask;      // startNewTask with chooser(), then apply() its effects
    std::function<void(int, QPoint)> onEntryMenu; // entry menu target := index; open the entry menu there
    std::function<void(QString)> onOpenLink;      // desktop's default program; failure: "Fehler e5953"

    // AufgabenRefresh.
    void refresh();
    // fillCBListe.
    void fillTaskChooser();
    // A task is being deleted: the lists are empty until the next refresh.
    void emptyLists();
    // After an editor command: chooser and lists as its effects ask.
    void apply(const EditEffects& fx);
    // "Erledigt" of the entry menu; the lists refresh and the data-changed step runs.
    void markEntryDone(int entryMenuTarget, const TTag* currentDay);
    // PanelDone_Height and PanelTodo_Height from the current layout.
    void saveSettings();

    const TaskChooser& chooser() const { return model_.chooser(); }
    TaskLists& model() { return model_; }
    const KategorienListe& categories() const { return categories_; }

    QComboBox* chooserBox() const { return chooserBox_; }
    QToolButton* orderButton() const { return orderButton_; }
    QToolButton* newButton() const { return newButton_; }
    TaskHeading* heading() const { return heading_; }
    TaskListView* doneList() const { return done_; }
    TaskListView* openList() const { return open_; }
    QWidget* donePanel() const { return donePanel_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void handle(const TaskEffects& fx, QPoint globalPos);
    void reloadLists();
    void applyDoneHeight();

    Kalender& kal_;
    SettingsRecord& settings_;
    const KategorienListe& categories_;
    TaskLists model_;

    QComboBox* chooserBox_ = nullptr;
    QToolButton* orderButton_ = nullptr;
    QToolButton* newButton_ = nullptr;
    TaskHeading* heading_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* donePanel_ = nullptr;
    TaskListView* done_ = nullptr;
    TaskListView* open_ = nullptr;
    bool doneHeightApplied_ = false;
};

} // namespace zf
