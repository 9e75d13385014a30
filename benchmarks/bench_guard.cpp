// The store as the window uses it among other writers: guarded load, save, and a save that merges.
#include "fixture.h"

#include "storage/storeguard.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zf;

namespace {

// Times a StoreGuard around a TerminStore on a store centred on this day. The load benchmark reads
// one shared store, while each save benchmark writes its own, since it changes the file. Both save
// benchmarks load through the guard first and then check the merged flag of the result, which
// proves that the intended path was timed.
const int kCentre = static_cast<int>(toDouble(QDate(2026, 12, 20)));

struct Fixture {
    QTemporaryDir dir;
    Fixture() { bench::writeStore(dir.path(), bench::makeEntries(30001, kCentre)); }
};

// Built on the first call, which comes before the timed loop, and reused when the benchmark
// function is run again.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_GuardedLoad30001(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Kalender kal;
        TerminStore store(f.dir.path());
        StoreGuard guard(store);
        if (!guard.TermineLaden(kal).ok()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(kal.count());
    }
}
BENCHMARK(BM_GuardedLoad30001)->Unit(benchmark::kMillisecond);

// One change saved, as after every edit in the window (file unchanged by others).
void BM_GuardedSave30001(benchmark::State& state) {
    QTemporaryDir out;
    bench::writeStore(out.path(), bench::makeEntries(30001, kCentre));
    Kalender kal;
    TerminStore store(out.path());
    StoreGuard guard(store);
    // An error set before the loop makes it run no passes, so the modulo below is not reached with
    // an empty calendar.
    if (!guard.TermineLaden(kal).ok()) state.SkipWithError("load failed");
    int n = 0;
    for (auto _ : state) {
        // Each save carries one changed entry; the index moves on by one and wraps to 0 after the
        // last.
        kal.at(n++ % kal.count()).Rev += 1;
        auto r = guard.TermineSpeichern(kal);
        if (!r.ok() || r->merged) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_GuardedSave30001)->Unit(benchmark::kMillisecond);

// Another writer added one entry meanwhile: reload, merge, save.
void BM_GuardedMergeSave30001(benchmark::State& state) {
    QTemporaryDir out;
    bench::writeStore(out.path(), bench::makeEntries(30001, kCentre));
    Kalender kal, other;
    TerminStore store(out.path()), otherStore(out.path());
    StoreGuard guard(store), otherGuard(otherStore);
    if (!guard.TermineLaden(kal).ok()) state.SkipWithError("load failed");
    for (auto _ : state) {
        // The other writer's update and the local edit are set up off the clock.
        state.PauseTiming();
        if (!otherGuard
                 .update(other,
                         [](Kalender& k) -> Result<bool> {
                             k.append(k.newTermin());
                             return true;
                         })
                 .ok())
            state.SkipWithError("other writer failed");
        // A local change as well, so that the merge has something to keep from both sides.
        kal.at(0).Rev += 1;
        state.ResumeTiming();
        auto r = guard.TermineSpeichern(kal);
        if (!r.ok() || !r->merged) state.SkipWithError("merge failed");
    }
}
BENCHMARK(BM_GuardedMergeSave30001)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
