// zeitfalter-render: the painting commands of zeitfalter-cli ("zeitfalter-cli render" starts it). It links
// the GUI library, which the command-line tool itself keeps out of its start-up.
#include "cli/common.h"
#include "display/displaysession.h"
#include "display/printout.h"
#include "display/render.h"
#include "display/wallpaper.h"
#include "display/yearoverview.h"
#include "editing/notes.h"
#include "editing/tasks.h"
#include "platform/memory.h"
#include "platform/wallpaper.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace zf::cli {

namespace {

constexpr int kYearPictureWidth = 1440;

// The main design of --design, else the settings' one; the exit code when it cannot be used.
std::optional<int> useDesign(const Args& a, Session& session, DisplaySession& display) {
    // A returned exit code means the command must stop with it, the message being printed already;
    // an empty result means the design is set.
    const QString designName =
        a.values.value(QStringLiteral("design"), session.settings().Form1.CBDesign_Hint);
    auto choice = display.designChoice(designName);
    if (!choice) return failure(choice.error());
    // designChoice may settle on another design than the one asked for. That is an error only when
    // --design named it; a name from the settings that no longer exists gives way to the design
    // chosen instead.
    if (a.values.contains(QStringLiteral("design")) && choice->hint != designName)
        return failure(QStringLiteral("Das Design „%1“ gibt es nicht. Vorhanden: %2")
                           .arg(designName, choice->items.join(QStringLiteral(", "))));
    if (auto st = display.setMainDesign(choice->hint); !st) return failure(st.error());
    return std::nullopt;
}

// Nearly all options are checked before the session is opened, so a wrong call returns 2 without
// touching the data directory. The holiday options are the exception, as they act on the opened
// session.
int cmdRender(const Args& a, Session& session) {
    // --year paints the year overview instead of day rows.
    const bool yearMode = a.values.contains(QStringLiteral("year"));
    std::optional<int> year;
    std::optional<QDate> from, to;
    if (yearMode) {
        if (!a.positional.isEmpty()) return usage(QStringLiteral("render --year nimmt kein VON und BIS."));
        year = toInt(a.values.value(QStringLiteral("year")));
        if (!year || *year < 1 || *year > 9999)
            return usage(QStringLiteral("--year muss zwischen 1 und 9999 liegen."));
    } else {
        if (a.positional.isEmpty() || a.positional.size() > 2)
            return usage(QStringLiteral("render braucht VON und optional BIS."));
        from = parseIsoDate(a.positional[0]);
        // A single date stands for a range of one day.
        to = a.positional.size() > 1 ? parseIsoDate(a.positional[1]) : from;
        if (!from || !to) return usage(QStringLiteral("Ein Datum muss die Form yyyy-mm-dd haben."));
        // Equal dates pass. The limit below compares the distance, which is one less than the
        // number of rows: 3659 days apart makes 3660 rows and is allowed, 3660 apart is refused.
        if (*to < *from) return usage(QStringLiteral("BIS liegt vor VON."));
        // Every row is measured and painted into one picture; beyond some years it could not be allocated.
        if (from->daysTo(*to) >= kMaxRenderDays)
            return usage(QStringLiteral("render malt höchstens %1 Tage auf einmal.").arg(kMaxRenderDays));
    }
    const QString out = a.values.value(QStringLiteral("out"));
    if (out.isEmpty()) return usage(QStringLiteral("render braucht --out DATEI (.png oder .jpg)."));
    // The suffix alone picks the format, in upper or lower case; it is passed on to the image
    // writer further down.
    const QString suffix = QFileInfo(out).suffix().toLower();
    const bool jpeg = suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg");
    if (!jpeg && suffix != QStringLiteral("png"))
        return usage(QStringLiteral("--out muss auf .png oder .jpg enden."));

    // An absent option gives the fallback, a value within the bounds gives itself, anything else
    // gives nullopt. The messages below repeat the bounds by hand, so both places have to change
    // together.
    auto number = [&](const char* name, int fallback, int lo, int hi) -> std::optional<int> {
        const QString key = QString::fromLatin1(name);
        if (!a.values.contains(key)) return fallback;
        const auto v = toInt(a.values.value(key));
        if (!v || *v < lo || *v > hi) return std::nullopt;
        return v;
    };
    // Twelve columns need room: the year picture is wider by default.
    const auto width = number("width", yearMode ? kYearPictureWidth : 500, 50, 20000);
    const auto dpi = number("dpi", 96, 24, 1200);
    const auto scale = number("scale", 1, 1, 4);
    const auto quality = number("quality", 90, 1, 100);
    // Rows stop at this height as they did in the window's list; entries that do not fit show as "+N".
    const auto rowMax = number("row-max", 255, 0, 100000);
    // All numbers are read before the first complaint, so the order of these lines decides which
    // message appears when several are wrong.
    if (!width) return usage(QStringLiteral("--width muss zwischen 50 und 20000 liegen."));
    if (!dpi) return usage(QStringLiteral("--dpi muss zwischen 24 und 1200 liegen."));
    if (!quality) return usage(QStringLiteral("--quality muss zwischen 1 und 100 liegen."));
    if (!scale) return usage(QStringLiteral("--scale muss zwischen 1 und 4 liegen."));
    if (!rowMax) return usage(QStringLiteral("--row-max muss zwischen 0 und 100000 liegen."));

    RenderOptions opt;
    opt.width = *width;
    opt.dpi = *dpi;
    opt.pixelRatio = *scale;
    opt.maxRowHeight = *rowMax;
    if (a.values.contains(QStringLiteral("today"))) {
        const auto t = parseIsoDate(a.values.value(QStringLiteral("today")));
        if (!t) return usage(QStringLiteral("--today muss die Form yyyy-mm-dd haben."));
        // The painter counts in whole days, hence the cut to int. Without --today the default of
        // RenderOptions stays.
        opt.today = static_cast<int>(toDouble(*t));
    }
    if (a.values.contains(QStringLiteral("marked"))) {
        // Empty parts are skipped and blanks trimmed, so "2024-05-01,, 2024-05-03," marks two
        // days. One unreadable date refuses the whole list.
        for (const QString& m : a.values.value(QStringLiteral("marked")).split(u',', Qt::SkipEmptyParts)) {
            const auto d = parseIsoDate(m.trimmed());
            if (!d) return usage(QStringLiteral("--marked nimmt Daten yyyy-mm-dd, durch Kommas getrennt."));
            opt.marked.insert(static_cast<int>(toDouble(*d)));
        }
    }

    // The order matters from here on: useDesign reads settings that opening has loaded, and the
    // paint options further down read the designs it has set.
    auto opened = openSession(a, session);
    if (!opened) return failure(opened.error());
    DisplaySession display(session);
    if (auto rc = useDesign(a, session, display)) return *rc;
    if (yearMode)
        if (auto st = display.setYearOverviewDesign(); !st) return failure(st.error());
    // Opening can succeed although the categories could not be read. Painting stops here rather
    // than going on without them.
    if (!opened->categoriesError.isEmpty()) return failure(opened->categoriesError);

    Kalender& kal = session.kalender();
    // Opening does not load the entries; this call fills kal, which the painting then reads.
    if (auto st = session.store().TermineLaden(kal); !st) return failure(st.error());
    // --special drives the painted moon symbols as well, as the setting does.
    if (auto e = useHolidayOptions(a, session)) return usage(*e);

    // Taken once the design is chosen and the holiday options are in force, so the picture follows
    // this run's options and not just the stored settings.
    opt.design = display.designs().haupt;
    opt.farben = display.designs().farben;
    opt.settings = display.paintSettings();
    opt.categories = session.categories();
    opt.filter = session.filter();

    QImage image;
    if (yearMode) {
        // Each day cell as tall as the overview's design asks for one row.
        const int rowHeight =
            std::clamp(display.designs().jahresuebersicht.TagGenerell.I_Standardhoehe, 8, 400);
        // The picture's height follows from the design, not from an option: the header plus
        // kYearDayRows rows of rowHeight, which the clamp holds between 8 and 400. The months are
        // counted from the first of the given year.
        const YearOverviewGeometry g(opt.width, kYearHeaderHeight + kYearDayRows * rowHeight,
                                     monthCounter(*year, 1));
        const YearPaintInput in{kal, display.designs(), opt.settings, opt.categories, opt.filter, opt.today};
        image = yearOverviewPicture(g, in, opt.pixelRatio);
        // The year painting is not handed the dpi, so the resolution is noted on the finished
        // image. Qt wants dots per metre and an inch is 0.0254 m: 96 dpi gives 3779.5, rounded to
        // 3780.
        const int dpm = static_cast<int>(std::lround(opt.dpi / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    } else {
        image = renderDays(kal, static_cast<int>(toDouble(*from)), static_cast<int>(toDouble(*to)), opt);
    }
    // A null image is also what QImage yields when its memory cannot be allocated.
    if (image.isNull()) return failure(QStringLiteral("Das Bild konnte nicht gemalt werden."));
    QImageWriter writer(out, jpeg ? "jpg" : "png");
    // For PNG the value would steer compression instead, so --quality is accepted there and left
    // unused.
    if (jpeg) writer.setQuality(*quality);
    if (!writer.write(image))
        return failure(QStringLiteral("Das Bild „%1“ konnte nicht geschrieben werden: %2")
                           .arg(out, writer.errorString()));
    // The absolute path is printed only after the file has been written, so a caller that reads it
    // can rely on success.
    writeOut((QFileInfo(out).absoluteFilePath() + u'\n').toUtf8());
    return kOk;
}

// The screen's size in pixels; without a real screen the usual full HD.
QSize screenSize() {
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms can report a primary screen too, of a size that belongs
    // to no monitor. The platform name is therefore tested along with the pointer.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal"))
        return {1920, 1080};
    // Qt reports the size in device-independent pixels: 1280x720 at a ratio of 1.5 is 1920x1080 on
    // the screen.
    return screen->size() * screen->devicePixelRatio();
}

// Two ways lead on from the shared preparation: with --preview the picture goes to a file and the
// command ends, without it DesktopCalendar makes the picture and sets it through the callbacks
// given to it.
int cmdWallpaper(const Args& a, Session& session) {
    if (!a.positional.isEmpty()) return usage(QStringLiteral("wallpaper nimmt keine weiteren Argumente."));
    QSize size = screenSize();
    if (a.values.contains(QStringLiteral("size"))) {
        static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
        const auto m = form.match(a.values.value(QStringLiteral("size")));
        // Five digits at most cannot overflow toInt. Text of another form leaves both sides at 0,
        // so the range check below catches it with the same message.
        const int w = m.hasMatch() ? m.captured(1).toInt() : 0, h = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (w < 16 || h < 16 || w > 16384 || h > 16384)
            return usage(QStringLiteral("--size muss die Form BxH haben, 16 bis 16384 Pixel je Seite."));
        size = QSize(w, h);
    }
    const QString preview = a.values.value(QStringLiteral("preview"));
    QByteArray format;
    // Tests for the option and not for its text: an empty "--preview=" ends in the usage message
    // below instead of going on to change the real wallpaper.
    if (a.values.contains(QStringLiteral("preview"))) {
        const QString suffix = QFileInfo(preview).suffix().toLower();
        if (suffix == QStringLiteral("png")) format = "png";
        else if (suffix == QStringLiteral("jpg") || suffix == QStringLiteral("jpeg")) format = "jpg";
        else if (suffix == QStringLiteral("bmp")) format = "bmp";
        else return usage(QStringLiteral("--preview muss auf .png, .jpg oder .bmp enden."));
    }

    auto opened = openSession(a, session);
    if (!opened) return failure(opened.error());
    DisplaySession display(session);
    // The design comes from the settings here; this command does not read --design.
    if (auto st = display.setMainDesign(session.settings().Form1.CBDesign_Hint); !st)
        return failure(st.error());
    Kalender& kal = session.kalender();
    if (auto st = session.store().TermineLaden(kal); !st) return failure(st.error());

    RenderOptions opt;
    opt.design = display.designs().haupt;
    opt.farben = display.designs().farben;
    opt.settings = display.paintSettings();
    opt.categories = session.categories();
    opt.filter = session.filter();
    opt.clock = &kal.clock();
    // A row taller than the screen could never be seen whole.
    opt.maxRowHeight = size.height();
    const QString todo = QDir(session.dataDir()).filePath(QStringLiteral("Todo.txt"));
    // Gathers the content anew on each call. It holds references to locals of this function, and
    // so does the calendar function inside the result; neither may be used after cmdWallpaper
    // returns.
    auto content = [&] {
        WallpaperContent c;
        c.calendar = [&](int first, int last, int width) {
            // Each call works on its own copy, because the width is chosen by the caller and must
            // not stick to the shared options.
            RenderOptions o = opt;
            o.width = width;
            return renderDays(kal, first, last, o);
        };
        if (auto text = readTextFile(todo)) c.todoText = *text;
        const Form3Settings& f = session.settings().Form3;
        c.boxes = taskBoxes(kal, fillTaskChooser(kal, QString()).items, f.DHGAufgabenListeSelection_Text);
        return c;
    };
    const WallpaperSettings ws = WallpaperSettings::from(session.settings().Form3);

    // A filled format means --preview was given. This branch returns before DesktopCalendar
    // exists, so the wallpaper setter is not called and Form3 is not written.
    if (!format.isEmpty()) {
        const QImage img =
            previewWallpaper(ws, kal.clock().today(), content(), session.paths().userDir(), size);
        QImageWriter writer(preview, format);
        if (!writer.write(img))
            return failure(QStringLiteral("Das Bild „%1“ konnte nicht geschrieben werden: %2")
                               .arg(preview, writer.errorString()));
        writeOut((QFileInfo(preview).absoluteFilePath() + u'\n').toUtf8());
        return kOk;
    }

    // Has to outlive desk, since the callbacks below refer to it; the same holds for problems,
    // session and settingsChanged.
    platform::SystemWallpaper system;
    QStringList problems;
    WallpaperEnvironment env;
    env.folder = session.paths().userDir();
    env.dataDir = session.dataDir();
    env.screen = size;
    env.currentWallpaper = [&] { return system.setter.current(); };
    env.setWallpaper = [&](const QString& path) { return system.setter.set(path); };
    // Messages are collected first, because only the outcome decides whether they are errors or
    // mere notes.
    env.message = [&](const QString& m) { problems << m; };
    env.runHook = [](const QString& script, const QString& picture) {
        return platform::runWallpaperHook(script, picture);
    };
    DesktopCalendar::Hooks hooks;
    // The return type must be spelled out: a lambda would otherwise deduce a plain value, and
    // changes have to reach the session's own Form3, which is written further down.
    hooks.settings = [&]() -> Form3Settings& { return session.settings().Form3; };
    hooks.content = content;
    bool settingsChanged = false;
    // Only noted here, so the section is written once, after the work, however often the callback
    // runs.
    hooks.settingsChanged = [&] { settingsChanged = true; };
    DesktopCalendar desk(kal.clock(), env, hooks);
    // Works with the real setter in env; whether the wallpaper was set is asked of wallpaperSet()
    // afterwards.
    desk.preview();
    // Done before the outcome is checked, so changed settings are kept even when the wallpaper was
    // not set. A failed write is added to the messages but does not alter the exit code.
    if (settingsChanged)
        if (auto st = session.writeSettings(SettingsSection::Form3); !st) problems << st.error();
    if (!desk.wallpaperSet()) {
        for (const QString& p : problems) writeErr(p);
        return kFailure;
    }
    // Notes such as the blue background made for want of a template.
    for (const QString& p : problems) writeOut((p + u'\n').toUtf8());
    // The path is the last line of the output, after any notes; a script should read that line and
    // not the first.
    writeOut((QFileInfo(env.folder + wallpaper_text::kWallpaperFile).absoluteFilePath() + u'\n').toUtf8());
    return kOk;
}

// The marked range printed as the print window prints it, to a PDF file.
int cmdPrint(const Args& a, Session& session) {
    // Follows the pattern of cmdRender: dates and options first, then the session, the design, the
    // entries and the holiday options. After that the rows are measured, laid out and printed.
    if (a.positional.isEmpty() || a.positional.size() > 2)
        return usage(QStringLiteral("print braucht VON und optional BIS."));
    const auto from = parseIsoDate(a.positional[0]);
    const auto to = a.positional.size() > 1 ? parseIsoDate(a.positional[1]) : from;
    if (!from || !to) return usage(QStringLiteral("Ein Datum muss die Form yyyy-mm-dd haben."));
    if (*to < *from) return usage(QStringLiteral("BIS liegt vor VON."));
    // As in render, the distance is one less than the number of days, so exactly kMaxRenderDays
    // can be printed.
    if (from->daysTo(*to) >= kMaxRenderDays)
        return usage(QStringLiteral("print druckt höchstens %1 Tage auf einmal.").arg(kMaxRenderDays));
    const QString out = a.values.value(QStringLiteral("pdf"));
    if (out.isEmpty()) return usage(QStringLiteral("print braucht --pdf DATEI."));
    int width = 500;
    if (a.values.contains(QStringLiteral("width"))) {
        const auto v = toInt(a.values.value(QStringLiteral("width")));
        if (!v || *v < 50 || *v > 20000)
            return usage(QStringLiteral("--width muss zwischen 50 und 20000 liegen."));
        width = *v;
    }
    std::optional<double> today;
    if (a.values.contains(QStringLiteral("today"))) {
        const auto t = parseIsoDate(a.values.value(QStringLiteral("today")));
        if (!t) return usage(QStringLiteral("--today muss die Form yyyy-mm-dd haben."));
        today = toDouble(*t);
    }

    auto opened = openSession(a, session);
    if (!opened) return failure(opened.error());
    DisplaySession display(session);
    if (auto rc = useDesign(a, session, display)) return *rc;
    if (!opened->categoriesError.isEmpty()) return failure(opened->categoriesError);
    Kalender& kal = session.kalender();
    if (auto st = session.store().TermineLaden(kal); !st) return failure(st.error());
    if (auto e = useHolidayOptions(a, session)) return usage(*e);

    // A copy, so that --grey holds for this printout and the session's settings stay as they are.
    Form9Settings form9 = session.settings().Form9;
    if (a.flags.contains(QStringLiteral("grey"))) form9.graustufen_Checked = true;
    const int first = static_cast<int>(toDouble(*from)), last = static_cast<int>(toDouble(*to));
    // With --today this is the start of that day, otherwise the local time with its fraction. The
    // subtitle gets the full value, the style only the whole day.
    const double now = today ? *today : session.clock().nowLocalDouble();

    RenderOptions ro;
    ro.width = width;
    ro.design = display.designs().haupt;
    ro.filter = session.filter();
    ro.maxRowHeight = 255; // as the window's list shows its rows
    // One height per day, in date order. The same width goes to planPicture below; measuring with
    // another one would give heights that do not fit the printed rows.
    const std::vector<int> heights = renderRowHeights(kal, first, last, ro);
    std::vector<PictureDay> days;
    // Day numbers become positions by subtracting first: with first 45000, day 45002 takes
    // heights[2].
    for (int d = first; d <= last; ++d) days.push_back({d, heights[static_cast<std::size_t>(d - first)]});
    const PicturePlan plan = planPicture(days, width, form9.wieDrucken_ItemIndex);
    // Built from the altered form9, so --grey reaches the style. Categories and filter are not
    // among the arguments and are added afterwards.
    PictureStyle style =
        printStyle(display.designs().haupt, display.designs().farben, display.paintSettings(), form9);
    style.categories = session.categories();
    style.filter = session.filter();
    style.today = wholeDay(now);

    PrintTexts texts;
    texts.title = printTitle(first, last);
    texts.subtitle = printSubtitle(now, QString());
    if (form9.printTodo_Checked) {
        // An unreadable to-do file just leaves that part empty, whereas a failure with the day
        // notes below ends the command.
        if (auto t = readTextFile(session.dataDir() + kTodoFileName)) texts.todo = *t;
    }
    if (form9.PrintTagesNotizen_Checked) {
        std::vector<double> dates;
        for (int d = first; d <= last; ++d) dates.push_back(d);
        // All texts are gathered before the PDF writer is created, so an error here leaves no
        // half-written file behind.
        auto gathered = gatherNotes(session.dataDir(), dates, kal.notes(), true);
        if (!gathered) return failure(gathered.error());
        texts.notes = gathered->lines.join(u'\n');
    }
    if (form9.PrintAufgaben_Checked) {
        texts.tasks = openTaskTexts(kal, session.settings(), session.filter());
    }

    QPdfWriter pdf(out);
    // Must come before the painting, since a page that has been begun keeps its layout.
    setUpPrintPdf(pdf, form9);
    if (!printMarkedDays(pdf, kal, plan, style, form9, texts))
        return failure(QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden.").arg(out));
    writeOut((QFileInfo(out).absoluteFilePath() + u'\n').toUtf8());
    return kOk;
}

} // namespace

} // namespace zf::cli

namespace {

// The handler in force before quietHandler, stored once by main; every message except the
// suppressed one is passed on to it.
QtMessageHandler previousHandler = nullptr;

// Qt's note about a missing runtime folder means nothing for painting into a file.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if (msg.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
    // Until main has stored the earlier handler the pointer is null, and a message arriving then
    // is dropped.
    if (previousHandler) previousHandler(type, context, msg);
}

} // namespace

// The Qt platform has to be settled before QGuiApplication is constructed, because its constructor
// reads QT_QPA_PLATFORM. The raw arguments are therefore scanned by hand first, and parseArgs runs
// only afterwards.
int main(int argc, char** argv) {
    zf::platform::useHugePagesForHeap();
    previousHandler = qInstallMessageHandler(&quietHandler);
    // Without a display the pictures are painted on the offscreen platform.
    // The wallpaper takes the size of a real screen when there is one and no size was given.
    bool wantsScreen = false;
    // The prefix covers both "--size 800x600" and "--size=800x600". Because of the break it wins
    // in either order, whether "wallpaper" stands before it or after it.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "wallpaper") wantsScreen = true;
        if (arg.starts_with("--size")) {
            wantsScreen = false;
            break;
        }
    }
    // Asking for the screen size makes sense only where an X11 or Wayland display is announced.
    wantsScreen = wantsScreen && (!qEnvironmentVariableIsEmpty("DISPLAY") ||
                                  !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    // A platform set by the user is kept. Otherwise render and print paint offscreen even on a
    // desktop, and so does wallpaper when a size is given.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !wantsScreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The same name as in the command-line tool, so that whatever Qt derives from it agrees
    // between the two programs.
    QCoreApplication::setApplicationName(QStringLiteral("zeitfalter-cli"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    zf::cli::Args a;
    int rc;
    if (auto err = zf::cli::parseArgs(args, a)) {
        rc = zf::cli::usage(*err);
    } else if (a.command != QStringLiteral("render") && a.command != QStringLiteral("print") &&
               a.command != QStringLiteral("wallpaper")) {
        // A call without any command lands here as well and returns 2.
        rc = zf::cli::usage(
            QStringLiteral("zeitfalter-render kennt nur die Befehle render, print und wallpaper."));
    } else {
        zf::Session session;
        rc = a.command == QStringLiteral("print")       ? zf::cli::cmdPrint(a, session)
             : a.command == QStringLiteral("wallpaper") ? zf::cli::cmdWallpaper(a, session)
                                                        : zf::cli::cmdRender(a, session);
        // _Exit neither flushes the streams nor runs destructors, so both are flushed by hand; the
        // loaded entries are left to the end of the process.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(rc);
    }
    // Reached only after a usage error, when no session has been created and an ordinary return
    // costs nothing.
    return rc;
}
