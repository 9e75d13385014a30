#include "storage/textfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;

TEST(TextFile, DecodingRule) {
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("Gr\xC3\xBCn"), QStringLiteral("Grün")},                 // UTF-8
        {QByteArray("\xEF\xBB\xBFGr\xC3\xBCn"), QStringLiteral("Grün")},     // UTF-8 with mark
        {QByteArray("Gr\xFCn"), QStringLiteral("Grün")},                     // Windows-1252
        {QByteArray("\x80 \x9F \xDF"), QStringLiteral("€ Ÿ ß")},             // the 1252 upper block
        {QByteArray("\xFF\xFEG\0r\0\xFC\0n\0", 10), QStringLiteral("Grün")}, // UTF-16LE
        {QByteArray("\xFE\xFF\0G\0r\0\xFC\0n", 10), QStringLiteral("Grün")}, // UTF-16BE
        {QByteArray("\xC3\x28"), QStringLiteral("Ã(")},                      // broken UTF-8 reads as 1252
        {QByteArray("\xED\xA0\x80"), QStringLiteral("í\u00A0\u20AC")}, // an encoded surrogate is not UTF-8
        {QByteArray(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeText(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

TEST(TextFile, LinesRoundTrip) {
    EXPECT_EQ(splitLines(QStringLiteral("a\r\nb\nc\rd\r\n")), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines(QStringLiteral("a\r\n\r\nb")), (QStringList{"a", "", "b"}));
    EXPECT_TRUE(splitLines(QString()).isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Kategorien.dat"));
    const QStringList lines = {"Rot", "Grün", "Ärger €", ""};
    ASSERT_TRUE(writeLines(path, lines).ok());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Rot\r\nGr\xC3\xBCn\r\n\xC3\x84rger \xE2\x82\xAC\r\n\r\n"));
    auto back = readLines(path);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, lines);
    EXPECT_FALSE(readLines(dir.filePath(QStringLiteral("fehlt.dat"))).ok());
}

TEST(TextFile, TextBeginningWithAByteOrderMarkCharacterReadsBackWhole) {
    // Found by fuzzing the day notes: a note whose text begins with U+FEFF (here from a UTF-16 file holding
    // several) lost one such character at every save, because the reader took it for a byte-order mark.
    QFile fixture(QStringLiteral(ZF_TEST_DATA_DIR "/fuzz/notes/leading-feff.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString fromFile = decodeText(fixture.readAll());
    ASSERT_TRUE(fromFile.startsWith(QChar(0xFEFF)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2024-01-02.txt"));
    for (const QString& text :
         {fromFile, QString(QChar(0xFEFF)) + QStringLiteral("Notiz"), QStringLiteral("Notiz")}) {
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(writeTextFile(path, text).ok());
            auto back = readTextFile(path);
            ASSERT_TRUE(back.ok());
            EXPECT_EQ(*back, text) << round;
        }
    }
    // Without such a character the file stays without byte-order mark.
    QFile plain(path);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_EQ(plain.readAll(), QByteArray("Notiz"));
}
