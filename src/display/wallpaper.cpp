/*
 * Blends a picture of the calendar's day rows over a template picture, paints the to-do pad and
 * the task boxes on top, saves the result and hands it to the desktop. doDesktopHG runs the chain:
 * it makes hg.bmp when missing, reads it, renders, composes, saves, sets and calls the hook.
 * DesktopCalendar sits above that and decides from the settings and its flags when the chain runs
 * and which picture comes back afterwards. Program and desktop are reached through callbacks;
 * Hooks::settings must be set, the others are tested before they are called.
 */
#include "display/wallpaper.h"

#include "core/datetime.h"
#include "core/kalender.h"
#include "display/imagefile.h"
#include "storage/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace zf {

namespace wt = wallpaper_text;

namespace {

// Text of the boxes: 11 points on a 96 dpi picture.
constexpr int kScreenDpm = 3780;

QFont boxFont(bool bold = false) {
    QFont f;
    f.setPointSize(11);
    f.setBold(bold);
    return f;
}

// Measures in the painter's current font, so the caller has to set the font the text will be drawn
// in first. The height of 1 << 20 lets the text wrap downwards practically without limit.
QRect laidOut(QPainter& p, int x, int y, int width, const QString& text) {
    return p.boundingRect(QRect(x, y, std::max(1, width), 1 << 20),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
}

// The resolution matters because fonts are sized in points: at 3780 dots per metre, about 96 dpi,
// 11 points come to roughly 15 pixels.
QImage screenPicture(QSize size, QRgb fill) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(fill);
    img.setDotsPerMeterX(kScreenDpm);
    img.setDotsPerMeterY(kScreenDpm);
    return img;
}

Status saveBmp(const QImage& img, const QString& path) { return writeImageFile(img, path, "bmp"); }

Result<QImage> readPicture(const QString& path, const char* format = nullptr) {
    QImageReader r(path, format);
    QImage img = r.read();
    if (img.isNull())
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(QDir::toNativeSeparators(path), r.errorString())};
    return img;
}

// hg.bmp stretched to the screen and saved again when its size differs.
void GgfResizeVorhandenesHGBild(const QString& folder, QSize screen) {
    const QString path = folder + wt::kTemplateFile;
    QImage img(path);
    if (img.isNull() || img.size() == screen) return;
    (void)saveBmp(fitToScreen(img, screen), path);
}

// Makes hg.bmp when it is missing; returns the desktop wallpaper it was made of, if any.
Result<QString> ensureTemplate(const WallpaperEnvironment& env) {
    const QString target = env.folder + wt::kTemplateFile;
    // The caller sees three outcomes: an empty string when there is no picture to remember, a path
    // when the desktop's picture is to be remembered, an Error when no template could be made. An
    // existing hg.bmp ends it here, neither resized nor read.
    if (QFileInfo::exists(target)) return QString();
    auto say = [&](const QString& m) {
        if (env.message) env.message(m);
    };
    const QString current = env.currentWallpaper ? env.currentWallpaper() : QString();
    if (!current.isEmpty() && QFileInfo::exists(current)) {
        // The extension decides, compared as written: ".JPG" is not taken.
        if (current.endsWith(QStringLiteral(".bmp"))) {
            QFile::remove(target);
            if (!copyFileAtomic(current, target).ok())
                return Error{QStringLiteral("Die Datei „%1“ konnte nicht nach „%2“ kopiert werden.")
                                 .arg(QDir::toNativeSeparators(current), QDir::toNativeSeparators(target))};
            GgfResizeVorhandenesHGBild(env.folder, env.screen);
            (void)createThumbnail(env.folder);
            return current;
        }
        if (current.endsWith(QStringLiteral(".jpg"))) {
            auto img = readPicture(current, "jpg");
            if (!img) return Error{img.error()};
            if (auto st = saveBmp(*img, target); !st) return Error{st.error()};
            GgfResizeVorhandenesHGBild(env.folder, env.screen);
            (void)createThumbnail(env.folder);
            say(wt::kTemplateTaken);
            return current;
        }
    }
    // Reached without a current wallpaper, and also with one in another format such as .png.
    // Either way a plain picture of the screen's size becomes the template.
    say(wt::kNoTemplate);
    if (auto st = saveBmp(screenPicture(env.screen, kWallpaperDefaultBackground), target); !st)
        return Error{st.error()};
    (void)createThumbnail(env.folder);
    // The setting names the desktop's picture even when it could not serve as the template.
    return !current.isEmpty() && QFileInfo::exists(current) ? current : QString();
}

