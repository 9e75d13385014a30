/*
 * Checks how the calendar is put on a desktop picture, from the weight of one pixel up to the
 * files written and the wallpaper set. The first tests call free functions with small inputs whose
 * results can be worked out by hand. The later ones run doDesktopHG and DesktopCalendar in a
 * temporary folder, where the fixture's callbacks record messages and wallpaper paths instead of
 * touching the real desktop. A run starts from the template hg.bmp, creating it when absent, and
 * ends in hgdesktop.bmp, the picture that is set. DesktopCalendar decides when such a run happens
 * and what is put back on closing.
 */
#include "display/wallpaper.h"

#include "core/datetime.h"
#include "core/kalender.h"
#include "support/entries.h"
#include "support/gui.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zf {
namespace {

// Red, green and blue differ within both colours, so swapped channels would show. Both are fully
// opaque, which lets whole QRgb values be compared with pixels of an RGB32 image.
constexpr QRgb kBack = 0xFF10'2030, kCal = 0xFFF0'C090;

// The fill is needed because a new QImage of a given size starts with undefined pixels.
QImage filled(QSize s, QRgb c) {
    QImage img(s, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

struct BlendCase {
    int alpha;
    bool fadeX, fadeY;
    QPoint at; // pixel read, relative to the calendar's corner
    QRgb expected;
};

class Blend : public ::testing::TestWithParam<BlendCase> {};

// Results are cut, not rounded: at weight 29 red is (240 × 29 + 16 × 71) / 100 = 80.96, expected
// as 80.
TEST_P(Blend, MixesChannelsByWeight) {
    const BlendCase c = GetParam();
    // The calendar covers x 20 to 119 and y 30 to 79 of the 300 × 200 picture, so there is
    // background on every side for the cases just outside it.
    const QImage out = blendCalendar(filled({300, 200}, kBack), filled({100, 50}, kCal), {20, 30}, c.alpha,
                                     c.fadeX, c.fadeY);
    // The offset may be negative: {-1, 0} reads pixel (19, 30), still inside the picture.
    const QRgb px = out.pixel(20 + c.at.x(), 30 + c.at.y());
    EXPECT_EQ(qRed(px), qRed(c.expected));
    EXPECT_EQ(qGreen(px), qGreen(c.expected));
    EXPECT_EQ(qBlue(px), qBlue(c.expected));
}

// (B × a + G × (100 − a)) / 100 per channel: 0xF0,0xC0,0x90 over 0x10,0x20,0x30.
INSTANTIATE_TEST_SUITE_P(
    Wallpaper, Blend,
    ::testing::Values(BlendCase{100, false, false, {0, 0}, kCal},                // opaque
                      BlendCase{100, false, false, {99, 49}, kCal},              // to the last pixel
                      BlendCase{50, false, false, {10, 10}, qRgb(128, 112, 96)}, // half and half
                      BlendCase{50, false, false, {-1, 0}, kBack},               // left of the calendar
                      BlendCase{50, false, false, {100, 0}, kBack},              // right of it
                      BlendCase{50, false, false, {0, 50}, kBack},               // below it
                      BlendCase{100, true, true, {0, 0}, kCal},                  // the corner keeps alpha
                      BlendCase{29, true, true, {0, 0}, qRgb(80, 78, 75)},       // exactly 29 there too
                      // fx = 1/2 at dx 50: a = 50
                      BlendCase{100, true, false, {50, 49}, qRgb(128, 112, 96)},
                      // fy = 1/2 at dy 25, fx = 1/2 at dx 50: a = 25
                      BlendCase{100, true, true, {50, 25}, qRgb(72, 72, 72)},
                      // the far corner: fx = 1/100, fy = 1/50: a = 0
                      BlendCase{100, true, true, {99, 49}, kBack}));

// The weight is alpha scaled by the share of width or height still ahead, (400 − 200) / 400 for dx
// 200. An axis whose fade is off has no influence, whatever the position on it.
TEST(WallpaperBlend, WeightFallsLinearlyToTheEdges) {
    EXPECT_EQ(blendWeight(80, true, true, 0, 0, 400, 300), 80);
    EXPECT_EQ(blendWeight(80, true, false, 200, 299, 400, 300), 40);
    EXPECT_EQ(blendWeight(80, false, true, 399, 150, 400, 300), 40);
    // 80 × (300 − 299) / 300 is below 1 and is cut to 0, so the last row vanishes entirely.
    EXPECT_EQ(blendWeight(80, false, true, 0, 299, 400, 300), 0);
    EXPECT_EQ(blendWeight(80, false, false, 399, 299, 400, 300), 80);
}

// Only 20 × 10 pixels of the calendar fit from (30, 30) on. The result keeps the size of the
// background, and (49, 39) is its last pixel.
TEST(WallpaperBlend, CalendarBeyondThePictureIsCut) {
    const QImage out =
        blendCalendar(filled({50, 40}, kBack), filled({100, 100}, kCal), {30, 30}, 100, false, false);
    EXPECT_EQ(out.size(), QSize(50, 40));
    EXPECT_EQ(out.pixel(49, 39), kCal);
    EXPECT_EQ(out.pixel(29, 29), kBack);
}

// The 3 makes today the third day shown, so the span starts two days earlier, on 18 March. With 99
// it starts on the first of today's month instead.
TEST(WallpaperDays, OffsetAndMonthStart) {
    const QDate today(2024, 3, 20);
    const int t = static_cast<int>(toDouble(today));
    const DaySpan third = wallpaperDays(today, 3, 15);
    EXPECT_EQ(third.first, t - 2);
    // Both ends belong to the span: 15 reaches from 18 March to 2 April, which is 16 days.
    EXPECT_EQ(third.last - third.first + 1, 16);
    const DaySpan month = wallpaperDays(today, 99, 15);
    EXPECT_EQ(month.first, static_cast<int>(toDouble(QDate(2024, 3, 1))));
}

struct OriginCase {
    int count, perRow;
    std::vector<QPoint> expected;
};

class Origins : public ::testing::TestWithParam<OriginCase> {};

// Boxes of width 200 stand 230 apart, the first row lies 3 below the given 10, and further rows
// follow at steps of 300. The sixth box of a row is thus at 800 + 5 × 230 = 1950.
TEST_P(Origins, RowsOfBoxes) {
    const OriginCase c = GetParam();
    EXPECT_EQ(taskBoxOrigins(c.count, 800, 10, 200, c.perRow, 300), c.expected);
}

// A row takes one box more than perRow, so with 1 five boxes fill rows of two, two and one. With 0
// the three boxes stay in a single row.
INSTANTIATE_TEST_SUITE_P(
    Wallpaper, Origins,
    ::testing::Values(
        // With five per row, six boxes stand in the first row before the next begins.
        OriginCase{7, 5, {{800, 13}, {1030, 13}, {1260, 13}, {1490, 13}, {1720, 13}, {1950, 13}, {800, 313}}},
        OriginCase{3, 0, {{800, 13}, {1030, 13}, {1260, 13}}},
        OriginCase{5, 1, {{800, 13}, {1030, 13}, {800, 313}, {1030, 313}, {800, 613}}}));

// Boxes come in the order of the chooser, not of the entries: the one for tasks without a list
// stands before Einkauf although Brot was added first.
TEST(WallpaperTasks, BoxesFollowTheChooserAndSelection) {
    FixedClock clock(QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC));
    Kalender kal(clock);
    const double d = toDouble(QDate(2024, 3, 20));
    test::addTask(kal, QStringLiteral("Brot"), d, QStringLiteral("Einkauf"));
    // Added with the trailing true, this task is expected to be missing from the Einkauf box.
    test::addTask(kal, QStringLiteral("Milch"), d, QStringLiteral("Einkauf"), true);
    test::addTask(kal, QStringLiteral("lose"), d);
    test::addTask(kal, QStringLiteral("Film"), d, QStringLiteral("Kino"));
    // addTask returns the stored entry, so this marks it in place. The Kino box must then hold
    // Film alone.
    test::addTask(kal, QStringLiteral("weg"), d, QStringLiteral("Kino")).del = 1;
    const QStringList chooser{QStringLiteral("-Alle-"), QStringLiteral("-ohne Liste-"),
                              QStringLiteral("-Termine mit Checkbox-"), QStringLiteral("Einkauf"),
                              QStringLiteral("Kino")};
    // An empty selection gives all lists. The entries -Alle- and -Termine mit Checkbox- yield no
    // box of their own, hence three boxes from five entries.
    const std::vector<TaskBox> all = taskBoxes(kal, chooser, QString());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].title, QStringLiteral("Ohne Liste"));
    EXPECT_EQ(all[0].body, QStringLiteral("● lose\n"));
    EXPECT_EQ(all[1].title, QStringLiteral("Einkauf"));
    EXPECT_EQ(all[1].body, QStringLiteral("● Brot\n"));
    EXPECT_EQ(all[2].body, QStringLiteral("● Film\n"));

