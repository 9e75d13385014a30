// Load, save, day building and memory of a 30001-entry store.
#include "fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <string>

using namespace zf;

namespace {

// Times TerminStore and Kalender directly, without a guard or a child process. All benchmarks load
// the same store file, which the fixture writes once; saving goes to a separate folder so that
// this file stays as it was. The fixture also keeps the file's expected bytes, against which the
// saved result is compared.
const int kCentre = static_cast<int>(toDouble(QDate(2026, 12, 20)));

struct Fixture {
    QTemporaryDir dir;
    QByteArray bytes;
    Fixture() {
        auto list = bench::makeEntries(30001, kCentre);
        bench::writeStore(dir.path(), list);
        bytes = storeFileBytes(list);
    }
};

// Created on first use and kept until the process ends, so its cost stays outside the timed loops.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Reads the kernel's high-water mark: stol skips the blanks after the label and stops before the
// unit. The value covers the whole process so far, including benchmarks that ran earlier, and is 0
// if the line is not found.
long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_Load30001(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // Created inside the loop, so each pass loads into an empty calendar; freeing it is timed
        // too.
        Kalender kal;
        TerminStore store(f.dir.path());
        if (!store.TermineLaden(kal).ok()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(kal.count());
    }
    state.counters["bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_Load30001)->Unit(benchmark::kMillisecond);

void BM_Save30001(benchmark::State& state) {
    Fixture& f = fixture();
    Kalender kal;
    TerminStore store(f.dir.path());
    if (!store.TermineLaden(kal).ok()) state.SkipWithError("load failed");
    QTemporaryDir out;
    TerminStore target(out.path());
    for (auto _ : state) {
        if (!target.TermineSpeichern(kal).ok()) state.SkipWithError("save failed");
    }
    // Checked once after the timing, on the file left by the last save.
    QFile written(target.path());
    written.open(QIODevice::ReadOnly);
    // A store written by the program comes back byte for byte.
    state.counters["same_bytes"] = written.readAll() == f.bytes ? 1 : 0;
}
BENCHMARK(BM_Save30001)->Unit(benchmark::kMillisecond);

// The writer alone, without the file system: what the store's text costs to make.
void BM_StoreBytes30001(benchmark::State& state) {
    Fixture& f = fixture();
    Kalender kal;
    TerminStore store(f.dir.path());
    if (!store.TermineLaden(kal).ok()) state.SkipWithError("load failed");
    for (auto _ : state) benchmark::DoNotOptimize(storeFileBytes(kal.termine()).size());
}
BENCHMARK(BM_StoreBytes30001)->Unit(benchmark::kMillisecond);

void BM_Build361Days(benchmark::State& state) {
    Fixture& f = fixture();
    Kalender kal;
    TerminStore store(f.dir.path());
    if (!store.TermineLaden(kal).ok()) state.SkipWithError("load failed");
    const DayRange range = DayRange::forMonths(kCentre, 12);
    std::size_t placed = 0;
    for (auto _ : state) {
        kal.refill();
        // Reset on each pass, so the counter reports the entries of one pass and not a sum that
        // grows with the iterations.
        placed = 0;
        for (int r = 0; r < range.rowCount(); ++r) placed += kal.getDay(range.rowDay(r))->termine.size();
    }
    state.counters["entries_placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_Build361Days)->Unit(benchmark::kMillisecond);

// Heap in use by the loaded entry list (what stays after loading), and the process's peak resident size.
void BM_MemoryOfLoadedStore(benchmark::State& state) {
    // Fetched before the first reading, so the fixture's own memory is not counted as growth.
    Fixture& f = fixture();
    auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        // Blocks handed out from the heap plus large ones that malloc maps separately; without the
        // second term big allocations would be missed.
        return static_cast<double>(m.uordblks + m.hblkhd);
    };
    double grown = 0;
    for (auto _ : state) {
        const double before = inUse();
        auto kal = std::make_unique<Kalender>();
        TerminStore store(f.dir.path());
        if (!store.TermineLaden(*kal).ok()) state.SkipWithError("load failed");
        // Read while kal is still alive; after the closing brace its memory would be gone.
        grown = inUse() - before;
        benchmark::DoNotOptimize(kal->count());
    }
    state.counters["store_MiB"] = grown / (1 << 20);
    state.counters["peak_resident_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
// One pass is enough, since the result is memory, not time, and grown keeps just the last value.
BENCHMARK(BM_MemoryOfLoadedStore)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
