#pragma once
// MainWindow: the main window. It opens the program's state for the run through the session (entries,
// settings, categories, the guarded store) and its display side (designs, paint settings), keeps the
// interaction state, and wires the day list to the logic classes.
#include "app/closerules.h"
#include "app/controllerset.h"
#include "app/daylistview.h"
#include "app/panelset.h"
#include "app/settingspages.h"
#include "app/showsequence.h"
#include "app/startsequence.h"
#include "app/todaylabel.h"
#include "app/topbar.h"
#include "app/windowset.h"
#include "core/kalender.h"
#include "display/displaysession.h"
#include "display/layout.h"
#include "editing/editor.h"
#include "editing/interaction.h"
#include "editing/menus.h"
#include "reminders/remindercontroller.h"
#include "session/session.h"
#include "session/storewatcher.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;

#include <functional>
#include <memory>
#include <optional>

namespace zf {

namespace platform {
class DataDirChannel;
} // namespace platform
class ContextMenu;
class SteadyClock;
class SeriesListPage;
class TaskPanel;
class SettingsWindow;
class HelpWindow;
class EggTimerWindow;
class RestoreWindow;
class InfoWindow;
class PrintWindow;
class DesktopWallpaper;
struct MarkedDays;
class GoToDateWindow;
class SearchWindow;
class ImportExportWindow;
class SecretBackend;
class SyncController;
class TrayController;
class WindowSet;
class PanelSet;
class MaintenanceCommands;
class SyncStatusPanel;
class OnlineCalendars;
struct FileQuestion;
class YearOverviewWindow;
class NoteWindow;
class ToDoPad;
class EntryEditorWindow;
class YearlyListPage;
class FilterBar;
class MonthStripView;
class DatePanel;
class MonthMenu;

struct StartOptions {
    QString dataDir;              // --data: replaces the data directory
    QString programDir;           // the folder of shipped files; empty: resolved beside the binary
    QStringList arguments;        // the command-line words ("autorun", a ".zef6" file)
    const Clock* clock = nullptr; // empty: the system clock
    const SteadyClock* steadyClock = nullptr; // spans (the egg timer); empty: the system's
    // Measurement runs: quit once the day list has painted, saying so with a line on standard output.
    bool quitAfterFirstPaint = false;
    // The steps of the first show that change nothing on screen wait until the first frame is painted
    // (the program's start; tests see the whole sequence run within show()).
    bool deferUntilFirstFrame = false;
    // How messages and questions reach the user; empty: message boxes.
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The delete question with its buttons; empty: a message box.
    std::function<DeleteChoice(const DeleteQuestion&)> askDelete;
    // Every sound the window asks for ("wecker.wav", "kuckuck.wav", "ticktack.wav", or "melodie" for the
    // speaker melody), whether or not a device plays it; for tests.
    std::function<void(const QString&)> soundRequested;
    // False: nothing reaches the sound device (tests on a machine that has one).
    bool soundOutput = true;
    // The tray balloon's title and text; empty: the tray icon's balloon (nothing without a tray).
    std::function<void(const QString& title, const QString& text)> balloon;
    // Whether the Ctrl key is held now; empty: the keyboard's state.
    std::function<bool()> ctrlHeld;
    // Where the synchronisation's passwords are kept besides the settings file (the desktop's keyring);
    // empty: only enciphered in the settings file.
    std::function<std::unique_ptr<SecretBackend>()> secretBackend;
    // The file dialogs of the import/export window; empty: file dialogs.
    std::function<QString(const FileQuestion&)> chooseFile;
    // The save dialog of the manual backup: proposed path in, chosen path out (empty: cancelled).
    std::function<QString(const QString&)> chooseBackupFile;
    // Ends the program with an exit code; empty: QCoreApplication::exit.
    std::function<void(int)> quit;
    // A question with buttons of its own; returns the index of the chosen button. Empty: a message box.
    std::function<int(const QString& text, const QStringList& buttons)> choose;
    // The system as the folder resolution sees it; empty: the real one.
    std::optional<Environment> environment;
    // Modal windows (settings, information) wait until closed; tests drive them open instead.
    bool dialogsWait = true;
    // The roll (0 to 51) that shows the information window at the first show; empty: at random.
    std::function<int()> infoRoll;
    // Told of each effect of the day list's interaction before it is performed; for tests.
    std::function<void(const Effect&)> effectPerformed;
};

class MainWindow : public QMainWindow {
    // Builds the secondary windows with hooks into this window's routing.
    friend class WindowSet;
    friend class StartSequence;
    friend class PanelSet;
    friend class ControllerSet;

public:
    explicit MainWindow(StartOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up could not finish (the message was shown); the window must not be shown.
    bool startFailed() const { return startFailed_; }

    // The program's state; a change of the settings goes through session().applySettings and the window
    // follows it.
    Session& session() { return session_; }
    DisplaySession& display() { return display_; }
    Kalender& kalender() { return session_.kalender(); }
    const Paths& paths() const { return session_.paths(); }
    const SettingsRecord& settings() const { return session_.settings(); }
    SettingsRecord& settings() { return session_.settings(); }
    TerminStore& store() { return session_.store(); }
    DayListView* dayList() const { return list_; }
    DayListInteraction* interaction() const { return ia_.get(); }
    TodayLabel* todayLabel() const { return todayLabel_; }
    QComboBox* designBox() const { return topBar_->designBox(); }
    QTabWidget* pages() const { return pages_; }
    QMenu* designMenu() const { return topBar_->designMenu(); }
    QAction* designReloadAction() const { return topBar_->designReloadAction(); }
    QTimer& designRefreshTimer() { return topBar_->designRefreshTimer(); }
    const Designs& designs() const { return display_.designs(); }
    ContextMenu& dayMenuWidget() { return *dayMenuWidget_; }
    ContextMenu& entryMenuWidget() { return *entryMenuWidget_; }
    MonthMenu& monthMenu() { return *monthMenu_; }
    DatePanel* datePanel() const { return datePanel_; }
    QPushButton* goToButton() const { return topBar_->goToButton(); }
    QPushButton* todayButton() const { return topBar_->todayButton(); }
    FilterBar* filterBar() const { return filterBar_; }
    MonthStripView* monthStrip() const { return monthStrip_; }
    TopBar* topBar() const { return topBar_; }
    const FilterState& filter() const { return session_.filter(); }
    TerminEditor& editor() { return editor_; }
    EntryEditorWindow* entryEditorWindow() const { return windows_ ? windows_->entryEditor() : nullptr; }
    TaskPanel* taskPanel() const { return panels_ ? panels_->taskPanel() : nullptr; }
    ToDoPad* todoPad() const { return panels_ ? panels_->todoPad() : nullptr; }
    NoteWindow* noteWindow() const { return windows_ ? windows_->note() : nullptr; }
    HelpWindow* helpWindow() const { return windows_ ? windows_->help() : nullptr; }
    YearlyListPage* yearlyList() const { return panels_ ? panels_->yearlyList() : nullptr; }
    SettingsWindow* settingsWindow() const { return windows_ ? windows_->settings() : nullptr; }
    RestoreWindow* restoreWindow() const { return windows_ ? windows_->restore() : nullptr; }
    InfoWindow* infoWindow() const { return windows_ ? windows_->info() : nullptr; }
    QPushButton* settingsButton() const { return topBar_->settingsButton(); }
    QPushButton* infoButton() const { return topBar_->infoButton(); }
    QPushButton* importExportButton() const { return topBar_->importExportButton(); }
    ImportExportWindow* importExportWindow() const { return windows_ ? windows_->importExport() : nullptr; }
    SyncController& sync() { return *controllers_.sync(); }
    SyncStatusPanel* syncPanel() const { return syncPanel_; }
    // The subscribed feeds and the CalDAV calendar.
    OnlineCalendars* online() const { return controllers_.online(); }
    // "Synchronisieren ²" and F9.
    void synchroniseNow();
    QPushButton* eggButton() const { return topBar_->eggButton(); }
    EggTimerWindow* eggTimer() const { return windows_ ? windows_->eggTimer() : nullptr; }
    YearOverviewWindow* yearOverview() const { return windows_ ? windows_->yearOverview() : nullptr; }
    GoToDateWindow* goToWindow() const { return windows_ ? windows_->goToDate() : nullptr; }
    PrintWindow* printWindow() const { return windows_ ? windows_->print() : nullptr; }
    DesktopWallpaper* desktopWallpaper() const { return windows_ ? windows_->wallpaper() : nullptr; }
    SearchWindow* searchWindow() const { return windows_ ? windows_->search() : nullptr; }
    QPushButton* searchButton() const { return topBar_->searchButton(); }
    // The search command (" Suchen", Ctrl+F; F3 continues while results exist) and go to date (F4, "Gehe
    // zu..."). Modal windows wait unless the options say otherwise.
    void openSearch(bool continued);
    void openGoToDate();
    // Ctrl+D and Ctrl+J: the marked days printed or exported as a picture.
    void printMarkedDays(bool asJpeg);
    QPushButton* yearButton() const { return topBar_->yearButton(); }
    // The alarm toggle; the alarm clock, the notice and the midnight watch run in the reminders.
    QToolButton* weckerButton() const { return topBar_->weckerButton(); }
    ReminderController& reminders() { return *controllers_.reminders(); }
    // The alarm refresh for the day list's base date; the toggle follows.
    void refreshAlarms();
    // The rollover to a new day, as the session tells it.
    void changeDay();
    int todayNumber() const { return session_.today(); }
    // " Einstellungen", F10, F11: the settings window on its stored page, or on `page`.
    void openSettings(std::optional<SettingsPage> page = std::nullopt);
    // F7 and "Wiederherstellen...": the window "Dateninhalt".
    void openRestoreWindow();
    // A restore or a deletion replaced the data on disk: the program ends now, writing nothing more.
    bool endingAtOnce() const { return endingAtOnce_; }
    SeriesListPage* seriesList() const { return panels_ ? panels_->seriesList() : nullptr; }
    // Carries out what an editor command asks for afterwards.
    void applyEditEffects(const EditEffects& fx);
    // The commands of the menus that this build can run.
    const MenuCommands& availableCommands() const { return available_; }
    const ShowSequence& showSequence() const { return start_->sequence(); }
    bool firstShowDone() const { return firstShowDone_; }
    bool newDataDirectory() const { return start_->newDataDirectory(); }

    // Performs effects of the interaction in order.
    void perform(const Effects& fx);

    // The data-changed step: saves the entries; the session's followers take it from there.
    void DataHasChanged();
    StoreWatcher& storeWatcher() { return storeWatcher_; }
    // Refill of the day list, keeping marking and top row.
    void refillDays();
    // The show sequence.
    bool onShow();
    // The rest of the first show that waited for the first frame; false when it ended the program.
    bool finishShow();

    // The tray icon, hiding into it and restoring, the mouse-edge watch.
    TrayController& tray() { return *tray_; }
    // Set by the egg timer while it runs.
    void setEggTimerRunning(bool running) { eggTimerRunning_ = running; }

    // The design box's change event: load, lay out, rebuild every Day, refill.
    void designChosen(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void setUp();
    void message(const QString& text);
    bool ask(const QString& question);
    void quit(int code);
    // Keys the main window sees before any control; true when consumed.
    bool handleKey(int key, Qt::KeyboardModifiers mods);
    // Keys of the day list that the main window left.
    void listKeyDown(int key, Qt::KeyboardModifiers mods);
    void buildLayout();
    void runCommand(const effect::RunCommand& e);
    void runCommand(Command c); // from a button: no day, no argument
    void openFolder(const QString& dir);
    // Entries came in from an exchange file: save, then the views follow.
    void afterImport();
    // The marked day rows as day numbers, in row order.
    std::vector<int> markedDayNumbers() const;
    void designLoaded();
    void openDayMenu(bool singleItems);
    void openEntryMenu(QPoint globalPos);
    void setPopupMonths();
    void openMonthMenu(QPoint globalPos);
    // After a change of the toggles: captions, task lists, refill, repaint.
    void filterChanged();
    void createWindows();
    EditorUi editorUi();
    DeleteChoice askDelete(const DeleteQuestion& q);
    double currentDayDate();
    void runEditRequest(const EditRequest& r);
    void newTask();
    void gatherNotes();
    // The maintenance commands of the settings window.
    // The marked days as text (Ctrl+C, Ctrl+T).
    QString markedDaysText();
    MarkedDays markedDaysForPrint();
    void endAtOnce();
    // Everything on screen that derives from the settings follows a change applied through the session.
    void settingsApplied(const SettingsRecord& before);
    void updateInteractionConfig();
    bool confirmClose();
    void onClose();
    // Inside the go-to-today step while the notice is pending.
    void giveNotice();
    void writeForm1Settings();

    // show sequence steps
    QString selectedEntryTuid();
    // The entries changed from outside: every view shows them again, the selection kept.
    void afterStoreMerge(const QString& selectedTuid);
    bool fillDayList();
    bool focusDayList();
    bool layoutRows();
    bool goToToday();

    StartOptions opt_;
    const Clock* clock_;
    Session session_;
    // Constructed before the session opens: it hears of the opened settings first, then of every change.
    DisplaySession display_{session_};
    std::unique_ptr<platform::DataDirChannel> dataChannel_;
    StoreWatcher storeWatcher_{session_};
    TerminEditor editor_{session_};
    RowMeasure measure_;
    std::unique_ptr<DayListInteraction> ia_;

    DayListView* list_ = nullptr;
    TodayLabel* todayLabel_ = nullptr;
    DatePanel* datePanel_ = nullptr;
    std::unique_ptr<ContextMenu> dayMenuWidget_;
    std::unique_ptr<ContextMenu> entryMenuWidget_;
    std::unique_ptr<MonthMenu> monthMenu_;
    MenuCommands available_ = allMenuCommands();
    DayMenu dayMenu_;
    EntryMenu entryMenu_;
    TopBar* topBar_ = nullptr;
    FilterBar* filterBar_ = nullptr;
    MonthStripView* monthStrip_ = nullptr;
    // Reminders, maintenance, synchronisation and online calendars, each made at its step of the set-up.
    ControllerSet controllers_{*this};
    bool rolloverRunning_ = false;
    QTabWidget* pages_ = nullptr;
    QWidget* calendarPage_ = nullptr;
    QWidget* yearlyPage_ = nullptr;
    QWidget* seriesPage_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* sidePanel_ = nullptr;
    SyncStatusPanel* syncPanel_ = nullptr;
    // The key being delivered, so that its way up through the parent widgets is not taken twice.
    const QEvent* keyInFlight_ = nullptr;
    QPointer<QObject> keyReceiver_;
    QTimer extensionTimer_;
    TrayController* tray_ = nullptr;
    std::unique_ptr<StartSequence> start_;
    std::unique_ptr<WindowSet> windows_;
    std::unique_ptr<PanelSet> panels_;
    int extensionDirection_ = 0;

    bool startFailed_ = false;
    bool endingAtOnce_ = false;
    bool firstShowDone_ = false;
    bool eggTimerRunning_ = false;
    bool form1Written_ = false;
    // Kept for the write hook until the year overview exists.
    int yearOverviewFirstMonth_ = 0;
    double baseDate_ = 0;
};

} // namespace zf