    const std::vector<TaskBox> some = taskBoxes(kal, chooser, QStringLiteral("Kino"));
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some[0].title, QStringLiteral("Kino"));
    // With the chooser cut to its first two entries no box is made, not even for the task without
    // a list.
    EXPECT_TRUE(taskBoxes(kal, chooser.mid(0, 2), QString()).empty());
}

// The calendar image is null, so only the pad and the box are drawn. Pixel (10, 10), where a
// calendar placed at (0, 0) would lie, must keep the background.
TEST(WallpaperCompose, PadAndBoxesStandWherePlaced) {
    test::ensureGuiApp();
    WallpaperSettings s;
    s.x = 0;
    s.y = 0;
    s.alpha = 100;
    s.fadeY = false;
    s.todo = true;
    s.todoX = 100;
    s.todoY = 20;
    s.todoWidth = 80;
    s.tasks = true;
    s.tasksX = 300;
    s.tasksY = 20;
    s.tasksWidth = 80;
    const QImage out = composeWallpaper(filled({500, 300}, kBack), QImage(), s, QStringLiteral("a"),
                                        {TaskBox{QStringLiteral("T"), QStringLiteral("● b\n")}});
    // Inside the pad, right of its one short line: white; the box's fill beside its title.
    EXPECT_EQ(out.pixel(170, 24), 0xFFFFFFFFu);
    // The box spans 80 pixels from x 300, so 370 is near its right end, clear of the one-letter
    // title.
    EXPECT_EQ(out.pixel(370, 24), kTaskBoxFill);
    // Outside both: the background.
    EXPECT_EQ(out.pixel(250, 150), kBack);
    EXPECT_EQ(out.pixel(10, 10), kBack);
}

