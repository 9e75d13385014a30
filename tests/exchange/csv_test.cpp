/*
 * Checks the CSV export step by step: first the 14 field texts of an entry, then the guard against
 * cells a spreadsheet would run as formulas, then quoting and line ends, and last the file on
 * disk. Most tests build entries with one helper that fixes the ID and change time, so the last
 * two columns are known. Tests of the finished bytes go through another helper that checks the
 * byte order mark and removes it before comparing text.
 */
#include "exchange/csv.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;

namespace {

TTermin make(int typ, double date, const QString& text = QStringLiteral("x")) {
    TTermin t;
    t.Typ = static_cast<std::uint8_t>(typ);
    t.DatumZeit = date;
    t.Text = text;
    t.TUID = QStringLiteral("U1");
    t.Timestamp = toDouble(QDate(2024, 3, 5), 14, 7, 9);
    return t;
}

const double k5March = toDouble(QDate(2024, 3, 5));

// The mark is three bytes long and must be cut off as bytes, before decoding; otherwise it would
// sit in front of the first field.
QString body(const QByteArray& csv) {
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    return QString::fromUtf8(csv.mid(3));
}

} // namespace

TEST(Csv, FieldsOfEveryKind) {
    const KategorienListe cats = defaultCategories(); // six
    struct Case {
        TTermin t;
        QStringList fields;
    };
    TTermin timed = make(kNormal, toDouble(QDate(2024, 3, 5), 9, 30));
    // Index 1 is one of the six categories and is written by name. Index 9 below has no category,
    // so the number itself is written.
    timed.k = 1;
    timed.checkable = true;
    timed.checked = true;
    timed.Links = QStringLiteral("https://example.org");
    TTermin midnight = make(kNormal, k5March);
    midnight.k = 9;
    TTermin span = make(kMehrtaegig, k5March);
    // Dates count in days, so adding 3 to 5 March gives 8 March as the end.
    span.DatumZeitEnde = k5March + 3;
    // The lowest byte is red: 255 becomes #FF0000, and 0x123456 further down becomes #563412. The
    // value 0 leaves the colour field empty.
    span.TFcolor = 255;
    TTermin colour = make(kTagesfarbe, k5March);
    colour.DatumZeitEnde = k5March;
    colour.TFcolor = 0;
    // A series leaves the date and time columns empty although it has both; its rule is written in
    // words and its exceptions as they are stored.
    TTermin series = make(kSerie, toDouble(QDate(2024, 3, 5), 8, 0));
    series.STconfi = 1100;
    series.STconfiNumber = 3;
    series.STException = QStringLiteral("-2024.03.18");
    TTermin task = make(kAufgabe, k5March);
    task.Liste = QStringLiteral("Einkauf");
    TTermin dueTask = task;
    // For a task this flag decides whether the date is written. Without it the date field is
    // empty, yet the done field still says FALSE, whereas other kinds leave that field empty when
    // they aren't checkable.
    dueTask.checkable = true;
    dueTask.checked = true;
    TTermin colourful = colour;
    colourful.TFcolor = 0x123456;
    const QString ts = QStringLiteral("05.03.2024 14:07:09");
    const Case cases[] = {
        {timed,
         {"Termin", "05.03.2024", "", "09:30", "x", "Rot", "https://example.org", "", "", "TRUE", "", "",
          "U1", ts}},
        {midnight, {"Termin", "05.03.2024", "", "", "x", "9", "", "", "", "", "", "", "U1", ts}},
        {make(kJaehrlich, k5March),
         {"Jährlicher Termin", "05.03.2024", "", "", "x", "", "", "", "", "", "", "", "U1", ts}},
        {span,
         {"Mehrtägiger Termin", "05.03.2024", "08.03.2024", "", "x", "", "", "", "", "", "", "#FF0000", "U1",
          ts}},
        {make(kFeiertag, k5March),
         {"Feiertag", "05.03.2024", "", "", "x", "", "", "", "", "", "", "", "U1", ts}},
        {series,
         {"Serientermin", "", "", "", "x", "", "", "am 3. Montag im Monat", "-2024.03.18", "", "", "", "U1",
          ts}},
        {colour, {"Tagesfarbe", "05.03.2024", "05.03.2024", "", "x", "", "", "", "", "", "", "", "U1", ts}},
        {colourful,
         {"Tagesfarbe", "05.03.2024", "05.03.2024", "", "x", "", "", "", "", "", "", "#563412", "U1", ts}},
        {task, {"Aufgabe", "", "", "", "x", "", "", "", "", "FALSE", "Einkauf", "", "U1", ts}},
        {dueTask, {"Aufgabe", "05.03.2024", "", "", "x", "", "", "", "", "TRUE", "Einkauf", "", "U1", ts}},
        {make(7, k5March), {"", "", "", "", "x", "", "", "", "", "", "", "", "U1", ts}},
    };
    // Typ is an 8-bit number and would be printed as a character, so it is converted for the
    // failure message.
    for (const Case& c : cases) EXPECT_EQ(csvFields(c.t, cats), c.fields) << int(c.t.Typ);
}

