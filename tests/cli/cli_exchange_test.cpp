// export and import of zeitfalter-cli, run as a user runs them.
#include "storage/store.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "testfiles.h"

using namespace zf;
using zf::test::Cli;
using zf::test::CliRun;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// Parses the exported bytes with the store's own parser, so a file it refuses fails the test. The
// failure is recorded without ending the test and the list comes back empty, so a caller expecting
// entries fails its comparison as well. The entries are copied out because the parsed list ends
// with this function.
std::vector<TTermin> entriesOf(const QByteArray& zef6) {
    auto parsed = parseStore(zef6);
    EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().toStdString());
    std::vector<TTermin> out;
    if (parsed.ok())
        for (const auto& t : parsed->termine) out.push_back(*t);
    return out;
}

// Keeps the order of the list, so a comparison with the result checks the order of the entries as
// well as their texts.
QStringList texts(const std::vector<TTermin>& list) {
    QStringList out;
    for (const TTermin& t : list) out << t.Text;
    return out;
}

} // namespace

// Exported and imported files lie in a temporary folder of their own, apart from the data folder
// the tool works on.
class CliExchange : public Cli {
protected:
    QTemporaryDir files;
    QString file(const QString& name) const { return files.filePath(name); }

    // Leaves five live entries in this order and one deleted one. The tests count on both the
    // number 5 and the order, so a further entry here changes their expectations.
    void addSample() {
        add({"--date", "2026-03-05T09:30", "--text", "Zahnarzt"});
        add({"--kind", "1", "--date", "1980-03-06", "--text", "Geburtstag Anna"});
        // Starts on the 4th, a day before the range that the export test asks for, so it shows up
        // there only if the days of a span are looked at and not just its start.
        add({"--kind", "2", "--date", "2026-03-04", "--end", "2026-03-08", "--text", "Messe", "--color",
             "255"});
        // The leading equals sign is there for the CSV test, which expects an apostrophe before
        // it. Without a date the task belongs to no day and drops out of an export by range.
        add({"--kind", "10", "--text", "=Steuer", "--list", "Büro"});
        // 2 March 2026 is a Monday. The calendar export must turn this rule into a weekly one on
        // MO, and the next Monday but none before it falls into the range from the 5th to the 9th.
        add({"--kind", "4", "--date", "2026-03-02T18:00", "--rule", "3000", "--text", "Chor"});
        // The add helper returns what the delete command takes to name the entry. Its day lies
        // inside the tested range, so a deleted entry slipping into an export would show in the
        // full one and in the one by days.
        const QString gone = add({"--date", "2026-03-05", "--text", "gelöscht"});
        EXPECT_EQ(run({"delete", gone}).code, 0);
    }
};

