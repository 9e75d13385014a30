#include "editing/menus.h"

#include <utility>

namespace zf {

namespace {

using MC = Command;

bool singleDayOnly(MC c) { return c == MC::NewYearly || c == MC::NewSeries || c == MC::DayNote; }

bool dayItemEnabled(MC c, bool singleItems, const MenuCommands& available) {
    if (c == MC::SortEntries) return false; // never had a command behind it
    if (!available.contains(c)) return false;
    // With several days marked, the yearly, series and note items are greyed, while the other
    // available ones stay usable.
    return singleItems || !singleDayOnly(c);
}

MenuItem item(MC c, const char* caption, QKeySequence shortcut = {}) {
    MenuItem m;
    m.command = c;
    m.caption = QString::fromUtf8(caption);
    m.shortcut = std::move(shortcut);
    return m;
}

// Separators carry a default command value, so they must be skipped or that value would slip into
// the set.
MenuCommands commandsOf(const MenuItems& items) {
    MenuCommands s;
    for (const MenuItem& m : items)
        if (!m.separator) s.insert(m.command);
    return s;
}

// The day menu's items decide which commands follow its enabled states.
bool isDayMenuCommand(MC c) {
    // Only the commands matter here, not the enabled states, so an empty availability set will do.
    // The set is built once, on the first call.
    static const MenuCommands day = commandsOf(DayMenu::items(true, {}));
    return day.contains(c);
}

} // namespace

const MenuCommands& allMenuCommands() {
    static const MenuCommands all = [] {
        MenuCommands s = commandsOf(DayMenu::items(true, {}));
        // Both menus feed one set, so a command found in both would still count once.
        s.merge(commandsOf(EntryMenu::items({})));
        return s;
    }();
    return all;
}

DayMenu::DayMenu(MenuCommands available) : available_(std::move(available)) {}

// The order of this list is the order on screen. The items are created first and their enabled
// states set afterwards in one pass, so the list itself holds no conditions.
MenuItems DayMenu::items(bool singleItems, const MenuCommands& available) {
    MenuItems out = {
        item(MC::NewAppointment, "Neuer Termin", QKeySequence(Qt::Key_Insert)),
        item(MC::NewMultiDay, "Neuer mehrtägiger Termin"),
        item(MC::NewYearly, "Neuer jährlicher Termin", QKeySequence(Qt::CTRL | Qt::Key_Insert)),
        item(MC::NewSeries, "Neuer Serientermin"),
        item(MC::NewHoliday, "Neuer Feiertag"),
        // The caption names its key itself; Ctrl+Space belongs to the day list.
        item(MC::DayNote, "TagesNotiz erstellen/ändern    (Strg.+Leertaste)"),
        MenuItem::line(),
        item(MC::SortEntries, "Termine sortieren", QKeySequence(Qt::CTRL | Qt::Key_S)),
        item(MC::DayColour, "Tagesfarbe auswählen..."),
        MenuItem::line(),
        item(MC::PrintDays, "Markierte Tage drucken...", QKeySequence(Qt::CTRL | Qt::Key_D)),
        item(MC::DaysAsText, "Markierte Tage als Text drucken...", QKeySequence(Qt::CTRL | Qt::Key_T)),
        item(MC::NotesDocument, "Notizen in ein gemeinsames Dokument kopieren"),
        MenuItem::line(),
        item(MC::ExportJpg, "Markierte Tage als JPG-Bild exportieren...", QKeySequence(Qt::CTRL | Qt::Key_J)),
        item(MC::ExportEntries, "Markierte eingeblendete Termine exportieren...",
             QKeySequence(Qt::CTRL | Qt::Key_E)),
        item(MC::CopyDays, "Markierte Tage in die Zwischenablage", QKeySequence(Qt::CTRL | Qt::Key_C)),
    };
    for (MenuItem& m : out)
        if (!m.separator) m.enabled = dayItemEnabled(m.command, singleItems, available);
    return out;
}

MenuItems DayMenu::open(bool singleItems) {
    lastSingleItems_ = singleItems;
    return items(singleItems, available_);
}

// The day flag dates from the last opening, but available_ is read as it is now, so a call of
// setAvailable takes effect without reopening the menu. After an opening with two marked days,
// NewSeries stays disabled until the menu is opened with singleItems true.
bool DayMenu::enabledAtLastOpening(Command c) const {
    return isDayMenuCommand(c) && dayItemEnabled(c, lastSingleItems_, available_);
}

bool DayMenu::shortcutAllowed(Command c) const { return !isDayMenuCommand(c) || enabledAtLastOpening(c); }

EntryMenu::EntryMenu(MenuCommands available) : available_(std::move(available)) {}

MenuItems EntryMenu::items(const MenuCommands& available) {
    MenuItems out = {
        item(MC::Edit, "Bearbeiten..."),    item(MC::Delete, "Löschen"),
        item(MC::Done, "Erledigt"),         MenuItem::line(),
        item(MC::Duplicate, "Duplizieren"), item(MC::ExportEntry, "Exportieren"),
    };
    for (MenuItem& m : out)
        if (!m.separator) m.enabled = available.contains(m.command);
    return out;
}

// A menu target that is set wins even when it lies past the end of the list: the result is then -1
// and not the day's selected entry, so the command cannot land on another entry.
int entryMenuEntry(DayListInteraction& ia, const Kalender& kal) {
    const int target = ia.entryMenuTarget();
    if (target >= 0) return target < kal.count() ? target : -1;
    TTag* day = ia.currentDay();
    if (!day || day->selectedTermin < 0 || day->selectedTermin >= static_cast<int>(day->termine.size()))
        return -1;
    // selectedTermin counts within the day's own entries, so it is translated into a position in
    // the whole entry list.
    return kal.indexOf(day->termine[static_cast<std::size_t>(day->selectedTermin)]);
}

Effects toggleDone(DayListInteraction& ia, Kalender& kal) {
    Effects out;
    const int i = entryMenuEntry(ia, kal);
    if (i < 0) return out;
    TTermin& t = kal.at(i);
    t.checked = !t.checked;
    t.changed(kal.clock());
    out.emplace_back(effect::TaskListsRefresh{});
    out.emplace_back(effect::DataChanged{});
    out.emplace_back(effect::Repaint{});
    return out;
}

Effects runMenuCommand(Command c, DayListInteraction& ia, Kalender& kal, const MenuCommands& available) {
    if (!available.contains(c)) return {};
    switch (c) {
    case MC::SortEntries: return {};
    case MC::Edit: return ia.menuEdit();
    case MC::Delete: return ia.menuDelete();
    case MC::Duplicate: return ia.toggleDuplicate();
    case MC::Done: return toggleDone(ia, kal);
    case MC::ExportEntry: {
        const int i = entryMenuEntry(ia, kal);
        if (i < 0) return {};
        return {effect::RunCommand{.command = c, .index = i}};
    }
    default: break;
    }
    const TTag* day = ia.currentDay();
    if (!day) return {};
    if (c == MC::NewAppointment) return {effect::NewAppointment{day->date}};
    if (c == MC::DayNote) return {effect::OpenDayNote{day->date}};
    return {effect::RunCommand{.command = c, .date = day->date}};
}

} // namespace zf
