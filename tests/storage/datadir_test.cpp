/*
 * Checks how the program finds its data directory and what it puts there at a start. Each fixture
 * test works inside its own temporary folder: files are placed beside a pretend program,
 * resolvePaths turns the environment and datapath.dat into a Paths, and prepareDataDirectory then
 * creates or completes the folder on disk. The tests compare returned flags with the files,
 * contents and modes found afterwards. A second call on the same Paths stands for a later start,
 * which must leave the user's files alone. The locale test needs no folder, as it only maps names
 * to countries.
 */
#include "storage/datadir.h"
#include "storage/ini.h"
#include "storage/settings.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include "testfiles.h"

using namespace zf;
using zf::test::writeFile;

namespace {

class DataDir : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so every test starts with an empty
    // folder that is deleted with the object; no files carry over from one test to the next.
    QTemporaryDir tmp;
    QString program() const { return tmp.path() + QStringLiteral("/prog/"); }
    // Creates the program folder as a side effect, so a test that copies files there with
    // QFile::copy, which makes no folders, has to call this first. Data and home folders are only
    // named here, not created.
    Environment env(const QString& login = QStringLiteral("anna"),
                    const QString& host = QStringLiteral("rechner")) {
        QDir().mkpath(program());
        Environment e;
        e.programDir = program();
        e.xdgDataHome = tmp.path() + QStringLiteral("/xdg");
        e.homeDir = tmp.path() + QStringLiteral("/home");
        // Captured by value: the callbacks are called after env() has returned, when the default
        // arguments its references point to are gone.
        e.loginName = [login] { return login; };
        e.hostName = [host] { return host; };
        return e;
    }
};

} // namespace

TEST_F(DataDir, DefaultFolders) {
    auto p = resolvePaths(env());
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->data, tmp.path() + QStringLiteral("/xdg/Zeitfalter6/"));
    EXPECT_EQ(p->previous, tmp.path() + QStringLiteral("/xdg/Zeitfalter/"));
    EXPECT_EQ(p->user, QString());
    EXPECT_EQ(p->settingsFile(), p->data + QStringLiteral("settings41.ini"));
    Environment noXdg = env();
    // Without the XDG folder the path is built from homeDir instead, with .local/share in between.
    noXdg.xdgDataHome.clear();
    EXPECT_EQ(resolvePaths(noXdg)->data, tmp.path() + QStringLiteral("/home/.local/share/Zeitfalter6/"));
    // The second argument wins over the environment, and the missing slash at the end is added.
    auto over = resolvePaths(env(), tmp.path() + QStringLiteral("/other"));
    EXPECT_EQ(over->data, tmp.path() + QStringLiteral("/other/"));
}

// Covers the forms the first line of datapath.dat may take. A leading backslash means below the
// program folder, a "?:" drive part is dropped so that "?:\Daten" becomes "/Daten/", and every
// result ends in exactly one slash.
TEST_F(DataDir, DataPathFileLines) {
    struct Case {
        const char* line;
        QString expected;
    } cases[] = {
        {"\\Daten", QStringLiteral("PROG/Daten/")},
        {"\\Daten\\Kalender", QStringLiteral("PROG/Daten/Kalender/")},
        {"?:\\Daten", QStringLiteral("/Daten/")},
        {"apppath", QStringLiteral("PROG/")},
        {"/srv/zeitfalter", QStringLiteral("/srv/zeitfalter/")},
        {"/srv/zeitfalter/", QStringLiteral("/srv/zeitfalter/")},
        {":Daten", QStringLiteral("PROG/:Daten/")}, // no Qt resource path
    };
    for (const auto& c : cases) {
        QString expected = c.expected;
        // The program folder lies in a temporary folder whose name is known only at run time, so
        // the table writes PROG/ and the real path is filled in here.
        expected.replace(QStringLiteral("PROG/"), program());
        EXPECT_EQ(dataDirFromDataPathLine(QString::fromLatin1(c.line), program()), expected) << c.line;
    }
}

