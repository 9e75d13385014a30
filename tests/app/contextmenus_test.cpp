/*
 * Checks the menus and the date panel as thin layers over the models: items go in, and the picked
 * command, day or mouse press comes out. A picker function stands in for the user's click, so that
 * run() returns without an open popup waiting for input. Expected captions, shortcuts and states
 * come from the model's own item lists, with a few fixed values beside them. The last test joins
 * the panel to the day list interaction and follows a press to its target date.
 */
#include "app/contextmenus.h"

#include "app_support.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace zf;
using MC = Command;

namespace {

// The text must match exactly. Without a match the result is null, which a picker hands on as a
// dismissed menu, so a mistyped caption looks like a dismissal.
QAction* actionWithText(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

} // namespace

class ContextMenusTest : public ::testing::Test {
protected:
    void SetUp() override { apptest::ensureApp(); }
};

TEST_F(ContextMenusTest, DayMenuHasTheModelsItemsShortcutsAndStates) {
    ContextMenu cm(QStringLiteral("TagesKontextMenue"));
    // The false means that several days are marked, which is why the yearly entry is disabled
    // further down while the multi-day entry is enabled.
    const MenuItems items = DayMenu::items(false, allMenuCommands());
    cm.build(items);
    const QList<QAction*> actions = cm.menu().actions();
    // Ends the test on a mismatch, because the loop uses the action's index for the items too.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const MenuItem& m = items[static_cast<std::size_t>(i)];
        SCOPED_TRACE(m.caption.toStdString());
        EXPECT_EQ(actions[i]->isSeparator(), m.separator);
        // A separator has no caption, shortcut or state worth comparing.
        if (m.separator) continue;
        EXPECT_EQ(actions[i]->text(), m.caption);
        EXPECT_EQ(actions[i]->shortcut(), m.shortcut);
        EXPECT_EQ(actions[i]->isEnabled(), m.enabled);
    }
    EXPECT_EQ(cm.menu().objectName(), "TagesKontextMenue");
    EXPECT_EQ(cm.action(MC::PrintDays)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(cm.action(MC::NewAppointment)->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_FALSE(cm.action(MC::SortEntries)->isEnabled());
    EXPECT_FALSE(cm.action(MC::NewYearly)->isEnabled()); // several days marked
    EXPECT_TRUE(cm.action(MC::NewMultiDay)->isEnabled());
    // A command that the menu does not contain gives null, so callers have to test the result of
    // action().
    EXPECT_EQ(cm.action(MC::Edit), nullptr);
}

TEST_F(ContextMenusTest, RunReturnsThePickedCommandAndNothingForDisabledOrDismissed) {
    ContextMenu cm(QStringLiteral("TerminPopupMenu"));
    cm.build(EntryMenu::items(allMenuCommands()));
    const struct {
        const char* caption; // nullptr: dismissed
        std::optional<MC> expected;
    } cases[] = {
        {"Bearbeiten...", MC::Edit},    {"Löschen", MC::Delete},          {"Erledigt", MC::Done},
        {"Duplizieren", MC::Duplicate}, {"Exportieren", MC::ExportEntry}, {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // The picker refers to the case of this round; it is replaced in the next round before
        // run() is called again.
        cm.setPicker(
            [&](QMenu& m) { return c.caption ? actionWithText(m, QString::fromUtf8(c.caption)) : nullptr; });
        EXPECT_EQ(cm.run(QPoint(10, 10)), c.expected) << (c.caption ? c.caption : "dismissed");
    }
    // Rebuilding replaces the items instead of adding to them.
    cm.build(EntryMenu::items(allMenuCommands()));
    // Six items in both builds; 12 would mean that the second build had added to the first.
    EXPECT_EQ(cm.menu().actions().size(), 6);
    cm.setPicker([](QMenu& m) { return actionWithText(m, "Exportieren"); });
    EXPECT_EQ(cm.run(QPoint(10, 10)), MC::ExportEntry);
}

TEST_F(ContextMenusTest, MonthMenuChecksAndBoldsTodaysMonth) {
    // A fixed clock makes March 2024 the current month whenever the test runs.
    FixedClock clock{QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC)};
    Kalender kal{clock};
    // Six months shown: half range 90, a = 3, seven items around 10 March 2024.
    DayListInteraction ia{kal, DayRange::forMonths(toDouble(QDate(2024, 3, 10)) + 0.4, 6)};
    const auto months = ia.monthMenuItems();
    MonthMenu mm;
    mm.setMonths(months);
    mm.setMonths(months); // a rebuild does not pile up items
    const QList<QAction*> actions = mm.menu().actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(months.size()));
    EXPECT_EQ(mm.menu().objectName(), "MonatePopup");
    int checked = 0;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const auto& m = months[static_cast<std::size_t>(i)];
        EXPECT_EQ(actions[i]->text(), m.caption);
        EXPECT_EQ(actions[i]->isChecked(), m.checked);
        EXPECT_EQ(actions[i]->font().bold(), m.checked);
        if (m.checked) {
            ++checked;
            EXPECT_EQ(actions[i]->text(), "März");
            EXPECT_EQ(mm.menu().defaultAction(), actions[i]);
        }
    }
    // Counted because the loop alone would also pass if no month at all were checked.
    EXPECT_EQ(checked, 1);
    // Two spaces stand between month and year. The assertion below is needed, as a null action
    // would pass for a dismissal.
    QAction* january = actionWithText(mm.menu(), "Januar  2024");
    ASSERT_NE(january, nullptr);
    mm.setPicker([january](QMenu&) { return january; });
    // The result is the day number of the first of the month picked.
    EXPECT_EQ(mm.run(QPoint(5, 5)), wholeDay(toDouble(QDate(2024, 1, 1))));
    mm.setPicker([](QMenu&) { return nullptr; });
    EXPECT_EQ(mm.run(QPoint(5, 5)), std::nullopt);
}

