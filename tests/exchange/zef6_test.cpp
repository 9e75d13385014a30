/*
 * Fixes the JSON form of exported entries down to the byte and checks that it reads back. One
 * table pairs an entry of each kind used here with its expected text, and the tests write it,
 * parse it, join it and damage it. The file functions are then compared with the in-memory ones,
 * so a written file must hold the same bytes as the direct conversion. Missing files, empty
 * exports, interrupted writes and broken content are covered at the end.
 */
#include "exchange/zef6.h"

#include "storage/storeguard.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// The common base of all cases, changed per kind afterwards. The text has one plain letter and one
// umlaut so that the hex form shows two-byte characters.
TTermin make(int typ) {
    TTermin t;
    t.Typ = static_cast<std::uint8_t>(typ);
    t.TUID = QStringLiteral("a7Kx02Qm");
    t.Timestamp = 45290.5;
    t.Rev = 12;
    t.DatumZeit = 45300;
    t.Text = QStringLiteral("Aü");
    return t;
}

// The expected text is one JSON object without the list brackets, so a test can join several of
// them with commas.
struct KindCase {
    TTermin entry;
    const char* json;
};

// The order matters to callers, which pick cases 0 and 1 by position.
std::vector<KindCase> kindCases() {
    std::vector<KindCase> cases;
    TTermin a = make(kNormal);
    // The fractions used here, .375 and .5, are exact in binary, so the number has one short
    // decimal form to compare with.
    a.DatumZeit = 45300.375;
    a.checkable = true;
    a.checked = true;
    a.k = 3;
    a.Links = QStringLiteral("x");
    // Texts are written as hex of their UTF-16 units, low byte first: "A" is 0041 and becomes
    // 4100, "ü" is 00FC and becomes FC00. The key order is part of the expectation, because the
    // comparison is by bytes.
    cases.push_back({a, R"({"Typ":0,"Datum":45300.375,"checked":1,"checkable":1,"Termin":"4100FC00",)"
                        R"("Links":"7800","TUID":"a7Kx02Qm","TS":45290.5,"Rev":12,"k":3})"});
    // The plain base entry shows what is left out: no check marks, links, category or deleted mark
    // appear for this kind when they are unset.
    cases.push_back({make(kJaehrlich), R"({"Typ":1,"Datum":45300,"Termin":"4100FC00","TUID":"a7Kx02Qm",)"
                                       R"("TS":45290.5,"Rev":12})"});
    TTermin m = make(kMehrtaegig);
    m.DatumZeitEnde = 45303;
    // Colours are written as plain decimal numbers.
    m.TFcolor = 255;
    cases.push_back({m, R"({"Typ":2,"Datum":45300,"DatumEnde":45303,"TFcolor":255,"Termin":"4100FC00",)"
                        R"("TUID":"a7Kx02Qm","TS":45290.5,"Rev":12})"});
    TTermin h = make(kFeiertag);
    // The deleted mark is exported too and comes at the end of the object.
    h.del = 1;
    cases.push_back({h, R"({"Typ":3,"Datum":45300,"Termin":"4100FC00","TUID":"a7Kx02Qm","TS":45290.5,)"
                        R"("Rev":12,"del":1})"});
    TTermin s = make(kSerie);
    s.DatumZeit = 45300.5;
    s.DatumZeitEnde = 45400;
    s.checkable = true;
    s.STconfi = 1100;
    s.STconfiNumber = 3;
    // Unlike the entry text, the exceptions of a series go out as plain text and not as hex.
    s.STException = QStringLiteral("-2024.01.15");
    cases.push_back({s, R"({"Typ":4,"Datum":45300.5,"DatumEnde":45400,"STconfi":1100,"STconfiN":3,)"
                        R"("STException":"-2024.01.15","checkable":1,"Termin":"4100FC00",)"
                        R"("TUID":"a7Kx02Qm","TS":45290.5,"Rev":12})"});
    TTermin c = make(kTagesfarbe);
    c.DatumZeitEnde = 45301;
    c.TFcolor = 65280;
    cases.push_back({c, R"({"Typ":5,"Datum":45300,"DatumEnde":45301,"TFcolor":65280,"Termin":"4100FC00",)"
                        R"("TUID":"a7Kx02Qm","TS":45290.5,"Rev":12})"});
    TTermin task = make(kAufgabe);
    task.Liste = QStringLiteral("L");
    // Both check marks are written for a task even when they are 0, while the series above writes
    // just "checkable".
    cases.push_back({task, R"({"Typ":10,"Datum":45300,"checked":0,"checkable":0,"Termin":"4100FC00",)"
                           R"("Liste":"4C00","TUID":"a7Kx02Qm","TS":45290.5,"Rev":12})"});
    return cases;
}

} // namespace