TEST_F(DataDir, DataPathLineWithQtResourcePrefixStaysBesideTheProgram) {
    // Found by fuzzing: a first line beginning with ":" (here bytes that are no UTF-8) was taken as an
    // absolute path, so that the data directory became a Qt resource path.
    const Environment e = env();
    // The result of the copy needs no check of its own: without datapath.dat the data directory
    // would lie under xdg, and the test for the program folder below would fail.
    QFile::copy(QStringLiteral(ZF_TEST_DATA_DIR "/fuzz/datapath/resource-prefix.dat"),
                program() + QStringLiteral("datapath.dat"));
    auto p = resolvePaths(e);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    EXPECT_TRUE(p->data.startsWith(program())) << p->data.toStdString();
    // Qt counts a path beginning with ":" as absolute too, so only the leading slash proves that
    // this is a path in the real file system.
    EXPECT_TRUE(QDir::isAbsolutePath(p->data) && p->data.startsWith(u'/'));
}

TEST_F(DataDir, UserSubFolderKeepsDataInD) {
    const QString d = tmp.path() + QStringLiteral("/daten");
    // The first line is the folder D, the second chooses the subfolder for the settings. This case
    // ends its lines with CRLF, the later ones with a bare LF, and both must work.
    writeFile(program() + QStringLiteral("datapath.dat"), (d + QStringLiteral("\r\nuser\r\n")).toUtf8());
    auto p = resolvePaths(env());
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->data, d + u'/');
    EXPECT_EQ(p->user, QStringLiteral("anna/"));
    EXPECT_EQ(p->settingsFile(), d + QStringLiteral("/anna/settings41.ini"));
    // With a datapath.dat there is no separate older folder to look in: previous is D itself.
    EXPECT_EQ(p->previous, p->data);

    writeFile(program() + QStringLiteral("datapath.dat"), (d + QStringLiteral("\npc")).toUtf8());
    EXPECT_EQ(resolvePaths(env())->user, QStringLiteral("rechner/"));
    writeFile(program() + QStringLiteral("datapath.dat"), (d + QStringLiteral("\nuser@pc")).toUtf8());
    EXPECT_EQ(resolvePaths(env())->user, QStringLiteral("anna@rechner/"));
    // An unknown word in the second line is no error; it just gives no subfolder, as if the line
    // were absent.
    writeFile(program() + QStringLiteral("datapath.dat"), (d + QStringLiteral("\nx")).toUtf8());
    EXPECT_EQ(resolvePaths(env())->user, QString());
    // A name that cannot be read stops the start.
    writeFile(program() + QStringLiteral("datapath.dat"), (d + QStringLiteral("\nuser")).toUtf8());
    auto broken = resolvePaths(env(QString()));
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().contains(QStringLiteral("datapath.dat")));
    // A login name cannot climb out of D.
    writeFile(program() + QStringLiteral("datapath.dat"), (d + QStringLiteral("\nuser")).toUtf8());
    // The slash turns into an underscore, so "../x" ends up as the single folder name ".._x"
    // inside D.
    EXPECT_EQ(resolvePaths(env(QStringLiteral("../x")))->user, QStringLiteral(".._x/"));
}

TEST_F(DataDir, DataPathFileThatIsNoSmallRegularFileIsRefusedUnread) {
    const QString file = program() + QStringLiteral("datapath.dat");
    const QString d = tmp.path() + QStringLiteral("/daten");
    QDir().mkpath(program());
    const QByteArray line = (d + QStringLiteral("\r\n")).toUtf8();
    // The two sizes sit on either side of the limit: 4096 bytes are still read, 4097 are refused.
    // The padding comes after the line end, so the path in the first line stays the same in both.
    const QByteArray big = line + QByteArray(4097 - line.size(), ' ');
    const QByteArray largest = line + QByteArray(4096 - line.size(), ' ');
    writeFile(tmp.path() + QStringLiteral("/echt.dat"), line);
    const struct {
        const char* what;
        std::function<void()> make;
        bool usable;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }, false},
        {"link to /dev/zero", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file)); }, false},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, false},
        {"4097 bytes", [&] { writeFile(file, big); }, false},
        {"4096 bytes", [&] { writeFile(file, largest); }, true},
        {"link to a file", [&] { ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/echt.dat"), file)); },
         true},
    };
    for (const auto& c : cases) {
        // The case before may have left a file, a link or a folder. QFile::remove deletes the
        // first two (a link itself, not its target), removeRecursively the folder.
        QFile::remove(file);
        QDir(file).removeRecursively();
        c.make();
        // In a child with a deadline: reading a FIFO or a device would never end.
        const std::optional<int> code = zf::test::exitCodeInChild([&] {
            // The child can report only through its exit code: 0 is refused with a message naming
            // the file, 1 is accepted with the right folder, 2 is refused with some other message,
            // 3 is accepted with a wrong folder. So a failure also shows what went wrong.
            auto p = resolvePaths(env());
            if (p.ok()) return p->data == d + u'/' ? 1 : 3;
            return p.error().contains(QStringLiteral("datapath.dat")) ? 0 : 2;
        });
        ASSERT_TRUE(code.has_value()) << c.what << ": does not end";
        EXPECT_EQ(*code, c.usable ? 1 : 0) << c.what;
    }
    QFile::remove(file);
}

