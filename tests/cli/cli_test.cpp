// zeitfalter-cli as a user runs it: a real process on a data directory of its own.
#include "core/holidays.h"
#include "platform/datadirchannel.h"
#include "storage/store.h"
#include "storage/ziparchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "processrun.h"
#include "testfiles.h"

using namespace zf;
using zf::test::Cli;
using zf::test::CliRun;
using zf::test::readFile;

// Walks one day through the JSON form of `days`: the three entries are added out of day order on
// purpose, so that sorting by time and the position in the entry list give different answers.
// Added order is 20:00, yearly, 08:15, hence the indices 0, 1, 2; the day shows 08:15 first, and
// that entry carries index 2.
TEST_F(Cli, AddThenShowTheDayAsJson) {
    const QString party =
        add({"--date", "2026-12-24T20:00", "--text", "Party \"mit\" Müller", "--category", "2"});
    // `add` gives back the new entry's TUID, which is eight characters long; the checks below find
    // the entries by it.
    EXPECT_EQ(party.size(), 8);
    const QString yearly = add({"--kind", "1", "--date", "1950-12-24", "--text", "Geburtstag Anna [1950]"});
    const QString early = add({"--date", "2026-12-24T08:15", "--text", "Frühstück"});

    // Both ends of the range count, so two dates in a row give two day objects.
    const QJsonArray a = days({"2026-12-24", "2026-12-25"});
    ASSERT_EQ(a.size(), 2);
    const QJsonObject d = a[0].toObject();
    // Seven keys describe the day, and "termine" is the eighth. A day without entries has the same
    // eight, with an empty array.
    EXPECT_EQ(d.keys().size(), 8);
    EXPECT_EQ(d["date"].toString(), QStringLiteral("2026-12-24"));
    EXPECT_EQ(d["key"].toString(), QStringLiteral("24.12.2026"));
    EXPECT_EQ(d["kalenderwoche"].toInt(), 52);
    EXPECT_EQ(d["jahrestag"].toInt(), 358);
    EXPECT_EQ(d["feiertagstext"].toString(), QString());
    EXPECT_FALSE(d["notizfileavailable"].toBool());
    const QJsonArray t = d["termine"].toArray();
    ASSERT_EQ(t.size(), 3);
    // Day order: 08:15, 20:00, then the yearly date; index is the position in the entry list.
    EXPECT_EQ(t[0].toObject()["TUID"].toString(), early);
    EXPECT_EQ(t[0].toObject()["index"].toInt(), 2);
    EXPECT_EQ(t[1].toObject()["TUID"].toString(), party);
    EXPECT_EQ(t[1].toObject()["Text"].toString(), QStringLiteral("Party \"mit\" Müller"));
    EXPECT_EQ(t[1].toObject()["k"].toInt(), 2);
    EXPECT_EQ(t[1].toObject()["Typ"].toInt(), 0);
    // Dates are stored as a day number with the time as its fraction: 46380 is 2026-12-24 and
    // 20:00 adds 20/24, about 0.8333. The tolerance allows for the rounding of the number on its
    // way through the JSON text.
    EXPECT_NEAR(t[1].toObject()["Datum"].toDouble(), 46380 + 20.0 / 24, 1e-9);
    EXPECT_EQ(t[2].toObject()["TUID"].toString(), yearly);
    EXPECT_EQ(t[2].toObject()["Text"].toString(), QStringLiteral("Geburtstag Anna [1950]"));
    EXPECT_TRUE(a[1].toObject()["termine"].toArray().isEmpty());
    EXPECT_EQ(a[1].toObject().keys(), d.keys());

    // The keys come in the documented order.
    const CliRun raw = run({"days", "2026-12-24", "--json"});
    // QJsonObject sorts its keys, so the written order can be seen only in the raw output. Cutting
    // at "termine" leaves just the head of the day object, where no text of an entry can be
    // mistaken for a key.
    const QString first = raw.out.section(QStringLiteral("\"termine\""), 0, 0);
    const QStringList keys = {"\"date\"",      "\"key\"",           "\"kalenderwoche\"",     "\"jahrestag\"",
                              "\"mondphase\"", "\"feiertagstext\"", "\"notizfileavailable\""};
    // Starting at -1 also catches a missing first key: indexOf then returns -1, which is not
    // greater than -1. Later on, a missing or misplaced key fails the same comparison.
    qsizetype pos = -1;
    for (const QString& k : keys) {
        const qsizetype at = first.indexOf(k);
        EXPECT_GT(at, pos) << k.toStdString();
        pos = at;
    }
}