// Gives every test its own folder, removed with the fixture, and collects what the code under test
// reports and sets.
class WallpaperFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Ends in a slash, because file names are appended to it directly.
    QString folder() const { return dir.path() + u'/'; }
    std::vector<QString> messages, set;
    // The callbacks hold this, so the environment must not outlive the fixture. An empty current
    // stands for a desktop without a known wallpaper.
    WallpaperEnvironment env(QString current = {}) {
        WallpaperEnvironment e;
        e.folder = folder();
        e.dataDir = dir.path();
        e.screen = QSize(64, 48);
        // Captured by value, as the parameter is gone once env() has returned.
        e.currentWallpaper = [current] { return current; };
        e.setWallpaper = [this](const QString& p) {
            set.push_back(p);
            return Status{};
        };
        e.message = [this](const QString& m) { messages.push_back(m); };
        return e;
    }
    WallpaperContent content() {
        WallpaperContent c;
        // The picture is as wide as asked for and 10 high, so a test controls the covered area
        // through the width setting.
        c.calendar = [](int, int, int width) { return filled({width, 10}, kCal); };
        return c;
    }
};

// With neither hg.bmp nor a current wallpaper, a plain template of screen size is made and the run
// still succeeds, with one message.
TEST_F(WallpaperFiles, MissingTemplateBecomesBlue) {
    test::ensureGuiApp();
    WallpaperSettings s;
    s.x = 0;
    s.y = 0;
    s.width = 8;
    s.fadeY = false;
    auto made = doDesktopHG(s, QDate(2024, 3, 20), content(), env());
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], wallpaper_text::kNoTemplate);
    const QImage hg(folder() + QStringLiteral("hg.bmp"));
    EXPECT_EQ(hg.size(), QSize(64, 48));
    EXPECT_EQ(hg.pixel(5, 5), kWallpaperDefaultBackground);
    EXPECT_EQ(QImage(folder() + QStringLiteral("hg_small.bmp")).size(), QSize(100, 80));
    const QImage desk(folder() + QStringLiteral("hgdesktop.bmp"));
    // The calendar is 8 × 10 at the corner: (2, 2) lies in it, (20, 20) outside.
    EXPECT_EQ(desk.pixel(2, 2), kCal);
    EXPECT_EQ(desk.pixel(20, 20), kWallpaperDefaultBackground);
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("Ausdruck.bmp")));
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("Ausdruck.jpg")));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0], folder() + QStringLiteral("hgdesktop.bmp"));
    EXPECT_TRUE(made->set);
}