TEST_F(DataDir, FreshStartWritesTheFirstRunFiles) {
    // settings.def is the template from which settings41.ini is made; the two .hol files must be
    // copied from the program folder into the new data folder.
    writeFile(program() + QStringLiteral("settings.def"), "[Form1]\r\nFormVersion=0\r\n");
    writeFile(program() + QStringLiteral("Deutschland.hol"), "x\x01");
    writeFile(program() + QStringLiteral("additional.hol"), "y\x01");
    auto p = resolvePaths(env());
    ASSERT_TRUE(p.ok());
    auto prepared = prepareDataDirectory(*p);
    ASSERT_TRUE(prepared.ok()) << prepared.error().toStdString();
    EXPECT_TRUE(prepared->newDataDirectory);
    for (const char* f : {"Todo.txt", "MeineHilfe.txt", "Kategorien.dat", "KategorienFarben.dat",
                          "settings41.ini", "Deutschland.hol", "additional.hol"})
        EXPECT_TRUE(QFile::exists(p->data + QString::fromLatin1(f))) << f;
    EXPECT_EQ(*readLines(p->data + QStringLiteral("Kategorien.dat")),
              (QStringList{"Rot", "Grün", "Blau", "Gelb", "Derzeit Ausgeblendet", "Sonstige"}));
    // value(3) is the fourth line and gives an empty string if the file is shorter, so a short
    // file fails the comparison instead of stopping the test program.
    EXPECT_EQ(readLines(p->data + QStringLiteral("Todo.txt"))->value(3),
              QStringLiteral("   [Strg.+Enter], \"20Party\" eintippen, [Strg.+Enter], fertig."));
    // A second start changes nothing and is not new.
    writeLines(p->data + QStringLiteral("Todo.txt"), {QStringLiteral("meins")}).ok();
    auto again = prepareDataDirectory(*p);
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->newDataDirectory);
    EXPECT_EQ(*readLines(p->data + QStringLiteral("Todo.txt")), QStringList{QStringLiteral("meins")});
    // A lost settings file comes back from settings.def.
    QFile::remove(p->settingsFile());
    ASSERT_TRUE(prepareDataDirectory(*p).ok());
    EXPECT_TRUE(QFile::exists(p->settingsFile()));
}

TEST_F(DataDir, NewDataFoldersAndTheirFilesAreTheOwnersAlone) {
    // Under a umask of 022 plainly created folders get 0755 and files 0644, so the 0700 and 0600
    // expected below must come from the program itself.
    const test::CommonUmask umask022;
    writeFile(program() + QStringLiteral("settings.def"), "[Form1]\r\nFormVersion=0\r\n");
    writeFile(program() + QStringLiteral("Deutschland.hol"), "x\x01");
    // QFile::copy hands the source's permissions on to the copy. With the source readable by
    // others, the copy in the data folder must still end up as 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(program() + QStringLiteral("Deutschland.hol")).constData(), 0644), 0);
    // None of neu, D and the user's folder exists yet, so all three have to be created in one
    // start.
    writeFile(program() + QStringLiteral("datapath.dat"),
              QFile::encodeName(tmp.path()) + "/neu/D\r\nuser\r\n");
    auto p = resolvePaths(env());
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(prepareDataDirectory(*p).ok());
    // The folders made on the way to D too: each one the program creates is private.
    for (const QString& folder : {tmp.path() + QStringLiteral("/neu"), p->data, p->userDir()})
        EXPECT_EQ(test::modeOf(folder), "0700") << folder.toStdString();
    // The listing does not go into subfolders, so the settings file in the user's folder is added
    // by hand.
    const QStringList files = QDir(p->data).entryList(QDir::Files | QDir::Hidden) +
                              QStringList{p->user + QStringLiteral("settings41.ini")};
    // Keeps the loop below from passing just because hardly any files were written.
    EXPECT_GE(files.size(), 7);
    for (const QString& f : files) EXPECT_EQ(test::modeOf(p->data + f), "0600") << f.toStdString();
}

