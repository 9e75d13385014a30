#include "storage/atomicfile.h"
#include "storage/hextext.h"
#include "storage/json.h"
#include "storage/store.h"
#include "storage/storeguard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

TTermin base(int typ) {
    TTermin t;
    t.Typ = static_cast<std::uint8_t>(typ);
    t.TUID = QStringLiteral("a7Kx02Qm");
    t.Timestamp = 45290.3791210532;
    return t;
}

Result<ParsedStore> parse(const QByteArray& b) { return parseStore(b); }

} // namespace

TEST(HexText, Encoding) {
    EXPECT_EQ(StrToHexString(QStringLiteral("A")), QStringLiteral("4100"));
    EXPECT_EQ(StrToHexString(QStringLiteral("ü")), QStringLiteral("FC00"));
    EXPECT_EQ(StrToHexString(QStringLiteral("\r\n")), QStringLiteral("0D000A00"));
    EXPECT_EQ(StrToHexString(QString(QChar(0x20AC))), QStringLiteral("AC20"));
    EXPECT_EQ(StrToHexString(QString()), QString());
}

TEST(HexText, Decoding) {
    struct Case {
        const char* hex;
        QString text;
    } cases[] = {
        {"", QString()},
        {"4100", QStringLiteral("A")},
        {"fc00", QStringLiteral("ü")},
        {"410", QString(QChar(0x1004))},                     // odd: "0410" -> low 04, high 10
        {"4100420", QString(QChar(0x1004)) + QChar(0x2004)}, // "04100420"
        {"41004", QString(QChar(0x1004))},                   // "041004": one group, two digits left over
        {"410042", QStringLiteral("A")},
    };
    for (const auto& c : cases) EXPECT_EQ(HexStringToStr(QString::fromLatin1(c.hex)), c.text) << c.hex;
    // Every code unit survives, lone surrogates included.
    QString all;
    for (int u = 0; u < 0x10000; u += 37) all.append(QChar(static_cast<char16_t>(u)));
    EXPECT_EQ(HexStringToStr(StrToHexString(all)), all);
}

