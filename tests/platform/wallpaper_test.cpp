/*
 * Checks how the desktop is recognised and how its wallpaper is read and set, without touching the
 * real desktop. Small shell scripts stand in for the desktop programs at the front of the PATH and
 * log their arguments, and a fake bus records the calls that would go to the portal or to Plasma.
 * A test asks the setter for a picture and then compares the log and the bus records, often
 * including the order of calls. FAKE_FAIL makes one script call fail, which shows what is rolled
 * back.
 */
#include "platform/wallpaper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zf::platform {
namespace {

struct DetectCase {
    // The desktop variable's text; an empty one makes the bus names decide.
    const char* xdg;
    QStringList bus;
    Desktop expected;
};

class Detect : public ::testing::TestWithParam<DetectCase> {};

TEST_P(Detect, FromVariableThenBus) {
    const DetectCase c = GetParam();
    EXPECT_EQ(detectDesktop(QString::fromLatin1(c.xdg), c.bus), c.expected);
}

// The variable may hold several names: "ubuntu:GNOME" passes over the part it does not know, while
// "Budgie:GNOME" gives Budgie although GNOME is named too. On the bus, Cinnamon wins over a GNOME
// Shell name beside it.
INSTANTIATE_TEST_SUITE_P(
    Wallpaper, Detect,
    ::testing::Values(DetectCase{"GNOME", {}, Desktop::Gnome}, DetectCase{"ubuntu:GNOME", {}, Desktop::Gnome},
                      DetectCase{"Budgie:GNOME", {}, Desktop::Budgie},
                      DetectCase{"X-Cinnamon", {}, Desktop::Cinnamon}, DetectCase{"KDE", {}, Desktop::Kde},
                      DetectCase{"XFCE", {}, Desktop::Xfce}, DetectCase{"MATE", {}, Desktop::Mate},
                      DetectCase{"Unity", {}, Desktop::Gnome},
                      // A desktop we do not know is not guessed from the bus.
                      DetectCase{"sway", {QStringLiteral("org.gnome.Shell")}, Desktop::Unknown},
                      DetectCase{"", {QStringLiteral("org.kde.plasmashell")}, Desktop::Kde},
                      DetectCase{"", {QStringLiteral("org.xfce.Xfconf")}, Desktop::Xfce},
                      DetectCase{"",
                                 {QStringLiteral("org.Cinnamon"), QStringLiteral("org.gnome.Shell")},
                                 Desktop::Cinnamon},
                      DetectCase{"", {}, Desktop::Unknown}));

// Stands in for the session bus and keeps what it is sent. Tests read its lists directly, and they
// grow over all calls within one test.
class FakeBus final : public DesktopBus {
public:
    // Off by default, so the setter moves on from the portal to the desktop's own way, which most
    // tests are about.
    bool portalAnswers = false;
    QStringList portalUris, scripts;
    QStringList services() override { return {}; }
    bool portalSetWallpaper(const QString& uri) override {
        portalUris << uri;
        return portalAnswers;
    }
    Status plasmaScript(const QString& script) override {
        scripts << script;
        // A default Status counts as success, so a script sent to Plasma is reported as done.
        return {};
    }
};

// Fake desktop programs on the PATH that write their arguments, one call a line, into a log.
class FakePrograms : public ::testing::Test {
protected:
    QTemporaryDir bin, home;
    QByteArray oldPath;
    ProcessRunner runner;
    FakeBus bus;

