#pragma once
// The day list's interaction state machine: plain events in, entry changes through the Kalender, effects out.
// The window performs the effects in order and calls the continuation methods after modal steps.
// Wiring: the widget's marking changes go to setListState before the press handler; Qt delivers the second
// press of a double click as a double-click event, which the window feeds as press() and then doubleClick().
// Every refill of the day list, also one after another command, goes through refill() so the rows stay in
// step.
#include "core/dayrange.h"
#include "core/kalender.h"
#include "display/hitmap.h"
#include "editing/deletion.h"
#include "editing/keys.h"

#include <QString>
#include <Qt>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace zf {

enum class Button { Left, Right, Middle };

struct PointerEvent {
    int x = 0, y = 0;
    int row = -1; // row under the pointer, -1 outside the rows
    Button button = Button::Left;
    Qt::KeyboardModifiers modifiers;
    qint64 tick = 0; // milliseconds, any monotonic source
    // Top of the current row's rectangle in list pixels; none when the list has no current row.
    std::optional<int> currentRowTop;
};

// What the window does after an interaction step, one small struct per kind: a consumer reads only what its
// kind carries. Pixel positions are in list pixels unless said otherwise.
namespace effect {
struct Repaint {};
// Take marked rows, current row and top row from the interaction. `reveal`: a command placed the current
// row, which must then be shown whole (setTopRow takes the result).
struct SyncList {
    bool reveal = false;
};
// The rows were rebuilt: reload them from rows(); refresh the alarm list.
struct Refilled {};
// The data-changed step: rewrite the store, schedule synchronisation.
struct DataChanged {};
struct TaskListsRefresh {};
struct DragCursor {};
struct NormalCursor {};
// `text` at (x, y), sized for 400 px width + 10; hidden after 3000 ms.
struct ShowHint {
    int x = 0, y = 0;
    QString text;
};
// `text` at (x, top of `row` + y), sized for 400 px width; hidden after 3000 ms.
struct ShowHintAtRow {
    int row = -1;
    int x = 0, y = 0;
    QString text;
};
struct HideHint {};
// Opened with the desktop's default program; failure: "Fehler e5953".
struct OpenUrl {
    QString link;
};
struct OpenYearOverview {};
// After the note window closes, call dayNoteClosed().
struct OpenDayNote {
    double date = 0;
};
// At (x, y) plus the window's left and top; asked for from the keyboard, on the selected entry, whose
// rectangle is `entry` (the pointer may be anywhere).
struct OpenEntryMenu {
    int x = 0, y = 0;
    std::optional<TRect> entry;
};
struct OpenDayMenu {
    bool singleDayItems = true; // the yearly, series and note items are enabled
};
// The entry at `index` of the entry list in the editor titled `title`; then call editFinished(date).
struct EditEntry {
    int index = -1;
    QString title;
    double date = 0;
};
// The new-appointment command on `date` (the editor's command decides on multi-day spans).
struct NewAppointment {
    double date = 0;
};
// Ja/Nein, or Ja/Abbrechen/Alle for the series question; the answer goes to answerDelete().
struct AskDelete {
    int index = -1;
    double date = 0; // 0: none
    QString question;
    bool seriesQuestion = false;
};
struct TodayLabel {
    QString text;
    unsigned color = 0;
};
struct DatePanel {
    QString text;
};
// The month to highlight in the month strip.
struct MonthStrip {
    double date = 0;
};
struct FocusList {};
struct ActivateCalendarPage {};
struct CloseWindow {};
// A command of the keys and menus; `date` is the current day.
struct RunCommand {
    Command command = Command::Help;
    int arg = 0;    // the category of ToggleCategory
    int index = -1; // the entry of ExportEntry
    double date = 0;
};
// The "+N" mark at (x, y) of the row of `day` was clicked: offer the entries it stands for (the list's hit
// map has them); a choice goes to editEntry().
struct ShowHiddenEntries {
    int day = 0;
    int x = 0, y = 0;
};
} // namespace effect