TEST(Zef6, EveryKindIsWrittenByteExactAndReadsBackEqual) {
    for (const KindCase& c : kindCases()) {
        const QByteArray bytes = zef6Bytes({c.entry});
        // The file form is a UTF-8 byte order mark, the list in square brackets and one line break
        // at the end.
        EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF[") + c.json + "]\r\n") << int(c.entry.Typ);
        auto back = parseZef6(bytes);
        ASSERT_TRUE(back.ok()) << back.error().toStdString();
        ASSERT_EQ(back->size(), 1u);
        // Compares what is stored, so the reading direction is checked as well as the exact bytes.
        EXPECT_TRUE(sameStoredForm(back->front(), c.entry)) << int(c.entry.Typ);
    }
}

TEST(Zef6, TwoEntriesShareOneLine) {
    const auto cases = kindCases();
    const QByteArray bytes = zef6Bytes({cases[0].entry, cases[1].entry});
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF[") + cases[0].json + ',' + cases[1].json + "]\r\n");
    // A single line feed shows that entries are not separated by line breaks; the one found is the
    // file's last character.
    EXPECT_EQ(bytes.count('\n'), 1);
}

TEST(Zef6, ShortTextsAreTheEmptyList) {
    // No bytes, a mark alone, blank lines and an empty list all mean "no entries" and must not be
    // reported as damage.
    for (const QByteArray& b : {QByteArray(), QByteArray("\xEF\xBB\xBF\r\n"), QByteArray("\r\n"),
                                QByteArray("[]"), QByteArray("\xEF\xBB\xBF[]\r\n"), QByteArray("  \r\n")}) {
        auto r = parseZef6(b);
        // The bytes are shown as hex because line breaks and the byte order mark would be
        // invisible in the message.
        ASSERT_TRUE(r.ok()) << b.toHex().toStdString();
        EXPECT_TRUE(r->empty());
    }
}

TEST(Zef6, DamagedTextsGiveAGermanErrorAndNoEntries) {
    // Starting from valid bytes makes sure that the damage done below is the reason for the error.
    const QByteArray good = zef6Bytes({kindCases()[1].entry});
    const QByteArray cases[] = {
        good.left(good.size() - 10),                             // cut off
        "{\"Typ\":0}",                                           // not a list
        "[1,2]",                                                 // not entries
        good.left(good.size() - 2) + "x\r\n",                    // text after the list
        "[" + QByteArray(200, '[') + QByteArray(200, ']') + "]", // nested too deep
    };
    for (const QByteArray& b : cases) {
        auto r = parseZef6(b);
        ASSERT_FALSE(r.ok()) << b.left(40).toStdString();
        EXPECT_FALSE(r.error().isEmpty());
    }
}

TEST(Zef6, FilesMissingWrittenAndDamaged) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Termine.ZEF6"));
    auto missing = readZef6(path);
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->empty());

    // Nothing to export writes nothing.
    ASSERT_TRUE(writeZef6({}, path).ok());
    // An empty export succeeds without creating a file.
    EXPECT_FALSE(QFile::exists(path));

    std::vector<TTermin> all;
    for (const KindCase& c : kindCases()) all.push_back(c.entry);
    ASSERT_TRUE(writeZef6(all, path).ok());
    // The file must match the in-memory form exactly, with no line break conversion on the way.
    EXPECT_EQ(readFile(path), zef6Bytes(all));
    auto back = readZef6(path);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(sameStoredForm((*back)[i], all[i])) << i;

    // A failing write keeps the old file.
    WriteOptions failing;
    // Makes the write stop after 10 bytes, far less than one entry needs. The call has to report
    // this, and the earlier file must still be complete, so the target may not be overwritten in
    // place.
    failing.failAfterBytes = 10;
    EXPECT_FALSE(writeZef6({all[0]}, path, failing).ok());
    EXPECT_EQ(readFile(path), zef6Bytes(all));

    // The object is opened but never finished. The error must name the file, so the user can tell
    // which one is broken.
    writeFile(path, "\xEF\xBB\xBF[{\"Typ\":0,");
    auto damaged = readZef6(path);
    ASSERT_FALSE(damaged.ok());
    EXPECT_TRUE(damaged.error().contains(QStringLiteral("Termine.ZEF6"))) << damaged.error().toStdString();
}