TEST_F(CliExchange, ExportWritesEveryLiveEntryOrTheDaysOfARange) {
    addSample();
    const QString all = file(QStringLiteral("Alle.ZEF6"));
    CliRun r = run({"export", "--format", "zef6", all});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("5 Termine exportiert: "))) << r.out.toStdString();
    EXPECT_EQ(texts(entriesOf(readFile(all))),
              (QStringList{"Zahnarzt", "Geburtstag Anna", "Messe", "=Steuer", "Chor"}));
    // The file holds the entries as the store has them.
    EXPECT_EQ(entriesOf(readFile(all)).front().TUID, loaded().at(0).TUID);

    // Days 5 to 9 March in day order, each entry once: the span (from the 5th on), the yearly date on the
    // 6th, the series' Monday on the 9th. The task has no due day.
    const QString range = file(QStringLiteral("range.zef6"));
    r = run({"export", "--format", "zef6", "--from", "2026-03-05", "--to", "2026-03-09", range});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(texts(entriesOf(readFile(range))),
              (QStringList{"Zahnarzt", "Messe", "Geburtstag Anna", "Chor"}));

    // Writes to the file of the first export again. Just two texts may remain, so the old content
    // has to be replaced and not added to. The order is that of the store.
    r = run({"export", "--format", "zef6", "--kinds", "1,10", all});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(texts(entriesOf(readFile(all))), (QStringList{"Geburtstag Anna", "=Steuer"}));

    // Nothing to export writes nothing.
    const QString none = file(QStringLiteral("none.zef6"));
    // None of the sample entries has kind 3. An empty selection counts as success with exit code
    // 0, but no file may appear.
    r = run({"export", "--format", "zef6", "--kinds", "3", none});
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(CliExchange, CsvUsesTheWindowsSettingsAndIcsTheCalendarForm) {
    addSample();
    // The settings are stored by separate calls of the tool, so the export below has to read them
    // back from the data folder.
    ASSERT_EQ(run({"settings", "set", "Form5", "Trennung_Text", ","}).code, 0);
    ASSERT_EQ(run({"settings", "set", "Form5", "HeaderinFirstLine_Checked", "FALSE"}).code, 0);
    const QString csv = file(QStringLiteral("a.csv"));
    CliRun r = run({"export", "--format", "csv", "--kinds", "10", csv});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray bytes = readFile(csv);
    // The byte order mark comes first, then at once the record, as the header line is switched
    // off. The fifth field is the text, with an apostrophe put before its equals sign.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF\"Aufgabe\",\"\",\"\",\"\",\"'=Steuer\","))
        << bytes.toStdString();
    // One task gives one record and so one line end. A header line would make it two.
    EXPECT_EQ(bytes.count("\r\n"), 1);

    const QString ics = file(QStringLiteral("a.ics"));
    r = run({"export", "--format", "ics", ics});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray cal = readFile(ics);
    EXPECT_TRUE(cal.startsWith("BEGIN:VCALENDAR\r\n"));
    // Of the five entries the task becomes a VTODO and the other four become one VEVENT each. The
    // series stays a single event with a repeat rule.
    EXPECT_EQ(cal.count("BEGIN:VEVENT"), 4);
    EXPECT_EQ(cal.count("BEGIN:VTODO"), 1);
    EXPECT_TRUE(cal.contains("RRULE:FREQ=WEEKLY;BYDAY=MO"));
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("5 Termine exportiert: "))) << r.out.toStdString();
    // What iCalendar cannot carry is not counted, and said.
    add({"--date", "4048-08-18T09:00", "--text", "Fern"});
    // The store now has six live entries. The one in the year 4048 is left out with a note, so the
    // count stays at 5 and the exit code at 0.
    r = run({"export", "--format", "ics", ics});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("5 Termine exportiert: "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("„Fern“ liegt nach dem Jahr 3000"))) << r.out.toStdString();

    // Wrong calls end with 2, unlike failures while working, which end with 1: an unknown format,
    // a start day without an end day, and a kind number that is not accepted.
    EXPECT_EQ(run({"export", "--format", "pdf", ics}).code, 2);
    EXPECT_EQ(run({"export", "--format", "zef6", "--from", "2026-03-05", ics}).code, 2);
    EXPECT_EQ(run({"export", "--format", "zef6", "--kinds", "7", ics}).code, 2);
}

// Without --yes the import only lists what it would add. With it the entries are appended, even
// though the store already has the same ones.
TEST_F(CliExchange, ImportShowsThenAddsWithFreshIdentifiers) {
    addSample();
    const QString path = file(QStringLiteral("Termine.ZEF6"));
    ASSERT_EQ(run({"export", "--format", "zef6", path}).code, 0);
    // A second file whose name differs only in letter case: the one named is the one read.
    writeFile(file(QStringLiteral("termine.zef6")), "\xEF\xBB\xBF[]\r\n");
    // Taken from the store and not written as a number, so the checks below depend only on the
    // five that are added.
    const int before = loaded().count();

    CliRun r = run({"import", path});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    // The preview prints an entry in the same form as its toString, one line for each of the five.
    EXPECT_EQ(lines[0], loaded().at(0).toString());
    EXPECT_EQ(loaded().count(), before);

    r = run({"import", path, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("5 Termine wurden importiert.\n"))) << r.out.toStdString();
    const Kalender kal = loaded();
    ASSERT_EQ(kal.count(), before + 5);
    QSet<QString> ids;
    for (const auto& t : kal.termine()) ids.insert(t->TUID);
    // The file came from this very store, so identifiers taken over from it would appear twice and
    // the set would be smaller than the list.
    EXPECT_EQ(ids.size(), kal.count());
    // The new entries stand behind the old ones, from index before on, and start at revision 0.
    for (int i = before; i < kal.count(); ++i) EXPECT_EQ(kal.at(i).Rev, 0);
    EXPECT_EQ(kal.at(before).Text, QStringLiteral("Zahnarzt"));
}