TEST(Csv, QuotingTable) {
    struct Case {
        // A quote inside the text is doubled, whichever character is chosen. With an empty quote
        // nothing is doubled or enclosed, and with an empty separator the fields simply follow one
        // another.
        QString quote, separator;
        bool header;
        QString text;
        QString row; // the Beschreibung field and the one before it
    } cases[] = {
        {"\"", ";", false, "a\"b", "\"\";\"a\"\"b\";"},
        {"\"", ";", false, "", "\"\";\"\";"},
        {"'", ",", false, "it's",
         "'',"
         "'it''s',"},
        {"", ";", false, "a\"b", ";a\"b;"},
        {"\"", "", false, "ab", "\"\"\"ab\"\""},
        {"\"x", ";y", false, "ab", "\"\";\"ab\";"}, // first characters only
    };
    for (const Case& c : cases) {
        const QString csv =
            body(csvBytes({make(kNormal, k5March, c.text)}, {c.quote, c.separator, c.header}, {}));
        EXPECT_TRUE(csv.contains(c.row)) << csv.toStdString();
        EXPECT_TRUE(csv.endsWith(QStringLiteral("\r\n")));
        // With the header off, the one entry gives exactly one line end, and it also closes the
        // last row.
        EXPECT_EQ(csv.count(QStringLiteral("\r\n")), 1);
    }
}

TEST(Csv, HeaderAndRowsInListOrder) {
    const QString csv =
        body(csvBytes({make(kNormal, k5March, "eins"), make(kNormal, k5March, "zwei")}, CsvOptions{}, {}));
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // header, two rows, the empty rest after the last line end
    EXPECT_EQ(lines[0], QStringLiteral("\"Typ\";\"Datum\";\"DatumEnde\";\"Uhrzeit\";\"Beschreibung\";"
                                       "\"Kategorie\";\"Link\";\"SerienterminRegel\";"
                                       "\"SerienterminAusnahmen\";\"Erledigt\";\"AufgabeListe\";\"Farbe\";"
                                       "\"UID\";\"Letzte Änderung am\""));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"eins\"")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"zwei\"")));
    EXPECT_TRUE(lines[3].isEmpty());
    CsvOptions noHeader;
    noHeader.header = false;
    // Neither "Termin" nor the text "x" contains "Typ", so finding it would mean that the header
    // was written.
    EXPECT_FALSE(body(csvBytes({make(kNormal, k5March)}, noHeader, {})).contains(QStringLiteral("Typ")));
}

