/*
 * Stores hits in painting order and finds them again by day and entry through an index of
 * positions. Positions stay valid while the vector grows, and hits are only dropped all together.
 */
#include "display/hitmap.h"

namespace zf {

void HitMap::clear() {
    hits_.clear();
    index_.clear();
    more_.clear();
    painted_.clear();
}

void HitMap::add(int day, const TTermin* entry, const TRect& rect, QString text) {
    const auto [it, fresh] = index_.try_emplace(Key{day, entry}, hits_.size());
    if (fresh) {
        hits_.push_back(EntryHit{day, entry, rect, std::move(text)});
        return;
    }
    // Replaced in place, so the entry keeps its rank in entryAt, where the first match wins.
    EntryHit& h = hits_[it->second];
    h.rect = rect;
    h.text = std::move(text);
}

void HitMap::addMore(MoreHit more) { more_.push_back(std::move(more)); }

const EntryHit* HitMap::find(int day, const TTermin* entry) const {
    const auto it = index_.find(Key{day, entry});
    return it == index_.end() ? nullptr : &hits_[it->second];
}

const EntryHit* HitMap::entryAt(int x, int y) const {
    for (const EntryHit& h : hits_)
        if (inside(h.rect, x, y)) return &h;
    return nullptr;
}

const MoreHit* HitMap::moreAt(int day, int x, int y) const {
    for (const MoreHit& m : more_)
        if (m.day == day && inside(m.rect, x, y)) return &m;
    return nullptr;
}

} // namespace zf
