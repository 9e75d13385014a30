/*
 * Checks the settings code with GoogleTest, from the table that describes the keys, through the
 * text of settings.def and the conversion of single values, to files on disk and the hooks that
 * run around reading and writing a window. Most groups compare whole records, and changedRecord
 * supplies one that lies away from the defaults, so that a read or write that did nothing would
 * show. Files are written into temporary directories; the shipped data directory is only read,
 * unless an environment variable asks for settings.def to be written anew. Defaults, ranges and
 * the number of sections stand here as literals, so a change to the table has to be repeated in
 * these tests.
 */
#include "storage/settings.h"

#include "storage/textfile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// A failed ASSERT leaves only this function, not the test that called it, so the caller runs on
// without the file and reports follow-up failures. ZF_SHIPPED_DATA_DIR has to be a string literal,
// because it is joined to the slash at compile time.
void copyShipped(const QString& name, const QString& toDir) {
    const QString to = QDir(toDir).filePath(name);
    // QFile::copy does not overwrite, so a file left under this name would make the copy fail.
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZF_SHIPPED_DATA_DIR "/") + name, to)) << name.toStdString();
}

// A record in which every stored value differs from its default.
SettingsRecord changedRecord() {
    SettingsRecord r;
    // Counts all rows of the table, the skipped form versions included, so a row's value depends
    // on its position alone.
    int i = 0;
    for (const SettingDef& d : settingsTable()) {
        ++i;
        // Form versions keep their default: they are what formVersionSum adds up, and a changed
        // one would make a written record count as damaged.
        if (d.isFormVersion()) continue;
        switch (d.type) {
        case SettingType::Int: {
            // Distinct values where the range allows, so that two keys sharing a field would show.
            const qint64 def = d.defaultValue().toInt();
            // Odd rows go up from the default and even rows down, and the next line turns round if
            // that leaves the range. With default 10 and range 1 to 240, row 7 gives 17; row 12
            // gives -2, which is outside, and so 22. The sums are 64 bits wide because a default
            // or limit near the end of int would overflow.
            qint64 v = i % 2 ? def + i : def - i;
            if (v < d.minValue || v > d.maxValue) v = i % 2 ? def - i : def + i;
            // For ranges too narrow for either step: the end that is not the default. With 0 to 1,
            // default 0 and row 5, both 5 and -5 fall outside and 1 is taken. The two ends have to
            // differ for the value to change at all.
            if (v < d.minValue || v > d.maxValue) v = def != d.minValue ? d.minValue : d.maxValue;
            EXPECT_TRUE(setSettingText(d, r, QString::number(v))) << d.key;
            break;
        }
        case SettingType::Bool:
            // The default is compared as text, so the table has to spell it in capitals; the
            // opposite word is then stored.
            EXPECT_TRUE(setSettingText(
                d, r, d.defaultValue() == u"TRUE" ? QStringLiteral("FALSE") : QStringLiteral("TRUE")));
            break;
        case SettingType::Text: {
            // Each sample is awkward in an ini file: characters outside ASCII, a leading blank,
            // quotes, the separators = and ;, backslashes, and brackets as in a section header.
            // The row number at the end keeps the texts distinct: row 7 takes sample 1 and becomes
            // " padded 7", row 13 " padded 13".
            static const QString samples[] = {QStringLiteral("Müller €"),   QStringLiteral(" padded "),
                                              QStringLiteral("\"q\""),      QStringLiteral("a=b;c"),
                                              QStringLiteral("C:\\Pfad\\"), QStringLiteral("[x]")};
            EXPECT_TRUE(setSettingText(d, r, samples[i % 6] + QString::number(i)));
            break;
        }
        }
    }
    return r;
}

// One row of a holiday file: cells ended by 0x00, the last by 0x01.
QByteArray holRow(const std::vector<const char*>& cells) {
    QByteArray row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // Appends the cell's text up to its terminating zero, so an empty cell adds nothing but
        // its end mark. The cells "Name" and "-" give the bytes 4E 61 6D 65 00 2D 01.
        row += cells[i];
        row += i + 1 < cells.size() ? '\0' : '\1';
    }
    return row;
}

// GoogleTest builds a new fixture for each test, so each gets a fresh directory, which
// QTemporaryDir deletes with the fixture.
class SettingsFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only names the file. It does not exist until a test writes it, and some tests depend on its
    // absence.
    QString path() const { return dir.filePath(QStringLiteral("settings41.ini")); }
};

} // namespace

// ------------------------------------------------------------------------------------------------ the table

TEST(SettingsTable, DefaultsOfTableAndRecordAgree) {
    // The defaults exist twice, as text in the table and as the state of a newly built record.
    // Converting the record's fields to text lets the two be compared row by row.
    const SettingsRecord defaults;
    for (const SettingDef& d : settingsTable())
        EXPECT_EQ(settingText(d, defaults), d.defaultValue()) << d.iniSection().toStdString() << " " << d.key;
}

TEST(SettingsTable, KeysAreUniqueAndEverySectionHasFormVersion) {
    QSet<QString> seen;
    for (const SettingDef& d : settingsTable()) {
        // Lookup ignores case, so two keys that differ only in case would hide one another;
        // lowering both parts makes such a pair count as a duplicate.
        const QString id = (d.iniSection() + u'/' + d.keyName()).toLower();
        EXPECT_FALSE(seen.contains(id)) << id.toStdString();
        seen.insert(id);
        // Compares addresses: the lookup must return this very row and not another one with the
        // same name.
        EXPECT_EQ(findSetting(d.iniSection(), d.keyName()), &d);
    }
    // A section without a form version could never pass the damage check, which counts a missing
    // one as -1.
    for (SettingsSection s : allSettingsSections()) {
        const SettingDef* v = findSetting(sectionName(s), QStringLiteral("FormVersion"));
        ASSERT_NE(v, nullptr) << sectionName(s).toStdString();
        EXPECT_TRUE(v->isFormVersion());
    }
    // The same 11 appears as -11 in DamagedSettings, the sum for a file without any section, so a
    // new section changes both places.
    EXPECT_EQ(allSettingsSections().size(), 11u);
}

TEST(SettingsTable, PlacementKeysPerWindow) {
    const QStringList all = {"Left", "Top", "Width", "Height", "WindowState"};
    for (SettingsSection s : allSettingsSections()) {
        // Windows keep all five keys unless listed here: Form1 has no WindowState, and Form9 has
        // no Width and Height. Presence is compared with expectation for each key, so a surplus
        // key fails just as a missing one does.
        QStringList expected = all;
        if (s == SettingsSection::Form1) expected = {"Left", "Top", "Width", "Height"};
        if (s == SettingsSection::Form9) expected = {"Left", "Top", "WindowState"};
        for (const QString& k : all)
            EXPECT_EQ(findSetting(sectionName(s), k) != nullptr, expected.contains(k))
                << sectionName(s).toStdString() << " " << k.toStdString();
    }
}

