/*
 * Builds the calendar's main window and connects its day list, tool bars, panels, tray icon and
 * background controllers. Keys, menus, the date panel and the month strip go to the day list
 * interaction (ia_), which answers with a list of effects; perform() carries them out, and some
 * feed a result back into ia_ and so call perform() again. Edits of entries return EditEffects,
 * which applyEditEffects() turns into saving and refreshing. buildLayout() must run before
 * setUp(), and ia_ exists from the first fillDayList() on, so handlers test it. A failed start
 * sets startFailed_ and leaves the windows and panels unmade.
 */
#include "app/mainwindow.h"

#include "app/contextmenus.h"
#include "app/desktopwallpaper.h"
#include "app/dialogs.h"
#include "app/eggtimerwindow.h"
#include "app/entryeditorwindow.h"
#include "app/filterbar.h"
#include "app/gotodatewindow.h"
#include "app/helpwindow.h"
#include "app/hints.h"
#include "app/importexportwindow.h"
#include "app/infowindow.h"
#include "app/listpages.h"
#include "app/maintenancecommands.h"
#include "app/monthstripview.h"
#include "app/notewindow.h"
#include "app/onlinecalendars.h"
#include "app/panelset.h"
#include "app/placement.h"
#include "app/printwindow.h"
#include "app/restorewindow.h"
#include "app/searchwindow.h"
#include "app/settingswindow.h"
#include "app/startsequence.h"
#include "app/syncstatuspanel.h"
#include "app/taskpanel.h"
#include "app/textprint.h"
#include "app/todopad.h"
#include "app/topbar.h"
#include "app/traycontroller.h"
#include "app/windowset.h"
#include "app/yearoverviewwindow.h"
#include "editing/notes.h"
#include "editing/tasks.h"
#include "platform/datadirchannel.h"
#include "platform/shellopen.h"
#include "session/entrylines.h"
#include "storage/backup.h"
#include "sync/synccontroller.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdio>