// The tool writes texts as the store does: control characters as upper-case \u00XX escapes, U+2028 raw,
// a lone surrogate (which has no UTF-8 form) as U+FFFD.
TEST_F(Cli, JsonTextsHaveTheStoresForm) {
    Kalender kal;
    TTermin& t = kal.append(kal.newTermin());
    t.DatumZeit = toDouble(QDate(2026, 12, 24));
    t.Text = QStringLiteral("a\tb\nc\u2028d\"") + QChar(0xD83D);
    ASSERT_TRUE(TerminStore(dir.path()).TermineSpeichern(kal).ok());
    const CliRun r = run({"days", "2026-12-24", "--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The raw bytes are compared, since a JSON parser would turn the escapes back into characters
    // and hide their form. The literal is split after \xA8 because a hex escape takes in every hex
    // digit that follows, and the next character is a d.
    EXPECT_TRUE(r.out.toUtf8().contains("\"Text\":\"a\\u0009b\\u000Ac\xE2\x80\xA8"
                                        "d\\\"\xEF\xBF\xBD\""))
        << r.out.toStdString();
}

// One entry for each of the kinds 4, 10, 2 and 0, with the options spread over them. The store is
// then read directly, so what was saved is checked apart from what `days` makes of it. The entries
// sit in the list in the order they were added, which is what at(0) to at(3) rely on.
TEST_F(Cli, AddStoresEveryOption) {
    add({"--kind", "4", "--date", "2027-01-05T19:30", "--end", "2027-06-30", "--rule", "1", "--number", "1",
         "--text", "Chor", "--exceptions", "-2027.01.12"});
    add({"--kind", "10", "--date", "2027-01-07", "--due", "--list", "Einkaufsliste", "--text", "Milch",
         "--checked"});
    add({"--kind", "2", "--date", "2027-01-01", "--end", "2027-01-03", "--color", "255", "--link",
         "/tmp/x.pdf", "--text", "Ski"});
    add({"--kind", "0", "--date", "2027-01-02", "--checkable", "--text", "Steuer"});
    Kalender kal = loaded();
    ASSERT_EQ(kal.count(), 4);
    const TTermin& s = kal.at(0);
    EXPECT_EQ(s.Typ, kSerie);
    EXPECT_TRUE(s.checkable); // --end limits a series
    // wholeDay drops the time of day, so the check holds for whatever time the end date is stored
    // with.
    EXPECT_EQ(wholeDay(s.DatumZeitEnde), static_cast<int>(toDouble(QDate(2027, 6, 30))));
    EXPECT_EQ(s.STconfi, 1);
    EXPECT_EQ(s.STconfiNumber, 1);
    EXPECT_EQ(s.STException, QStringLiteral("-2027.01.12"));
    EXPECT_EQ(s.Rev, 0);
    // The time stamp comes from the clock of the run, so only a lower bound can be checked; it
    // tells a filled field from one left at zero.
    EXPECT_GT(s.Timestamp, toDouble(QDate(2020, 1, 1)));
    const TTermin& task = kal.at(1);
    // The task was added with --due and --checked but without --checkable, and is checkable all
    // the same.
    EXPECT_TRUE(task.checkable);
    EXPECT_TRUE(task.checked);
    EXPECT_EQ(task.Liste, QStringLiteral("Einkaufsliste"));
    EXPECT_EQ(kal.at(2).TFcolor, 255);
    EXPECT_EQ(kal.at(2).Links, QStringLiteral("/tmp/x.pdf"));
    EXPECT_TRUE(kal.at(3).checkable);
    // A --date without a T part gives an entry for the whole day, not one at midnight.
    EXPECT_FALSE(isTimed(kal.at(3).DatumZeit));

    // The weekly Tuesday series skips its exception.
    const QJsonArray a = days({"2027-01-05", "2027-01-19"});
    // Index n is n days after 2027-01-05: 0 is the first Tuesday, 7 is the excepted 2027-01-12 and
    // 14 is 2027-01-19. None of the other entries falls on these three days, so the sizes count
    // the series alone.
    EXPECT_EQ(a[0].toObject()["termine"].toArray().size(), 1);
    EXPECT_EQ(a[7].toObject()["termine"].toArray().size(), 0);
    EXPECT_EQ(a[14].toObject()["termine"].toArray().size(), 1);
}

// A deleted entry stays in the file with its mark. `list` and `days` leave it out, `list --all`
// still prints it, and deleting it again fails as if the TUID were unknown, with the TUID in the
// message.
TEST_F(Cli, DeleteMarksTheEntryAndListShowsTheLiveOnes) {
    const QString keep = add({"--date", "2027-02-01", "--text", "Bleibt"});
    const QString gone = add({"--date", "2027-02-01", "--text", "Weg"});
    EXPECT_EQ(run({"delete", gone}).code, 0);
    const CliRun list = run({"list"});
    EXPECT_EQ(list.code, 0);
    // The line ends in a space before the line break. The whole output is compared, so this also
    // shows that nothing is printed for the deleted entry.
    EXPECT_EQ(list.out, QStringLiteral("normaler Termin: 01.02.2027 Bleibt \n"));
    const CliRun all = run({"list", "--all"});
    EXPECT_EQ(all.out.count(u'\n'), 2);
    EXPECT_TRUE(readFile(storePath()).contains("\"del\":1"));
    EXPECT_EQ(days({"2027-02-01"})[0].toObject()["termine"].toArray().size(), 1);
    const CliRun again = run({"delete", gone});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(gone));
    EXPECT_EQ(keep.size(), 8);
}

TEST_F(Cli, HolidaysAndNotes) {
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/Deutschland.hol"), dir.filePath("Deutschland.hol")));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/additional.hol"), dir.filePath("additional.hol")));
    // An empty file is enough: a note counts as available when the file named after the day
    // exists, whatever it holds.
    QFile note(dir.filePath("2026-10-03.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    // The region is looked up by name, so the test does not depend on the order of the regions in
    // the holiday file. A missing name gives -1, which the next check stops before it reaches the
    // command line.
    const int bayern = static_cast<int>(HolidayTable::loadFile(dir.filePath("Deutschland.hol"))
                                            .regionNames()
                                            .indexOf(QStringLiteral("Bayern")));
    ASSERT_GE(bayern, 0);
    const QJsonArray a = days({"2026-10-03", "2026-11-01", "--country", "Deutschland", "--region",
                               QString::number(bayern), "--special", "00000000"});
    // A country holiday comes with a leading # and a trailing space in the JSON form. The season
    // below has neither.
    EXPECT_EQ(a[0].toObject()["feiertagstext"].toString(), QStringLiteral("#Tag der Deutschen Einheit "));
    EXPECT_TRUE(a[0].toObject()["notizfileavailable"].toBool());
    EXPECT_FALSE(a[1].toObject()["notizfileavailable"].toBool());
    // 2026-11-01 is 29 days after 2026-10-03: 28 days to the end of October and one more.
    // Allerheiligen is not a holiday in every region, so it also shows that --region took effect.
    EXPECT_EQ(a[29].toObject()["feiertagstext"].toString(), QStringLiteral("#Allerheiligen "));
    // Without a country option there are no country holidays; seasons come from --special.
    const QJsonArray b = days({"2026-12-22", "--special", "00010000"});
    EXPECT_EQ(b[0].toObject()["feiertagstext"].toString(), QStringLiteral("Winteranfang"));
    // Deutschland.hol lies in the data directory here too, but having the file is not enough: a
    // country has to be chosen by option or in the settings.
    const QJsonArray c = days({"2026-10-03"});
    EXPECT_EQ(c[0].toObject()["feiertagstext"].toString(), QString());
    // The plain form names the day.
    const CliRun plain =
        run({"days", "2026-10-03", "--country", "Deutschland", "--region", QString::number(bayern)});
    EXPECT_TRUE(plain.out.startsWith(QStringLiteral("Samstag, 03.10.2026"))) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("Tag der Deutschen Einheit")));
}