    void SetUp() override {
        oldPath = qgetenv("PATH");
        // The fakes come first so they are found before real programs. The old path stays behind
        // them because the scripts themselves need tools such as basename.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
        qputenv("FAKE_LOG", QFile::encodeName(bin.filePath(QStringLiteral("log"))));
        // The teardown restores only PATH, so a failure chosen by an earlier test would otherwise
        // carry over into this one.
        qunsetenv("FAKE_FAIL");
        // Every call becomes one line of the program's name and its arguments, joined by bars,
        // such as gsettings|get|schema|key. Printing through %s keeps backslashes and percent
        // signs in arguments as they are.
        const QByteArray record = R"sh(printf '%s' "$(basename "$0")" >> "$FAKE_LOG"
for a in "$@"; do printf '|%s' "$a" >> "$FAKE_LOG"; done
printf '\n' >> "$FAKE_LOG"
)sh";
        // Here $3 is the key. Reading one gives a quoted URI made from its name, as gsettings
        // prints strings in quotes. Setting fails only if the key equals FAKE_FAIL exactly, so
        // "picture-uri-dark" does not also stop "picture-uri".
        program("gsettings", record + R"sh(case "$1" in
get) echo "'file:///old/$3.png'" ;;
list-keys) printf 'picture-options\npicture-uri\npicture-uri-dark\n' ;;
set) if [ "$3" = "$FAKE_FAIL" ]; then echo "Schlüssel gesperrt" >&2; exit 1; fi ;;
esac
)sh");
        // Here $3 is -l for a listing; otherwise $4 is the property and $5 is -s when it is set.
        // FAKE_FAIL matches any part of the property, and the -n test is needed because an empty
        // one would match them all. That test is false in the normal case, hence the exit 0 after
        // it.
        program("xfconf-query", record + R"sh(if [ "$3" = "-l" ]; then
printf '/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n/backdrop/screen0/monitorHDMI-1/workspace0/image-style\n/backdrop/screen0/monitoreDP-1/workspace0/last-image\n'
elif [ "$5" = "-s" ]; then
[ -n "$FAKE_FAIL" ] && case "$4" in *"$FAKE_FAIL"*) echo "Eigenschaft gesperrt" >&2; exit 1 ;; esac
exit 0
else echo "/old$4"; fi
)sh");
    }
    void TearDown() override { qputenv("PATH", oldPath); }

    // Writes an executable script into the fake folder, replacing one of that name. It also works
    // in the middle of a test, to let a program appear after a first attempt without it.
    void program(const char* name, const QByteArray& body) {
        QFile f(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        // Closed before it is run: the text must be on disk, and Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QStringList calls() {
        QFile f(bin.filePath(QStringLiteral("log")));
        // No log means that no fake was started, which is an empty list and not an error.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Both folders are the empty temporary home, so settings of the person running the tests are
    // never read.
    WallpaperSetter setter(Desktop d) { return WallpaperSetter(runner, bus, d, home.path(), home.path()); }
};

TEST_F(FakePrograms, PortalFirstWhereItAnswers) {
    bus.portalAnswers = true;
    ASSERT_TRUE(setter(Desktop::Gnome).set(QStringLiteral("/pics/hg desktop.bmp")).ok());
    // The portal gets a URI, so the space in the name becomes %20.
    EXPECT_EQ(bus.portalUris, QStringList{QStringLiteral("file:///pics/hg%20desktop.bmp")});
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(FakePrograms, GnomeSetsBothKeys) {
    ASSERT_TRUE(setter(Desktop::Gnome).set(QStringLiteral("/pics/it's.bmp")).ok());
    // The value is a quoted string for gsettings, so the apostrophe in the name needs a backslash.
    // The portal was tried first and declined.
    const QString value = QStringLiteral("'file:///pics/it\\'s.bmp'");
    EXPECT_EQ(calls(),
              (QStringList{
                  QStringLiteral("gsettings|list-keys|org.gnome.desktop.background"),
                  QStringLiteral("gsettings|get|org.gnome.desktop.background|picture-uri"),
                  QStringLiteral("gsettings|set|org.gnome.desktop.background|picture-uri|") + value,
                  QStringLiteral("gsettings|get|org.gnome.desktop.background|picture-uri-dark"),
                  QStringLiteral("gsettings|set|org.gnome.desktop.background|picture-uri-dark|") + value,
              }));
}

TEST_F(FakePrograms, GnomeFailureRestoresTheFirstKey) {
    // The second key fails after the first has been set, the case that needs a way back.
    qputenv("FAKE_FAIL", "picture-uri-dark");
    const Status st = setter(Desktop::Gnome).set(QStringLiteral("/pics/a.bmp"));
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("Schlüssel gesperrt"))) << st.error().toStdString();
    EXPECT_TRUE(st.error().contains(QStringLiteral("gsettings set"))) << st.error().toStdString();
    EXPECT_EQ(calls().last(),
              QStringLiteral(
                  "gsettings|set|org.gnome.desktop.background|picture-uri|'file:///old/picture-uri.png'"));
}

