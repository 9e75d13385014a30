/*
 * Turns a key press with its modifiers into a command by walking fixed tables from top to bottom
 * and taking the first row that fits. The main window's table is meant to be asked first; a press
 * it does not consume can then go to the day list's table, whose results are either list keys or
 * day-menu shortcuts that dayMenuShortcut translates into commands. Nothing here keeps state or
 * runs a command. Row order is part of the meaning, because a row that demands no modifier also
 * accepts presses with extra ones.
 */
#include "editing/keys.h"

#include <array>

namespace zf {

namespace {

// As a required set this is met by every press, as a forbidden set it blocks none. It therefore
// means "don't care", not "no modifier held".
constexpr Qt::KeyboardModifiers kNone{};
constexpr Qt::KeyboardModifiers kCtrl{Qt::ControlModifier};
constexpr Qt::KeyboardModifiers kShift{Qt::ShiftModifier};
// Used as a forbidden set, where one held modifier of the two is enough to block: Alt+F4 and
// Ctrl+F4 both miss the F4 row. As a required set it would demand both together.
constexpr Qt::KeyboardModifiers kAltCtrl{Qt::AltModifier | Qt::ControlModifier};
// Keypad keys carry their own modifier bit; it must not hide Enter from the tables.
constexpr Qt::KeyboardModifiers kRelevant{Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                          Qt::MetaModifier};

using MC = Command;

// ^ arrives as a dead key on German layouts and as a plain character elsewhere.
const std::array kMainKeys = {
    MainKeyBinding{Qt::Key_Insert, kShift, kNone, MC::NewTask, 0, false},
    MainKeyBinding{Qt::Key_AsciiCircum, kCtrl, kNone, MC::ToggleNormalEntries, 0, false},
    MainKeyBinding{Qt::Key_Dead_Circumflex, kCtrl, kNone, MC::ToggleNormalEntries, 0, false},
    MainKeyBinding{Qt::Key_AsciiCircum, kNone, kCtrl, MC::ToggleAllFilters, 0, true},
    MainKeyBinding{Qt::Key_Dead_Circumflex, kNone, kCtrl, MC::ToggleAllFilters, 0, true},
    MainKeyBinding{Qt::Key_F6, kCtrl, kNone, MC::OpenProgramDir, 0, false},
    MainKeyBinding{Qt::Key_F6, kNone, kNone, MC::OpenDataDir, 0, false},
    MainKeyBinding{Qt::Key_A, kCtrl, kNone, MC::MarkAll, 0, false},
    MainKeyBinding{Qt::Key_F8, kNone, kNone, MC::FocusTodo, 0, false},
    MainKeyBinding{Qt::Key_F9, kNone, kNone, MC::SyncNow, 0, false},
    MainKeyBinding{Qt::Key_F7, kCtrl, kNone, MC::BackupZip, 0, false},
    MainKeyBinding{Qt::Key_F7, kNone, kNone, MC::DataContent, 0, false},
    MainKeyBinding{Qt::Key_F2, kNone, kNone, MC::NextDesign, 0, false},
    MainKeyBinding{Qt::Key_F1, kNone, kNone, MC::Help, 0, false},
    MainKeyBinding{Qt::Key_Escape, kNone, kNone, MC::Escape, 0, false},
    MainKeyBinding{Qt::Key_F5, kNone, kNone, MC::Today, 0, true},
    MainKeyBinding{Qt::Key_F4, kNone, kAltCtrl, MC::GoToDate, 0, false},
    MainKeyBinding{Qt::Key_F11, kNone, kNone, MC::Settings, 0, true},
    MainKeyBinding{Qt::Key_F12, kNone, kNone, MC::YearOverview, 0, true},
    MainKeyBinding{Qt::Key_F10, kNone, kShift, MC::SettingsButton, 0, false}, // Shift+F10 is the context menu
    MainKeyBinding{Qt::Key_F, kCtrl, kNone, MC::NewSearch, 0, false},
    MainKeyBinding{Qt::Key_F3, kNone, kNone, MC::SearchOrContinue, 0, false},
    MainKeyBinding{Qt::Key_1, kCtrl, kNone, MC::ToggleCategory, 1, false},
    MainKeyBinding{Qt::Key_2, kCtrl, kNone, MC::ToggleCategory, 2, false},
    MainKeyBinding{Qt::Key_3, kCtrl, kNone, MC::ToggleCategory, 3, false},
    MainKeyBinding{Qt::Key_4, kCtrl, kNone, MC::ToggleCategory, 4, false},
    MainKeyBinding{Qt::Key_5, kCtrl, kNone, MC::ToggleCategory, 5, false},
    MainKeyBinding{Qt::Key_6, kCtrl, kNone, MC::ToggleCategory, 6, false},
    MainKeyBinding{Qt::Key_7, kCtrl, kNone, MC::ToggleCategory, 7, false},
    MainKeyBinding{Qt::Key_8, kCtrl, kNone, MC::ToggleCategory, 8, false},
    MainKeyBinding{Qt::Key_9, kCtrl, kNone, MC::ToggleCategory, 9, false},
    MainKeyBinding{Qt::Key_0, kCtrl, kNone, MC::ToggleCategory, 10, false},
};

using LK = ListKey;

// Where a key has a Ctrl row and a plain one, the Ctrl row must stand first: the plain Down row
// also fits Ctrl+Down and would hide CtrlDown if it came earlier. Insert forbids Shift because
// Shift+Insert belongs to the main table, which leaves it unconsumed, so the press could otherwise
// also start a new appointment here. Return and Enter are separate Qt keys and need a row each.
const std::array kListKeys = {
    ListKeyBinding{Qt::Key_Return, kCtrl, kNone, LK::CtrlEnter},
    ListKeyBinding{Qt::Key_Enter, kCtrl, kNone, LK::CtrlEnter},
    ListKeyBinding{Qt::Key_Return, kNone, kNone, LK::Enter},
    ListKeyBinding{Qt::Key_Enter, kNone, kNone, LK::Enter},
    ListKeyBinding{Qt::Key_Space, kCtrl, kNone, LK::CtrlSpace},
    ListKeyBinding{Qt::Key_Space, kNone, kNone, LK::Space},
    ListKeyBinding{Qt::Key_Delete, kNone, kNone, LK::Delete},
    ListKeyBinding{Qt::Key_Right, kNone, kNone, LK::Right},
    ListKeyBinding{Qt::Key_Left, kNone, kNone, LK::Left},
    ListKeyBinding{Qt::Key_Down, kCtrl, kNone, LK::CtrlDown},
    ListKeyBinding{Qt::Key_Up, kCtrl, kNone, LK::CtrlUp},
    ListKeyBinding{Qt::Key_Down, kNone, kNone, LK::Down},
    ListKeyBinding{Qt::Key_Up, kNone, kNone, LK::Up},
    ListKeyBinding{Qt::Key_Insert, kCtrl, kNone, LK::CtrlInsert},
    ListKeyBinding{Qt::Key_Insert, kNone, kShift, LK::Insert},
    ListKeyBinding{Qt::Key_S, kCtrl, kNone, LK::CtrlS},
    ListKeyBinding{Qt::Key_D, kCtrl, kNone, LK::CtrlD},
    ListKeyBinding{Qt::Key_T, kCtrl, kNone, LK::CtrlT},
    ListKeyBinding{Qt::Key_J, kCtrl, kNone, LK::CtrlJ},
    ListKeyBinding{Qt::Key_E, kCtrl, kNone, LK::CtrlE},
    ListKeyBinding{Qt::Key_C, kCtrl, kNone, LK::CtrlC},
    ListKeyBinding{Qt::Key_Menu, kNone, kNone, LK::ContextMenu},
    ListKeyBinding{Qt::Key_F10, kShift, kNone, LK::ContextMenu},
};

// Modifiers beyond the required ones do not prevent a match unless they are forbidden.
// Ctrl+Shift+F fits the Ctrl+F row, since Ctrl is present and nothing is forbidden.
template <typename B> bool matches(const B& b, int key, Qt::KeyboardModifiers mods) {
    mods &= kRelevant;
    return b.key == key && (mods & b.required) == b.required && !(mods & b.forbidden);
}

} // namespace

// The span views a constant table with static lifetime, so it may be kept. Its order is the
// matching order.
std::span<const MainKeyBinding> mainKeyTable() { return kMainKeys; }

// F6 with Ctrl stops at the OpenProgramDir row; F6 alone or with Alt fails there and reaches
// OpenDataDir. The caller gets a copy of the whole row, because arg and consumed are needed along
// with the command.
std::optional<MainKeyBinding> mainKeyFor(int key, Qt::KeyboardModifiers mods) {
    for (const auto& b : kMainKeys)
        if (matches(b, key, mods)) return b;
    return std::nullopt;
}

std::span<const ListKeyBinding> listKeyTable() { return kListKeys; }

// Keys without a fitting row give Other, for example S without Ctrl.
ListKey listKeyFor(int key, Qt::KeyboardModifiers mods) {
    for (const auto& b : kListKeys)
        if (matches(b, key, mods)) return b.command;
    return ListKey::Other;
}

// The switch names each ListKey and has no default, so compiler warnings can point to a newly
// added key that nobody has sorted into shortcut or list key. The return after it covers values
// outside the enumeration.
std::optional<Command> dayMenuShortcut(ListKey k) {
    switch (k) {
    case LK::Insert: return Command::NewAppointment;
    case LK::CtrlInsert: return Command::NewYearly;
    case LK::CtrlS: return Command::SortEntries;
    case LK::CtrlD: return Command::PrintDays;
    case LK::CtrlT: return Command::DaysAsText;
    case LK::CtrlJ: return Command::ExportJpg;
    case LK::CtrlE: return Command::ExportEntries;
    case LK::CtrlC: return Command::CopyDays;
    case LK::Other:
    case LK::Enter:
    case LK::CtrlEnter:
    case LK::Space:
    case LK::CtrlSpace:
    case LK::Delete:
    case LK::Right:
    case LK::Left:
    case LK::Down:
    case LK::Up:
    case LK::CtrlDown:
    case LK::CtrlUp:
    case LK::ContextMenu: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace zf
