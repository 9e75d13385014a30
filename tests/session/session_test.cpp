/*
 * Drives a Session against real files in a temporary directory, with messages and questions caught
 * by callbacks in place of dialogs. open sets up or reads the data directory and works out what
 * depends on the settings record: filter, day list and holiday texts; loadEntries is a separate
 * second step that fills the calendar. Changes then go through calls such as applySettings,
 * applyCategories or commitEntries, which tell the listeners. A damaged settings or entry file
 * must survive byte for byte, in place or as a copy. Several tests write files by hand before
 * opening a session to bring about those states.
 */
#include "session/session.h"

#include "storage/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

const double kChristmas = toDouble(QDate(2026, 12, 25));

class SessionTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC)};
    QStringList messages, questions;
    bool answer = false;

    QString dataDir() const { return tmp.path() + QStringLiteral("/daten/"); }
    // The callbacks capture the fixture, so a session built from these options must not outlive
    // it. answer is read when the question comes, so a test can set it after this call.
    SessionOptions options() {
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = dataDir();
        o.welcome = true;
        o.message = [this](const QString& m) { messages << m; };
        o.ask = [this](const QString& q) {
            questions << q;
            return answer;
        };
        return o;
    }
    // A data directory as a first run leaves it.
    void prepareExisting() {
        // The local session ends with this function, so a test starts its own on a directory
        // already set up. The welcome it caused is cleared, or it would count among the test's
        // messages.
        Session first(clock);
        ASSERT_TRUE(first.open(options()).ok());
        messages.clear();
    }
    // The stored position of a country in the settings window's list.
    int countryTag(const QString& name) const {
        // Gives -1 for a name not in the list. The list is read from the data directory, so a
        // session must have been opened there before.
        return static_cast<int>(holidayCountryList(dataDir()).indexOf(name));
    }
    // Builds a file with eleven sections; one that has them all like this is taken as undamaged.
    // Form3 comes last, so the lines handed in fall under it; they must bring their own CRLF.
    static QByteArray settingsWith(const QByteArray& form3Lines) {
        QByteArray t;
        for (const char* s : {"Form1", "Form11", "Form9", "Form7", "Form6", "Form5", "Form4", "Form12",
                              "FormJahresUebersicht", "TerminForm"})
            t += QByteArray("[") + s + "]\r\nFormVersion=0\r\n";
        return t + "[Form3]\r\nFormVersion=0\r\n" + form3Lines;
    }
};

TEST_F(SessionTest, FreshDataDirectoryIsSetUpAndGreetedOnce) {
    Session s(clock);
    auto opened = s.open(options());
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    EXPECT_TRUE(opened->newDataDirectory);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Herzlich Willkommen im Zeitfalter!")});
    EXPECT_TRUE(questions.isEmpty());
    for (const char* f : {"Todo.txt", "MeineHilfe.txt", "Kategorien.dat", "KategorienFarben.dat",
                          "settings41.ini", "Deutschland.hol", "additional.hol"})
        EXPECT_TRUE(QFileInfo::exists(dataDir() + QString::fromLatin1(f))) << f;
    EXPECT_EQ(s.categories(), defaultCategories());
    // Six categories: the fifth and sixth are items of the more-categories menu, checked.
    EXPECT_EQ(s.filter().mehrKat, std::vector<bool>({true, true}));
    EXPECT_EQ(s.dayList().shownMonths, s.settings().Form3.AnzeigeMonate_Value);
    // No entry file has been written yet; that counts as an empty calendar, not as a failure.
    ASSERT_TRUE(s.loadEntries().ok());
    EXPECT_EQ(s.kalender().count(), 0);
}