TEST(SettingsTable, FontsAreSubsectionsOfTheMainWindow) {
    for (const char* font : {"ShowJ_Font", "ShowST_Font", "ShowM_Font", "ToDo_Font"}) {
        const QString sec = QStringLiteral("Form1\\") + QLatin1StringView(font);
        for (const char* key : {"Name", "Size", "Color", "CharSet", "Style"}) {
            const SettingDef* d = findSetting(sec, QLatin1StringView(key));
            ASSERT_NE(d, nullptr) << font << " " << key;
            // The row belongs to Form1 although its ini section has a name of its own. That is how
            // reading or writing Form1 takes its fonts along.
            EXPECT_EQ(d->section, SettingsSection::Form1);
        }
        EXPECT_EQ(findSetting(QStringLiteral("Form1"), QLatin1StringView(font)), nullptr);
    }
}

TEST(SettingsTable, DefaultsThatAreEasyToGetWrong) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Form1", "Panel1_Width", "238"},
        {"Form1", "PanelTodo_Height", "398"},
        {"Form1", "MehrKat_Hint", ""},
        {"Form1", "BtnAufgabenSortierung_Down", "FALSE"},
        {"Form3", "AnzeigeMonate_Value", "10"},
        {"Form3", "TermineSortieren_Checked", "TRUE"},
        {"Form3", "AndereSpezielleTageLabel_Hint", "00000000"},
        {"Form3", "AutoBackupLastBackup_Caption", "01.01.2000"},
        {"Form3", "autobackupPath_Text", "$data$\\Sicherungen"},
        {"Form3", "ProxyServer_Text", "ProxyServer"},
        {"Form3", "ProxyPort_Text", "ProxyPort"},
        {"Form3", "ProxyUsername_Text", "ProxyUsername"},
        {"Form3", "DHGAufgabenListenYAbstand_Value", "300"},
        {"Form3", "DHGClearOnClose_Checked", "TRUE"},
        {"Form5", "Begrenzung_Text", "\""},
        {"Form5", "Trennung_Text", ";"},
        {"Form9", "PanelAufgaben_Left", "102"},
        {"Form9", "PanelToDo_Top", "103"},
        {"Form12", "SUppercase_Checked", "FALSE"},
        {"Form12", "SFT_Checked", "TRUE"},
        {"TerminForm", "t_checkable_Tag", "0"},
    };
    // The values are taken from an untouched record by section and key, so the lookup, the field
    // behind the key and its initial value are checked together.
    const SettingsRecord r;
    for (const Case& c : cases) {
        auto v = getSetting(r, QString::fromLatin1(c.section), QString::fromLatin1(c.key));
        ASSERT_TRUE(v.ok()) << c.key;
        EXPECT_EQ(*v, QString::fromUtf8(c.value)) << c.key;
    }
}

// ------------------------------------------------------------------------------------------ settings.def

TEST(SettingsDef, ShippedFileIsWhatTheTableGenerates) {
    const QString shipped = QStringLiteral(ZF_SHIPPED_DATA_DIR "/settings.def");
    // ZF_WRITE_SETTINGS_DEF=1 test_storage --gtest_filter=SettingsDef.* writes the file anew.
    if (qEnvironmentVariableIsSet("ZF_WRITE_SETTINGS_DEF")) {
        ASSERT_TRUE(writeTextFile(shipped, settingsDefText()).ok());
    }
    EXPECT_EQ(readFile(shipped), settingsDefText().toUtf8())
        << "data/settings.def differs from the settings table; regenerate it with ZF_WRITE_SETTINGS_DEF=1";
}

TEST(SettingsDef, ReadsAsTheDefaultsAndPassesTheCheck) {
    const IniDocument doc = IniDocument::parse(settingsDefText());
    // Starts from changed values so that the reading itself has to bring each one back. From a
    // default record, a key missing in settings.def would go unnoticed.
    SettingsRecord r = changedRecord();
    readAllSettings(doc, r);
    SettingsRecord shipped;
    shipped.Form1.CBDesign_Hint = QStringLiteral("Standard"); // the one value that is not a table default
    EXPECT_EQ(r, shipped);
    // A sum of 0 means that each of the sections has its form version and that the versions add up
    // to nothing.
    EXPECT_EQ(formVersionSum(doc), 0);
    EXPECT_EQ(doc.sectionNames().first(), QStringLiteral("Form1"));
    EXPECT_TRUE(doc.hasSection(QStringLiteral("Form1\\ToDo_Font")));
}

// ---------------------------------------------------------------------------------------------- values

TEST(SettingsValues, Booleans) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    } cases[] = {
        {"TRUE", true},     {"true", true},         {"Yes", true},           {"Y", true},
        {"y", true},        {" TRUE ", true},       {"FALSE", false},        {"false", false},
        {"NO", false},      {"n", false},           {"1", std::nullopt},     {"0", std::nullopt},
        {"", std::nullopt}, {"wahr", std::nullopt}, {"TRUEX", std::nullopt}, {"-1", std::nullopt},
    };
    for (const Case& c : cases) {
        // Case and surrounding blanks do not matter, and single letters are accepted, but digits
        // are not booleans: "1" and "0" give no value.
        EXPECT_EQ(parseSettingBool(QString::fromLatin1(c.text)), c.value) << c.text;
        // In a file: a value that is no boolean keeps the default, whichever it is.
        const IniDocument doc =
            IniDocument::parse(QStringLiteral("[Form1]\r\nShowN_Down=%1\r\nBtnAufgabenSortierung_Down=%1\r\n")
                                   .arg(QString::fromLatin1(c.text)));
        SettingsRecord r;
        readSettingsSection(doc, SettingsSection::Form1, r);
        // The two keys have opposite defaults, TRUE here and FALSE below, which tells a kept
        // default from a parsed value. For "1" the fields end as true and false; for "Yes" both
        // are true.
        EXPECT_EQ(r.Form1.ShowN_Down, c.value.value_or(true)) << c.text;
        EXPECT_EQ(r.Form1.BtnAufgabenSortierung_Down, c.value.value_or(false)) << c.text;
    }
    SettingsRecord r;
    // Whatever spelling was read, the text given out is one of the two capital words.
    r.Form1.ShowN_Down = false;
    EXPECT_EQ(*getSetting(r, QStringLiteral("Form1"), QStringLiteral("ShowN_Down")), QStringLiteral("FALSE"));
}

