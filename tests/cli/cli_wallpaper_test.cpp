// zeitfalter-cli wallpaper: the preview file and the desktop setting through a fake gsettings.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"

using zf::test::Cli;
using zf::test::CliRun;

namespace {

// An empty size means that the case runs without --size. The format is the name QImageReader
// reports, so "b.jpg" expects "jpeg" and the upper-case suffix of "c.BMP" expects "bmp".
struct PreviewCase {
    const char* file;
    const char* format;
    const char* size;
    int w, h;
};

class WallpaperPreview : public Cli, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(WallpaperPreview, WritesTheFormatOfTheSuffixAtTheSize) {
    const PreviewCase c = GetParam();
    const QString out = dir.filePath(QString::fromLatin1(c.file));
    QStringList args{QStringLiteral("wallpaper"), QStringLiteral("--preview"), out};
    // Tests the first character of the C string; the "d.png" case stops here and so expects the
    // default of 1920 by 1080.
    if (*c.size) args << QStringLiteral("--size") << QString::fromLatin1(c.size);
    const CliRun r = run(args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QImageReader reader(out);
    // Asked before read(), because a reader may report no format once its image has been consumed.
    EXPECT_EQ(reader.format(), QByteArray(c.format));
    const QImage img = reader.read();
    EXPECT_EQ(img.size(), QSize(c.w, c.h));
    // No template yet: the blue background, and nothing was set or written beside the preview.
    EXPECT_EQ(img.pixel(c.w - 2, c.h - 2) & 0xFFFFFF, 0x004E98u);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("hgdesktop.bmp"))));
}

INSTANTIATE_TEST_SUITE_P(Cli, WallpaperPreview,
                         ::testing::Values(PreviewCase{"a.png", "png", "640x400", 640, 400},
                                           PreviewCase{"b.jpg", "jpeg", "800x600", 800, 600},
                                           PreviewCase{"c.BMP", "bmp", "500x300", 500, 300},
                                           PreviewCase{"d.png", "png", "", 1920, 1080}));

// Both runs must end with exit code 2: ".gif" is no accepted suffix, and "12" has a single number
// where "640x400" has two.
TEST_F(Cli, WallpaperRejectsOtherSuffixesAndSizes) {
    EXPECT_EQ(run({"wallpaper", "--preview", dir.filePath(QStringLiteral("x.gif"))}).code, 2);
    EXPECT_EQ(run({"wallpaper", "--preview", dir.filePath(QStringLiteral("x.png")), "--size", "12"}).code, 2);
}

TEST_F(Cli, WallpaperIsComposedAndSetThroughTheDesktop) {
    QTemporaryDir bin;
    QFile f(bin.filePath(QStringLiteral("gsettings")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script appends its arguments to "log" in its own directory and answers list-keys with
    // the one key picture-uri. Without the final exit 0, a call other than list-keys would return
    // the failed status of the bracket test.
    f.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/log\"\n"
            "[ \"$1\" = list-keys ] && printf 'picture-uri\\n'\nexit 0\n");
    f.close();
    // A file created by QFile has no execute bit, and the fake cannot be started without one.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH"), desktop = qgetenv("XDG_CURRENT_DESKTOP"),
                     bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The fake's directory goes first so that it is found before an installed gsettings. The old
    // path stays behind it because the script itself needs dirname.
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zeitfalter-test-bus");
    const CliRun r = run({"wallpaper", "--size", "320x200"});
    // Restored before the first ASSERT, since a failing ASSERT leaves the test at once and later
    // tests would inherit the changed environment.
    qputenv("PATH", path);
    qputenv("XDG_CURRENT_DESKTOP", desktop);
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString picture = QDir(dir.path()).filePath(QStringLiteral("hgdesktop.bmp"));
    EXPECT_EQ(QImage(picture).size(), QSize(320, 200));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("hg.bmp"))).size(), QSize(320, 200));
    QFile log(bin.filePath(QStringLiteral("log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The script logs with "$*", which joins the arguments by blanks and adds no quotes, so the
    // single quotes around the file URI must be part of the argument.
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("set org.gnome.desktop.background picture-uri 'file://") +
                              picture + u'\''));
}

} // namespace
