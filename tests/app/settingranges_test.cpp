// The main window starts with every number of its settings at the ends of its range, and with values
// outside it, as a damaged or hand-edited settings file has them.
#include "app/mainwindow.h"
#include "storage/settings.h"
#include "storage/textfile.h"

#include "window_fixture.h"

#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

// Which numbers writeSettings() puts into the file before the window starts.
enum class Values { Lowest, Highest, OutsideTheRange };

bool isPlacement(const SettingDef& d) {
    // Positions far off and the minimised state would keep the window from being shown; sizes are tried.
    static const QStringList keys = {"Left", "Top", "WindowState"};
    return !d.subsection && keys.contains(d.keyName());
}

} // namespace

// WindowTest is already a GoogleTest fixture, so the parameter comes in through WithParamInterface
// and not through TestWithParam, which would bring a second Test base.
class SettingsAtTheirEnds : public apptest::WindowTest, public ::testing::WithParamInterface<Values> {
protected:
    SettingsAtTheirEnds() : WindowTest(QDate(2026, 12, 15)) {}

    // Begins with a complete document of default values and overwrites numbers in it, so the file
    // stays well-formed and only the values are unusual.
    void writeSettings(Values v) {
        SettingsRecord rec;
        rec.Form1.CBDesign_Hint = QStringLiteral("Standard");
        IniDocument doc = settingsDocument(rec);
        for (const SettingDef& d : settingsTable()) {
            // Form versions keep their value, as do texts and other types that are not whole
            // numbers.
            if (d.type != SettingType::Int || d.isFormVersion() || isPlacement(d)) continue;
            if (v == Values::Lowest) doc.setValue(d.iniSection(), d.keyName(), QString::number(d.minValue));
            if (v == Values::Highest) doc.setValue(d.iniSection(), d.keyName(), QString::number(d.maxValue));
        }
        // The loop above changes nothing in this case. Most of these values are the ends of a
        // 32-bit integer: they can still be read as numbers, but adding to them or negating them
        // can overflow.
        if (v == Values::OutsideTheRange) {
            // The file of the report: the start ended in std::length_error.
            doc.setValue(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value"),
                         QStringLiteral("-3"));
            doc.setValue(QStringLiteral("Form3"), QStringLiteral("HeuteYOffset_Value"),
                         QStringLiteral("2147483647"));
            doc.setValue(QStringLiteral("Form1"), QStringLiteral("Panel1_Width"),
                         QStringLiteral("-2147483648"));
            doc.setValue(QStringLiteral("Form1"), QStringLiteral("PanelTodo_Height"),
                         QStringLiteral("2147483647"));
            doc.setValue(QStringLiteral("Form1\\ToDo_Font"), QStringLiteral("Size"), QStringLiteral("-8"));
        }
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        ASSERT_TRUE(writeTextFile(dataDir() + QStringLiteral("/settings41.ini"), doc.toText()).ok());
    }
};

TEST_P(SettingsAtTheirEnds, MainWindowStartsAndShowsItsRange) {
    writeSettings(GetParam());
    // The settings file has to exist before the window is built.
    auto w = std::make_unique<MainWindow>(options());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->dayList()->viewport()->repaint();
    ASSERT_FALSE(w->startFailed()) << messages.join(u'\n').toStdString();

    // A stored size never makes the window larger than the screen.
    const QSize screen = w->screen()->availableSize();
    EXPECT_LE(w->width(), screen.width());
    EXPECT_LE(w->height(), screen.height());

    // The -3 is expected to become 10, not the nearest allowed number, which is 1. The row counts
    // that follow are 31, 7201 and 301.
    const int months = GetParam() == Values::Lowest ? 1 : GetParam() == Values::Highest ? 240 : 10;
    EXPECT_EQ(w->settings().Form3.AnzeigeMonate_Value, months);
    DayListInteraction* ia = w->interaction();
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia->rowCount(), 2 * months * 15 + 1);
    EXPECT_EQ(ia->dateOfRow(ia->currentRow()), today());
    EXPECT_GE(w->dayList()->topRow(), 0);
    EXPECT_LT(w->dayList()->topRow(), ia->rowCount());
    if (GetParam() == Values::OutsideTheRange) {
        // These numbers lie outside their ranges in the file too, and the window is expected to
        // run with usable ones in their place.
        EXPECT_EQ(w->settings().Form3.HeuteYOffset_Value, 3);
        EXPECT_EQ(w->settings().Form1.Panel1_Width, 238);
        EXPECT_EQ(w->settings().Form1.ToDo_Font.Size, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsAtTheirEnds,
                         ::testing::Values(Values::Lowest, Values::Highest, Values::OutsideTheRange));

// Runs once and without a parameter although the fixture has one, so it must not call GetParam().
TEST_F(SettingsAtTheirEnds, StoredPlacementFarOffTheDesktopStaysOnIt) {
    SettingsRecord rec;
    rec.Form1.CBDesign_Hint = QStringLiteral("Standard");
    rec.Form1.Placement.Left = 30000;
    rec.Form1.Placement.Top = 30000;
    rec.Form1.Placement.Width = 30000;
    rec.Form1.Placement.Height = 30000;
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    ASSERT_TRUE(
        writeTextFile(dataDir() + QStringLiteral("/settings41.ini"), settingsDocument(rec).toText()).ok());
    auto w = std::make_unique<MainWindow>(options());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // The area of all screens together. The frame's upper left corner must lie in it, so the
    // window can be reached with the mouse, and 30000 pixels of width or height must shrink to
    // fit.
    const QRect desk = w->screen()->availableVirtualGeometry();
    EXPECT_TRUE(desk.contains(w->frameGeometry().topLeft()))
        << w->frameGeometry().x() << "," << w->frameGeometry().y();
    EXPECT_LE(w->width(), desk.width());
    EXPECT_LE(w->height(), desk.height());
}
