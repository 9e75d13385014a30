/*
 * Checks how a list of named, coloured categories is loaded, saved, edited and turned into menu
 * and toolbar data. The fixture tests work on two parallel text files in a temporary directory:
 * line n of one holds a name, line n of the other its colour. A category's number is its one-based
 * position in the list and 0 names none, so moving or deleting rows changes what a number refers
 * to. Edits happen in memory in KategorienVerwaltung, and reach the files here when the list
 * returned by apply() is passed to the store's save().
 */
#include "storage/categories.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

std::vector<int> colours(const KategorienListe& l) {
    std::vector<int> c;
    for (const Kategorie& k : l) c.push_back(k.color);
    return c;
}

QStringList names(const KategorienListe& l) {
    QStringList n;
    for (const Kategorie& k : l) n << k.name;
    return n;
}

// Lacks the "Derzeit Ausgeblendet" entry of the default list, so a test that expects this list
// back also notices if the defaults were filled in instead.
KategorienListe fiveCategories() {
    return {{QStringLiteral("Rot"), 255},
            {QStringLiteral("Grün"), 32768},
            {QStringLiteral("Blau"), 16711680},
            {QStringLiteral("Gelb"), 32896},
            {QStringLiteral("Sonstige"), 0}};
}

class CategoryFiles : public ::testing::Test {
protected:
    // Must stay declared before store: members are initialised in declaration order, and store
    // takes its path from dir. Each test gets a fresh fixture and so an empty directory.
    QTemporaryDir dir;
    CategoryStore store{dir.path()};
    QString namesPath() const { return dir.filePath(QStringLiteral("Kategorien.dat")); }
    QString coloursPath() const { return dir.filePath(QStringLiteral("KategorienFarben.dat")); }
};

} // namespace

TEST(Categories, DefaultList) {
    const KategorienListe d = defaultCategories();
    EXPECT_EQ(names(d), (QStringList{"Rot", "Grün", "Blau", "Gelb", "Derzeit Ausgeblendet", "Sonstige"}));
    EXPECT_EQ(colours(d), (std::vector<int>{255, 32768, 16711680, 32896, 0, 0}));
}

TEST_F(CategoryFiles, WithoutColourFileTheDefaultColoursAreTaken) {
    // Colours are assigned by position whatever the names are: a list longer than the defaults is
    // filled up with 0, a shorter one takes just the first colours.
    struct Case {
        int count;
        std::vector<int> expected;
    } cases[] = {
        {6, {255, 32768, 16711680, 32896, 0, 0}},
        {8, {255, 32768, 16711680, 32896, 0, 0, 0, 0}},
        {3, {255, 32768, 16711680}},
    };
    for (const Case& c : cases) {
        QByteArray text;
        for (int i = 0; i < c.count; ++i) text += "K" + QByteArray::number(i) + "\r\n";
        writeFile(namesPath(), text);
        KategorienListe list;
        auto r = store.load(list);
        ASSERT_TRUE(r.ok() && *r) << c.count;
        EXPECT_EQ(colours(list), c.expected) << c.count;
        // Loading must not create the colour file; otherwise the next case would read that file
        // instead of falling back to the defaults.
        EXPECT_FALSE(QFile::exists(coloursPath()));
    }
}

TEST_F(CategoryFiles, ColourLines) {
    writeFile(namesPath(), "A\r\nB\r\nC\r\nD\r\nE\r\n");
    // There are five names, so five colours are expected however many lines the file has. A line
    // that is not wholly a decimal number gives 0 but still uses up its position: in the first
    // case "rot" becomes 0 and " 3 " still reaches the third category, with its blanks ignored.
    struct Case {
        QByteArray file;
        std::vector<int> expected;
    } cases[] = {
        {"1\r\nrot\r\n 3 \r\n", {1, 0, 3, 0, 0}},                 // not a number, missing lines
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n", {1, 2, 3, 4, 5}}, // surplus ignored
        {"0x10\r\n12abc\r\n\r\n-5\r\n16777215\r\n", {0, 0, 0, -5, 16777215}},
        {"", {0, 0, 0, 0, 0}}, // an empty colour file is no missing file
    };
    for (const Case& c : cases) {
        writeFile(coloursPath(), c.file);
        KategorienListe list;
        ASSERT_TRUE(store.load(list).ok());
        EXPECT_EQ(colours(list), c.expected) << c.file.constData();
    }
}

