/*
 * Checks which calendar entries are shown, given the filter buttons, the menu of further
 * categories and the option that hides finished entries. Categories 0 to 4 have their own toggles,
 * while category 5 and up look into the mehrKat list at index k - 5. showThisT combines the
 * category, the kind of entry and its done state, and a single refusal hides the entry. The
 * command tests change a FilterState and then read it back through these same queries, so commands
 * and queries have to agree on the numbering. The alarm filter has toggles of its own but shares
 * the mehrKat list.
 */
#include "display/filters.h"

#include "support/entries.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zf;

namespace {

using zf::test::flagged;

// Gives a state whose menu has the listed marks: items[0] stands for category 5, items[1] for
// category 6. The single toggles keep their defaults, which are on.
FilterState withMenu(std::vector<bool> items) {
    FilterState s;
    s.mehrKat = std::move(items);
    return s;
}

} // namespace

// The number picks exactly one switch: 0 is ShowN, 1 ShowR, 2 ShowG, 3 ShowB, 4 ShowY, and higher
// numbers a menu item. Numbers without a switch, such as -1 or one past the menu, count as hidden,
// so an entry with such a category does not appear.
TEST(KatAktiviert, ByCategoryNumber) {
    struct Case {
        const char* what;
        std::function<void(FilterState&)> change;
        int k;
        bool expected;
    };
    // Leaves the default state alone: the toggles are on and the menu is empty, which is why
    // category 5 is hidden under it while category 1 is shown.
    const auto none = [](FilterState&) {};
    const std::vector<Case> cases = {
        {"no category", none, 0, true},
        {"no category, ShowN up", [](FilterState& s) { s.ShowN = false; }, 0, false},
        {"category 1", [](FilterState& s) { s.ShowR = false; }, 1, false},
        {"category 2", [](FilterState& s) { s.ShowG = false; }, 2, false},
        {"category 3", [](FilterState& s) { s.ShowB = false; }, 3, false},
        {"category 4", [](FilterState& s) { s.ShowY = false; }, 4, false},
        {"category 4 ignores the others",
         [](FilterState& s) { s.ShowN = s.ShowR = s.ShowG = s.ShowB = false; }, 4, true},
        {"category 1 without any categories defined", none, 1, true},
        {"negative", none, -1, false},
        {"5 without menu", none, 5, false},
        {"5 checked",
         [](FilterState& s) {
             s.mehrKat = {true, false};
         },
         5, true},
        {"6 unchecked",
         [](FilterState& s) {
             s.mehrKat = {true, false};
         },
         6, false},
        {"7 beyond the menu",
         [](FilterState& s) {
             // Category 7 would need index 2, but two items only reach index 1, so the lookup must
             // check the size first.
             s.mehrKat = {true, true};
         },
         7, false},
        {"5 ignores ShowN",
         [](FilterState& s) {
             s.mehrKat = {true};
             s.ShowN = false;
         },
         5, true},
    };
    for (const Case& c : cases) {
        FilterState s;
        c.change(s);
        EXPECT_EQ(KatAktiviert(s, c.k), c.expected) << c.what;
    }
}

