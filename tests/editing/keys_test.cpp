/*
 * Checks which command a key press starts, in the main window and in the day list, and that the
 * help page tells the user the same. The first tests feed key and modifier pairs to mainKeyFor()
 * and listKeyFor() and compare the results with fixed tables. The last one starts from the
 * shortcut page and follows each binding through keyText(), the lookup functions and the day menu.
 * A new shortcut in one of the two listed groups therefore needs a row in the expected table
 * there, or that test fails.
 */
#include "editing/keys.h"
#include "editing/menus.h"
#include "editing/notes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

using namespace zf;

namespace {

constexpr Qt::KeyboardModifiers kNo{};
constexpr Qt::KeyboardModifiers kCtrl{Qt::ControlModifier};
constexpr Qt::KeyboardModifiers kShift{Qt::ShiftModifier};
constexpr Qt::KeyboardModifiers kAlt{Qt::AltModifier};

// An empty `command` means that the main window must not react to the key. `arg` is the category
// number for ToggleCategory and 0 elsewhere; `consumed` is the flag the binding has to report,
// false unless a row says otherwise.
struct MainCase {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<Command> command;
    int arg = 0;
    bool consumed = false;
};

} // namespace

TEST(MainWindowKeys, Table) {
    using C = Command;
    // The circumflex stands here both as a dead key and as a plain character with Shift, since the
    // keyboard layout decides which one Qt reports. Modifiers are checked from both sides: F4
    // works alone and with Shift, but must find nothing with Alt or Ctrl. Ctrl+0 follows Ctrl+9
    // and means category 10.
    const MainCase cases[] = {
        {Qt::Key_Insert, kShift, C::NewTask},
        {Qt::Key_Insert, kNo, std::nullopt},
        {Qt::Key_Dead_Circumflex, kNo, C::ToggleAllFilters, 0, true},
        {Qt::Key_AsciiCircum, kShift, C::ToggleAllFilters, 0, true},
        {Qt::Key_Dead_Circumflex, kCtrl, C::ToggleNormalEntries},
        {Qt::Key_F6, kNo, C::OpenDataDir},
        {Qt::Key_F6, kCtrl, C::OpenProgramDir},
        {Qt::Key_A, kCtrl, C::MarkAll},
        {Qt::Key_A, kNo, std::nullopt},
        {Qt::Key_F8, kNo, C::FocusTodo},
        {Qt::Key_F9, kNo, C::SyncNow},
        {Qt::Key_F7, kNo, C::DataContent},
        {Qt::Key_F7, kCtrl, C::BackupZip},
        {Qt::Key_F2, kNo, C::NextDesign},
        {Qt::Key_F1, kNo, C::Help},
        {Qt::Key_Escape, kNo, C::Escape},
        {Qt::Key_F5, kNo, C::Today, 0, true},
        {Qt::Key_F4, kNo, C::GoToDate},
        {Qt::Key_F4, kShift, C::GoToDate},
        {Qt::Key_F4, kAlt, std::nullopt},
        {Qt::Key_F4, kCtrl, std::nullopt},
        {Qt::Key_F11, kNo, C::Settings, 0, true},
        {Qt::Key_F12, kNo, C::YearOverview, 0, true},
        {Qt::Key_F10, kNo, C::SettingsButton},
        {Qt::Key_F10, kShift, std::nullopt}, // the list's context menu
        {Qt::Key_F, kCtrl, C::NewSearch},
        {Qt::Key_F3, kNo, C::SearchOrContinue},
        {Qt::Key_1, kCtrl, C::ToggleCategory, 1},
        {Qt::Key_4, kCtrl, C::ToggleCategory, 4},
        {Qt::Key_5, kCtrl, C::ToggleCategory, 5},
        {Qt::Key_9, kCtrl, C::ToggleCategory, 9},
        {Qt::Key_0, kCtrl, C::ToggleCategory, 10},
        {Qt::Key_1, kNo, std::nullopt},
        {Qt::Key_Return, kNo, std::nullopt},
    };
    for (const MainCase& c : cases) {
        // Adds key and modifiers in hex to a failure message, as the loop would otherwise not show
        // which row failed.
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " mods " << c.mods.toInt());
        const auto b = mainKeyFor(c.key, c.mods);
        // After this check an empty `b` is an expected miss, so the next line can go on to the
        // next row. A mismatch ends the whole test, and later rows are not tried.
        ASSERT_EQ(b.has_value(), c.command.has_value());
        if (!b) continue;
        EXPECT_EQ(b->command, *c.command);
        EXPECT_EQ(b->arg, c.arg);
        EXPECT_EQ(b->consumed, c.consumed);
    }
}

