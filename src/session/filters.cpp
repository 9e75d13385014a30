/*
 * Holds the rules for which entries are shown and which may ring, and the operations that switch
 * them. Categories 0 to 4 have a toggle each, while higher ones live in the list mehrKat at index
 * category minus 5. showThisT combines the category with the toggles for the kind and the hiding
 * of finished entries; the alarm check takes the first five categories from its own filter but
 * shares mehrKat. setKategorienAnzahl has to fit the list to the number of categories, since a
 * category without an item counts as off.
 */
#include "session/filters.h"

#include <algorithm>
#include <iterator>

namespace zf {

// The one mapping from a toggle to its field for reading; setDown is its counterpart for writing,
// and both must name the same field for toggleShow to flip it.
bool FilterState::down(ShowToggle t) const {
    switch (t) {
    case ShowToggle::N: return ShowN;
    case ShowToggle::R: return ShowR;
    case ShowToggle::G: return ShowG;
    case ShowToggle::B: return ShowB;
    case ShowToggle::Y: return ShowY;
    case ShowToggle::ST: return ShowST;
    case ShowToggle::J: return ShowJ;
    case ShowToggle::M: return ShowM;
    }
    return false;
}

void FilterState::setDown(ShowToggle t, bool isDown) {
    switch (t) {
    case ShowToggle::N: ShowN = isDown; break;
    case ShowToggle::R: ShowR = isDown; break;
    case ShowToggle::G: ShowG = isDown; break;
    case ShowToggle::B: ShowB = isDown; break;
    case ShowToggle::Y: ShowY = isDown; break;
    case ShowToggle::ST: ShowST = isDown; break;
    case ShowToggle::J: ShowJ = isDown; break;
    case ShowToggle::M: ShowM = isDown; break;
    }
}

namespace {

// A category below 0 or beyond the list counts as switched off instead of reading outside it:
// category 5 reads item 0, category -1 gives item -6 and false.
bool mehrKatChecked(const FilterState& s, int k) {
    const int item = k - 5;
    return item >= 0 && static_cast<std::size_t>(item) < s.mehrKat.size() &&
           s.mehrKat[static_cast<std::size_t>(item)];
}

} // namespace

bool KatAktiviert(const FilterState& s, int k) {
    switch (k) {
    case 0: return s.ShowN;
    case 1: return s.ShowR;
    case 2: return s.ShowG;
    case 3: return s.ShowB;
    case 4: return s.ShowY;
    default: return mehrKatChecked(s, k);
    }
}

// Category and kind must both be on: a series entry of category 2 needs ShowG and ShowST. Kinds
// without a toggle of their own depend on the category alone.
bool showThisT(const FilterState& s, const TTermin& t) {
    if (!KatAktiviert(s, t.k)) return false;
    switch (t.Typ) {
    case kJaehrlich:
        if (!s.ShowJ) return false;
        break;
    case kMehrtaegig:
        if (!s.ShowM) return false;
        break;
    case kSerie:
        if (!s.ShowST) return false;
        break;
    default: break;
    }
    if (s.erledigteAusblenden) {
        // A normal entry can be finished only if it is checkable, so a leftover checked flag on
        // another one does not hide it. Tasks need no such flag.
        if (t.Typ == kNormal && t.checkable && t.checked) return false;
        if (t.Typ == kAufgabe && t.checked) return false;
    }
    return true;
}

// From category 5 on, the alarm follows the display filter, so hiding such a category also
// silences it.
bool KatAktiviertWecker(const WeckerFilter& w, const FilterState& s, int k) {
    switch (k) {
    case 0: return w.ShowN;
    case 1: return w.ShowR;
    case 2: return w.ShowG;
    case 3: return w.ShowB;
    case 4: return w.ShowY;
    default: return mehrKatChecked(s, k);
    }
}

void toggleShow(FilterState& s, ShowToggle t) { s.setDown(t, !s.down(t)); }

void toggleMehrKat(FilterState& s, int item) {
    if (item < 0 || static_cast<std::size_t>(item) >= s.mehrKat.size()) return;
    s.mehrKat[static_cast<std::size_t>(item)] = !s.mehrKat[static_cast<std::size_t>(item)];
}

void alleWeiterenKategorienEinblenden(FilterState& s) { s.mehrKat.assign(s.mehrKat.size(), true); }
void alleWeiterenKategorienAusblenden(FilterState& s) { s.mehrKat.assign(s.mehrKat.size(), false); }

void setKategorienAnzahl(FilterState& s, int categoryCount) {
    // Category 0 is not part of the count: 10 categories give 6 items, for 5 to 10, and 4 or fewer
    // give none. Added items start switched on, existing ones keep their state, and shrinking
    // drops the states at the end.
    s.mehrKat.resize(static_cast<std::size_t>(std::max(0, categoryCount - 4)), true);
}

bool toggleAllFilters(FilterState& s) {
    const ShowToggle all[] = {ShowToggle::N, ShowToggle::R,  ShowToggle::G, ShowToggle::B,
                              ShowToggle::Y, ShowToggle::ST, ShowToggle::J, ShowToggle::M};
    // A single filter that is on is enough to switch everything off; only when all are off does
    // the call switch everything on. With just ShowG down, the first call returns false and the
    // second true. The hiding of finished entries is left alone.
    const bool anyOn = std::any_of(std::begin(all), std::end(all), [&](ShowToggle t) { return s.down(t); }) ||
                       std::find(s.mehrKat.begin(), s.mehrKat.end(), true) != s.mehrKat.end();
    const bool on = !anyOn;
    for (const ShowToggle t : all) s.setDown(t, on);
    s.mehrKat.assign(s.mehrKat.size(), on);
    return on;
}

bool toggleCategoryFilter(FilterState& s, int category) {
    if (category >= 0 && category <= 4) {
        static constexpr ShowToggle byNumber[] = {ShowToggle::N, ShowToggle::R, ShowToggle::G, ShowToggle::B,
                                                  ShowToggle::Y};
        toggleShow(s, byNumber[category]);
        return true;
    }
    const int item = category - 5;
    // A negative category gives a negative item, which turns into a huge unsigned number and so
    // fails the size check too. False tells the caller that nothing was switched.
    if (category > 10 || static_cast<std::size_t>(item) >= s.mehrKat.size()) return false;
    toggleMehrKat(s, item);
    return true;
}

QString farbigeBoppelCaption(bool isDown) { return isDown ? QStringLiteral("●") : QStringLiteral("◐"); }

QString showToggleHint(ShowToggle t) {
    switch (t) {
    case ShowToggle::N: return QStringLiteral("Blendet die normalen Termine ein/aus (Strg+^)");
    case ShowToggle::R: return QStringLiteral("Blendet die Termine der ersten Kategorie ein/aus (Strg.+1)");
    case ShowToggle::G: return QStringLiteral("Blendet die Termine der zweiten Kategorie ein/aus (Strg.+2)");
    case ShowToggle::B: return QStringLiteral("Blendet die Termine der dritten Kategorie ein/aus  (Strg.+3)");
    case ShowToggle::Y: return QStringLiteral("Blendet die Termine der vierten Kategorie ein/aus  (Strg.+4)");
    case ShowToggle::ST: return QStringLiteral("Blendet die Serientermine ein/aus");
    case ShowToggle::J: return QStringLiteral("Blendet die jährlichen Termine ein/aus");
    case ShowToggle::M: return QStringLiteral("Blendet die mehrtägigen Termine ein/aus");
    }
    return {};
}

// Leaves mehrKat at its default, since the settings read here hold only the toggles and the hiding
// of finished entries.
FilterState FilterState::from(const SettingsRecord& s) {
    const Form1Settings& f1 = s.Form1;
    FilterState f;
    f.ShowN = f1.ShowN_Down;
    f.ShowR = f1.ShowR_Down;
    f.ShowG = f1.ShowG_Down;
    f.ShowB = f1.ShowB_Down;
    f.ShowY = f1.ShowY_Down;
    f.ShowST = f1.ShowST_Down;
    f.ShowJ = f1.ShowJ_Down;
    f.ShowM = f1.ShowM_Down;
    f.erledigteAusblenden = s.Form3.ErledigteTermineAusblenden_Checked;
    return f;
}

// Writes back the eight toggles only; erledigteAusblenden belongs to another settings group and is
// not stored here.
void FilterState::storeToggles(Form1Settings& s) const {
    s.ShowN_Down = ShowN;
    s.ShowR_Down = ShowR;
    s.ShowG_Down = ShowG;
    s.ShowB_Down = ShowB;
    s.ShowY_Down = ShowY;
    s.ShowST_Down = ShowST;
    s.ShowJ_Down = ShowJ;
    s.ShowM_Down = ShowM;
}

} // namespace zf
