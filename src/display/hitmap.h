#pragma once
// Where the entries of one painted surface lie. Each surface that paints day rows owns one and clears it
// before it paints anew; the entries themselves hold no view state, so a print or a search list painting
// the same day leaves the day list's hits alone.
#include "core/termin.h"
#include "display/rect.h"

#include <QString>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zf {

struct EntryHit {
    int day = 0;                    // whole day number of the row
    const TTermin* entry = nullptr; // identity only; the map never reads through it
    TRect rect;
    QString text; // the entry's whole text, for the tool tip
};

// A "+N" mark: entries of a row that did not fit in it.
struct MoreHit {
    int day = 0;
    TRect rect;
    std::vector<const TTermin*> hidden; // in list order
    std::vector<QString> texts;         // their whole texts
};

class HitMap {
public:
    void clear();
    // Replaces an earlier hit of the same entry on the same day.
    void add(int day, const TTermin* entry, const TRect& rect, QString text = {});
    // A list of a row that could not show all its entries; a row may have one per list.
    void addMore(MoreHit more);
    // The row of `day` was painted on the surface: its entries without a hit are not visible there.
    void beginRow(int day) { painted_.insert(day); }
    bool painted(int day) const { return painted_.count(day) > 0; }

    const EntryHit* find(int day, const TTermin* entry) const;
    // The first entry of any row whose rectangle holds the point (strictly inside).
    const EntryHit* entryAt(int x, int y) const;
    // The mark of `day` that holds the point, if any.
    const MoreHit* moreAt(int day, int x, int y) const;
    const std::vector<EntryHit>& entries() const { return hits_; }
    const std::vector<MoreHit>& marks() const { return more_; }

    static bool inside(const TRect& r, int x, int y) {
        return r.left < x && x < r.right && r.top < y && y < r.bottom;
    }

private:
    struct Key {
        int day;
        const TTermin* entry;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<const void*>()(k.entry) ^
                   (static_cast<std::size_t>(k.day) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::vector<EntryHit> hits_;
    std::unordered_map<Key, std::size_t, KeyHash> index_;
    std::vector<MoreHit> more_;
    std::unordered_set<int> painted_;
};

} // namespace zf
