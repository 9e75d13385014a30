#pragma once
// Entries as plain text: the notice's line of one entry, the text of the marked days (clipboard and
// printout) and the page layout of that text's printout.
#include "core/kalender.h"
#include "core/termin.h"
#include "session/filters.h"

#include <QLine>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <vector>

class QPagedPaintDevice;

namespace zf {

inline const QString kDaySeparatorSunday = QString(42, QLatin1Char('='));
inline const QString kDaySeparator = QString(42, QLatin1Char('-'));
inline const QString kTextPrintTitle = QStringLiteral("Zeitfalter Termine");

// The notice's line of an entry, for a day in `year`; empty for holiday entries, day colours and entries
// whose category is switched off.
QString entryLine(const TTermin& t, int year, const FilterState& filter);
// Appends entryLine to the text collected so far.
void appendEntryLine(QString& text, const TTermin& t, int year, const FilterState& filter);

// The lines of the marked days: per day a header, its shown entries and a separator. `rowTexts` are the
// item texts of the marked rows in list order; each holds the row's day number.
QStringList markedDaysLines(Kalender& kal, const FilterState& filter, const QStringList& rowTexts);
// The same lines joined with CR LF; empty without marked rows.
QString markedDaysText(Kalender& kal, const FilterState& filter, const QStringList& rowTexts);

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