TEST(HexText, DecodingStopsAtTheFirstPairThatIsNotHex) {
    struct Case {
        const char* hex;
        QString text;
    } cases[] = {
        {"41004200", QStringLiteral("AB")},
        {"4100Z200", QStringLiteral("A") + QChar(0)},  // bad low pair: the unit and all after are 0
        {"Z1004200", QString(2, QChar(0))},            // the later valid digits are not read
        {"41Z04200", QString(QChar(0x41)) + QChar(0)}, // the low byte before the bad pair stays
        {"4100 2004300", QStringLiteral("A") + QChar(0) + QChar(0)}, // a space is not a digit
        {"4100-1004300", QStringLiteral("A") + QChar(0) + QChar(0)}, // nor is a sign
        {"Z10", QString(QChar(0))},                                  // odd: "0Z10", the first pair is bad
        {"41004G0", QString(QChar(0x1004)) + QChar(0x04)},           // odd: "041004G0", the high pair is bad
        {"41004Z", QStringLiteral("A")}, // the bad digit is in the ignored short tail
        {"4100g200", QStringLiteral("A") + QChar(0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexStringToStr(QString::fromLatin1(c.hex)), c.text) << c.hex;
        EXPECT_EQ(HexStringToStr(std::string_view(c.hex)), c.text) << c.hex;
    }
    // A non-Latin-1 character is no digit either.
    EXPECT_EQ(HexStringToStr(QStringLiteral("4100ü200")), QStringLiteral("A") + QChar(0));
}

TEST(Numbers, FormatLikeTheStore) {
    // The time of 14:30 written with 15 significant digits (the whole table is jsontext's).
    EXPECT_EQ(formatNumber(toDouble(QDate(2024, 1, 2), 14, 30)), QStringLiteral("45293.6041666667"));
}

TEST(StoreJson, TheExampleAppointmentByteForByte) {
    TTermin t = base(kNormal);
    t.DatumZeit = toDouble(QDate(2024, 1, 2), 14, 30);
    t.Text = QStringLiteral("Zahnarzt");
    EXPECT_EQ(
        TerminToJSONString(t),
        QStringLiteral(
            R"({"Typ":0,"Datum":45293.6041666667,"checked":0,"checkable":0,)"
            R"("Termin":"5A00610068006E00610072007A007400","TUID":"a7Kx02Qm","TS":45290.3791210532,"Rev":0})"));
}

TEST(StoreJson, KeysPerKind) {
    TTermin series = base(kSerie);
    series.DatumZeit = 45293.25;
    series.DatumZeitEnde = 45300.7;
    series.STconfi = 1100;
    series.STconfiNumber = 3;
    series.STException = QStringLiteral("-2024.03.05\"\\ä");
    series.checkable = true;
    series.checked = true; // not written for series
    series.Rev = 5;
    series.k = 2;
    series.del = 1;
    EXPECT_EQ(
        TerminToJSONString(series),
        QStringLiteral(R"({"Typ":4,"Datum":45293.25,"DatumEnde":45300,"STconfi":1100,"STconfiN":3,)"
                       R"("STException":"-2024.03.05\"\\ä","checkable":1,"Termin":"","TUID":"a7Kx02Qm",)"
                       R"("TS":45290.3791210532,"Rev":5,"del":1,"k":2})"));

    TTermin span = base(kMehrtaegig);
    span.DatumZeit = 45293;
    span.DatumZeitEnde = 45295;
    span.TFcolor = 255;
    span.Links = QStringLiteral("a");
    EXPECT_EQ(
        TerminToJSONString(span),
        QStringLiteral(R"({"Typ":2,"Datum":45293,"DatumEnde":45295,"TFcolor":255,"Termin":"","Links":"6100",)"
                       R"("TUID":"a7Kx02Qm","TS":45290.3791210532,"Rev":0})"));

    TTermin task = base(kAufgabe);
    task.Liste = QStringLiteral("Einkaufsliste");
    task.checkable = true;
    const QString json = TerminToJSONString(task);
    EXPECT_TRUE(json.contains(QStringLiteral(R"("checked":0,"checkable":1,"Termin":"","Liste":"45006900)")))
        << json.toStdString();

    TTermin yearly = base(kJaehrlich);
    yearly.DatumZeit = 18386;
    yearly.checked = yearly.checkable = true;
    EXPECT_EQ(TerminToJSONString(yearly),
              QStringLiteral(
                  R"({"Typ":1,"Datum":18386,"Termin":"","TUID":"a7Kx02Qm","TS":45290.3791210532,"Rev":0})"));
}

TEST(StoreJson, EncipheredVariantSealsTheThreeTexts) {
    TTermin t = base(kAufgabe);
    t.Text = QStringLiteral("A");
    t.Links = QStringLiteral("B");
    t.Liste = QStringLiteral("C");
    const TextSealer seal = [](const QString& s) { return QStringLiteral("x") + s; };
    const QString json = TerminToJSONString(t, true, seal);
    EXPECT_TRUE(json.contains(QStringLiteral(R"("Termin":"78004100","Links":"78004200","Liste":"78004300")")))
        << json.toStdString();
    EXPECT_TRUE(TerminToJSONString(t, false, seal).contains(QStringLiteral(R"("Termin":"4100")")));
}

TEST(StoreJson, RoundTripKeepsEveryStoredField) {
    TerminListe list;
    auto add = [&](TTermin t) { list.push_back(std::make_unique<TTermin>(std::move(t))); };
    TTermin a = base(kNormal);
    a.DatumZeit = 45293.6041666667;
    a.Text = QStringLiteral("Er sagte \"Hallo\"\\\r\nzweite Zeile ünd 😀") + QChar(0xD800);
    a.checked = a.checkable = true;
    a.k = 4;
    a.Links = QStringLiteral("https://example.org/?a=1&b=\"2\"");
    add(a);
    TTermin s = base(kSerie);
    s.STException = QStringLiteral("-2024.03.05+2024.03.06\"");
    s.STconfi = 2700;
    s.STconfiNumber = 2;
    s.DatumZeitEnde = 45400;
    s.checkable = true;
    add(s);
    TTermin d = base(kNormal);
    d.del = 1;
    add(d);
    TTermin odd = base(7);
    odd.DatumZeit = 45000.5;
    odd.Text = QStringLiteral("unbekannt");
    add(odd);
    TTermin task = base(kAufgabe);
    task.Liste = QStringLiteral("Einkaufsliste");
    add(task);
    TTermin normalWithList = base(kNormal);
    normalWithList.Liste = QStringLiteral("Einkaufsliste"); // written, but read for tasks only
    add(normalWithList);

    const QByteArray bytes = storeFileBytes(list);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF[{"));
    EXPECT_TRUE(bytes.endsWith("}]\r\n"));
    EXPECT_FALSE(bytes.contains(' '));
    auto back = parse(bytes);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    ASSERT_EQ(back->termine.size(), list.size());
    const TTermin& r = *back->termine[0];
    EXPECT_EQ(r.Text, a.Text);
    EXPECT_EQ(r.Links, a.Links);
    EXPECT_TRUE(r.checked && r.checkable);
    EXPECT_EQ(r.k, 4);
    EXPECT_EQ(r.TUID, a.TUID);
    EXPECT_EQ(back->termine[1]->STException, s.STException);
    EXPECT_EQ(back->termine[1]->STconfi, 2700);
    EXPECT_EQ(back->termine[2]->del, 1);
    EXPECT_EQ(back->termine[3]->Typ, 7);
    EXPECT_EQ(back->termine[4]->Liste, QStringLiteral("Einkaufsliste"));
    EXPECT_TRUE(back->termine[5]->Liste.isEmpty());
    // Written by the program, read and written again: the same bytes, except the list key the reader drops.
    list.pop_back();
    back->termine.pop_back();
    EXPECT_EQ(storeFileBytes(back->termine), storeFileBytes(list));
}

TEST(StoreJson, DatesBeyondTheCalendarAreWrittenBackUnchanged) {
    // A store as the program writes it, with day numbers no calendar has.
    const QByteArray text =
        "\xEF\xBB\xBF["
        R"({"Typ":0,"Datum":1E308,"checked":0,"checkable":0,"Termin":"4100","TUID":"a","TS":-1E15,"Rev":0},)"
        R"({"Typ":2,"Datum":-1E15,"DatumEnde":1000000000000000,"TFcolor":0,"Termin":"4200","TUID":"b","TS":0,"Rev":0},)"
        R"({"Typ":5,"Datum":-1E308,"DatumEnde":1E300,"TFcolor":0,"Termin":"4300","TUID":"c","TS":0,"Rev":0},)"
        R"({"Typ":4,"Datum":45293,"DatumEnde":-1E20,"STconfi":0,"STconfiN":1,"STException":"","checkable":1,"Termin":"4400","TUID":"d","TS":0,"Rev":0}])"
        "\r\n";
    auto parsed = parseStore(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
    EXPECT_EQ(storeFileBytes(parsed->termine), text);
}

TEST(StoreJson, FillTerminCoercesTypes) {
    auto one = [](const char* json) {
        auto r = parse(QByteArray(json));
        EXPECT_TRUE(r.ok()) << json;
        return r.ok() && !r->termine.empty() ? *r->termine[0] : TTermin();
    };
    const TTermin a = one(
        R"([{"Typ":"0","Datum":"45293.5","checked":true,"checkable":"1","Termin":4100,"TUID":"abcdefghijkl","Rev":"12","k":2.7}])");
    EXPECT_EQ(a.Typ, 0);
    EXPECT_DOUBLE_EQ(a.DatumZeit, 45293.5);
    EXPECT_TRUE(a.checked);
    EXPECT_TRUE(a.checkable);
    EXPECT_EQ(a.Text, QStringLiteral("A"));
    EXPECT_EQ(a.TUID, QStringLiteral("abcdefgh"));
    EXPECT_EQ(a.Rev, 12);
    EXPECT_EQ(a.k, 2);
    const TTermin b = one(R"([{"Typ":2,"Datum":45293,"DatumEnde":45295.75,"Termin":null,"X":[1,{"y":2}]}])");
    EXPECT_DOUBLE_EQ(b.DatumZeitEnde, 45295);
    EXPECT_TRUE(b.TUID.isEmpty()); // an absent key replaces the fresh identifier
    EXPECT_TRUE(b.Text.isEmpty());
    EXPECT_EQ(b.Timestamp, 0);
    const TTermin c = one(R"([{"Typ":3,"checked":1,"checkable":1,"Datum":"abc"}])");
    EXPECT_FALSE(c.checked); // only appointments and tasks have the boxes
    EXPECT_FALSE(c.checkable);
    EXPECT_EQ(c.DatumZeit, 0);
}

TEST(StoreJson, AcceptedTexts) {
    struct Case {
        const char* text;
        std::size_t entries;
        int maxRev;
    } cases[] = {
        {"[]", 0, 0},
        {"\xEF\xBB\xBF[]\r\n", 0, 0},
        {"", 0, 0},
        {"\xEF\xBB\xBF", 0, 0},
        {" \r\n ", 0, 0},
        {"\n[\n {\"Typ\" : 0, \"Rev\": 812} ,\r\n {\"Rev\":3}\n]\n", 2, 812},
        {"[{\"Rev\":4}] \t\r\n \r\n", 1, 4}, // blanks after the list
        {"[{\"Termin\":\"]\\\"[\",\"Rev\":1}]", 1, 1},
        // Valid JSON in keys the reader does not use is no damage.
        {"[{\"Rev\":2,\"X\":[-0,1E5,1.5e-3,-2.5E+2,true,false,null,\"\\u00e4\\ud83d\\ude00\\/"
         "\\b\\f\\n\\r\\t\"],\"Y\":{}}]",
         1, 2},
    };
    for (const auto& c : cases) {
        auto r = parse(QByteArray(c.text));
        ASSERT_TRUE(r.ok()) << c.text << ": " << r.error().toStdString();
        EXPECT_EQ(r->termine.size(), c.entries) << c.text;
        EXPECT_EQ(r->maxRev, c.maxRev) << c.text;
    }
}

TEST(StoreJson, RejectedTexts) {
    const char* cases[] = {
        "[{\"Typ\":0,\"Datum\":45293", // cut off
        "[",                           // cut off, shorter than three characters
        "x",                           // not JSON
        "ab",                          // two characters, not blank
        "{\"Typ\":0}",                 // an object, not a list
        "42",                          // a number
        "[1,2]",                       // elements that are not entries
        "[{\"Termin\":\"\xFF\xFE\"}]", // not UTF-8
        "[{\"Typ\":0,}]",              // broken syntax
        "\xEF\xBB\xBF\xEF\xBB\xBF[]",  // two byte-order marks
        " \xEF\xBB\xBF[]",             // the mark after a blank
    };
    for (const char* c : cases) {
        auto r = parse(QByteArray(c));
        EXPECT_FALSE(r.ok()) << c;
        if (!r.ok()) {
            EXPECT_FALSE(r.error().isEmpty());
        }
    }
}

// Text after the list made the old reader keep the first value only, and the next save dropped the rest.
TEST(StoreJson, TextAfterTheListIsDamage) {
    const char* cases[] = {
        "[{\"Rev\":1}]]",             // one stray "]"
        "[{\"Rev\":1}],{\"Rev\":2}]", // a stray "]" after the first entry
        "[{\"Rev\":1}][{\"Rev\":2}]", // two lists run together
        "[{\"Rev\":4}] and then some garbage {",
        "[{\"Termin\":\"]\\\"[\",\"Rev\":1}]x",
        "\xEF\xBB\xBF[]\r\n\x1A", // an end-of-file mark
        "[]\f",                   // form feed is not a JSON blank
        "[]\v",
    };
    for (const char* c : cases) {
        auto r = parse(QByteArray(c));
        ASSERT_FALSE(r.ok()) << c;
        EXPECT_TRUE(r.error().contains(QStringLiteral("weiterer Text")))
            << c << ": " << r.error().toStdString();
    }
    // A NUL after the list counts as well (length given, not the C string).
    EXPECT_FALSE(parse(QByteArray("[]\0", 3)).ok());
}

// Tokens that are not JSON anywhere make the whole store damaged, also as values of keys nobody reads.
TEST(StoreJson, TokensThatAreNotJsonAreDamage) {
    const char* tokens[] = {
        "NaN",
        "Infinity",
        "-Infinity",
        "0x10",
        "1e",
        "1e+",
        "01",
        "-01",
        "+1",
        ".5",
        "1.",
        "-",
        "--1",
        "1e400",
        "123456789012345678901234567890", // beyond 64 bits: numbers are read as 64-bit integers or doubles
        "tru",
        "nul",
        "fals",
        "True",
        "NULL",
        "undefined",
        "'text'",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\x41\"",
        "\"\\a\"",
        "\"\\U0041\"",
        "\"\\",
        "\"\\uD800\"",
        "\"\\uDC00\"",
        "\"\\uDC00\\uD800\"",
        "\"\\uD83Dx\"", // lone or reversed surrogates
        "\"\xFF\"",
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "\"\xC0\xAF\"",
        "\"\xF4\x90\x80\x80\"", // not UTF-8
        "\"a\tb\"",
        "\"a\nb\"",
        "\"a\rb\"",
        "\"\x01\"",
        "\"\x1F\"", // control characters inside a text
        "[1,]",
        "{\"a\":1,}",
        "{a:1}",
        "[1 2]",
        "/* note */ 1",
    };
    for (const char* token : tokens) {
        for (const char* key : {"X", "Termin", "Rev"}) {
            const QByteArray text =
                QByteArray("[{\"Typ\":0,\"Rev\":3},{\"Typ\":0,\"") + key + "\":" + token + ",\"Rev\":1}]";
            auto r = parse(text);
            EXPECT_FALSE(r.ok()) << text.constData();
        }
    }
    // A control character in a key counts as well.
    EXPECT_FALSE(parse(QByteArray("[{\"R\tev\":1}]")).ok());
}

TEST(StoreJson, NestingIsCapped) {
    // The list and an entry are two levels; entries are flat, so deeper values can only be foreign.
    auto nested = [](std::size_t levels) {
        const int inner = static_cast<int>(levels) - 2;
        return QByteArray("[{\"X\":") + QByteArray(inner, '[') + QByteArray(inner, ']') + "}]";
    };
    EXPECT_TRUE(parse(nested(kStoreMaxDepth)).ok());
    auto deep = parse(nested(kStoreMaxDepth + 1));
    ASSERT_FALSE(deep.ok());
    EXPECT_TRUE(deep.error().contains(QStringLiteral("verschachtelt"))) << deep.error().toStdString();
    EXPECT_FALSE(parse(nested(100000)).ok());
}

TEST(StoreJson, SizeIsCapped) {
    // Blanks only would be the empty store; over the cap the size alone decides.
    auto r = parse(QByteArray(kStoreMaxBytes + 1, ' '));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("MB"))) << r.error().toStdString();
}

// Every text the store writes must read back: the writer escapes what the reader refuses raw.
TEST(StoreJson, EveryCharacterRoundTrips) {
    QString plain; // what a JSON string in UTF-8 can carry
    for (char16_t c = 0; c < 0x20; ++c) plain.append(QChar(c));
    plain += QStringLiteral("\"\\/\x7F ü€") + QChar(0xFFFD) + QChar(0xFEFF) + QChar(0xFFFF);
    plain += QString::fromUcs4(U"\U0001F600\U00010000\U0010FFFF"); // surrogate pairs
    // Lone surrogates: the hex texts carry UTF-16 code units and keep them; STException and TUID are UTF-8 in
    // the file, which has no form for them, so each becomes U+FFFD.
    static constexpr char16_t kLone[] = {0xD800, u'a', 0xDC00, 0xDBFF, 0xDFFF, 0xDC00, 0xD800};
    const QString lone = QString::fromUtf16(kLone, std::size(kLone));
    const QString loneAsRead = QString(QChar(0xFFFD)) + u'a' + QChar(0xFFFD) +
                               QString::fromUcs4(U"\U0010FFFF") + QChar(0xFFFD) + QChar(0xFFFD);
    const QString highAtEnd = QStringLiteral("x") + QChar(0xD83D);

    TerminListe list;
    auto add = [&](int typ, const QString& text) {
        auto t = std::make_unique<TTermin>(base(typ));
        t->Text = text;
        t->Links = text;
        t->Liste = text;
        t->STException = text;
        list.push_back(std::move(t));
    };
    add(kSerie, plain);
    add(kAufgabe, plain);
    add(kSerie, lone);
    add(kAufgabe, lone);
    add(kSerie, highAtEnd);
    // Identifiers of up to eight code units, one character each in the middle.
    QStringList tuids;
    for (char16_t c = 0; c < 0x20; ++c) tuids << QStringLiteral("ab") + QChar(c) + QStringLiteral("cd");
    tuids << QStringLiteral("\"\\\x7F\"") << QString::fromUcs4(U"a\U0001F600b")
          << QStringLiteral("ab") + QChar(0xDC00);
    for (const QString& id : std::as_const(tuids)) {
        auto t = std::make_unique<TTermin>(base(kNormal));
        t->TUID = id;
        list.push_back(std::move(t));
    }

    const QByteArray bytes = storeFileBytes(list);
    // Nothing below U+0020 is written raw, but the final line end.
    for (qsizetype i = 0; i < bytes.size() - 2; ++i)
        ASSERT_GE(static_cast<unsigned char>(bytes[i]), 0x20u) << "raw control character at byte " << i;
    EXPECT_TRUE(bytes.contains(R"("STException":"\u0000\u0001)")) << bytes.left(200).constData();
    EXPECT_TRUE(bytes.contains(R"(\u001F\"\\/)"));
    EXPECT_TRUE(bytes.contains("\"TUID\":\"ab\\u0009cd\""));

    auto back = parse(bytes);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    ASSERT_EQ(back->termine.size(), list.size());
    auto expectEntry = [&](std::size_t i, const QString& hexText, const QString& exception) {
        const TTermin& r = *back->termine[i];
        EXPECT_EQ(r.Text, hexText) << i;
        EXPECT_EQ(r.Links, hexText) << i;
        if (r.Typ == kAufgabe) {
            EXPECT_EQ(r.Liste, hexText) << i;
        } else {
            EXPECT_EQ(r.STException, exception) << i;
        }
    };
    expectEntry(0, plain, plain);
    expectEntry(1, plain, plain);
    expectEntry(2, lone, loneAsRead);
    expectEntry(3, lone, loneAsRead);
    expectEntry(4, highAtEnd, QStringLiteral("x") + QChar(0xFFFD));
    for (qsizetype k = 0; k < tuids.size(); ++k) {
        QString expected = tuids[k];
        if (expected.endsWith(QChar(0xDC00))) expected.back() = QChar(0xFFFD);
        EXPECT_EQ(back->termine[static_cast<std::size_t>(5 + k)]->TUID, expected) << k;
    }
    // Once read, the store is stable: written again and read, it gives the same bytes.
    const QByteArray again = storeFileBytes(back->termine);
    auto backAgain = parse(again);
    ASSERT_TRUE(backAgain.ok());
    EXPECT_EQ(storeFileBytes(backAgain->termine), again);
}

class StoreFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Kalender kal;
    QString path() const { return dir.filePath(QStringLiteral("termine.dat")); }
};

TEST_F(StoreFiles, MissingFileGivesAnEmptyCalendarAndSaveCreatesIt) {
    TerminStore store(dir.path());
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    EXPECT_EQ(kal.count(), 0);
    EXPECT_EQ(store.localRevision(), 0);
    ASSERT_TRUE(store.TermineSpeichern(kal).ok());
    EXPECT_EQ(readFile(path()), QByteArray("\xEF\xBB\xBF[]\r\n"));
}

TEST_F(StoreFiles, LoadSetsRevisionMarkAndNewDayIndex) {
    writeFile(path(),
              R"([{"Typ":0,"Datum":45293,"Rev":812,"TUID":"a"},{"Typ":0,"Datum":45293,"Rev":7,"TUID":"b"}])");
    TerminStore store(dir.path());
    kal.getDay(45293);
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    EXPECT_EQ(store.localRevision(), 812);
    EXPECT_EQ(kal.dayIndex().Count(), 0);
    EXPECT_EQ(kal.getDay(45293)->termine.size(), 2u);
}

TEST_F(StoreFiles, ResetSyncInformationClearsRevisionsAndSaves) {
    writeFile(path(),
              R"([{"Typ":0,"Datum":45293,"Rev":812,"TUID":"a","TS":45000},{"Typ":1,"Rev":7,"TUID":"b"}])");
    TerminStore store(dir.path());
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    ASSERT_TRUE(store.resetSyncInformation(kal).ok());
    EXPECT_EQ(store.localRevision(), 0);
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    EXPECT_EQ(store.localRevision(), 0);
    EXPECT_EQ(kal.at(0).Rev, 0);
    EXPECT_EQ(kal.at(0).Timestamp, 45000); // not a local change of the entry
}

TEST_F(StoreFiles, UnreadableFileIsReportedAndNeverOverwritten) {
    const QByteArray damaged = "\xEF\xBB\xBF[{\"Typ\":0,\"Datum\":45293,\"Termin\":\"4100\",\"TUID\":\"abc";
    writeFile(path(), damaged);
    TerminStore store(dir.path());
    const Status st = store.TermineLaden(kal);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("termine.dat")));
    EXPECT_TRUE(store.isBlocked());
    EXPECT_EQ(kal.count(), 0);
    kal.append(kal.newTermin());
    const Status save = store.TermineSpeichern(kal);
    EXPECT_FALSE(save.ok());
    EXPECT_EQ(readFile(path()), damaged);
    // Set aside, the damaged file is kept under a new name and saving works again.
    auto aside = store.setAsideUnreadable();
    ASSERT_TRUE(aside.ok());
    EXPECT_EQ(readFile(*aside), damaged);
    EXPECT_TRUE(store.TermineSpeichern(kal).ok());
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    EXPECT_EQ(kal.count(), 1);
}

TEST_F(StoreFiles, StrayTextOrForeignTokensBlockSaving) {
    const QByteArray entries = storeFileBytes([&] {
        TerminListe l;
        for (int i = 0; i < 3; ++i) l.push_back(std::make_unique<TTermin>(kal.newTermin()));
        return l;
    }());
    const QByteArray firstEnd = "}";
    const qsizetype cut = entries.indexOf(firstEnd) + 1;
    const QByteArray damaged[] = {
        entries.left(cut) + "]" + entries.mid(cut),              // a stray "]" after the first entry
        entries.left(cut) + ",\"X\":NaN" + entries.mid(cut - 1), // not JSON, in a key nobody reads
    };
    for (const QByteArray& bytes : damaged) {
        writeFile(path(), bytes);
        TerminStore store(dir.path());
        ASSERT_FALSE(store.TermineLaden(kal).ok()) << bytes.constData();
        EXPECT_TRUE(store.isBlocked());
        EXPECT_EQ(kal.count(), 0);
        kal.append(kal.newTermin());
        EXPECT_FALSE(store.TermineSpeichern(kal).ok());
        EXPECT_EQ(readFile(path()), bytes);
    }
}

TEST_F(StoreFiles, OversizedFileIsRefusedUnread) {
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write("[]"));
        ASSERT_TRUE(f.resize(kStoreMaxBytes + 1)); // sparse: no disk space, and nothing may read it in full
    }
    TerminStore store(dir.path());
    const Status st = store.TermineLaden(kal);
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("256 MB"))) << st.error().toStdString();
    EXPECT_TRUE(store.isBlocked());
}

