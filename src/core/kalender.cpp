/*
 * Owns the appointment entries and the feed entries, and answers which of them fall on a given
 * day. getDay looks in the cache of built Days first; on a miss newDay fills in the calendar
 * facts, collect finds the entries, and the result is sorted and stored. collect relies on an
 * index over both lists that is built on first use. Both caches refer to entries by pointer or
 * number, so a change to the lists has to drop them, which clearDays does. fallsOn and
 * mayFallWithin answer for a single entry without the index.
 */
#include "core/kalender.h"

#include "core/moon.h"
#include "core/series.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zf {

namespace {

// Rounds towards minus infinity, since days before 30 December 1899 are negative: floorDiv(-7, 32)
// is -1, where plain division gives 0 and would make block 0 twice as wide.
int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days stay below 32, so no two dates share a slot. 31 December gives 415, the highest slot the
// yearly table must hold.
int yearlySlot(int month, int day) { return month * 32 + day; }

// Compares (key, entry) pairs with a key alone.
struct Less {
    // equal_range calls the comparison with the arguments in both orders, hence two overloads.
    bool operator()(const std::pair<int, int>& p, int k) const { return p.first < k; }
    bool operator()(int k, const std::pair<int, int>& p) const { return k < p.first; }
};

} // namespace

Kalender::Kalender(const Clock& clock) : clock_(&clock), days_(std::make_unique<THashList>(100000)) {}

int Kalender::indexOf(const TTermin* t) const {
    for (std::size_t i = 0; i < termine_.size(); ++i)
        if (termine_[i].get() == t) return static_cast<int>(i);
    return -1;
}

TTermin* Kalender::findByTUID(const QString& tuid) {
    for (auto& t : termine_)
        if (t->TUID == tuid) return t.get();
    return nullptr;
}

// The returned reference survives later appends, because the vector holds pointers and growing it
// does not move the entries.
TTermin& Kalender::append(TTermin t) {
    termine_.push_back(std::make_unique<TTermin>(std::move(t)));
    clearDays();
    return *termine_.back();
}

void Kalender::replaceAll(TerminListe list) {
    // This frees the old entries while cached Days still point at them, so the Days and the index
    // must go before anything looks up a day.
    termine_ = std::move(list);
    days_ = std::make_unique<THashList>(100000);
    index_.clear();
    if (viewCache_) {
        viewCache_->entriesReplaced(termine_);
        viewCache_->daysCleared();
    }
}

TerminListe Kalender::releaseAll() {
    TerminListe list = std::move(termine_);
    termine_.clear();
    // The entries come back through replaceAll; until then only the Days, which refer to them, go.
    clearDays();
    return list;
}

// Feed keys count down from -2 (first feed -2, second -3), so they never meet a position from
// indexOf, and -1 still means not found.
int Kalender::feedKeyOf(const TTermin* t) const {
    for (std::size_t i = 0; i < feeds_.size(); ++i)
        if (feeds_[i].get() == t) return -2 - static_cast<int>(i);
    return -1;
}

void Kalender::setFeedEntries(TerminListe list) {
    feeds_ = std::move(list);
    clearDays();
}

void Kalender::setRegion(int region) {
    holidays_.setRegion(region);
    // Built Days carry their holiday text as it was under the old region.
    clearDays();
}

// Day pointers handed out by getDay are dead after this. It is also needed after changing an
// entry's dates, kind or order in place, as the index keeps copies of those.
void Kalender::clearDays() {
    days_->Clear();
    index_.clear();
    if (viewCache_) viewCache_->daysCleared();
}

void Kalender::resetWorkingValues() {
    if (viewCache_) viewCache_->entriesReset();
}

void Kalender::EntryIndex::clear() {
    single.clear();
    for (auto& v : yearly) v.clear();
    spans.clear();
    longSpans.clear();
    series.clear();
    seriesByFirst.clear();
    seriesExceptions.clear();
    keys.clear();
    valid = false;
}

// Tests one entry against one day by the same rules the index is built on, except that the del
// mark is not looked at here.
bool Kalender::fallsOn(const TTermin& t, int day) {
    if (!t.hasCalendarDates()) return false;
    switch (t.Typ) {
    case kNormal:
    case kFeiertag: return wholeDay(t.DatumZeit) == day;
    case kJaehrlich: {
        const Ymd a = decodeDate(t.DatumZeit), b = decodeDate(day);
        return a.day == b.day && a.month == b.month;
    }
    case kMehrtaegig:
    case kTagesfarbe: return wholeDay(t.DatumZeit) <= day && day <= wholeDay(t.DatumZeitEnde);
    case kSerie: return occursOn(t, day);
    case kAufgabe: return t.checkable && wholeDay(t.DatumZeit) == day;
    default: return false;
    }
}