namespace zf {

namespace {
constexpr int kDatePanelWidth = 130;

// The entry menu asked for from the keyboard hangs from the selected entry's lower edge, a little in from
// its start, so that the entry stays readable above it; an entry half scrolled away keeps it in the list.
QPoint entryMenuCorner(const TRect& entry, const QRect& view) {
    // An entry 200 wide gets its menu 12 in from the left; one only 10 wide gets it at 5, its
    // middle, so the corner does not leave a narrow entry.
    const int x = entry.left + std::min(12, (entry.right - entry.left) / 2);
    // With a view 400 high that starts at 0, view.bottom() is 399: an entry whose bottom lies at
    // 450 puts the corner at 399, and one that ends above the view puts it at 0.
    return {std::clamp(x, view.left(), view.right()), std::clamp(entry.bottom, view.top(), view.bottom())};
}

} // namespace

// The clock is read from opt_, because options has been moved from by then, and the session is
// built on the clock. Members are initialised in the order of their declaration, so the header has
// to keep opt_, clock_ and session_ in this order.
MainWindow::MainWindow(StartOptions options, QWidget* parent)
    : QMainWindow(parent), opt_(std::move(options)), clock_(opt_.clock ? opt_.clock : &systemClock()),
      session_(*clock_) {
    setWindowTitle(QStringLiteral("Zeitfalter 6"));
    // Creates list_, topBar_ and the other widgets that the lines below use without a check.
    buildLayout();

    // The list gets addresses of data inside session_, display_ and measure_, so a change there
    // needs a repaint or rowsChanged() but no new call of this. It also means the list must not
    // paint once those members are gone; the destructor sees to that.
    list_->setSources({&session_.kalender(), &display_.designs().haupt, &display_.designs().farben,
                       &display_.paintSettings(), &session_.categories(), &session_.filter(), &measure_});
    list_->onEffects = [this](const Effects& fx) { perform(fx); };
    list_->onKey = [this](int key, Qt::KeyboardModifiers mods) { listKeyDown(key, mods); };
    list_->onListExtension = [this](int direction) {
        // While the timer runs, further requests are dropped, even one for the other end of the
        // list: the direction of the first request counts for this 100 ms.
        if (extensionTimer_.isActive()) return;
        extensionDirection_ = direction;
        extensionTimer_.start();
    };
    list_->onFirstPaint = [this] {
        if (opt_.quitAfterFirstPaint) {
            std::fputs("erster Frame\n", stdout);
            // Flushed by hand, so that a reader of the output has the line before the program goes
            // on to end.
            std::fflush(stdout);
            QTimer::singleShot(0, this, [this] { quit(0); });
        }
        // Queued: the frame reaches the screen before the rest of the show runs.
        QTimer::singleShot(0, this, [this] { finishShow(); });
        // Fetches and syncs begin once the days are on the screen, never before.
        QTimer::singleShot(0, this, [this] {
            // Tested when the timer fires, not when it was set: endAtOnce() may have run in
            // between, and after that no fetch may start.
            if (controllers_.online() && !endingAtOnce_ && !startFailed_) controllers_.online()->start();
        });
    };
    // AnzeigebereichScrollen: one shot, so that painting the end row once grows the list once.
    extensionTimer_.setSingleShot(true);
    extensionTimer_.setInterval(100);
    QObject::connect(&extensionTimer_, &QTimer::timeout, this, [this] {
        if (!ia_) return;
        perform(ia_->extendList(extensionDirection_));
        setPopupMonths(); // the half range grew
    });

    // Made before setUp(), which creates the icon through it, and before the first show, whose
    // steps ask for its run state.
    tray_ = new TrayController(*this, session_, opt_.balloon);
    QObject::connect(tray_, &TrayController::aboutToHide, this, [this] {
        // Hiding to the tray saves the pad just as closing does. After a failed start neither
        // panels_ nor windows_ exists, hence the two tests.
        if (panels_) panels_->todoPad()->save();
        if (windows_) windows_->wallpaper()->calendar().minimised();
    });
    // A minimised window never stopped being visible, so no show event comes.
    QObject::connect(tray_, &TrayController::restoredFromMinimised, this, [this] { onShow(); });
    QObject::connect(tray_, &TrayController::lastNoticeRequested, this,
                     [this] { controllers_.reminders()->showLastNotice(); });

    // Has to exist before setUp(), whose first step opens the session through it.
    start_ = std::make_unique<StartSequence>(*this);
    setUp();
    // The main window sees every key first, whatever control has the focus.
    qApp->installEventFilter(this);
}

// Creates the widgets and wires their signals. Many handlers here use windows_, panels_ or ia_,
// which do not exist yet; that works because they run on later input, so nothing in this function
// may trigger them directly.
void MainWindow::buildLayout() {
    topBar_ = new TopBar(session_, display_, this);
    addToolBar(topBar_);
    topBar_->message = [this](const QString& m) { message(m); };
    QObject::connect(topBar_, &TopBar::designChanged, this, [this] { designLoaded(); });
    QComboBox* designBox = topBar_->designBox();
    // QComboBox::activated comes from a choice by the user and not from an index set in code, so
    // showing the current design in the box does not load it a second time.
    QObject::connect(designBox, &QComboBox::activated, this, [this](int index) { designChosen(index); });
    QPushButton* goToButton = topBar_->goToButton();
    QObject::connect(topBar_, &TopBar::commandRequested, this, [this](Command c) { runCommand(c); });
    // The position arrives in the button's own coordinates, while the menu is opened at a point on
    // the screen.
    QObject::connect(goToButton, &QWidget::customContextMenuRequested, this,
                     [this, goToButton](const QPoint& p) { openMonthMenu(goToButton->mapToGlobal(p)); });
    QObject::connect(topBar_->yearButton(), &QPushButton::clicked, this,
                     [this] { windows_->yearOverview()->showBesideMainWindow(); });
    QObject::connect(topBar_->weckerButton(), &QToolButton::clicked, this, [this](bool down) {
        // The button's new state goes into the settings record in memory, and the alarms are
        // worked out again at once. The record reaches the disk with the next write of the Form1
        // section.
        session_.settings().Form1.WeckerActive_Down = down;
        refreshAlarms();
    });
    QObject::connect(topBar_->eggButton(), &QPushButton::clicked, this, [this] {
        if (pages_->currentWidget() == calendarPage_) list_->setFocus();
        windows_->eggTimer()->show();
        windows_->eggTimer()->raise();
        windows_->eggTimer()->activateWindow();
    });
    QObject::connect(topBar_->infoButton(), &QPushButton::clicked, this,
                     [this] { windows_->info()->showInfo(0, false); });

    // The break puts the filter bar in a row of its own below the top bar.
    addToolBarBreak();
    filterBar_ = new FilterBar(session_, this);
    filterBar_->setObjectName(QStringLiteral("FilterBar"));
    filterBar_->setMovable(false);
    addToolBar(filterBar_);
    filterBar_->onOpenCategorySettings = [this] { openSettings(SettingsPage::Kategorien); };
    filterBar_->onFilterChanged = [this] {
        // Before the first show there is no filled day list to bring up to date; that show takes
        // the filter as it then stands.
        if (!firstShowDone_) return;
        panels_->taskPanel()->refresh();
        refillDays();
        list_->viewport()->update();
    };

    dayMenuWidget_ = std::make_unique<ContextMenu>(QStringLiteral("TagesKontextMenue"), this);
    entryMenuWidget_ = std::make_unique<ContextMenu>(QStringLiteral("TerminPopupMenu"), this);
    monthMenu_ = std::make_unique<MonthMenu>(this);
    dayMenu_.setAvailable(available_);
    entryMenu_.setAvailable(available_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    // Keeps a drag of the handle from squeezing either side to nothing, which would also leave no
    // usable side panel width to store.
    splitter_->setChildrenCollapsible(false);
    pages_ = new QTabWidget(splitter_);
    pages_->setObjectName(QStringLiteral("PageControl"));
    calendarPage_ = new QWidget(pages_);
    auto* cal = new QVBoxLayout(calendarPage_);
    cal->setContentsMargins(0, 0, 0, 0);
    cal->setSpacing(0);
    todayLabel_ = new TodayLabel(calendarPage_);
    QObject::connect(todayLabel_, &TodayLabel::clicked, this, [this] { runCommand(Command::Today); });
    // At the right edge of the page control, level with the tabs, as wide as its two click zones assume
    // (month up to x 64, year from x 66): its text is centred over them.
    datePanel_ = new DatePanel(pages_);
    datePanel_->setAlignment(Qt::AlignCenter);
    datePanel_->setFixedWidth(kDatePanelWidth);
    datePanel_->setOnPress([this](int x, Button b) {
        // The press goes to the interaction with its x, since the zone hit decides what happens,
        // and with the information whether the calendar page is in front. What follows comes back
        // as effects like for a key.
        if (ia_)
            perform(ia_->datePanelPress(x, b, session_.settings().Form1.DatumsPanel_Tag,
                                        pages_->currentWidget() == calendarPage_));
    });
    cal->addWidget(todayLabel_);
    pages_->setCornerWidget(datePanel_, Qt::TopRightCorner);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    monthStrip_ = new MonthStripView(calendarPage_);
    row->addWidget(monthStrip_);
    list_ = new DayListView(calendarPage_);
    list_->setObjectName(QStringLiteral("Kalender"));
    // The stretch of 1 gives the list the spare width; the month strip beside it keeps its own.
    row->addWidget(list_, 1);
    list_->onRedrawMonthStrip = [this] { monthStrip_->redraw(); };
    // Tells the strip which dates are in view by turning the top and bottom visible rows into
    // dates. Without rows there is no range, and dateOfRow() is not asked for a row that does not
    // exist.
    monthStrip_->visibleRange = [this]() -> std::optional<StripRange> {
        if (!ia_ || ia_->rowCount() == 0) return std::nullopt;
        const int top = list_->topRow();
        const int bottom =
            visibleBottomRow(top, ia_->rowCount(), list_->viewport()->height(), measure_.average);
        return StripRange{ia_->dateOfRow(top), ia_->dateOfRow(bottom)};
    };
    // The focus leaves the strip first, then the list goes to the first day of the month chosen.
    monthStrip_->onChooseMonth = [this](int firstDay) {
        topBar_->todayButton()->setFocus();
        if (ia_) perform(ia_->showDate(firstDay, 5));
    };
    monthStrip_->onMonthMenu = [this](const QPoint& p) { openMonthMenu(p); };
    cal->addLayout(row, 1);
    pages_->addTab(calendarPage_, QStringLiteral("Kalender"));
    yearlyPage_ = new QWidget(pages_);
    // The two list pages get an empty layout here; their contents are not made in this function.
    yearlyPage_->setLayout(new QVBoxLayout);
    pages_->addTab(yearlyPage_, list_text::kYearlyPage);
    seriesPage_ = new QWidget(pages_);
    seriesPage_->setLayout(new QVBoxLayout);
    pages_->addTab(seriesPage_, list_text::kSeriesPage);

    sidePanel_ = new QWidget(splitter_);
    sidePanel_->setObjectName(QStringLiteral("Panel1"));
    auto* side = new QVBoxLayout(sidePanel_);
    side->setContentsMargins(2, 0, 0, 0);
    side->setSpacing(2);
    syncPanel_ = new SyncStatusPanel(session_, sidePanel_);
    side->addWidget(syncPanel_);
    splitter_->addWidget(pages_);
    splitter_->addWidget(sidePanel_);
    // Extra width from enlarging the window goes to the pages, while the side panel keeps the
    // width that the user gave it and that is stored at the end.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    setCentralWidget(splitter_);
}

// The body runs before members and child widgets go. After it C++ destroys the members, and only
// then does the QWidget base delete children such as list_. So the settings are written while
// panels_ still exists, and the list is detached while ia_ is still there.
MainWindow::~MainWindow() {
    // Ending the program writes the main window's section unless a close did already; a window never shown
    // has nothing of its own to store.
    if (!form1Written_ && firstShowDone_ && !endingAtOnce_) writeForm1Settings();
    // The list paints from members that go before it otherwise.
    list_->setInteraction(nullptr);
    // The overview listens to the display session, a member that goes before the child windows.
    windows_.reset();
}

void MainWindow::message(const QString& text) { showMessage(this, opt_.message, text); }

bool MainWindow::ask(const QString& question) { return askYesNo(this, opt_.ask, question); }

// A handler in the start options takes the place of the real exit. QCoreApplication::exit only
// tells the event loop to stop and then returns, so code after a call of quit() still runs and has
// to return by itself.
void MainWindow::quit(int code) {
    if (opt_.quit) opt_.quit(code);
    else QCoreApplication::exit(code);
}

// Second half of the construction, run once. If the session cannot be opened, the rest is skipped:
// windows_, panels_, dataChannel_ and the controllers stay unmade, which is why closing and the
// key filter test for them or for startFailed_. The settings are read first because size, position
// and side panel depend on them.
void MainWindow::setUp() {
    if (!start_->openSession()) {
        startFailed_ = true;
        return;
    }

    const SettingsRecord& settings = session_.settings();
    const WindowPlacement& pl = settings.Form1.Placement;
    if (pl.hasSize()) resizeWithinScreen(*this, pl.Width, pl.Height);
    else resizeWithinScreen(*this, 820, 760);
    // A stored Left of kParkedLeft is not a place to return to. The window is then not moved and
    // appears where the system puts it.
    if (pl.hasPosition() && pl.Left != kParkedLeft) moveWithinScreens(*this, pl.Left, pl.Top);
    const MainWindowReadState rs = mainWindowAfterRead(settings.Form1);
    yearOverviewFirstMonth_ = settings.Form1.BtnJUe_Tag;
    if (rs.maximised) setWindowState(windowState() | Qt::WindowMaximized);
    // A stored width of 50 becomes 120 and one of 900 becomes 600, so a damaged or very old record
    // cannot hide the pages or the panel.
    const int side = std::clamp(settings.Form1.Panel1_Width, 120, 600);
    // In a window 820 wide a panel of 120 leaves 700 for the pages. In one 700 wide a panel of 600
    // would leave 100, so the pages ask for 200; QSplitter then scales both to the width there is.
    splitter_->setSizes({std::max(200, width() - side), side});

    start_->readArguments();
    // The middle of the range of days shown, and the date that refreshAlarms() starts from. It
    // stays fixed until changeDay() renews it.
    baseDate_ = clock_->nowLocalDouble();
    controllers_.buildReminders();
    todayLabel_->showToday(clock_->today());
    tray_->createIcon();
    // A restore of this folder asks this window to end first, as "Beenden" does.
    dataChannel_ = std::make_unique<platform::DataDirChannel>(session_.dataDir());
    dataChannel_->listen([this] { tray_->quitFromTray(); });
    // The day list follows first; the panels made next follow it.
    QObject::connect(&session_, &Session::entriesChanged, this,
                     [this](EntriesChange change, const QString& selected) {
                         // Changes made in this window refresh the list through
                         // applyEditEffects(), so just those from outside are handled here.
                         if (change == EntriesChange::Outside) afterStoreMerge(selected);
                     });
    // Qt calls the slots of a signal in the order in which they were connected. The connection
    // above therefore has to stay in front of this call, or the panels would refresh before the
    // day list has taken up the merged entries.
    createWindows();
    // The window lives as long as its session: these connections end with it.
    QObject::connect(&session_, &Session::settingsChanged, this,
                     [this](const SettingsRecord& before) { settingsApplied(before); });
    QObject::connect(&session_, &Session::categoriesChanged, this, [this] {
        filterBar_->setCategories(session_.categories());
        filterBar_->refreshCaptions();
        windows_->entryEditor()->setCategories(session_.categories());
    });
    // The selection is handed over as a TUID and not as a position, because positions may shift
    // when the store is merged.
    session_.setSelectedEntrySource([this] { return selectedEntryTuid(); });
    // Not under an open dialog or a move: they refer to entries by position. The next look comes soon.
    storeWatcher_.setMustWait([this] {
        return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
               (ia_ && ia_->moving());
    });
    QObject::connect(&storeWatcher_, &StoreWatcher::failed, this, [this](const QString& m) { message(m); });
}

// Compares the record before the change with the present one and redoes just the parts that
// differ. Captions and the pad's font come first, since they exist before the first show; what
// concerns the days follows after the test for it.
void MainWindow::settingsApplied(const SettingsRecord& before) {
    // The display side has taken the record already: it listened first.
    const SettingsRecord& now = session_.settings();
    // The more-categories menu shows the marks of the record.
    filterBar_->setCategories(session_.categories());
    filterBar_->refreshCaptions();
    if (now.Form1.ToDo_Font != before.Form1.ToDo_Font) panels_->todoPad()->setPadFont(now.Form1.ToDo_Font);
    // Before the first show nothing is built from the settings yet; that show builds it all.
    if (!firstShowDone_ || !ia_) return;
    // Another server or calendar knows none of the revisions here: everything is sent to it anew.
    if (otherAccount(before.Form3, now.Form3)) {
        // A failed reset is reported, and the remaining settings are still applied.
        if (Status st = resetSyncState(session_); !st) message(st.error());
        refillDays();
    }
    // A new number of months needs a new range and with it a new interaction. fillDayList() also
    // goes to today, so for other changes the present interaction is kept and refilled, and the
    // user stays at the same place.
    if (DayRange::forMonths(baseDate_, session_.dayList().shownMonths).halfRange != ia_->range().halfRange) {
        fillDayList();
    } else {
        updateInteractionConfig();
        refillDays();
    }
    panels_->taskPanel()->refresh();
    list_->rowsChanged();
    list_->viewport()->update();
    if (now.Form3.AnzeigeMonate_Value != before.Form3.AnzeigeMonate_Value) {
        topBar_->todayButton()->setFocus();
        setPopupMonths();
    }
    // Both branches above have run updateInteractionConfig() by now, so the interaction holds the
    // new offset before today is shown with it.
    if (now.Form3.HeuteYOffset_Value != before.Form3.HeuteYOffset_Value) goToToday();
    refreshAlarms();
    if (now.Form3.DoMouseRestore_Checked != before.Form3.DoMouseRestore_Checked ||
        now.Form3.welcherRand_ItemIndex != before.Form3.welcherRand_ItemIndex) {
        // Stopped and started again so that the watch begins anew under the changed setting.
        tray_->stopMouseWatch();
        tray_->startMouseWatch();
    }
}

void MainWindow::createWindows() {
    controllers_.buildMaintenance();
    windows_ = std::make_unique<WindowSet>(*this);
    topBar_->setYearOverview(windows_->yearOverview());
    QObject::connect(topBar_->importExportButton(), &QPushButton::clicked, this,
                     [this] { windows_->importExport()->openWindow(); });
    // Switched on after the window set is made, because a drop goes straight to the import window
    // in it.
    setAcceptDrops(true);
    controllers_.buildSync();

    panels_ = std::make_unique<PanelSet>(*this);
    controllers_.buildOnlineCalendars();
}

// Takes the entry editor's set of callbacks and replaces the one for messages, so that notices
// given during an edit appear over the main window and pass through the handler of the start
// options. A fresh copy is made for each request.
EditorUi MainWindow::editorUi() {
    EditorUi ui = windows_->entryEditor()->ui();
    ui.message = [this](const QString& m) { message(m); };
    return ui;
}

// The day that a new task or the go-to-date window starts from: the current row's day, or today
// without its time when there is no interaction or no current day.
double MainWindow::currentDayDate() {
    if (ia_)
        if (TTag* day = ia_->currentDay()) return day->date;
    return wholeDay(clock_->nowLocalDouble());
}

// The one place where the outcome of an edit reaches the window. The order counts: the selection
// is dropped while its day still exists, the entries are committed, and then the views are
// refilled from them. Several flags may ask for the task lists, which are refreshed once, after
// they were emptied or filled.
void MainWindow::applyEditEffects(const EditEffects& fx) {
    // selectedTermin is a position in the day's entries and -1 means none. After a deletion the
    // old number would point at the next entry.
    if (fx.clearSelectedEntry && ia_)
        if (TTag* day = ia_->currentDay()) day->selectedTermin = -1;
    if (fx.dataChanged) DataHasChanged();
    if (fx.refill || (fx.refillIfCalendarVisible && pages_->currentWidget() == calendarPage_)) refillDays();
    if (fx.emptyTaskLists) panels_->taskPanel()->emptyLists();
    if (fx.fillTaskChooser) panels_->taskPanel()->fillTaskChooser();
    if (fx.taskListsRefresh || fx.emptyTaskLists || fx.dataChanged) panels_->taskPanel()->refresh();
    if (fx.alarmRefresh) refreshAlarms();
    // Comes after the refill: the entry menu's target and the selection are positions too, and the
    // refill may have given them to other entries.
    if (fx.retakeCurrentDay && ia_) {
        ia_->setEntryMenuTarget(-1);
        if (TTag* day = ia_->currentDay()) day->selectedTermin = -1;
    }
    if (fx.rebuildYearlyList && panels_->yearlyList()->isVisible()) panels_->yearlyList()->rebuild();
    list_->viewport()->update();
    // With the window hidden, an edit must not ask for the focus.
    if (fx.focusDayList && isVisible()) list_->setFocus();
}

// A new entry may be asked for while another one is being moved. The move is ended first, because
// its state refers to entries that the edit can shift; cursor and picture are put right here, as
// endMove() is called without passing effects to perform().
void MainWindow::runEditRequest(const EditRequest& r) {
    if (r.moveStateOff && ia_ && ia_->moving()) {
        ia_->endMove();
        list_->viewport()->unsetCursor();
        list_->viewport()->update();
    }
    applyEditEffects(editor_.runNew(r, editorUi()));
}

void MainWindow::newTask() {
    applyEditEffects(startNewTask(editor_, editorUi(), currentDayDate(), panels_->taskPanel()->chooser()));
}

DeleteChoice MainWindow::askDelete(const DeleteQuestion& q) {
    // The zf:: is needed: without it the name would find this member function, which hides the
    // free function of the same name. The same holds for gatherNotes() and markedDaysText().
    return opt_.askDelete ? opt_.askDelete(q) : zf::askDelete(this, q);
}

void MainWindow::gatherNotes() {
    if (!ia_) return;
    // Ends in one of three ways: an error to report, a file to open with the system's program, or
    // a message in place of a file. An empty message means there is nothing to say.
    auto done = zf::gatherNotes(session_.dataDir(), ia_->markedDates(), session_.kalender().notes(), false);
    if (!done) {
        message(done.error());
        return;
    }
    if (done->openFile) {
        if (const Status st = platform::openFile(done->path, &QDesktopServices::openUrl); !st.ok())
            message(st.error());
    } else if (!done->message.isEmpty()) {
        message(done->message);
    }
}

void MainWindow::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // A restore from the minimised state is spontaneous; the sequence runs when the program shows the window.
    if (!e->spontaneous() && !startFailed_) onShow();
}

// Runs the show sequence, for the first show, for a return from the tray and for the change of
// day. False means that a step failed and quit(1) has been called.
bool MainWindow::onShow() {
    // A show before the rest of the last one ran: that rest first.
    if (!finishShow()) return false;
    // Only the first show may put off part of its work until after the first frame. In a change of
    // day the caller goes on at once and relies on the work being done.
    const bool defer = opt_.deferUntilFirstFrame && !firstShowDone_ && !rolloverRunning_;
    const bool ran = start_->run(defer);
    // A notice is given only by the show that follows the start or a rollover.
    controllers_.reminders()->noticeShown();
    if (!ran) {
        quit(1);
        return false;
    }
    // Normally the first paint runs the rest; a window that stays unpainted (hidden at once, covered)
    // gets it a little later.
    if (start_->hasDeferred()) QTimer::singleShot(isVisible() ? 500 : 0, this, [this] { finishShow(); });
    return true;
}

// Reached from the first paint, from a timer and from the next onShow(), in whatever order they
// come. With nothing left over it returns true at once, so a late call does no harm.
bool MainWindow::finishShow() {
    if (!start_->hasDeferred() || start_->finish()) return true;
    quit(1);
    return false;
}

QString MainWindow::selectedEntryTuid() {
    if (!ia_) return {};
    TTag* day = ia_->currentDay();
    // The position may be negative for no selection, or lie past the end when the day has lost
    // entries. Both give an empty string, which callers take as nothing selected.
    if (!day || day->selectedTermin < 0 || day->selectedTermin >= static_cast<int>(day->termine.size()))
        return {};
    return day->termine[static_cast<std::size_t>(day->selectedTermin)]->TUID;
}

void MainWindow::afterStoreMerge(const QString& selectedTuid) {
    if (ia_) {
        // The refill comes first, since it sets up the days from the merged entries; the former
        // selection is then looked up by its TUID, as its position may have changed.
        perform(ia_->refill());
        if (!selectedTuid.isEmpty()) perform(ia_->selectEntry(selectedTuid));
    }
    // The task panel and the list pages follow the session themselves, after the day list.
    list_->viewport()->update();
}

// Needs ia_, which callers test or have just created. It copies the offset and the note symbol's
// place, so it has to be called again after a change of settings or design.
void MainWindow::updateInteractionConfig() {
    InteractionConfig& c = ia_->config();
    c.heuteYOffset = session_.dayList().heuteYOffset;
    c.noteSymbolX = display_.designs().haupt.TagGenerell.I_NotizsymbolX;
    c.noteSymbolY = display_.designs().haupt.TagGenerell.I_NotizsymbolY;
    // The filter is read at the moment an entry is tested, not copied here. After a filter change
    // a refill is therefore enough.
    c.shown = [this](const TTermin& t) { return showThisT(session_.filter(), t); };
}

// Brings the day list in line with the base date and the number of months. If neither the day nor
// the half range has changed, the interaction is kept and just filled again; otherwise a new one
// replaces it.
bool MainWindow::fillDayList() {
    const DayRange range = DayRange::forMonths(baseDate_, session_.dayList().shownMonths);
    // A new base date (the midnight rollover) centres a new range.
    if (!ia_ || ia_->range().halfRange != range.halfRange ||
        wholeDay(ia_->range().baseDate) != wholeDay(range.baseDate)) {
        // The assignment below deletes the old interaction. The list has to let go of it first, or
        // it would paint through a dangling pointer.
        list_->setInteraction(nullptr);
        ia_ = std::make_unique<DayListInteraction>(session_.kalender(), range);
        list_->setInteraction(ia_.get());
    }
    // Before the refill, because a new interaction has not been given the filter test and the
    // offset yet, and the filling depends on them.
    updateInteractionConfig();
    perform(ia_->refill());
    perform(ia_->today());
    setPopupMonths();
    return true;
}

bool MainWindow::focusDayList() {
    if (isVisible()) list_->setFocus();
    return true;
}

bool MainWindow::layoutRows() {
    // Set before rowsChanged(), as the list reads measure_ through the address it was given. The
    // height follows the vertical resolution of the screen.
    measure_.defaultRowHeight = setDarstellung(logicalDpiY()).defaultRowHeight;
    list_->rowsChanged();
    return true;
}

bool MainWindow::goToToday() {
    // The egg timer's hidden window keeps the watch running once it exists; the rollover leaves it alone.
    if (!rolloverRunning_) tray_->stopMouseWatch();
    if (ia_) perform(ia_->today());
    // Given after the list stands at today, so that a notice does not appear over the old
    // position.
    if (controllers_.reminders()->noticePending()) giveNotice();
    return true;
}

// The outcome depends on whether a change of day is running and whether the program was started by
// autostart: the window stays, closes or goes to the tray.
void MainWindow::giveNotice() {
    switch (controllers_.reminders()->giveNotice(rolloverRunning_, tray_->runState().startedByAutostart())) {
    case NoticeOutcome::After::Stay: break;
    // The ordinary close, once the show sequence is through.
    case NoticeOutcome::After::Close: QTimer::singleShot(0, this, [this] { close(); }); break;
    case NoticeOutcome::After::HideToTray: tray_->hideSoon(); break;
    }
}

// Moves the window on to a new day by running the show sequence again, visible or not. Whether the
// window was hidden and the mouse watch was running is noted beforehand, because that sequence can
// change both, and is put back afterwards.
void MainWindow::changeDay() {
    const bool watching = tray_->mouseWatchRuns();
    const bool hidden = tray_->runState().hiddenInTray();
    // Stays set through the whole show sequence: it makes goToToday() leave the mouse watch alone,
    // keeps onShow() from putting work off, and tells giveNotice() why it was called.
    rolloverRunning_ = true;
    todayLabel_->showToday(clock_->today());
    // Has to be renewed before onShow(). fillDayList() compares whole days, so a new date makes it
    // build a range centred on the new day.
    baseDate_ = clock_->nowLocalDouble();
    layoutRows();
    if (isVisible()) topBar_->todayButton()->setFocus();
    onShow();
    if (isVisible()) list_->setFocus();
    if (hidden) tray_->runState().hidden();
    // Puts the watch back as it was: started again if it had been running and has stopped, stopped
    // if it had not been running.
    if (watching && !tray_->mouseWatchRuns()) tray_->startMouseWatch();
    else if (!watching) tray_->stopMouseWatch();
    rolloverRunning_ = false;
}

void MainWindow::refreshAlarms() { controllers_.reminders()->refreshAlarms(baseDate_); }

void MainWindow::closeEvent(QCloseEvent* e) {
    // After a failed start nothing is asked, since the sync controller that confirmClose() reads
    // was not built. Ignoring the event keeps the window open.
    if (!startFailed_ && !confirmClose()) {
        e->ignore();
        return;
    }
    onClose();
    QMainWindow::closeEvent(e);
}

void MainWindow::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // The constructor's own title change comes before the tray exists.
    if (tray_) tray_->windowChanged(e->type());
}

