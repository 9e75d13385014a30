/*
 * Checks that a design file is read completely or refused, and that the colours, file lists and
 * fonts derived from designs come out as expected. The helpers walk the record with visitFields to
 * fill a design, name its fields and write it as JSON, so the tests built on them follow the
 * record's own field list. A typical case takes distinctDesign, lets toJson leave out or replace
 * one path, and hands the text to parseDesign or, through a temporary directory, to
 * setDesignFromFile. Failed loads are judged by their error text and by the Designs record, which
 * has to keep its designs.
 */
#include "display/design.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "paint_support.h"

#include <map>
#include <string>

using namespace zf;

namespace {

// Writes a design as JSON by the record's own field list; a path can be left out or given another value.
class Writer {
public:
    // skip and replace are kept as references, so they must outlive the writer. In toJson they do,
    // even as default arguments, because those temporaries last until the call's full expression
    // ends.
    Writer(std::string& out, std::string prefix, const std::string& skip,
           const std::map<std::string, std::string>& replace)
        : out_(out), prefix_(std::move(prefix)), skip_(skip), replace_(replace) {}

    // The leaf overloads are not templates, so they win over the record template below on an exact
    // match. A new leaf type needs its own overload here, or it would be walked as a record.
    void operator()(const char* key, std::int32_t& v) { scalar(key, std::to_string(v)); }
    void operator()(const char* key, TColor& v) { scalar(key, std::to_string(v)); }
    void operator()(const char* key, bool& v) { scalar(key, v ? "true" : "false"); }
    // The text goes between the quotes without escaping, so names used in these tests must be free
    // of quotes and backslashes.
    void operator()(const char* key, QString& v) { scalar(key, "\"" + v.toStdString() + "\""); }
    // Handles a nested record. A skipped path leaves no trace, neither key nor comma, and a
    // replaced one gets its substitute instead of the braces, so none of its fields are written.
    template <class R> void operator()(const char* key, R& r) {
        const std::string path = prefix_ + key;
        if (path == skip_) return;
        if (!begin(key)) return;
        out_ += "{";
        // The inner writer appends to the same string but begins with its own first_, so commas
        // are counted per object. The dot added to the prefix turns "TagGenerell" and "C_Sonntag"
        // into "TagGenerell.C_Sonntag".
        Writer inner(out_, path + ".", skip_, replace_);
        visitFields(r, inner);
        out_ += "}";
    }

private:
    // Writes the comma, if one is due, and the key. Returns false when a replacement has already
    // been written as the value, in which case the caller must add nothing more.
    bool begin(const char* key) {
        const std::string path = prefix_ + key;
        if (!first_) out_ += ",";
        first_ = false;
        out_ += "\"" + std::string(key) + "\":";
        // The replacement is copied in as raw JSON, which lets a test put in a number, a quoted
        // string, null or a whole object.
        const auto it = replace_.find(path);
        if (it != replace_.end()) {
            out_ += it->second;
            return false;
        }
        return true;
    }
    void scalar(const char* key, const std::string& json) {
        // The skip test has to come before begin, which would already have written the key.
        if (prefix_ + key == skip_) return;
        if (begin(key)) out_ += json;
    }

    std::string& out_;
    std::string prefix_;
    const std::string& skip_;
    // Keyed by full dotted path and looked up only when the walk reaches that path, so an entry
    // that matches no field changes nothing.
    const std::map<std::string, std::string>& replace_;
    bool first_ = true;
};

// Takes the design by value because the visitor's operators want non-const references, while
// callers pass const designs and temporaries.
std::string toJson(GesamtDesign d, const std::string& skip = {},
                   const std::map<std::string, std::string>& replace = {}) {
    std::string out = "{";
    Writer w(out, "", skip, replace);
    visitFields(d, w);
    return out + "}";
}

// Every leaf field of the record with its dotted path.
struct PathCollector {
    // Nested collectors share this one vector by reference, while each has its own prefix. The
    // paths therefore come out in the order of the walk.
    std::vector<std::string>& paths;
    std::string prefix;
    template <class T> void operator()(const char* key, T& v) {
        // The leaf types listed here must match the leaf overloads of Writer and Filler. A type
        // missing from the list would be passed on to visitFields as if it were a record.
        if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, TColor> ||
                      std::is_same_v<T, bool> || std::is_same_v<T, QString>) {
            (void)v;
            paths.push_back(prefix + key);
        } else {
            visitFields(v, PathCollector{paths, prefix + key + "."});
        }
    }
};