// A quick filter: false is certain, true only means the entry is worth a closer look.
bool Kalender::mayFallWithin(const TTermin& t, int first, int last) {
    if (t.del == 1 || !t.hasCalendarDates()) return false;
    const int start = wholeDay(t.DatumZeit);
    switch (t.Typ) {
    case kNormal:
    case kFeiertag: return first <= start && start <= last;
    case kAufgabe: return t.checkable && first <= start && start <= last;
    case kJaehrlich: {
        // From 367 days on, each day and month occurs, save perhaps 29 February, for which true is
        // merely cautious. Shorter ranges touch at most two years, so the loop below stays short.
        if (last - first >= 366) return true;
        const Ymd md = decodeDate(start);
        // An entry for 5 January and a range from 20 December 2023 to 10 January 2024: the 2023
        // date lies before the range, the 2024 date is a hit.
        for (int y = decodeDate(first).year, to = decodeDate(last).year; y <= to; ++y) {
            const QDate date(y, md.month, md.day); // 29 February only in leap years
            if (!date.isValid()) continue;
            const double d = toDouble(date);
            if (first <= d && d <= last) return true;
        }
        return false;
    }
    case kMehrtaegig:
    case kTagesfarbe: return start <= last && first <= wholeDay(t.DatumZeitEnde);
    case kSerie:
        // A "+" may add any day; without one the series lies between its first and last day.
        if (!t.STException.isEmpty()) return true;
        // For a series, checkable means that it has an end; otherwise it runs on without limit.
        return start <= last && (!t.checkable || first <= wholeDay(t.DatumZeitEnde));
    default: return false;
    }
}

void Kalender::buildIndex() {
    index_.clear();
    constexpr int kMaxBlocks = 2048; // about 180 years
    const std::size_t total = termine_.size() + feeds_.size();
    index_.keys.resize(total);
    for (std::size_t n = 0; n < total; ++n) {
        const TTermin& t = entry(static_cast<int>(n));
        // Keys are stored for skipped entries too, so that keys[n] stays in step with entry number
        // n.
        index_.keys[n] = t.dayOrderKey();
        if (t.del == 1 || !t.hasCalendarDates()) continue;
        const int i = static_cast<int>(n);
        switch (t.Typ) {
        case kNormal:
        case kFeiertag: index_.single.emplace_back(wholeDay(t.DatumZeit), i); break;
        case kAufgabe:
            if (t.checkable) index_.single.emplace_back(wholeDay(t.DatumZeit), i);
            break;
        case kJaehrlich: {
            const Ymd d = decodeDate(t.DatumZeit);
            index_.yearly[static_cast<std::size_t>(yearlySlot(d.month, d.day))].push_back(i);
            break;
        }
        case kMehrtaegig:
        case kTagesfarbe: {
            const int a = wholeDay(t.DatumZeit), b = wholeDay(t.DatumZeitEnde);
            if (b < a) break; // falls on no day
            const int ba = floorDiv(a, EntryIndex::kBlock), bb = floorDiv(b, EntryIndex::kBlock);
            // Bounds the pairs one entry can add: blocks 0 to 2047 give 2048 pairs, while 0 to
            // 2048 goes to longSpans, which collect tests on each call.
            if (bb - ba >= kMaxBlocks) {
                index_.longSpans.push_back(i);
                break;
            }
            for (int blk = ba; blk <= bb; ++blk) index_.spans.emplace_back(blk, i);
            break;
        }
        case kSerie: addSeries(i); break;
        default: break; // unknown kinds fall on no day
        }
    }
    // The binary searches in collect and collectSeries need these orders. Ties do not matter,
    // since collect sorts its result by entry number.
    std::sort(index_.single.begin(), index_.single.end());
    std::sort(index_.spans.begin(), index_.spans.end());
    std::sort(index_.seriesByFirst.begin(), index_.seriesByFirst.end(),
              [](const EntryIndex::Series& a, const EntryIndex::Series& b) { return a.first < b.first; });
    index_.valid = true;
}

// Records the rule's own limits (rule.start, end) apart from the wider bounds first and last,
// which take in added days. With start 100, end 200 and 250 added, last becomes 250; day 220
// passes the bounds but is still turned down by end.
void Kalender::addSeries(int entry) {
    const TTermin& t = this->entry(entry);
    index_.series.push_back(entry);
    EntryIndex::Series s{};
    s.rule = SeriesRule::of(t);
    s.end = t.checkable ? wholeDay(t.DatumZeitEnde) : std::numeric_limits<int>::max();
    s.first = s.rule.start;
    s.last = s.end;
    s.entry = entry;
    // An offset, not an iterator, because the shared exception list grows as further series are
    // added.
    s.exceptionsFrom = static_cast<std::uint32_t>(index_.seriesExceptions.size());
    if (!t.STException.isEmpty()) {
        // collectSeries searches this slice by halving, so the days must come in ascending order.
        for (const auto& ex : exceptionDays(t.STException)) {
            index_.seriesExceptions.push_back(ex);
            // Removed days are kept in the slice but do not widen the bounds.
            if (!ex.second) continue;
            s.first = std::min(s.first, ex.first);
            s.last = std::max(s.last, ex.first);
        }
    }
    s.exceptionCount = static_cast<std::uint32_t>(index_.seriesExceptions.size()) - s.exceptionsFrom;
    // A limited series that ends before it begins, with no day added, falls on no day.
    if (s.first > s.last) return;
    index_.seriesByFirst.push_back(s);
}