QImage calendarPicture(const WallpaperSettings& s, QDate today, const WallpaperContent& content) {
    // Without a renderer or a positive width the result is a null picture: blendCalendar then
    // returns the bare background, and doDesktopHG writes no Ausdruck files.
    if (!content.calendar || s.width <= 0) return {};
    const DaySpan span = wallpaperDays(today, s.todayRow, s.days);
    return content.calendar(span.first, span.last, s.width);
}

} // namespace

WallpaperSettings WallpaperSettings::from(const Form3Settings& f) {
    WallpaperSettings s;
    s.x = f.DHGPosiX_Value;
    s.y = f.DHGPosiY_Value;
    s.width = f.DHGBreite_Value;
    s.days = std::max(0, f.DHGDays_Value);
    // Held to 0 ... 100 because blendCalendar weighs the background with 100 - a, which must not
    // turn negative. Widths are taken over unchecked; the painting functions raise them to at
    // least 1.
    s.alpha = std::clamp(f.DHGAlpha_Value, 0, 100);
    s.fadeX = f.DHGVerlaufX_Checked;
    s.fadeY = f.DHGVerlaufY_Checked;
    s.todayRow = f.HeuteYOffsetDHG_Value;
    s.todo = f.TodoOnDHG_Checked;
    s.todoX = f.DHGNotizenPosiX_Value;
    s.todoY = f.DHGNotizenPosiY_Value;
    s.todoWidth = f.DHGNotizenPosiB_Value;
    s.tasks = f.AufgabenOnDHG_Checked;
    s.tasksX = f.DHGAufgabenPosiX_Value;
    s.tasksY = f.DHGAufgabenPosiY_Value;
    s.tasksWidth = f.DHGAufgabenPosiB_Value;
    s.listSelection = f.DHGAufgabenListeSelection_Text;
    s.listsPerRow = f.DHGAufgabenListenProZeile_Value;
    s.listYGap = f.DHGAufgabenListenYAbstand_Value;
    s.jpegQuality = std::clamp(f.Image1_Tag, 1, 100);
    return s;
}

DaySpan wallpaperDays(QDate today, int todayRow, int days) {
    // With today = 1000, todayRow 3 and days 15 the span is 998 to 1013, which puts today in the
    // third row. A negative days counts as 0, so last is never before first.
    const int t = static_cast<int>(toDouble(today));
    const int first = todayRow == 99 ? static_cast<int>(toDouble(QDate(today.year(), today.month(), 1)))
                                     : t - (todayRow - 1);
    return {first, first + std::max(0, days)};
}

int blendWeight(int alpha, bool fadeX, bool fadeY, int dx, int dy, int w, int h) {
    if (!fadeX && !fadeY) return alpha;
    // alpha x fx x fy with fx = (w - dx) / w and fy = (h - dy) / h, truncated, in whole numbers so that
    // the corner keeps the full alpha exactly.
    const std::int64_t nx = fadeX ? w - dx : 1, ny = fadeY ? h - dy : 1;
    // A direction that does not fade puts the factor 1 into both product and divisor. For alpha 80
    // and the point (200, 50) of a 400 x 100 calendar fading both ways: 80 * 200 * 50 / 40000 =
    // 20. With fadeX alone it is 80 * 200 / 400 = 40.
    const std::int64_t d = std::int64_t(fadeX ? w : 1) * (fadeY ? h : 1);
    if (d <= 0) return alpha;
    return static_cast<int>(alpha * nx * ny / d);
}

