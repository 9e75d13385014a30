// The days of a range built from the entry index: 300 days and ten years around the data set's centre, over
// 30000 and 300000 entries; and the plain walk over every entry for each day, which the index replaces.
#include "fixture.h"

#include "core/series.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace zf;

namespace {

const int kCentre = static_cast<int>(toDouble(QDate(2026, 12, 20)));

Kalender& calendar(int entries) {
    static std::map<int, std::unique_ptr<Kalender>> made;
    auto& k = made[entries];
    if (!k) {
        k = std::make_unique<Kalender>();
        k->replaceAll(bench::makeEntries(entries, kCentre));
    }
    return *k;
}

// args: entries, days
void BM_DaysFromIndex(benchmark::State& state) {
    Kalender& kal = calendar(static_cast<int>(state.range(0)));
    const int days = static_cast<int>(state.range(1));
    const int first = kCentre - days / 2;
    std::size_t placed = 0;
    for (auto _ : state) {
        kal.clearDays(); // the index is built anew as after every change
        placed = 0;
        for (int d = first; d < first + days; ++d) placed += kal.getDay(d)->termine.size();
    }
    state.counters["entries_placed"] = static_cast<double>(placed);
    state.counters["per_day_us"] =
        benchmark::Counter(static_cast<double>(days),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DaysFromIndex)
    ->Args({30000, 300})
    ->Args({30000, 3652})
    ->Args({300000, 300})
    ->Args({300000, 3652})
    ->Unit(benchmark::kMillisecond);

// The series alone: the part of every day that no date index answers.
void BM_SeriesOfEveryDay(benchmark::State& state) {
    Kalender& kal = calendar(static_cast<int>(state.range(0)));
    const int days = static_cast<int>(state.range(1));
    const int first = kCentre - days / 2;
    std::vector<const TTermin*> series;
    for (const auto& t : kal.termine())
        if (t->Typ == kSerie && !t->isDeleted()) series.push_back(t.get());
    std::size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int d = first; d < first + days; ++d)
            for (const TTermin* t : series) hits += occursOn(*t, d);
    }
    state.counters["occurrences"] = static_cast<double>(hits);
}
BENCHMARK(BM_SeriesOfEveryDay)->Args({30000, 300})->Args({30000, 3652})->Unit(benchmark::kMillisecond);

// The plain walk of the day list's definition: every entry for every day.
void BM_DaysByPlainWalk(benchmark::State& state) {
    Kalender& kal = calendar(static_cast<int>(state.range(0)));
    const int days = static_cast<int>(state.range(1));
    const int first = kCentre - days / 2;
    std::size_t placed = 0;
    for (auto _ : state) {
        placed = 0;
        for (int d = first; d < first + days; ++d) {
            TTag tag;
            for (const auto& t : kal.termine())
                if (!t->isDeleted() && Kalender::fallsOn(*t, d)) tag.sortiertEinfuegen(t.get());
            placed += tag.termine.size();
        }
    }
    state.counters["entries_placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_DaysByPlainWalk)->Args({30000, 300})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
