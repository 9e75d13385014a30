// Reading settings files that grew large: many sections, or many keys in one section.
#include "storage/ini.h"
#include "storage/settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zf;

namespace {

// The shipped settings followed by `extra` sections of five keys each.
QString manySections(int extra) {
    QString text = settingsDefText();
    for (int i = 0; i < extra; ++i)
        text += QStringLiteral("\r\n[Fremd%1]\r\nA=1\r\nB=2\r\nC=drei\r\nD=TRUE\r\nE=\r\n").arg(i);
    return text;
}

// The shipped settings with `extra` unknown keys in the settings window's section.
QString manyKeys(int extra) {
    QString text = QStringLiteral("[Form3]\r\n");
    for (int i = 0; i < extra; ++i) text += QStringLiteral("Fremd%1=%1\r\n").arg(i);
    return text + settingsDefText();
}

void BM_ParseSections(benchmark::State& state) {
    const QString text = manySections(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const IniDocument doc = IniDocument::parse(text);
        benchmark::DoNotOptimize(doc.sections().size());
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseSections)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// What start-up does: read the file and apply every window's values.
void BM_ReadSettingsFile(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings41.ini"));
    const QString text = state.range(1) ? manyKeys(static_cast<int>(state.range(0)))
                                        : manySections(static_cast<int>(state.range(0)));
    {
        IniFile f(path);
        if (!f.replace(IniDocument::parse(text)).ok()) state.SkipWithError("write failed");
    }
    for (auto _ : state) {
        SettingsStore store(path);
        SettingsRecord rec;
        if (!store.readAll(rec).ok()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rec.Form3.AnzeigeMonate_Value);
    }
}
// Second argument: 0 many sections, 1 many keys in one section.
BENCHMARK(BM_ReadSettingsFile)->Args({50000, 0})->Args({50000, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
