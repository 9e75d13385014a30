/*
 * Checks the day menu and the entry menu: their items, shortcuts and enabled rules, and what
 * running their commands does. Items are built from the set of available commands, and the day
 * menu also remembers how it was last opened, which decides whether a shortcut may run. Commands
 * go through runMenuCommand, which takes the current day, the selected entry or the menu target
 * from the interaction. It hands back a list of effects for the caller to carry out, though Done
 * changes the entry in the calendar itself before it returns.
 */
#include "editing/menus.h"

#include "support/effects.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;
using MC = Command;
namespace E = zf::effect;
using zf::test::firstEffect;

namespace {

// Captions in order, separators as "-".
QStringList captions(const MenuItems& items) {
    QStringList out;
    for (const MenuItem& m : items) out << (m.separator ? QStringLiteral("-") : m.caption);
    return out;
}

// Looks an item up by its command. Separators are skipped first, so whatever command value they
// carry cannot match.
const MenuItem& itemOf(const MenuItems& items, MC c) {
    auto it = std::find_if(items.begin(), items.end(),
                           [c](const MenuItem& m) { return !m.separator && m.command == c; });
    EXPECT_NE(it, items.end());
    return *it;
}

} // namespace

// Comparing the whole list also catches an item that is missing, doubled or moved across a
// separator. The first argument is true for one marked day and false for several.
TEST(DayMenu, ItemsCaptionsAndSeparatorsInOrder) {
    const QStringList expected = {
        "Neuer Termin",
        "Neuer mehrtägiger Termin",
        "Neuer jährlicher Termin",
        "Neuer Serientermin",
        "Neuer Feiertag",
        "TagesNotiz erstellen/ändern    (Strg.+Leertaste)",
        "-",
        "Termine sortieren",
        "Tagesfarbe auswählen...",
        "-",
        "Markierte Tage drucken...",
        "Markierte Tage als Text drucken...",
        "Notizen in ein gemeinsames Dokument kopieren",
        "-",
        "Markierte Tage als JPG-Bild exportieren...",
        "Markierte eingeblendete Termine exportieren...",
        "Markierte Tage in die Zwischenablage",
    };
    EXPECT_EQ(captions(DayMenu::items(true, allMenuCommands())), expected);
}

