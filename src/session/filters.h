#pragma once
// The kind and category toggles of the main window's second tool bar and the predicates built on them.
#include "core/termin.h"
#include "storage/settings.h"

#include <QString>
#include <vector>

namespace zf {

// The eight latching buttons, in tool-bar order.
enum class ShowToggle { N, R, G, B, Y, ST, J, M };

struct FilterState {
    // true: the button is down (shown). All down at first start.
    bool ShowN = true, ShowR = true, ShowG = true, ShowB = true, ShowY = true;
    bool ShowST = true, ShowJ = true, ShowM = true;
    // Check marks of the more-categories menu; item i stands for category i + 5.
    std::vector<bool> mehrKat;
    // Setting ErledigteTermineAusblenden_Checked.
    bool erledigteAusblenden = false;

    bool down(ShowToggle t) const;
    void setDown(ShowToggle t, bool isDown);

    // The toggles and options as stored; the more-categories marks are set once the categories are known.
    static FilterState from(const SettingsRecord& s);
    // Writes the eight toggles back as ShowN_Down ... ShowM_Down. MehrKat_Hint is left alone: before the
    // categories are loaded the menu is empty and would wipe the stored marks.
    void storeToggles(Form1Settings& s) const;
};

// The settings window's alarm toggles for entries without category and for categories 1 to 4.
struct WeckerFilter {
    bool ShowN = true, ShowR = true, ShowG = true, ShowB = true, ShowY = true;
};

// Category test: 0 ShowN, 1..4 their toggle, from 5 the menu item k - 5; anything else false.
bool KatAktiviert(const FilterState& s, int k);

// Display filter of every view that shows, counts, copies or exports entries.
bool showThisT(const FilterState& s, const TTermin& t);

// Alarm filter. 0..4: the alarm toggles. The settings window has no alarm toggles for categories from 5 on;
// we let them ring exactly while their more-categories item is checked, so that hiding a category also
// silences it and an unknown category number never rings.
bool KatAktiviertWecker(const WeckerFilter& w, const FilterState& s, int k);

// Tool-bar commands. Each changes only the state; the caller refreshes the display afterwards.
void toggleShow(FilterState& s, ShowToggle t);
void toggleMehrKat(FilterState& s, int item); // an item outside the menu changes nothing
void alleWeiterenKategorienEinblenden(FilterState& s);
void alleWeiterenKategorienAusblenden(FilterState& s);
// The menu follows the category list: one item per category from the fifth on; existing items keep their
// marks, new ones start checked.
void setKategorienAnzahl(FilterState& s, int categoryCount);

// "^": when every toggle and every menu item is off, all are switched on, otherwise all off. Returns whether
// they are on afterwards.
bool toggleAllFilters(FilterState& s);
// Ctrl+^ (0), Ctrl+1 ... Ctrl+4 and Ctrl+5 ... Ctrl+0 (5 ... 10). Returns false when nothing changed: the
// menu has no item for that category, or the number is outside 0 ... 10.
bool toggleCategoryFilter(FilterState& s, int category);

// Caption of a category toggle: "●" down, "◐" up.
QString farbigeBoppelCaption(bool isDown);
// Hint texts of the toggles.
QString showToggleHint(ShowToggle t);

} // namespace zf
