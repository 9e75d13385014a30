#pragma once
// What laying out day rows works out and keeps between paints: the level of each multi-day span's bar and
// where its turned text starts, the depth of each day colour's stripe, and each day's highest level and
// depth. Keyed by entry and by day, never stored. A calendar has one, so that every surface painting it
// (the list, the search list, the year overview, a print, the wallpaper) sees the same levels; the
// calendar voids it when a refill resets the levels or its Days are discarded.
#include "core/kalender.h"

#include <unordered_map>

namespace zf {

class RowLayoutCache final : public CalendarViewCache {
public:
    static constexpr int kUnassigned = -1;

    // The calendar's cache, made on first use.
    static RowLayoutCache& of(Kalender& kal);

    // Level (column) of a multi-day span's bar, 0 ... 11; kUnassigned until a day of the span is painted.
    int barLevel(const TTermin& t) const { return find(t).barLevel; }
    void setBarLevel(const TTermin& t, int level) { entries_[&t].barLevel = level; }
    // Where the span's turned text starts, set when its first day is painted; 0 before.
    int barTextTop(const TTermin& t) const { return find(t).barTextTop; }
    void setBarTextTop(const TTermin& t, int y) { entries_[&t].barTextTop = y; }
    // Depth (column from the right) of a day colour's stripe; kUnassigned until painted.
    int stripeDepth(const TTermin& t) const { return find(t).stripeDepth; }
    void setStripeDepth(const TTermin& t, int depth) { entries_[&t].stripeDepth = depth; }

    // Highest bar level and stripe depth seen on a day (whole day number); kUnassigned for none.
    int highestBarLevel(int day) const { return findDay(day).highestBarLevel; }
    void setHighestBarLevel(int day, int level) { days_[day].highestBarLevel = level; }
    int deepestStripe(int day) const { return findDay(day).deepestStripe; }
    void setDeepestStripe(int day, int depth) { days_[day].deepestStripe = depth; }

    void entriesReset() override { entries_.clear(); }
    void entriesReplaced(const TerminListe& now) override;
    void daysCleared() override { days_.clear(); }

private:
    struct EntryFigures {
        int barLevel = kUnassigned;
        int barTextTop = 0;
        int stripeDepth = kUnassigned;
    };
    struct DayFigures {
        int highestBarLevel = kUnassigned;
        int deepestStripe = kUnassigned;
    };
    const EntryFigures& find(const TTermin& t) const;
    const DayFigures& findDay(int day) const;

    // The entry's address is its identity: the list keeps each object in place for its whole life.
    std::unordered_map<const TTermin*, EntryFigures> entries_;
    std::unordered_map<int, DayFigures> days_;
};

} // namespace zf
