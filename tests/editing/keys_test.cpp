#include "editing/keys.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

constexpr Qt::KeyboardModifiers kNo{};
constexpr Qt::KeyboardModifiers kCtrl{Qt::ControlModifier};
constexpr Qt::KeyboardModifiers kShift{Qt::ShiftModifier};
constexpr Qt::KeyboardModifiers kAlt{Qt::AltModifier};

struct MainCase {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<MainKeyCommand> command;
    int arg = 0;
    bool consumed = false;
};

} // namespace

TEST(MainWindowKeys, Table) {
    using C = MainKeyCommand;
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
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " mods " << c.mods.toInt());
        const auto b = mainKeyFor(c.key, c.mods);
        ASSERT_EQ(b.has_value(), c.command.has_value());
        if (!b) continue;
        EXPECT_EQ(b->command, *c.command);
        EXPECT_EQ(b->arg, c.arg);
        EXPECT_EQ(b->consumed, c.consumed);
        EXPECT_FALSE(commandName(b->command).isEmpty());
    }
}

TEST(MainWindowKeys, KeypadModifierDoesNotHideAKey) {
    const auto b = mainKeyFor(Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->command, MainKeyCommand::ToggleCategory);
}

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