using Effect =
    std::variant<effect::Repaint, effect::SyncList, effect::Refilled, effect::DataChanged,
                 effect::TaskListsRefresh, effect::DragCursor, effect::NormalCursor, effect::ShowHint,
                 effect::ShowHintAtRow, effect::HideHint, effect::OpenUrl, effect::OpenYearOverview,
                 effect::OpenDayNote, effect::OpenEntryMenu, effect::OpenDayMenu, effect::EditEntry,
                 effect::NewAppointment, effect::AskDelete, effect::TodayLabel, effect::DatePanel,
                 effect::MonthStrip, effect::FocusList, effect::ActivateCalendarPage, effect::CloseWindow,
                 effect::RunCommand, effect::ShowHiddenEntries>;
using Effects = std::vector<Effect>;

// Lambdas for std::visit over an Effect, one per kind; a kind without one does not compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

struct KeyOutcome {
    bool consumed = false; // false: the list's usual navigation runs
    Effects effects;
};

enum class DeleteAnswer { Yes, No, All }; // No stands for Nein and Abbrechen

struct InteractionConfig {
    int heuteYOffset = 3;                 // Form3.HeuteYOffset_Value
    int noteSymbolX = 0, noteSymbolY = 0; // design's I_NotizsymbolX/Y
    // The display filter (showThisT); all entries count as shown when unset.
    std::function<bool(const TTermin&)> shown;
};

class DayListInteraction {
public:
    DayListInteraction(Kalender& kal, DayRange range, InteractionConfig config = {});

    // --- state read by painting and other commands
    const DayRange& range() const { return range_; }
    const QStringList& rows() const { return rows_; }
    int rowCount() const { return range_.rowCount(); }
    int dateOfRow(int row) const { return range_.rowDay(row); }
    int currentRow() const { return current_; }
    int topRow() const { return top_; }
    // The list scrolled to show the current row whole after a placing command.
    void setTopRow(int top) {
        top_ = top;
        clampRows();
    }
    const std::vector<int>& markedRows() const { return marked_; }
    // Dates of the marked rows in row order, as the new-entry commands take them.
    std::vector<double> markedDates() const;
    // The Day of the current row's date after the selection handling; null when none.
    TTag* currentDay();
    int selectedTermin();
    bool moving() const { return moving_; }
    bool movingByKeyboard() const { return moveByKeyboard_; }
    int moveTargetRow() const { return moveTarget_; }
    int moveStartRow() const { return moveStart_; }
    int movedEntry() const { return movedEntry_; }
    const QString& movedText() const { return movedText_; }
    int entryMenuTarget() const { return entryMenuTarget_; }
    void setEntryMenuTarget(int index) { entryMenuTarget_ = index; }
    bool duplicateMode() const { return duplicate_; }
    int duplicateSource() const { return duplicateSource_; }
    qint64 lastActivity() const { return lastActivity_; }
    int rightDragDistance() const { return rightDrag_; }
    InteractionConfig& config() { return config_; }
    // The hits of the surface this interaction serves (the day list's); none: nothing can be hit.
    void setHitMap(const HitMap* hits) { hits_ = hits; }

    // --- the list's own marking, as the widget reports it
    // Sets marking, caret and top row as the widget has them, then runs the selection handling.
    Effects setListState(std::vector<int> marked, int current, int top);
    // A plain, Ctrl or Shift click on a row as an extended-selection list applies it.
    Effects clickRow(int row, Qt::KeyboardModifiers mods);
    // The list's selection changed (by click or key): the current day and entry follow.
    Effects selectionChanged();

    // --- pointer
    Effects press(const PointerEvent& e);
    Effects move(const PointerEvent& e);
    Effects release(const PointerEvent& e);
    Effects doubleClick(const PointerEvent& e);
    Effects contextMenuRequest();

    // --- keys: the main window first, then the list when not consumed
    KeyOutcome mainKey(int key, Qt::KeyboardModifiers mods, bool listHasFocus);
    KeyOutcome listKey(int key, Qt::KeyboardModifiers mods);

