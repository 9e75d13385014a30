/*
 * Hands out the layout figures kept with a calendar, making them on first use, and drops those of
 * entries that have left the list. A lookup for an unknown entry or day returns shared defaults
 * and inserts nothing.
 */
#include "display/rowlayoutcache.h"

#include <unordered_set>

namespace zf {

RowLayoutCache& RowLayoutCache::of(Kalender& kal) {
    if (auto* cache = dynamic_cast<RowLayoutCache*>(kal.viewCache())) return *cache;
    auto made = std::make_unique<RowLayoutCache>();
    // The reference is taken before the move, which leaves made empty.
    RowLayoutCache& cache = *made;
    kal.setViewCache(std::move(made));
    return cache;
}

void RowLayoutCache::entriesReplaced(const TerminListe& now) {
    if (entries_.empty()) return;
    // Few entries have figures (the painted spans and day colours): look those up in one walk of the list.
    std::unordered_set<const TTermin*> stay;
    stay.reserve(entries_.size());
    for (const auto& t : now)
        if (entries_.count(t.get())) stay.insert(t.get());
    // Keys are compared by address and not dereferenced.
    std::erase_if(entries_, [&stay](const auto& kv) { return !stay.count(kv.first); });
}

const RowLayoutCache::EntryFigures& RowLayoutCache::find(const TTermin& t) const {
    static const EntryFigures kNone;
    const auto it = entries_.find(&t);
    return it == entries_.end() ? kNone : it->second;
}

const RowLayoutCache::DayFigures& RowLayoutCache::findDay(int day) const {
    static const DayFigures kNone;
    const auto it = days_.find(day);
    return it == days_.end() ? kNone : it->second;
}

} // namespace zf