// The exit codes have a fixed meaning: 2 for a command line that cannot be understood or
// contradicts itself, 1 for a well-formed command that could not be carried out, 0 for success. An
// unknown TUID is therefore 1, while a missing one is 2.
TEST_F(Cli, WrongUsageAndFailures) {
    // The cases cover no command, an unknown one, dates that do not exist, ranges that end before
    // they begin, options without a value and options that do not fit the kind. A new option with
    // a restricted range belongs here with its refused values.
    struct Case {
        QStringList args;
        int code;
    } cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"days"}, 2},
        {{"days", "2026-13-01"}, 2},
        {{"days", "2026-12-02", "2026-12-01"}, 2},
        {{"days", "2026-12-01", "--region"}, 2},
        {{"days", "2026-12-01", "--region", "x"}, 2},
        {{"add", "--kind", "7", "--date", "2026-12-01"}, 2},
        {{"add", "--text", "ohne Datum"}, 2},
        {{"add", "--date", "2026-12-01T25:00"}, 2},
        {{"add", "--kind", "2", "--date", "2026-12-05", "--end", "2026-12-01"}, 2},
        {{"add", "--date", "2026-12-01", "--due"}, 2},
        {{"list", "--bogus"}, 2},
        {{"delete"}, 2},
        {{"delete", "nichtda1"}, 1},
        {{"--help"}, 0},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        // Each refusal has to give a reason on the error stream. Only --help ends with 0 in this
        // table.
        if (c.code != 0) {
            EXPECT_FALSE(r.err.isEmpty()) << c.args.join(u' ').toStdString();
        }
    }
    // This holds only because no case in the table is a valid `add`; adding one would create the
    // store and fail here.
    EXPECT_FALSE(QFile::exists(storePath())); // nothing was saved by a refused command
}

