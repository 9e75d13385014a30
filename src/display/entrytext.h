#pragma once
// The page layout of the marked-days text's printout. The texts themselves live in session/entrylines.h,
// which this header brings along for its callers.
#include "session/entrylines.h"

#include <QLine>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <vector>

class QPagedPaintDevice;

namespace zf {

inline const QString kTextPrintTitle = QStringLiteral("Zeitfalter Termine");

// Printout of the marked-days text.
enum class PrintStyle { Plain, Bold, Italic };

struct PrintItem {
    bool isRule = false;
    QString text; // empty for a rule
    QPoint pos;   // where a text is written (top left)
    QLine rule;   // the rule standing for a "-" separator
    PrintStyle style = PrintStyle::Plain;
};

struct PrintPage {
    bool hasTitle = false;
    QPoint titlePos;
    std::vector<PrintItem> items;
};

// What the layout needs of the device: the printable size in device pixels, the title's text height and
// the line height.
struct PrintMetrics {
    int width = 0;
    int height = 0;
    int titleHeight = 0;
    int lineHeight = 0;
};

// Pages of the printout. There is always a first page with the title, even for no lines.
std::vector<PrintPage> layoutTextPrint(const QStringList& lines, const PrintMetrics& m);

// The metrics of `device` in its default font: the title at 20 points, the lines at 10.
PrintMetrics textPrintMetrics(QPagedPaintDevice& device);
// Lays out `text` (lines joined by CR LF) for `device` and paints it there, one device page per layout
// page. The caller opens the device (the job title is set there); returns the number of pages.
int printText(QPagedPaintDevice& device, const QString& text);

} // namespace zf
