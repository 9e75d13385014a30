// The whole process: zeitfalter-cli days over 300 days of a 30000-entry store, as JSON.
#include "fixture.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zf;

namespace {

int runQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_CliDays300Json(benchmark::State& state) {
    QTemporaryDir dir;
    const int centre = static_cast<int>(toDouble(QDate(2026, 12, 20)));
    bench::writeStore(dir.path(), bench::makeEntries(30000, centre));
    const std::vector<std::string> args = {ZF_CLI_PATH, "--data", dir.path().toStdString(), "days",
                                           "2026-06-01", "2027-03-27", "--json"};
    for (auto _ : state) {
        if (runQuiet(args) != 0) state.SkipWithError("zeitfalter-cli failed");
    }
}
BENCHMARK(BM_CliDays300Json)->Unit(benchmark::kMillisecond)->UseRealTime();

// zeitfalter-cli render of a month as a PNG over a 30001-entry store: load, build, paint, encode.
void BM_CliRender31DaysPng(benchmark::State& state) {
    QTemporaryDir dir;
    const int centre = static_cast<int>(toDouble(QDate(2026, 12, 20)));
    bench::writeStore(dir.path(), bench::makeEntries(30001, centre));
    const std::string out = dir.filePath(QStringLiteral("monat.png")).toStdString();
    const std::vector<std::string> args = {ZF_CLI_PATH, "--data", dir.path().toStdString(), "render",
                                           "2026-12-01", "2026-12-31", "--out", out, "--today", "2026-12-20"};
    for (auto _ : state) {
        if (runQuiet(args) != 0) state.SkipWithError("zeitfalter-cli render failed");
    }
}
BENCHMARK(BM_CliRender31DaysPng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