TEST_F(Cli, DamagedStoreIsReportedAndLeftAlone) {
    // The text breaks off inside the first entry, with neither the object nor the array closed. It
    // starts with the UTF-8 byte order mark, so the break is what makes it unreadable, not a
    // foreign beginning.
    const QByteArray damaged = "\xEF\xBB\xBF[{\"Typ\":0,\"Datum\":46380,\"Termin\":\"4100\"";
    QFile f(storePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(damaged);
    f.close();
    // One command that writes and two that only read. `add` matters most: treating the unreadable
    // store as an empty one would replace the user's entries with the single new one.
    for (const QStringList& args : {QStringList{"add", "--date", "2026-12-24", "--text", "x"},
                                    QStringList{"list"}, QStringList{"days", "2026-12-24"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("termine.dat"))) << r.err.toStdString();
    }
    // Compared byte for byte, so even a rewrite with similar content would show.
    EXPECT_EQ(readFile(storePath()), damaged);
}

// Two levels of the path do not exist yet, so the tool has to create the parent as well. It is
// started directly here because the fixture's run works on the fixture's own directory.
TEST_F(Cli, NewDataDirectoryGetsTheFirstRunFiles) {
    const QString fresh = dir.filePath(QStringLiteral("neu/Zeitfalter6"));
    QProcess p;
    p.start(QStringLiteral(ZF_CLI_PATH),
            {"--data", fresh, "days", "2026-10-03", "--json", "--country", "Deutschland"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    for (const char* f :
         {"Todo.txt", "MeineHilfe.txt", "Kategorien.dat", "KategorienFarben.dat", "Deutschland.hol"})
        EXPECT_TRUE(QFile::exists(fresh + u'/' + QString::fromLatin1(f))) << f;
    const QJsonArray a = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    ASSERT_EQ(a.size(), 1);
    // The holiday comes from the Deutschland.hol that the same run has just put there, so the
    // first-run files are in place before the days are worked out. No region is given, and the
    // nationwide holiday appears without one.
    EXPECT_EQ(a[0].toObject()["feiertagstext"].toString(), QStringLiteral("#Tag der Deutschen Einheit "));
    // Looking at days does not create an entry store; that is left to the first command that
    // saves.
    EXPECT_FALSE(QFile::exists(fresh + QStringLiteral("/termine.dat")));
}

// Without --yes, `restore` only reports what the source holds. With it, the source replaces the
// present entries and is not merged into them: one entry on each side leaves one, not two.
TEST_F(Cli, RestoreShowsTheContentAndTakesItOverOnlyWithYes) {
    QTemporaryDir other;
    QProcess p;
    p.start(QStringLiteral(ZF_CLI_PATH),
            {"--data", other.path(), "add", "--date", "2027-03-01", "--text", "Aus der Sicherung"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    add({"--date", "2027-03-02", "--text", "Hier"});

    // The source is a plain data directory here; `restore` takes a folder as well as a zip
    // archive.
    const CliRun look = run({"restore", other.path()});
    EXPECT_EQ(look.code, 0) << look.err.toStdString();
    EXPECT_TRUE(look.out.contains(QStringLiteral("normale Termine (1)"))) << look.out.toStdString();
    EXPECT_EQ(loaded().at(0).Text, QStringLiteral("Hier"));

    const CliRun take = run({"restore", other.path(), "--yes"});
    EXPECT_EQ(take.code, 0) << take.err.toStdString();
    Kalender kal = loaded();
    ASSERT_EQ(kal.count(), 1);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("Aus der Sicherung"));

    // Restoring a directory from itself is refused with 1, as is an archive that does not exist.
    // Leaving out the source is wrong usage and gives 2.
    const CliRun self = run({"restore", dir.path(), "--yes"});
    EXPECT_EQ(self.code, 1);
    EXPECT_EQ(run({"restore", dir.filePath("fehlt.zip")}).code, 1);
    EXPECT_EQ(run({"restore"}).code, 2);
}

// ServerURL_Text decides about the passwords. If the restored value equals the present one, the
// passwords of the present settings stay; if it differs, they are emptied and the tool says that
// they will be asked for. The passwords set in the source directory do not arrive in either case.
TEST_F(Cli, RestoreOfTheSettingsKeepsThePasswordsOfTheSameAccountOnly) {
    const QString passwordsAsked = QString::fromUtf8(
        "Die Passwörter der Synchronisation wurden nicht übernommen; sie werden bei der nächsten "
        "Synchronisation erfragt.");
    struct Case {
        const char* what;
        const char* key;
        bool kept;
    } cases[] = {{"same account", "KEY1", true}, {"another account", "KEY2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir other;
        QProcess p;
        p.start(QStringLiteral(ZF_CLI_PATH),
                {"--data", other.path(), "add", "--date", "2027-03-01", "--text", "Aus der Sicherung"});
        ASSERT_TRUE(p.waitForFinished(60000));
        // The source gets the round's ServerURL_Text, but the same value for both passwords in
        // either round. That value differs from the ones set in the target, so the end of the
        // round shows whose password survived.
        for (const char* key : {"ServerURL_Text", "Benutzerpasswort_Hint", "Datenpasswort_Hint"}) {
            p.start(QStringLiteral(ZF_CLI_PATH),
                    {"--data", other.path(), "settings", "set", "Form3", key,
                     QString::fromLatin1(key) == "ServerURL_Text" ? QString::fromLatin1(c.key)
                                                                  : QStringLiteral("D0D0")});
            ASSERT_TRUE(p.waitForFinished(60000));
            ASSERT_EQ(p.exitCode(), 0);
        }
        p.start(QStringLiteral(ZF_CLI_PATH), {"--data", other.path(), "backup", other.filePath("b.zip")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The target is set up afresh in each round, so the second does not build on what the
        // first restore left behind. Its key is KEY1 both times; only the archive's key changes.
        ASSERT_EQ(run({"settings", "set", "Form3", "ServerURL_Text", "KEY1"}).code, 0);
        ASSERT_EQ(run({"settings", "set", "Form3", "Benutzerpasswort_Hint", "A1B2C3D4"}).code, 0);
        ASSERT_EQ(run({"settings", "set", "Form3", "Datenpasswort_Hint", "D5E6F7A8"}).code, 0);

        const CliRun r = run({"restore", other.filePath("b.zip"), "--yes", "--with-settings"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // The notice has to appear exactly when the passwords were dropped: missing it is an error
        // in the second round, and showing it is one in the first.
        EXPECT_EQ(r.out.contains(passwordsAsked), !c.kept) << r.out.toStdString();
        EXPECT_EQ(run({"settings", "get", "Form3", "ServerURL_Text"}).out.trimmed(),
                  QString::fromLatin1(c.key));
        // Three results can be told apart here: D5E6F7A8 is the target's own value, an empty text
        // means dropped, and D0D0 would mean that it came from the source.
        EXPECT_EQ(run({"settings", "get", "Form3", "Datenpasswort_Hint"}).out.trimmed(),
                  c.kept ? QStringLiteral("D5E6F7A8") : QString());
    }
}

// Each `add` reads the store, appends and writes it back. Without a lock between the processes,
// two of them could read the same state and the later write would drop the earlier entry.
TEST_F(Cli, ToolsAddingAtOnceLoseNoEntry) {
    // Three processes add 100 entries each, all at the same time.
    constexpr int kTools = 3, kEach = 100;
    // With sh -c, the arguments after the script become $0, $1 and $2: the tool, the data
    // directory and the tag of this loop. A failed `add` is written to the error stream, because
    // the || echo turns the exit code of that step back into 0.
    QString script =
        QStringLiteral("for i in $(seq 1 %1); do \"$0\" --data \"$1\" add --date 2027-01-05 --text \"$2-$i\" "
                       ">/dev/null || echo FEHLER $i >&2; done")
            .arg(kEach);
    // QProcess can be neither copied nor moved, so the vector holds pointers. All loops are
    // started before the first one is waited for; waiting inside the starting loop would run them
    // one after the other and test nothing.
    std::vector<std::unique_ptr<QProcess>> tools;
    for (int t = 0; t < kTools; ++t) {
        auto p = std::make_unique<QProcess>();
        p->start(QStringLiteral("sh"),
                 {"-c", script, QStringLiteral(ZF_CLI_PATH), dir.path(), QStringLiteral("T%1").arg(t)});
        tools.push_back(std::move(p));
    }
    for (auto& p : tools) {
        ASSERT_TRUE(p->waitForFinished(600000));
        EXPECT_EQ(p->exitCode(), 0);
        // This is the check that finds a failed `add`; the exit code above only tells that the
        // shell itself got through.
        EXPECT_TRUE(p->readAllStandardError().isEmpty());
    }
    Kalender kal = loaded();
    EXPECT_EQ(kal.count(), kTools * kEach);
    // The texts run from T0-1 to T2-100, all different. The count alone would also come out right
    // if one entry were lost and another stored twice; the set of texts rules that out.
    QSet<QString> texts;
    for (int i = 0; i < kal.count(); ++i) texts.insert(kal.at(i).Text);
    EXPECT_EQ(texts.size(), kTools * kEach);
}

namespace {

// A window of the data directory, as far as the restore sees it: its channel, answered on an event loop.
struct FakeWindow {
    explicit FakeWindow(const QString& dir) : channel(dir) {}
    platform::DataDirChannel channel;
    int quitRequests = 0;
};

// The channel lives in this process and can answer only while events are processed. A plain
// blocking wait for the tool would leave its request unanswered, so the run is served by an event
// loop. ProcessRun's code, output and error text are passed on, and the exit status is filled in
// as normal.
CliRun runWithEventLoop(const QStringList& args) {
    const zf::test::ProcessRun r = zf::test::runServed(QStringLiteral(ZF_CLI_PATH), args);
    return {r.code, QProcess::NormalExit, r.out, r.err};
}

} // namespace

// Three windows, one after the other: one that stays, one that ends, and one of another folder.
// Each lives in a block of its own, so its channel is gone before the next one listens.
TEST_F(Cli, RestoreEndsTheWindowOfTheFolderFirstOrRefuses) {
    int argc = 1;
    char name[] = "test_cli";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // Only one QCoreApplication may exist in a process, so one is made only if the test runner has
    // none. It keeps references to argc and argv, which is why those are declared before it and
    // outlive it.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    QTemporaryDir other;
    QProcess p;
    p.start(QStringLiteral(ZF_CLI_PATH),
            {"--data", other.path(), "add", "--date", "2027-03-01", "--text", "Aus der Sicherung"});
    ASSERT_TRUE(p.waitForFinished(60000));
    add({"--date", "2027-03-02", "--text", "Hier"});
    const QByteArray before = readFile(storePath());

    // A window that does not end: nothing is taken over, and the tool says why.
    {
        // This window counts the request but keeps its channel open, so the block lasts until the
        // tool gives up after its ten seconds. A wait limit of the runner has to be longer than
        // that.
        FakeWindow w(dir.path());
        ASSERT_TRUE(w.channel.listen([&] { ++w.quitRequests; }));
        const CliRun r = runWithEventLoop({"--data", dir.path(), "restore", other.path(), "--yes"});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("nicht innerhalb von zehn Sekunden")))
            << r.err.toStdString();
        EXPECT_EQ(w.quitRequests, 1);
        EXPECT_EQ(readFile(storePath()), before);
    }
    // A window that ends when asked: then the take-over runs.
    {
        FakeWindow w(dir.path());
        ASSERT_TRUE(w.channel.listen([&] {
            ++w.quitRequests;
            // Closing the channel is the sign that the window has ended; the tool goes on once it
            // sees this.
            w.channel.close();
        }));
        const CliRun r = runWithEventLoop({"--data", dir.path(), "restore", other.path(), "--yes"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Das laufende Zeitfalter wurde beendet.")))
            << r.out.toStdString();
        EXPECT_EQ(w.quitRequests, 1);
        EXPECT_EQ(loaded().at(0).Text, QStringLiteral("Aus der Sicherung"));
    }
    // A window of another folder is not asked.
    {
        // This window belongs to the folder that is read from. Only the window of the folder that
        // is written to has to end, so the restore goes through without a request.
        FakeWindow w(other.path());
        ASSERT_TRUE(w.channel.listen([&] { ++w.quitRequests; }));
        const CliRun r = runWithEventLoop({"--data", dir.path(), "restore", other.path(), "--yes"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(w.quitRequests, 0);
    }
}

TEST_F(Cli, MigrateShowsThenTakesOverTheOldFiles) {
    QTemporaryDir old;
    {
        // B.txt: line j is the yearly date of day j mod 31 + 1, month j div 31 + 1; Windows-1252 text.
        QFile b(old.filePath(QStringLiteral("B.txt")));
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("Neujahr M\xFCller\r\n\r\nDritter\r\n");
        QFile note(old.filePath(QStringLiteral("2015-03-04.txt")));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("alte Notiz\r\n");
    }
    const CliRun look = run({"migrate", old.path()});
    EXPECT_EQ(look.code, 0) << look.err.toStdString();
    EXPECT_TRUE(look.out.contains(QStringLiteral("B.txt: 2 neue Termine"))) << look.out.toStdString();
    EXPECT_TRUE(look.out.contains(QStringLiteral("1 Tagesnotizen"))) << look.out.toStdString();
    // The first run without --yes only counts. It must not even create an empty store.
    EXPECT_FALSE(QFile::exists(storePath()));

    const CliRun take = run({"migrate", old.path(), "--yes"});
    EXPECT_EQ(take.code, 0) << take.err.toStdString();
    Kalender kal = loaded();
    ASSERT_EQ(kal.count(), 2);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("Neujahr Müller"));
    // The old file has no years, so the yearly dates are given the year 2000.
    EXPECT_EQ(toDate(kal.at(1).DatumZeit), QDate(2000, 1, 3));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("2015-03-04.txt"))));
    // A second run adds nothing twice.
    EXPECT_TRUE(run({"migrate", old.path(), "--yes"}).out.contains(QStringLiteral("B.txt: 0 neue Termine")));
    EXPECT_EQ(loaded().count(), 2);
    EXPECT_EQ(run({"migrate", dir.filePath("fehlt")}).code, 1);
}

TEST_F(Cli, AutostartOnAndOff) {
    QTemporaryDir config;
    auto autostart = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The autostart entry goes below the configuration directory of the user. Pointing
        // XDG_CONFIG_HOME at a temporary directory keeps the test away from the real one, and
        // makes sure that it starts out as off.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ZF_CLI_PATH), QStringList{"autostart"} + args);
        p.waitForFinished(60000);
        return CliRun{p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
                      QString::fromUtf8(p.readAllStandardError())};
    };
    EXPECT_EQ(autostart({}).out, QStringLiteral("Autostart: aus\n"));
    const CliRun on = autostart({"on"});
    EXPECT_EQ(on.code, 0) << on.err.toStdString();
    EXPECT_TRUE(on.out.startsWith(QStringLiteral("Autostart: an"))) << on.out.toStdString();
    EXPECT_TRUE(on.out.contains(QStringLiteral("/zeitfalter /autorun")));
    EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("autostart/QRT-Zeitfalter6.desktop"))));
    // Switching off prints the same line as the untouched state at the start of the test.
    EXPECT_EQ(autostart({"off"}).out, QStringLiteral("Autostart: aus\n"));
    EXPECT_EQ(autostart({"vielleicht"}).code, 2);
}

// The output of `paths` is meant to be read by scripts as name=value lines, so both the names and
// their order are fixed here. Note that the data path ends in a slash, while the settings and
// backups paths do not.
TEST_F(Cli, PathsAndSettings) {
    const CliRun paths = run({"paths"});
    EXPECT_EQ(paths.code, 0) << paths.err.toStdString();
    const QStringList lines = paths.out.split(u'\n', Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& l : lines) names << l.section(u'=', 0, 0);
    EXPECT_EQ(names, (QStringList{"program", "data", "user", "settings", "backups", "previous"}));
    EXPECT_TRUE(lines.contains(QStringLiteral("data=") + dir.path() + u'/'));
    EXPECT_TRUE(lines.contains(QStringLiteral("settings=") + dir.path() + QStringLiteral("/settings41.ini")));
    EXPECT_TRUE(lines.contains(QStringLiteral("backups=") + dir.path() + QStringLiteral("/Sicherungen")));

    // The setting has not been written yet, so this is its default. The following pair of set and
    // get shows that the value outlasts the process.
    EXPECT_EQ(run({"settings", "get", "Form3", "AnzeigeMonate_Value"}).out, QStringLiteral("10\n"));
    EXPECT_EQ(run({"settings", "set", "Form3", "AnzeigeMonate_Value", "24"}).code, 0);
    EXPECT_EQ(run({"settings", "get", "Form3", "AnzeigeMonate_Value"}).out, QStringLiteral("24\n"));
    EXPECT_EQ(run({"settings", "get", "Form1", "ShowST_Down"}).out, QStringLiteral("TRUE\n"));
    // A value of the wrong type and an unknown key are refused with 1, a missing argument with 2,
    // as for the other commands.
    EXPECT_EQ(run({"settings", "set", "Form3", "AnzeigeMonate_Value", "viele"}).code, 1);
    EXPECT_EQ(run({"settings", "get", "Form3", "GibtEsNicht"}).code, 1);
    EXPECT_EQ(run({"settings", "get", "Form3"}).code, 2);

    // The holiday choice of the settings applies when days gets no holiday option.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/Deutschland.hol"), dir.filePath("Deutschland.hol")));
    EXPECT_EQ(run({"settings", "set", "Form3", "FeiertagLand_Tag", "1"}).code, 0);
    EXPECT_EQ(run({"settings", "set", "Form3", "FeiertagBundesland_Tag", "1"}).code, 0); // Bayern
    // The country and region come from the settings alone here. Allerheiligen depends on the
    // region, so a result with only the country applied would differ.
    const QJsonArray d = days({"2026-11-01"});
    EXPECT_EQ(d[0].toObject()["feiertagstext"].toString(), QStringLiteral("#Allerheiligen "));
}

// A manual backup goes to the Sicherungen folder or to the path given, and prints the path of the
// archive. With --auto the tool first decides whether a backup is due, and writes down the day
// when it has made one.
TEST_F(Cli, BackupManualAndAutomatic) {
    add({"--date", "2027-01-01", "--text", "Neujahr"});
    const CliRun manual = run({"backup"});
    EXPECT_EQ(manual.code, 0) << manual.err.toStdString();
    const QString archive = manual.out.trimmed();
    EXPECT_TRUE(archive.startsWith(dir.path() + QStringLiteral("/Sicherungen/Zeitfalter_Sicherung_")))
        << archive.toStdString();
    EXPECT_TRUE(QFile::exists(archive));
    // Any standard zip reader opens it.
    QProcess py;
    py.start(QStringLiteral("python3"), {"-c",
                                         "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                         "assert z.testzip() is None; print(' '.join(sorted(z.namelist())))",
                                         archive});
    // If python3 cannot be started, this part is skipped without failing the test. testzip checks
    // the CRC of each member and returns None if all of them match, so an exit code of 0 means
    // that the archive reads well.
    if (py.waitForStarted(10000) && py.waitForFinished(30000) && py.exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(py.exitCode(), 0);
        const QString names = QString::fromUtf8(py.readAllStandardOutput());
        EXPECT_TRUE(names.contains(QStringLiteral("termine.dat"))) << names.toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("settings41.ini")));
    }
    const QString own = dir.filePath(QStringLiteral("eigene.zip"));
    EXPECT_EQ(run({"backup", own}).out.trimmed(), own);

    // Two manual backups have just been made, yet the automatic one is still due: manual ones do
    // not count for it.
    const CliRun first = run({"backup", "--auto"});
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith(QStringLiteral("Automatische Sicherung geschrieben")))
        << first.out.toStdString();
    // The day noted here is what makes the second --auto run report that nothing is due. While it
    // is 0, no automatic backup has been made.
    EXPECT_NE(run({"settings", "get", "Form3", "AutoBackupLastBackup_Tag"}).out, QStringLiteral("0\n"));
    const CliRun second = run({"backup", "--auto"});
    EXPECT_TRUE(second.out.startsWith(QStringLiteral("Keine automatische Sicherung fällig")))
        << second.out.toStdString();
    EXPECT_EQ(run({"backup", "a.zip", "b.zip"}).code, 2);
}