TEST_F(CategoryFiles, MissingNamesFileLeavesTheListAsItIs) {
    // A colour file on its own must not count as a stored list.
    writeFile(coloursPath(), "1\r\n");
    KategorienListe list = fiveCategories();
    auto r = store.load(list);
    ASSERT_TRUE(r.ok());
    // ok() with a false value means there was nothing to load, which is different from an error.
    EXPECT_FALSE(*r);
    EXPECT_EQ(list, fiveCategories());
}

TEST_F(CategoryFiles, OldWindowsFilesWithUmlauts) {
    struct Case {
        const char* what;
        // The literals are split before the final "e" because a hex escape takes in every hex
        // digit that follows: "\xDFe" would be one oversized character. The colour file below is
        // split before "32768" for the same reason.
        QByteArray names;
    } cases[] = {
        {"Windows-1252", "Gr\xFCn\r\nB\xFCro & Stra\xDF"
                         "e\r\n"},
        {"UTF-8 with BOM", "\xEF\xBB\xBFGr\xC3\xBCn\r\nB\xC3\xBCro & Stra\xC3\x9F"
                           "e\r\n"},
        {"LF only, no line end at the end", "Gr\xC3\xBCn\nB\xC3\xBCro & Stra\xC3\x9F"
                                            "e"},
    };
    for (const Case& c : cases) {
        writeFile(namesPath(), c.names);
        // If the byte order mark were not skipped, the first line would not parse as a number and
        // "Grün" would get 0 instead of 32768.
        writeFile(coloursPath(), "\xEF\xBB\xBF"
                                 "32768\r\n255\r\n");
        KategorienListe list;
        ASSERT_TRUE(store.load(list).ok()) << c.what;
        EXPECT_EQ(names(list), (QStringList{"Grün", "Büro & Straße"})) << c.what;
        EXPECT_EQ(colours(list), (std::vector<int>{32768, 255})) << c.what;
    }
}

TEST_F(CategoryFiles, SaveWritesTwoFilesAndReadsBack) {
    const KategorienListe list = fiveCategories();
    ASSERT_TRUE(store.save(list).ok());
    EXPECT_EQ(readFile(namesPath()), QByteArray("Rot\r\nGr\xC3\xBCn\r\nBlau\r\nGelb\r\nSonstige\r\n"));
    EXPECT_EQ(readFile(coloursPath()), QByteArray("255\r\n32768\r\n16711680\r\n32896\r\n0\r\n"));
    KategorienListe back;
    ASSERT_TRUE(store.load(back).ok());
    EXPECT_EQ(back, list);

    // An empty list is two empty files, and reads back as no categories.
    ASSERT_TRUE(store.save({}).ok());
    EXPECT_EQ(readFile(namesPath()), QByteArray());
    // back still holds the five categories from the first load, so this also shows that loading
    // empty files clears the list passed in.
    ASSERT_TRUE(store.load(back).ok());
    EXPECT_TRUE(back.empty());
}

TEST_F(CategoryFiles, FailedSaveKeepsTheOldFiles) {
    ASSERT_TRUE(store.save(fiveCategories()).ok());
    const QByteArray before = readFile(namesPath());
    WriteOptions opt;
    // Three bytes is less than the first line "Rot\r\n", so the write breaks off inside the names.
    // The default list has one name more than the stored one, so a replaced file would show up in
    // the comparison.
    opt.failAfterBytes = 3;
    EXPECT_FALSE(store.save(defaultCategories(), opt).ok());
    EXPECT_EQ(readFile(namesPath()), before);
}

