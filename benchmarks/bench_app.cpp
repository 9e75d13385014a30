// The program's start until the first painted day list, whole process, with a 30001-entry store (and one of
// 300,000): to the line the program writes at its first paint, and to its end.
#include "fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace zf;
using zf::bench::runQuiet;

namespace {

// Starts the program and waits for the line of its first paint; the seconds until then, or -1.
double secondsUntilFirstPaint(const std::string& data) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const std::string app = ZF_APP_PATH;
    std::vector<char*> argv = {const_cast<char*>(app.c_str()), const_cast<char*>("--data"),
                               const_cast<char*>(data.c_str()), const_cast<char*>("--quit-after-first-paint"),
                               nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    double seconds = -1;
    if (rc == 0) {
        char c = 0;
        while (read(out[0], &c, 1) == 1)
            if (c == '\n') {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                break;
            }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) seconds = -1;
    }
    close(out[0]);
    return seconds;
}

void prepare(const QTemporaryDir& dir, int entries, int months) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int centre = static_cast<int>(toDouble(QDate::currentDate()));
    bench::writeStore(dir.path(), bench::makeEntries(entries, centre));
    const std::string data = dir.path().toStdString();
    // First start sets the data directory up; then the shown months are set.
    runQuiet({ZF_APP_PATH, "--data", data, "--quit-after-first-paint"});
    runQuiet({ZF_CLI_PATH, "--data", data, "settings", "set", "Form3", "AnzeigeMonate_Value",
              std::to_string(months)});
}

void BM_StartUntilFirstPaint(benchmark::State& state) {
    QTemporaryDir dir;
    prepare(dir, static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
    const std::string data = dir.path().toStdString();
    for (auto _ : state) {
        const double s = secondsUntilFirstPaint(data);
        if (s < 0) {
            state.SkipWithError("zeitfalter failed");
            break;
        }
        state.SetIterationTime(s);
    }
    state.counters["months"] = static_cast<double>(state.range(0));
    state.counters["entries"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_StartUntilFirstPaint)
    ->Args({10, 30001})
    ->Args({240, 30001})
    ->Args({10, 300000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The same start until the process has ended.
void BM_StartUntilFirstPaintAndExit(benchmark::State& state) {
    QTemporaryDir dir;
    prepare(dir, 30001, static_cast<int>(state.range(0)));
    const std::string data = dir.path().toStdString();
    for (auto _ : state) {
        if (runQuiet({ZF_APP_PATH, "--data", data, "--quit-after-first-paint"}) != 0)
            state.SkipWithError("zeitfalter failed");
    }
    state.counters["months"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_StartUntilFirstPaintAndExit)->Arg(10)->Arg(240)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