// The whole text has to be a decimal number once the blanks around it are gone, so "12abc", "1.5"
// and "0x10" are refused, while "+7" is taken. 99999999999 does not fit into an int; 2147483647
// does, and fails on the range instead.
TEST(SettingsValues, BadNumbersKeepTheDefault) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"20", 20},   {" 42 ", 42},        {"-5", 10}, // outside 1 to 240
        {"+7", 7},    {"abc", 10},         {"12abc", 10},      {"", 10},     {"1.5", 10},
        {"0x10", 10}, {"99999999999", 10}, {"2147483647", 10}, {"240", 240},
    };
    for (const Case& c : cases) {
        const IniDocument doc = IniDocument::parse(
            QStringLiteral("[Form3]\r\nAnzeigeMonate_Value=%1\r\n").arg(QString::fromLatin1(c.text)));
        SettingsRecord r;
        readSettingsSection(doc, SettingsSection::Form3, r);
        EXPECT_EQ(r.Form3.AnzeigeMonate_Value, c.value) << c.text;
    }
}

TEST(SettingsValues, IntegersOutsideTheirRangeReadAsTheDefault) {
    // Read from a file into a record that holds the defaults; nullopt: the default.
    auto readBack = [](const SettingDef& d, const QString& text) {
        IniDocument doc;
        // The section and key come from the row itself, so font keys land in their subsection.
        // Reading d.section afterwards still has to find them.
        doc.setValue(d.iniSection(), d.keyName(), text);
        SettingsRecord r;
        readSettingsSection(doc, d.section, r);
        return settingText(d, r);
    };
    // Counted so that the test cannot pass by skipping the rows; the check after the loop asks for
    // more than 80.
    int keys = 0;
    for (const SettingDef& d : settingsTable()) {
        if (d.type != SettingType::Int || d.isFormVersion()) continue;
        ++keys;
        const std::string id = (d.iniSection() + u'/' + d.keyName()).toStdString();
        ASSERT_LE(d.minValue, d.maxValue) << id;
        EXPECT_TRUE(d.inRange(d.defaultValue().toInt())) << id;
        // Widened to 64 bits because a range may reach the limits of int, where lo - 1 or hi + 1
        // would overflow. The probe text is then a number no int can hold, and it has to read as
        // the default too.
        const qint64 lo = d.minValue, hi = d.maxValue;
        const struct {
            QString text;
            std::optional<qint64> reads;
        } probes[] = {
            {QString::number(lo - 1), std::nullopt},
            {QString::number(hi + 1), std::nullopt},
            {QStringLiteral("viele"), std::nullopt},
            {QString::number(lo), lo},
            {QString::number(hi), hi},
        };
        // For a range of 1 to 240 with default 10, the texts 0, 241 and "viele" read as 10, while
        // 1 and 240 read as themselves. Each probe gets a new document and record, so no result
        // carries over to the next.
        for (const auto& p : probes)
            EXPECT_EQ(readBack(d, p.text), p.reads ? QString::number(*p.reads) : d.defaultValue())
                << id << " = " << p.text.toStdString();
    }
    EXPECT_GT(keys, 80);

    // The ranges the settings window's controls have.
    const struct {
        const char* section;
        const char* key;
        int lo, hi;
    } controls[] = {
        {"Form3", "AnzeigeMonate_Value", 1, 240},
        {"Form3", "HeuteYOffset_Value", -10000, 10000},
        {"Form3", "AnzTageErinnern_Position", 0, 14},
        {"Form3", "WeckerMinuten_Value", 1, 1000000},
        {"Form3", "DelTermineAlter_Value", 1, 3000},
        {"Form3", "AutoBackupEveryXDays_Value", 1, 9999},
        {"Form3", "DHGDays_Value", 0, 100},
        {"Form3", "DHGAlpha_Value", 1, 100},
        {"Form3", "Image1_Tag", 1, 100},
        {"Form3", "JvPageControl1_TabIndex", 0, 8},
        {"Form3", "welcherRand_ItemIndex", 0, 3},
        {"Form9", "TB_Position", 10, 100},
        {"Form9", "wieDrucken_ItemIndex", 0, 1},
        {"Form9", "Ausrichtung_ItemIndex", 0, 1},
    };
    // The probes above take their limits from the table and would follow a wrong one. These
    // literals pin the limits themselves.
    for (const auto& c : controls) {
        const SettingDef* d = findSetting(QLatin1StringView(c.section), QLatin1StringView(c.key));
        ASSERT_NE(d, nullptr) << c.key;
        EXPECT_EQ(d->minValue, c.lo) << c.key;
        EXPECT_EQ(d->maxValue, c.hi) << c.key;
    }

    // Values the program gives a meaning of their own stay readable.
    const struct {
        const char* section;
        const char* key;
        const char* text;
    } kept[] = {
        {"Form3", "FeiertagLand_Tag", "-1"},
        {"Form3", "FeiertagBundesland_Tag", "-1"},
        {"Form3", "HeuteYOffset_Value", "99"},
        {"Form3", "HeuteYOffsetDHG_Value", "99"},
        {"Form1", "Left", "-32000"},
        {"Form1", "Left", "-1920"},
        {"Form1", "Left", "9999"},
        {"Form3", "Height", "-32000"},
        {"Form1", "BtnJUe_Tag", "24313"},
        {"Form3", "TermineSortieren_Tag", "-1"},
    };
    // Narrowing a range so far that one of these falls out would silently turn a stored value into
    // the default. The -1 for FeiertagLand_Tag, for one, has to reach holidayStateFromSettings,
    // where it means that no country is selected.
    for (const auto& k : kept) {
        const SettingDef* d = findSetting(QLatin1StringView(k.section), QLatin1StringView(k.key));
        ASSERT_NE(d, nullptr) << k.key;
        EXPECT_EQ(readBack(*d, QLatin1StringView(k.text)), QLatin1StringView(k.text)) << k.key;
    }
}

TEST(SettingsValues, MissingKeysKeepTheDefaults) {
    const IniDocument doc = IniDocument::parse(
        QStringLiteral("[Form3]\r\nWeckerMinuten_Value=5\r\n[Form1\\ToDo_Font]\r\nSize=12\r\n"));
    SettingsRecord r;
    readAllSettings(doc, r);
    SettingsRecord expected;
    expected.Form3.WeckerMinuten_Value = 5;
    expected.Form1.ToDo_Font.Size = 12;
    // Comparing whole records shows that the two given keys changed and that nothing else moved.
    EXPECT_EQ(r, expected);
    // Keys are found without regard to case.
    readAllSettings(IniDocument::parse(QStringLiteral("[form3]\r\nweckerminuten_value=7\r\n")), r);
    EXPECT_EQ(r.Form3.WeckerMinuten_Value, 7);
}

