// A change of the settings through the session on a live main window: everything the window shows from the
// settings follows it.
#include "app/filterbar.h"
#include "app/mainwindow.h"

#include "window_fixture.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;

namespace {

// Starts real main windows on 15 December 2026. The effects they perform are collected in
// `performed`, which a test clears before the step it wants to observe.
class SessionChangeTest : public apptest::WindowTest {
protected:
    SessionChangeTest() : WindowTest(QDate(2026, 12, 15)) {}

    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can't be used in a function that
    // returns a value.
    std::unique_ptr<MainWindow> shown() {
        auto w = std::make_unique<MainWindow>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->dayList()->viewport()->repaint();
        return w;
    }
    bool refilled() const { return test::hasEffect<effect::Refilled>(performed); }
    int christmas() const { return static_cast<int>(toDouble(QDate(2026, 12, 25))); }
};

TEST_F(SessionChangeTest, HolidaysFilterAndRangeFollowASettingsChange) {
    auto w = shown();
    Session& s = w->session();
    ASSERT_TRUE(w->kalender().getDay(christmas())->feiertagstext.isEmpty()); // no country by default
    ASSERT_EQ(w->interaction()->rowCount(), 2 * s.settings().Form3.AnzeigeMonate_Value * 15 + 1);

    // A done appointment today.
    TTermin t = w->kalender().newTermin();
    t.DatumZeit = today();
    t.checkable = true;
    t.checked = true;
    t.Text = QStringLiteral("erledigt");
    // The reference is to the entry inside the calendar, so the same entry can be tested against
    // the filter before and after the change.
    const TTermin& done = w->kalender().append(std::move(t));
    ASSERT_TRUE(w->interaction()->config().shown(done));

    // Drops the effects of the start, so refilled() below speaks only of applySettings().
    performed.clear();
    SettingsRecord next = s.settings();
    // The setting holds the position in the country list. It is looked up by name, so the test
    // does not depend on the order of the list.
    next.Form3.FeiertagLand_Tag =
        static_cast<int>(holidayCountryList(s.dataDir()).indexOf(QStringLiteral("Deutschland")));
    next.Form3.ErledigteTermineAusblenden_Checked = true;
    next.Form3.AnzeigeMonate_Value = 2;
    next.Form3.HeuteYOffset_Value = 1;
    next.Form3.ShowKWNummern_Checked = false;
    s.applySettings(next);

    EXPECT_TRUE(refilled());
    EXPECT_FALSE(w->kalender().getDay(christmas())->feiertagstext.isEmpty());
    EXPECT_FALSE(w->interaction()->config().shown(done));
    // Two months at 2 * 15 days each plus one day: 61 rows.
    EXPECT_EQ(w->interaction()->rowCount(), 2 * 2 * 15 + 1);
    EXPECT_EQ(w->interaction()->config().heuteYOffset, 1);
    EXPECT_FALSE(w->display().paintSettings().showKWNummern);
    // After the refill the day list and the window must still work with the same interaction
    // object.
    EXPECT_EQ(w->dayList()->interaction(), w->interaction());
    // Applying does not write the file: the settings window decides when its sections go there.
    SettingsRecord onDisk;
    ASSERT_TRUE(SettingsStore(w->paths().settingsFile()).readAll(onDisk).ok());
    EXPECT_NE(onDisk.Form3.AnzeigeMonate_Value, 2);
}

TEST_F(SessionChangeTest, TogglesClickedInTheWindowSurviveAnUnrelatedSettingsChange) {
    auto w = shown();
    QTest::keyClick(w->dayList(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_FALSE(w->filter().ShowG);
    // The copy is taken after the click and already differs in nothing but the next line, so ShowG
    // must stay off.
    SettingsRecord next = w->session().settings();
    next.Form3.ErledigteTermineAusblenden_Checked = true;
    w->session().applySettings(next);
    EXPECT_FALSE(w->filter().ShowG);
    EXPECT_FALSE(w->filterBar()->button(ShowToggle::G)->isChecked());
}

TEST_F(SessionChangeTest, AChangeBeforeTheFirstShowIsWhatTheShowBuilds) {
    auto w = std::make_unique<MainWindow>(options());
    ASSERT_FALSE(w->startFailed());
    SettingsRecord next = w->session().settings();
    next.Form3.AnzeigeMonate_Value = 3;
    // No day list has been shown yet. The later show must build its range from the new value: 2 *
    // 3 * 15 + 1 = 91 rows.
    w->session().applySettings(next);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_NE(w->interaction(), nullptr);
    EXPECT_EQ(w->interaction()->rowCount(), 2 * 3 * 15 + 1);
}

} // namespace