// An entry has to pass its category and also the toggle for its kind: ShowJ for yearly dates,
// ShowM for spans, ShowST for series. Other kinds, even the unknown 7, have no kind toggle and
// depend on the category alone. In the flagged calls the arguments after the kind are category,
// checkable and done.
TEST(ShowThisT, ByKindCategoryAndDoneState) {
    struct Case {
        const char* what;
        std::function<void(FilterState&)> change;
        TTermin t;
        bool expected;
    };
    const auto none = [](FilterState&) {};
    // With this option on, a done task disappears whether or not it is checkable, but a done
    // appointment only if it is checkable. Series and yearly dates stay in either case.
    const auto hideDone = [](FilterState& s) { s.erledigteAusblenden = true; };
    const std::vector<Case> cases = {
        {"category 2, ShowR up", [](FilterState& s) { s.ShowR = false; }, flagged(kNormal, 2), true},
        {"category 2, ShowG up", [](FilterState& s) { s.ShowG = false; }, flagged(kNormal, 2), false},
        {"category 2, ShowG up, ShowN down",
         [](FilterState& s) {
             s.ShowG = false;
             // An entry that has a category is not rescued by ShowN, which speaks only for
             // category 0.
             s.ShowN = true;
         },
         flagged(kNormal, 2), false},
        {"yearly without category, ShowN up", [](FilterState& s) { s.ShowN = false; }, flagged(kJaehrlich),
         false},
        {"yearly, ShowJ up", [](FilterState& s) { s.ShowJ = false; }, flagged(kJaehrlich), false},
        {"span, ShowM up", [](FilterState& s) { s.ShowM = false; }, flagged(kMehrtaegig), false},
        {"series, ShowST up", [](FilterState& s) { s.ShowST = false; }, flagged(kSerie), false},
        {"series, ShowJ and ShowM up", [](FilterState& s) { s.ShowJ = s.ShowM = false; }, flagged(kSerie),
         true},
        {"appointment, kind toggles up", [](FilterState& s) { s.ShowJ = s.ShowM = s.ShowST = false; },
         flagged(kNormal), true},
        {"holiday entry, kind toggles up", [](FilterState& s) { s.ShowJ = s.ShowM = s.ShowST = false; },
         flagged(kFeiertag), true},
        {"day colour, kind toggles up", [](FilterState& s) { s.ShowJ = s.ShowM = s.ShowST = false; },
         flagged(kTagesfarbe), true},
        {"task, kind toggles up", [](FilterState& s) { s.ShowJ = s.ShowM = s.ShowST = false; },
         flagged(kAufgabe), true},
        {"unknown kind passes", none, flagged(7), true},
        {"holiday entry of a hidden category", [](FilterState& s) { s.ShowB = false; }, flagged(kFeiertag, 3),
         false},
        {"task of a hidden category", [](FilterState& s) { s.ShowY = false; }, flagged(kAufgabe, 4), false},
        {"done checkable appointment, hidden", hideDone, flagged(kNormal, 0, true, true), false},
        {"done checkable appointment, option off", none, flagged(kNormal, 0, true, true), true},
        {"done appointment not checkable", hideDone, flagged(kNormal, 0, false, true), true},
        {"open checkable appointment", hideDone, flagged(kNormal, 0, true, false), true},
        {"done task", hideDone, flagged(kAufgabe, 0, false, true), false},
        {"done checkable task", hideDone, flagged(kAufgabe, 0, true, true), false},
        {"done task, option off", none, flagged(kAufgabe, 0, false, true), true},
        {"done series appointment stays", hideDone, flagged(kSerie, 0, true, true), true},
        {"done yearly date stays", hideDone, flagged(kJaehrlich, 0, true, true), true},
        {"category beyond the menu", [](FilterState& s) { s.mehrKat = {true}; }, flagged(kNormal, 6), false},
        {"category 5 checked", [](FilterState& s) { s.mehrKat = {true}; }, flagged(kNormal, 5), true},
        {"category 1, fewer categories defined", [](FilterState& s) { s.mehrKat.clear(); },
         flagged(kNormal, 1), true},
    };
    for (const Case& c : cases) {
        FilterState s;
        c.change(s);
        EXPECT_EQ(showThisT(s, c.t), c.expected) << c.what;
    }
}

// Categories 0 to 4 are read from the WeckerFilter and the rest from the FilterState, so both
// objects are needed for one answer.
TEST(KatAktiviertWecker, AlarmTogglesAndFurtherCategories) {
    WeckerFilter w;
    w.ShowG = false;
    FilterState s = withMenu({true, false});
    // The display toggles do not matter for categories 0 to 4.
    s.ShowN = s.ShowR = s.ShowG = s.ShowB = s.ShowY = false;
    // Category 2 is off through the alarm toggle and 6 through its unchecked menu item. 7, 100 and
    // -1 have no switch at all and count as off.
    const std::pair<int, bool> cases[] = {{0, true}, {1, true},  {2, false}, {3, true},   {4, true},
                                          {5, true}, {6, false}, {7, false}, {-1, false}, {100, false}};
    for (const auto& [k, expected] : cases) EXPECT_EQ(KatAktiviertWecker(w, s, k), expected) << k;
    // The reverse check: the default display state has its toggles on, but with the five alarm
    // toggles off, categories 0 and 4 stay silent.
    WeckerFilter off{false, false, false, false, false};
    EXPECT_FALSE(KatAktiviertWecker(off, FilterState{}, 0));
    EXPECT_FALSE(KatAktiviertWecker(off, FilterState{}, 4));
}