TEST(SettingsValues, ByName) {
    SettingsRecord r;
    ASSERT_TRUE(
        setSetting(r, QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value"), QStringLiteral("24"))
            .ok());
    EXPECT_EQ(r.Form3.AnzeigeMonate_Value, 24);
    // Section and key are found without regard to case here as well, and the font's subsection is
    // addressed by its full name.
    ASSERT_TRUE(setSetting(r, QStringLiteral("form1\\todo_font"), QStringLiteral("name"),
                           QStringLiteral("Courier New"))
                    .ok());
    EXPECT_EQ(r.Form1.ToDo_Font.Name, QStringLiteral("Courier New"));
    // Accepts any spelling the boolean parser knows; reading it back below gives the normal form
    // FALSE.
    ASSERT_TRUE(
        setSetting(r, QStringLiteral("Form12"), QStringLiteral("ST_Checked"), QStringLiteral("no")).ok());
    EXPECT_FALSE(r.Form12.ST_Checked);
    EXPECT_EQ(*getSetting(r, QStringLiteral("Form12"), QStringLiteral("ST_Checked")),
              QStringLiteral("FALSE"));

    struct Bad {
        const char* section;
        const char* key;
        const char* text;
    } bad[] = {
        {"Form3", "AnzeigeMonate_Value", "viele"},
        {"Form3", "ShowST_Down", "1"},
        {"Form3", "Unbekannt", "1"},
        {"Form2", "AnzeigeMonate_Value", "1"},
        {"Form1", "FormVersion", "0"},
        {"Form1", "ToDo_Font", "Tahoma"}, // a font is a subsection, not a key
        {"Form1", "WindowState", "2"},    // the main window keeps no window state
    };
    for (const Bad& b : bad) {
        // A refused value must leave no trace, so the record is copied first and compared whole
        // afterwards.
        const SettingsRecord before = r;
        const Status st = setSetting(r, QString::fromLatin1(b.section), QString::fromLatin1(b.key),
                                     QString::fromLatin1(b.text));
        ASSERT_FALSE(st.ok()) << b.key;
        EXPECT_FALSE(st.error().isEmpty()) << b.key;
        EXPECT_EQ(r, before) << b.key;
    }
    // A form version can be read by name although setting one is refused above.
    EXPECT_EQ(*getSetting(r, QStringLiteral("Form4"), QStringLiteral("FormVersion")), QStringLiteral("0"));
    EXPECT_FALSE(getSetting(r, QStringLiteral("Form4"), QStringLiteral("Nope")).ok());
}

// ----------------------------------------------------------------------------------------------- files

TEST_F(SettingsFiles, EveryValueReadsBackUnchanged) {
    const SettingsRecord changed = changedRecord();
    // If changedRecord returned plain defaults, the comparison below would pass even with nothing
    // written.
    ASSERT_NE(changed, SettingsRecord{});
    {
        // The inner block ends this store before the next one opens, so the values can only come
        // back through the file.
        SettingsStore store(path());
        ASSERT_TRUE(store.writeAll(changed).ok());
    }
    SettingsStore again(path());
    SettingsRecord back;
    ASSERT_TRUE(again.readAll(back).ok());
    EXPECT_EQ(back, changed);
    // Written once more, the file stays byte for byte.
    const QByteArray bytes = readFile(path());
    // Writing what was just read must not reorder, reformat or requote anything, or files would
    // change with each save.
    ASSERT_TRUE(again.writeAll(back).ok());
    EXPECT_EQ(readFile(path()), bytes);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.contains("\n\n"));
    // Equal counts mean that each line feed has its carriage return, so no line ends in the bare
    // Unix form.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
}