// Qt adds KeypadModifier to keys of the number block. The lookup has to disregard it, so that
// Ctrl+1 toggles the category from there too.
TEST(MainWindowKeys, KeypadModifierDoesNotHideAKey) {
    const auto b = mainKeyFor(Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->command, Command::ToggleCategory);
}

// L::Other is the result for keys that the list leaves alone. Plain F10 is one of them because the
// main window uses it for SettingsButton, while Shift+F10 opens the context menu just like the
// menu key. Return and the keypad's Enter must give the same result.
TEST(DayListKeys, Table) {
    using L = ListKey;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        ListKey want;
    };
    const Case cases[] = {
        {Qt::Key_Return, kNo, L::Enter},
        {Qt::Key_Enter, Qt::KeypadModifier, L::Enter},
        {Qt::Key_Return, kCtrl, L::CtrlEnter},
        {Qt::Key_Space, kNo, L::Space},
        {Qt::Key_Space, kCtrl, L::CtrlSpace},
        {Qt::Key_Delete, kNo, L::Delete},
        {Qt::Key_Right, kNo, L::Right},
        {Qt::Key_Left, kNo, L::Left},
        {Qt::Key_Down, kNo, L::Down},
        {Qt::Key_Up, kNo, L::Up},
        {Qt::Key_Down, kCtrl, L::CtrlDown},
        {Qt::Key_Up, kCtrl, L::CtrlUp},
        {Qt::Key_Insert, kNo, L::Insert},
        {Qt::Key_Insert, kShift, L::Other}, // new task, handled by the main window
        {Qt::Key_Insert, kCtrl, L::CtrlInsert},
        {Qt::Key_S, kCtrl, L::CtrlS},
        {Qt::Key_D, kCtrl, L::CtrlD},
        {Qt::Key_T, kCtrl, L::CtrlT},
        {Qt::Key_J, kCtrl, L::CtrlJ},
        {Qt::Key_E, kCtrl, L::CtrlE},
        {Qt::Key_C, kCtrl, L::CtrlC},
        {Qt::Key_C, kNo, L::Other},
        {Qt::Key_Menu, kNo, L::ContextMenu},
        {Qt::Key_F10, kShift, L::ContextMenu},
        {Qt::Key_F10, kNo, L::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " mods " << c.mods.toInt());
        EXPECT_EQ(listKeyFor(c.key, c.mods), c.want);
    }
}

