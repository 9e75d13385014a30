/*
 * Drives a FilterBar with simulated clicks, triggered menu entries and context-menu events, and
 * checks that three things stay in step: the FilterState in memory, the check marks and captions
 * on screen, and the stored SettingsRecord. The Bar helper holds state, settings and widget
 * together and counts the callbacks. Where a test needs settings filled in before the FilterState
 * is built from them, it constructs the pieces by hand in that order instead.
 */
#include "app/filterbar.h"

#include "app_support.h"
#include "display/farben.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace zf;

namespace {

// Loops over this list check the toggles that must not change as well as the clicked one, so a new
// toggle has to be added here by hand or those loops pass over it.
constexpr ShowToggle kAll[] = {ShowToggle::N, ShowToggle::R,  ShowToggle::G, ShowToggle::B,
                               ShowToggle::Y, ShowToggle::ST, ShowToggle::J, ShowToggle::M};

// Builds n entries, Kat1 to Katn. The seven colours differ from one another, so a colour that
// lands on the wrong toggle is noticed; from the eighth entry on, i % 7 starts them again.
KategorienListe categories(int n) {
    KategorienListe list;
    const TColor colours[] = {0x0000FF, 0x008000, 0xFF0000, 0x008080, 0x123456, 0x654321, 0x0A0B0C};
    for (int i = 0; i < n; ++i)
        list.push_back({QStringLiteral("Kat%1").arg(i + 1), static_cast<int>(colours[i % 7])});
    return list;
}

// The bar works on filter and settings by reference, so both are declared before it and outlive
// it, as members are destroyed in reverse order. The callbacks capture this, so a Bar must stay
// where it was constructed.
struct Bar {
    FilterState filter;
    SettingsRecord settings;
    std::unique_ptr<FilterBar> bar;
    int changes = 0;
    int adminOpened = 0;

    // The default of -1 leaves setCategories uncalled, which is the state before the categories
    // are known; 0 would pass an empty list, which is a different case.
    explicit Bar(const QString& hint = {}, int categoryCount = -1) {
        apptest::ensureApp();
        settings.Form1.MehrKat_Hint = hint;
        // The hint has to be in the settings by now, since the starting filter is read from them.
        filter = FilterState::from(settings);
        bar = std::make_unique<FilterBar>(filter, settings);
        bar->onFilterChanged = [this] { ++changes; };
        bar->onOpenCategorySettings = [this] { ++adminOpened; };
        if (categoryCount >= 0) {
            const KategorienListe list = categories(categoryCount);
            // The marks are sized to the list before the menu is filled from it. With seven
            // categories and the hint 101, four belong to the toggles, three are left for the
            // menu, and mehrKat becomes true, false, true.
            filter.mehrKat = moreCategoryChecks(hint, moreCategoryCount(list));
            bar->setCategories(list);
        }
        bar->show();
    }
    // Reads the marks from the menu's own actions rather than from filter.mehrKat, so a test can
    // compare the two and notice when they drift apart.
    std::vector<bool> menuChecks() const {
        std::vector<bool> v;
        for (QAction* a : bar->popKat()->actions()) v.push_back(a->isChecked());
        return v;
    }
};

// The colour tests compare this palette role, so FilterBar has to set its text colours there.
QColor textColour(QToolButton* b) { return b->palette().color(QPalette::ButtonText); }

} // namespace