TEST_F(DataDir, FoldersTheUserMadeKeepTheirMode) {
    const test::CommonUmask umask022;
    auto p = resolvePaths(env());
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(QDir().mkpath(p->data));
    ASSERT_EQ(::chmod(QFile::encodeName(p->data).constData(), 0755), 0);
    // A category list readable by others is replaced by one that is not.
    writeFile(p->settingsFile(), "[Form1]\r\nFormVersion=0\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(p->settingsFile()).constData(), 0644), 0);
    auto prepared = prepareDataDirectory(*p);
    ASSERT_TRUE(prepared.ok()) << prepared.error().toStdString();
    ASSERT_TRUE(prepared->categoriesWritten);
    // Writing the category files as 0600 must not tighten the folder around them, which was there
    // before the start.
    EXPECT_EQ(test::modeOf(p->data), "0755");
    EXPECT_EQ(test::modeOf(p->data + QStringLiteral("Kategorien.dat")), "0600");
    EXPECT_EQ(test::modeOf(p->data + QStringLiteral("KategorienFarben.dat")), "0600");
    EXPECT_EQ(test::modeOf(tmp.path() + QStringLiteral("/xdg")), "0755");
}

TEST_F(DataDir, ExistingFolderWithoutCategoriesGetsTheDefaults) {
    const QStringList defaults{"Rot", "Grün", "Blau", "Gelb", "Derzeit Ausgeblendet", "Sonstige"};
    auto p = resolvePaths(env());
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(QDir().mkpath(p->data));
    writeFile(p->settingsFile(), "[Form1]\r\nFormVersion=0\r\n");
    auto prepared = prepareDataDirectory(*p);
    ASSERT_TRUE(prepared.ok()) << prepared.error().toStdString();
    EXPECT_FALSE(prepared->newDataDirectory);
    EXPECT_TRUE(prepared->categoriesWritten);
    EXPECT_EQ(*readLines(p->data + QStringLiteral("Kategorien.dat")), defaults);
    // The colours belong to the names line by line: 255 goes with "Rot", 32768 with "Grün",
    // 16711680 with "Blau". Both files therefore need the same number of lines.
    EXPECT_EQ(*readLines(p->data + QStringLiteral("KategorienFarben.dat")),
              (QStringList{"255", "32768", "16711680", "32896", "0", "0"}));
    // The other first-run files are not written into a folder already in use.
    EXPECT_FALSE(QFile::exists(p->data + QStringLiteral("Todo.txt")));

    // An existing list, even one that cannot be read, is never replaced.
    const QString names = p->data + QStringLiteral("Kategorien.dat");
    // Each case puts something in the place of the category list, and its check runs after the
    // start to see that it is still there unchanged.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> check;
    } cases[] = {
        {"own list", [&] { writeFile(names, "Arbeit\r\n"); },
         [&] { EXPECT_EQ(*readLines(names), QStringList{QStringLiteral("Arbeit")}); }},
        {"empty file", [&] { writeFile(names, ""); }, [&] { EXPECT_EQ(QFileInfo(names).size(), 0); }},
        {"unreadable",
         [&] {
             // A file without read permission must not be taken for a missing one. The check gives
             // the permission back first, as it could not read the content otherwise.
             writeFile(names, "Geheim\r\n");
             ::chmod(QFile::encodeName(names).constData(), 0);
         },
         [&] {
             ::chmod(QFile::encodeName(names).constData(), 0644);
             EXPECT_EQ(*readLines(names), QStringList{QStringLiteral("Geheim")});
         }},
        {"dangling link", [&] { ASSERT_TRUE(QFile::link(p->data + QStringLiteral("weg.dat"), names)); },
         [&] {
             // QFile::exists follows links and says no for a dangling one, so a plain existence
             // test would take the list for missing. Writing then could replace the link or create
             // its target; the two checks rule out both.
             EXPECT_TRUE(QFileInfo(names).isSymLink());
             EXPECT_FALSE(QFile::exists(p->data + QStringLiteral("weg.dat")));
         }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(names)); },
         [&] { EXPECT_TRUE(QFileInfo(names).isDir()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(names);
        QDir(names).removeRecursively();
        // The colour file gets a content of its own in every round, so that writing the default
        // colours without the names would be noticed as well.
        writeFile(p->data + QStringLiteral("KategorienFarben.dat"), "7\r\n");
        c.make();
        auto again = prepareDataDirectory(*p);
        ASSERT_TRUE(again.ok()) << again.error().toStdString();
        EXPECT_FALSE(again->categoriesWritten);
        c.check();
        EXPECT_EQ(*readLines(p->data + QStringLiteral("KategorienFarben.dat")),
                  QStringList{QStringLiteral("7")});
    }
}

TEST_F(DataDir, FolderThatCannotBeCreatedStopsTheStart) {
    // A regular file in the middle of the path makes creating the folder fail whatever rights the
    // user has, which a folder without write permission would not do for root.
    writeFile(tmp.path() + QStringLiteral("/blocker"), "a file, not a folder");
    Paths p;
    p.program = program();
    p.data = tmp.path() + QStringLiteral("/blocker/Zeitfalter6/");
    auto r = prepareDataDirectory(p);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().startsWith(QStringLiteral("Fehler! Datenverzeichnis"))) << r.error().toStdString();
}

