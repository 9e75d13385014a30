/*
 * Paints a run of calendar days into one tall image in two passes. The heights come first, because
 * the image needs its full height before a row can be drawn; then one painter walks the same days
 * with a running y. Both passes address a row as d - firstDay, so they must cover the same range.
 */
#include "display/render.h"

#include "core/kalender.h"
#include "display/layout.h"

#include <QPainter>
#include <cmath>

namespace zf {

std::vector<int> renderRowHeights(Kalender& kal, int firstDay, int lastDay, const RenderOptions& opt) {
    std::vector<int> out;
    if (lastDay < firstDay) return out;
    const DayRange range{static_cast<double>(firstDay), 0, 0};
    RowMeasure measure;
    measure.defaultRowHeight = opt.defaultRowHeight;
    measure.maxRowHeight = opt.maxRowHeight;
    out.reserve(static_cast<std::size_t>(lastDay - firstDay + 1));
    for (int d = firstDay; d <= lastDay; ++d)
        out.push_back(CMeasureItem(kal, range, d - firstDay, opt.design, opt.filter, measure));
    return out;
}

QImage renderDays(Kalender& kal, int firstDay, int lastDay, const RenderOptions& opt) {
    const std::vector<int> heights = renderRowHeights(kal, firstDay, lastDay, opt);
    if (heights.empty() || opt.width <= 0) return {};
    long long total = 0;
    for (int h : heights) total += h;
    const double ratio = opt.pixelRatio > 0 ? opt.pixelRatio : 1.0;
    // At width 500 and ratio 1.5 the image is 750 pixels wide. The height is at least one layout
    // pixel, so rows that are all of height 0 still give a real image, which is then filled white.
    QImage img(static_cast<int>(std::lround(opt.width * ratio)),
               static_cast<int>(std::lround(static_cast<double>(std::max<long long>(1, total)) * ratio)),
               QImage::Format_RGB32);
    // With the ratio set, the painter works in layout pixels, so the rows below use opt.width and
    // h unscaled.
    img.setDevicePixelRatio(ratio);
    const int dpm = static_cast<int>(std::lround(opt.dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // No fill: the rows cover the whole picture (each paints its rectangle edge to edge), and a fill
    // would cost a third of the time of a tall picture.
    if (total <= 0) img.fill(Qt::white);

    const WochentagFarben farben = opt.farben ? *opt.farben : WochentagFarben::from(opt.design);
    // A day given in opt.today wins over the clock, whose time of day is dropped.
    InteractionState state;
    if (opt.today) state.today = opt.today;
    else if (opt.clock) state.today = wholeDay(opt.clock->nowLocalDouble());
    // Declared before the painter, which may hold a pointer to it and is destroyed first.
    PaintCache ownFonts;
    QPainter p(&img);
    DayRowPainter painter(p, kal, opt.design, farben, opt.settings, opt.categories, opt.filter, state,
                          opt.fonts ? opt.fonts : &ownFonts);
    painter.recordHits(opt.hits);
    int y = 0;
    for (int d = firstDay; d <= lastDay; ++d) {
        const int h = heights[static_cast<std::size_t>(d - firstDay)];
        RowInfo info;
        info.rowIndex = d - firstDay;
        info.marked = opt.marked.count(d) > 0;
        painter.paint({0, y, opt.width, y + h}, kal.getDay(d), info);
        y += h;
    }
    return img;
}

} // namespace zf
