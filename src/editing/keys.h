#pragma once
// Key tables of the main window and the day list: key + modifiers to a command, first match wins.
#include <QString>
#include <Qt>

#include <optional>
#include <span>

namespace zf {

// Keys the main window sees before any control.
enum class MainKeyCommand {
    NewTask,          // Shift+Insert; the key goes on
    ToggleAllFilters, // ^
    OpenDataDir,
    OpenProgramDir,
    MarkAll,
    FocusTodo,
    SyncNow,
    DataContent,
    BackupZip,
    NextDesign,
    Help,
    Escape,
    Today,
    GoToDate,
    Settings,
    YearOverview,
    SettingsButton,
    NewSearch,
    SearchOrContinue, // F3: the window knows whether the search holds results
    ToggleCategory,   // arg: category 1 ... 10
    ToggleNormalEntries,
};

struct MainKeyBinding {
    int key = 0;
    Qt::KeyboardModifiers required;  // all of these must be held
    Qt::KeyboardModifiers forbidden; // none of these may be held
    MainKeyCommand command = MainKeyCommand::Help;
    int arg = 0;
    bool consumed = false; // Esc decides at run time
};

std::span<const MainKeyBinding> mainKeyTable();
std::optional<MainKeyBinding> mainKeyFor(int key, Qt::KeyboardModifiers mods);
// Stable name of a command, carried by the effect the window performs.
QString commandName(MainKeyCommand c);

// Keys of the day list, after the main window did not consume them.
enum class ListKey {
    Other,
    Enter,
    CtrlEnter,
    Space,
    CtrlSpace,
    Delete,
    Right,
    Left,
    Down,
    Up,
    CtrlDown,
    CtrlUp,
    // Shortcuts of the day menu.
    Insert,
    CtrlInsert,
    CtrlS,
    CtrlD,
    CtrlT,
    CtrlJ,
    CtrlE,
    CtrlC,
    ContextMenu, // menu key, Shift+F10
};

struct ListKeyBinding {
    int key = 0;
    Qt::KeyboardModifiers required;
    Qt::KeyboardModifiers forbidden;
    ListKey command = ListKey::Other;
};

std::span<const ListKeyBinding> listKeyTable();
ListKey listKeyFor(int key, Qt::KeyboardModifiers mods);

} // namespace zf