TEST(FilterBar, CaptionsAndHints) {
    Bar b;
    const struct {
        ShowToggle t;
        const char* name;
        const char* hint;
    } cases[] = {
        {ShowToggle::N, "ShowN", "Blendet die normalen Termine ein/aus (Strg+^)"},
        {ShowToggle::R, "ShowR", "Blendet die Termine der ersten Kategorie ein/aus (Strg.+1)"},
        {ShowToggle::G, "ShowG", "Blendet die Termine der zweiten Kategorie ein/aus (Strg.+2)"},
        {ShowToggle::B, "ShowB", "Blendet die Termine der dritten Kategorie ein/aus  (Strg.+3)"},
        {ShowToggle::Y, "ShowY", "Blendet die Termine der vierten Kategorie ein/aus  (Strg.+4)"},
        {ShowToggle::ST, "ShowST", "Blendet die Serientermine ein/aus"},
        {ShowToggle::J, "ShowJ", "Blendet die jährlichen Termine ein/aus"},
        {ShowToggle::M, "ShowM", "Blendet die mehrtägigen Termine ein/aus"},
    };
    for (const auto& c : cases) {
        QToolButton* btn = b.bar->button(c.t);
        // Ends the test on a null button, because the lines below dereference it.
        ASSERT_NE(btn, nullptr) << c.name;
        EXPECT_EQ(btn->objectName(), QString::fromUtf8(c.name));
        EXPECT_EQ(btn->toolTip(), QString::fromUtf8(c.hint)) << c.name;
        EXPECT_TRUE(btn->isCheckable()) << c.name;
        EXPECT_TRUE(btn->isChecked()) << c.name;
        EXPECT_FALSE(btn->text().isEmpty()) << c.name;
    }
    // The four category toggles have a fixed symbol, filled while their category is shown; for the
    // others the loop above just asks for some text.
    for (const ShowToggle t : {ShowToggle::R, ShowToggle::G, ShowToggle::B, ShowToggle::Y})
        EXPECT_EQ(b.bar->button(t)->text(), QStringLiteral("●"));
    EXPECT_EQ(b.bar->mehrKat()->text(), QStringLiteral("⇩"));
    EXPECT_EQ(b.bar->mehrKat()->toolTip(), QStringLiteral("Zeigt die weiteren Kategorien an"));
    QStringList admin;
    // The order counts as well as the wording: ShowAndHideAllFurtherCategories triggers these
    // entries by index, 0 for the settings, 1 to show all and 2 to hide all.
    for (QAction* a : b.bar->popKatAdmin()->actions()) admin << a->text();
    EXPECT_EQ(admin, (QStringList{QStringLiteral("Kategorienliste und -farben anpassen"),
                                  QStringLiteral("Alle weiteren Kategorien einblenden"),
                                  QStringLiteral("Alle weiteren Kategorien ausblenden")}));
}

TEST(FilterBar, StoredStatesShowAtStart) {
    apptest::ensureApp();
    SettingsRecord settings;
    settings.Form1.ShowG_Down = false;
    settings.Form1.ShowJ_Down = false;
    // Built after the two flags are cleared, so the bar has to show them correctly from its
    // constructor, with no call to refreshCaptions.
    FilterState filter = FilterState::from(settings);
    FilterBar bar(filter, settings);
    EXPECT_FALSE(bar.button(ShowToggle::G)->isChecked());
    EXPECT_EQ(bar.button(ShowToggle::G)->text(), QStringLiteral("◐"));
    EXPECT_FALSE(bar.button(ShowToggle::J)->isChecked());
    EXPECT_TRUE(bar.button(ShowToggle::R)->isChecked());
    EXPECT_EQ(bar.button(ShowToggle::R)->text(), QStringLiteral("●"));
}

TEST(FilterBar, ClickingAToggleFlipsOnlyItsFilterAndStoresIt) {
    for (const ShowToggle t : kAll) {
        // A new Bar for each toggle, so the expected state before the click is again everything on
        // and the change count starts at 0.
        Bar b;
        QTest::mouseClick(b.bar->button(t), Qt::LeftButton);
        // The comparison other != t gives false for the clicked toggle and true for the remaining
        // seven.
        for (const ShowToggle other : kAll) EXPECT_EQ(b.filter.down(other), other != t);
        EXPECT_FALSE(b.bar->button(t)->isChecked());
        EXPECT_EQ(b.changes, 1);
        // Reading a second FilterState back from the settings proves that the click was stored and
        // did not just change the live filter.
        const FilterState stored = FilterState::from(b.settings);
        for (const ShowToggle other : kAll) EXPECT_EQ(stored.down(other), other != t);

        QTest::mouseClick(b.bar->button(t), Qt::LeftButton);
        EXPECT_TRUE(b.filter.down(t));
        EXPECT_TRUE(b.bar->button(t)->isChecked());
        EXPECT_EQ(b.changes, 2);
    }
}

TEST(FilterBar, CategoryToggleCaptionFollowsItsState) {
    Bar b;
    QTest::mouseClick(b.bar->button(ShowToggle::B), Qt::LeftButton);
    EXPECT_EQ(b.bar->button(ShowToggle::B)->text(), QStringLiteral("◐"));
    EXPECT_EQ(b.bar->button(ShowToggle::Y)->text(), QStringLiteral("●"));
    // An entry with k = 3 belongs to the third category, the one ShowB controls, so switching that
    // toggle off must hide it.
    EXPECT_FALSE(showThisT(b.filter, [] {
        TTermin t;
        t.k = 3;
        return t;
    }()));
}

TEST(FilterBar, ClickOnAToggleOutOfStepFollowsTheFilter) {
    // The Ctrl keys change the filter; until the captions are refreshed a click still flips the real state.
    Bar b;
    // Filter and button now disagree: ShowR is false while the button is still checked. The click
    // makes Qt uncheck the button, yet flipping the filter gives true, so the bar has to check the
    // button again from the filter.
    b.filter.ShowR = false;
    QTest::mouseClick(b.bar->button(ShowToggle::R), Qt::LeftButton);
    EXPECT_TRUE(b.filter.ShowR);
    EXPECT_TRUE(b.bar->button(ShowToggle::R)->isChecked());
    EXPECT_EQ(b.bar->button(ShowToggle::R)->text(), QStringLiteral("●"));
}