std::vector<std::string> allPaths() {
    std::vector<std::string> p;
    GesamtDesign d;
    visitFields(d, PathCollector{p, ""});
    return p;
}

// A design in which every field has its own value, so that a field read into the wrong member shows.
struct Filler {
    // A reference to the caller's counter, so numbering runs on across nested records instead of
    // starting again in each.
    int& n;
    void operator()(const char*, std::int32_t& v) { v = ++n; }
    // The multiplier gives the three low bytes different values, so swapped colour channels would
    // show: the counter at 1 gives 0x010203, at 2 gives 0x020406.
    void operator()(const char*, TColor& v) { v = 0x010203u * static_cast<TColor>(++n); }
    // A boolean can only take the counter's parity, 3 giving false and 4 giving true, so two
    // booleans visited in succession differ.
    void operator()(const char*, bool& v) { v = (++n % 2) == 0; }
    void operator()(const char*, QString& v) { v = QStringLiteral("Font%1").arg(++n); }
    template <class R> void operator()(const char*, R& r) { visitFields(r, *this); }
};

GesamtDesign distinctDesign() {
    GesamtDesign d;
    int n = 0;
    Filler f{n};
    visitFields(d, f);
    return d;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The function returns void because ASSERT_TRUE needs that. A failed open ends only this helper,
// not the calling test. The file is closed when f goes out of scope, so the bytes can be read once
// the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(DesignReader, ReadsEveryFieldIntoItsMember) {
    const GesamtDesign d = distinctDesign();
    auto r = parseDesign(q(toJson(d)), QStringLiteral("Test"));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    // Compares the whole record. Since neighbouring fields hold different values, reading one into
    // the place of the other breaks the equality.
    EXPECT_EQ(*r, d);
}

TEST(DesignReader, FreshRecordIsAllZero) {
    const GesamtDesign d;
    EXPECT_EQ(d.TagGenerell.I_Standardhoehe, 0);
    EXPECT_FALSE(d.EinzelTagInfos.ETI_Mond.B_Sichtbar);
    EXPECT_TRUE(d.TermineInfos.TI_NormaleTermine.F_Font.name.isEmpty());
}

TEST(DesignReader, EveryMissingFieldRejectsTheWholeFile) {
    const GesamtDesign d = distinctDesign();
    // Each round leaves out exactly one leaf field, so a rejection can only come from that field.
    // The path is part of the failure message, as it is the only thing that tells the rounds
    // apart.
    for (const std::string& path : allPaths()) {
        auto r = parseDesign(q(toJson(d, path)), QStringLiteral("Mein Design"));
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_TRUE(r.error().startsWith(QStringLiteral("Fehler beim Einlesen des Designs [Mein Design]\n")))
            << path;
        // The message has to give the full dotted path, since a bare name such as I_randX could
        // belong to several records.
        EXPECT_TRUE(r.error().contains(q(path))) << path << ": " << r.error().toStdString();
    }
    // Whole records missing.
    for (const char* path : {"TagGenerell", "EinzelTagInfos.ETI_Mond", "TermineInfos.MTI_Tagesfarben.F_Font"})
        EXPECT_FALSE(parseDesign(q(toJson(d, path)), QStringLiteral("x")).ok()) << path;
}