TEST(FilterCommands, TogglesFlipOneButton) {
    const ShowToggle all[] = {ShowToggle::N, ShowToggle::R,  ShowToggle::G, ShowToggle::B,
                              ShowToggle::Y, ShowToggle::ST, ShowToggle::J, ShowToggle::M};
    for (const ShowToggle t : all) {
        FilterState s;
        toggleShow(s, t);
        // Looking at the other buttons too catches a toggle that is wired to the wrong field or
        // changes more than one.
        for (const ShowToggle other : all) EXPECT_EQ(s.down(other), other != t);
        toggleShow(s, t);
        EXPECT_TRUE(s.down(t));
    }
    FilterState s;
    toggleShow(s, ShowToggle::G);
    EXPECT_FALSE(s.ShowG);
    EXPECT_FALSE(showThisT(s, flagged(kNormal, 2)));
}

// toggleMehrKat takes a menu index starting at 0, not a category number, so index 1 switches
// category 6.
TEST(FilterCommands, MoreCategoriesMenu) {
    FilterState s = withMenu({true, true, false});
    toggleMehrKat(s, 1);
    EXPECT_EQ(s.mehrKat, (std::vector<bool>{true, false, false}));
    // With three items the valid indexes are 0 to 2. Both 3 and -1 must be ignored and leave the
    // marks as they were.
    toggleMehrKat(s, 3);
    toggleMehrKat(s, -1);
    EXPECT_EQ(s.mehrKat, (std::vector<bool>{true, false, false}));

    // Hiding all and showing all again gives the same picture as a fresh menu.
    FilterState fresh = withMenu({true, true, true});
    FilterState t = fresh;
    alleWeiterenKategorienAusblenden(t);
    EXPECT_EQ(t.mehrKat, (std::vector<bool>{false, false, false}));
    // Three items cover categories 5, 6 and 7, so the loop checks the menu's effect on real
    // entries and not just the stored marks.
    for (int k = 5; k < 8; ++k) EXPECT_FALSE(showThisT(t, flagged(kNormal, k)));
    alleWeiterenKategorienEinblenden(t);
    EXPECT_EQ(t.mehrKat, fresh.mehrKat);
    for (int k = 5; k < 8; ++k) EXPECT_TRUE(showThisT(t, flagged(kNormal, k)));
}

// The first four categories have buttons, so the menu holds the count less four: 3 categories give
// no items, 7 give three.
TEST(FilterCommands, MenuFollowsTheCategoryList) {
    FilterState s;
    setKategorienAnzahl(s, 3);
    EXPECT_TRUE(s.mehrKat.empty());
    setKategorienAnzahl(s, 7);
    EXPECT_EQ(s.mehrKat, (std::vector<bool>{true, true, true}));
    s.mehrKat[1] = false;
    // Growing keeps the existing marks, including the one just unchecked, and adds the new item
    // checked, so a newly created category is visible at once.
    setKategorienAnzahl(s, 8);
    EXPECT_EQ(s.mehrKat, (std::vector<bool>{true, false, true, true}));
    // Shrinking to 6 categories cuts items from the end; the two that remain keep their marks.
    setKategorienAnzahl(s, 6);
    EXPECT_EQ(s.mehrKat, (std::vector<bool>{true, false}));
}

// The texts are compared exactly, so a change of spacing or punctuation in a hint fails here as
// well.
TEST(FilterCommands, CaptionsAndHints) {
    EXPECT_EQ(farbigeBoppelCaption(true), QStringLiteral("●"));
    EXPECT_EQ(farbigeBoppelCaption(false), QStringLiteral("◐"));
    EXPECT_EQ(showToggleHint(ShowToggle::N), QStringLiteral("Blendet die normalen Termine ein/aus (Strg+^)"));
    EXPECT_EQ(showToggleHint(ShowToggle::B),
              QStringLiteral("Blendet die Termine der dritten Kategorie ein/aus  (Strg.+3)"));
    EXPECT_EQ(showToggleHint(ShowToggle::J), QStringLiteral("Blendet die jährlichen Termine ein/aus"));
}