TEST_F(Cli, BackupsCarryNoPasswordsAndAreTheOwnersAlone) {
    // It has to stand before the first run, since child processes inherit the umask. The modes
    // checked below are narrower than the 0644 and 0755 that an ordinary umask of 022 gives, so
    // they have to come from the tool itself.
    const test::CommonUmask umask022;
    add({"--date", "2027-01-01", "--text", "Neujahr"});
    const QStringList secrets{"Benutzerpasswort_Hint", "Datenpasswort_Hint", "ProxyPasswort_Text",
                              "SyncKontoPassphrase_Text", "SyncDatenPassphrase_Text"};
    // The values share the beginning C0FFEE, so one search through the archived settings finds any
    // of them, even under another key.
    for (const QString& key : secrets)
        ASSERT_EQ(run({"settings", "set", "Form3", key, "C0FFEE" + key}).code, 0);
    ASSERT_EQ(run({"settings", "set", "Form3", "ServerURL_Text", "KEY1"}).code, 0);

    const CliRun manual = run({"backup"});
    ASSERT_EQ(manual.code, 0) << manual.err.toStdString();
    const CliRun automatic = run({"backup", "--auto"});
    ASSERT_EQ(automatic.code, 0) << automatic.err.toStdString();
    // The message ends in a colon, a space and the path. section from field 1 on takes all that
    // follows the first separator, so a path with the same characters in it would still come out
    // whole.
    const QString autoArchive = automatic.out.section(QStringLiteral(": "), 1).trimmed();
    EXPECT_EQ(test::modeOf(dir.filePath(QStringLiteral("Sicherungen"))), "0700");
    for (const QString& archive : {manual.out.trimmed(), autoArchive}) {
        SCOPED_TRACE(archive.toStdString());
        EXPECT_EQ(test::modeOf(archive), "0600");
        QTemporaryDir out;
        ASSERT_TRUE(extractZip(archive, out.path()).ok());
        const QByteArray settings = readFile(out.filePath(QStringLiteral("settings41.ini")));
        // An ordinary setting has to arrive unchanged. Without this check, an archive with empty
        // settings would pass as one without passwords.
        EXPECT_TRUE(settings.contains("ServerURL_Text=KEY1\r\n"));
        for (const QString& key : secrets) {
            // The keys stay in the archived file with an empty value instead of being left out.
            EXPECT_TRUE(settings.contains((key + "=\r\n").toUtf8())) << key.toStdString();
            EXPECT_FALSE(settings.contains("C0FFEE")) << key.toStdString();
        }
    }
    // The data folder keeps them.
    EXPECT_EQ(run({"settings", "get", "Form3", "Datenpasswort_Hint"}).out,
              QStringLiteral("C0FFEEDatenpasswort_Hint\n"));
}