TEST(DesignReader, FieldsOfAnotherTypeAreRejected) {
    struct Case {
        const char* path;
        const char* value;
    };
    // The number limits are tested one step outside: 2147483648 and -2147483649 for a 32-bit
    // integer, 4294967296 and -2147483649 for a colour, which may be written signed or unsigned.
    // "22.0" is refused although its value is whole, so the form of the literal counts too. The
    // last entry is a proper object that lacks its fields.
    const Case cases[] = {
        {"TagGenerell.I_Standardhoehe", "22.5"},
        {"TagGenerell.I_Standardhoehe", "22.0"},
        {"TagGenerell.I_Standardhoehe", "\"22\""},
        {"TagGenerell.I_Standardhoehe", "true"},
        {"TagGenerell.I_Standardhoehe", "null"},
        {"TagGenerell.I_Standardhoehe", "2147483648"},
        {"TagGenerell.I_Standardhoehe", "-2147483649"},
        {"TagGenerell.C_Wochentag", "4294967296"},
        {"TagGenerell.C_Wochentag", "-2147483649"},
        {"TagGenerell.C_Wochentag", "\"FFFFFF\""},
        {"EinzelTagInfos.ETI_Mond.B_Sichtbar", "1"},
        {"EinzelTagInfos.ETI_Mond.B_Sichtbar", "\"true\""},
        {"EinzelTagInfos.B_WochentagLangOderKurz", "0"},
        {"EinzelTagInfos.ETI_Mond.F_Font.name", "5"},
        {"EinzelTagInfos.ETI_Mond.F_Font.name", "null"},
        {"EinzelTagInfos.ETI_Mond.F_Font", "\"Verdana\""},
        {"EinzelTagInfos.ETI_Mond", "[]"},
        {"TermineInfos", "{}"},
    };
    const GesamtDesign d = distinctDesign();
    for (const Case& c : cases) {
        auto r = parseDesign(q(toJson(d, {}, {{c.path, c.value}})), QStringLiteral("D"));
        EXPECT_FALSE(r.ok()) << c.path << " = " << c.value;
        // EXPECT_FALSE does not stop the test, so the error is only asked for when there is one.
        if (!r.ok()) {
            EXPECT_TRUE(r.error().startsWith(QStringLiteral("Fehler beim Einlesen des Designs [D]")));
        }
    }
}