// Two files with the same content differ only in the case of their names, so the extension alone
// decides: .JPG is refused, .jpg is taken.
TEST_F(WallpaperFiles, TemplateTakenByExtensionAsWritten) {
    test::ensureGuiApp();
    QTemporaryDir other;
    const QString lower = other.filePath(QStringLiteral("mine.jpg")),
                  upper = other.filePath(QStringLiteral("MINE.JPG"));
    ASSERT_TRUE(filled({32, 24}, 0xFF00FF00).save(lower, "jpg"));
    // QFile::copy does not overwrite, so on a file system that ignores case this fails and ends
    // the test here.
    ASSERT_TRUE(QFile::copy(lower, upper));
    WallpaperSettings s;
    {
        auto made = doDesktopHG(s, QDate(2024, 3, 20), content(), env(upper));
        ASSERT_TRUE(made.ok());
        EXPECT_EQ(messages.at(0), wallpaper_text::kNoTemplate);
        // The path is reported as the source even though the file was not used.
        EXPECT_EQ(made->templateSource, upper);
    }
    // The first run left its own hg.bmp, which would serve as the template and keep the desktop's
    // wallpaper from being looked at. The messages are cleared so that at(0) belongs to the second
    // run.
    QFile::remove(folder() + QStringLiteral("hg.bmp"));
    messages.clear();
    auto made = doDesktopHG(s, QDate(2024, 3, 20), content(), env(lower));
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(messages.at(0), wallpaper_text::kTemplateTaken);
    const QImage hg(folder() + QStringLiteral("hg.bmp"));
    EXPECT_EQ(hg.size(), QSize(64, 48)); // fitted to the screen
    // JPEG is lossy, so the green is checked against a bound, not for exactly 255.
    EXPECT_GT(qGreen(hg.pixel(60, 40)), 200);
}

TEST_F(WallpaperFiles, PicturesOfTheCalendarAreTheOwnersAlone) {
    test::ensureGuiApp();
    // Under umask 022 a plainly created file would be readable by others, so 0600 can only come
    // from the code setting it.
    const test::CommonUmask umask022;
    QTemporaryDir other;
    // The desktop's own wallpaper is readable by everyone; the copy made of it shows the calendar too.
    const QString shared = other.filePath(QStringLiteral("desktop.bmp"));
    ASSERT_TRUE(filled({32, 24}, 0xFF00FF00).save(shared, "bmp"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    // The empty path covers the template made from scratch, the other one the template copied from
    // the desktop.
    for (const QString& current : {QString(), shared}) {
        SCOPED_TRACE(current.toStdString());
        // A file left from the first round could keep its old mode and hide a wrong one in the
        // second.
        for (const QString& f : QDir(folder()).entryList(QDir::Files)) QFile::remove(folder() + f);
        auto made = doDesktopHG(WallpaperSettings{}, QDate(2024, 3, 20), content(), env(current));
        ASSERT_TRUE(made.ok()) << made.error().toStdString();
        // Hidden files are listed too, so a temporary file left behind would break the count of
        // five: hg.bmp, hg_small.bmp, hgdesktop.bmp, Ausdruck.bmp and Ausdruck.jpg.
        const QStringList files = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files.size(), 5) << files.join(u' ').toStdString();
        for (const QString& f : files) EXPECT_EQ(test::modeOf(folder() + f), "0600") << f.toStdString();
    }
}

// An hg.bmp that exists but cannot be decoded is an error. It is not replaced by the plain blue
// one, and the desktop stays as it is.
TEST_F(WallpaperFiles, UnreadableTemplateMakesNothing) {
    QFile f(folder() + QStringLiteral("hg.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Bild");
    f.close();
    auto made = doDesktopHG(WallpaperSettings{}, QDate(2024, 3, 20), content(), env());
    EXPECT_FALSE(made.ok());
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("hgdesktop.bmp")));
}

