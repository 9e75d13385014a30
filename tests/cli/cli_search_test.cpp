// zeitfalter-cli search on a small data directory.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "testfiles.h"

using namespace zf;
using zf::test::Cli;
using zf::test::CliRun;

namespace {

// Fills the directory before each test with five entries and two text files that hit or miss a
// search for different reasons. The ids returned by add() are kept to identify the hits.
class CliSearch : public Cli {
protected:
    void SetUp() override {
        arzt = add({"--date", "2026-03-02T09:00", "--text", "Zahnarzt Dr. Müller"});
        // "Arzt" and "pdf" occur only in the link, so neither search may return this entry.
        link = add({"--date", "2026-03-03", "--text", "Rechnung", "--link", "/home/a/Arzt.pdf"});
        yearly = add({"--kind", "1", "--date", "1960-03-04", "--text", "Geburtstag ARZT Schmidt [1960]"});
        street = add({"--date", "2026-03-05", "--text", "Umzug Hauptstraße"});
        // Added last but dated like the first entry, so it must come right after that one in the
        // results.
        second = add({"--date", "2026-03-02T15:00", "--text", "arzt Rückruf"});
        // The file name is the note's date; a hit in it is reported under 2026-03-10.
        zf::test::writeFile(QDir(dir.path()).filePath("2026-03-10.txt"),
                            "Einkauf\r\nNach dem Arzt: Apotheke\r\n");
        // Contains the word too, but its name is no date. The four hits expected with --notes
        // leave no room for it.
        zf::test::writeFile(QDir(dir.path()).filePath("Todo.txt"), "Arzt anrufen\r\n");
    }
    QJsonArray json(QStringList args) {
        const CliRun r = run(QStringList{"search"} + args + QStringList{"--json"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
        EXPECT_EQ(e.error, QJsonParseError::NoError) << r.out.toStdString();
        return doc.array();
    }
    QString arzt, link, yearly, street, second;
};

TEST_F(CliSearch, JsonGivesEveryMatchingEntryAndNoteLine) {
    const QJsonArray a = json({"arzt", "--notes"});
    // Three entries and one note line. The note has two lines, and only the one with the word is
    // returned, without its line end.
    ASSERT_EQ(a.size(), 4) << QJsonDocument(a).toJson().toStdString();
    // Days ascending; on one day the entries in list order; the link is not searched.
    EXPECT_EQ(a[0].toObject(), (QJsonObject{{"date", "1960-03-04"},
                                            {"kind", 1},
                                            {"id", yearly},
                                            {"text", "Geburtstag ARZT Schmidt [1960]"}}));
    EXPECT_EQ(a[1].toObject()["id"].toString(), arzt);
    EXPECT_EQ(a[1].toObject()["date"].toString(), QStringLiteral("2026-03-02"));
    EXPECT_EQ(a[1].toObject()["text"].toString(), QStringLiteral("Zahnarzt Dr. Müller"));
    EXPECT_EQ(a[2].toObject()["id"].toString(), second);
    // Comparing the whole object also pins that a note hit carries neither id nor kind.
    EXPECT_EQ(a[3].toObject(),
              (QJsonObject{{"date", "2026-03-10"}, {"note", true}, {"text", "Nach dem Arzt: Apotheke"}}));
}

TEST_F(CliSearch, OptionsNarrowTheSearch) {
    struct Case {
        QStringList args;
        QStringList ids; // "note" for a note hit
    };
    // Case folding turns MÜLLER into a match for Müller, but ß is not expanded, so STRASSE finds
    // nothing. With --case, "arzt" still matches inside "Zahnarzt" but no longer "ARZT". The kind
    // 1 entry counts by its stored date of 1960: any --from in 2026 drops it, although 4 March
    // lies in the range.
    const std::vector<Case> cases = {
        {{"arzt"}, {yearly, arzt, second}},
        {{"arzt", "--kinds", "0"}, {arzt, second}},
        {{"arzt", "--kinds", "1,3"}, {yearly}},
        {{"arzt", "--case"}, {arzt, second}},
        {{"ARZT", "--case", "--notes"}, {yearly}},
        {{"MÜLLER"}, {arzt}},
        {{"STRASSE"}, {}},
        {{"straße"}, {street}},
        {{"arzt", "--notes", "--from", "2026-03-02", "--to", "2026-03-09"}, {arzt, second}},
        {{"arzt", "--notes", "--from", "2026-03-03"}, {"note"}},
        {{"rechnung"}, {link}},
        {{"pdf"}, {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        for (const auto& v : json(c.args)) {
            const QJsonObject o = v.toObject();
            // Entries have no "note" key; the missing value reads as false, and the id is taken.
            ids << (o["note"].toBool() ? QStringLiteral("note") : o["id"].toString());
        }
        EXPECT_EQ(ids, c.ids) << c.args.join(' ').toStdString();
    }
}

TEST_F(CliSearch, TextOutputAndUsage) {
    const CliRun r = run({"search", "arzt", "--notes", "--from", "2026-03-02", "--to", "2026-03-10"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // A heading for 2 March, its two entries, a heading for 10 March and the note line.
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Montag, 02.03.2026"));
    EXPECT_TRUE(lines[1].contains(arzt));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Zahnarzt Dr. Müller")));
    EXPECT_EQ(lines[3], QStringLiteral("Dienstag, 10.03.2026"));
    EXPECT_EQ(lines[4], QStringLiteral("  Notiz  Nach dem Arzt: Apotheke"));

    // Finding nothing is a success: the text output stays empty, while --json still prints a
    // parsable empty array.
    const CliRun none = run({"search", "nirgends"});
    EXPECT_EQ(none.code, 0);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_EQ(run({"search", "nirgends", "--json"}).out.trimmed(), QStringLiteral("[]"));

    // One bad item, as in "0,x", refuses the whole list of kinds, and a range that runs backwards
    // is a usage error rather than an empty result.
    for (const QStringList& bad :
         {QStringList{"search"}, QStringList{"search", "a", "b"}, QStringList{"search", ""},
          QStringList{"search", "a", "--kinds", "5"}, QStringList{"search", "a", "--kinds", "0,x"},
          QStringList{"search", "a", "--from", "2026-13-01"},
          QStringList{"search", "a", "--from", "2026-03-02", "--to", "2026-03-01"}}) {
        const CliRun u = run(bad);
        EXPECT_EQ(u.code, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(u.err.isEmpty());
    }
}

TEST_F(CliSearch, ATextOfSeveralLinesIsOneLineOfTheOutput) {
    // Line ends of other programs too: a lone CR would send the terminal back to the line's start.
    const QString id = add({"--date", "2026-04-01", "--text", "Termin\r\n\r\nPraxis\rSüd"});
    // The whole text is printed, not just the line that matched. The blank line between Termin and
    // Praxis adds no separator of its own, so three parts are joined by two slashes.
    const CliRun r = run({"search", "Praxis", "--from", "2026-04-01"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out,
        QStringLiteral("Mittwoch, 01.04.2026\n  normaler Termin:  Termin / Praxis / Süd  [%1]\n").arg(id));
}

} // namespace