// Collects the state into one input, lets closeQuery() decide, asking the user where it needs to,
// and then acts on the answer. True lets closeEvent() go on to onClose().
bool MainWindow::confirmClose() {
    CloseQueryInput in;
    in.hiddenInTray = tray_->runState().hiddenInTray();
    in.fromTrayCommand = tray_->runState().closeFromTrayCommand();
    in.minimizeOnClose = session_.settings().Form3.MinimizeOnClose_Checked;
    in.eggTimerRunning = eggTimerRunning_;
    in.syncActive = session_.settings().Form3.SynchronisationAktiv_Checked;
    in.syncPending = controllers_.sync()->pending();
    const CloseQueryOutcome out = closeQuery(in, [this](const QString& q) { return ask(q); });
    // Otherwise a later ordinary close would still count as one that came from the tray menu.
    if (out.forgetTrayCommand) tray_->runState().forgetTrayCommand();
    if (out.action == CloseAction::HideToTray) {
        // The window goes to the tray in place of closing, so the result is false and the close
        // event is dropped.
        tray_->hideToTray();
        return false;
    }
    if (out.action == CloseAction::Allow && out.synchronise) {
        if (out.hideWhileSynchronising) hide();
        // Has to happen here and not later, because onClose() begins by stopping the sync
        // controller.
        controllers_.sync()->synchroniseAtEnd();
    }
    return out.action == CloseAction::Allow;
}

