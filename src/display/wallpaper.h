#pragma once
// The calendar on the desktop wallpaper: day rows laid semi-transparently over a template picture, with the
// to-do pad and the open tasks, written into the user folder and handed to the desktop. The pieces are pure
// functions over pictures; doDesktopHG strings them together with the files, and DesktopCalendar decides
// when a wallpaper is made.
#include "core/result.h"
#include "storage/settings.h"

#include <QDate>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

namespace zf {

class Clock;
class Kalender;

namespace wallpaper_text {
inline const QString kTemplateFile = QStringLiteral("hg.bmp");
inline const QString kThumbnailFile = QStringLiteral("hg_small.bmp");
inline const QString kWallpaperFile = QStringLiteral("hgdesktop.bmp");
inline const QString kCalendarBmp = QStringLiteral("Ausdruck.bmp");
inline const QString kCalendarJpg = QStringLiteral("Ausdruck.jpg");
inline const QString kHookFile = QStringLiteral("OnDHG.sh");
inline const QString kOhneListe = QStringLiteral("Ohne Liste");
inline const QString kBullet = QStringLiteral("● ");
inline const QString kTemplateTaken = QStringLiteral(
    "Als Vorlage für das Hintergrundbild wurde das aktuelle Desktop-Hintergrundbild genommen.");
inline const QString kNoTemplate =
    QStringLiteral("Hinweis: Keine Hintergrunddatei hg.bmp im Programmverzeichnis gefunden.\r\nEs wird ein "
                   "blauer Hintergrund erstellt.");
inline const QString kNoRestore =
    QStringLiteral("Um wieder ein Hintergrundbild ohne Kalenderdarstellung zu erhalten bitte in den "
                   "Windowseinstellungen ein neues Bild auswählen.");
} // namespace wallpaper_text

inline constexpr QRgb kWallpaperDefaultBackground = 0xFF00'4E98; // 0x984E00 as 0x00BBGGRR
inline constexpr QRgb kTaskBoxFill = 0xFFFA'FBD7;                // 0xD7FBFA
inline constexpr QRgb kTaskTitleColour = 0xFF2C'2D65;            // 0x652D2C
inline constexpr int kTaskColumnGap = 30;
inline constexpr QSize kThumbnailSize{100, 80};

// The DHG settings of the record that shape the picture.
struct WallpaperSettings {
    int x = 10, y = 10, width = 400;
    int days = 15;
    int alpha = 100;
    bool fadeX = false, fadeY = true;
    int todayRow = 3; // 99: the month's first day on top
    bool todo = false;
    int todoX = 550, todoY = 10, todoWidth = 200;
    bool tasks = false;
    int tasksX = 800, tasksY = 10, tasksWidth = 200;
    QString listSelection;
    int listsPerRow = 5, listYGap = 300;
    int jpegQuality = 100;
    static WallpaperSettings from(const Form3Settings& f);
};

// First and last day (whole day numbers) of the calendar picture.
struct DaySpan {
    int first = 0, last = 0;
};
DaySpan wallpaperDays(QDate today, int todayRow, int days);

// The weight (0 ... alpha) of the calendar at (dx, dy) from its top left corner, in a calendar of w x h.
int blendWeight(int alpha, bool fadeX, bool fadeY, int dx, int dy, int w, int h);
// The background with the calendar laid over it at `at`; outside the calendar the background unchanged.
QImage blendCalendar(const QImage& background, const QImage& calendar, QPoint at, int alpha, bool fadeX,
                     bool fadeY);

// One task box: a list's title and its open tasks, one bullet line each.
struct TaskBox {
    QString title;
    QString body;
};
// The boxes of the chooser's items from the second on, filtered by the list selection; none when the
// chooser holds two items or fewer.
std::vector<TaskBox> taskBoxes(const Kalender& kal, const QStringList& chooserItems,
                               const QString& selection);
// Top left corner of each box's title.
std::vector<QPoint> taskBoxOrigins(int count, int x, int y, int boxWidth, int perRow, int rowGap);

void paintTodoPad(QPainter& p, const QString& text, int x, int y, int width);
void paintTaskBoxes(QPainter& p, const std::vector<TaskBox>& boxes, const WallpaperSettings& s);

// The whole picture: blended calendar, then the to-do pad and the task boxes when switched on.
QImage composeWallpaper(const QImage& background, const QImage& calendar, const WallpaperSettings& s,
                        const QString& todoText, const std::vector<TaskBox>& boxes);

// The picture the template is made of: any picture stretched to the screen's size (unchanged when it has it).
QImage fitToScreen(const QImage& picture, QSize screen);
// hg.bmp stretched to 100 x 80 and saved as hg_small.bmp.
Status createThumbnail(const QString& folder);
// "Vorlage ändern...": the chosen picture becomes hg.bmp in `folder`, fitted to the screen; then the
// thumbnail.
Status chooseTemplate(const QString& picturePath, const QString& folder, QSize screen);

// What the composition needs from the program.
struct WallpaperContent {
    // The calendar picture of the days, `width` pixels wide (rows of the main list, unmarked).
    std::function<QImage(int firstDay, int lastDay, int width)> calendar;
    QString todoText;
    std::vector<TaskBox> boxes;
};

// What the composition needs from the desktop.
struct WallpaperEnvironment {
    QString folder;  // data directory with user sub folder: the pictures
    QString dataDir; // data directory: the hook
    QSize screen{1920, 1080};
    std::function<QString()> currentWallpaper;
    std::function<Status(const QString& path)> setWallpaper;
    std::function<void(const QString&)> message;
    std::function<Status(const QString& script, const QString& picture)> runHook;
};

struct WallpaperMade {
    QString templateSource; // the desktop wallpaper that became hg.bmp; empty: none taken now
    QString picture;        // the file handed to the desktop
    bool set = false;       // the desktop took it
};

// Makes the wallpaper: the template (made first when missing), the calendar picture, the blending, the
// to-do pad and task boxes, hgdesktop.bmp, the desktop, the hook. Fails when the template cannot be read.
Result<WallpaperMade> doDesktopHG(const WallpaperSettings& s, QDate today, const WallpaperContent& content,
                                  const WallpaperEnvironment& env);
// Only the picture, for a preview file: the template if there is one, else the blue background.
QImage previewWallpaper(const WallpaperSettings& s, QDate today, const WallpaperContent& content,
                        const QString& folder, QSize size);

// When the program makes a wallpaper and restores the normal one; it owns the run's flags.
class DesktopCalendar {
public:
    struct Hooks {
        std::function<Form3Settings&()> settings; // the record's section; Panel6_Hint is written back
        std::function<WallpaperContent()> content;
        std::function<void()> settingsChanged; // Panel6_Hint changed: the caller writes the settings
    };
    DesktopCalendar(const Clock& clock, WallpaperEnvironment env, Hooks hooks);

    // Entries were saved: the wallpaper is out of date.
    void entriesChanged() { outOfDate_ = true; }
    void shown() { shown_ = true; }
    bool outOfDate() const { return outOfDate_; }
    bool wallpaperSet() const { return set_; }

    // "Vorschau": makes it now, whatever the switches.
    void preview();
    // The main window was minimised.
    void minimised();
    // Whether the one-second start timer runs after the show handling.
    bool wantsStartTimer() const;
    // The start timer fired: renews a wallpaper from an earlier day.
    void tick();
    // Closing: hideWindow is called before a last wallpaper is made; then the normal wallpaper may return.
    void closing(const std::function<void()>& hideWindow);
    // "Aktivieren" switched off: the template goes back onto the desktop.
    void switchedOff();

private:
    bool templateExists() const;
    void make();
    void restoreNormal();

    const Clock& clock_;
    WallpaperEnvironment env_;
    Hooks hooks_;
    bool outOfDate_ = true;
    bool set_ = false;
    bool shown_ = false;
};

} // namespace zf