// Each shortcut the help window lists for the main window and the day menu starts the command named here, so
// two commands swapped in a key table, in the day-menu shortcuts or in the menu items fail.
TEST(ShortcutPage, EachListedShortcutStartsItsCommand) {
    using C = Command;
    const QString main = QStringLiteral("Hauptfenster");
    const QString menu = QStringLiteral("Tagesmenü");
    struct Case {
        QString group;
        QString keys;
        Command command;
        int arg = 0;
    };
    // The key texts have to match the output of keyText() letter for letter, since they are
    // compared with the page and also used to look up bindings. The digit 0 again stands for
    // category 10.
    const Case cases[] = {
        {main, "Umschalt+Einfügen", C::NewTask},
        {main, "^", C::ToggleAllFilters},
        {main, "Strg.+^", C::ToggleNormalEntries},
        {main, "F6", C::OpenDataDir},
        {main, "Strg.+F6", C::OpenProgramDir},
        {main, "Strg.+A", C::MarkAll},
        {main, "F8", C::FocusTodo},
        {main, "F9", C::SyncNow},
        {main, "F7", C::DataContent},
        {main, "Strg.+F7", C::BackupZip},
        {main, "F2", C::NextDesign},
        {main, "F1", C::Help},
        {main, "Esc", C::Escape},
        {main, "F5", C::Today},
        {main, "F4", C::GoToDate},
        {main, "F11", C::Settings},
        {main, "F12", C::YearOverview},
        {main, "F10", C::SettingsButton},
        {main, "Strg.+F", C::NewSearch},
        {main, "F3", C::SearchOrContinue},
        {main, "Strg.+1", C::ToggleCategory, 1},
        {main, "Strg.+2", C::ToggleCategory, 2},
        {main, "Strg.+3", C::ToggleCategory, 3},
        {main, "Strg.+4", C::ToggleCategory, 4},
        {main, "Strg.+5", C::ToggleCategory, 5},
        {main, "Strg.+6", C::ToggleCategory, 6},
        {main, "Strg.+7", C::ToggleCategory, 7},
        {main, "Strg.+8", C::ToggleCategory, 8},
        {main, "Strg.+9", C::ToggleCategory, 9},
        {main, "Strg.+0", C::ToggleCategory, 10},
        {menu, "Einfügen", C::NewAppointment},
        {menu, "Strg.+Einfügen", C::NewYearly},
        {menu, "Strg.+D", C::PrintDays},
        {menu, "Strg.+T", C::DaysAsText},
        {menu, "Strg.+J", C::ExportJpg},
        {menu, "Strg.+E", C::ExportEntries},
        {menu, "Strg.+C", C::CopyDays},
    };
    const std::vector<ShortcutRow> rows = shortcutRows();

    // The page lists exactly these shortcuts in the two groups.
    std::set<std::pair<QString, QString>> listed, expected;
    // Rows of other groups are ignored. As both sides are sets, the order of the page plays no
    // part, and a missing row fails just as an extra one does.
    for (const ShortcutRow& r : rows)
        if (r.group == main || r.group == menu) listed.insert({r.group, r.keys});
    for (const Case& c : cases) expected.insert({c.group, c.keys});
    EXPECT_EQ(listed, expected);

    // Returns a pointer into `cases`, or null for a shortcut the table doesn't know, which the
    // callers report as a failure.
    auto caseOf = [&](const QString& group, const QString& keys) -> const Case* {
        for (const Case& c : cases)
            if (c.group == group && c.keys == keys) return &c;
        return nullptr;
    };

    // A row's keys are those of its binding; pressing them runs the first binding that matches.
    for (const MainKeyBinding& b : mainKeyTable()) {
        const QString keys = keyText(b.key, b.required);
        SCOPED_TRACE(keys.toStdString());
        const Case* c = caseOf(main, keys);
        ASSERT_NE(c, nullptr);
        // Looks the keys up again instead of trusting `b`. If an earlier binding in the table also
        // matches them, `hit` is that one, and its command or argument differs from the expected
        // row.
        const auto hit = mainKeyFor(b.key, b.required);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->command, c->command) << commandName(hit->command);
        EXPECT_EQ(hit->arg, c->arg);
    }

    const MenuItems items = DayMenu::items(true, allMenuCommands());
    for (const ListKeyBinding& b : listKeyTable()) {
        // Goes the way of a real key press: key to ListKey, then ListKey to menu command. A list
        // key without a menu command gives an empty result and is skipped.
        const auto command = dayMenuShortcut(listKeyFor(b.key, b.required));
        // "Termine sortieren" is always disabled and not listed.
        if (!command || *command == C::SortEntries) continue;
        const QString keys = keyText(b.key, b.required);
        SCOPED_TRACE(keys.toStdString());
        const Case* c = caseOf(menu, keys);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(*command, c->command) << commandName(*command);
        // The menu item of that command shows the same keys, and the page its caption.
        const auto item = std::find_if(items.begin(), items.end(), [&](const MenuItem& m) {
            // Separators are passed over first, so that whatever their command field holds cannot
            // match.
            return !m.separator && m.command == c->command;
        });
        ASSERT_NE(item, items.end());
        // Rebuilds the shortcut from the binding itself, so the keys shown in the menu cannot
        // drift away from the keys that work.
        EXPECT_EQ(item->shortcut, QKeySequence(QKeyCombination(b.required, static_cast<Qt::Key>(b.key))));
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const ShortcutRow& r) {
            return r.group == menu && r.keys == keys;
        });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->description, item->caption);
    }
}