// Puts the window's work away in order: sync first, then pad, wallpaper, colours and settings,
// then the watcher and the online calendars. The tests let it run after a failed start as well,
// when much of this was not made.
void MainWindow::onClose() {
    if (controllers_.sync()) controllers_.sync()->stop();
    // The entry store is not written: every change saved it already.
    tray_->cancelHide();
    if (panels_) panels_->todoPad()->save();
    if (windows_ && !endingAtOnce_) windows_->wallpaper()->calendar().closing([this] { hide(); });
    if (windows_)
        if (auto st = windows_->entryEditor()->saveCustomColours(); !st) message(st.error());
    writeForm1Settings();
    // Stopped before the channel closes, so that files put in place by a restore are not read into
    // this run.
    storeWatcher_.stop();
    if (controllers_.online()) controllers_.online()->stop();
    // Last: a restore waiting for this window may now replace the folder's files.
    if (dataChannel_) dataChannel_->close();
    // With a tray icon the program is ended explicitly after the icon is taken away.
    if (tray_->icon()) {
        tray_->stop();
        quit(0);
    }
}

// Gathers what the window and its panels know into the Form1 record and then writes that one
// section. Nothing is written without an open session or when the program ends at once.
void MainWindow::writeForm1Settings() {
    if (startFailed_ || !session_.isOpen() || endingAtOnce_) return;
    session_.settings().Form1.Placement = normalPlacement(*this, session_.settings().Form1.Placement);
    session_.filter().storeToggles(session_.settings().Form1);
    // A panel that has no width keeps the value stored before. A 0 in the record would come back
    // as 120 at the next start, because setUp() limits the width.
    if (sidePanel_->width() > 0) session_.settings().Form1.Panel1_Width = sidePanel_->width();
    if (panels_) panels_->taskPanel()->saveSettings();
    MainWindowWriteState st;
    st.moreCategoriesChecked = session_.filter().mehrKat;
    st.keptLeft = tray_->runState().keptLeft();
    // The yearly list keeps its star-sign column width in the record as the user drags it.
    st.starSignColumnWidth = session_.settings().Form1.Panel2_Tag;
    // Kept apart from the placement, which holds the normal size, so that leaving the maximised
    // state after a restart has a size to return to.
    st.maximised = isMaximized();
    st.yearOverviewFirstMonth = yearOverviewFirstMonth_;
    mainWindowBeforeWrite(session_.settings().Form1, st);
    if (auto done = session_.writeSettings(SettingsSection::Form1); !done) message(done.error());
    // Set even when writing failed: the message has been shown, and the destructor is not to try a
    // second time.
    form1Written_ = true;
}