TEST_F(CliExchange, ImportReadsZefAndIcsAndRefusesDamagedFiles) {
    const QString zef = file(QStringLiteral("Alt.ZEF"));
    // The T line has a full date, the J line only day and month. The second one must come in as a
    // yearly entry.
    writeFile(zef, "T  05.03.2026 Zahnarzt\r\nJ  24.12.     Heiligabend\r\n");
    CliRun r = run({"import", zef, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(loaded().count(), 2);
    EXPECT_EQ(loaded().at(1).Typ, kJaehrlich);

    const QString ics = file(QStringLiteral("Kalender.ics"));
    writeFile(ics,
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:abc@example.org\r\n"
              "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260310\r\nSUMMARY:Aus ICS\r\nEND:VEVENT\r\n"
              "END:VCALENDAR\r\n");
    r = run({"import", ics, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    ASSERT_EQ(loaded().count(), 3);
    EXPECT_EQ(loaded().at(2).Text, QStringLiteral("Aus ICS"));

    // The exact bytes of the store before the damaged files. Comparing bytes and not counts also
    // notices a rewrite with the same entries.
    const QByteArray store = readFile(storePath());
    // Each file breaks in its own way: JSON cut off in the middle, a good line followed by 32
    // March, and a calendar whose blocks are never closed. The good line must not be imported on
    // its own, as a file is taken whole or not at all.
    for (const auto& [name, bytes] :
         {std::pair{QStringLiteral("kaputt.zef6"), QByteArray("\xEF\xBB\xBF[{\"Typ\":0,\"Termin\":")},
          std::pair{QStringLiteral("kaputt.zef"),
                    QByteArray("T  05.03.2026 gut\r\nT  32.03.2026 schlecht\r\n")},
          std::pair{QStringLiteral("kaputt.ics"), QByteArray("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n")}}) {
        writeFile(file(name), bytes);
        r = run({"import", file(name), "--yes"});
        EXPECT_EQ(r.code, 1) << name.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("kann nicht gelesen werden"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_EQ(readFile(storePath()), store);
    }
    // This file does not exist either, yet the result is 2 and not 1: the unknown ending is
    // refused as a wrong call. With a known ending the missing file is a failure with 1.
    EXPECT_EQ(run({"import", file(QStringLiteral("a.txt"))}).code, 2);
    EXPECT_EQ(run({"import", file(QStringLiteral("fehlt.zef6"))}).code, 1);
    EXPECT_TRUE(run({"--help"}).out.contains(QStringLiteral("  import DATEI")));
}

namespace {

double dayOf(int y, int m, int d) { return toDouble(QDate(y, m, d)); }
double timeOf(int y, int m, int d, int h, int min) { return toDouble(QDate(y, m, d), h, min); }

// One entry of every kind and of every field iCalendar carries for us.
TerminListe roundTripTable() {
    TerminListe list;
    int n = 0;
    // Fills the fields shared by all rows and returns the entry for the special ones. The
    // reference is to the object behind the pointer and not to a place in the list, so it survives
    // later additions.
    auto add = [&](int typ, double start, const char* text) -> TTermin& {
        auto t = std::make_unique<TTermin>();
        t->Typ = static_cast<std::uint8_t>(typ);
        t->DatumZeit = start;
        t->Text = QString::fromUtf8(text);
        t->TUID = QStringLiteral("RT%1").arg(++n);
        // Times are counted in days, so n / 86400.0 adds n seconds: the third entry is stamped
        // 10:11:03. Each row gets a different stamp.
        t->Timestamp = timeOf(2026, 2, 1, 10, 11) + n / 86400.0;
        list.push_back(std::move(t));
        return *list.back();
    };
    // The text holds what iCalendar has to escape, namely comma, semicolon, backslash and line
    // break, along with quotes, an umlaut and a character of four UTF-8 bytes. Its last line
    // starts with "Ort:".
    TTermin& timed =
        add(kNormal, timeOf(2026, 3, 5, 9, 30),
            "Zahnarzt, Kontrolle; \"Bohrer\" \\ mitnehmen\nÜberweisung 😀\nOrt: Praxis Dr. Weber, "
            "Hauptstraße 5");
    timed.k = 1;
    timed.Links = QStringLiteral("https://example.org/praxis?x=1&y=2");
    timed.checkable = true;
    timed.checked = true;
    // 29 March 2026 is the day summer time begins in Berlin, so a day of 23 hours. The empty line
    // in the text and the blank and umlaut in the path must survive too.
    TTermin& allDay = add(kNormal, dayOf(2026, 3, 29), "Zeitumstellung\n\nzweite Zeile nach einer leeren");
    allDay.Links = QStringLiteral("/home/anna/Dokumente/Plan übersicht.pdf");
    allDay.k = 9;
    // Half an hour before midnight a slip in the zone changes the day: in New York this is 03:30
    // UTC on 2 July.
    add(kNormal, timeOf(2026, 7, 1, 23, 30), "Spät");
    add(kNormal, dayOf(2026, 4, 2), "Ort: Berlin");
    add(kJaehrlich, dayOf(1980, 5, 17), "Geburtstag Anna [1980]");
    TTermin& span = add(kMehrtaegig, dayOf(2026, 7, 22), "Urlaub\nOrt: Ostsee");
    span.DatumZeitEnde = dayOf(2026, 8, 2);
    span.TFcolor = 0x00FF8800;
    add(kFeiertag, dayOf(2026, 6, 1), "Stadtfest");
    TTermin& colour = add(kTagesfarbe, dayOf(2026, 3, 2), "Prüfungswoche");
    colour.DatumZeitEnde = dayOf(2026, 3, 6);
    colour.TFcolor = 255;
    // One row per repeat rule. An end of 0 stands for a series without an end, and the exceptions
    // are dates with a sign before each.
    struct Rule {
        double start;
        int code, number;
        double end;
        const char* exceptions;
    };
    for (const Rule& r :
         {Rule{timeOf(2026, 1, 5, 19, 0), 1, 2, dayOf(2026, 6, 29), "-2026.01.19+2026.01.20"},
          Rule{timeOf(2026, 1, 7, 8, 30), 1100, 3, 0, ""}, Rule{dayOf(2026, 1, 1), 0, 3, 0, "-2026.01.04"},
          Rule{timeOf(2026, 1, 2, 23, 30), 3007, 0, dayOf(2026, 12, 18), "-2026.03.30"},
          Rule{dayOf(2026, 3, 27), 2503, 1, 0, ""}, Rule{dayOf(2026, 1, 31), 2000, 1, 0, "+2026.02.15"}}) {
        TTermin& s = add(kSerie, r.start, "Serie\nmit zwei Zeilen");
        s.STconfi = r.code;
        s.STconfiNumber = r.number;
        // For a series this flag goes with the end date: set when there is one, clear when the end
        // is 0.
        s.checkable = r.end != 0;
        s.DatumZeitEnde = r.end;
        s.STException = QString::fromLatin1(r.exceptions);
        s.k = 3;
    }
    TTermin& task = add(kAufgabe, dayOf(2026, 7, 31), "Steuer\nOrt: Finanzamt");
    task.checkable = true;
    task.checked = true;
    task.Liste = QStringLiteral("Büro, Haus; Garten");
    task.k = 2;
    add(kAufgabe, dayOf(2026, 2, 1), "Fahrrad");
    return list;
}

// The lines of a calendar text without DTSTAMP, which says when the file was written.
std::vector<std::string> linesWithoutStamp(const QByteArray& ics) {
    std::vector<std::string> out;
    // Splitting at the line feed leaves the carriage return on each line, so the comparison covers
    // the line ends as well.
    for (const QByteArray& line : ics.split('\n'))
        if (!line.startsWith("DTSTAMP:")) out.push_back(line.toStdString());
    return out;
}

} // namespace

// Export, import into a new data folder, export again: the same file, in a zone with summer time and in one
// on another side of UTC.
TEST_F(CliExchange, AnIcsExportImportedIntoANewDataFolderExportsTheSameFile) {
    // The tool inherits the environment of this process, so setting TZ here puts both the table
    // and the started tools into the zone.
    const QByteArray oldZone = qgetenv("TZ");
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        QTemporaryDir first, second;
        const TerminListe table = roundTripTable();
        QDir().mkpath(first.path());
        // The table goes straight into the store file, because it sets fields such as the
        // identifier and the time stamp to fixed values.
        writeFile(QDir(first.path()).filePath(QStringLiteral("termine.dat")), storeFileBytes(table));
        const QString a = file(QStringLiteral("a.ics")), b = file(QStringLiteral("b.ics"));
        CliRun r = runIn(first.path(), {"export", "--format", "ics", a});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // A note would mean that some entry cannot be carried in full, and the table is meant to
        // hold only what can.
        EXPECT_FALSE(r.out.contains(QStringLiteral("Hinweis"))) << r.out.toStdString();
        r = runIn(second.path(), {"import", a, "--yes"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(r.out.endsWith(QStringLiteral("%1 Termine wurden importiert.\n").arg(table.size())))
            << r.out.toStdString();
        r = runIn(second.path(), {"export", "--format", "ics", b});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QByteArray before = readFile(a), after = readFile(b);
        // One component per entry: the exceptions of a series may not turn into events of their
        // own.
        EXPECT_EQ(before.count("BEGIN:VEVENT") + before.count("BEGIN:VTODO"), qsizetype(table.size()));
        EXPECT_EQ(linesWithoutStamp(after), linesWithoutStamp(before));
    }
    // A null value means TZ was not set at all, which is not the same as set to nothing, so it is
    // removed again.
    if (oldZone.isNull()) qunsetenv("TZ");
    else qputenv("TZ", oldZone);
}