TEST_F(ContextMenusTest, DatePanelReportsPressPositionAndButton) {
    DatePanel panel;
    panel.resize(140, 24);
    EXPECT_EQ(panel.objectName(), "DatumsPanel");
    EXPECT_EQ(panel.toolTip(),
              "Zeigt das markierte Datum an. Durch Rechts-/Linksklick können Monat bzw. Jahr um 1 "
              "vor- oder zurückgestellt werden.");
    std::vector<std::pair<int, Button>> presses;
    // The panel hands on the raw position and button. It gives 65 no special treatment; that is
    // left to the interaction, as the next test shows.
    panel.setOnPress([&](int x, Button b) { presses.emplace_back(x, b); });
    const struct {
        int x;
        Qt::MouseButton qt;
        Button expected;
    } cases[] = {
        {64, Qt::LeftButton, Button::Left},   {66, Qt::LeftButton, Button::Left},
        {64, Qt::RightButton, Button::Right}, {66, Qt::RightButton, Button::Right},
        {65, Qt::LeftButton, Button::Left},   {10, Qt::MiddleButton, Button::Middle},
    };
    for (const auto& c : cases) {
        // Cleared for each case. Press and release together must leave one record, so the release
        // is not reported.
        presses.clear();
        QTest::mousePress(&panel, c.qt, {}, QPoint(c.x, 12));
        QTest::mouseRelease(&panel, c.qt, {}, QPoint(c.x, 12));
        ASSERT_EQ(presses.size(), 1u) << c.x;
        EXPECT_EQ(presses[0].first, c.x);
        EXPECT_EQ(presses[0].second, c.expected);
    }
}

TEST_F(ContextMenusTest, DatePanelPressesDriveTheInteraction) {
    // The panel's report fed to the interaction: left of 65 the month, right of it the year, 65 nothing.
    FixedClock clock{QDateTime(QDate(2024, 1, 31), QTime(12, 0), Qt::UTC)};
    Kalender kal{clock};
    DayListInteraction ia{kal, DayRange::forMonths(toDouble(QDate(2024, 1, 31)) + 0.4, 24)};
    // Selects the clock's day, 31 January 2024, as the date the presses start from.
    ia.today();
    DatePanel panel;
    panel.resize(140, 24);
    double target = 0;
    bool reported = false;
    panel.setOnPress([&](int x, Button b) {
        reported = true;
        // Set to 0 first, so that a press without a SetGoToDate command reads as no change and not
        // as the date of an earlier case.
        target = 0;
        for (const Effect& e : ia.datePanelPress(x, b, 1, true))
            if (const auto* run = std::get_if<effect::RunCommand>(&e);
                run && run->command == Command::SetGoToDate)
                target = run->date;
    });
    const struct {
        int x;
        Qt::MouseButton button;
        QDate expected; // invalid: no change
    } cases[] = {
        {64, Qt::LeftButton, QDate(2024, 2, 28)}, // 31 January + 1 month, February always 28 days
        {64, Qt::RightButton, QDate(2023, 12, 31)}, {66, Qt::LeftButton, QDate(2025, 1, 31)},
        {66, Qt::RightButton, QDate(2023, 1, 31)},  {65, Qt::LeftButton, QDate()},
    };
    for (const auto& c : cases) {
        // Back to 31 January each time, so the cases do not build on one another: a year forward
        // gives 31 January 2025 and a month back 31 December 2023.
        ia.today();
        reported = false;
        QTest::mousePress(&panel, c.button, {}, QPoint(c.x, 12));
        // Proves that the press arrived; only then does a target of 0 at position 65 mean that the
        // interaction chose to do nothing.
        ASSERT_TRUE(reported);
        if (c.expected.isValid()) EXPECT_EQ(target, wholeDay(toDouble(c.expected))) << c.x;
        else EXPECT_EQ(target, 0) << c.x;
    }
}