// Saves the entries right after a change. A failure is reported and the caller goes on, so the
// views are still refreshed.
void MainWindow::DataHasChanged() {
    if (auto saved = session_.commitEntries(); !saved) message(saved.error());
}

// Fills the existing range again. Unlike fillDayList() it keeps the interaction and does not go to
// today.
void MainWindow::refillDays() {
    if (ia_) perform(ia_->refill());
}

bool MainWindow::handleKey(int key, Qt::KeyboardModifiers mods) {
    if (!ia_) return false;
    KeyOutcome main = ia_->mainKey(key, mods, list_->hasFocus());
    // The effects are carried out whether or not the key was consumed. The outcome is a local
    // copy, so it stays valid even if an effect replaces the interaction; the result tells the
    // event filter whether to swallow the key.
    perform(main.effects);
    return main.consumed;
}

// Second stage for a key: handleKey() saw it first in the event filter and did not consume it.
// What the interaction does not take either becomes plain movement in the list.
void MainWindow::listKeyDown(int key, Qt::KeyboardModifiers mods) {
    if (!ia_) return;
    KeyOutcome lk = ia_->listKey(key, mods);
    perform(lk.effects);
    if (!lk.consumed) list_->navigate(key, mods);
}

// Installed on the application, so it sees the events of every object in it, dialogs included.
// True swallows an event, so the paths that merely take note have to let it through.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && showWidgetHint(w, *static_cast<QHelpEvent*>(event))) return true;
    }
    // Painting the list or pressing in it counts as activity for the sync controller, like a key
    // further down. After a failed start there is no such controller.
    if (controllers_.sync() && list_ && watched == list_->viewport() &&
        (event->type() == QEvent::Paint || event->type() == QEvent::MouseButtonPress))
        controllers_.sync()->noteActivity();
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys for other windows, such as an open dialog, are left to them.
    if (!w || w->window() != this || startFailed_) return false;
    // A key not taken by its receiver travels up to the parents; the main window looks at it once.
    if (event == keyInFlight_ && keyReceiver_ && keyReceiver_ != watched) {
        // An example: the list's viewport does not accept a key, so Qt offers the same event to
        // its parents. They are found on this walk upwards and let it pass. Another widget that is
        // no parent means a new event that happens to have the same address, and it is handled.
        for (QObject* o = keyReceiver_; o; o = o->parent())
            if (o == watched) return false;
    }
    keyInFlight_ = event;
    keyReceiver_ = watched;
    if (controllers_.sync()) controllers_.sync()->noteActivity();
    const auto* ke = static_cast<QKeyEvent*>(event);
    // The event's modifiers are the keyboard state at the moment of the key, which the Ctrl toggles read.
    return handleKey(ke->key(), ke->modifiers());
}