TEST_F(FakePrograms, CurrentFromGsettingsAndMate) {
    // The fake prints the URI in quotes; both the quotes and the file scheme must be gone from the
    // path.
    EXPECT_EQ(setter(Desktop::Gnome).current(), QStringLiteral("/old/picture-uri.png"));
    ASSERT_TRUE(setter(Desktop::Mate).set(QStringLiteral("/pics/a.bmp")).ok());
    EXPECT_EQ(calls().last(),
              QStringLiteral("gsettings|set|org.mate.background|picture-filename|'/pics/a.bmp'"));
}

TEST_F(FakePrograms, XfceSetsEveryMonitor) {
    ASSERT_TRUE(setter(Desktop::Xfce).set(QStringLiteral("/pics/a.bmp")).ok());
    QStringList sets;
    // Keeps only the calls that set something. The listing also has an image-style property, which
    // must not show up among them.
    for (const QString& c : calls())
        if (c.contains(QStringLiteral("|-s|"))) sets << c;
    EXPECT_EQ(
        sets,
        (QStringList{
            QStringLiteral("xfconf-query|-c|xfce4-desktop|-p|/backdrop/screen0/monitorHDMI-1/workspace0/"
                           "last-image|-s|/pics/a.bmp"),
            QStringLiteral("xfconf-query|-c|xfce4-desktop|-p|/backdrop/screen0/monitoreDP-1/workspace0/"
                           "last-image|-s|/pics/a.bmp"),
        }));
}

TEST_F(FakePrograms, XfceFailureLeavesNothingHalfSet) {
    // The second monitor fails, so the last call must put the first one's old value back, which
    // the fake reports as "/old" followed by the property.
    qputenv("FAKE_FAIL", "monitoreDP-1");
    ASSERT_FALSE(setter(Desktop::Xfce).set(QStringLiteral("/pics/a.bmp")).ok());
    EXPECT_EQ(calls().last(),
              QStringLiteral("xfconf-query|-c|xfce4-desktop|-p|/backdrop/screen0/monitorHDMI-1/"
                             "workspace0/last-image|-s|/old/backdrop/screen0/monitorHDMI-1/"
                             "workspace0/last-image"));
}

// A new picture under the name the desktop already shows: the value changes in between, else the desktop
// keeps its cached picture.
TEST_F(FakePrograms, SameNameIsSetAgainThroughAnotherValue) {
    const auto joined = [](const QStringList& l) { return l.join(u'\n').toStdString(); };
    ASSERT_TRUE(setter(Desktop::Gnome).set(QStringLiteral("/old/picture-uri.png")).ok());
    // Calls 0 and 1 list the keys and read the old value. Calls 2 and 3 are the two sets of the
    // first key, to empty and then to the picture.
    EXPECT_EQ(joined(calls().mid(2, 2)),
              joined({QStringLiteral("gsettings|set|org.gnome.desktop.background|picture-uri|''"),
                      QStringLiteral("gsettings|set|org.gnome.desktop.background|picture-uri|"
                                     "'file:///old/picture-uri.png'")}));
    // The log only grows, so it is removed to keep the GNOME calls out of the next comparison.
    QFile::remove(bin.filePath(QStringLiteral("log")));
    const QString prop = QStringLiteral("/backdrop/screen0/monitorHDMI-1/workspace0/last-image");
    const QString shown = QStringLiteral("/old") + prop;
    ASSERT_TRUE(setter(Desktop::Xfce).set(shown).ok());
    const QString head = QStringLiteral("xfconf-query|-c|xfce4-desktop|-p|") + prop + QStringLiteral("|-s|");
    QStringList sets;
    // Only the first monitor already shows this path, so only its calls are compared.
    for (const QString& c : calls())
        if (c.startsWith(head)) sets << c;
    EXPECT_EQ(joined(sets), joined({head, head + shown}));
}

