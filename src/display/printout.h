#pragma once
// Printing the marked days as a picture of their day rows on a page with text boxes, the picture itself
// (for the JPEG export) and the plain list printouts (to-do pad, yearly dates, a day note). The geometry is
// computed from page sizes and settings alone; painting goes to any QPagedPaintDevice (a printer or a PDF
// writer) or to a QImage page.
#include "display/design.h"
#include "display/filters.h"
#include "display/paint.h"
#include "storage/categories.h"
#include "storage/settings.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QPdfWriter;

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

namespace zf {

class Kalender;

inline const QString kPrintJobTitle = QStringLiteral("Zeitfalter Druckauftrag");
inline const QString kTodoPrintTitle = QStringLiteral("Zeitfalter Notizen");
inline const QString kPictureFileName = QStringLiteral("Ausdruck.bmp");
inline const QString kYearlyTextFileName = QStringLiteral("jTermine.txt");
inline const QString kPrintCaption = QStringLiteral("Drucken...");
inline const QString kExportCaption = QStringLiteral("JPEG-Export...");
inline const QString kJpegFilter = QStringLiteral("JPEG-Grafikdatei (*.jpg)");

// The page model of the print window: millimetres of an A4 sheet.
QSize pageModelSize(bool landscape);

// The weekday colour table while the picture is painted: weekdays and/or weekends white.
WochentagFarben printFarben(WochentagFarben f, bool noWeekdayColours, bool noWeekendColours);

// ------------------------------------------------------------------------------------------------ picture

struct PictureDay {
    int day = 0;    // whole day number
    int height = 0; // row height in the main list
};

struct PictureRow {
    int day = 0;
    QRect rect; // in picture pixels
};

struct PicturePlan {
    QSize size;
    std::vector<PictureRow> rows;
};

// Arrangement 0: one column per month, list width + 5 apart; 1: all rows in one column.
PicturePlan planPicture(const std::vector<PictureDay>& days, int listWidth, int arrangement);

// What the rows are painted with.
struct PictureStyle {
    GesamtDesign design;
    WochentagFarben farben; // already through printFarben
    PaintSettings settings; // grey mode in settings.grey
    KategorienListe categories;
    FilterState filter;
    std::optional<int> today;
};

// The style of the print settings over the main list's design and colours.
PictureStyle printStyle(const GesamtDesign& design, const WochentagFarben& farben, PaintSettings settings,
                        const Form9Settings& form9);

// Paints the plan's rows, unmarked, at the painter's current transform (picture pixel coordinates).
void paintPicture(QPainter& p, Kalender& kal, const PicturePlan& plan, const PictureStyle& style);
// The picture as an image, white where no row stands.
QImage renderPicture(Kalender& kal, const PicturePlan& plan, const PictureStyle& style);

// ------------------------------------------------------------------------------------------------ page

// What the geometry needs of the device: the page in device pixels and two measured text heights.
struct PageMetrics {
    int width = 0, height = 0;
    int titleHeight = 0, subtitleHeight = 0;
};

struct PageGeometry {
    int margin = 0;
    QPoint titlePos, subtitlePos; // top left
    int headerHeight = 0;
    QRect picture;
    QRect notes, todo, tasks; // the text boxes on the page
};

PageMetrics pageMetrics(QPaintDevice& device);
// Size of the picture on the page before it is placed.
QSize printPictureSize(int availableWidth, int availableHeight, QSize picture, int zoom);
PageGeometry computePageGeometry(const PageMetrics& m, QSize picture, const Form9Settings& s);
// The preview picture's size in the page model.
QSize previewPictureSize(QSize model, QSize picture, int zoom);

// The page model boxes after "Zurücksetzen".
void resetLayout(Form9Settings& s);

struct PrintTexts {
    QString title, subtitle;
    QString todo;      // shown when printTodo_Checked
    QString notes;     // when PrintTagesNotizen_Checked and not empty
    QStringList tasks; // texts of the active task list, when PrintAufgaben_Checked
};

QString printTitle(double firstDay, double lastDay);
QString printSubtitle(double today, const QString& webAddress);
// "* " + text for each task.
QString taskBoxText(const QStringList& tasks);

// One page: white, header, picture painted as vectors into its place, text boxes. `page` is the device size.
void paintPrintPage(QPainter& p, QSize page, Kalender& kal, const PicturePlan& plan,
                    const PictureStyle& style, const Form9Settings& s, const PrintTexts& texts);
// The print job on an open device (a printer or PDF writer, not yet painted). False when it cannot paint.
bool printMarkedDays(QPagedPaintDevice& device, Kalender& kal, const PicturePlan& plan,
                     const PictureStyle& style, const Form9Settings& s, const PrintTexts& texts);
// A PDF file of the print job: A4 in the chosen orientation, at 96 dpi so that the row fonts keep the list's
// pixel sizes when the rows are stretched onto the page.
void setUpPrintPdf(QPdfWriter& pdf, const Form9Settings& s);

// ------------------------------------------------------------------------------------------------ lists

struct ListPrintLine {
    QPoint pos; // top left
    QString text;
};
struct ListPrintPage {
    bool hasTitle = false;
    QPoint titlePos;
    std::vector<ListPrintLine> lines;
};

// Lines under a title at (W/10, H/10), line k of a page (from 1) at H/10 + titleHeight + lineHeight * k;
// a page ends when the next line would stand below 0.9 * H. An empty optional skips a line on paper.
std::vector<ListPrintPage> layoutListPrint(const std::vector<std::optional<QString>>& lines, int width,
                                           int height, int titleHeight, int lineHeight);

// The printable lines of the yearly-date list and the text list saved as jTermine.txt.
struct YearlyItem {
    QString caption; // "MM / DD"
    QString text;    // the entry's text, ages not yet filled in
};
struct YearlyPrint {
    QString title;
    std::vector<std::optional<QString>> printed;
    QStringList textList;
};
YearlyPrint yearlyPrint(const std::vector<YearlyItem>& items, int year);
QString yearlyJobTitle(int year);

// A titled list at 20 / 12 points on the device as a job; returns the pages printed, 0 when it cannot paint.
int printTitledList(QPagedPaintDevice& device, const QString& title,
                    const std::vector<std::optional<QString>>& lines);
inline int printTodoPad(QPagedPaintDevice& device, const QString& text) {
    std::vector<std::optional<QString>> lines;
    for (const QString& l : text.split(u'\n')) lines.emplace_back(QString(l).remove(u'\r'));
    return printTitledList(device, kTodoPrintTitle, lines);
}

} // namespace zf