// A settings file without FormVersion is not used in part: the 77 is readable but is dropped for
// the default 10, and FormVersion itself reads as 0.
TEST_F(Cli, DamagedSettingsGetTheDefaults) {
    QFile s(dir.filePath(QStringLiteral("settings41.ini")));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("[Form3]\r\nAnzeigeMonate_Value=77\r\n"); // no FormVersion anywhere: damaged
    s.close();
    EXPECT_EQ(run({"settings", "get", "Form3", "AnzeigeMonate_Value"}).out, QStringLiteral("10\n"));
    EXPECT_EQ(run({"settings", "get", "Form3", "FormVersion"}).out, QStringLiteral("0\n"));
}

// --special takes the place of the stored setting for one call, in both directions: it can turn
// the moon on when the setting has it off, and the other way round. The fifth of the eight flags
// is the one for the full moon.
TEST_F(Cli, RenderSpecialOptionDrivesTheMoonSymbols) {
    // The first full moon of December 2026.
    QString fullMoon;
    for (const QJsonValue& d : days({"2026-12-01", "2026-12-31"}))
        if (d.toObject()["mondphase"].toInt() == 0) {
            fullMoon = d.toObject()["date"].toString();
            break;
        }
    ASSERT_FALSE(fullMoon.isEmpty());
    // Pixels in the lit colour of the moon symbol.
    auto litPixels = [&](const QStringList& extra) {
        const QString png = dir.filePath(QStringLiteral("mond.png"));
        const CliRun r = run(QStringList{"render", fullMoon, "--out", png} + extra);
        // EXPECT is used because ASSERT returns without a value, which this lambda cannot do. The
        // check is needed: a picture that was not written loads as a null image, counts 0 pixels
        // and would look like a moon turned off.
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // In RGB32 each pixel reads with full alpha, as qRgb builds its value, so the two can be
        // compared directly.
        const QImage image = QImage(png).convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(255, 255, 0);
        return n;
    };
    struct Case {
        const char* setting;
        QStringList option;
        bool moon;
    } cases[] = {
        {"00000000", {}, false},
        {"00001000", {}, true},
        {"00000000", {"--special", "00001000"}, true},
        {"00001000", {"--special", "00000000"}, false},
        {"00001000", {"--special", "1"}, false},        // short: the moon flags are off
        {"00000000", {"--special", "00000111"}, false}, // the other phases only
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run({"settings", "set", "Form3", "AndereSpezielleTageLabel_Hint", c.setting}).code, 0);
        const int n = litPixels(c.option);
        // Only pixels of the pure colour count, not the blended ones at the edge. More than 50 of
        // them means that a symbol was painted; without the moon there must not be a single one.
        if (c.moon) EXPECT_GT(n, 50) << c.setting << ' ' << c.option.join(u' ').toStdString();
        else EXPECT_EQ(n, 0) << c.setting << ' ' << c.option.join(u' ').toStdString();
    }
}

