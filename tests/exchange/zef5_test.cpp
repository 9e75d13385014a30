/*
 * Checks the reader for the older line-based calendar text, first on strings and then on files.
 * Parsing turns each usable line into an entry, skips lines it does not know, and gives up with an
 * error at a bad date. Reading a file adds the choice of text encoding, the case of a missing file
 * and the file name in the error.
 */
#include "exchange/zef5.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;

namespace {

// A fixed time makes the timestamp of the entries read predictable.
const FixedClock kClock(QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC));

} // namespace

TEST(Zef5, Lines) {
    TUIDGenerator ids(7);
    // Columns are fixed: the kind letter at 0, the date from 3 to 12 and the text from 14. The
    // short yearly date is padded with blanks up to the same text column. A line of 13 or 14
    // characters therefore has no text and is skipped.
    const QString text = QStringLiteral("T  05.03.2024 Zahnarzt um 9\r\n"
                                        "J  24.12.     Heiligabend\r\n"
                                        "J  29.02.     Schalttag\n"
                                        "T  05.03.2024\r\n"         // 13 characters: skipped
                                        "T  05.03.2024 \r\n"        // 14: skipped
                                        "X  05.03.2024 anderes\r\n" // other kind letter
                                        "t  05.03.2024 klein\r\n"   // letter case counts
                                        "\r\n"
                                        "T  06.03.2024 Ä mit Umlaut"); // no line end at the end
    auto r = parseZef5(text, kClock, ids);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    // Four of the lines survive. Yearly entries carry no year and get 2000, a leap year, so 29.02.
    // is a valid date.
    struct Want {
        int typ;
        QDate date;
        const char* text;
    } want[] = {{kNormal, {2024, 3, 5}, "Zahnarzt um 9"},
                {kJaehrlich, {2000, 12, 24}, "Heiligabend"},
                {kJaehrlich, {2000, 2, 29}, "Schalttag"},
                {kNormal, {2024, 3, 6}, "Ä mit Umlaut"}};
    ASSERT_EQ(r->size(), std::size(want));
    QSet<QString> idsSeen;
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const TTermin& t = (*r)[i];
        EXPECT_EQ(t.Typ, want[i].typ) << i;
        EXPECT_EQ(t.DatumZeit, toDouble(want[i].date)) << i;
        EXPECT_EQ(t.Text, QString::fromUtf8(want[i].text)) << i;
        EXPECT_EQ(t.Timestamp, kClock.nowUtcDouble());
        EXPECT_EQ(t.Rev, 0);
        EXPECT_EQ(t.TUID.size(), 8);
        idsSeen.insert(t.TUID);
    }
    // The set drops repeats, so a size of 4 shows that no identifier was given twice.
    EXPECT_EQ(idsSeen.size(), 4);
}

TEST(Zef5, ABadDateEndsTheReadingAndTakesNothing) {
    TUIDGenerator ids(7);
    // The good lines around a bad one are lost too, because the result is either the whole list or
    // an error. The last text has a real date without leading zeros, which does not fit the
    // ten-character date field and counts as bad.
    for (const char* text : {"T  05.03.2024 gut\r\nT  31.02.2024 schlecht\r\nT  06.03.2024 gut",
                             "J  32.01.     kein Tag", "T  5.3.2024   kurz"}) {
        auto r = parseZef5(QString::fromUtf8(text), kClock, ids);
        ASSERT_FALSE(r.ok()) << text;
        EXPECT_TRUE(r.error().startsWith(QStringLiteral("Zeile "))) << r.error().toStdString();
    }
}

TEST(Zef5, FilesByEncoding) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Alt.ZEF"));
    // A file that does not exist is an empty calendar, not an error.
    auto missing = readZef5(path, kClock);
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->empty());
    // The same text in three encodings. The literals are split before "e" because that letter is a
    // hex digit and would otherwise be read as part of the escape. Byte 80 is the euro sign in
    // Windows-1252 but a control character in Latin-1, so it tells those two apart.
    struct Case {
        QByteArray bytes;
    } cases[] = {
        {QByteArray("T  05.03.2024 Gr\xFC\xDF"
                    "e \x80")}, // Windows-1252
        {QByteArray("\xEF\xBB\xBFT  05.03.2024 Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x82\xAC")}, // UTF-8 with BOM
        {QByteArray("T  05.03.2024 Gr\xC3\xBC\xC3\x9F"
                    "e \xE2\x82\xAC")}, // UTF-8 without BOM
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, so nothing but the bytes differs between the rounds.
        test::writeFile(path, c.bytes);
        auto r = readZef5(path, kClock);
        ASSERT_TRUE(r.ok());
        ASSERT_EQ(r->size(), 1u);
        EXPECT_EQ(r->front().Text, QStringLiteral("Grüße €"));
    }
    test::writeFile(path, "T  xx.03.2024 kaputt\r\n");
    auto bad = readZef5(path, kClock);
    ASSERT_FALSE(bad.ok());
    // The file reader names the file in the message, which the parser alone cannot do as it sees
    // just the text.
    EXPECT_TRUE(bad.error().contains(QStringLiteral("Alt.ZEF")));
}