TEST_F(FakePrograms, KdeByToolElseScript) {
    ASSERT_TRUE(setter(Desktop::Kde).set(QStringLiteral("/pics/a.bmp")).ok());
    ASSERT_EQ(bus.scripts.size(), 1);
    EXPECT_TRUE(bus.scripts[0].contains(QStringLiteral("\"file:///pics/a.bmp\"")));
    // This fake overwrites the log and leaves out its own name, so the log holds nothing but the
    // path.
    program("plasma-apply-wallpaperimage", R"sh(printf '%s\n' "$@" > "$FAKE_LOG")sh");
    ASSERT_TRUE(setter(Desktop::Kde).set(QStringLiteral("/pics/a.bmp")).ok());
    EXPECT_EQ(calls(), QStringList{QStringLiteral("/pics/a.bmp")});
    // Still one script, from before the tool existed: once the tool is there, Plasma's bus is not
    // used.
    EXPECT_EQ(bus.scripts.size(), 1);
}

TEST_F(FakePrograms, FehElseAnError) {
    const Status none = setter(Desktop::Unknown).set(QStringLiteral("/pics/a.bmp"));
    EXPECT_FALSE(none.ok());
    // Puts a bar after every argument and writes no newline, so the whole call reads as one line.
    program("feh", R"sh(printf '%s|' "$@" > "$FAKE_LOG")sh");
    ASSERT_TRUE(setter(Desktop::Unknown).set(QStringLiteral("/pics/a.bmp")).ok());
    EXPECT_EQ(calls(), QStringList{QStringLiteral("--bg-fill|/pics/a.bmp|")});
}

TEST_F(FakePrograms, CurrentOfPlasmaAndFehFromTheirFiles) {
    QFile rc(home.filePath(QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc")));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
    // Two groups have an Image entry, and only the one under Wallpaper counts. The %20 must come
    // back as a space.
    rc.write("[Containments][1][General]\nImage=file:///falsch.png\n"
             "[Containments][1][Wallpaper][org.kde.image][General]\nImage=file:///bilder/see%20blick.jpg\n");
    rc.close();
    EXPECT_EQ(setter(Desktop::Kde).current(), QStringLiteral("/bilder/see blick.jpg"));
    QFile fehbg(home.filePath(QStringLiteral(".fehbg")));
    ASSERT_TRUE(fehbg.open(QIODevice::WriteOnly));
    // The path is taken from between the quotes on the feh line, past the options before it.
    fehbg.write("#!/bin/sh\nfeh --no-fehbg --bg-fill '/bilder/wald.jpg' \n");
    fehbg.close();
    EXPECT_EQ(setter(Desktop::Unknown).current(), QStringLiteral("/bilder/wald.jpg"));
}

TEST(WallpaperHook, PathGoesAsOneArgumentWithoutAShell) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("mein Ordner"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString script = folder + QStringLiteral("/OnDHG.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Writes the number of arguments and the first one into a file beside the script, found
    // through $0 so that the working directory does not matter.
    f.write("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/got\"\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A shell would split this name at the spaces and the semicolon and expand the $(x), so it
    // arrives whole only if none is involved.
    const QString picture = dir.filePath(QStringLiteral("a b;touch pwned $(x).bmp"));
    ASSERT_TRUE(runWallpaperHook(script, picture, true).ok());
    QFile got(folder + QStringLiteral("/got"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // Exactly one argument, unchanged. The result is read right after the call, so the hook must
    // have finished by then.
    EXPECT_EQ(QString::fromUtf8(got.readAll()), QStringLiteral("1|") + picture);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/pwned")));

    // Without the right to execute it, the same script must give an error and not count as run.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(runWallpaperHook(script, picture, true).ok());
}

} // namespace
} // namespace zf::platform