TEST_F(StoreFiles, FailedWriteKeepsTheOldStore) {
    TerminStore store(dir.path());
    for (int i = 0; i < 50; ++i) kal.append(kal.newTermin());
    ASSERT_TRUE(store.TermineSpeichern(kal).ok());
    const QByteArray before = readFile(path());
    kal.append(kal.newTermin());
    for (qint64 failAt : {qint64(0), qint64(1), qint64(100), before.size() - 1}) {
        WriteOptions opt;
        opt.failAfterBytes = failAt;
        const Status st = store.TermineSpeichern(kal, opt);
        EXPECT_FALSE(st.ok()) << failAt;
        EXPECT_EQ(readFile(path()), before) << failAt;
    }
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("termine.dat")});
}

TEST_F(StoreFiles, MoreThan30001EntriesAreKept) {
    TerminListe list;
    for (int i = 0; i < 30050; ++i) {
        auto t = std::make_unique<TTermin>(kal.newTermin());
        t->DatumZeit = 45000 + i % 400;
        list.push_back(std::move(t));
    }
    writeFile(path(), storeFileBytes(list));
    TerminStore store(dir.path());
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    EXPECT_EQ(kal.count(), 30050);
}

TEST(AtomicFile, UnwritableFolderIsReported) {
    const Status st = writeFileAtomic(QStringLiteral("/nonexistent-folder/x/termine.dat"), "[]");
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("termine.dat")));
}