// Carries out the effects one after the other, in the order given. A question such as AskDelete
// holds up those behind it until it is answered. Some handlers call perform() again, and in the
// meantime ia_ may have been replaced, so they test it anew and keep no pointer to it.
void MainWindow::perform(const Effects& fx) {
    namespace E = effect;
    for (const Effect& e : fx) {
        // The observer is told before the effect is carried out, so it also learns of an effect
        // whose handler then does nothing.
        if (opt_.effectPerformed) opt_.effectPerformed(e);
        // There is a handler for each kind of effect and no catch-all, so a new kind without one
        // fails to compile.
        std::visit(
            Overloaded{
                [&](const E::Repaint&) { list_->viewport()->update(); },
                [&](const E::SyncList& s) { list_->syncFromInteraction(s.reveal); },
                [&](const E::Refilled&) {
                    list_->rowsChanged();
                    refreshAlarms();
                    if (windows_->yearOverview()->isVisible()) windows_->yearOverview()->refresh();
                },
                [&](const E::DataChanged&) { DataHasChanged(); },
                [&](const E::DragCursor&) { list_->viewport()->setCursor(Qt::DragMoveCursor); },
                [&](const E::NormalCursor&) { list_->viewport()->unsetCursor(); },
                [&](const E::ShowHint& h) {
                    QToolTip::showText(list_->viewport()->mapToGlobal(QPoint(h.x, h.y)), h.text, list_, {},
                                       3000);
                },
                [&](const E::ShowHintAtRow& h) {
                    // Here h.y counts from the top of the row: with the row at 120 and h.y of 5
                    // the hint appears at 125. A row without a rectangle counts as starting at 0.
                    const auto r = list_->rowRect(h.row);
                    const int top = r ? r->top() : 0;
                    QToolTip::showText(list_->viewport()->mapToGlobal(QPoint(h.x, top + h.y)), h.text, list_,
                                       {}, 3000);
                },
                [&](const E::HideHint&) { QToolTip::hideText(); },
                [&](const E::OpenUrl& u) {
                    if (const Status st = platform::openLink(u.link, &QDesktopServices::openUrl); !st.ok())
                        message(st.error());
                },
                [&](const E::TodayLabel& l) { todayLabel_->showText(l.text, l.color); },
                [&](const E::DatePanel& d) { datePanel_->setText(d.text); },
                [&](const E::FocusList&) {
                    if (isVisible()) list_->setFocus();
                },
                [&](const E::CloseWindow&) { close(); },
                [&](const E::OpenYearOverview&) { windows_->yearOverview()->showBesideMainWindow(); },
                [&](const E::EditEntry& ed) {
                    // The index was fixed when the effect was made, and an earlier effect may have
                    // shortened the calendar. This return leaves just the handler; the effects
                    // behind it still run.
                    if (ed.index < 0 || ed.index >= session_.kalender().count()) return;
                    EditEffects done;
                    editor_.TerminAendern(session_.kalender().at(ed.index), ed.title, editorUi(), &done);
                    // First the save and the refill that the edit calls for, then the interaction
                    // is told that the edit is over, so that it works on the refilled days.
                    applyEditEffects(done);
                    if (ia_) perform(ia_->editFinished(ed.date));
                },
                [&](const E::NewAppointment& n) {
                    if (!ia_) return;
                    const std::vector<double> marked = ia_->markedDates();
                    runEditRequest(editor_.newAppointment(n.date, marked));
                },
                [&](const E::AskDelete& a) {
                    DeleteQuestion q;
                    // For an entry of a series there is a third answer, which covers the whole
                    // series. The choice goes back to the interaction, whose effects then do the
                    // rest.
                    q.buttons = a.seriesQuestion ? DeleteButtons::JaAbbrechenAlle : DeleteButtons::JaNein;
                    q.text = a.question;
                    const DeleteChoice c = askDelete(q);
                    if (ia_) perform(ia_->answerDelete(c));
                },
                [&](const E::OpenDayNote& n) { windows_->note()->OpenTagesNotiz(n.date); },
                [&](const E::TaskListsRefresh&) { panels_->taskPanel()->refresh(); },
                [&](const E::MonthStrip& m) {
                    monthStrip_->setHighlighted(m.date);
                    monthStrip_->redraw();
                },
                [&](const E::RunCommand& c) {
                    // A shortcut of a day-menu item disabled at its last opening does nothing.
                    if (dayMenu_.shortcutAllowed(c.command)) runCommand(c);
                },
                [&](const E::OpenDayMenu& m) { openDayMenu(m.singleDayItems); },
                [&](const E::OpenEntryMenu& m) {
                    // Beside the press point, or on the selected entry when the keyboard asked.
                    openEntryMenu(list_->viewport()->mapToGlobal(
                        m.entry ? entryMenuCorner(*m.entry, list_->viewport()->rect())
                                : QPoint(m.x - 40, m.y - 65)));
                },
                [&](const E::ActivateCalendarPage&) { pages_->setCurrentWidget(calendarPage_); },
                [&](const E::ShowHiddenEntries& h) { list_->showHiddenEntries(h.day, h.x, h.y); },
            },
            e);
    }
}

