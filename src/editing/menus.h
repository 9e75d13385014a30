#pragma once
// The day menu and the entry menu of the day list as plain models: items in order, their enabled states and
// what choosing an item does. The window builds its QMenu from the items and performs the returned effects.
#include "core/kalender.h"
#include "editing/commands.h"
#include "editing/interaction.h"

#include <QKeySequence>
#include <QString>

#include <set>
#include <vector>

namespace zf {

using MenuCommands = std::set<Command>;

// The commands of the two menus. The window passes the commands it can run: an item whose command is not
// among them is disabled, and its shortcut does nothing.
const MenuCommands& allMenuCommands();

struct MenuItem {
    bool separator = false;
    Command command = Command::NewAppointment; // unused for a separator
    QString caption;
    QKeySequence shortcut; // shown beside the caption; the day list's key handler runs it
    bool enabled = true;
    bool isDefault = false; // bold
    bool checked = false;

    static MenuItem line() {
        MenuItem m;
        m.separator = true;
        return m;
    }
};
using MenuItems = std::vector<MenuItem>;

// The day list's context menu (TagesKontextMenue).
class DayMenu {
public:
    explicit DayMenu(MenuCommands available = allMenuCommands());

    void setAvailable(MenuCommands available) { available_ = std::move(available); }
    const MenuCommands& available() const { return available_; }

    // The items for one opening; singleItems: the yearly, series and note items are enabled (fewer than two
    // marked days, the OpenDayMenu effect's flag).
    static MenuItems items(bool singleItems, const MenuCommands& available);
    // Opens the menu: the items, and their enabled states are kept for the shortcuts.
    MenuItems open(bool singleItems);
    // Whether an item is enabled as at its last opening (before the first opening: as with one marked day).
    bool enabledAtLastOpening(Command c) const;
    // Whether a Command effect of the day list may run: a day-menu command only when its item was enabled at
    // the last opening; other commands always.
    bool shortcutAllowed(Command c) const;

private:
    MenuCommands available_;
    bool lastSingleItems_ = true;
};

// The entry context menu (TerminPopupMenu), shared by the day list and the two task lists.
class EntryMenu {
public:
    explicit EntryMenu(MenuCommands available = allMenuCommands());

    void setAvailable(MenuCommands available) { available_ = std::move(available); }
    static MenuItems items(const MenuCommands& available);
    MenuItems open() const { return items(available_); }

private:
    MenuCommands available_;
};

// The entry the entry menu acts on: the entry menu target when set, else the current day's selected entry;
// -1 when there is none.
int entryMenuEntry(DayListInteraction& ia, const Kalender& kal);

// "Erledigt" of the entry menu: toggles `checked` of the entry the menu acts on.
Effects toggleDone(DayListInteraction& ia, Kalender& kal);

// What a chosen item does, as effects for the window: the entry menu's edit, delete and duplicate go through
// the interaction; new entries, the day note and the day-menu commands become effects on the current day.
// A command that is not available yields nothing.
Effects runMenuCommand(Command c, DayListInteraction& ia, Kalender& kal, const MenuCommands& available);

} // namespace zf
