/*
 * Lays out and paints printouts and exported pictures of day rows, and paged text lists. For
 * pictures, planPicture gives each day a rectangle, and paintPicture hands those rectangles to one
 * DayRowPainter, either onto an image or, through paintPrintPage, scaled into a page. The place on
 * the page comes from computePageGeometry, which works on measured numbers and settings alone and
 * so needs no painter. Lists take a separate path: layoutListPrint splits lines into pages and
 * printTitledList draws them. Layout positions are top left corners, so the drawing code adds the
 * font's ascent to reach the baseline QPainter expects.
 */
#include "display/printout.h"

#include "core/ages.h"
#include "core/datetime.h"
#include "core/kalender.h"
#include "core/textlines.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace zf {

QSize pageModelSize(bool landscape) { return landscape ? QSize(297, 210) : QSize(210, 297); }

// Works on its own copy of the table, so the caller's colours stay as they are. Kinds of day other
// than weekday, Saturday and Sunday keep their colours whatever the two flags say.
WochentagFarben printFarben(WochentagFarben f, bool noWeekdayColours, bool noWeekendColours) {
    constexpr TColor kWhite = 0xFFFFFF;
    auto whiten = [&](Tagesart art) { f.farben[static_cast<std::size_t>(art)].fill(kWhite); };
    if (noWeekdayColours) whiten(Tagesart::Wochentag);
    if (noWeekendColours) {
        whiten(Tagesart::Samstag);
        whiten(Tagesart::Sonntag);
    }
    return f;
}

// For arrangement 0 the days must be in ascending order, because the width is taken from the
// months of the first and last day and a new column starts at each change of month. Without days
// the size still is at least 1 x 1 and there are no rows.
PicturePlan planPicture(const std::vector<PictureDay>& days, int listWidth, int arrangement) {
    PicturePlan plan;
    // Numbers months without a gap at the turn of the year, so they can be subtracted: December
    // 2023 gives 24287, January 2024 gives 24288. Comparing the month alone would also merge the
    // same month of two years.
    auto monthOf = [](int day) {
        const Ymd d = decodeDate(day);
        return d.year * 12 + d.month - 1;
    };
    if (arrangement == 0) {
        int months = 0, tallest = 1;
        if (!days.empty()) {
            months = monthOf(days.back().day) - monthOf(days.front().day) + 1;
            // Starts at 1 because the first row of a column stands at y = 1. Two rows of 20 pixels
            // therefore need a height of 41.
            int sum = 1, month = monthOf(days.front().day);
            for (const PictureDay& d : days) {
                if (monthOf(d.day) != month) {
                    month = monthOf(d.day);
                    sum = 1;
                }
                sum += d.height;
                tallest = std::max(tallest, sum);
            }
        }
        plan.size = QSize(std::max(1, (listWidth + 5) * months), tallest);
    } else {
        int sum = 1;
        for (const PictureDay& d : days) sum += d.height;
        plan.size = QSize(std::max(1, listWidth), sum);
    }
    int x = 1, y = 1;
    int month = days.empty() ? 0 : monthOf(days.front().day);
    for (const PictureDay& d : days) {
        if (arrangement == 0 && monthOf(d.day) != month) {
            month = monthOf(d.day);
            // With a list width of 200 the first column starts at x = 1 and the second at 206, in
            // step with the 205 pixels per month counted in the width above.
            x += listWidth + 5;
            y = 1;
        }
        // QRect's corner constructor includes the bottom right pixel, hence the - 1. The next row
        // then starts directly below this one, without gap or overlap.
        plan.rows.push_back({d.day, QRect(QPoint(x, y), QPoint(x + listWidth - 1, y + d.height - 1))});
        y += d.height;
    }
    return plan;
}

// Fills only design, colours and settings; categories, filter and today keep their defaults until
// the caller sets them. The settings come by value, so the grey mode set here doesn't reach the
// list's own settings.
PictureStyle printStyle(const GesamtDesign& design, const WochentagFarben& farben, PaintSettings settings,
                        const Form9Settings& form9) {
    PictureStyle st;
    st.design = design;
    st.farben = printFarben(farben, form9.MoFrohneColor_Checked, form9.SaSoohneColor_Checked);
    settings.grey = form9.graustufen_Checked;
    st.settings = settings;
    return st;
}

