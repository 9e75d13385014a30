/*
 * Keeps a day's entries ordered by dayOrderKey(), searching from the back; this relies on the list
 * already being sorted.
 */
#include "core/tag.h"

namespace zf {

void TTag::sortiertEinfuegen(TTermin* t) {
    const int key = t->dayOrderKey();
    for (auto i = termine.size(); i > 0; --i) {
        if (termine[i - 1]->dayOrderKey() <= key) {
            termine.insert(termine.begin() + static_cast<std::ptrdiff_t>(i), t);
            return;
        }
    }
    termine.insert(termine.begin(), t);
}

} // namespace zf