// A reader that takes some entries gets them as loading gives them, with their places in the file, and the
// store refuses to write the part over the whole.
TEST(StoreLoadSome, TakesTheChosenEntriesWholeAndBlocksSaving) {
    QTemporaryDir dir;
    TerminListe list;
    for (int i = 0; i < 40; ++i) {
        auto t = std::make_unique<TTermin>();
        t->Typ = static_cast<std::uint8_t>(i % 3 == 0 ? kSerie : kNormal);
        t->DatumZeit = 45000 + i;
        t->DatumZeitEnde = 45010 + i;
        t->STconfi = i % 3 == 0 ? 1100 : 0;
        t->STconfiNumber = i % 3 == 0 ? 2 : 0;
        t->STException = i % 3 == 0 ? QStringLiteral("-2023.03.05") : QString();
        t->checkable = i % 2;
        t->Text = QStringLiteral("Text %1").arg(i);
        t->TUID = QStringLiteral("id%1").arg(i);
        t->Rev = i;
        list.push_back(std::move(t));
    }
    QFile f(QDir(dir.path()).filePath(QStringLiteral("termine.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(storeFileBytes(list));
    f.close();

    TerminStore store(dir.path());
    Kalender all;
    ASSERT_TRUE(store.TermineLaden(all).ok());
    Kalender some;
    std::vector<int> places;
    ASSERT_TRUE(store
                    .loadSome(
                        some, [](const TTermin& t) { return int(t.DatumZeit) % 4 == 1; }, &places)
                    .ok());
    ASSERT_EQ(some.count(), 10);
    ASSERT_EQ(places.size(), 10u);
    for (int i = 0; i < some.count(); ++i) {
        EXPECT_EQ(places[std::size_t(i)], 4 * i + 1);
        EXPECT_TRUE(sameStoredForm(some.at(i), all.at(places[std::size_t(i)]))) << i;
    }
    EXPECT_EQ(store.localRevision(), 39);
    EXPECT_FALSE(store.TermineSpeichern(some).ok());
    Kalender again;
    ASSERT_TRUE(store.TermineLaden(again).ok());
    EXPECT_EQ(again.count(), 40);
}
