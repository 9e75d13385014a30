/*
 * Turns the marked-days text into pages of placed items and paints them on a paged device.
 * printText splits the text, takes the measures from the device, lets layoutTextPrint place each
 * line by plain arithmetic and then walks the pages with a painter. Measuring and painting both go
 * through printFont with 20 and 10 points; if the two drifted apart, lines would overlap or leave
 * the page.
 */
#include "display/entrytext.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

namespace zf {

std::vector<PrintPage> layoutTextPrint(const QStringList& lines, const PrintMetrics& m) {
    const int W = m.width, H = m.height, c = m.lineHeight;
    const int margin = H / 15;
    int T = m.titleHeight;
    std::vector<PrintPage> pages(1);
    pages.back().hasTitle = true;
    pages.back().titlePos = QPoint(W / 10, margin);
    int r = 0;
    bool pageDue = false;
    for (const QString& line : lines) {
        // A page is begun only for a line that goes on it, so a full last page leaves no blank one behind.
        if (pageDue) {
            pages.emplace_back();
            pageDue = false;
        }
        // With H 3000, title 100 and line height 50 the margin is 200, so the first line stands at
        // 200 + 100 + 50 = 350.
        const int y = margin + T + c + c * r;
        PrintItem item;
        // Styles go by the line's wording; a line that matches both tests is italic, because this
        // one comes first.
        if (line.contains(QLatin1String("Serientermin:"))) {
            item.style = PrintStyle::Italic;
        } else if (line.contains(QLatin1String("Tag:")) && line.contains(QLatin1String("KW:"))) {
            item.style = PrintStyle::Bold;
        }
        if (line == kDaySeparator) {
            item.isRule = true;
            item.rule = QLine(W / 10, y + c / 2, W / 2, y + c / 2);
        } else {
            item.text = line;
            item.pos = QPoint(W / 10, y);
        }
        pages.back().items.push_back(std::move(item));
        ++r;
        // r already counts the line just placed. With the numbers above, the page is full after 48
        // lines: 300 + 50 * 49 = 2750 exceeds 2700.
        if (margin + T + static_cast<double>(c) * (r + 1) > 0.9 * H) {
            pageDue = true;
            r = 0;
            // Later pages have no title, so the margin stands in for its height.
            T = margin;
        }
    }
    return pages;
}

namespace {

QFont printFont(QPagedPaintDevice& device, int points) {
    QFont f(QFont(), &device);
    f.setPointSize(points);
    return f;
}

} // namespace

PrintMetrics textPrintMetrics(QPagedPaintDevice& device) {
    PrintMetrics m;
    m.width = device.width();
    m.height = device.height();
    const QFontMetrics title(printFont(device, 20), &device);
    m.titleHeight = title.boundingRect(kTextPrintTitle).height();
    const QFontMetrics body(printFont(device, 10), &device);
    // Height of F plus the descender, which is p less o: 70 + 70 - 50 = 90, and with a tenth added
    // 99.
    const int h = body.boundingRect(QStringLiteral("F")).height() +
                  body.boundingRect(QStringLiteral("p")).height() -
                  body.boundingRect(QStringLiteral("o")).height();
    m.lineHeight = static_cast<int>(h * 1.1);
    return m;
}

int printText(QPagedPaintDevice& device, const QString& text) {
    // Splitting an empty text would give one empty line, so it is kept apart.
    const QStringList lines =
        text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    const PrintMetrics m = textPrintMetrics(device);
    const std::vector<PrintPage> pages = layoutTextPrint(lines, m);
    QPainter p(&device);
    if (!p.isActive()) return 0;
    const QFont title = printFont(device, 20);
    const QFont body = printFont(device, 10);
    bool first = true;
    for (const PrintPage& page : pages) {
        // The painter already starts on the first page.
        if (!first) device.newPage();
        first = false;
        if (page.hasTitle) {
            p.setFont(title);
            // The layout places text by its top edge.
            p.drawText(page.titlePos + QPoint(0, QFontMetrics(title, &device).ascent()), kTextPrintTitle);
        }
        const int ascent = QFontMetrics(body, &device).ascent();
        for (const PrintItem& item : page.items) {
            if (item.isRule) {
                p.drawLine(item.rule);
                continue;
            }
            QFont f = body;
            f.setBold(item.style == PrintStyle::Bold);
            f.setItalic(item.style == PrintStyle::Italic);
            p.setFont(f);
            p.drawText(item.pos + QPoint(0, ascent), item.text);
        }
    }
    return static_cast<int>(pages.size());
}

} // namespace zf
