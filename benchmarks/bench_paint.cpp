// Painting day rows into a 500-pixel-wide picture: one typical row, and 40 rows of a busy month.
#include "fixture.h"

#include "core/tag.h"
#include "display/design.h"
#include "display/paint.h"
#include "display/render.h"
#include "storage/textfile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace zf;

namespace {

// Times drawing at two levels: CDrawItem painting one prepared day into an existing image, and
// renderDays producing a whole picture of 40 days. Both use the shipped design and a PaintCache
// that outlives the timed loop, so passes after the first can reuse what it holds. main creates
// the QGuiApplication before any benchmark runs, because drawing text needs one.
const int kDay = static_cast<int>(toDouble(QDate(2026, 12, 16)));

// Looks for the design relative to the path the compiler recorded for this source file. If it
// cannot be read or parsed, a default GesamtDesign is returned, so the benchmarks still run but
// paint something else.
GesamtDesign shippedDesign() {
    const QString path =
        QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../data/Standard.des");
    auto text = readTextFile(path);
    if (!text) return {};
    auto d = parseDesign(*text, QStringLiteral("Standard"));
    return d ? *d : GesamtDesign{};
}

// Returns the entry as stored in the calendar, so a caller can set further fields on it in the
// same statement. A to of 0 is passed for kinds without an end.
TTermin& add(Kalender& kal, int typ, double from, double to, const char* text) {
    TTermin t = kal.newTermin();
    t.Typ = static_cast<std::uint8_t>(typ);
    t.DatumZeit = from;
    t.DatumZeitEnde = to;
    t.Text = QString::fromUtf8(text);
    t.Rev = 1;
    return kal.append(std::move(t));
}

// The order of the members matters: farben is computed from design, so design must be declared
// before it.
struct PaintSetup {
    GesamtDesign design = shippedDesign();
    WochentagFarben farben = WochentagFarben::from(design);
    PaintSettings settings;
    KategorienListe categories = defaultCategories();
    FilterState filter;
    InteractionState state;
};

void BM_PaintTypicalRow(benchmark::State& st) {
    FixedClock clock(QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    add(kal, kNormal, kDay + 9.5 / 24, 0, "Zahnarzt Dr. Müller");
    add(kal, kNormal, kDay + 14.0 / 24, 0, "Besprechung Projekt").checkable = true;
    add(kal, kNormal, kDay, 0, "Einkauf Küche").k = 2;
    add(kal, kJaehrlich, kDay - 365 * 40, 0, "Geburtstag Anna [1986]");
    add(kal, kMehrtaegig, kDay - 2, kDay + 3, "Urlaub");
    add(kal, kTagesfarbe, kDay, kDay + 1, "Messe").TFcolor = 0x80C0FF;
    PaintSetup s;
    QImage img(500, 60, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PaintCache fonts;
    DayRowPainter painter(p, kal, s.design, s.farben, s.settings, s.categories, s.filter, s.state, &fonts);
    TTag* day = kal.getDay(kDay);
    RowInfo info;
    for (auto _ : st) {
        painter.paint({0, 0, 500, 60}, day, info);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintTypicalRow)->Unit(benchmark::kMicrosecond);

void BM_PaintBusyMonth40Rows(benchmark::State& st) {
    FixedClock clock(QDateTime(QDate(2026, 12, 20), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    kal.replaceAll(bench::makeEntries(30001, kDay));
    RenderOptions opt;
    opt.design = shippedDesign();
    opt.categories = defaultCategories();
    opt.today = kDay;
    opt.marked = {kDay + 2};
    PaintCache fonts; // kept by the list for its lifetime
    opt.fonts = &fonts;
    opt.maxRowHeight = static_cast<int>(st.range(0)); // 0: every entry shown
    // 26 November 2026 to 4 January 2027, both included: 40 rows.
    const int first = kDay - 20, last = first + 39;
    int height = 0;
    for (auto _ : st) {
        const QImage img = renderDays(kal, first, last, opt);
        height = img.height();
        benchmark::DoNotOptimize(img.constBits());
    }
    // Counted after the timing, to relate the time to the number of entries on these days.
    int entries = 0;
    for (int d = first; d <= last; ++d) entries += static_cast<int>(kal.getDay(d)->termine.size());
    st.counters["height_px"] = height;
    st.counters["entries"] = entries;
}
// 255: the rows the old list control took, busy days with a "+N" mark; 0: rows as tall as their entries.
BENCHMARK(BM_PaintBusyMonth40Rows)->Arg(255)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin on construction; a
    // value set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so the benchmark flags stay in argv for Initialize. The
    // variable must live as long as app, which keeps a reference to it.
    int qargc = 1;
    QGuiApplication app(qargc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