TEST(DesignReader, ColoursTakeSignedAndUnsignedBitPatterns) {
    struct Case {
        const char* value;
        TColor expected;
    };
    // Both spellings of a colour must give the same 32 bits. For example, -16777201 + 4294967296 =
    // 4278190095, which is 0xFF00000F, and -1 and 4294967295 both give 0xFFFFFFFF.
    const Case cases[] = {
        {"0", 0},           {"16777215", 0xFFFFFF},    {"-16777201", 0xFF00000F}, {"4278190095", 0xFF00000F},
        {"-1", 0xFFFFFFFF}, {"4294967295", 0xFFFFFFFF}};
    for (const Case& c : cases) {
        auto r = parseDesign(q(toJson(distinctDesign(), {}, {{"TagGenerell.C_Sonntag", c.value}})),
                             QStringLiteral("D"));
        ASSERT_TRUE(r.ok()) << c.value;
        EXPECT_EQ(r->TagGenerell.C_Sonntag, c.expected) << c.value;
    }
    auto neg =
        parseDesign(q(toJson(distinctDesign(), {}, {{"TagGenerell.I_randX", "-5"}})), QStringLiteral("D"));
    // I_randX is not a TagGenerell field: an unknown key, ignored.
    ASSERT_TRUE(neg.ok());
    auto r = parseDesign(q(toJson(distinctDesign(), {}, {{"EinzelTagInfos.ETI_Mond.I_randX", "-5"}})),
                         QStringLiteral("D"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->EinzelTagInfos.ETI_Mond.I_randX, -5);
}

TEST(DesignReader, UnknownKeysAreIgnored) {
    const GesamtDesign d = distinctDesign();
    std::string json = toJson(d);
    // At the top, inside a record and inside a font; a known key repeated later does not matter either.
    json.insert(1, "\"Kommentar\":\"von Hand\",\"Extra\":{\"a\":[1,2]},");
    // The quotes are part of the search text so that only a complete key matches. Each insertion
    // goes in front of a key and ends in a comma, which keeps the JSON valid. The position is
    // looked up after the previous insertion, as that one moved everything behind it.
    const auto pos = json.find("\"I_Standardhoehe\"");
    json.insert(pos, "\"I_Unbekannt\":7,");
    const auto fontPos = json.find("\"size\"");
    json.insert(fontPos, "\"strikeout\":true,");
    auto r = parseDesign(q(json), QStringLiteral("D"));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(*r, d);
}

TEST(DesignReader, DamagedTextIsRejected) {
    const std::string good = toJson(distinctDesign());
    // Covers blank text, valid JSON that is no object, and cut or malformed objects. Dropping only
    // the last character removes the outer closing brace, so even an object whose fields are all
    // present is refused if it is not closed.
    const std::string cases[] = {
        "",
        "   ",
        "[]",
        "\"text\"",
        "42",
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        "{\"TagGenerell\": {,}}",
        good.substr(1),
    };
    for (const std::string& c : cases) {
        auto r = parseDesign(q(c), QStringLiteral("Kaputt"));
        ASSERT_FALSE(r.ok()) << c.substr(0, 40);
        EXPECT_TRUE(r.error().startsWith(QStringLiteral("Fehler beim Einlesen des Designs [Kaputt]")));
    }
}

TEST(DesignReader, TextAfterTheObjectIsIgnored) {
    const GesamtDesign d = distinctDesign();
    // The rest begins with closing braces, so reading has to stop at the brace that matches the
    // first one and not at the last one in the text.
    auto r = parseDesign(q(toJson(d) + "\r\n}}} Rest"), QStringLiteral("D"));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(*r, d);
}

TEST(DesignFile, ReadsByteOrderMarksAndWindows1252) {
    QTemporaryDir dir;
    GesamtDesign d = distinctDesign();
    // The name needs a letter outside ASCII. With plain ASCII the unmarked UTF-8 and the
    // Windows-1252 files would hold the same bytes and the test would tell nothing.
    d.EinzelTagInfos.ETI_Mond.F_Font.name = QStringLiteral("Schön");
    const QString json = q(toJson(d));
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"utf8", json.toUtf8()},
        {"utf8bom", QByteArray("\xEF\xBB\xBF") + json.toUtf8()},
        {"utf16", utf16.encode(json)},
        {"cp1252", json.toLatin1()},
    };
    for (const auto& f : files) {
        writeFile(designPath(dir.path(), QString::fromLatin1(f.name)), f.bytes);
        Designs ds;
        const Status s = setDesignFromFile(dir.path(), QString::fromLatin1(f.name), DesignZiel::Haupt, ds);
        ASSERT_TRUE(s.ok()) << f.name << ": " << s.error().toStdString();
        EXPECT_EQ(ds.haupt.EinzelTagInfos.ETI_Mond.F_Font.name, QStringLiteral("Schön")) << f.name;
    }
}

