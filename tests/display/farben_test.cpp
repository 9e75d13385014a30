/*
 * Checks how sixteen custom colours are kept in a small ini file: how its text is parsed, how it
 * is written, and when a write is skipped. The file tests work in temporary folders and load
 * before they save, since a save writes only when the text for the slots differs from the text
 * already stored. A save result carries two facts: ok() tells whether it succeeded, and the value
 * inside tells whether the file was written.
 */
#include "display/farben.h"

#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zf;

namespace {

using zf::test::readFile;
using zf::test::writeFile;

// Builds sixteen lines of 17 bytes, CR and LF included, so 272 bytes in all. The "a line missing"
// case relies on that 17 to cut off exactly the ColorP line.
QByteArray allEmpty() {
    QByteArray b;
    for (char c = 'A'; c <= 'P'; ++c) b += QByteArray("Color") + c + "=FFFFFFFF\r\n";
    return b;
}

} // namespace

TEST(Colour, BgrValuesAsQtColours) {
    EXPECT_EQ(toQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(toQColor(0x00FF00), QColor(0, 255, 0));
    EXPECT_EQ(toQColor(0xFF0000), QColor(0, 0, 255));
    // Red sits in the lowest byte: 0x4468FB splits into red FB, green 68 and blue 44.
    EXPECT_EQ(toQColor(0x4468FB), QColor(0xFB, 0x68, 0x44));
    // The top byte 01 is dropped; only the lower three bytes form the colour.
    EXPECT_EQ(toQColor(0x01123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(fromQColor(QColor(0xFB, 0x68, 0x44)), 0x4468FBu);
}

TEST(FarbenIni, MissingFileGivesEmptySlotsAndIsWrittenAtClose) {
    QTemporaryDir dir;
    CustomColors c;
    c.load(dir.path());
    for (const TColor v : c.colors) EXPECT_EQ(v, CustomColors::kEmpty);
    auto written = c.saveIfChanged(dir.path());
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(*written);
    EXPECT_EQ(readFile(farbenIniPath(dir.path())), allEmpty());
    // Nothing changed since: no second write.
    auto again = c.saveIfChanged(dir.path());
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
}

TEST(FarbenIni, RoundTrip) {
    QTemporaryDir dir;
    CustomColors c;
    c.load(dir.path());
    c.colors[0] = 0x4468FB;
    // Small values are padded to six digits, so 1 is written as 000001, while an empty slot takes
    // eight.
    c.colors[5] = 0x000001;
    c.colors[15] = 0xFFFFFF;
    ASSERT_TRUE(c.saveIfChanged(dir.path()).ok());
    const QByteArray text = readFile(farbenIniPath(dir.path()));
    EXPECT_TRUE(text.startsWith("ColorA=4468FB\r\nColorB=FFFFFFFF\r\n"));
    EXPECT_TRUE(text.contains("\r\nColorF=000001\r\n"));
    EXPECT_TRUE(text.endsWith("\r\nColorP=FFFFFF\r\n"));

    CustomColors back;
    back.load(dir.path());
    EXPECT_EQ(back.colors, c.colors);
    // The loaded values produce the same text again, so nothing is written until slot 3 changes
    // below.
    auto w = back.saveIfChanged(dir.path());
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(*w);
    back.colors[3] = 0x123456;
    w = back.saveIfChanged(dir.path());
    ASSERT_TRUE(w.ok());
    EXPECT_TRUE(*w);
    CustomColors third;
    third.load(dir.path());
    EXPECT_EQ(third.colors[3], 0x123456u);
}

TEST(FarbenIni, WritesOnlyWhenTheTextDiffers) {
    struct Case {
        const char* what;
        QByteArray file;
        bool writes;
    };
    QByteArray lf = allEmpty();
    lf.replace("\r\n", "\n");
    // Lower-case digits mean the same value, yet the file is rewritten, because the comparison is
    // on text and not on parsed colours.
    QByteArray lower = allEmpty();
    lower.replace("ColorC=FFFFFFFF", "ColorC=ffffffff");
    QByteArray reordered = allEmpty();
    reordered.replace("ColorA=FFFFFFFF\r\nColorB=FFFFFFFF", "ColorB=FFFFFFFF\r\nColorA=FFFFFFFF");
    const Case cases[] = {
        {"same text", allEmpty(), false},
        {"other line ends, same lines", lf, false},
        {"value in another spelling", lower, true},
        {"lines in another order", reordered, true},
        {"a line missing", allEmpty().left(allEmpty().size() - 17), true},
        {"an extra line", allEmpty() + "Kommentar\r\n", true},
        {"empty file", QByteArray(), true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        writeFile(farbenIniPath(dir.path()), c.file);
        CustomColors colors;
        colors.load(dir.path());
        auto w = colors.saveIfChanged(dir.path());
        ASSERT_TRUE(w.ok()) << c.what;
        EXPECT_EQ(*w, c.writes) << c.what;
        // A skipped write must leave the file byte for byte, so the LF version keeps its line
        // ends. A real write restores the standard text, which also removes the extra "Kommentar"
        // line.
        EXPECT_EQ(readFile(farbenIniPath(dir.path())), c.writes ? allEmpty() : c.file) << c.what;
    }
}

TEST(FarbenIni, ReadsWhatItCanAndLeavesTheRestEmpty) {
    QTemporaryDir dir;
    writeFile(farbenIniPath(dir.path()),
              "ColorA=ff\r\nColorB=0x00ABCDEF\r\nColorC=$0000FF\r\nColorD=zz\r\ncolorE=10\r\nColorQ=123\r\n"
              "Unsinn\r\nColorF=\r\nColorG=1FFFFFFFF\r\n");
    CustomColors c;
    c.load(dir.path());
    EXPECT_EQ(c.colors[0], 0xFFu);
    EXPECT_EQ(c.colors[1], 0xABCDEFu);
    EXPECT_EQ(c.colors[2], 0x0000FFu);
    EXPECT_EQ(c.colors[3], CustomColors::kEmpty);
    // Digits are hexadecimal even without a prefix, so 10 means sixteen, and the key matches
    // although it starts with a small c.
    EXPECT_EQ(c.colors[4], 0x10u);
    EXPECT_EQ(c.colors[5], CustomColors::kEmpty);
    // 1FFFFFFFF needs 33 bits and does not fit a slot.
    EXPECT_EQ(c.colors[6], CustomColors::kEmpty);
    for (int i = 7; i < 16; ++i) EXPECT_EQ(c.colors[static_cast<std::size_t>(i)], CustomColors::kEmpty);

    // A folder in place of the file cannot be read: all slots empty.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkdir("Farben.ini"));
    CustomColors d;
    // A value set beforehand shows that load resets the slots even when reading fails.
    d.colors[0] = 1;
    d.load(other.path());
    EXPECT_EQ(d.colors[0], CustomColors::kEmpty);
}

TEST(FarbenIni, AFailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    writeFile(farbenIniPath(dir.path()), allEmpty());
    CustomColors c;
    c.load(dir.path());
    c.colors[0] = 0x123456;
    WriteOptions failing;
    // The new text would be 270 bytes long, so stopping after 10 breaks off the write midway.
    failing.failAfterBytes = 10;
    auto w = c.saveIfChanged(dir.path(), failing);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(readFile(farbenIniPath(dir.path())), allEmpty());
    // Still changed, so the next close tries again.
    auto retry = c.saveIfChanged(dir.path());
    ASSERT_TRUE(retry.ok());
    EXPECT_TRUE(*retry);
}