TEST_F(SessionTest, ExistingDataDirectoryKeepsItsSettingsAndEntries) {
    prepareExisting();
    const int germany = countryTag(QStringLiteral("Deutschland"));
    // Stops here if the country is missing from the list, since -1 would be written as its
    // position and the holiday check below would fail for the wrong reason.
    ASSERT_GE(germany, 0);
    writeFile(
        dataDir() + QStringLiteral("settings41.ini"),
        settingsWith(
            "AnzeigeMonate_Value=4\r\nHeuteYOffset_Value=99\r\nErledigteTermineAusblenden_Checked=TRUE\r\n"
            "FeiertagLand_Tag=" +
            QByteArray::number(germany) + "\r\n"));
    {
        Kalender kal(clock);
        TTermin t = kal.newTermin();
        t.DatumZeit = kChristmas;
        t.Text = QStringLiteral("Gans");
        kal.append(std::move(t));
        ASSERT_TRUE(TerminStore(dataDir()).TermineSpeichern(kal).ok());
    }
    Session s(clock);
    auto opened = s.open(options());
    ASSERT_TRUE(opened.ok());
    EXPECT_FALSE(opened->newDataDirectory);
    EXPECT_FALSE(opened->recovery.damaged);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(s.dayList(), (DayListSettings{4, 99}));
    EXPECT_TRUE(s.filter().erledigteAusblenden);
    EXPECT_EQ(s.holidaySource().countryFile, QStringLiteral("Deutschland.hol"));
    EXPECT_FALSE(s.kalender().getDay(kChristmas)->feiertagstext.isEmpty());
    ASSERT_TRUE(s.loadEntries().ok());
    ASSERT_EQ(s.kalender().count(), 1);
    EXPECT_EQ(s.kalender().at(0).Text, QStringLiteral("Gans"));
}

TEST_F(SessionTest, DamagedSettingsComeBackFromTheNewestAutomaticBackup) {
    prepareExisting();
    const QString settings = dataDir() + QStringLiteral("settings41.ini");
    // The value 7 goes into the backup and then exists only there: the file itself is overwritten
    // with a damaged one afterwards.
    writeFile(settings, settingsWith("AnzeigeMonate_Value=7\r\n"));
    QDir().mkpath(dataDir() + QStringLiteral("Sicherungen"));
    ASSERT_TRUE(createBackup(dataDir(), dataDir() + QStringLiteral("Sicherungen/") +
                                            autoBackupFileName(clock.today().addDays(-3)))
                    .ok());
    writeFile(settings, "[Form1]\r\nFormVersion=1\r\n");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // Written afresh in each round, because opening may have replaced the damaged file in the
        // round before.
        writeFile(settings, "[Form1]\r\nFormVersion=1\r\n");
        answer = yes;
        questions.clear();
        messages.clear();
        Session s(clock);
        auto opened = s.open(options());
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        EXPECT_TRUE(opened->recovery.damaged);
        EXPECT_EQ(questions.size(), 1);
        EXPECT_EQ(opened->recovery.restored, yes);
        // No: the defaults of settings.def; yes: the backup's value, and the derived state follows it.
        const int months = yes ? 7 : SettingsRecord{}.Form3.AnzeigeMonate_Value;
        EXPECT_EQ(s.settings().Form3.AnzeigeMonate_Value, months);
        EXPECT_EQ(s.dayList().shownMonths, months);
        EXPECT_EQ(messages.size(), yes ? 1 : 0);
        // Before anything replaced it, the damaged file was copied; once, for the same bytes.
        ASSERT_FALSE(opened->recovery.damagedCopy.isEmpty());
        EXPECT_EQ(readFile(opened->recovery.damagedCopy), QByteArray("[Form1]\r\nFormVersion=1\r\n"));
    }
    EXPECT_EQ(QDir(dataDir()).entryList({QStringLiteral("settings41.ini.defekt-*")}).size(), 1);
}

TEST_F(SessionTest, ADamagedSettingsFileKeptInPlaceGivesTheDefaultsInMemoryAndIsNeverWritten) {
    prepareExisting();
    const QString settings = dataDir() + QStringLiteral("settings41.ini");
    // Renaming one section is enough to count as damage. The Form3 lines stay readable, with a 4
    // for the months, so the checks below can show that no value is picked out of such a file.
    const QByteArray damaged = settingsWith("AnzeigeMonate_Value=4\r\nSyncServer_Text=sync.example.org\r\n")
                                   .replace("[Form1]", "[Haupt]");
    writeFile(settings, damaged);
    SessionOptions o = options();
    // With this set the damaged file is neither restored nor replaced: open succeeds, works from
    // defaults in memory and marks the settings as kept damaged.
    o.keepDamagedSettings = true;
    o.settingsMustBeRead = true;
    Session s(clock);
    auto opened = s.open(o);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    EXPECT_TRUE(opened->recovery.keptInPlace);
    EXPECT_TRUE(s.settingsKeptDamaged());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(
        messages[0].startsWith(QStringLiteral("Die Einstellungsdatei „%1“ ist beschädigt.").arg(settings)))
        << messages[0].toStdString();
    // The shipped defaults, not the damaged file's values.
    EXPECT_EQ(s.settings().Form3.AnzeigeMonate_Value, SettingsRecord{}.Form3.AnzeigeMonate_Value);
    EXPECT_EQ(s.settings().Form3.SyncServer_Text, SettingsRecord{}.Form3.SyncServer_Text);
    EXPECT_EQ(s.settings().Form1.CBDesign_Hint, QStringLiteral("Standard"));
    EXPECT_EQ(s.dayList().shownMonths, SettingsRecord{}.Form3.AnzeigeMonate_Value);
    // Sections, a single key and the whole record are three ways to write, and each must be
    // refused, or the defaults in memory would replace the user's own file.
    for (SettingsSection section : {SettingsSection::Form1, SettingsSection::Form3}) {
        const Status st = s.writeSettings(section);
        EXPECT_FALSE(st.ok());
        EXPECT_TRUE(st.error().contains(QStringLiteral("wird nicht überschrieben")))
            << st.error().toStdString();
    }
    EXPECT_FALSE(s.settingsStore()
                     .set(QStringLiteral("Form1"), QStringLiteral("Panel1_Width"), QStringLiteral("300"))
                     .ok());
    EXPECT_FALSE(s.settingsStore().writeAll(s.settings()).ok());
    EXPECT_EQ(readFile(settings), damaged);
}

