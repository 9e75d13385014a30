// The program's start until the first painted day list, whole process, with a 30001-entry store.
#include "fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zf;
using zf::bench::runQuiet;

namespace {

void BM_StartUntilFirstPaint(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    const int centre = static_cast<int>(toDouble(QDate::currentDate()));
    bench::writeStore(dir.path(), bench::makeEntries(30001, centre));
    const std::string data = dir.path().toStdString();
    // First start sets the data directory up; then the shown months are set.
    runQuiet({ZF_APP_PATH, "--data", data, "--quit-after-first-paint"});
    runQuiet({ZF_CLI_PATH, "--data", data, "settings", "set", "Form3", "AnzeigeMonate_Value",
              std::to_string(state.range(0))});
    for (auto _ : state) {
        if (runQuiet({ZF_APP_PATH, "--data", data, "--quit-after-first-paint"}) != 0)
            state.SkipWithError("zeitfalter failed");
    }
    state.counters["months"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StartUntilFirstPaint)->Arg(10)->Arg(240)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