// Language and country must both fit: "fr_CH" gives nothing although "de_CH" gives "Schweiz". An
// encoding after the dot is ignored, and an empty result means no preselected country.
TEST(HolidayLocale, CountryFromLocaleName) {
    const std::pair<const char*, const char*> cases[] = {{"de_DE", "Deutschland"},
                                                         {"de_DE.UTF-8", "Deutschland"},
                                                         {"de_AT", "Österreich"},
                                                         {"de_CH.utf8", "Schweiz"},
                                                         {"de_LU", ""},
                                                         {"fr_CH", ""},
                                                         {"C", ""},
                                                         {"", ""}};
    for (const auto& [locale, country] : cases)
        EXPECT_EQ(holidayCountryForLocale(QString::fromLatin1(locale)), QString::fromUtf8(country)) << locale;
}

TEST_F(DataDir, NewFolderGetsTheLocalesCountryWhenItsFileShips) {
    // Has to come before the copying below, because it creates the program folder.
    const Environment e = env();
    for (const QString& f :
         QDir(QStringLiteral(ZF_SHIPPED_DATA_DIR)).entryList({"*.hol", "settings.def"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/") + f, program() + f));
    auto p = resolvePaths(e);
    ASSERT_TRUE(p.ok());
    auto prepared = prepareDataDirectory(*p, QStringLiteral("de_AT.UTF-8"));
    ASSERT_TRUE(prepared.ok()) << prepared.error().toStdString();
    EXPECT_EQ(prepared->holidayCountry, QString::fromUtf8("Österreich"));
    SettingsRecord rec;
    IniFile ini(p->settingsFile());
    ASSERT_TRUE(ini.reload().ok());
    const QStringList countries = holidayCountryList(p->data);
    // The setting holds a position in the country list, not a name, so it is turned back into a
    // name through the list built from the same data folder.
    EXPECT_EQ(countries.value(ini.document().value("Form3", "FeiertagLand_Tag", "-").toInt()),
              QString::fromUtf8("Österreich"));
    // The fallback "-" tells a missing key from a stored "0", the first state.
    EXPECT_EQ(ini.document().value("Form3", "FeiertagBundesland_Tag", "-"), "0");
    // The holidays the settings give are the first state's.
    readAllSettings(ini.document(), rec);
    const HolidayState st = holidayStateFromSettings(rec.Form3, settingsWindowBeforeRead(p->data), p->data);
    EXPECT_EQ(st.regionIndex, 0);
    EXPECT_FALSE(st.holidays.countryFile.isEmpty());

    // An existing folder is left as it is; a locale without a shipped country keeps "- keine -".
    auto again = prepareDataDirectory(*p, QStringLiteral("de_DE"));
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->holidayCountry.isEmpty());
}

TEST_F(DataDir, NewFolderWithoutTheCountrysFileKeepsNone) {
    // No .hol file is placed beside the program, so "de_DE" does name a country but there is no
    // file to go with it.
    writeFile(program() + QStringLiteral("settings.def"), "[Form3]\r\nFeiertagLand_Tag=0\r\n");
    auto p = resolvePaths(env());
    ASSERT_TRUE(p.ok());
    auto prepared = prepareDataDirectory(*p, QStringLiteral("de_DE"));
    ASSERT_TRUE(prepared.ok());
    EXPECT_TRUE(prepared->holidayCountry.isEmpty());
    QFile f(p->settingsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares the raw bytes rather than parsed values, so that even a rewrite with the same
    // settings but other line ends or order would show.
    EXPECT_EQ(f.readAll(), "[Form3]\r\nFeiertagLand_Tag=0\r\n");
}
