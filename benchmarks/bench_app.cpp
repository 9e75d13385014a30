// The program's start until the first painted day list, whole process, with a 30001-entry store.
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
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
