/*
 * Checks switching the program's automatic start on and off through desktop entry files. The
 * fixture sends the configuration folders to a temporary directory by environment variables, so
 * the functions under test find their files there and the real user settings stay untouched. Tests
 * then write an entry through the program or by hand, ask whether it counts, and read the stored
 * command back. The quoting of that command is checked both alone and through the file.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf::platform;

namespace {

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& b) {
    // The autostart folders do not exist at first, and opening a file for writing does not create
    // them.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT leaves this helper but not the calling test, which goes on and fails at its
    // own checks.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// Environment variables belong to the whole process, so each test must put back what it changed or
// later tests would look in a deleted folder.
class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The old values are saved before any is changed. If the check above fails, the list stays
        // empty and TearDown restores nothing, which fits because nothing was changed.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME", "APPIMAGE"})
            saved.push_back({v, qgetenv(v)});
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(tmp.filePath(QStringLiteral("sys"))));
        qputenv("HOME", QFile::encodeName(tmp.filePath(QStringLiteral("home"))));
        // Running the tests from an AppImage would otherwise influence the program path.
        qunsetenv("APPIMAGE");
    }
    void TearDown() override {
        for (const auto& [var, value] : saved) {
            // A null value means the variable was not set, while an empty one means it was set to
            // nothing. The two are restored differently.
            if (value.isNull()) qunsetenv(var);
            else qputenv(var, value);
        }
    }
    // The place where the program must put the user's entry; the first test compares this path
    // with the program's own answer.
    QString userFile() const {
        return tmp.filePath(QStringLiteral("config/autostart/QRT-Zeitfalter6.desktop"));
    }
    QString systemFile() const {
        return tmp.filePath(QStringLiteral("sys/autostart/QRT-Zeitfalter6.desktop"));
    }

    QTemporaryDir tmp;
    std::vector<std::pair<const char*, QByteArray>> saved;
    const QString name = autostartValueName();
};

} // namespace

TEST_F(Autostart, OnOffAndMovedProgram) {
    EXPECT_EQ(autostartFilePath(name), userFile());
    EXPECT_FALSE(IsAppInRun(name));
    EXPECT_FALSE(QFileInfo::exists(userFile())); // asking writes nothing

    // The blank in the folder name makes the quotes in the Exec line necessary.
    const QString oldPath = QStringLiteral("/opt/Zeit falter/zeitfalter");
    ASSERT_TRUE(DoAppToRun(name, autostartCommand(oldPath)).ok());
    const QByteArray content = readBytes(userFile());
    const QString text = QString::fromUtf8(content);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    for (const char* line :
         {"Type=Application\n", "Name=Zeitfalter\n", "Exec=\"/opt/Zeit falter/zeitfalter\" /autorun\n"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line;
    EXPECT_TRUE(IsAppInRun(name));
    EXPECT_EQ(readBytes(userFile()), content); // asking again changes nothing
    // Reading gives back separate arguments without quotes, so the blank in the path does not
    // split it.
    EXPECT_EQ(storedCommand(name), (QStringList{oldPath, "/autorun"}));

    // The program moved: the entry still counts, and switching on again stores the new path.
    const QString newPath = tmp.filePath(QStringLiteral("neu/zeitfalter"));
    ASSERT_TRUE(DoAppToRun(name, autostartCommand(newPath)).ok());
    // The new command replaces the old one in the same file, and the folder must not keep a
    // temporary file from writing.
    EXPECT_EQ(storedCommand(name), (QStringList{newPath, "/autorun"}));
    EXPECT_EQ(QDir(tmp.filePath(QStringLiteral("config/autostart"))).entryList(QDir::Files).size(),
              1); // no leftovers

    ASSERT_TRUE(DelAppFromRun(name).ok());
    EXPECT_FALSE(QFileInfo::exists(userFile()));
    EXPECT_FALSE(IsAppInRun(name));
    EXPECT_TRUE(DelAppFromRun(name).ok()); // nothing to delete is no error
}

// Two layers of escaping meet in an Exec line. Inside quotes a dollar sign, backtick, quote or
// backslash gets a backslash, and then the file format doubles each backslash. A dollar sign thus
// ends up behind two backslashes, and one backslash becomes four. A percent sign is doubled
// because a single one starts a field code.
TEST_F(Autostart, ExecQuotingSurvivesAwkwardPaths) {
    struct Case {
        QString path;
        QString exec; // empty: only the round trip is checked
    } cases[] = {
        {QStringLiteral("/usr/bin/zeitfalter"), QStringLiteral("\"/usr/bin/zeitfalter\" /autorun")},
        {QStringLiteral("/a b/c"), QStringLiteral("\"/a b/c\" /autorun")},
        {QStringLiteral("/a$HOME/c"), QStringLiteral("\"/a\\\\$HOME/c\" /autorun")},
        {QStringLiteral("/a\\b"), QStringLiteral("\"/a\\\\\\\\b\" /autorun")},
        {QStringLiteral("/a\"b"), QStringLiteral("\"/a\\\\\"b\" /autorun")},
        {QStringLiteral("/a`id`"), QStringLiteral("\"/a\\\\`id\\\\`\" /autorun")},
        {QStringLiteral("/100%u/x"), QStringLiteral("\"/100%%u/x\" /autorun")},
        {QStringLiteral("/tab\there/new\nline"), QString()},
        {QStringLiteral("/ä ö/'single' (x) & y; z*?#~<>|"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QStringList argv = autostartCommand(c.path);
        const QString exec = execValue(argv);
        if (!c.exec.isEmpty()) {
            EXPECT_EQ(exec, c.exec);
        }
        // A raw line break would end the key in the file and cut the command short.
        EXPECT_FALSE(exec.contains(u'\n'));
        EXPECT_EQ(parseExecValue(exec), argv);
        // Through the file as well.
        ASSERT_TRUE(DoAppToRun(name, argv).ok());
        EXPECT_TRUE(IsAppInRun(name));
        // This also holds for the path with a percent sign, which is stored behind "env": reading
        // the command drops that helper again.
        EXPECT_EQ(storedCommand(name), argv);
    }
    // GLib would look for a program named with "%%"; env takes the path as an argument instead.
    ASSERT_TRUE(DoAppToRun(name, autostartCommand(QStringLiteral("/100%u/x"))).ok());
    EXPECT_TRUE(readBytes(userFile()).contains("Exec=\"env\" \"/100%%u/x\" /autorun\n"));
    // A quote that is never closed makes the whole command unusable, so the result is empty rather
    // than a guess.
    EXPECT_TRUE(parseExecValue(QStringLiteral("\"/offen /autorun")).isEmpty());
    // Field codes such as %U are filled in by the desktop and are not arguments of their own, so
    // they vanish.
    EXPECT_EQ(parseExecValue(QStringLiteral("zeitfalter %U /autorun")),
              (QStringList{"zeitfalter", "/autorun"}));
}

TEST_F(Autostart, EntriesThatDoNotCount) {
    // Comments, blanks around the equals sign, a carriage return and translated names are
    // accepted. An entry does not count when it is hidden or disabled, lacks the /autorun
    // argument, has another type, stands outside the right group, has an open quote or is empty.
    const struct {
        const char* content;
        bool inRun;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=\"/p\" /autorun\n", true},
        {"# comment\n[Desktop Entry]\nType = Application\nExec = /p /autorun\r\nName[de]=x\n", true},
        {"[Desktop Entry]\nType=Application\nExec=\"/p\" /autorun\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=\"/p\" /autorun\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nType=Application\nExec=\"/p\"\n", false},
        {"[Desktop Entry]\nType=Link\nExec=\"/p\" /autorun\n", false},
        {"[Other]\nType=Application\nExec=\"/p\" /autorun\n", false},
        {"Type=Application\nExec=\"/p\" /autorun\n", false},
        {"[Desktop Entry]\nType=Application\nExec=\"/p /autorun\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        writeBytes(userFile(), c.content);
        EXPECT_EQ(IsAppInRun(name), c.inRun) << c.content;
    }
}

TEST_F(Autostart, SystemWideEntryIsSwitchedOffForTheUser) {
    writeBytes(systemFile(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/zeitfalter /autorun\n");
    EXPECT_TRUE(IsAppInRun(name));
    // Deleting the user's file would not help here, because the system-wide one would still apply.
    // A user file of the same name with Hidden=true takes precedence over it.
    ASSERT_TRUE(DelAppFromRun(name).ok());
    EXPECT_FALSE(IsAppInRun(name));
    EXPECT_TRUE(QFileInfo::exists(systemFile())); // never touched
    EXPECT_TRUE(QString::fromUtf8(readBytes(userFile())).contains(QStringLiteral("Hidden=true")));
    // Switching on must replace the hiding file, not just find an entry and leave it.
    ASSERT_TRUE(DoAppToRun(name, autostartCommand(QStringLiteral("/opt/zf"))).ok());
    EXPECT_TRUE(IsAppInRun(name));
    EXPECT_EQ(storedCommand(name).first(), QStringLiteral("/opt/zf"));
}

TEST_F(Autostart, ConfigFolder) {
    qputenv("XDG_CONFIG_HOME", "relativ/pfad"); // not absolute: ignored
    // Without a usable configuration folder the place falls back to .config below the home folder,
    // as the XDG rules say.
    EXPECT_EQ(userAutostartDir(), tmp.filePath(QStringLiteral("home/.config/autostart")));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userAutostartDir(), tmp.filePath(QStringLiteral("home/.config/autostart")));
}

TEST_F(Autostart, WriteFailureIsReported) {
    // A file where the autostart folder should be.
    writeBytes(tmp.filePath(QStringLiteral("config/autostart")), "kein Ordner");
    const zf::Status st = DoAppToRun(name, autostartCommand(QStringLiteral("/opt/zf")));
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(IsAppInRun(name));
    EXPECT_FALSE(DoAppToRun(name, {}).ok());
}

TEST_F(Autostart, ProgramPathPrefersTheAppImage) {
    const QString image = tmp.filePath(QStringLiteral("Zeitfalter.AppImage"));
    writeBytes(image, "x");
    qputenv("APPIMAGE", QFile::encodeName(image));
    EXPECT_EQ(currentProgramPath(), image);
    qunsetenv("APPIMAGE");
    // Without the variable there must still be some path, since the autostart command is built
    // from it.
    EXPECT_FALSE(currentProgramPath().isEmpty());
}