// Short form for commands without details: date, index and argument keep their defaults.
void MainWindow::runCommand(Command c) { runCommand(effect::RunCommand{.command = c}); }

// Where commands from buttons, shortcuts and menus meet. The switch has no default branch, so a
// compiler can warn about a command that was forgotten.
void MainWindow::runCommand(const effect::RunCommand& e) {
    using C = Command;
    switch (e.command) {
    case C::NewTask: newTask(); break;
    case C::NewYearly: runEditRequest(editor_.newYearly(e.date)); break;
    case C::NewMultiDay:
        if (ia_) {
            // Taken before the editor runs, because the edit may refill the list and change the
            // marks.
            const std::vector<double> marked = ia_->markedDates();
            runEditRequest(editor_.newMultiDay(marked));
        }
        break;
    case C::DayColour:
        if (ia_) {
            const std::vector<double> marked = ia_->markedDates();
            runEditRequest(editor_.newDayColour(marked));
        }
        break;
    case C::NewSeries: runEditRequest(editor_.newSeries(e.date)); break;
    case C::NewHoliday: runEditRequest(editor_.newHoliday(e.date)); break;
    case C::NotesDocument: gatherNotes(); break;
    case C::FocusTodo: panels_->todoPad()->focusPad(); break;
    case C::Help: windows_->help()->OpenHilfe(false); break;
    case C::BackupZip: controllers_.maintenance()->manualBackup(); break;
    case C::Settings: openSettings(); break;
    case C::SettingsButton:
        topBar_->settingsButton()->setFocus();
        openSettings();
        break;
    case C::DataContent: openRestoreWindow(); break;
    case C::OpenDataDir: openFolder(session_.paths().data); break;
    case C::OpenProgramDir: openFolder(session_.paths().program); break;
    case C::ToggleAllFilters:
        // toggleAllFilters() returns the new state, which the top bar shows; the views follow
        // through filterChanged().
        topBar_->showAllFiltersOn(toggleAllFilters(session_.filter()));
        filterChanged();
        break;
    case C::ToggleCategory:
    case C::ToggleNormalEntries:
        // Normal entries are category 0 here, whatever argument came along; ToggleCategory with
        // the argument 3 switches 3. If nothing was switched, the refresh is left out.
        if (toggleCategoryFilter(session_.filter(), e.command == C::ToggleNormalEntries ? 0 : e.arg))
            filterChanged();
        break;
    case C::NextDesign:
        // Cyclic, only when there is a choice.
        if (const auto next = topBar_->nextDesignIndex()) designChosen(*next);
        break;
    case C::Today:
        if (ia_) perform(ia_->today());
        break;
    // Keys the interaction runs itself, and menu items the menu model turns into other effects.
    case C::Escape:
    case C::MarkAll:
    case C::YearOverview:
    case C::NewAppointment:
    case C::DayNote:
    case C::SortEntries:
    case C::Edit:
    case C::Delete:
    case C::Done:
    case C::Duplicate: break;
    case C::NewSearch: openSearch(false); break;
    // Goes on with the last search if it has results, otherwise starts a new one.
    case C::SearchOrContinue: openSearch(windows_->search()->hasResults()); break;
    case C::GoToDate: openGoToDate(); break;
    case C::SetGoToDate: windows_->goToDate()->setDate(static_cast<int>(e.date)); break;
    case C::SyncNow: synchroniseNow(); break;
    case C::PrintDays: printMarkedDays(false); break;
    case C::ExportJpg: printMarkedDays(true); break;
    case C::ExportEntries: windows_->importExport()->exportMarkedDays(markedDayNumbers()); break;
    case C::ExportEntry:
        // The position may have gone stale since the menu was opened, so one outside the calendar
        // is ignored.
        if (e.index >= 0 && e.index < session_.kalender().count())
            windows_->importExport()->addToExport(&session_.kalender().at(e.index));
        break;
    case C::CopyDays: QGuiApplication::clipboard()->setText(markedDaysText()); break;
    case C::DaysAsText: printTextWithDialog(this, markedDaysText()); break;
    }
}

// Brings the calendar page to the front before the search runs, and sets the button's caption back
// to the plain one.
void MainWindow::openSearch(bool continued) {
    topBar_->searchButton()->setText(search_text::kSearchButton);
    pages_->setCurrentWidget(calendarPage_);
    windows_->search()->SucheStarten(continued, opt_.dialogsWait);
}