TEST_F(CategoryFiles, UnreadableFileIsNeverOverwritten) {
    // A directory under the file's name makes the path exist but not readable as a file, which
    // must be an error and not the "missing file" case.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Kategorien.dat")));
    KategorienListe list = fiveCategories();
    EXPECT_FALSE(store.load(list).ok());
    EXPECT_EQ(list, fiveCategories());
    // The failed load blocks the store, and the later save is refused before either file is
    // written.
    EXPECT_TRUE(store.isBlocked());
    EXPECT_FALSE(store.save(list).ok());
    EXPECT_TRUE(QFileInfo(namesPath()).isDir());
    EXPECT_FALSE(QFile::exists(coloursPath()));
}

TEST(Categories, MoreCategoryChecks) {
    // Seven categories: the fifth, sixth and seventh are menu items.
    ASSERT_EQ(moreCategoryCount(KategorienListe(7)), 3);
    struct Case {
        const char* hint;
        std::vector<bool> expected;
    } cases[] = {
        {"100", {true, false, false}}, {"010", {false, true, false}},
        {"1x0", {true, false, false}}, // anything but "1" is off
        {"10", {true, true, true}},    // wrong length: all shown
        {"1", {true, true, true}},     {"1000", {true, true, true}},
        {"", {true, true, true}},
    };
    // The hint counts only when its length equals the number of menu items: "010" gives off, on,
    // off, while "10" has two characters for three items and is ignored.
    for (const Case& c : cases)
        EXPECT_EQ(moreCategoryChecks(QString::fromLatin1(c.hint), 3), c.expected) << c.hint;
    EXPECT_TRUE(moreCategoryChecks(QString(), 0).empty());
    EXPECT_EQ(moreCategoryCount(fiveCategories()), 1);
    // The count is the list size less the first four, but not below 0: 7 gives 3, 5 gives 1, 2
    // gives 0.
    EXPECT_EQ(moreCategoryCount(KategorienListe(2)), 0);
    EXPECT_EQ(moreCategoryHint({true, false, true}), QStringLiteral("101"));
}