TEST_F(SettingsFiles, WritingAWindowKeepsTheRestOfTheFile) {
    writeFile(
        path(),
        "[Form3]\r\nFormVersion=0\r\nFremd=bleibt\r\nAnzeigeMonate_Value=12\r\n\r\n[Andere]\r\nx=1\r\n");
    SettingsStore store(path());
    SettingsRecord r;
    ASSERT_TRUE(store.read(SettingsSection::Form3, r).ok());
    EXPECT_EQ(r.Form3.AnzeigeMonate_Value, 12);
    r.Form3.AnzeigeMonate_Value = 13;
    r.Form1.Panel1_Width = 500; // another window's value: not written with Form3
    ASSERT_TRUE(store.write(SettingsSection::Form3, r).ok());
    const IniDocument doc = IniDocument::parse(decodeText(readFile(path())));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma in the list would split the macro's arguments.
    EXPECT_EQ(doc.sectionNames(), (QStringList{"Form3", "Andere"}));
    // Existing keys, the foreign one included, stay where they were. Only the first three are
    // compared because keys the file lacked may follow them.
    EXPECT_EQ(doc.keys(QStringLiteral("Form3")).mid(0, 3),
              (QStringList{"FormVersion", "Fremd", "AnzeigeMonate_Value"}));
    EXPECT_EQ(doc.value(QStringLiteral("Form3"), QStringLiteral("Fremd")), QStringLiteral("bleibt"));
    EXPECT_EQ(doc.value(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value")),
              QStringLiteral("13"));
    EXPECT_FALSE(doc.hasSection(QStringLiteral("Form1")));
}

TEST_F(SettingsFiles, OldWindowsFileWithUmlauts) {
    // The umlauts are single bytes of the old Western code page, which are not valid UTF-8, so the
    // reader has to notice and decode them differently. A \x escape takes in all hex digits that
    // follow; text going on with a letter from a to f would need the literal split at that point.
    writeFile(
        path(),
        "[Form3]\r\nFormVersion=0\r\nBenutzername_Text=J\xFCrgen M\xFCller\r\nShowBallon_Checked=False\r\n"
        "autobackupPath_Text=$data$\\Sicherungen\\\xC4ltere\r\n[Form1\\ToDo_Font]\r\nName=Courier "
        "New\r\nStyle=3\r\n"
        "[Form1]\r\nPListe_Hint=Eink\xE4ufe\r\n");
    SettingsStore store(path());
    SettingsRecord r;
    ASSERT_TRUE(store.readAll(r).ok());
    EXPECT_EQ(r.Form3.Benutzername_Text, QStringLiteral("Jürgen Müller"));
    EXPECT_FALSE(r.Form3.ShowBallon_Checked);
    EXPECT_EQ(r.Form3.autobackupPath_Text, QStringLiteral("$data$\\Sicherungen\\Ältere"));
    EXPECT_EQ(r.Form1.PListe_Hint, QStringLiteral("Einkäufe"));
    EXPECT_EQ(r.Form1.ToDo_Font.Name, QStringLiteral("Courier New"));
    // Style is a set of bits: 3 holds those for bold and italic and leaves underline out.
    EXPECT_TRUE(r.Form1.ToDo_Font.bold());
    EXPECT_TRUE(r.Form1.ToDo_Font.italic());
    EXPECT_FALSE(r.Form1.ToDo_Font.underline());
    // Saved again as UTF-8.
    ASSERT_TRUE(store.write(SettingsSection::Form1, r).ok());
    // This line belongs to Form3, though only Form1 was written. A file has one encoding, so
    // saving one window has to convert the text of the others too.
    EXPECT_TRUE(readFile(path()).contains("Benutzername_Text=J\xC3\xBCrgen M\xC3\xBCller\r\n"));
    EXPECT_TRUE(readFile(path()).contains("PListe_Hint=Eink\xC3\xA4ufe\r\n"));
}

TEST_F(SettingsFiles, ReadingTakesInAnOutsideChange) {
    SettingsStore store(path());
    SettingsRecord r;
    ASSERT_TRUE(store.write(SettingsSection::Form3, r).ok());
    // Stands in for another process: it changes the file while the first store still holds what it
    // wrote itself.
    SettingsStore other(path());
    ASSERT_TRUE(
        other.set(QStringLiteral("Form3"), QStringLiteral("WeckerMinuten_Value"), QStringLiteral("30")).ok());
    // A store that answered from its own copy would still give the default here; read has to look
    // at the file again.
    ASSERT_TRUE(store.read(SettingsSection::Form3, r).ok());
    EXPECT_EQ(r.Form3.WeckerMinuten_Value, 30);
}

TEST_F(SettingsFiles, GetAndSetByName) {
    // The shipped defaults take the place of the user's file, so that the byte checks below run on
    // a complete file in the usual layout.
    copyShipped(QStringLiteral("settings.def"), dir.path());
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("settings.def")), path()));
    const QByteArray before = readFile(path());
    SettingsStore store(path());
    EXPECT_EQ(*store.get(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value")),
              QStringLiteral("10"));
    // The blanks around the number are accepted but not stored, as the check for the exact line
    // below shows.
    ASSERT_TRUE(
        store.set(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value"), QStringLiteral(" 36 "))
            .ok());
    ASSERT_TRUE(
        store.set(QStringLiteral("Form3"), QStringLiteral("useSSL_Checked"), QStringLiteral("no")).ok());
    EXPECT_EQ(*store.get(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value")),
              QStringLiteral("36"));
    // Written in the file's own form.
    const QByteArray after = readFile(path());
    EXPECT_TRUE(after.contains("\r\nAnzeigeMonate_Value=36\r\n"));
    EXPECT_TRUE(after.contains("\r\nuseSSL_Checked=FALSE\r\n"));
    EXPECT_EQ(after.size(), before.size() + 1); // "36" for "10", "FALSE" for "TRUE"

    // Refused rather than written: a value outside the range would read as the default.
    for (const char* bad : {"x", "-3", "0", "241", "99999999999"}) {
        const Status st =
            store.set(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value"), QLatin1StringView(bad));
        ASSERT_FALSE(st.ok()) << bad;
        EXPECT_EQ(readFile(path()), after) << bad;
    }
    // The message names the permitted range, in German, so that the user can correct the entry.
    EXPECT_TRUE(
        store.set(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value"), QStringLiteral("241"))
            .error()
            .contains(QStringLiteral("1 bis 240")));
    // A value in the file that does not convert reads as the default.
    writeFile(path(), "[Form3]\r\nAnzeigeMonate_Value=x\r\n");
    EXPECT_EQ(*store.get(QStringLiteral("Form3"), QStringLiteral("AnzeigeMonate_Value")),
              QStringLiteral("10"));
}

TEST_F(SettingsFiles, FileWithFiftyThousandForeignSectionsReadsCorrectly) {
    // Another program's leftovers between and after the windows' sections; bench_ini times this case.
    QString text = QStringLiteral("[Form3]\r\nAnzeigeMonate_Value=24\r\n");
    // The placeholder %1 occurs twice and a single arg fills both, so section Fremd7 holds the
    // value 7. The foreign key has the name of a real one, which would expose a lookup that
    // ignored the section.
    for (int i = 0; i < 50000; ++i) text += QStringLiteral("[Fremd%1]\r\nAnzeigeMonate_Value=%1\r\n").arg(i);
    text += settingsDefText() + QStringLiteral("[form1]\r\nPanel1_Width=300\r\n");
    writeFile(path(), text.toUtf8());
    SettingsStore store(path());
    SettingsRecord r;
    ASSERT_TRUE(store.readAll(r).ok());
    SettingsRecord expected;
    expected.Form1.CBDesign_Hint = QStringLiteral("Standard");
    expected.Form3.AnzeigeMonate_Value = 24; // the first occurrence counts
    expected.Form1.Panel1_Width = 238;       // the shipped value comes before the repeated section's
    EXPECT_EQ(r, expected);
    // The first Form3 has no form version; it stands in the later block from the shipped text. The
    // sum is 0 only if sections of the same name are searched together, otherwise Form3 would add
    // -1.
    EXPECT_EQ(formVersionSum(store.file().document()), 0);
    // Looks up the last foreign section in lower case, so the search has to reach the end of the
    // list and ignore case there as well.
    EXPECT_EQ(
        store.file().document().value(QStringLiteral("fremd49999"), QStringLiteral("anzeigemonate_value")),
        QStringLiteral("49999"));
}

TEST_F(SettingsFiles, FailedWriteKeepsTheOldFile) {
    SettingsStore store(path());
    SettingsRecord r;
    ASSERT_TRUE(store.writeAll(r).ok());
    const QByteArray before = readFile(path());
    // Changes a value so that a write which got through in spite of the failure would show in the
    // bytes.
    r.Form3.Benutzername_Text = QStringLiteral("neu");
    // The failure comes before the first byte, halfway, and after as many bytes as the old file
    // has. The cast of 0 is needed because the elements of a braced list must share one type.
    for (qint64 failAt : {qint64(0), before.size() / 2, before.size()}) {
        WriteOptions opt;
        opt.failAfterBytes = failAt;
        EXPECT_FALSE(store.write(SettingsSection::Form3, r, opt).ok()) << failAt;
        EXPECT_EQ(readFile(path()), before) << failAt;
    }
}

TEST_F(SettingsFiles, DirectoryThatCannotBeWritten) {
    // A plain file stands where the path needs a directory, so the directory cannot be created,
    // whatever rights the test runs with.
    writeFile(dir.filePath(QStringLiteral("nofolder")), "x");
    SettingsStore store(dir.filePath(QStringLiteral("nofolder/user/settings41.ini")));
    SettingsRecord r;
    const Status st = store.writeAll(r);
    ASSERT_FALSE(st.ok());
    // The message has to name the file, so that the user can tell which one could not be saved.
    EXPECT_TRUE(st.error().contains(QStringLiteral("settings41.ini"))) << st.error().toStdString();
    // Reading a file that is not there keeps the defaults.
    ASSERT_TRUE(store.readAll(r).ok());
    EXPECT_EQ(r, SettingsRecord{});
}

// ------------------------------------------------------------------------------------------- the check

TEST_F(SettingsFiles, DamagedSettings) {
    // Stays unchanged, since replace works in place and the cases edit copies. Their search texts
    // need FormVersion to be the first line below its section header; if it moved, nothing would
    // be replaced, the sum would be 0 and the case would fail.
    const QString def = settingsDefText();
    // The sum adds the form versions of the 11 sections and takes -1 for one that is missing or no
    // number. Leaving out Form12 thus gives -1, a version of 1 gives 1, and an empty file -11. A
    // version in a font's subsection does not count for its window.
    struct Case {
        const char* what;
        QString text;
        int sum;
    } cases[] = {
        {"complete", def, 0},
        {"without Form12",
         [&] {
             IniDocument d = IniDocument::parse(def);
             d.removeSection(QStringLiteral("Form12"));
             return d.toText();
         }(),
         -1},
        {"FormVersion not a number",
         QString(def).replace(QStringLiteral("[Form4]\r\nFormVersion=0"),
                              QStringLiteral("[Form4]\r\nFormVersion=x")),
         -1},
        {"FormVersion 1",
         QString(def).replace(QStringLiteral("[Form7]\r\nFormVersion=0"),
                              QStringLiteral("[Form7]\r\nFormVersion=1")),
         1},
        {"only a font subsection", QStringLiteral("[Form1\\ToDo_Font]\r\nFormVersion=0\r\n"), -11},
        {"empty", QString(), -11},
    };
    for (const Case& c : cases) {
        writeFile(path(), c.text.toUtf8());
        auto sum = formVersionSum(path());
        ASSERT_TRUE(sum.ok()) << c.what;
        EXPECT_EQ(*sum, c.sum) << c.what;
        // Any sum other than 0 means damage, whether it is negative or positive.
        EXPECT_EQ(settingsDamaged(*sum), c.sum != 0) << c.what;
    }
    QFile::remove(path());
    // A file that does not exist counts like an empty one and is not an error.
    EXPECT_EQ(*formVersionSum(path()), -11);
    // A directory with the file's name exists but cannot be read as a file; that must come back as
    // an error and not as a sum.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("settings41.ini")));
    EXPECT_FALSE(formVersionSum(path()).ok());
}

TEST_F(SettingsFiles, WrittenRecordPassesTheCheck) {
    SettingsStore store(path());
    // The changed record holds awkward texts, so this also shows that none of them hides or breaks
    // a section's form version.
    ASSERT_TRUE(store.writeAll(changedRecord()).ok());
    EXPECT_EQ(*formVersionSum(path()), 0);
}

// ------------------------------------------------------------------------------------------ window hooks

TEST(SettingsHooks, MainWindowBeforeWrite) {
    Form1Settings s;
    // Starts with the window parked, the one position that must not be stored; the hook has to put
    // keptLeft in its place.
    s.Placement.Left = kParkedLeft;
    MainWindowWriteState st;
    // The flags become one digit each, in order: true, false, true gives "101".
    st.moreCategoriesChecked = {true, false, true};
    st.keptLeft = 120;
    st.starSignColumnWidth = 95;
    st.maximised = true;
    // Year and month are packed into one number: 2026 * 12 is 24312, plus 11 gives the 24323
    // expected in BtnJUe_Tag.
    st.yearOverviewFirstMonth = 2026 * 12 + 11;
    mainWindowBeforeWrite(s, st);
    EXPECT_EQ(s.MehrKat_Hint, QStringLiteral("101"));
    EXPECT_EQ(s.Placement.Left, 120);
    EXPECT_EQ(s.Panel2_Tag, 95);
    EXPECT_EQ(s.ToolButton8_Tag, 1);
    EXPECT_EQ(s.BtnJUe_Tag, 24323);
    // A window that is not parked keeps its left edge.
    s.Placement.Left = 30;
    st.maximised = false;
    // No flags give an empty text, not a row of zeros. The state still holds keptLeft = 120, so a
    // left edge of 30 afterwards shows that it is used only for a parked window.
    st.moreCategoriesChecked.clear();
    mainWindowBeforeWrite(s, st);
    EXPECT_EQ(s.Placement.Left, 30);
    EXPECT_EQ(s.ToolButton8_Tag, 0);
    EXPECT_EQ(s.MehrKat_Hint, QString());
}

TEST(SettingsHooks, MainWindowAfterRead) {
    Form1Settings s;
    MainWindowReadState r = mainWindowAfterRead(s);
    // An untouched record gives the starting values: a width of 80, not maximised, and no first
    // month at all instead of a month of 0.
    EXPECT_EQ(r.starSignColumnWidth, 80);
    EXPECT_FALSE(r.maximised);
    EXPECT_FALSE(r.yearOverviewFirstMonth.has_value());
    s.ToolButton8_Tag = 1;
    s.BtnJUe_Tag = 24323;
    s.Panel2_Tag = 60;
    r = mainWindowAfterRead(s);
    EXPECT_TRUE(r.maximised);
    EXPECT_EQ(r.yearOverviewFirstMonth, 24323);
    EXPECT_EQ(r.starSignColumnWidth, 60);
    // Only 1 stands for maximised; any other number, such as this 2, is not taken for true.
    s.ToolButton8_Tag = 2;
    EXPECT_FALSE(mainWindowAfterRead(s).maximised);
}

TEST(SettingsHooks, CountryListOrder) {
    QTemporaryDir dir;
    // Only the names matter for the list, so the content is a dummy. The names cover mixed case,
    // an umlaut, a digit, an underscore, another extension and additional.hol, which holds the
    // optional days and is no country.
    for (const char* n : {"Schweiz.hol", "Österreich.hol", "deutschland.hol", "additional.hol", "1Test.hol",
                          "_x.hol", "Belgien.txt", "Zypern.hol"})
        writeFile(dir.filePath(QString::fromUtf8(n)), "x\1");
    // The item for no holidays leads, then come punctuation, digits and letters. Case is ignored
    // and Ö sorts as O, so "Österreich" stands between "deutschland" and "Schweiz"; by code points
    // it would come last.
    EXPECT_EQ(holidayCountryList(dir.path()), (QStringList{"_   - keine -", "_x", "1Test", "deutschland",
                                                           "Österreich", "Schweiz", "Zypern"}));
    QTemporaryDir empty;
    // The list is not empty even without country files, so there is an item to select at position
    // 0.
    EXPECT_EQ(holidayCountryList(empty.path()), QStringList{noHolidaysItem()});
    EXPECT_TRUE(holidayCountryLess(QStringLiteral("Abc"), QStringLiteral("abd")));
    EXPECT_TRUE(holidayCountryLess(QStringLiteral("a-b"), QStringLiteral("a1")));
    EXPECT_TRUE(holidayCountryLess(QStringLiteral("A1"), QStringLiteral("Aa")));
    // Equal names must not count as less in either direction; std::sort needs such a strict order.
    EXPECT_FALSE(holidayCountryLess(QStringLiteral("Aa"), QStringLiteral("Aa")));
}

// Sets up a data directory with one real country file and three optional days, and loads the
// choices from it. Tests that rewrite additional.hol afterwards still see the three days in
// choices.
class HolidayChoiceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        copyShipped(QStringLiteral("Deutschland.hol"), dir.path());
        // Optional days need more than five columns.
        writeFile(dir.filePath(QStringLiteral("additional.hol")),
                  holRow({"Name", "Datum", "Wochentag", "Versatz", "Hinweis", "-"}) +
                      holRow({"Valentinstag", "14.02", "0", "0", "", ""}) +
                      holRow({"Weiberfastnacht", "Easter", "0", "-52", "", ""}) +
                      holRow({"Halloween", "31.10", "0", "0", "", ""}));
        // Has to follow the writing of the files, since the choices are what the directory holds
        // at this moment.
        choices = settingsWindowBeforeRead(dir.path());
        // indexOf gives -1 for a missing name, so a country file that did not arrive shows up as
        // position -1.
        germany = static_cast<int>(choices.countries.indexOf(QStringLiteral("Deutschland")));
        regions = holidayRegionList(dir.path(), QStringLiteral("Deutschland"));
    }
    QTemporaryDir dir;
    HolidayChoices choices;
    int germany = -1;
    QStringList regions;
};

TEST_F(HolidayChoiceFiles, ChoicesFromTheDataDirectory) {
    EXPECT_EQ(choices.countries, (QStringList{"_   - keine -", "Deutschland"}));
    // The cases in the next test select state 3, which needs at least four entries.
    ASSERT_GT(regions.size(), 3);
    EXPECT_EQ(choices.optionalDays, (QStringList{"Valentinstag", "Weiberfastnacht", "Halloween"}));
    // With five columns, or without day rows, there are none.
    writeFile(dir.filePath(QStringLiteral("additional.hol")),
              holRow({"Name", "Datum", "Wochentag", "Versatz", "Hinweis"}) +
                  holRow({"Valentinstag", "14.02", "0", "0", ""}));
    EXPECT_TRUE(optionalDayList(dir.path()).isEmpty());
    // Six columns are enough for optional days, but the first row holds the headings, so a file
    // with nothing else offers none.
    writeFile(dir.filePath(QStringLiteral("additional.hol")),
              holRow({"Name", "Datum", "Wochentag", "Versatz", "Hinweis", "-"}));
    EXPECT_TRUE(optionalDayList(dir.path()).isEmpty());
    // A country file with five columns offers no states.
    writeFile(dir.filePath(QStringLiteral("Fuenf.hol")), holRow({"Name", "Datum", "Art", "Offset", "Bund"}) +
                                                             holRow({"Neujahr", "01.01", "0", "0", "#"}));
    EXPECT_TRUE(holidayRegionList(dir.path(), QStringLiteral("Fuenf")).isEmpty());
    // The item for no holidays stands for no file, so there are no states to read.
    EXPECT_TRUE(holidayRegionList(dir.path(), noHolidaysItem()).isEmpty());
}

TEST_F(HolidayChoiceFiles, StoredPositionsSelectCountryAndState) {
    // The cases below have the position 1 written in; with another country in the list they would
    // select the wrong one.
    ASSERT_EQ(germany, 1);
    struct Case {
        int land, bundesland;
        int country, region;
        const char* file;
    } cases[] = {
        {1, 3, 1, 3, "Deutschland.hol"},
        {1, 99, 1, 0, "Deutschland.hol"}, // state out of range: the first of the list stays
        {1, -1, 1, -1, "Deutschland.hol"},
        {0, 0, 0, -1, ""},  // "keine": no file, no states
        {99, 2, 0, -1, ""}, // country out of range: the first item stays
        {-1, 0, -1, -1, ""},
    };
    // A stored position past the end falls back to the first item, while -1 stays -1 for no
    // selection. For {99, 2} the country becomes item 0, which has no states, so the region is -1
    // although the stored 2 looks valid.
    for (const Case& c : cases) {
        Form3Settings s;
        s.FeiertagLand_Tag = c.land;
        s.FeiertagBundesland_Tag = c.bundesland;
        // Both texts are shorter than their lists. Missing digits count as not chosen: "1001" is
        // filled up to eight as "10010000", and "01" becomes "010" for the three optional days.
        s.AndereSpezielleTageLabel_Hint = QStringLiteral("1001");
        s.AdditionalFT_Hint = QStringLiteral("01");
        const HolidayState st = holidayStateFromSettings(s, choices, dir.path());
        EXPECT_EQ(st.countryIndex, c.country) << c.land << "/" << c.bundesland;
        EXPECT_EQ(st.regionIndex, c.region) << c.land << "/" << c.bundesland;
        EXPECT_EQ(st.regions.isEmpty(), c.country != 1);
        EXPECT_EQ(st.holidays.countryFile, QString::fromLatin1(c.file));
        EXPECT_EQ(st.holidays.region, c.region);
        EXPECT_EQ(st.holidays.special, QStringLiteral("10010000"));
        ASSERT_EQ(st.optionalDays.size(), static_cast<std::size_t>(choices.optionalDays.size()));
        EXPECT_EQ(st.holidays.additional, QStringLiteral("010"));
    }
}

TEST_F(HolidayChoiceFiles, WrittenBackAndReadAgain) {
    Form3Settings s;
    SettingsWindowWriteState w;
    // Eight flags, the second and fifth set, which have to come out as "01001000".
    w.specialDays = {false, true, false, false, true, false, false, false};
    w.optionalDays = std::vector<bool>(static_cast<std::size_t>(choices.optionalDays.size()), true);
    w.countryIndex = germany;
    w.regionIndex = 2;
    // Neither cipher nor pass phrases are given; no proxy password is set, so the hook has nothing
    // to encipher.
    settingsWindowBeforeWrite(s, w, {}, {});
    EXPECT_EQ(s.AndereSpezielleTageLabel_Hint, QStringLiteral("01001000"));
    EXPECT_EQ(s.AdditionalFT_Hint, QString(choices.optionalDays.size(), u'1'));
    EXPECT_EQ(s.FeiertagLand_Tag, germany);
    EXPECT_EQ(s.FeiertagBundesland_Tag, 2);
    // Reads back from the same record what the hook stored, so writing and reading have to agree
    // on the digit order and on the meaning of the positions.
    const HolidayState st = holidayStateFromSettings(s, choices, dir.path());
    EXPECT_EQ(st.specialDays, w.specialDays);
    EXPECT_EQ(st.optionalDays, w.optionalDays);
    EXPECT_EQ(st.regionIndex, 2);
    // The core takes the settings as they are.
    HolidayCalendar cal;
    cal.load(dir.path(), st.holidays);
    EXPECT_FALSE(cal.country().isEmpty());
    EXPECT_EQ(cal.settings().region, 2);
}

TEST(SettingsHooks, Flags) {
    // Only as many digits as asked for are read, so the last 1 is dropped. A character other than
    // 1, such as the x, counts as false, and a short text is filled up with false.
    EXPECT_EQ(flagsFromText(QStringLiteral("1x01"), 3), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(flagsFromText(QStringLiteral("1"), 3), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(flagsFromText(QStringLiteral("111"), 0), std::vector<bool>{});
    EXPECT_EQ(flagsToText({true, false}), QStringLiteral("10"));
}

TEST(SettingsHooks, Passwords) {
    struct Call {
        QString hex, phrase;
    };
    std::vector<Call> calls;
    // Stands in for the real cipher: it notes each call, and its result shows which stored text it
    // was given.
    const PasswordDecipher decipher = [&](const QString& hex, const QString& phrase) {
        calls.push_back({hex, phrase});
        return QStringLiteral("klar:") + hex;
    };
    const PassPhrases phrases{QStringLiteral("1111111111"), QStringLiteral("2222222222")};

    Form3Settings s;
    Passwords p = decipherPasswords(s, decipher, phrases);
    // Empty fields are not passed to the cipher; the passwords stay unset, which differs from an
    // empty password.
    EXPECT_FALSE(p.account || p.data || p.proxy);
    EXPECT_TRUE(calls.empty());

    s.Benutzerpasswort_Hint = QStringLiteral("AA");
    s.Datenpasswort_Hint = QStringLiteral("BB");
    s.ProxyPasswort_Text = QStringLiteral("CC");
    p = decipherPasswords(s, decipher, phrases);
    EXPECT_EQ(p.account, QStringLiteral("klar:AA"));
    EXPECT_EQ(p.data, QStringLiteral("klar:BB"));
    EXPECT_EQ(p.proxy, QStringLiteral("klar:CC"));
    ASSERT_EQ(calls.size(), 3u);
    // The phrases differ, so this shows which one went with which field. The proxy password shares
    // the phrase of the account; only the data password has its own. The indices also fix the
    // order of the calls.
    EXPECT_EQ(calls[0].phrase, phrases.account);
    EXPECT_EQ(calls[1].phrase, phrases.data);
    EXPECT_EQ(calls[2].phrase, phrases.account);

    // Only the data password stored: the others stay unset.
    s.Benutzerpasswort_Hint.clear();
    s.ProxyPasswort_Text.clear();
    p = decipherPasswords(s, decipher, phrases);
    EXPECT_FALSE(p.account.has_value());
    EXPECT_TRUE(p.data.has_value());
}

TEST(SettingsHooks, PasswordsNeverReachTheRecordInClear) {
    const PassPhrases phrases{QStringLiteral("1111111111"), QStringLiteral("2222222222")};
    // Gives out only the lengths of its inputs, so the clear text cannot appear in the result: six
    // letters and a phrase of ten give "6|10".
    const PasswordEncipher encipher = [](const QString& clear, const QString& phrase) {
        return QStringLiteral("%1|%2").arg(clear.size()).arg(phrase.size());
    };
    Form3Settings s;
    // Without a cipher the password is refused and the field stays empty; it must not be stored
    // readable instead.
    EXPECT_FALSE(storeAccountPassword(s, QStringLiteral("geheim"), {}, phrases).ok());
    EXPECT_TRUE(s.Benutzerpasswort_Hint.isEmpty());
    ASSERT_TRUE(storeAccountPassword(s, QStringLiteral("geheim"), encipher, phrases).ok());
    ASSERT_TRUE(storeDataPassword(s, QStringLiteral("daten"), encipher, phrases).ok());
    EXPECT_EQ(s.Benutzerpasswort_Hint, QStringLiteral("6|10"));
    EXPECT_EQ(s.Datenpasswort_Hint, QStringLiteral("5|10"));

    SettingsWindowWriteState w;
    w.proxyPassword = QStringLiteral("proxy");
    // The window hook keeps the same rule: lacking a cipher, it leaves the field empty although a
    // proxy password is waiting in the state.
    settingsWindowBeforeWrite(s, w, {}, phrases);
    EXPECT_TRUE(s.ProxyPasswort_Text.isEmpty());
    settingsWindowBeforeWrite(s, w, encipher, phrases);
    EXPECT_EQ(s.ProxyPasswort_Text, QStringLiteral("5|10"));
    // Unset means that there is no new password to store. The field then has to keep its
    // enciphered text, or saving the window for another reason would lose the password.
    w.proxyPassword.reset();
    settingsWindowBeforeWrite(s, w, encipher, phrases);
    EXPECT_EQ(s.ProxyPasswort_Text, QStringLiteral("5|10"));
}

TEST(ShippedHolidayFiles, OfferTheirCountriesAndOptionalDays) {
    // Runs on the real data directory, so a renamed or missing country file is noticed here and
    // not first in the settings window.
    const HolidayChoices c = settingsWindowBeforeRead(QStringLiteral(ZF_SHIPPED_DATA_DIR));
    EXPECT_EQ(c.countries.value(0), QStringLiteral("_   - keine -"));
    EXPECT_TRUE(c.countries.contains(QStringLiteral("Deutschland")));
    EXPECT_TRUE(c.countries.contains(QStringLiteral("Österreich")));
    EXPECT_TRUE(c.countries.contains(QStringLiteral("Schweiz")));
    EXPECT_FALSE(c.countries.contains(QStringLiteral("additional")));
    EXPECT_EQ(c.optionalDays.value(0), QStringLiteral("Valentinstag"));
    // Only a lower limit, so more optional days can be added without touching the test. The first
    // one is fixed above because stored flags belong to positions in this list, and a day put in
    // front would shift them.
    EXPECT_GE(c.optionalDays.size(), 20);
}