TEST_F(Cli, RenderYearPaintsTheTwelveMonthsOfTheOverview) {
    add({"--kind", "5", "--date", "2026-05-20", "--end", "2026-05-20", "--text", "Farbe", "--color",
         "12599328"});
    const QString png = dir.filePath(QStringLiteral("jahr.png"));
    const CliRun r = run({"render", "--year", "2026", "--out", png, "--today", "2026-03-10"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QImage image = QImage(png).convertToFormat(QImage::Format_RGB32);
    // A pixel in the 0x00BBGGRR form of the settings and designs.
    auto bgr = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        // Red goes into the lowest byte. The day colour 12599328 is 0xC04020 in this form: blue
        // C0, green 40, red 20.
        return static_cast<unsigned>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
    };
    // Twelve columns of 120 pixels; a header and 31 rows of the overview design's row height.
    ASSERT_EQ(image.size(), QSize(1440, 35 + 31 * 20));
    // x = 700 lies in column 700 / 120 = 5, which is June, counted from 0. x = 300 lies in column
    // 2, March. y = 33 is just above the end of the 35 pixel header.
    EXPECT_EQ(bgr(700, 33), 0xE09F74u); // header band
    EXPECT_EQ(bgr(300, 33), 0x74BCF1u); // March, the month of --today
    // The 31st of February is no day; the 20th of May carries its day colour at the cell's right edge.
    EXPECT_EQ(bgr(160, 35 + 30 * 20 + 10), 0xC0C0C0u);
    // May is column 4 and ends at 5 * 120 = 600, so x = 597 lies just inside its right edge. Row
    // 19 is the 20th.
    EXPECT_EQ(bgr(5 * 120 - 3, 35 + 19 * 20 + 10), 12599328u);

    const QString sharp = dir.filePath(QStringLiteral("jahr2.png"));
    ASSERT_EQ(run({"render", "--year", "2026", "--out", sharp, "--scale", "2", "--width", "1200"}).code, 0);
    // --width sets the layout, 100 pixels for each month, and --scale multiplies the result: 2 *
    // 1200 = 2400. The row height does not depend on the width.
    EXPECT_EQ(QImage(sharp).size(), QSize(2400, 2 * (35 + 31 * 20)));

    // Years from 1 to 9999 are taken, so the values just outside are tried. A day together with
    // --year is a contradiction, and --out is required.
    struct Case {
        QStringList args;
        int code;
    } cases[] = {
        {{"render", "--year", "0", "--out", png}, 2},
        {{"render", "--year", "10000", "--out", png}, 2},
        {{"render", "--year", "zwei", "--out", png}, 2},
        {{"render", "2026-01-01", "--year", "2026", "--out", png}, 2},
        {{"render", "--year", "2026"}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.args).code, c.code) << c.args.join(u' ').toStdString();
}

// Forty entries on one day would need a very high row. By default the row is cut off, and
// --row-max 0 lifts the limit, so the whole row needs more than 12 pixels for each of the 40
// entries.
TEST_F(Cli, RenderBoundsBusyRowsUnlessAskedForWholeRows) {
    for (int i = 0; i < 40; ++i)
        add({"--date", "2026-12-24T08:00", "--text", QStringLiteral("Termin %1").arg(i)});
    const QString bounded = dir.filePath(QStringLiteral("begrenzt.png"));
    const QString whole = dir.filePath(QStringLiteral("ganz.png"));
    ASSERT_EQ(run({"render", "2026-12-24", "--out", bounded}).code, 0);
    ASSERT_EQ(run({"render", "2026-12-24", "--out", whole, "--row-max", "0"}).code, 0);
    EXPECT_LE(QImage(bounded).height(), 255);
    EXPECT_GT(QImage(whole).height(), 40 * 12);
}

TEST_F(Cli, RenderBreaksATextIntoLinesInARowThatGrowsForThem) {
    // Runs of pixel rows with dark text right of the day column: one per line of text.
    auto textLines = [&](const QString& text) {
        const QString id = add({"--date", "2026-12-02", "--text", text});
        const QString png = dir.filePath(QStringLiteral("zeilen.png"));
        EXPECT_EQ(run({"render", "2026-12-02", "--out", png}).code, 0);
        EXPECT_EQ(run({"delete", id}).code, 0);
        const QImage image = QImage(png).convertToFormat(QImage::Format_RGB32);
        int runs = 0;
        bool before = false;
        for (int y = 0; y < image.height(); ++y) {
            bool ink = false;
            // Scanning starts at x = 70 to pass over the day column, whose own text would join the
            // runs. It stops at the first dark pixel, as one is enough for the row.
            for (int x = 70; x < image.width() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 100;
            // A run begins where a row with ink follows one without. The dots of the i share their
            // rows with tall letters such as K and l, so they do not split a line; test texts with
            // marks above the capitals could.
            if (ink && !before) ++runs;
            before = ink;
        }
        return std::pair{runs, image.height()};
    };
    const auto one = textLines(QStringLiteral("Komma Semikolon"));
    const auto two = textLines(QStringLiteral("Komma Semikolon\nZweite Zeile"));
    EXPECT_EQ(one.first, 1);
    EXPECT_EQ(two.first, 2);
    EXPECT_GT(two.second, one.second);
}

TEST_F(Cli, RenderPaintsTheRowsIntoAPicture) {
    add({"--date", "2026-12-24T18:00", "--text", "Bescherung"});
    add({"--kind", "2", "--date", "2026-12-21", "--end", "2026-12-27", "--text", "Ferien", "--color",
         "16744448"});
    // Covers the picture formats, the default width of 500, and the bounds of the options. The
    // picture made here is the measure for the scaled one further down.
    const QString png = dir.filePath(QStringLiteral("monat.png"));
    const CliRun r = run({"render", "2026-12-01", "2026-12-31", "--out", png, "--today", "2026-12-20",
                          "--marked", "2026-12-24,2026-12-25"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 500);
    EXPECT_GT(image.height(), 31 * 10);

    const QString jpg = dir.filePath(QStringLiteral("woche.jpg"));
    EXPECT_EQ(
        run({"render", "2026-12-21", "2026-12-27", "--out", jpg, "--width", "800", "--quality", "50"}).code,
        0);
    // The file extension chooses the format, so the .jpg is written as JPEG without a further
    // option. An extension such as .gif is refused as wrong usage.
    EXPECT_EQ(QImage(jpg).width(), 800);
    // Twice the pixels for the same layout.
    const QString sharp = dir.filePath(QStringLiteral("scharf.png"));
    EXPECT_EQ(run({"render", "2026-12-01", "2026-12-31", "--out", sharp, "--scale", "2"}).code, 0);
    EXPECT_EQ(QImage(sharp).width(), 1000);
    // The scaled call leaves out --today and --marked, and its height is still exactly double:
    // marking days changes the colours but not the layout.
    EXPECT_EQ(QImage(sharp).height(), 2 * image.height());

    // Values out of range and missing options give 2. An unknown design or a folder that does not
    // exist is found only while the work is done, and gives 1. For --row-max, 0 is allowed and -1
    // is not.
    struct Case {
        QStringList args;
        int code;
    } cases[] = {
        {{"render", "2026-12-01", "--out", dir.filePath("x.gif")}, 2},
        {{"render", "2026-12-01"}, 2},
        {{"render", "2026-12-01", "--out", png, "--width", "0"}, 2},
        {{"render", "2026-12-01", "--out", png, "--scale", "9"}, 2},
        {{"render", "2026-12-02", "2026-12-01", "--out", png}, 2},
        {{"render", "2026-12-01", "--out", png, "--design", "GibtEsNicht"}, 1},
        {{"render", "2026-12-01", "--out", dir.filePath("fehlt/x.png")}, 1},
        {{"render", "2026-12-01", "--out", png, "--row-max", "-1"}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.args).code, c.code) << c.args.join(u' ').toStdString();
}
