// The whole process: zeitfalter-cli days over 300 days of a 30000-entry store, as JSON.
#include "fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zf;
using zf::bench::runQuiet;

namespace {

// Times zeitfalter-cli as a whole process, so program start, loading the store and producing the
// output all count. Each benchmark writes its own temporary store once, outside the timed loop,
// then spawns the program through runQuiet on each pass and reports an error when the exit code is
// not 0.
void BM_CliDays300Json(benchmark::State& state) {
    QTemporaryDir dir;
    const int centre = static_cast<int>(toDouble(QDate(2026, 12, 20)));
    bench::writeStore(dir.path(), bench::makeEntries(30000, centre));
    const std::vector<std::string> args = {
        ZF_CLI_PATH, "--data", dir.path().toStdString(), "days", "2026-06-01", "2027-03-27", "--json"};
    for (auto _ : state) {
        if (runQuiet(args) != 0) state.SkipWithError("zeitfalter-cli failed");
    }
}
// Real time, because the work happens in a child process whose CPU time the benchmark does not
// count.
BENCHMARK(BM_CliDays300Json)->Unit(benchmark::kMillisecond)->UseRealTime();

// zeitfalter-cli render of a month as a PNG over a 30001-entry store: load, build, paint, encode.
void BM_CliRender31DaysPng(benchmark::State& state) {
    QTemporaryDir dir;
    const int centre = static_cast<int>(toDouble(QDate(2026, 12, 20)));
    bench::writeStore(dir.path(), bench::makeEntries(30001, centre));
    // The picture goes into the store's temporary folder, so it is deleted together with dir.
    const std::string out = dir.filePath(QStringLiteral("monat.png")).toStdString();
    const std::vector<std::string> args = {ZF_CLI_PATH, "--data",     dir.path().toStdString(),
                                           "render",    "2026-12-01", "2026-12-31",
                                           "--out",     out,          "--today",
                                           "2026-12-20"};
    for (auto _ : state) {
        if (runQuiet(args) != 0) state.SkipWithError("zeitfalter-cli render failed");
    }
}
BENCHMARK(BM_CliRender31DaysPng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