TEST(Csv, CellsThatASpreadsheetWouldRunGetAnApostrophe) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"=SUMME(A1:A9)", "'=SUMME(A1:A9)"},
        {"+49 30 123", "'+49 30 123"},
        {"-5 Grad", "'-5 Grad"},
        {"@Team", "'@Team"},
        {"a=b", "a=b"},
        {"", ""},
        {" =x", " =x"},
        {"'=x", "'=x"},
    };
    // Just the very first character counts: a formula sign after a blank or an apostrophe, or in
    // the middle of the text, leaves the cell as it is.
    for (const auto& c : cases)
        EXPECT_EQ(csvFormulaSafe(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Every column is guarded, the quote goes around the apostrophe.
    TTermin t = make(kNormal, k5March, QStringLiteral("=1+1"));
    // The guard has to come before quoting, so that the apostrophe ends up inside the quotes as
    // part of the cell's content.
    t.Links = QStringLiteral("@x");
    const QString csv = body(csvBytes({t}, {"\"", ";", false}, {}));
    EXPECT_TRUE(csv.contains(QStringLiteral(";\"'=1+1\";\"\";\"'@x\";"))) << csv.toStdString();
}

TEST(Csv, CellsInTheirColumnsOwnFormStayAsWritten) {
    // Positions in the row as csvFields() returns it, counted from 0 for the type.
    enum Col {
        Date = 1,
        End = 2,
        Time = 3,
        Text = 4,
        Category = 5,
        Link = 6,
        Rule = 7,
        Exceptions = 8,
        Done = 9,
        List = 10,
        Colour = 11,
        Id = 12,
        Changed = 13
    };
    struct Case {
        int column;
        const char* in;
        const char* out;
    } cases[] = {
        {Exceptions, "-2026.03.17", "-2026.03.17"},
        {Exceptions, "+2026.03.17", "+2026.03.17"},
        {Exceptions, "-2026.03.17+2026.03.19-2026.04.01", "-2026.03.17+2026.03.19-2026.04.01"},
        {Exceptions, "-2026.03.17=1+1", "'-2026.03.17=1+1"},
        {Exceptions, "-2026.03.17 ", "'-2026.03.17 "},
        {Exceptions, "-17.03.2026", "'-17.03.2026"},
        {Exceptions, "-2026.3.17", "'-2026.3.17"},
        {Exceptions, "-", "'-"},
        {Exceptions, "=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {Date, "05.03.2024", "05.03.2024"},
        {Date, "-05.03.2024", "'-05.03.2024"},
        {End, "+08.03.2024", "'+08.03.2024"},
        {Time, "09:30", "09:30"},
        {Time, "-09:30", "'-09:30"},
        {Done, "TRUE", "TRUE"},
        {Done, "=TRUE", "'=TRUE"},
        {Colour, "#563412", "#563412"},
        {Changed, "05.03.2024 14:07:09", "05.03.2024 14:07:09"},
        {Changed, "-05.03.2024 14:07:09", "'-05.03.2024 14:07:09"},
        // Free texts keep the guard even in another column's form.
        {Text, "-2026.03.17", "'-2026.03.17"},
        {Text, "+49 30 123", "'+49 30 123"},
        {Category, "-3", "'-3"},
        {Link, "@x", "'@x"},
        {Rule, "-2026.03.17", "'-2026.03.17"},
        {List, "+2026.03.17", "'+2026.03.17"},
        {Id, "=1", "'=1"},
        {Text, "a-b", "a-b"},
    };
    // The exceptions column accepts a leading sign only if the whole cell is a run of signed dates
    // with four, two and two digits. One stray character, a blank at the end or a one-digit month
    // brings the apostrophe back, and a sign before a date or time in its own column does too.
    for (const Case& c : cases)
        EXPECT_EQ(csvCell(c.column, QString::fromUtf8(c.in)).toStdString(), c.out) << "column " << c.column;

    // In the file: the exceptions as the series holds them, the free texts of the same row guarded.
    TTermin series = make(kSerie, toDouble(QDate(2024, 3, 5), 8, 0), QStringLiteral("-2024.03.18"));
    series.STconfi = 1100;
    series.STconfiNumber = 3;
    series.STException = QStringLiteral("-2024.03.18+2024.03.20");
    const QString csv = body(csvBytes({series}, {"\"", ";", false}, {}));
    EXPECT_TRUE(csv.contains(QStringLiteral(";\"'-2024.03.18\";\"\";\"\";\"am 3. Montag im Monat\";"
                                            "\"-2024.03.18+2024.03.20\";")))
        << csv.toStdString();
}

TEST(Csv, WritesTheFileAtomically) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("a.csv"));
    const std::vector<TTermin> list{make(kNormal, k5March)};
    ASSERT_TRUE(writeCsv(list, path, CsvOptions{}, {}).ok());
    EXPECT_EQ(test::readFile(path), csvBytes(list, CsvOptions{}, {}));
    WriteOptions failing;
    failing.failAfterBytes = 5;
    // Writes an empty list, whose content would differ from the first file, and breaks off after 5
    // bytes. The old file must still be there in full, which the next line compares byte by byte.
    EXPECT_FALSE(writeCsv({}, path, CsvOptions{}, {}, failing).ok());
    EXPECT_EQ(test::readFile(path), csvBytes(list, CsvOptions{}, {}));
}
