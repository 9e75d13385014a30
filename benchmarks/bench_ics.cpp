// The iCalendar export of the 30000-entry store: the text alone, and zeitfalter-cli export --format ics as a
// whole process. `bench_ics --write-store DIR` only writes that store into DIR, for a side-by-side run with
// another program (benchmarks/peers/ics-export.sh).
#include "exchange/icalendar.h"

#include "fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace zf;
using zf::bench::runQuiet;

namespace {

// A fixed date, not today, keeps the generated store the same from run to run; BM_IcsBytes30000
// gives IcsOptions::around the same date, so change both together.
const int kCentre = static_cast<int>(toDouble(QDate(2026, 12, 20)));

void BM_IcsBytes30000(benchmark::State& state) {
    // Copied out before the timed loop and without the deleted entries, so the loop measures only
    // the making of the text.
    std::vector<TTermin> entries;
    for (const auto& t : bench::makeEntries(30000, kCentre))
        if (!t->isDeleted()) entries.push_back(*t);
    const IcsOptions opt = IcsOptions::around(QDate(2026, 12, 20), defaultCategories());
    qsizetype bytes = 0;
    for (auto _ : state) {
        auto text = icsBytes(entries, opt);
        if (!text) state.SkipWithError("export failed");
        else bytes = text->size();
        // Makes the size count as used, so the optimiser cannot drop the work behind it.
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_IcsBytes30000)->Unit(benchmark::kMillisecond);

void BM_CliExportIcs30000(benchmark::State& state) {
    QTemporaryDir dir;
    bench::writeStore(dir.path(), bench::makeEntries(30000, kCentre));
    const std::vector<std::string> args = {ZF_CLI_PATH,
                                           "--data",
                                           dir.path().toStdString(),
                                           "export",
                                           "--format",
                                           "ics",
                                           dir.filePath(QStringLiteral("a.ics")).toStdString()};
    // Every pass names the same output file inside the data folder, which is written once,
    // untimed.
    for (auto _ : state) {
        if (runQuiet(args) != 0) state.SkipWithError("zeitfalter-cli export failed");
    }
}
// Wall-clock time, because the work happens in a child process whose CPU time this process's own
// does not include.
BENCHMARK(BM_CliExportIcs30000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Must come before the library sees the arguments: it does not know --write-store and would
    // end the program with 1.
    if (argc == 3 && std::strcmp(argv[1], "--write-store") == 0) {
        bench::writeStore(QString::fromLocal8Bit(argv[2]), bench::makeEntries(30000, kCentre));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