// As long as at least one toggle or menu item is on, the command switches everything off and
// returns false. Only from a state with everything off does it switch everything on and return
// true.
TEST(FilterCommands, CaretSwitchesAllOffThenAllOn) {
    struct Case {
        const char* what;
        std::function<void(FilterState&)> before;
        bool expectOn;
    };
    const std::vector<Case> cases = {
        {"all on", [](FilterState&) {}, false},
        {"one toggle on",
         [](FilterState& s) {
             // The first call switches everything off, as the menu still has checked items; one
             // switch is then turned on alone. Without this preparation the case could not show
             // that a single switch is enough.
             toggleAllFilters(s);
             s.ShowM = true;
         },
         false},
        {"only a menu item on",
         [](FilterState& s) {
             toggleAllFilters(s);
             s.mehrKat[2] = true;
         },
         false},
        {"everything off", [](FilterState& s) { toggleAllFilters(s); }, true},
    };
    for (const Case& c : cases) {
        // The mixed menu shows that earlier marks are not restored: after switching on, the
        // unchecked middle item is checked too.
        FilterState s = withMenu({true, false, true});
        c.before(s);
        EXPECT_EQ(toggleAllFilters(s), c.expectOn) << c.what;
        const ShowToggle all[] = {ShowToggle::N, ShowToggle::R,  ShowToggle::G, ShowToggle::B,
                                  ShowToggle::Y, ShowToggle::ST, ShowToggle::J, ShowToggle::M};
        for (const ShowToggle t : all) EXPECT_EQ(s.down(t), c.expectOn) << c.what;
        EXPECT_EQ(s.mehrKat, std::vector<bool>(3, c.expectOn)) << c.what;
    }
}

// The argument is the category number. The return value tells whether it had a switch to flip:
// with two menu items 0 to 6 would do, while 7, 10, 11 and -1 are refused.
TEST(FilterCommands, CtrlDigitTogglesOneCategory) {
    FilterState s = withMenu({true, true});
    const std::pair<int, bool> changes[] = {{0, true},  {1, true},   {4, true},   {5, true},  {6, true},
                                            {7, false}, {10, false}, {11, false}, {-1, false}};
    for (const auto& [k, expected] : changes) {
        // The state carries over from one step to the next, so each step is compared with a copy
        // taken just before it.
        FilterState before = s;
        EXPECT_EQ(toggleCategoryFilter(s, k), expected) << k;
        if (expected) {
            EXPECT_NE(KatAktiviert(s, k), KatAktiviert(before, k)) << k;
        } else {
            EXPECT_EQ(s.mehrKat, before.mehrKat) << k;
            EXPECT_EQ(s.ShowN, before.ShowN) << k;
        }
    }
    // After the run the categories that were flipped once are off, while ShowG, which no step
    // addressed, is still on.
    EXPECT_FALSE(s.ShowN);
    EXPECT_TRUE(s.ShowG);
    EXPECT_FALSE(s.ShowY);
    EXPECT_EQ(s.mehrKat, (std::vector<bool>{false, false}));
}

TEST(FilterState, TogglesRoundTripThroughTheSettings) {
    SettingsRecord rec;
    rec.Form1.MehrKat_Hint = QStringLiteral("101");
    FilterState s = FilterState::from(rec);
    s.ShowG = false;
    s.ShowJ = false;
    s.mehrKat.clear(); // menu not built yet: the stored marks must survive
    // An empty mehrKat must not overwrite the stored marks, so "101" is still there afterwards
    // although the toggles were saved.
    s.storeToggles(rec.Form1);
    EXPECT_FALSE(rec.Form1.ShowG_Down);
    EXPECT_FALSE(rec.Form1.ShowJ_Down);
    EXPECT_TRUE(rec.Form1.ShowR_Down);
    EXPECT_TRUE(rec.Form1.ShowM_Down);
    EXPECT_EQ(rec.Form1.MehrKat_Hint, QStringLiteral("101"));
    const FilterState again = FilterState::from(rec);
    EXPECT_FALSE(again.ShowG);
    EXPECT_FALSE(again.ShowJ);
    EXPECT_TRUE(again.ShowN);
}