TEST_F(SessionTest, ASettingsChangeRecomputesEverythingInOneCallAndTellsListenersOnce) {
    Session s(clock);
    ASSERT_TRUE(s.open(options()).ok());
    // The defaults choose no country.
    ASSERT_TRUE(s.kalender().getDay(kChristmas)->feiertagstext.isEmpty());
    int told = 0;
    SettingsRecord seenBefore;
    bool derivedWhenTold = false;
    // The derived state is sampled inside the call: a listener may read filter, day list and
    // holidays at once, so they must be up to date before it is told. The record handed over is
    // the one before the change.
    s.addSettingsListener([&](const SettingsRecord& before) {
        ++told;
        seenBefore = before;
        derivedWhenTold = s.filter().erledigteAusblenden && s.dayList().shownMonths == 3 &&
                          !s.kalender().getDay(kChristmas)->feiertagstext.isEmpty();
    });
    SettingsRecord next = s.settings();
    next.Form3.FeiertagLand_Tag = countryTag(QStringLiteral("Deutschland"));
    next.Form3.ErledigteTermineAusblenden_Checked = true;
    next.Form3.AnzeigeMonate_Value = 3;
    next.Form3.HeuteYOffset_Value = 1;
    s.applySettings(next);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(derivedWhenTold);
    EXPECT_EQ(seenBefore.Form3.AnzeigeMonate_Value, SettingsRecord{}.Form3.AnzeigeMonate_Value);
    EXPECT_EQ(s.settings().Form3.AnzeigeMonate_Value, 3);
    EXPECT_EQ(s.dayList(), (DayListSettings{3, 1}));
    EXPECT_EQ(s.holidaySource().countryFile, QStringLiteral("Deutschland.hol"));
    EXPECT_FALSE(s.kalender().getDay(kChristmas)->feiertagstext.isEmpty());
}