void MainWindow::openGoToDate() {
    topBar_->goToButton()->setFocus();
    pages_->setCurrentWidget(calendarPage_);
    // The cast drops the time of day: 45000.75 becomes 45000.
    windows_->goToDate()->openAt(static_cast<int>(currentDayDate()), opt_.dialogsWait);
}

// Without an interaction the list of days stays empty, while the width of the list is still filled
// in.
MarkedDays MainWindow::markedDaysForPrint() {
    MarkedDays m;
    if (ia_)
        for (double d : ia_->markedDates()) m.days.push_back(static_cast<int>(d));
    m.listWidth = list_->viewport()->width();
    return m;
}

void MainWindow::printMarkedDays(bool asJpeg) {
    windows_->print()->openFor(asJpeg ? PrintWindow::Mode::Export : PrintWindow::Mode::Print,
                               markedDaysForPrint(), opt_.dialogsWait);
}

QString MainWindow::markedDaysText() {
    if (!ia_) return {};
    QStringList rows;
    // Each marked day is passed on as its whole day number in text form, for example "45000".
    for (double d : ia_->markedDates()) rows << QString::number(wholeDay(d));
    return zf::markedDaysText(session_.kalender(), session_.filter(), rows);
}

// For filter changes made by a command. The filter bar did not cause them, so its captions have to
// be refreshed as well, which its own onFilterChanged handler does not do.
void MainWindow::filterChanged() {
    filterBar_->refreshCaptions();
    panels_->taskPanel()->refresh();
    refillDays();
    list_->viewport()->update();
}

void MainWindow::synchroniseNow() { controllers_.sync()->synchroniseNow(); }

void MainWindow::afterImport() {
    // Noted before anything else, while the selected position still fits the entries. The session
    // gets it along with the change, and changes from outside end in afterStoreMerge(), which
    // selects the entry again.
    const QString selected = selectedEntryTuid();
    DataHasChanged();
    session_.entriesChangedOutside(selected);
}

std::vector<int> MainWindow::markedDayNumbers() const {
    std::vector<int> days;
    if (!ia_) return days;
    for (double d : ia_->markedDates()) days.push_back(wholeDay(d));
    return days;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
    // Without this acceptance Qt sends no drop event, so a drag that carries no file paths is
    // turned away at the edge of the window.
    if (!droppedPaths(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
    // Copied out of the event and then into the queued call, because the mime data is gone by the
    // time that call runs.
    const QStringList paths = droppedPaths(e->mimeData());
    if (paths.isEmpty()) return;
    e->acceptProposedAction();
    // The questions of a drop must not run inside the drag's own event loop.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            if (windows_->importExport()->dropOnMainWindow(paths).closeMainWindow) close();
        },
        Qt::QueuedConnection);
}

void MainWindow::openFolder(const QString& dir) {
    if (const Status st = platform::openFolder(dir, &QDesktopServices::openUrl); !st) message(st.error());
}

// Follows the top bar's designChanged signal. Row height and interaction settings are taken from
// the new design first; then the computed days are thrown away and filled again, so that they are
// built from the new values.
void MainWindow::designLoaded() {
    measure_.defaultRowHeight = setDarstellung(logicalDpiY()).defaultRowHeight;
    if (ia_) updateInteractionConfig();
    // Every Day and every level and depth the painting keeps is computed afresh under the new design.
    session_.kalender().clearDays();
    if (ia_) perform(ia_->refill());
    list_->rowsChanged();
    if (windows_->yearOverview()->isVisible()) windows_->yearOverview()->refresh();
}

// Just chooses the design and returns the focus to the list; the new measures are taken in
// designLoaded(). If the choice does not succeed, the focus stays where it is.
void MainWindow::designChosen(int index) {
    if (topBar_->chooseDesign(index) && isVisible()) list_->setFocus();
}

void MainWindow::openDayMenu(bool singleItems) {
    if (!ia_) return;
    dayMenuWidget_->build(dayMenu_.open(singleItems));
    // At the pointer when it is over the list, else beside the current row (menu key, Shift+F10).
    QPoint pos = QCursor::pos();
    if (!list_->viewport()->rect().contains(list_->viewport()->mapFromGlobal(pos))) {
        // The current row may have no rectangle; the menu then opens 10 below the top of the list.
        // With a row at 120 it opens at 130.
        const auto r = list_->rowRect(ia_->currentRow());
        pos = list_->viewport()->mapToGlobal(QPoint(50, r ? r->top() + 10 : 10));
    }
    // run() gives back nothing when the menu is closed without a choice. A chosen command is
    // turned into effects first, so menus and keys end in the same perform().
    if (const auto c = dayMenuWidget_->run(pos))
        perform(runMenuCommand(*c, *ia_, session_.kalender(), available_));
}

void MainWindow::openEntryMenu(QPoint globalPos) {
    if (!ia_) return;
    entryMenuWidget_->build(entryMenu_.open());
    if (const auto c = entryMenuWidget_->run(globalPos))
        perform(runMenuCommand(*c, *ia_, session_.kalender(), available_));
}

// The menu holds its own copy of the months on offer, so this has to be called whenever the range
// changes: after filling, after extending the list and after a change of the number of months.
void MainWindow::setPopupMonths() {
    if (ia_) monthMenu_->setMonths(ia_->monthMenuItems());
}

void MainWindow::openMonthMenu(QPoint globalPos) {
    if (!ia_) return;
    // Focus and position change only after a choice; closing the menu leaves both alone.
    if (const auto first = monthMenu_->run(globalPos)) {
        topBar_->goToButton()->setFocus();
        perform(ia_->chooseMonth(*first));
    }
}

// Without a page the settings window is not sent to a particular one. It is given the present
// settings and categories before it shows, so it does not start from those of an earlier opening.
void MainWindow::openSettings(std::optional<SettingsPage> page) {
    if (!windows_ || startFailed_) return;
    windows_->settings()->setProgramState(session_.settings(), session_.categories());
    windows_->settings()->showSettings(page, opt_.dialogsWait);
}

void MainWindow::openRestoreWindow() {
    if (!windows_ || startFailed_) return;
    // Handed over at each opening, as the folder may have changed since the last one.
    windows_->restore()->setBackupFolder(session_.backupFolder());
    windows_->restore()->showWindow();
}

// The quick way out, without the questions of confirmClose() and without the saving in onClose().
// The flag is set first because the destructor still runs after quit(), and it makes
// writeForm1Settings() do nothing. Watcher, fetches, reminders and design reload are stopped
// before the data channel closes.
void MainWindow::endAtOnce() {
    // The files on disk are what the next start must read: nothing of this run may be written over them.
    endingAtOnce_ = true;
    storeWatcher_.stop();
    if (controllers_.online()) controllers_.online()->stop();
    controllers_.reminders()->stopAll();
    topBar_->stopDesignReload();
    if (dataChannel_) dataChannel_->close();
    tray_->stop();
    quit(0);
}

} // namespace zf
