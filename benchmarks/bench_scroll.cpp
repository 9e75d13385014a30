// One scroll by a page in the main window's day list, painting included, with a 30001-entry store and 240
// shown months.
#include "fixture.h"

#include "app/mainwindow.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zf;

namespace {

void BM_ScrollOnePage(benchmark::State& state) {
    QTemporaryDir dir;
    const int centre = static_cast<int>(toDouble(QDate::currentDate()));
    bench::writeStore(dir.path(), bench::makeEntries(30001, centre));
    StartOptions o;
    o.dataDir = dir.path();
    o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
    o.message = [](const QString&) {};
    o.ask = [](const QString&) { return false; };
    o.quit = [](int) {};
    o.infoRoll = [] { return 1; };
    MainWindow w(o);
    SettingsRecord months = w.settings();
    months.Form3.AnzeigeMonate_Value = static_cast<int>(state.range(0));
    w.session().applySettings(months);
    w.resize(1280, 800);
    w.show();
    QCoreApplication::processEvents();
    DayListView* list = w.dayList();
    QScrollBar* bar = list->verticalScrollBar();
    list->viewport()->repaint();
    // Down through unseen rows until the end would come near, then up again: every page is new to the list.
    int direction = 1;
    for (auto _ : state) {
        const int page = std::max(1, bar->pageStep());
        int next = bar->value() + direction * page;
        if (next > bar->maximum() - 2 * page || next < 2 * page) {
            direction = -direction;
            next = bar->value() + direction * page;
        }
        bar->setValue(next);
        list->viewport()->repaint();
    }
    state.counters["rows"] = static_cast<double>(w.interaction()->rowCount());
}
BENCHMARK(BM_ScrollOnePage)->Arg(240)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