TEST(Categories, PublishingShowsEveryMoreCategoryAgain) {
    KategorienListe list = defaultCategories();
    list.push_back({QStringLiteral("Urlaub"), 123});
    const PublishedCategories p = publishCategories(list);
    EXPECT_EQ(p.editorChoices.first(), QStringLiteral("Keine Kategorie"));
    // Seven categories plus the "no category" entry at index 0, so an index in the editor's list
    // equals the category number: "Urlaub" is number 7.
    EXPECT_EQ(p.editorChoices.size(), 8);
    EXPECT_EQ(p.editorChoices[7], QStringLiteral("Urlaub"));
    EXPECT_EQ(p.editorColours[7], 123);
    EXPECT_EQ(p.moreMenuItems, (QStringList{"Derzeit Ausgeblendet", "Sonstige", "Urlaub"}));
    EXPECT_EQ(p.moreMenuChecked, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(p.toolbarColours, (std::vector<int>{255, 32768, 16711680, 32896}));

    const KategorienListe five = fiveCategories();
    // The iterators must come from one named list; two calls to fiveCategories() would give
    // iterators of different objects.
    const PublishedCategories two = publishCategories(KategorienListe(five.begin(), five.begin() + 2));
    EXPECT_EQ(two.toolbarColours, (std::vector<int>{255, 32768}));
    EXPECT_TRUE(two.moreMenuItems.isEmpty());
}

TEST_F(CategoryFiles, DeletingACategoryRenumbersNoEntry) {
    ASSERT_TRUE(store.save(fiveCategories()).ok());
    const QByteArray before = readFile(namesPath());
    KategorienVerwaltung v(fiveCategories(), 0);
    // Rows count from 0 while category numbers count from 1, so row 1 is "Grün", category 2.
    v.select(1);
    ASSERT_TRUE(v.remove());
    // Nothing reaches the files before the changes are taken over.
    EXPECT_EQ(readFile(namesPath()), before);
    const auto applied = v.apply();
    ASSERT_TRUE(store.save(applied.list).ok());
    KategorienListe list;
    ASSERT_TRUE(store.load(list).ok());
    // Entries keep their numbers: 2 now names "Blau", 5 names nothing.
    ASSERT_NE(categoryOf(list, 2), nullptr);
    EXPECT_EQ(categoryOf(list, 2)->name, QStringLiteral("Blau"));
    EXPECT_EQ(categoryOf(list, 5), nullptr);
    EXPECT_EQ(categoryOf(list, 0), nullptr);
    EXPECT_EQ(categoryOf(list, 4)->name, QStringLiteral("Sonstige"));
}

TEST(Categories, AdministrationCommands) {
    KategorienVerwaltung v(fiveCategories(), 3);
    // Without a selection the commands do nothing.
    EXPECT_FALSE(v.remove());
    EXPECT_FALSE(v.moveUp());
    EXPECT_FALSE(v.rename(QStringLiteral("x")));
    EXPECT_FALSE(v.setColor(1));
    EXPECT_FALSE(v.setDefault());
    EXPECT_FALSE(v.changed());
    EXPECT_EQ(v.selectedColor(), 0);

    v.select(0);
    EXPECT_FALSE(v.moveUp()); // already at the top
    ASSERT_TRUE(v.moveDown());
    // The selection follows the moved entry, so further commands still act on "Rot".
    EXPECT_EQ(v.selected(), 1);
    EXPECT_EQ(names(v.list()), (QStringList{"Grün", "Rot", "Blau", "Gelb", "Sonstige"}));
    v.select(4);
    EXPECT_FALSE(v.moveDown()); // already at the bottom
    ASSERT_TRUE(v.moveUp());
    EXPECT_EQ(v.selected(), 3);
    EXPECT_EQ(names(v.list()), (QStringList{"Grün", "Rot", "Blau", "Sonstige", "Gelb"}));

    v.add(QStringLiteral("Urlaub"));
    // A new category goes to the end with colour 0 and becomes the selected row, so the rename and
    // colour change below apply to it.
    EXPECT_EQ(v.selected(), 5);
    EXPECT_EQ(v.list().back(), (Kategorie{QStringLiteral("Urlaub"), 0}));
    ASSERT_TRUE(v.rename(QStringLiteral("Ferien")));
    ASSERT_TRUE(v.setColor(0x00FF00));
    EXPECT_EQ(v.selectedColor(), 0x00FF00);
    ASSERT_TRUE(v.setDefault());
    // The default is stored as a category number: row 5 gives 6.
    EXPECT_EQ(v.defaultCategory(), 6);

    // Removing the last row selects the new last one.
    ASSERT_TRUE(v.remove());
    EXPECT_EQ(v.selected(), 4);
    v.select(0);
    ASSERT_TRUE(v.remove());
    // Removing a row other than the last keeps the row index, which now points at the entry that
    // moved up.
    EXPECT_EQ(v.selected(), 0);
    EXPECT_EQ(v.list().front().name, QStringLiteral("Rot"));
    // The default number is kept as it is: numbers are never renumbered.
    EXPECT_EQ(v.defaultCategory(), 6);
    v.resetDefault();
    EXPECT_EQ(v.defaultCategory(), 0);

    EXPECT_TRUE(v.changed());
    const auto applied = v.apply();
    // apply() hands out the list and the default number and makes the current state the new
    // baseline for changed().
    EXPECT_FALSE(v.changed());
    EXPECT_EQ(names(applied.list), (QStringList{"Rot", "Blau", "Sonstige", "Gelb"}));
    EXPECT_EQ(applied.defaultCategory, 0);

    // A row outside the list clears the selection rather than being moved to the nearest row.
    v.select(99);
    EXPECT_EQ(v.selected(), -1);
}