// The painter keeps references to the state and to parts of the style and a pointer to the font
// cache, so these have to outlive it; that is why state and fonts are declared before it. One
// cache serves the whole picture, so fonts and laid-out texts are reused from row to row.
void paintPicture(QPainter& p, Kalender& kal, const PicturePlan& plan, const PictureStyle& style) {
    InteractionState state;
    state.today = style.today;
    PaintCache fonts;
    DayRowPainter painter(p, kal, style.design, style.farben, style.settings, style.categories, style.filter,
                          state, &fonts);
    int index = 0;
    for (const PictureRow& row : plan.rows) {
        // The defaults matter here: marked stays false, so selected days print without their
        // marking, and a rowCount of 0 keeps the painter from triggering a list extension.
        RowInfo info;
        info.rowIndex = index++;
        const QRect& r = row.rect;
        // TRect takes its right and bottom edge one past the last pixel, while QRect's right() and
        // bottom() are the last pixel itself.
        painter.paint({r.left(), r.top(), r.right() + 1, r.bottom() + 1}, kal.getDay(row.day), info);
    }
}

QImage renderPicture(Kalender& kal, const PicturePlan& plan, const PictureStyle& style) {
    QImage img(plan.size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setClipRect(QRect(QPoint(0, 0), plan.size));
    paintPicture(p, kal, plan, style);
    return img;
}

namespace {

// Binding the font to the device makes its point size count at the device's resolution instead of
// the screen's. Measuring and drawing both have to use such a font, or the text won't fit the
// heights the layout was computed with.
QFont pageFont(const QString& family, int points, QPaintDevice& device) {
    QFont f(family);
    f.setPointSize(points);
    return QFont(f, &device);
}

QFont titleFont(QPaintDevice& d) { return pageFont(QStringLiteral("Tahoma"), 16, d); }
QFont subtitleFont(QPaintDevice& d) { return pageFont(QStringLiteral("Arial"), 8, d); }

// Scales the box's edges, not its size, from model millimetres to device pixels, so boxes that
// touch in the model still touch on the page. On a page 794 pixels wide and 210 mm in the model,
// left 100 and width 75 give pixels 378 to 660.
QRect mapBox(const PageMetrics& m, QSize model, int left, int top, int width, int height) {
    const int l = static_cast<int>(static_cast<double>(m.width) * left / model.width());
    const int r = static_cast<int>(static_cast<double>(m.width) * (left + width) / model.width());
    const int t = static_cast<int>(static_cast<double>(m.height) * top / model.height());
    const int b = static_cast<int>(static_cast<double>(m.height) * (top + height) / model.height());
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

} // namespace

PageMetrics pageMetrics(QPaintDevice& device) {
    PageMetrics m;
    m.width = device.width();
    m.height = device.height();
    m.titleHeight = QFontMetrics(titleFont(device), &device).height();
    m.subtitleHeight = QFontMetrics(subtitleFont(device), &device).height();
    return m;
}

// Fits the longer side of the picture first and falls back to the other one when the result is too
// wide or too high. A 400 x 500 picture in 600 x 800 at zoom 100 first becomes 640 x 800, which is
// too wide, and then 600 x 750. Both sides of the picture must be above 0, since they are used as
// divisors; planPicture keeps to that.
QSize printPictureSize(int aw, int ah, QSize picture, int zoom) {
    const double w = picture.width(), h = picture.height();
    int width = 0, height = 0;
    if (w < h) {
        height = static_cast<int>(ah * zoom / 100.0);
        width = static_cast<int>(w / h * height);
        if (width > aw) {
            width = static_cast<int>(aw * zoom / 100.0);
            height = static_cast<int>(h / w * width);
        }
    } else {
        width = static_cast<int>(aw * zoom / 100.0);
        height = static_cast<int>(h / w * width);
        if (height > ah) {
            height = static_cast<int>(ah * zoom / 100.0);
            width = static_cast<int>(w / h * height);
        }
    }
    return {width, height};
}

// With a page of 794 x 1123, a title height of 30 and a subtitle height of 15, the margin is 56
// and the header 52. The picture then starts no higher than 108, even where its box in the model
// would put it at 79.
PageGeometry computePageGeometry(const PageMetrics& m, QSize picture, const Form9Settings& s) {
    PageGeometry g;
    const QSize model = pageModelSize(s.Ausrichtung_ItemIndex == 1);
    g.margin = std::max(m.width, m.height) / 20;
    g.titlePos = QPoint(g.margin, g.margin);
    const int th11 = static_cast<int>(m.titleHeight * 1.1);
    g.subtitlePos = QPoint(g.margin, g.margin + th11);
    g.headerHeight = static_cast<int>((m.subtitleHeight + m.titleHeight * 1.1) * 1.1);
    const int aw = m.width - 2 * g.margin;
    const int ah = m.height - 2 * g.margin - g.headerHeight;
    const QSize size = printPictureSize(aw, ah, picture, s.TB_Position);
    const int left = static_cast<int>(static_cast<double>(m.width) * s.PanelImg_Left / model.width());
    const int top = static_cast<int>(static_cast<double>(m.height) * s.PanelImg_Top / model.height());
    // The box's place as the model has it, but never over the title and subtitle: the picture would cut
    // "Erstellt am ...". The available height already leaves the header's room.
    g.picture = QRect(left, std::max(top, g.margin + g.headerHeight), size.width(), size.height());
    g.notes = mapBox(m, model, s.PanelNotizen_Left, s.PanelNotizen_Top, s.PanelNotizen_Width,
                     s.PanelNotizen_Height);
    g.todo = mapBox(m, model, s.PanelToDo_Left, s.PanelToDo_Top, s.PanelToDo_Width, s.PanelToDo_Height);
    g.tasks = mapBox(m, model, s.PanelAufgaben_Left, s.PanelAufgaben_Top, s.PanelAufgaben_Width,
                     s.PanelAufgaben_Height);
    return g;
}

// Unlike printPictureSize it fits the longer side only, into nine tenths of the model, and accepts
// an empty picture. A 400 x 500 picture on a 210 x 297 model at zoom 50 has room for 268 and
// becomes 107 x 134.
QSize previewPictureSize(QSize model, QSize picture, int zoom) {
    const double w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return {0, 0};
    if (h > w) {
        const int room = model.height() - model.height() / 10; // whole pixels
        const int height = static_cast<int>(room * zoom / 100.0);
        return {static_cast<int>(w / h * height), height};
    }
    const int room = model.width() - model.width() / 10; // whole pixels
    const int width = static_cast<int>(room * zoom / 100.0);
    return {width, static_cast<int>(h / w * width)};
}

// The orientation must be set before the call, as the picture's place depends on it: left 10 and
// top 21 in portrait, 14 and 29 in landscape. Both values derive from the model's width. The text
// boxes get the same place in either orientation.
void resetLayout(Form9Settings& s) {
    const QSize model = pageModelSize(s.Ausrichtung_ItemIndex == 1);
    s.TB_Position = 50;
    s.PanelImg_Left = model.width() / 20;
    s.PanelImg_Top = model.width() / 10;
    s.PanelNotizen_Left = 100;
    s.PanelNotizen_Top = 25;
    s.PanelNotizen_Width = 75;
    s.PanelNotizen_Height = 60;
    s.PanelToDo_Left = 25;
    s.PanelToDo_Top = 100;
    s.PanelToDo_Width = 75;
    s.PanelToDo_Height = 60;
}

QString printTitle(double firstDay, double lastDay) {
    return QStringLiteral("Kalender: ") + dateKey(firstDay) + QStringLiteral(" bis ") + dateKey(lastDay);
}

QString printSubtitle(double today, const QString& webAddress) {
    const QString base = QStringLiteral("Erstellt am ") + dateKey(today) + QStringLiteral(" mit Zeitfalter");
    // Without an address a dangling dash would end the line.
    return webAddress.isEmpty() ? base : base + QStringLiteral(" - ") + webAddress;
}

// Without tasks the result is empty, and paintPrintPage then draws no task box.
QString taskBoxText(const QStringList& tasks) {
    QStringList lines;
    for (const QString& t : tasks) lines << QStringLiteral("* ") + t;
    return lines.join(u'\n');
}

// Draws in layers: white page, header, picture, then the text boxes, which therefore stand on top
// of the picture where they overlap it.
void paintPrintPage(QPainter& p, QSize page, Kalender& kal, const PicturePlan& plan,
                    const PictureStyle& style, const Form9Settings& s, const PrintTexts& texts) {
    QPaintDevice& device = *p.device();
    PageMetrics m = pageMetrics(device);
    // The page size passed in replaces the device's, while the text heights stay as measured on
    // the device.
    m.width = page.width();
    m.height = page.height();
    const PageGeometry g = computePageGeometry(m, plan.size, s);
    p.fillRect(QRect(QPoint(0, 0), page), Qt::white);
    p.setPen(Qt::black);

    const QFont title = titleFont(device), subtitle = subtitleFont(device);
    p.setFont(title);
    p.drawText(g.titlePos + QPoint(0, QFontMetrics(title, &device).ascent()), texts.title);
    p.setFont(subtitle);
    p.drawText(g.subtitlePos + QPoint(0, QFontMetrics(subtitle, &device).ascent()), texts.subtitle);

    // The rows are painted at their list size and stretched into the picture's place, so text stays text.
    if (g.picture.width() > 0 && g.picture.height() > 0 && !plan.size.isEmpty()) {
        p.save();
        // The clip is set before translating and scaling, because g.picture is in page pixels. The
        // save and restore around this block keep clip and scale away from the text boxes.
        p.setClipRect(g.picture);
        p.translate(g.picture.topLeft());
        // Each axis has its own factor, since the picture's sides were cut to whole pixels
        // separately; this way the plan fills its place exactly.
        p.scale(static_cast<double>(g.picture.width()) / plan.size.width(),
                static_cast<double>(g.picture.height()) / plan.size.height());
        p.fillRect(QRect(QPoint(0, 0), plan.size), Qt::white);
        paintPicture(p, kal, plan, style);
        p.restore();
    }

    QFont boxFont(QStringLiteral("Tahoma"));
    // QFont accepts only point sizes above 0, so a setting of 0 or less prints at 1 point.
    boxFont.setPointSize(std::max(1, s.TextOutFontSize_Value));
    auto box = [&](const QRect& r, const QString& text) {
        if (text.isEmpty() || r.isEmpty()) return;
        p.save();
        p.setClipRect(r);
        p.setFont(QFont(boxFont, &device));
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        p.restore();
    };
    if (s.printTodo_Checked) box(g.todo, texts.todo);
    if (s.PrintTagesNotizen_Checked) box(g.notes, texts.notes);
    if (s.PrintAufgaben_Checked) box(g.tasks, taskBoxText(texts.tasks));
}

bool printMarkedDays(QPagedPaintDevice& device, Kalender& kal, const PicturePlan& plan,
                     const PictureStyle& style, const Form9Settings& s, const PrintTexts& texts) {
    QPainter p(&device);
    if (!p.isActive()) return false;
    paintPrintPage(p, QSize(device.width(), device.height()), kal, plan, style, s, texts);
    // Ending the painter explicitly lets its result reach the caller; the destructor would drop
    // it.
    return p.end();
}

std::vector<ListPrintPage> layoutListPrint(const std::vector<std::optional<QString>>& lines, int width,
                                           int height, int titleHeight, int lineHeight) {
    const int x = width / 10, top = height / 10;
    std::vector<ListPrintPage> pages(1);
    pages.back().hasTitle = true;
    pages.back().titlePos = QPoint(x, top);
    int k = 1;
    bool pageDue = false;
    for (const auto& line : lines) {
        // A page begins only for a line that goes on it, so a full last page leaves no blank one behind.
        if (pageDue) {
            pages.emplace_back();
            pageDue = false;
        }
        // An empty optional draws nothing but still uses up its slot, since k moves on below.
        if (line) pages.back().lines.push_back({QPoint(x, top + titleHeight + lineHeight * k), *line});
        if (top + titleHeight + static_cast<double>(lineHeight) * (k + 1) > 0.9 * height) {
            pageDue = true;
            k = 1;
        } else {
            ++k;
        }
    }
    return pages;
}

QString yearlyJobTitle(int year) {
    return QStringLiteral("Zeitfalter Jährliche Termine ") + QString::number(year);
}

// Expects the items grouped by month, as a gap is put in wherever the month differs from the item
// before. The title and its rule go into the text list only; on paper the title is passed to
// printTitledList separately.
YearlyPrint yearlyPrint(const std::vector<YearlyItem>& items, int year) {
    YearlyPrint out;
    out.title = QStringLiteral("Zeitfalter: Jährliche Termine ") + QString::number(year);
    out.textList << QString() << out.title << QString(37, u'-');
    QString month;
    bool first = true;
    for (const YearlyItem& item : items) {
        const QString m = item.caption.left(2);
        if (first || m != month) {
            out.printed.emplace_back(std::nullopt);
            out.textList << QString();
        }
        first = false;
        month = m;
        // Cuts fixed positions out of the caption: "03 / 17" with the year 2024 becomes
        // "17.03.2024", followed by three spaces and the text.
        const QString line = item.caption.mid(5, 2) + u'.' + m + u'.' + QString::number(year) +
                             QStringLiteral("   ") + oneLineText(CalcAge(item.text, year));
        out.printed.emplace_back(line);
        out.textList << line;
    }
    return out;
}

int printTitledList(QPagedPaintDevice& device, const QString& title,
                    const std::vector<std::optional<QString>>& lines) {
    QPainter p(&device);
    if (!p.isActive()) return 0;
    const QFont big = pageFont(QFont().family(), 20, device);
    const QFont body = pageFont(QFont().family(), 12, device);
    const QFontMetrics bm(big, &device), fm(body, &device);
    const int th = bm.height();
    // Capital height plus descender (p less o), with a fifth added as spacing. Glyph heights of 12
    // for F, 12 for p and 8 for o give 16 * 1.2, cut to 19.
    const int lh = static_cast<int>((fm.boundingRect(QStringLiteral("F")).height() +
                                     fm.boundingRect(QStringLiteral("p")).height() -
                                     fm.boundingRect(QStringLiteral("o")).height()) *
                                    1.2);
    const std::vector<ListPrintPage> pages = layoutListPrint(lines, device.width(), device.height(), th, lh);
    bool firstPage = true;
    for (const ListPrintPage& page : pages) {
        // Starting the painter has already opened the first page, so a new one is requested only
        // between pages; otherwise the job would begin with a blank sheet.
        if (!firstPage) device.newPage();
        firstPage = false;
        if (page.hasTitle) {
            p.setFont(big);
            p.drawText(page.titlePos + QPoint(0, bm.ascent()), title);
        }
        p.setFont(body);
        for (const ListPrintLine& l : page.lines) p.drawText(l.pos + QPoint(0, fm.ascent()), l.text);
    }
    return static_cast<int>(pages.size());
}

// Call this before a painter is opened on the writer, because the page size and resolution decide
// the width and height the layout reads. The page margins are zero as computePageGeometry keeps
// its own.
void setUpPrintPdf(QPdfWriter& pdf, const Form9Settings& s) {
    pdf.setResolution(96);
    pdf.setTitle(kPrintJobTitle);
    pdf.setCreator(QStringLiteral("Zeitfalter"));
    pdf.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4),
        s.Ausrichtung_ItemIndex == 1 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
}

} // namespace zf