TEST_F(SessionTest, ARemovedListenerIsNotTold) {
    Session s(clock);
    ASSERT_TRUE(s.open(options()).ok());
    int a = 0, b = 0;
    const int ida = s.addSettingsListener([&](const SettingsRecord&) { ++a; });
    s.addSettingsListener([&](const SettingsRecord&) { ++b; });
    s.removeSettingsListener(ida);
    // Applying the record unchanged still tells listeners, so b reaching 1 shows that the call
    // went out and a stayed at 0 through its removal.
    s.applySettings(s.settings());
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

// The tool bar's toggles change the filter without writing the record: a settings change that leaves a toggle
// alone keeps the click, one that changes it wins.
TEST_F(SessionTest, ToggleStateSurvivesASettingsChangeThatLeavesItAlone) {
    Session s(clock);
    ASSERT_TRUE(s.open(options()).ok());
    s.filter().ShowR = false; // a click
    s.filter().mehrKat = {false, true};
    // The record still holds ShowR as it was before the click, so next brings no change to it;
    // ShowJ_Down is changed and must come through.
    SettingsRecord next = s.settings();
    next.Form3.ErledigteTermineAusblenden_Checked = true;
    next.Form1.ShowJ_Down = false;
    s.applySettings(next);
    EXPECT_FALSE(s.filter().ShowR);
    EXPECT_FALSE(s.filter().ShowJ);
    EXPECT_TRUE(s.filter().ShowN);
    EXPECT_EQ(s.filter().mehrKat, std::vector<bool>({false, true}));
    // One digit for each additional category, 1 for shown: "10" gives {true, false} and overrides
    // the clicked {false, true} because this field has changed in the record.
    next.Form1.MehrKat_Hint = QStringLiteral("10");
    s.applySettings(next);
    EXPECT_EQ(s.filter().mehrKat, std::vector<bool>({true, false}));
}

TEST_F(SessionTest, HolidaySourceOfTheToolReplacesTheSettingsForTheRun) {
    Session s(clock);
    ASSERT_TRUE(s.open(options()).ok());
    int told = 0;
    s.addSettingsListener([&](const SettingsRecord&) { ++told; });
    HolidaySettings germany;
    germany.countryFile = QStringLiteral("Deutschland.hol");
    germany.region = 0;
    // Goes past the settings record, yet listeners are told once and the calendar's holiday texts
    // are recomputed, as with applySettings.
    s.setHolidaySource(germany);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(s.kalender().getDay(kChristmas)->feiertagstext.isEmpty());
    EXPECT_EQ(s.holidaySource().countryFile, germany.countryFile);
}

TEST_F(SessionTest, AStoreThatCannotBeReadIsReportedAndNeverOverwritten) {
    prepareExisting();
    const QString path = dataDir() + QStringLiteral("termine.dat");
    const QByteArray damaged = "[{\"Typ\":0,\"Text\":\"halb";
    writeFile(path, damaged);
    Session s(clock);
    ASSERT_TRUE(s.open(options()).ok());
    const Status st = s.loadEntries();
    ASSERT_FALSE(st.ok());
    EXPECT_FALSE(st.error().isEmpty());
    EXPECT_TRUE(s.store().isBlocked());
    // Gives the calendar something to save. The save has to fail although the calendar in memory
    // is sound, because it never held what the file had.
    TTermin t = s.kalender().newTermin();
    t.DatumZeit = kChristmas;
    s.kalender().append(std::move(t));
    EXPECT_FALSE(s.guard().TermineSpeichern(s.kalender()).ok());
    EXPECT_EQ(readFile(path), damaged);
}

TEST_F(SessionTest, DamagedStoreHooksChooseTheWayOut) {
    prepareExisting();
    const QString path = dataDir() + QStringLiteral("termine.dat");
    const QByteArray damaged = "kein JSON";
    struct Case {
        const char* name;
        bool quit;
    };
    for (const Case c : {Case{"quit", true}, Case{"set aside", false}}) {
        SCOPED_TRACE(c.name);
        writeFile(path, damaged);
        Session s(clock);
        ASSERT_TRUE(s.open(options()).ok());
        messages.clear();
        QStringList asked;
        DamagedStoreHooks hooks;
        hooks.message = [this](const QString& m) { messages << m; };
        // Returns the label of the wanted button. The labels come from damagedStoreQuestion, so
        // the test holds no button text of its own and also checks that the hook is offered the
        // same set.
        hooks.choose = [&](const QString& text, const QStringList& buttons) {
            asked << text;
            const DamagedStoreQuestion q = damagedStoreQuestion(QString(), std::nullopt);
            EXPECT_EQ(buttons, q.buttons);
            return c.quit ? q.quitButton : q.setAsideButton;
        };
        const Status st = s.loadEntries(hooks);
        EXPECT_EQ(asked.size(), 1);
        if (c.quit) {
            EXPECT_FALSE(st.ok());
            EXPECT_EQ(readFile(path), damaged);
            EXPECT_TRUE(messages.isEmpty());
        } else {
            ASSERT_TRUE(st.ok()) << st.error().toStdString();
            // Either no file or one with other contents will do; what must not happen is the
            // damaged bytes still under the old name.
            EXPECT_FALSE(QFileInfo::exists(path) && readFile(path) == damaged);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Die unlesbare Termindatei wurde unter")));
            // The damaged file is kept under its new name.
            bool kept = false;
            for (const QFileInfo& f : QDir(dataDir()).entryInfoList(QDir::Files))
                kept = kept ||
                       (f.fileName() != QStringLiteral("termine.dat") && readFile(f.filePath()) == damaged);
            EXPECT_TRUE(kept);
        }
    }
}

TEST_F(SessionTest, AFolderThatCannotBeCreatedFailsTheOpening) {
    // A plain file takes the place of the parent folder, so the directory below it cannot be
    // created whatever rights the test runs with.
    writeFile(tmp.path() + QStringLiteral("/datei"), "x");
    SessionOptions o = options();
    o.dataDir = tmp.path() + QStringLiteral("/datei/daten");
    Session s(clock);
    auto opened = s.open(o);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().startsWith(QStringLiteral("Fehler! Datenverzeichnis")))
        << opened.error().toStdString();
    EXPECT_FALSE(s.isOpen());
}

} // namespace

