#pragma once
// The entry list and everything derived from it: the day index, the holiday calendar, the note files.
// One object owns them for the whole run; windows and tools share it by reference.
#include "core/dayrange.h"
#include "core/hashlist.h"
#include "core/holidays.h"
#include "core/notefiles.h"
#include "core/series.h"
#include "core/tag.h"
#include "core/termin.h"

#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace zf {

using TerminListe = std::vector<std::unique_ptr<TTermin>>;

// Figures a view works out about the calendar's entries and days and keeps between paints (never stored).
// The calendar owns it, so that every view of the calendar shares it, and tells it when what it describes
// is gone.
class CalendarViewCache {
public:
    virtual ~CalendarViewCache() = default;
    // A refill: the figures of every entry back to "not assigned".
    virtual void entriesReset() = 0;
    // The list is now `now`; figures of entries that are not in it are gone (the objects that stay, stay).
    virtual void entriesReplaced(const TerminListe& now) = 0;
    // The Days were discarded; what was kept per day goes with them.
    virtual void daysCleared() = 0;
};

class Kalender {
public:
    explicit Kalender(const Clock& clock = systemClock());

    const Clock& clock() const { return *clock_; }
    TUIDGenerator& ids() { return ids_; }

    // The entry list, deleted entries included, in stored order.
    const TerminListe& termine() const { return termine_; }
    int count() const { return static_cast<int>(termine_.size()); }
    TTermin& at(int i) { return *termine_[static_cast<std::size_t>(i)]; }
    const TTermin& at(int i) const { return *termine_[static_cast<std::size_t>(i)]; }
    // Position of an entry in the list, -1 when it is not there.
    int indexOf(const TTermin* t) const;
    TTermin* findByTUID(const QString& tuid);

    // A new entry with a fresh identifier and time stamp, not yet in the list.
    TTermin newTermin() { return TTermin::Create(*clock_, ids_); }
    // Appends an entry; the days are rebuilt on their next request.
    TTermin& append(TTermin t);
    // Replaces the whole list (loading) and starts a new, empty day index.
    void replaceAll(TerminListe list);
    // Hands the list out (for a merge that gives it back through replaceAll); the list is empty meanwhile.
    TerminListe releaseAll();

    // Read-only entries of subscribed feeds, beside the entry list: the days show them, but they are not
    // in termine(), so no save and no synchronisation ever sees them. replaceAll leaves them as they are.
    const TerminListe& feedEntries() const { return feeds_; }
    void setFeedEntries(TerminListe list);
    // Where a feed's entry stands among the feed entries, counted -2, -3, ... so that it never meets a
    // position of the entry list (nor -1, "not there"); -1 for an entry that is none of them.
    int feedKeyOf(const TTermin* t) const;
    // A key of an entry of either list: its position in the entry list, or its feed key.
    int entryKeyOf(const TTermin* t) const {
        const int i = indexOf(t);
        return i >= 0 ? i : feedKeyOf(t);
    }

    // Entries of the list (by TUID) that stand for something elsewhere that this program never writes back,
    // such as a server's recurrence it can show only as single entries: they are shown, but neither edited
    // nor deleted here. By TUID, so that a reload of the list keeps them.
    void setReadOnlyEntries(QSet<QString> tuids) { readOnly_ = std::move(tuids); }
    const QSet<QString>& readOnlyEntries() const { return readOnly_; }
    // A feed's entry, or one of those above.
    bool isReadOnly(const TTermin& t) const { return t.isFromFeed() || readOnly_.contains(t.TUID); }

    HolidayCalendar& holidays() { return holidays_; }
    const HolidayCalendar& holidays() const { return holidays_; }
    // A change of the region takes effect at once.
    void setRegion(int region);

    NoteFileList& notes() { return notes_; }
    const NoteFileList& notes() const { return notes_; }

    // The Day of a date, built on first request and kept until the index is cleared.
    TTag* getDay(double date);
    const THashList& dayIndex() const { return *days_; }

    // Every change of entries ends here: the Days are discarded and rebuilt on demand.
    void clearDays();
    // The views' figures of every entry (levels of bars, depths of stripes) back to "not assigned".
    void resetWorkingValues();
    // The non-widget steps of a refill.
    void refill() {
        resetWorkingValues();
        clearDays();
    }

    // The figures the views keep about entries and days; none until a view sets one.
    CalendarViewCache* viewCache() const { return viewCache_.get(); }
    void setViewCache(std::unique_ptr<CalendarViewCache> cache) { viewCache_ = std::move(cache); }

    // True when an entry falls on the day, by its kind (deleted or not).
    static bool fallsOn(const TTermin& t, int day);
    // False only for a live entry that falls on none of the days from `first` to `last`, or a deleted one;
    // cheap, so that a reader can pass over what a range of days will never ask for.
    static bool mayFallWithin(const TTermin& t, int first, int last);

private:
    // The derived facts of a day, without entries.
    std::unique_ptr<TTag> newDay(int day) const;
    // Entries by the days they fall on, so that a Day costs what its entries cost.
    struct EntryIndex {
        static constexpr int kBlock = 32;
        // (day or block, entry) pairs sorted by day, then by list position.
        using Pairs = std::vector<std::pair<int, int>>;
        Pairs single;                                 // appointments, holidays, due tasks
        std::array<std::vector<int>, 13 * 32> yearly; // by month and day
        Pairs spans;                                  // spans and day colours by 32-day block
        std::vector<int> longSpans;                   // spans too long to put into blocks
        std::vector<int> series; // every live series, for days beyond the calendar's years
        // A series between the first and the last day it can fall on: its rule or a "+" of its exceptions.
        struct Series {
            int first, last;
            int end; // the last day of a limited series; INT_MAX without an end
            SeriesRule rule;
            std::uint32_t exceptionsFrom, exceptionCount; // in seriesExceptions
            int entry;
        };
        std::vector<Series> seriesByFirst;                  // sorted by first day
        std::vector<std::pair<int, bool>> seriesExceptions; // each series' days, sorted, one after the other
        std::vector<int> keys;                              // day-order key of every entry
        bool valid = false;
        void clear();
    };
    void buildIndex();
    void addSeries(int entry);
    void collectSeries(int day, std::vector<int>& out) const;
    void collect(int day, std::vector<int>& out);
    // Positions below count() are the entry list's, the rest the feeds'.
    const TTermin& entry(int i) const {
        const auto n = static_cast<std::size_t>(i);
        return n < termine_.size() ? *termine_[n] : *feeds_[n - termine_.size()];
    }
    TTermin* entryPtr(int i) const {
        const auto n = static_cast<std::size_t>(i);
        return n < termine_.size() ? termine_[n].get() : feeds_[n - termine_.size()].get();
    }

    const Clock* clock_;
    TUIDGenerator ids_;
    TerminListe termine_;
    TerminListe feeds_;
    QSet<QString> readOnly_;
    std::unique_ptr<THashList> days_;
    EntryIndex index_;
    HolidayCalendar holidays_;
    NoteFileList notes_;
    std::vector<int> scratch_;
    std::unique_ptr<CalendarViewCache> viewCache_;
};

} // namespace zf