    // --- commands
    Effects today();
    // Selects the entry with this identifier in the current row's day, when it is there (after a reload).
    Effects selectEntry(const QString& tuid);
    // Show date with the top offset t (5 for the date panel and the go-to window).
    Effects showDate(int day, int t);
    Effects jumpToDate(int day);
    // The list-extension timer fired with direction -1 (top) or +1 (bottom).
    Effects extendList(int direction);
    // Another command takes over (the entry editor opens): a running move ends without moving.
    void endMove() {
        moving_ = false;
        moveTarget_ = -1;
        movedEntry_ = -1;
    }
    // "Duplizieren" of the entry menu.
    Effects toggleDuplicate();
    // "Bearbeiten..." of the entry menu.
    Effects menuEdit();
    // Edits the entry at this index of the entry list on the current day (one chosen behind a "+N" mark).
    Effects editEntry(int index);
    // "Löschen" of the entry menu.
    Effects menuDelete();
    // A press on the date panel at x (panel pixels); step: DatumsPanel_Tag.
    Effects datePanelPress(int x, Button button, int step, bool calendarPageActive);
    // The month menu around the base date.
    struct MonthItem {
        QString caption;
        bool checked = false; // today's month: checked, bold, default item
        int firstDay = 0;     // day number of the month's first day
    };
    std::vector<MonthItem> monthMenuItems() const;
    Effects chooseMonth(int firstDay);
    // Refill of the day list; fromList: the list restores its own position (edge scrolling).
    Effects refill(bool fromList = false);

    // --- continuations after the window's modal steps
    Effects editFinished(double date);
    Effects answerDelete(DeleteChoice answer);
    Effects answerDelete(DeleteAnswer answer) {
        return answerDelete(answer == DeleteAnswer::Yes   ? DeleteChoice::Ja
                            : answer == DeleteAnswer::All ? DeleteChoice::Alle
                                                          : DeleteChoice::Nein);
    }
    Effects dayNoteClosed();

    // The German weekday line of the today label.
    static QString datePanelText(double date);

private:
    enum class DeleteOrigin { Key, Menu, MenuTarget };
    struct PendingDelete {
        int entry = -1;
        int selected = -1;
        double date = 0; // 0: no date
        DeleteOrigin origin = DeleteOrigin::Key;
    };
    enum class EditOrigin { DoubleClick, Key, Menu };
    // "Termin ändern..." for an entry of the current day; editFinished takes it up by its origin.
    effect::EditEntry editEffect(int index, EditOrigin origin);

    bool isShown(const TTermin& t) const { return !config_.shown || config_.shown(t); }
    // Shown by the filter and, where the current day's row was painted, given room in it: the keyboard
    // selects only entries the user can see.
    bool isVisible(const TTermin& t) const;
    int hitFirst(int x, int y);
    // Hit rectangle of the current day's entry on the served surface; none when it was not painted there.
    const TRect* rectOf(const TTermin* t) const;
    void select(int termin, Effects& out);
    void markOnly(int row);
    void applyMove(int targetRow, bool byKeyboard, Effects& out);
    void startKeyboardMove(int direction, Effects& out);
    void toggleChecked(TTermin& t, Effects& out);
    void endChange(Effects& out); // data-changed step, then refill
    void askDelete(int entry, int selected, double date, DeleteOrigin origin, Effects& out);
    // An entry the calendar holds read-only (a feed's, or a server recurrence shown as single entries)
    // stays as it is: says why and gives true.
    bool refuseReadOnlyEntry(const TTag* day, int selected, Effects& out) const;
    void stepForward(Effects& out);
    void stepBack(Effects& out);
    void escape(bool listHasFocus, KeyOutcome& out);
    void clampRows();

    Kalender& kal_;
    DayRange range_;
    InteractionConfig config_;
    const HitMap* hits_ = nullptr;
    QStringList rows_;
    std::vector<int> marked_;
    int current_ = -1;
    int top_ = 0;
    bool hasCurrentDay_ = false;
    int currentDate_ = 0;

    bool moving_ = false;
    bool moveByKeyboard_ = false;
    int moveTarget_ = -1;
    int moveStart_ = -1;
    int moveSourceDate_ = 0;
    int movedEntry_ = -1;
    QString movedText_;
    int entryMenuTarget_ = -1;
    bool duplicate_ = false;
    int duplicateSource_ = -1;
    qint64 lastPressTick_ = 0;
    int lastPressX_ = 0, lastPressY_ = 0;
    qint64 rightPressTick_ = 0;
    int rightPressX_ = 0, rightPressY_ = 0;
    bool rightPressHit_ = false;
    // The day menu's yearly, series and note items as enabled at its last opening; their shortcuts follow.
    bool dayMenuSingleItems_ = true;
    int rightDrag_ = 0;
    qint64 lastActivity_ = 0;
    std::optional<PendingDelete> pendingDelete_;
    EditOrigin pendingEdit_ = EditOrigin::Key;
};

} // namespace zf