TEST(DesignFile, AFailedLoadKeepsTheRecordInForce) {
    QTemporaryDir dir;
    GesamtDesign good = distinctDesign();
    writeFile(designPath(dir.path(), "Gut"), QByteArray::fromStdString(toJson(good)));
    writeFile(designPath(dir.path(), "Kaputt"),
              QByteArray::fromStdString(toJson(good, "TagGenerell.I_NotizsymbolY")));
    writeFile(designPath(dir.path(), "Leer"), QByteArray());

    // Both targets run through the same failures. Comparing both records each time also shows that
    // a failed load for one target leaves the other alone.
    for (const DesignZiel ziel : {DesignZiel::Haupt, DesignZiel::Jahresuebersicht}) {
        Designs ds;
        ASSERT_TRUE(setDesignFromFile(dir.path(), "Gut", ziel, ds).ok());
        // A copy taken after a successful load, so that keeping the old record can be told from
        // resetting it to zeros.
        const Designs before = ds;
        for (const char* name : {"Kaputt", "Leer"}) {
            const Status s = setDesignFromFile(dir.path(), QString::fromLatin1(name), ziel, ds);
            ASSERT_FALSE(s.ok());
            EXPECT_TRUE(
                s.error().startsWith(QStringLiteral("Fehler beim Einlesen des Designs [%1]").arg(name)));
            EXPECT_EQ(ds.haupt, before.haupt);
            EXPECT_EQ(ds.jahresuebersicht, before.jahresuebersicht);
        }
        // A file that cannot be opened is a separate failure, and its message has to name the file
        // with its extension.
        const Status missing = setDesignFromFile(dir.path(), "Fehlt", ziel, ds);
        ASSERT_FALSE(missing.ok());
        EXPECT_TRUE(missing.error().contains(QStringLiteral("Fehlt.des"))) << missing.error().toStdString();
        EXPECT_EQ(ds.haupt, before.haupt);
        EXPECT_EQ(ds.jahresuebersicht, before.jahresuebersicht);
    }
}

TEST(DesignFile, ColourTableAlwaysFollowsTheMainDesign) {
    QTemporaryDir dir;
    GesamtDesign main = distinctDesign();
    GesamtDesign year = main;
    // The two designs must differ in weekday colours, or a table wrongly built from the year
    // design would look right.
    year.TagGenerell.C_Wochentag = 0x123456;
    year.TagGenerell.C_Feiertag3 = 0x654321;
    writeFile(designPath(dir.path(), "Haupt"), QByteArray::fromStdString(toJson(main)));
    writeFile(designPath(dir.path(), kJahresuebersichtDesign), QByteArray::fromStdString(toJson(year)));
    writeFile(designPath(dir.path(), "Kaputt"), "{");

    Designs ds;
    ASSERT_TRUE(setDesignFromFile(dir.path(), "Haupt", DesignZiel::Haupt, ds).ok());
    ASSERT_TRUE(
        setDesignFromFile(dir.path(), kJahresuebersichtDesign, DesignZiel::Jahresuebersicht, ds).ok());
    EXPECT_EQ(ds.jahresuebersicht, year);
    EXPECT_EQ(ds.farben, WochentagFarben::from(main));

    // A parse error still refreshes the table; a file that cannot be opened does not.
    WochentagFarben stale;
    // A marker value put in by hand. If it is still there after a call, the table was not rebuilt.
    stale.farben[0][0] = 0xABCDEF;
    ds.farben = stale;
    EXPECT_FALSE(setDesignFromFile(dir.path(), "Kaputt", DesignZiel::Jahresuebersicht, ds).ok());
    EXPECT_EQ(ds.farben, WochentagFarben::from(main));
    ds.farben = stale;
    EXPECT_FALSE(setDesignFromFile(dir.path(), "Fehlt", DesignZiel::Haupt, ds).ok());
    EXPECT_EQ(ds.farben, stale);
}