QImage blendCalendar(const QImage& background, const QImage& calendar, QPoint at, int alpha, bool fadeX,
                     bool fadeY) {
    // The loops below address pixels as QRgb and so need a 32-bit format. The result may still
    // share its pixels with the background; scanLine detaches it, and the caller's picture stays
    // unchanged.
    QImage out = background.convertToFormat(QImage::Format_RGB32);
    if (calendar.isNull()) return out;
    const QImage cal = calendar.convertToFormat(QImage::Format_RGB32);
    const int w = cal.width(), h = cal.height();
    // Clipping lets the calendar reach past any edge of the background while the source offsets
    // stay in range: with at.x() = -10 the loop starts at x = 0 and reads source column 10.
    const QRect area = QRect(at, cal.size()).intersected(out.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* src = reinterpret_cast<const QRgb*>(cal.constScanLine(y - at.y()));
        for (int x = area.left(); x <= area.right(); ++x) {
            const int a = blendWeight(alpha, fadeX, fadeY, x - at.x(), y - at.y(), w, h);
            const QRgb b = src[x - at.x()], g = row[x];
            // The two weights add up to 100: calendar 200 over background 100 with a = 25 gives
            // (200 * 25 + 100 * 75) / 100 = 125.
            auto mix = [a](int bc, int gc) { return (bc * a + gc * (100 - a)) / 100; };
            row[x] = qRgb(mix(qRed(b), qRed(g)), mix(qGreen(b), qGreen(g)), mix(qBlue(b), qBlue(g)));
        }
    }
    return out;
}

std::vector<TaskBox> taskBoxes(const Kalender& kal, const QStringList& chooserItems,
                               const QString& selection) {
    std::vector<TaskBox> out;
    if (chooserItems.size() <= 2) return out;
    for (int i = 1; i < chooserItems.size(); ++i) {
        const QString& item = chooserItems[i];
        // The view of appointments with a done box is no list of tasks.
        if (i == 2 && item == QStringLiteral("-Termine mit Checkbox-")) continue;
        if (!selection.isEmpty() && !selection.contains(item)) continue;
        // Item 1 stands for the tasks that belong to no list, whatever text it shows; from item 2
        // on the text must equal the task's Liste. A list without open tasks still gets its box,
        // with an empty body.
        const bool withoutList = i == 1;
        TaskBox box;
        box.title = withoutList ? wt::kOhneListe : item;
        for (const auto& t : kal.termine()) {
            if (t->Typ != kAufgabe || t->checked || t->isDeleted()) continue;
            if (withoutList ? !t->Liste.isEmpty() : t->Liste != item) continue;
            box.body += wt::kBullet + t->Text + u'\n';
        }
        out.push_back(std::move(box));
    }
    return out;
}

std::vector<QPoint> taskBoxOrigins(int count, int x, int y, int boxWidth, int perRow, int rowGap) {
    std::vector<QPoint> out;
    int k = 0, v = 0;
    for (int i = 0; i < count; ++i) {
        if (perRow > 0 && perRow < k) {
            k = 0;
            v += rowGap;
        }
        out.emplace_back(x + (boxWidth + kTaskColumnGap) * k, y + v + 3);
        ++k;
    }
    return out;
}

void paintTodoPad(QPainter& p, const QString& text, int x, int y, int width) {
    p.save();
    p.setFont(boxFont());
    // The pad's height follows from the wrapped text, so the text is measured first; the frame is
    // drawn before the text because its white fill would cover it.
    const QRect r = laidOut(p, x, y, width, text);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRect(QPoint(x - 4, y - 4), QPoint(x + width + 4, r.bottom() + 4)), 5, 5);
    p.drawText(QRect(x, y, std::max(1, width), r.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               text);
    p.restore();
}

void paintTaskBoxes(QPainter& p, const std::vector<TaskBox>& boxes, const WallpaperSettings& s) {
    const std::vector<QPoint> at = taskBoxOrigins(static_cast<int>(boxes.size()), s.tasksX, s.tasksY,
                                                  s.tasksWidth, s.listsPerRow, s.listYGap);
    const int wb = std::max(1, s.tasksWidth);
    p.save();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QPoint title = at[i];
        p.setFont(boxFont(true));
        const QRect tr = laidOut(p, title.x(), title.y(), wb, boxes[i].title);
        // Example: for a row top of 10 the title sits at y = 13. A title 18 pixels high makes th
        // 26, and the body starts at 13 - 3 + 26 = 36, which is 26 below the row's top.
        const int th = tr.height() + 8;
        // The title stood 3 below the row's top; the body starts th below it.
        const QPoint bodyAt(title.x() + 5, title.y() - 3 + th);
        p.setFont(boxFont());
        const QRect br = laidOut(p, bodyAt.x(), bodyAt.y(), wb, boxes[i].body);
        p.setPen(Qt::black);
        p.setBrush(QColor::fromRgb(kTaskBoxFill));
        // The frame encloses title and body, so both had to be measured before it, each in its own
        // font. The plain font is still set here, which is why the body is drawn before the title.
        p.drawRoundedRect(
            QRect(QPoint(title.x() - 8, title.y() - 4), QPoint(bodyAt.x() + wb + 4, br.bottom() + 4)), 5, 5);
        p.drawText(QRect(bodyAt.x(), bodyAt.y(), wb, br.height()),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, boxes[i].body);
        p.setFont(boxFont(true));
        p.setPen(QColor::fromRgb(kTaskTitleColour));
        p.drawText(QRect(title.x(), title.y(), wb, tr.height()),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, boxes[i].title);
    }
    p.restore();
}

