// The numbers zeitfalter-cli takes: a value outside its range is a usage error, never a crash or a stored
// value that reads as something else.
#include "cli/cli_fixture.h"
#include "storage/store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;
using zf::test::CliRun;

namespace {

class CliRanges : public zf::test::Cli {
protected:
    // Reads the store in the test process, which also expects loading to succeed when nothing has
    // been saved yet.
    int entries() { return loaded().count(); }
};

} // namespace

// The base commands are extended by one bad option per row, so the message can be tied to that
// option. Rows that spell the command out in full do so because the date itself or the length of
// the range is the bad part.
TEST_F(CliRanges, NumbersOutsideTheirRangeAreUsageErrors) {
    const QStringList day = {"days", "2026-12-24", "--country", "Deutschland"};
    const QStringList add = {"add", "--date", "2026-12-24T18:00"};
    const QStringList series = {"add", "--kind", "4", "--date", "2026-12-24T18:00"};
    const QString png = dir.filePath(QStringLiteral("x.png"));
    const QStringList render = {"render", "2026-12-24", "--out", png};
    // Several rows sit one step outside a limit. 16777216 is 0x1000000, one more than 24 bits
    // hold; 2147483648 is one more than a signed 32-bit number holds; 1001 flags are one more than
    // the 1000 accepted below. From 2026-01-01 to 2036-01-09 there are 3652 + 8 days between the
    // ends, so 3661 days with both counted, one over 3660.
    const struct {
        QStringList args;
        const char* message; // part of the German reason
    } cases[] = {
        {day + QStringList{"--region", "2147483647"}, "--region braucht eine Zahl von -1 bis 9999"},
        {day + QStringList{"--region", "-2"}, "--region"},
        {day + QStringList{"--region", "10000"}, "--region"},
        {day + QStringList{"--region", "eins"}, "--region"},
        {day + QStringList{"--additional", "0102"}, "--additional"},
        {day + QStringList{"--additional", QString(1001, u'1')}, "--additional"},
        {day + QStringList{"--special", "000000001"}, "--special"},
        {day + QStringList{"--special", "x"}, "--special"},
        {{"days", "0000-01-01"}, "yyyy-mm-dd"},
        {{"days", "-0001-01-01"}, "yyyy-mm-dd"},
        {{"days", "2026-12-24", "10000-01-01"}, "yyyy-mm-dd"},
        {add + QStringList{"--category", "-1"}, "--category braucht eine Zahl von 0 bis 9999"},
        {add + QStringList{"--category", "10000"}, "--category"},
        {add + QStringList{"--category", "2147483648"}, "--category"},
        {add + QStringList{"--color", "16777216"}, "--color braucht eine Zahl von 0 bis 16777215"},
        {add + QStringList{"--color", "-1"}, "--color"},
        {add + QStringList{"--kind", "2147483647"}, "--kind"},
        {add + QStringList{"--kind", "-2147483648"}, "--kind"},
        {{"add", "--kind", "2", "--date", "2026-12-24", "--end", "-0001-12-31"}, "--end"},
        {{"add", "--kind", "2", "--date", "2026-12-24", "--end", "0000-12-31"}, "--end"},
        {series + QStringList{"--rule", "4000"}, "--rule braucht einen Regelcode"},
        {series + QStringList{"--rule", "3"}, "--rule"},
        {series + QStringList{"--rule", "1800"}, "--rule"},
        {series + QStringList{"--rule", "2013"}, "--rule"},
        {series + QStringList{"--rule", "3009"}, "--rule"},
        {series + QStringList{"--rule", "-1000"}, "--rule"},
        {series + QStringList{"--rule", "1", "--number", "0"}, "--number braucht eine Zahl von 1 bis 99999"},
        {series + QStringList{"--rule", "1", "--number", "100000"}, "--number"},
        {series + QStringList{"--rule", "1", "--number", "-2147483648"}, "--number"},
        {render + QStringList{"--region", "2147483647"}, "--region"},
        {{"render", "2026-01-01", "2036-01-09", "--out", png}, "höchstens 3660 Tage"},
        {render + QStringList{"--width", "2147483648"}, "--width"},
        {render + QStringList{"--dpi", "0"}, "--dpi"},
        {render + QStringList{"--quality", "101"}, "--quality"},
        {render + QStringList{"--scale", "-1"}, "--scale"},
        {{"render", "0000-01-01", "--out", png}, "yyyy-mm-dd"},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters because one row carries a text of 1001 digits that would flood the
        // failure message.
        const std::string id = c.args.join(u' ').left(80).toStdString();
        const CliRun r = run(c.args);
        // The exit code of a crashed process means nothing, so the normal end is checked on its
        // own before the code.
        EXPECT_EQ(r.status, QProcess::NormalExit) << id;
        EXPECT_EQ(r.code, 2) << id << "\n" << r.err.toStdString();
        // The expected text is held as UTF-8 bytes and has to be decoded first, as one row
        // contains an umlaut.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << id << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << id;
    }
    // One check after the loop covers all the refused add rows: a single stored entry would show
    // here.
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(QFile::exists(png));
}

