// The search window's search over a busy user's store and notes: it must answer within 100 ms.
#include "editing/search.h"

#include "fixture.h"
#include "storage/textfile.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zf;

namespace {

constexpr int kCentre = 46380; // December 2026

struct Data {
    Kalender kal;
    QTemporaryDir dir;
    Data() {
        kal.replaceAll(bench::makeEntries(30001, kCentre));
        // 3000 day notes of a few lines each, one in ten mentions the searched word.
        for (int i = 0; i < 3000; ++i) {
            QStringList lines = {QStringLiteral("Einkauf: Milch, Brot, Käse"),
                                 QStringLiteral("Anrufen wegen der Übergabe am Montag"),
                                 QStringLiteral("Notiz %1 zum Projekt").arg(i)};
            if (i % 10 == 0) lines << QStringLiteral("Termin beim Zahnarzt verschieben");
            (void)writeLines(
                QDir(dir.path()).filePath(isoDateText(kCentre - 1500 + i) + QStringLiteral(".txt")), lines);
        }
    }
};

Data& data() {
    static Data d;
    return d;
}

void BM_Search30001EntriesAnd3000Notes(benchmark::State& state) {
    Data& d = data();
    std::size_t found = 0;
    for (auto _ : state) {
        // Listing the folder belongs to every search: notes may have changed since the last one.
        const auto hits = searchDays(d.kal, QStringLiteral("zahnarzt"), {}, noteFiles(d.dir.path()));
        found = hits.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["days"] = static_cast<double>(found);
}
BENCHMARK(BM_Search30001EntriesAnd3000Notes)->Unit(benchmark::kMillisecond);

void BM_List3000Notes(benchmark::State& state) {
    Data& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(noteFiles(d.dir.path()));
}
BENCHMARK(BM_List3000Notes)->Unit(benchmark::kMillisecond);

void BM_Search30001EntriesCaseSensitive(benchmark::State& state) {
    Data& d = data();
    SearchOptions o;
    o.matchCase = true;
    o.notes = false;
    for (auto _ : state) benchmark::DoNotOptimize(searchDays(d.kal, QStringLiteral("Müller"), o));
}
BENCHMARK(BM_Search30001EntriesCaseSensitive)->Unit(benchmark::kMillisecond);

void BM_Search30001EntriesNoNotes(benchmark::State& state) {
    Data& d = data();
    SearchOptions o;
    o.notes = false;
    for (auto _ : state) benchmark::DoNotOptimize(searchDays(d.kal, QStringLiteral("müller"), o));
}
BENCHMARK(BM_Search30001EntriesNoNotes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