namespace {

TEST_F(SessionTest, AppliedCategoriesAreSavedShownAgainAndTold) {
    Session s(clock);
    ASSERT_TRUE(s.open(options()).ok());
    // Both additional categories are switched off first, so the true values below show that
    // applying brings them back.
    s.filter().mehrKat = {false, false};
    int told = 0;
    s.addSettingsListener([&](const SettingsRecord&) { ++told; });
    told = 0;
    KategorienListe list = s.categories();
    // This is the seventh category: the first four are not held in mehrKat, so 7 - 4 = 3 values
    // are expected there.
    list.push_back({QStringLiteral("Sport"), 0x00FF00});
    ASSERT_TRUE(s.applyCategories(list).ok());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(s.categories(), list);
    EXPECT_EQ(s.filter().mehrKat, std::vector<bool>({true, true, true}));
    KategorienListe onDisk;
    ASSERT_TRUE(CategoryStore(dataDir()).load(onDisk).ok());
    EXPECT_EQ(onDisk, list);
}

} // namespace

namespace {

// An edit is told before it is saved; a save that met another writer's change tells the followers of the
// change from outside only once the edit's step is over, with the entry selected before the save.
TEST_F(SessionTest, ACommittedEditIsToldAndAMergeFollowsLater) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Declared after argv and before the sessions: it must not outlive the arguments it refers to,
    // and the sessions must be gone before it.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    // Two sessions on one directory stand for two running programs. Both load before either saves,
    // so each starts with an empty calendar.
    Session mine(clock), theirs(clock);
    ASSERT_TRUE(mine.open(options()).ok());
    ASSERT_TRUE(mine.loadEntries().ok());
    ASSERT_TRUE(theirs.open(options()).ok());
    ASSERT_TRUE(theirs.loadEntries().ok());
    std::vector<EntriesChange> told;
    QString selectedTold;
    // Starts as true, so that false can only come from the slot having run before the file
    // existed.
    bool savedWhenEdited = true;
    QObject::connect(&mine, &Session::entriesChanged, [&](EntriesChange c, const QString& selected) {
        told.push_back(c);
        if (c == EntriesChange::Edited) savedWhenEdited = QFileInfo::exists(mine.store().path());
        else selectedTold = selected;
    });
    mine.setSelectedEntrySource([] { return QStringLiteral("gewaehlt"); });

    TTermin a = mine.kalender().newTermin();
    a.DatumZeit = kChristmas;
    a.Text = QStringLiteral("meins");
    mine.kalender().append(std::move(a));
    ASSERT_TRUE(mine.commitEntries().ok());
    EXPECT_EQ(told, std::vector<EntriesChange>{EntriesChange::Edited});
    EXPECT_FALSE(savedWhenEdited) << "the followers hear of the edit before the save";
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1u) << "no other writer: nothing came in";

    TTermin b = theirs.kalender().newTermin();
    b.DatumZeit = kChristmas;
    b.Text = QStringLiteral("deins");
    theirs.kalender().append(std::move(b));
    ASSERT_TRUE(theirs.commitEntries().ok());
    told.clear();
    // Nothing new was added to mine here, yet Edited is told again. The foreign entry is met
    // during the save, and Outside waits for the next turn of the event loop.
    ASSERT_TRUE(mine.commitEntries().ok());
    EXPECT_EQ(told, std::vector<EntriesChange>{EntriesChange::Edited});
    QCoreApplication::processEvents();
    EXPECT_EQ(told, (std::vector<EntriesChange>{EntriesChange::Edited, EntriesChange::Outside}));
    EXPECT_EQ(selectedTold, QStringLiteral("gewaehlt"));
    EXPECT_EQ(mine.kalender().count(), 2);
}

TEST_F(SessionTest, TodayIsToldOnlyWhenItChanges) {
    Session s(clock);
    std::vector<int> days;
    QObject::connect(&s, &Session::todayChanged, [&days](int d) { days.push_back(d); });
    s.setToday(100);
    // The same day again is swallowed. None of this needs an opened session.
    s.setToday(100);
    s.setToday(101);
    EXPECT_EQ(days, (std::vector<int>{100, 101}));
    EXPECT_EQ(s.today(), 101);
}

} // namespace