TEST_F(CliRanges, TheEndsOfEachRangeAreAccepted) {
    // These are the largest number, category and colour that pass; each plus one is refused in the
    // test above.
    const CliRun first = run({"add", "--kind", "4", "--date", "2026-12-24", "--rule", "2712", "--number",
                              "99999", "--category", "9999", "--color", "16777215"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // Some of these codes are direct neighbours of refused ones: 2 passes and 3 does not, 2012
    // passes and 2013 does not, 3008 passes and 3009 does not. The date is the first day of year
    // 1, since year 0 is refused.
    for (const char* rule : {"0", "2", "1000", "1700", "2012", "3000", "3008"})
        EXPECT_EQ(run({"add", "--kind", "4", "--date", "0001-01-01", "--rule", rule, "--number", "1",
                       "--category", "0", "--color", "0"})
                      .code,
                  0)
            << rule;
    // One entry from the first command and seven from the loop over the rule codes.
    EXPECT_EQ(entries(), 8);
    // Regions beyond the file's columns and every flag text in range show days without holidays of the
    // country.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/Deutschland.hol"), dir.filePath("Deutschland.hol")));
    for (const char* region : {"-1", "0", "9999"}) {
        // The pointer from constData() belongs to a temporary that lives until the end of this
        // statement, long enough for the argument list to copy the text into a QString.
        const CliRun r =
            run({"days", "2026-12-24", "2026-12-26", "--country", "Deutschland", "--region", region,
                 "--special", "11111111", "--additional", QString(1000, u'1').toLatin1().constData()});
        EXPECT_EQ(r.code, 0) << region << r.err.toStdString();
        // The right-hand side is the expectation per region: true for 0, false for -1 and 9999.
        // Wrapping the pointer in a QByteArray compares the characters instead of the addresses.
        EXPECT_EQ(r.out.contains(QStringLiteral("Weihnachtstag")), QByteArray(region) == "0") << region;
    }
    // The last and the first day the tool takes must work although the day after the one and the
    // day before the other are refused.
    EXPECT_EQ(run({"days", "9999-12-31"}).code, 0);
    EXPECT_EQ(run({"days", "0001-01-01"}).code, 0);
}

TEST_F(CliRanges, SettingsSetRefusesValuesOutsideTheRange) {
    // A valid value goes in first, so that the settings file exists and holds a known 240 before
    // the refused ones are tried.
    ASSERT_EQ(run({"settings", "set", "Form3", "AnzeigeMonate_Value", "240"}).code, 0);
    const QByteArray before = [&] {
        QFile f(dir.filePath(QStringLiteral("settings41.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // 0 and 241 lie directly outside 1 to 240, the range named in the message below.
    for (const char* bad : {"-3", "0", "241", "2147483648", "viele"}) {
        const CliRun r = run({"settings", "set", "Form3", "AnzeigeMonate_Value", bad});
        // A refused setting ends with 1, not with the 2 that the options in the tests above give.
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_FALSE(r.err.isEmpty()) << bad;
    }
    EXPECT_TRUE(run({"settings", "set", "Form3", "AnzeigeMonate_Value", "-3"})
                    .err.contains(QStringLiteral(
                        "-3 liegt außerhalb des gültigen Bereichs für „AnzeigeMonate_Value“ (1 bis 240)")));
    QFile f(dir.filePath(QStringLiteral("settings41.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that a refused set does not even rewrite the file, not merely that
    // the value stayed.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(run({"settings", "get", "Form3", "AnzeigeMonate_Value"}).out, QStringLiteral("240\n"));
    // Closed before the tool writes the file again; the same object is opened anew further down to
    // read the changed content.
    f.close();
    // The values with a meaning of their own are taken.
    EXPECT_EQ(run({"settings", "set", "Form3", "FeiertagBundesland_Tag", "-1"}).code, 0);
    EXPECT_EQ(run({"settings", "set", "Form3", "HeuteYOffset_Value", "99"}).code, 0);
    // Written into the file by hand, an out-of-range value reads as the default.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // The replacement depends on the exact text in the file. If it were not found, the last check
    // would read 240 and fail.
    text.replace("AnzeigeMonate_Value=240", "AnzeigeMonate_Value=-3");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    // The invalid -3 is neither returned nor clamped to 1; the value falls back to 10.
    EXPECT_EQ(run({"settings", "get", "Form3", "AnzeigeMonate_Value"}).out, QStringLiteral("10\n"));
}
