/*
 * Fills the main window's side panel and two of its tab pages with their panels, and turns what
 * the panels report into calls on the window. The panels keep no path of their own to the rest of
 * the program: edits, menus, messages and delete questions go through callbacks that capture this
 * object, so it must live as long as they can fire.
 */
#include "app/panelset.h"

// The window's headers first: the interaction's effect kind AskDelete would shadow the list pages' alias.
#include "app/mainwindow.h"

#include "app/listpages.h"
#include "app/taskpanel.h"
#include "app/todopad.h"
#include "editing/tasks.h"
#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace zf {

PanelSet::PanelSet(MainWindow& w) : w_(w) {
    // The side panel must already have its layout, and it must be a QVBoxLayout, because the cast
    // does not check.
    auto* side = static_cast<QVBoxLayout*>(w_.sidePanel_->layout());
    taskPanel_ = new TaskPanel(w_.session_, w_.sidePanel_);
    taskPanel_->onDataChanged = [this] {
        w_.DataHasChanged();
        w_.refillDays();
    };
    taskPanel_->onEditEntry = [this](int index) {
        w_.applyEditEffects(editFromTaskList(w_.editor_, w_.session_.kalender(), index, w_.editorUi()));
    };
    taskPanel_->onNewTask = [this] { w_.newTask(); };
    taskPanel_->onEntryMenu = [this](int index, QPoint pos) {
        // The target is set before the menu opens, so the menu acts on the entry that was clicked.
        if (!w_.ia_) return;
        w_.ia_->setEntryMenuTarget(index);
        w_.openEntryMenu(pos);
    };
    taskPanel_->onOpenLink = [this](const QString& link) {
        if (const Status st = platform::openLink(link, &QDesktopServices::openUrl); !st.ok())
            w_.message(st.error());
    };
    // Stretch 3 here and 1 for the pad share spare height three to one. Indices 0 and 1 put both
    // ahead of anything already in the layout.
    side->insertWidget(0, taskPanel_, 3);
    todoPad_ = new ToDoPad(w_.session_.dataDir(), w_.sidePanel_);
    todoPad_->message = [this](const QString& m) { w_.message(m); };
    todoPad_->setPadFont(w_.session_.settings().Form1.ToDo_Font);
    side->insertWidget(1, todoPad_, 1);

    auto ask = [this](const DeleteQuestion& q) { return w_.askDelete(q); };
    yearlyList_ = new YearlyListPage(w_.session_, w_.editor_, w_.editorUi(), ask, w_.yearlyPage_);
    yearlyList_->onEffects = [this](const EditEffects& fx) { w_.applyEditEffects(fx); };
    yearlyList_->onPrint = [this] {
        // Year and folder are read at each print, so a list printed after New Year carries the new
        // year.
        yearlyList_->printList(w_.clock_->today().year(), w_.session_.dataDir(),
                               [this](const QString& m) { w_.message(m); });
    };
    w_.yearlyPage_->layout()->setContentsMargins(0, 0, 0, 0);
    w_.yearlyPage_->layout()->addWidget(yearlyList_);
    seriesList_ = new SeriesListPage(w_.session_, w_.editor_, w_.editorUi(), ask, w_.seriesPage_);
    seriesList_->onEffects = [this](const EditEffects& fx) { w_.applyEditEffects(fx); };
    seriesList_->currentDay = [this] { return w_.currentDayDate(); };
    w_.seriesPage_->layout()->setContentsMargins(0, 0, 0, 0);
    w_.seriesPage_->layout()->addWidget(seriesList_);
}

} // namespace zf