QImage composeWallpaper(const QImage& background, const QImage& calendar, const WallpaperSettings& s,
                        const QString& todoText, const std::vector<TaskBox>& boxes) {
    QImage out = blendCalendar(background, calendar, {s.x, s.y}, s.alpha, s.fadeX, s.fadeY);
    // A template read from a file may carry another resolution. It is overridden before the
    // painter opens, so that point sizes give the same pixel sizes on every template.
    out.setDotsPerMeterX(kScreenDpm);
    out.setDotsPerMeterY(kScreenDpm);
    if (s.todo || (s.tasks && !boxes.empty())) {
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (s.todo) paintTodoPad(p, todoText, s.todoX, s.todoY, s.todoWidth);
        if (s.tasks) paintTaskBoxes(p, boxes, s);
    }
    return out;
}

QImage fitToScreen(const QImage& picture, QSize screen) {
    // An empty screen size is ignored, because scaling to it would give a null picture.
    if (picture.size() == screen || screen.isEmpty()) return picture;
    return picture.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

Status createThumbnail(const QString& folder) {
    const QImage img(folder + wt::kTemplateFile);
    if (img.isNull()) return {};
    return saveBmp(img.scaled(kThumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                   folder + wt::kThumbnailFile);
}

Status chooseTemplate(const QString& picturePath, const QString& folder, QSize screen) {
    auto img = readPicture(picturePath);
    // Nothing is written before the picture has been read, so an undecodable file leaves the old
    // template in place. The thumbnail comes last because it is made from the saved hg.bmp.
    if (!img) return Error{img.error()};
    if (auto st = saveBmp(fitToScreen(*img, screen), folder + wt::kTemplateFile); !st) return st;
    return createThumbnail(folder);
}

Result<WallpaperMade> doDesktopHG(const WallpaperSettings& s, QDate today, const WallpaperContent& content,
                                  const WallpaperEnvironment& env) {
    makePrivateFolders(env.folder);
    WallpaperMade made;
    auto source = ensureTemplate(env);
    if (!source) return Error{source.error()};
    made.templateSource = *source;
    auto background = readPicture(env.folder + wt::kTemplateFile);
    if (!background) return Error{background.error()};

    const QImage calendar = calendarPicture(s, today, content);
    if (!calendar.isNull()) {
        (void)saveBmp(calendar, env.folder + wt::kCalendarBmp);
        (void)writeImageFile(calendar, env.folder + wt::kCalendarJpg, "jpg", s.jpegQuality);
    }
    const QImage result = composeWallpaper(*background, calendar, s, content.todoText, content.boxes);
    made.picture = env.folder + wt::kWallpaperFile;
    // A picture that cannot be saved leaves the previous one to be set.
    (void)saveBmp(result, made.picture);
    if (QFileInfo::exists(made.picture) && env.setWallpaper) {
        // A refusal by the desktop is passed on as a message and not as an Error: set stays false,
        // and the hook below still runs.
        if (const Status st = env.setWallpaper(made.picture); !st) {
            if (env.message) env.message(st.error());
        } else {
            made.set = true;
        }
    }
    const QString hook = QDir(env.dataDir).filePath(wt::kHookFile);
    if (env.runHook && QFileInfo::exists(hook))
        if (const Status st = env.runHook(hook, made.picture); !st && env.message) env.message(st.error());
    return made;
}

QImage previewWallpaper(const WallpaperSettings& s, QDate today, const WallpaperContent& content,
                        const QString& folder, QSize size) {
    // Writes no file. The positions and widths in the settings are pixels and are not scaled to
    // the preview's size.
    QImage background(folder + wt::kTemplateFile);
    background = background.isNull() ? screenPicture(size, kWallpaperDefaultBackground)
                                     : fitToScreen(background, size);
    return composeWallpaper(background, calendarPicture(s, today, content), s, content.todoText,
                            content.boxes);
}

// ---------------------------------------------------------------------------------------------- when

DesktopCalendar::DesktopCalendar(const Clock& clock, WallpaperEnvironment env, Hooks hooks)
    : clock_(clock), env_(std::move(env)), hooks_(std::move(hooks)) {}

bool DesktopCalendar::templateExists() const { return QFileInfo::exists(env_.folder + wt::kTemplateFile); }

void DesktopCalendar::make() {
    Form3Settings& f = hooks_.settings();
    // The user's own wallpaper before the first calendar, so that it can come back at the end.
    if (f.Panel6_Hint.isEmpty() && env_.currentWallpaper) {
        const QString current = env_.currentWallpaper();
        // Pictures from the folder the program writes to are refused; otherwise its own
        // hgdesktop.bmp could be remembered as the user's wallpaper and later be put back as the
        // normal one.
        if (!current.isEmpty() && QFileInfo::exists(current) &&
            QFileInfo(current).absolutePath() != QFileInfo(env_.folder + wt::kWallpaperFile).absolutePath()) {
            f.Panel6_Hint = current;
            if (hooks_.settingsChanged) hooks_.settingsChanged();
        }
    }
    const WallpaperContent content = hooks_.content ? hooks_.content() : WallpaperContent{};
    auto made = doDesktopHG(WallpaperSettings::from(f), clock_.today(), content, env_);
    // A failure returns before the flags are touched, so a wallpaper that was out of date still
    // counts as such and closing can try again.
    if (!made) {
        if (env_.message) env_.message(made.error());
        return;
    }
    if (!made->templateSource.isEmpty()) {
        hooks_.settings().Panel6_Hint = made->templateSource;
        if (hooks_.settingsChanged) hooks_.settingsChanged();
    }
    outOfDate_ = false;
    set_ = true;
}

void DesktopCalendar::preview() { make(); }

void DesktopCalendar::minimised() {
    // Among the callers of make only preview goes without the templateExists test, so minimising
    // never creates a first template.
    if (hooks_.settings().DHGonMinimizing_Checked && templateExists()) make();
}

bool DesktopCalendar::wantsStartTimer() const { return hooks_.settings().DHGonMinimizing_Checked; }

void DesktopCalendar::tick() {
    const Form3Settings& f = hooks_.settings();
    const QFileInfo picture(env_.folder + wt::kWallpaperFile);
    if (!picture.exists() || !templateExists() || !f.DHGonClose_Checked) return;
    // The file's date decides: a picture last written yesterday is made anew, one written today is
    // kept.
    if (picture.lastModified().date() == clock_.today()) return;
    make();
}

void DesktopCalendar::closing(const std::function<void()>& hideWindow) {
    const Form3Settings& f = hooks_.settings();
    if (f.DHGonMinimizing_Checked && f.DHGonClose_Checked && templateExists() && outOfDate_) {
        if (shown_ && hideWindow) hideWindow();
        make();
    }
    // Asked after make, which raises set_, so a wallpaper made just above counts too. A run that
    // made none leaves the desktop as it is.
    if (templateExists() && hooks_.settings().DHGClearOnClose_Checked && set_) restoreNormal();
}

void DesktopCalendar::restoreNormal() {
    const QString own = hooks_.settings().Panel6_Hint;
    // The remembered picture may have been moved or deleted since; hg.bmp then takes its place.
    const QString path = !own.isEmpty() && QFileInfo::exists(own) ? own : env_.folder + wt::kTemplateFile;
    if (!env_.setWallpaper) return;
    if (const Status st = env_.setWallpaper(path); !st && env_.message) env_.message(st.error());
}

void DesktopCalendar::switchedOff() {
    // Unlike restoreNormal, this does not look at Panel6_Hint: the template is used even when the
    // remembered picture still exists.
    if (!templateExists()) {
        if (env_.message) env_.message(wt::kNoRestore);
        return;
    }
    if (!env_.setWallpaper) return;
    if (const Status st = env_.setWallpaper(env_.folder + wt::kTemplateFile); !st && env_.message)
        env_.message(st.error());
}

} // namespace zf