TEST(DesignFile, WeekdayColoursByKindAndMonth) {
    GesamtDesign d;
    NDTagGenerell& g = d.TagGenerell;
    // The tens stand for the kind of day and the units for the variant, so a wrong result shows
    // which of the two was mixed up.
    g.C_Wochentag = 1, g.C_Wochentag2 = 2, g.C_Wochentag3 = 3;
    g.C_Samstag = 11, g.C_Samstag2 = 12, g.C_Samstag3 = 13;
    g.C_Sonntag = 21, g.C_Sonntag2 = 22, g.C_Sonntag3 = 23;
    g.C_Feiertag = 31, g.C_Feiertag2 = 32, g.C_Feiertag3 = 33;
    const WochentagFarben w = WochentagFarben::from(d);
    // The three variants repeat every three months: January 1, February 2, March 3, April 1 again.
    // May is therefore variant 2, and a Saturday in May is 12. Entry 0 is never read because
    // months count from 1.
    const int group[13] = {0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(w.farbe(Tagesart::Wochentag, month), static_cast<TColor>(group[month])) << month;
        EXPECT_EQ(w.farbe(Tagesart::Samstag, month), static_cast<TColor>(10 + group[month])) << month;
        EXPECT_EQ(w.farbe(Tagesart::Sonntag, month), static_cast<TColor>(20 + group[month])) << month;
        EXPECT_EQ(w.farbe(Tagesart::Feiertag, month), static_cast<TColor>(30 + group[month])) << month;
    }
}

TEST(DesignFile, ChangeIsSeenBySizeAndTime) {
    QTemporaryDir dir;
    const QString path = designPath(dir.path(), "D");
    writeFile(path, "{}");
    const DesignFileStamp stamp = designFileStamp(path);
    EXPECT_TRUE(stamp.exists);
    EXPECT_FALSE(designFileChanged(stamp, path));
    // One byte longer than before, so the change is seen even if both writes fall within the same
    // tick of the file time.
    writeFile(path, "{ }");
    EXPECT_TRUE(designFileChanged(stamp, path));
    const DesignFileStamp second = designFileStamp(path);
    QFile f(path);
    // ReadWrite keeps the contents, where WriteOnly would empty the file. The size stays at 3
    // bytes, so only the time can reveal the change. It is set back by a minute: an older file
    // counts as changed too.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(second.modified.addSecs(-60), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_TRUE(designFileChanged(second, path));
    QFile::remove(path);
    EXPECT_TRUE(designFileChanged(stamp, path));
    // Two stamps of a missing file are equal, so a file that stays away is not reported as changed
    // again and again.
    EXPECT_FALSE(designFileChanged(designFileStamp(path), path));
}

TEST(DesignList, BaseNamesWithEveryDesRemoved) {
    QTemporaryDir dir;
    for (const char* name : {"Standard.des", "kompakt.des", "x.design.des", "Jahresuebersicht.des",
                             "notiz.txt", "GROSS.DES", "Standard.des.bak"})
        writeFile(QDir(dir.path()).filePath(QString::fromUtf8(name)), "{}");
    ASSERT_TRUE(QDir(dir.path()).mkdir("Ordner.des"));
    // ".des" is removed wherever it occurs, so "x.design.des" becomes "xign". The order ignores
    // case, as "kompakt" comes before "Standard". Names in capitals, other endings and directories
    // are left out.
    EXPECT_EQ(designList(dir.path()), (QStringList{"Jahresuebersicht", "kompakt", "Standard", "xign"}));
    EXPECT_TRUE(designList(QDir(dir.path()).filePath("fehlt")).isEmpty());
}

TEST(DesignList, SelectionRule) {
    const QStringList items{"Jahresuebersicht", "Kompakt", "Standard"};
    struct Case {
        QString hint;
        int index;
    };
    // Only an exact match selects an entry. A difference in case or a trailing blank falls back to
    // index 0, and the returned hint then names the entry chosen, not the one asked for.
    const Case cases[] = {{"Standard", 2}, {"Kompakt", 1},  {"", 0},
                          {"Fehlt", 0},    {"standard", 0}, {"Standard ", 0}};
    for (const Case& c : cases) {
        auto a = selectDesign(items, c.hint);
        ASSERT_TRUE(a.ok());
        EXPECT_EQ(a->index, c.index) << c.hint.toStdString();
        EXPECT_EQ(a->hint, items[c.index]);
        EXPECT_EQ(a->items, items);
    }
    auto none = selectDesign({}, "Standard");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), QStringLiteral("Fehler: Keine Design-Datei (*.des) gefunden."));

    QTemporaryDir dir;
    EXPECT_FALSE(fillDesignList(dir.path(), "Standard").ok());
}