TEST(DayMenu, Shortcuts) {
    const MenuItems items = DayMenu::items(true, allMenuCommands());
    // An empty key sequence is an expectation too: that item must show no shortcut.
    const struct {
        MC command;
        QKeySequence key;
    } cases[] = {
        {MC::NewAppointment, QKeySequence(Qt::Key_Insert)},
        {MC::NewMultiDay, {}},
        {MC::NewYearly, QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {MC::NewSeries, {}},
        {MC::NewHoliday, {}},
        {MC::DayNote, {}},
        {MC::SortEntries, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {MC::DayColour, {}},
        {MC::PrintDays, QKeySequence(Qt::CTRL | Qt::Key_D)},
        {MC::DaysAsText, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {MC::NotesDocument, {}},
        {MC::ExportJpg, QKeySequence(Qt::CTRL | Qt::Key_J)},
        {MC::ExportEntries, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {MC::CopyDays, QKeySequence(Qt::CTRL | Qt::Key_C)},
    };
    for (const auto& c : cases) EXPECT_EQ(itemOf(items, c.command).shortcut, c.key) << commandName(c.command);
}

TEST(DayMenu, EnabledRulesPerMarking) {
    const MenuCommands all = allMenuCommands();
    MenuCommands noPrinting = all;
    noPrinting.erase(MC::PrintDays);
    // The three flags are the expected state with one marked day, with several, and with one day
    // while printing is unavailable. Yearly entry, series and day note need a single day. Sorting
    // is off in all three cases, and a missing PrintDays turns off only its own item.
    const struct {
        MC command;
        bool oneDayAll, severalDaysAll, oneDayNoPrinting;
    } cases[] = {
        {MC::NewAppointment, true, true, true}, {MC::NewMultiDay, true, true, true},
        {MC::NewYearly, true, false, true},     {MC::NewSeries, true, false, true},
        {MC::NewHoliday, true, true, true},     {MC::DayNote, true, false, true},
        {MC::SortEntries, false, false, false}, {MC::DayColour, true, true, true},
        {MC::PrintDays, true, true, false},     {MC::DaysAsText, true, true, true},
        {MC::NotesDocument, true, true, true},  {MC::ExportJpg, true, true, true},
        {MC::ExportEntries, true, true, true},  {MC::CopyDays, true, true, true},
    };
    // An unavailable command is greyed out, not removed: the lookup of PrintDays below still has
    // to find its item.
    const MenuItems one = DayMenu::items(true, all), several = DayMenu::items(false, all),
                    oneNoPrinting = DayMenu::items(true, noPrinting);
    for (const auto& c : cases) {
        SCOPED_TRACE(commandName(c.command));
        EXPECT_EQ(itemOf(one, c.command).enabled, c.oneDayAll);
        EXPECT_EQ(itemOf(several, c.command).enabled, c.severalDaysAll);
        EXPECT_EQ(itemOf(oneNoPrinting, c.command).enabled, c.oneDayNoPrinting);
    }
}

TEST(DayMenu, ShortcutFollowsTheItemAtItsLastOpening) {
    DayMenu menu(allMenuCommands());
    // Never opened: as with one marked day.
    EXPECT_TRUE(menu.shortcutAllowed(MC::NewYearly));
    // Opened for several days, the menu greys out NewYearly, and its shortcut stays off with it
    // until the menu is opened for one day again.
    menu.open(false);
    EXPECT_FALSE(menu.shortcutAllowed(MC::NewYearly));
    EXPECT_FALSE(menu.enabledAtLastOpening(MC::NewSeries));
    EXPECT_TRUE(menu.shortcutAllowed(MC::PrintDays));
    menu.open(true);
    EXPECT_TRUE(menu.shortcutAllowed(MC::NewYearly));
    // Sorting never runs; commands outside the day menu are not its business.
    EXPECT_FALSE(menu.shortcutAllowed(MC::SortEntries));
    // These two commands have no item in the day menu, so it must let their shortcuts through
    // instead of blocking what it does not know.
    EXPECT_TRUE(menu.shortcutAllowed(MC::NewTask));
    EXPECT_TRUE(menu.shortcutAllowed(MC::SetGoToDate));
}

TEST(DayMenu, UnavailableCommandsKeepTheirShortcutsOff) {
    MenuCommands less = allMenuCommands();
    less.erase(MC::ExportEntries);
    // The menu is not opened in this test, so the single-day rules apply and only availability
    // makes the difference.
    DayMenu menu(less);
    for (MC c : {MC::ExportEntries}) EXPECT_FALSE(menu.shortcutAllowed(c)) << commandName(c);
    for (MC c : {MC::DaysAsText, MC::CopyDays, MC::PrintDays, MC::ExportJpg})
        EXPECT_TRUE(menu.shortcutAllowed(c)) << commandName(c);
    // Switching a feature on reaches the shortcut without a new opening.
    MenuCommands more = menu.available();
    // more is a copy, so the insert does not touch the menu; the change takes effect with
    // setAvailable.
    more.insert(MC::ExportEntries);
    menu.setAvailable(more);
    EXPECT_TRUE(menu.shortcutAllowed(MC::ExportEntries));
}

TEST(EntryMenu, ItemsAndEnabledRules) {
    const QStringList expected = {"Bearbeiten...", "Löschen", "Erledigt", "-", "Duplizieren", "Exportieren"};
    EXPECT_EQ(captions(EntryMenu::items(allMenuCommands())), expected);
    const MenuItems all = EntryMenu::items(allMenuCommands());
    EXPECT_TRUE(
        std::all_of(all.begin(), all.end(), [](const MenuItem& m) { return m.separator || m.enabled; }));
    // An entry menu created without a command set must still offer these five commands when
    // opened.
    const MenuItems defaults = EntryMenu().open();
    for (MC c : {MC::Edit, MC::Delete, MC::Done, MC::Duplicate, MC::ExportEntry})
        EXPECT_TRUE(itemOf(defaults, c).enabled);
    for (const MenuItem& m : all) EXPECT_TRUE(m.shortcut.isEmpty());
}

// Fixture with a fixed clock, a calendar and the day-list interaction. The order of the members
// matters: C++ initialises them as declared, the calendar takes the clock, and the interaction
// takes the calendar.
class MenuCommandsTest : public ::testing::Test {
protected:
    // Base date 1 March 2024, two months shown: row 30 is 1 March.
    FixedClock clock{QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC)};
    Kalender kal{clock};
    // The added 0.4 gives the base date a time of day, so the range has to work from the whole
    // day.
    DayListInteraction ia{kal, DayRange::forMonths(toDouble(QDate(2024, 3, 1)) + 0.4, 2)};

    int add(QDate d, bool checkable, bool checked) {
        TTermin t = kal.newTermin();
        t.Typ = kNormal;
        t.DatumZeit = toDouble(d, 9, 0);
        t.Text = "Einkaufen";
        t.checkable = checkable;
        t.checked = checked;
        // Rev starts at 7 so that a reset to 0 is visible; a start value of 0 would hide a missing
        // change mark.
        t.Rev = 7;
        kal.append(std::move(t));
        // append puts the entry last, so count minus one is its index, which the tests pass to
        // kal.at and to the menu target.
        return kal.count() - 1;
    }
    int rowOf(QDate d) const { return ia.range().rowOf(wholeDay(toDouble(d))); }
    // Makes the given entry the one the entry menu acts on. The date is fixed, so it must be the
    // first entry on 3 March 2024.
    void selectOnly(int entry) {
        const QDate d = QDate(2024, 3, 3);
        ia.clickRow(rowOf(d), {});
        // This 0 is the position within the day, not the index in the calendar; entryMenuEntry
        // translates it, and the check below confirms the result.
        ia.currentDay()->selectedTermin = 0;
        ASSERT_EQ(entryMenuEntry(ia, kal), entry);
    }
};

// The two entries start with opposite states: a is open and selected, b is done and on another
// day. The first run ticks a. The second has b as target and must clear b while a stays ticked, so
// a mix-up shows in either check.
TEST_F(MenuCommandsTest, DoneTogglesTheMenuTargetOrElseTheSelectedEntry) {
    const int a = add(QDate(2024, 3, 3), true, false);
    const int b = add(QDate(2024, 3, 20), true, true);
    selectOnly(a);
    Effects fx = runMenuCommand(MC::Done, ia, kal, allMenuCommands());
    EXPECT_TRUE(kal.at(a).checked);
    EXPECT_EQ(kal.at(a).Rev, 0); // changed
    ASSERT_EQ(fx.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<E::TaskListsRefresh>(fx[0]));
    EXPECT_TRUE(std::holds_alternative<E::DataChanged>(fx[1]));
    EXPECT_TRUE(std::holds_alternative<E::Repaint>(fx[2]));
    // From a task list: the target wins over the day's selection.
    ia.setEntryMenuTarget(b);
    runMenuCommand(MC::Done, ia, kal, allMenuCommands());
    EXPECT_FALSE(kal.at(b).checked);
    EXPECT_TRUE(kal.at(a).checked);
}

TEST_F(MenuCommandsTest, NothingToActOnGivesNoEffects) {
    add(QDate(2024, 3, 3), true, false);
    // Clicking the row makes the day current but selects no entry, so Done and ExportEntry have
    // nothing to work on even though the day has one.
    ia.clickRow(rowOf(QDate(2024, 3, 3)), {});
    for (MC c : {MC::Done, MC::ExportEntry})
        EXPECT_TRUE(runMenuCommand(c, ia, kal, allMenuCommands()).empty());
    ia.setEntryMenuTarget(99); // stale index
    EXPECT_TRUE(toggleDone(ia, kal).empty());
    EXPECT_FALSE(kal.at(0).checked);
}

TEST_F(MenuCommandsTest, DayCommandsCarryTheCurrentDay) {
    const QDate d(2024, 3, 12);
    ia.clickRow(rowOf(d), {});
    // Effects carry the day without a time, so the expected value is cut to the whole day before
    // comparing.
    const double day = wholeDay(toDouble(d));
    const MenuCommands all = allMenuCommands();

    Effects fx = runMenuCommand(MC::NewAppointment, ia, kal, all);
    ASSERT_EQ(fx.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<E::NewAppointment>(fx[0]));
    EXPECT_EQ(std::get<E::NewAppointment>(fx[0]).date, day);

    fx = runMenuCommand(MC::DayNote, ia, kal, all);
    ASSERT_EQ(fx.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<E::OpenDayNote>(fx[0]));
    EXPECT_EQ(std::get<E::OpenDayNote>(fx[0]).date, day);

    // These commands share one general effect that names the command and the day, whereas
    // NewAppointment and DayNote above have effects of their own.
    for (MC c : {MC::NewMultiDay, MC::NewYearly, MC::NewSeries, MC::NewHoliday, MC::DayColour, MC::PrintDays,
                 MC::DaysAsText, MC::NotesDocument, MC::ExportJpg, MC::ExportEntries, MC::CopyDays}) {
        fx = runMenuCommand(c, ia, kal, all);
        ASSERT_EQ(fx.size(), 1u);
        const auto* run = std::get_if<E::RunCommand>(&fx[0]);
        ASSERT_NE(run, nullptr) << commandName(c);
        EXPECT_EQ(run->command, c) << commandName(c);
        EXPECT_EQ(run->date, day);
    }
    // Sorting gives no effect even though it is in the set of available commands, which matches
    // its item being greyed out.
    EXPECT_TRUE(runMenuCommand(MC::SortEntries, ia, kal, all).empty());
    // A command that is not available gives nothing.
    EXPECT_TRUE(runMenuCommand(MC::ExportEntries, ia, kal, MenuCommands{}).empty());
}

TEST_F(MenuCommandsTest, EntryItemsGoThroughTheInteraction) {
    const int a = add(QDate(2024, 3, 3), false, false);
    selectOnly(a);
    const MenuCommands all = allMenuCommands();

    Effects fx = runMenuCommand(MC::Edit, ia, kal, all);
    // firstEffect picks the edit effect out of the list, so the test does not depend on other
    // effects that may come with it.
    const auto* edit = firstEffect<E::EditEntry>(fx);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->index, a);
    EXPECT_EQ(edit->title, "Termin ändern...");

    fx = runMenuCommand(MC::Delete, ia, kal, all);
    const auto* ask = firstEffect<E::AskDelete>(fx);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->index, a);
    // Answers the open question with No, so the entry is still there for the duplicate and export
    // steps below.
    ia.answerDelete(DeleteAnswer::No);

    // Duplicating is checked by the state of the interaction, not by effects: it enters duplicate
    // mode and remembers a as the source.
    runMenuCommand(MC::Duplicate, ia, kal, all);
    EXPECT_TRUE(ia.duplicateMode());
    EXPECT_EQ(ia.duplicateSource(), a);

    fx = runMenuCommand(MC::ExportEntry, ia, kal, all);
    ASSERT_EQ(fx.size(), 1u);
    const auto* run = std::get_if<E::RunCommand>(&fx[0]);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->command, MC::ExportEntry);
    // ExportEntry uses the same general effect as the day commands, but here the entry index tells
    // the receiver what to export.
    EXPECT_EQ(run->index, a);
}
