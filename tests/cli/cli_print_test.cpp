/*
 * Prints calendar ranges to PDF with the tool and inspects the files through the external programs
 * pdftotext and pdfinfo. Entries or settings are written first by separate runs, and the print run
 * then finds them in the shared data directory. The last test checks that refused calls leave no
 * file behind.
 */
#include "cli/cli_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zf::test;

namespace {

class CliPrint : public Cli {
protected:
    QString tool(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(60000);
        // ASSERT macros need a void function, so a failing program is only recorded here and the
        // caller goes on with whatever was printed.
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

TEST_F(CliPrint, FortnightToPdf) {
    // Padding to two digits gives the ISO date 2026-12-03 for 3, and keeps the texts distinct: an
    // unpadded "Eintrag1" would also be found inside "Eintrag10", hiding a missing first entry.
    for (int d = 1; d <= 14; ++d)
        add({"--date", QStringLiteral("2026-12-%1").arg(d, 2, 10, QChar(u'0')), "--text",
             QStringLiteral("Eintrag%1").arg(d, 2, 10, QChar(u'0'))});
    // Lies after the end of the printed range, so it must not appear.
    add({"--date", "2026-12-20", "--text", "Außerhalb"});
    const QString pdf = dir.filePath("druck.pdf");
    // --today pins the creation date, so the 21.12.2026 expected below does not depend on the day
    // of the run.
    const CliRun r =
        run({"print", "2026-12-01", "2026-12-14", "--pdf", pdf, "--today", "2026-12-21", "--grey"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), pdf);
    const QString text = tool("pdftotext", {"-raw", pdf, "-"});
    EXPECT_TRUE(text.contains("Kalender: 01.12.2026 bis 14.12.2026")) << text.toStdString();
    EXPECT_TRUE(text.contains("Erstellt am 21.12.2026 mit Zeitfalter"));
    EXPECT_FALSE(text.contains("mit Zeitfalter -"));
    for (int d = 1; d <= 14; ++d)
        EXPECT_TRUE(text.contains(QStringLiteral("Eintrag%1").arg(d, 2, 10, QChar(u'0'))));
    EXPECT_FALSE(text.contains("Außerhalb"));
    const QString info = tool("pdfinfo", {pdf});
    // The line end after the 1 keeps 10 or 12 pages from matching.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
}

TEST_F(CliPrint, TheLinesOfATextStaySeparateWords) {
    add({"--date", "2026-12-02", "--text", "Komma, Semikolon\nzweite Zeile"});
    add({"--date", "2026-12-02", "--text", "Danach"});
    const QString pdf = dir.filePath("zeilen.pdf");
    ASSERT_EQ(run({"print", "2026-12-01", "2026-12-03", "--pdf", pdf}).code, 0);
    const QString text = tool("pdftotext", {"-raw", pdf, "-"});
    EXPECT_FALSE(text.contains("Semikolonzweite")) << text.toStdString();
    // Each line of the text on a line of its own, the next entry after them.
    EXPECT_TRUE(text.contains(QRegularExpression("Komma, Semikolon\\s*\\n\\s*zweite Zeile\\s*\\n\\s*Danach")))
        << text.toStdString();
}

TEST_F(CliPrint, LandscapeFromTheSettings) {
    // The setting is kept in the data directory, where the later print process picks it up.
    ASSERT_EQ(run({"settings", "set", "Form9", "Ausrichtung_ItemIndex", "1"}).code, 0);
    const QString pdf = dir.filePath("quer.pdf");
    ASSERT_EQ(run({"print", "2026-12-01", "--pdf", pdf}).code, 0);
    const QString info = tool("pdfinfo", {pdf});
    // A4 across: wider than tall.
    const QRegularExpressionMatch m = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+)").match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
}

TEST_F(CliPrint, WrongUse) {
    struct Case {
        QStringList args;
        int code;
    };
    const QString pdf = dir.filePath("x.pdf");
    // Code 2 stands for a malformed call: no --pdf, no date, a range that runs backwards, a date
    // not in ISO form. Code 1 is a well-formed call that names an unknown design.
    for (const Case& c : {Case{{"print", "2026-12-01"}, 2}, Case{{"print", "--pdf", pdf}, 2},
                          Case{{"print", "2026-12-05", "2026-12-01", "--pdf", pdf}, 2},
                          Case{{"print", "1.12.2026", "--pdf", pdf}, 2},
                          Case{{"print", "2026-12-01", "--pdf", pdf, "--design", "Gibtsnicht"}, 1}}) {
        EXPECT_EQ(run(c.args).code, c.code) << c.args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(pdf));
}

} // namespace
