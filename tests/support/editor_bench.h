#pragma once
// An entry editor on a calendar whose clock stands still, with the default categories: what the list tests
// of the editing layer and of the windows start from.
#include "editing/editor.h"
#include "storage/categories.h"
#include "support/dates.h"
#include "support/entries.h"

namespace zf::test {

struct EditorBench {
    EditorBench() { ed.setCategories(cats); }

    TTermin& add(int typ, double start, const QString& text, int k = 0) {
        return addEntry(kal, typ, start, text, k);
    }
    // A series that began on 1 January 2024, with its rule code and N.
    TTermin& series(const QString& text, int code = 1, int n = 1) {
        TTermin& t = add(kSerie, day(2024, 1, 1), text);
        t.STconfi = code;
        t.STconfiNumber = n;
        return t;
    }

    FixedClock clock{noon(2024, 6, 15)};
    Kalender kal{clock};
    SettingsRecord settings;
    TerminEditor ed{kal, settings};
    KategorienListe cats = defaultCategories();
};

} // namespace zf::test
