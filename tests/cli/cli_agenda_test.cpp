// zeitfalter-cli agenda: the coming entries as the notice lists them, on a day fixed by --today.
#include "cli/cli_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zf;
using zf::test::CliRun;

namespace {

// Fills a store around 21 December 2026, the day the tests take as today, with entries on that day
// and one, two and fourteen days later. The identifiers kept here are compared with the JSON
// output.
class CliAgenda : public zf::test::Cli {
protected:
    QString arzt, einkauf, oma;

    void SetUp() override {
        arzt = add({"--date", "2026-12-21T14:05", "--text", "Arzt"});
        einkauf = add({"--date", "2026-12-21", "--text", "Einkauf"});
        // With its time of 09:00 this entry would stand out among today's lines if the category
        // filter failed.
        add({"--date", "2026-12-21T09:00", "--text", "Geheim", "--category", "1"});
        // A yearly entry with its first year in brackets: the agenda replaces the year with the
        // age, 2026 - 1950 = 76.
        oma = add({"--kind", "1", "--date", "1950-12-22", "--text", "Oma [1950]"});
        add({"--date", "2026-12-23", "--text", "Weihnachtsfeier"});
        // Ten days to the end of December and four in January make exactly 14, the largest value
        // --days accepts.
        add({"--date", "2027-01-04", "--text", "Zahnarzt"});
        // Category 1 is switched off in the window's tool bar.
        EXPECT_EQ(run({"settings", "set", "Form1", "ShowR_Down", "FALSE"}).code, 0);
    }
    CliRun agenda(const QStringList& args) {
        return run(QStringList{"agenda", "--today", "2026-12-21"} + args);
    }
    // Gives an empty array if the file cannot be opened, so a caller has to rule that out before
    // comparing two readings.
    QByteArray settingsFile() {
        QFile f(dir.filePath(QStringLiteral("settings41.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Each block is a day's label, its lines indented by four spaces and a blank line. The blocks can
// therefore be joined with + into the output expected for several days.
const QString kHeute = QStringLiteral("Heute:\n    14:05 Arzt\n    Einkauf\n\n");
const QString kMorgen = QStringLiteral("Morgen:\n    Oma (76) (JT)\n\n");
const QString kUebermorgen = QStringLiteral("Übermorgen:\n    Weihnachtsfeier\n\n");

} // namespace

// Each larger range keeps the blocks of the smaller one and adds to them. Days without entries get
// no label: with 14 days, the output goes straight from the day after tomorrow to the fourteenth
// day. That case also covers the spelling with an equals sign.
TEST_F(CliAgenda, TextByDaysAhead) {
    const struct {
        QStringList args;
        QString expected;
    } cases[] = {
        {{}, kHeute + kMorgen}, // the settings' one day ahead
        {{"--days", "0"}, kHeute},
        {{"--days", "2"}, kHeute + kMorgen + kUebermorgen},
        {{"--days=14"}, kHeute + kMorgen + kUebermorgen + QStringLiteral("In 14 Tagen:\n    Zahnarzt\n\n")},
    };
    for (const auto& c : cases) {
        const CliRun r = agenda(c.args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.expected) << c.args.join(u' ').toStdString();
    }
    // A day without entries gives nothing at all.
    const CliRun empty = run({"agenda", "--today", "2027-03-01", "--days", "14"});
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out, QString());
}

TEST_F(CliAgenda, DefaultFollowsTheSettingAndNothingIsWritten) {
    ASSERT_EQ(run({"settings", "set", "Form3", "AnzTageErinnern_Position", "2"}).code, 0);
    // The notice was given today already: the agenda lists the days all the same.
    ASSERT_EQ(run({"settings", "set", "Form3", "NurEinmalTermineZeigen_Checked", "TRUE"}).code, 0);
    // 46377 is 21 December 2026 counted in days from 30 December 1899. It must match the day
    // agenda() passes, or the notice would not count as given today.
    ASSERT_EQ(run({"settings", "set", "Form3", "NurEinmalTermineZeigen_Tag", "46377"}).code, 0);
    // Read after the settings above are made, so that a difference later can only come from the
    // agenda call. Two empty readings would be equal as well, hence the assertion.
    const QByteArray before = settingsFile();
    ASSERT_FALSE(before.isEmpty());
    const CliRun r = agenda({});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, kHeute + kMorgen + kUebermorgen);
    EXPECT_EQ(settingsFile(), before);
}

TEST_F(CliAgenda, Json) {
    const CliRun r = agenda({"--json"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonParseError e;
    const QJsonArray a = QJsonDocument::fromJson(r.out.toUtf8(), &e).array();
    // A failed parse yields an empty array, so the error is checked before any element is used.
    ASSERT_EQ(e.error, QJsonParseError::NoError) << r.out.toStdString();
    ASSERT_EQ(a.size(), 2);
    const QJsonObject today = a[0].toObject();
    // QJsonObject returns its keys sorted, so this checks which keys exist, not their order in the
    // output.
    EXPECT_EQ(today.keys(), (QStringList{"date", "entries", "label"}));
    EXPECT_EQ(today["date"].toString(), QStringLiteral("2026-12-21"));
    EXPECT_EQ(today["label"].toString(), QStringLiteral("Heute:"));
    const QJsonArray entries = today["entries"].toArray();
    ASSERT_EQ(entries.size(), 2); // the switched-off category is missing
    const QJsonObject timed = entries[0].toObject();
    EXPECT_EQ(timed.keys(), (QStringList{"id", "kind", "line", "time"}));
    EXPECT_EQ(timed["line"].toString(), QStringLiteral("    14:05 Arzt"));
    EXPECT_EQ(timed["kind"].toInt(), 0);
    EXPECT_EQ(timed["id"].toString(), arzt);
    EXPECT_EQ(timed["time"].toString(), QStringLiteral("14:05"));
    const QJsonObject allDay = entries[1].toObject();
    EXPECT_EQ(allDay["id"].toString(), einkauf);
    // isNull() holds only for an explicit null; a missing key would be undefined and fail here.
    EXPECT_TRUE(allDay["time"].isNull());
    const QJsonObject tomorrow = a[1].toObject();
    EXPECT_EQ(tomorrow["date"].toString(), QStringLiteral("2026-12-22"));
    EXPECT_EQ(tomorrow["label"].toString(), QStringLiteral("Morgen:"));
    const QJsonObject yearly = tomorrow["entries"].toArray()[0].toObject();
    EXPECT_EQ(yearly["line"].toString(), QStringLiteral("    Oma (76) (JT)"));
    EXPECT_EQ(yearly["kind"].toInt(), 1);
    EXPECT_EQ(yearly["id"].toString(), oma);

    const CliRun none = run({"agenda", "--today", "2027-03-01", "--json"});
    EXPECT_EQ(none.code, 0);
    // An empty agenda is still a valid JSON array, whereas the text form prints nothing.
    EXPECT_EQ(none.out, QStringLiteral("[]\n"));
}

// Wrong usage ends with code 2, a message on the error stream and nothing on standard output. The
// -1 case shows that a value beginning with a dash is still read as the value of --days. run() is
// called directly because agenda() would add its own --today.
TEST_F(CliAgenda, WrongUsage) {
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"agenda", "--days", "15"}, "--days braucht eine Zahl von 0 bis 14."},
        {{"agenda", "--days", "-1"}, "--days braucht eine Zahl von 0 bis 14."},
        {{"agenda", "--days", "zwei"}, "--days braucht eine Zahl von 0 bis 14."},
        {{"agenda", "--days"}, "Die Option --days braucht einen Wert."},
        {{"agenda", "--today", "21.12.2026"}, "--today muss die Form yyyy-mm-dd haben."},
        {{"agenda", "morgen"}, "agenda nimmt keine weiteren Argumente."},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
}