TEST(FilterBar, MenuItemsMatchTheCategoriesAndTheirMarks) {
    Bar b(QStringLiteral("101"), 7);
    QStringList names;
    for (QAction* a : b.bar->popKat()->actions()) {
        names << a->text();
        EXPECT_TRUE(a->isCheckable());
    }
    // Kat1 to Kat4 have toggles of their own, so the menu starts with the fifth category.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Kat5"), QStringLiteral("Kat6"), QStringLiteral("Kat7")}));
    EXPECT_EQ(b.menuChecks(), (std::vector<bool>{true, false, true}));

    // Index 1 is Kat6, the middle mark. Turning it on changes 101 to 111 in the filter, the menu
    // and the stored hint alike, because character i of the hint belongs to menu item i.
    b.bar->popKat()->actions()[1]->trigger();
    EXPECT_EQ(b.filter.mehrKat, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(b.menuChecks(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(b.settings.Form1.MehrKat_Hint, QStringLiteral("111"));
    EXPECT_EQ(b.changes, 1);

    b.bar->popKat()->actions()[0]->trigger();
    EXPECT_EQ(b.settings.Form1.MehrKat_Hint, QStringLiteral("011"));
    EXPECT_EQ(b.menuChecks(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(b.changes, 2);
}

TEST(FilterBar, HintOfTheWrongLengthChecksEveryItem) {
    // One character cannot describe three items, so the hint is dropped as a whole and everything
    // is checked, instead of the first mark being kept.
    Bar b(QStringLiteral("1"), 7);
    EXPECT_EQ(b.menuChecks(), (std::vector<bool>{true, true, true}));
    // Four categories are used up by the toggles, which leaves the menu without items.
    Bar few(QStringLiteral(""), 4);
    EXPECT_TRUE(few.bar->popKat()->actions().isEmpty());
}

TEST(FilterBar, ShowAndHideAllFurtherCategories) {
    Bar b(QStringLiteral("100"), 7);
    QList<QAction*> admin = b.bar->popKatAdmin()->actions();
    // Starts from 100, so hiding all has to clear the one mark that is set; showing all afterwards
    // has to set all three.
    admin[2]->trigger();
    EXPECT_EQ(b.filter.mehrKat, std::vector<bool>(3, false));
    EXPECT_EQ(b.menuChecks(), std::vector<bool>(3, false));
    EXPECT_EQ(b.settings.Form1.MehrKat_Hint, QStringLiteral("000"));
    admin[1]->trigger();
    EXPECT_EQ(b.menuChecks(), std::vector<bool>(3, true));
    EXPECT_EQ(b.settings.Form1.MehrKat_Hint, QStringLiteral("111"));
    // Each command reports one change, although showing all altered three marks.
    EXPECT_EQ(b.changes, 2);
    EXPECT_EQ(b.adminOpened, 0);
    // Opening the category settings goes through its own callback and must not count as a filter
    // change.
    admin[0]->trigger();
    EXPECT_EQ(b.adminOpened, 1);
    EXPECT_EQ(b.changes, 2);
}

TEST(FilterBar, StoredMarksSurviveUntilTheCategoriesAreKnown) {
    // No category count is given, so the bar does not know how many marks there are. Hiding
    // everything now must leave the stored 010 alone, or the user's choice would be lost before
    // the list arrives.
    Bar b(QStringLiteral("010"));
    b.bar->hideAllMoreCategories();
    EXPECT_EQ(b.settings.Form1.MehrKat_Hint, QStringLiteral("010"));
}

TEST(FilterBar, CategoryTogglesTakeTheCategoryColours) {
    Bar b(QString(), 6);
    const ShowToggle toggles[] = {ShowToggle::R, ShowToggle::G, ShowToggle::B, ShowToggle::Y};
    const KategorienListe list = categories(6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(textColour(b.bar->button(toggles[i])), toQColor(static_cast<TColor>(list[i].color))) << i;

    // Two categories: only the first two toggles change colour.
    KategorienListe two = {{QStringLiteral("A"), 0x00FFFF}, {QStringLiteral("B"), 0xFF00FF}};
    // The shorter list replaces the one with six entries. ShowB has no category in it and keeps
    // the colour of the old third entry, while the menu and its marks are emptied.
    b.bar->setCategories(two);
    EXPECT_EQ(textColour(b.bar->button(ShowToggle::R)), toQColor(0x00FFFF));
    EXPECT_EQ(textColour(b.bar->button(ShowToggle::G)), toQColor(0xFF00FF));
    EXPECT_EQ(textColour(b.bar->button(ShowToggle::B)), toQColor(static_cast<TColor>(list[2].color)));
    EXPECT_TRUE(b.bar->popKat()->actions().isEmpty());
    EXPECT_TRUE(b.filter.mehrKat.empty());
}

TEST(FilterBar, KindToggleFontsComeFromTheSettings) {
    apptest::ensureApp();
    SettingsRecord settings;
    // A TColor holds red in its lowest byte, so 0x0000FF is pure red and must arrive as
    // QColor(255, 0, 0), not as blue.
    settings.Form1.ShowJ_Font.Color = 0x0000FF;
    settings.Form1.ShowJ_Font.Style = FontSetting::kBold;
    settings.Form1.ShowST_Font.Color = 0x00FF00;
    settings.Form1.ShowM_Font.Size = 11;
    FilterState filter = FilterState::from(settings);
    FilterBar bar(filter, settings);
    EXPECT_EQ(textColour(bar.button(ShowToggle::J)), QColor(255, 0, 0));
    EXPECT_TRUE(bar.button(ShowToggle::J)->font().bold());
    EXPECT_EQ(textColour(bar.button(ShowToggle::ST)), QColor(0, 255, 0));
    EXPECT_EQ(bar.button(ShowToggle::M)->font().pointSize(), 11);
    EXPECT_FALSE(bar.button(ShowToggle::M)->font().bold());
}

TEST(FilterBar, RefreshAfterTheCaretKeyWritesNothing) {
    Bar b(QStringLiteral("11"), 6);
    // Everything was on, so this switches everything off, but in the filter alone; the bar learns
    // of it through refreshCaptions.
    toggleAllFilters(b.filter);
    b.bar->refreshCaptions();
    for (const ShowToggle t : kAll) EXPECT_FALSE(b.bar->button(t)->isChecked());
    EXPECT_EQ(b.bar->button(ShowToggle::Y)->text(), QStringLiteral("◐"));
    EXPECT_EQ(b.menuChecks(), (std::vector<bool>{false, false}));
    // The settings still hold the state from before the key: ShowN_Down is true and the hint is
    // 11. Refreshing shows the filter without storing it or calling onFilterChanged.
    EXPECT_TRUE(b.settings.Form1.ShowN_Down);
    EXPECT_EQ(b.settings.Form1.MehrKat_Hint, QStringLiteral("11"));
    EXPECT_EQ(b.changes, 0);
}

TEST(FilterBar, MehrKatOpensTheMenuBelowItself) {
    Bar b(QString(), 6);
    QTest::mouseClick(b.bar->mehrKat(), Qt::LeftButton);
    ASSERT_TRUE(b.bar->popKat()->isVisible());
    // The menu's corner is expected 20 pixels in from the button's left edge and at its lower
    // edge. The requested position is compared exactly, the real one only in x and with a pixel of
    // tolerance.
    const QPoint expected = b.bar->mehrKat()->mapToGlobal(QPoint(20, b.bar->mehrKat()->height()));
    EXPECT_EQ(b.bar->popKatPosition(), expected);
    EXPECT_LE(std::abs(b.bar->popKat()->pos().x() - expected.x()), 1);
    b.bar->popKat()->hide();
    EXPECT_EQ(b.changes, 0);
}

TEST(FilterBar, ContextMenuOfCategoryTogglesIsTheAdministrationMenu) {
    // Pairs a button with whether a right click on it opens the administration menu; the category
    // buttons do, the buttons for kinds of entries do not.
    struct Target {
        const char* what;
        std::function<QToolButton*(FilterBar&)> button;
        bool opens;
    };
    const Target targets[] = {
        {"ShowR", [](FilterBar& f) { return f.button(ShowToggle::R); }, true},
        {"ShowY", [](FilterBar& f) { return f.button(ShowToggle::Y); }, true},
        {"MehrKat", [](FilterBar& f) { return f.mehrKat(); }, true},
        {"ShowN", [](FilterBar& f) { return f.button(ShowToggle::N); }, false},
        {"ShowJ", [](FilterBar& f) { return f.button(ShowToggle::J); }, false},
    };
    for (const Target& t : targets) {
        Bar b(QString(), 6);
        QToolButton* btn = t.button(*b.bar);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(3, 3), btn->mapToGlobal(QPoint(3, 3)));
        // Delivered at once and directly to the button, so the menu's visibility can be read on
        // the next line.
        QCoreApplication::sendEvent(btn, &ev);
        EXPECT_EQ(b.bar->popKatAdmin()->isVisible(), t.opens) << t.what;
        b.bar->popKatAdmin()->hide();
    }
}