TEST(Font, PointSizeKeepsThePixelHeight) {
    struct Case {
        int size, dpi, points;
    };
    // The expected points are size * 96 / dpi, rounded to the nearest whole number: 9 at 120 dpi
    // is 7.2 and gives 7, 12 at 120 is 9.6 and gives 10, 9 at 192 is 4.5 and gives 5.
    const Case cases[] = {{9, 96, 9},  {9, 120, 7}, {10, 120, 8}, {8, 120, 6}, {12, 120, 10},
                          {9, 192, 5}, {8, 192, 4}, {10, 192, 5}, {0, 96, 0},  {-8, 96, -8}};
    for (const Case& c : cases) {
        TFont2 f;
        f.size = c.size;
        EXPECT_EQ(fontPointSize(f, c.dpi), c.points) << c.size << " @ " << c.dpi;
    }
}

TEST(Font, AppliedToAPainterAtTheDevicesDpi) {
    painttest::ensureApp();
    TFont2 f{10, QStringLiteral("Verdana"), true, false, true, 0x0000FF};
    for (const int dpi : {96, 120, 192}) {
        QImage img(20, 20, QImage::Format_RGB32);
        // QImage stores its resolution in dots per metre, and an inch is 0.0254 m, so 96 dpi
        // becomes 3780.
        img.setDotsPerMeterX(qRound(dpi / 0.0254));
        img.setDotsPerMeterY(qRound(dpi / 0.0254));
        // Declared after the image, so the painter is destroyed first. A painter must not outlive
        // its device.
        QPainter p(&img);
        applyFont(p, f);
        EXPECT_EQ(p.font().pointSize(), fontPointSize(f, dpi)) << dpi;
        // QFont gives back the family that was requested, so this holds on machines without the
        // font.
        EXPECT_EQ(p.font().family(), QStringLiteral("Verdana"));
        EXPECT_TRUE(p.font().bold());
        EXPECT_FALSE(p.font().italic());
        EXPECT_TRUE(p.font().underline());
        EXPECT_EQ(p.pen().color(), QColor(255, 0, 0)); // 0x0000FF is red in 0x00BBGGRR
    }
    TFont2 tiny;
    tiny.size = 1;
    // 1 * 96 / 192 is only 0.5, yet the result has to be 1, since QFont does not accept a point
    // size of zero.
    EXPECT_EQ(toQFont(tiny, 192).pointSize(), 1);
}

TEST(ShippedDesigns, EveryShippedDesignIsComplete) {
    const QString dir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
    const QStringList names = designList(dir);
    EXPECT_TRUE(names.contains("Standard"));
    EXPECT_TRUE(names.contains(kJahresuebersichtDesign));
    EXPECT_GE(names.size(), 3);
    for (const QString& name : names) {
        Designs ds;
        const Status s = setDesignFromFile(dir, name, DesignZiel::Haupt, ds);
        // EXPECT lets the loop go on, so one run names each design that fails. A failed load
        // leaves the height at 0, and the bounds below then fail as well.
        EXPECT_TRUE(s.ok()) << name.toStdString() << ": " << (s.ok() ? "" : s.error().toStdString());
        // Shipped designs give rows that the list can hold and fonts that can be read.
        EXPECT_GT(ds.haupt.TagGenerell.I_Standardhoehe, 10) << name.toStdString();
        EXPECT_LE(ds.haupt.TagGenerell.I_Standardhoehe, 60) << name.toStdString();
        EXPECT_GE(ds.haupt.TermineInfos.TI_NormaleTermine.F_Font.size, 6) << name.toStdString();
    }
}