void Kalender::collectSeries(int day, std::vector<int>& out) const {
    // The exception lists name days by their text, which is unique within the calendar's years only.
    if (!isCalendarDate(day)) {
        for (int i : index_.series)
            if (occursOn(entry(i), day)) out.push_back(i);
        return;
    }
    const SeriesDay x = SeriesDay::of(day);
    // Sorted by first, so series from here on have not begun by this day.
    const auto begun = std::upper_bound(index_.seriesByFirst.begin(), index_.seriesByFirst.end(), day,
                                        [](int d, const EntryIndex::Series& s) { return d < s.first; });
    for (auto it = index_.seriesByFirst.begin(); it != begun; ++it) {
        const EntryIndex::Series& s = *it;
        if (s.last < day) continue;
        if (s.exceptionCount > 0) {
            const auto from = index_.seriesExceptions.begin() + s.exceptionsFrom;
            const auto to = from + s.exceptionCount;
            const auto ex = std::lower_bound(from, to, day, [](const auto& e, int d) { return e.first < d; });
            if (ex != to && ex->first == day) {
                if (ex->second) out.push_back(s.entry);
                // An exception settles the day alone: falling through to the rule could bring back
                // a removed day or list the entry twice.
                continue;
            }
        }
        if (day < s.rule.start || day > s.end) continue;
        if (s.rule.matches(x)) out.push_back(s.entry);
    }
}

// Replaces the contents of out with the numbers of the entries on this day. An entry appears once
// at most: its kind puts it in one list, and a span has one pair per block.
void Kalender::collect(int day, std::vector<int>& out) {
    out.clear();
    if (!index_.valid) buildIndex();
    auto range = [](const EntryIndex::Pairs& pairs, int key) {
        return std::equal_range(pairs.begin(), pairs.end(), key, Less{});
    };
    for (auto [it, end] = range(index_.single, day); it != end; ++it) out.push_back(it->second);
    const Ymd d = decodeDate(day);
    const auto& y = index_.yearly[static_cast<std::size_t>(yearlySlot(d.month, d.day))];
    out.insert(out.end(), y.begin(), y.end());
    // Sharing a block only shows that the span comes near the day, so the exact dates are still
    // compared.
    auto spanCovers = [&](int i) {
        const TTermin& t = entry(i);
        return wholeDay(t.DatumZeit) <= day && day <= wholeDay(t.DatumZeitEnde);
    };
    for (auto [it, end] = range(index_.spans, floorDiv(day, EntryIndex::kBlock)); it != end; ++it)
        if (spanCovers(it->second)) out.push_back(it->second);
    for (int i : index_.longSpans)
        if (spanCovers(i)) out.push_back(i);
    collectSeries(day, out);
    // The walk over the entry list inserts in list order; equal keys keep that order.
    std::sort(out.begin(), out.end());
}

// Gives a Day without entries; getDay adds them. Holiday text and note mark are read once here and
// are not refreshed by later lookups.
std::unique_ptr<TTag> Kalender::newDay(int day) const {
    auto tag = std::make_unique<TTag>();
    tag->date = day;
    tag->feiertagstext = holidays_.feiertagText(day);
    tag->feiertag = false;
    tag->jahrestag = dayOfYear(day);
    tag->kalenderwoche = isoWeek(day);
    tag->mondphase = mondphase(day);
    tag->notizfileavailable = notes_.hasNoteFor(day);
    return tag;
}

// The time of day is dropped, so 45000.75 and 45000.0 give the same Day. The cache owns the
// result; callers must not delete it or keep it past clearDays or replaceAll.
TTag* Kalender::getDay(double date) {
    const int day = wholeDay(date);
    const QString key = dateKey(day);
    if (TTag* found = days_->Find(key)) return found;
    auto tag = newDay(day);
    collect(day, scratch_);
    // Inserting in list order with sortiertEinfuegen is a stable sort by key: equal keys keep list order.
    std::stable_sort(scratch_.begin(), scratch_.end(), [this](int a, int b) {
        return index_.keys[static_cast<std::size_t>(a)] < index_.keys[static_cast<std::size_t>(b)];
    });
    tag->termine.reserve(scratch_.size());
    for (int i : scratch_) tag->termine.push_back(entryPtr(i));
    // Taken before the move below, which leaves tag empty.
    TTag* raw = tag.get();
    (void)days_->Add(key, std::move(tag)); // cannot fail: the key was just looked up
    return raw;
}

} // namespace zf