TEST_F(WallpaperFiles, ClosingRestoresOnlyAfterASet) {
    test::ensureGuiApp();
    FixedClock clock(QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC));
    Form3Settings f;
    f.DHGonMinimizing_Checked = true;
    f.DHGonClose_Checked = false;
    f.DHGClearOnClose_Checked = true;
    DesktopCalendar::Hooks hooks;
    // Handed out by reference, so the calendar works on this very object. f is declared before
    // desk and therefore outlives it.
    hooks.settings = [&]() -> Form3Settings& { return f; };
    hooks.content = [this] { return content(); };
    DesktopCalendar desk(clock, env(), hooks);
    // Without hg.bmp minimising makes nothing; closing restores nothing.
    desk.minimised();
    desk.closing({});
    EXPECT_TRUE(set.empty());
    desk.preview();
    ASSERT_EQ(set.size(), 1u);
    EXPECT_FALSE(desk.outOfDate());
    desk.closing({});
    ASSERT_EQ(set.size(), 2u);
    // No wallpaper was known before, so closing falls back to the template without the calendar.
    EXPECT_EQ(set[1], folder() + QStringLiteral("hg.bmp"));
}

// The age is judged by the modification time of hgdesktop.bmp against the clock's day, so the test
// moves that time instead of the clock.
TEST_F(WallpaperFiles, StartTimerRenewsOnlyAPictureOfAnEarlierDay) {
    test::ensureGuiApp();
    FixedClock clock(QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC));
    Form3Settings f;
    f.DHGonMinimizing_Checked = true;
    f.DHGonClose_Checked = true;
    DesktopCalendar::Hooks hooks;
    hooks.settings = [&]() -> Form3Settings& { return f; };
    hooks.content = [this] { return content(); };
    DesktopCalendar desk(clock, env(), hooks);
    EXPECT_TRUE(desk.wantsStartTimer());
    desk.tick(); // nothing made yet
    EXPECT_TRUE(set.empty());
    desk.preview();
    ASSERT_EQ(set.size(), 1u);
    QFile picture(folder() + QStringLiteral("hgdesktop.bmp"));
    // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
    // would.
    ASSERT_TRUE(picture.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        picture.setFileTime(QDateTime(QDate(2024, 3, 20), QTime(8, 0)), QFileDevice::FileModificationTime));
    picture.close();
    desk.tick();
    // Made at 8:00 on the same day, the picture still counts as current at 12:00.
    EXPECT_EQ(set.size(), 1u);
    ASSERT_TRUE(picture.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        picture.setFileTime(QDateTime(QDate(2024, 3, 19), QTime(8, 0)), QFileDevice::FileModificationTime));
    picture.close();
    desk.tick();
    EXPECT_EQ(set.size(), 2u);
}

// Unlike the test with no known wallpaper, closing brings back the user's own file here, not
// hg.bmp.
TEST_F(WallpaperFiles, TheUsersWallpaperIsRememberedAndComesBack) {
    test::ensureGuiApp();
    QTemporaryDir other;
    const QString own = other.filePath(QStringLiteral("berge.png"));
    ASSERT_TRUE(filled({8, 8}, kCal).save(own));
    FixedClock clock(QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC));
    Form3Settings f;
    f.DHGClearOnClose_Checked = true;
    int changed = 0;
    DesktopCalendar::Hooks hooks;
    hooks.settings = [&]() -> Form3Settings& { return f; };
    hooks.content = [this] { return content(); };
    hooks.settingsChanged = [&] { ++changed; };
    DesktopCalendar desk(clock, env(own), hooks);
    desk.preview();
    // The path is kept in the settings, and settingsChanged must report this at least once.
    EXPECT_EQ(f.Panel6_Hint, own);
    EXPECT_GE(changed, 1);
    desk.closing({});
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[1], own);
}

} // namespace
} // namespace zf
