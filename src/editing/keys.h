#pragma once
// Key tables of the main window and the day list: key + modifiers to a command, first match wins.
#include "editing/commands.h"

#include <Qt>

#include <optional>
#include <span>

namespace zf {

// Keys the main window sees before any control.
struct MainKeyBinding {
    int key = 0;
    Qt::KeyboardModifiers required;  // all of these must be held
    Qt::KeyboardModifiers forbidden; // none of these may be held
    Command command = Command::Help;
    int arg = 0;           // category of ToggleCategory
    bool consumed = false; // Esc decides at run time
};

std::span<const MainKeyBinding> mainKeyTable();
std::optional<MainKeyBinding> mainKeyFor(int key, Qt::KeyboardModifiers mods);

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
// The day-menu item whose shortcut a list key is; none for the list's own keys.
std::optional<Command> dayMenuShortcut(ListKey k);

} // namespace zf
