/*
 * Checks an INI document held in memory and the file object that loads and saves one. The
 * IniDocument tests parse a text, query or change it and turn it back into text; what was written
 * must read back the same and not change again on the next round. The IniFile tests use real files
 * in a temporary directory and compare raw bytes, often while another writer changes the file in
 * between. They pin down that an access notices outside changes, that a failed write leaves the
 * old file and the old values, and that a file which cannot be read is not overwritten.
 */
#include "storage/ini.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// Encodes by hand, with a byte-order mark first. A QChar is one UTF-16 unit, so no conversion is
// needed beyond the byte order: "€" (U+20AC) becomes AC 20 in little-endian and 20 AC in
// big-endian form.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

// The default name serves the tests that need one file; the temporary directory is new for each
// test, so the same name cannot clash between them.
class IniFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("settings41.ini")) const { return dir.filePath(name); }
};

} // namespace

TEST(IniDocument, ParsesSectionsKeysAndOrder) {
    const auto doc =
        IniDocument::parse(QStringLiteral("[Form3]\r\nb=2\r\na=1\r\n\r\n[Form1\\ToDo_Font]\r\nName=Tahoma\r\n"
                                          "[Form1]\r\nx = y z \r\n"));
    // Sections keep the order of the file, and a name with a backslash is one flat name, not a
    // section inside Form1.
    EXPECT_EQ(doc.sectionNames(), (QStringList{"Form3", "Form1\\ToDo_Font", "Form1"}));
    EXPECT_EQ(doc.keys(QStringLiteral("Form3")), (QStringList{"b", "a"}));
    EXPECT_EQ(doc.value(QStringLiteral("Form1\\ToDo_Font"), QStringLiteral("Name")),
              QStringLiteral("Tahoma"));
    // Blanks around the key and the value do not belong to them: "x = y z " gives "y z", with the
    // inner blank kept.
    EXPECT_EQ(doc.value(QStringLiteral("Form1"), QStringLiteral("x")), QStringLiteral("y z"));
    EXPECT_FALSE(doc.value(QStringLiteral("Form1"), QStringLiteral("Name")).has_value());
    EXPECT_FALSE(doc.value(QStringLiteral("Form9"), QStringLiteral("a")).has_value());
}

// Names match whatever their case, and of two equal keys the first one counts.
TEST(IniDocument, NamesCompareWithoutCaseAndFirstKeyCounts) {
    auto doc =
        IniDocument::parse(QStringLiteral("[form1]\nKey=first\nkey=second\n[Other]\nk=1\n[FORM1]\nlate=3\n"));
    EXPECT_EQ(doc.value(QStringLiteral("Form1"), QStringLiteral("KEY")), QStringLiteral("first"));
    // A repeated section continues the first one.
    EXPECT_EQ(doc.value(QStringLiteral("Form1"), QStringLiteral("late")), QStringLiteral("3"));
    // The second [FORM1] adds no section of its own: its keys join the first, under the spelling
    // met first.
    EXPECT_EQ(doc.sectionNames(), (QStringList{"form1", "Other"}));
    // Changes the entry that look-ups find, the first one. The duplicate below it stays in the
    // text but remains without effect.
    doc.setValue(QStringLiteral("FORM1"), QStringLiteral("KEY"), QStringLiteral("new"));
    // The spelling in the file stays.
    EXPECT_TRUE(doc.toText().startsWith(QStringLiteral("[form1]\r\nKey=new\r\nkey=second\r\n")));
}

// Lines that are no key and value pair are kept in their places, so that a program write does not
// lose what the user noted in the file. Pairs before the first header belong to a section with an
// empty name.
TEST(IniDocument, KeepsCommentsAndLinesBeforeTheFirstSection) {
    const QString text =
        QStringLiteral("top=1\r\n; a comment\r\n\r\n[A]\r\n# another\r\nnot a pair\r\nk=v\r\n");
    const auto doc = IniDocument::parse(text);
    EXPECT_EQ(doc.value(QString(), QStringLiteral("top")), QStringLiteral("1"));
    EXPECT_EQ(doc.toText(),
              QStringLiteral("top=1\r\n; a comment\r\n\r\n[A]\r\n# another\r\nnot a pair\r\nk=v\r\n"));
}

TEST(IniDocument, ValuesReadBackAsWritten) {
    // These are values a plain "k=" + value might not bring back: outer blanks are trimmed on
    // reading, a surrounding pair of quotes is taken off, and a second "=" must not split the line
    // again.
    const QString values[] = {
        QString(),
        QStringLiteral("\""), // the CSV quote setting: one double quote
        QStringLiteral(";"),
        QStringLiteral("$data$\\Sicherungen"),
        QStringLiteral("a=b=c"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("\"\""),
        QStringLiteral("\"half"),
        QStringLiteral("Grüße, Äpfel & €"),
        QStringLiteral("[not a section]"),
    };
    for (const QString& v : values) {
        IniDocument doc;
        doc.setValue(QStringLiteral("S"), QStringLiteral("k"), v);
        const auto back = IniDocument::parse(doc.toText());
        // A lost key would give no value and fail here even for the empty string, since an absent
        // value is not equal to an empty one.
        EXPECT_EQ(back.value(QStringLiteral("S"), QStringLiteral("k")), v) << v.toStdString();
        // Writing what was just read must give the same text, otherwise quotes could pile up with
        // each save.
        EXPECT_EQ(back.toText(), doc.toText());
    }
}

TEST(IniDocument, LineBreaksInValuesBecomeBlanks) {
    IniDocument doc;
    // A break written as it is would end the entry and turn the rest of the value into a line of
    // its own. The pair \r\n counts as one break, so "a\r\nb\nc" becomes "a b c" with single
    // blanks. The second key shows that the next entry is still found.
    doc.setValue(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a\r\nb\nc"));
    doc.setValue(QStringLiteral("S"), QStringLiteral("next"), QStringLiteral("1"));
    const auto back = IniDocument::parse(doc.toText());
    EXPECT_EQ(back.value(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("a b c"));
    EXPECT_EQ(back.keys(QStringLiteral("S")), (QStringList{"k", "next"}));
}

TEST(IniDocument, RemovesKeysAndSections) {
    auto doc = IniDocument::parse(QStringLiteral("[A]\na=1\nb=2\n[B]\nc=3\n"));
    // Removing reports whether something was there: key c exists in section B but not in A, and
    // section C does not exist, so both calls return false and change nothing.
    EXPECT_FALSE(doc.removeKey(QStringLiteral("A"), QStringLiteral("c")));
    EXPECT_FALSE(doc.removeKey(QStringLiteral("C"), QStringLiteral("a")));
    EXPECT_TRUE(doc.removeKey(QStringLiteral("a"), QStringLiteral("A")));
    EXPECT_TRUE(doc.removeSection(QStringLiteral("b")));
    EXPECT_EQ(doc.toText(), QStringLiteral("[A]\r\nb=2\r\n"));
}

TEST(IniDocument, TensOfThousandsOfSectionsAndKeys) {
    // Such files once took minutes to read (bench_ini measures them); here: every look-up stays right.
    constexpr int kSections = 50000;
    QString text;
    // Each section holds k and K, so the rule that the first key counts is tested 50000 times
    // over; a look-up that takes the last one would find "later".
    for (int i = 0; i < kSections; ++i) text += QStringLiteral("[S%1]\r\nk=%1\r\nK=later\r\n").arg(i);
    text += QStringLiteral("[s7]\r\nlate=1\r\n[Big]\r\n");
    for (int i = 0; i < kSections; ++i) text += QStringLiteral("key%1=%1\r\n").arg(i);
    IniDocument doc = IniDocument::parse(text);
    // The repeated [s7] joins S7 and [Big] adds one, which makes 50001 sections.
    ASSERT_EQ(doc.sections().size(), std::size_t{kSections + 1});
    // Takes both ends, the middle and the section that is continued later, since an index is most
    // likely to be wrong there.
    for (const int i : {0, 1, 7, kSections / 2, kSections - 1})
        EXPECT_EQ(doc.value(QStringLiteral("s%1").arg(i), QStringLiteral("K")), QString::number(i)) << i;
    EXPECT_EQ(doc.value(QStringLiteral("S7"), QStringLiteral("late")), QStringLiteral("1"));
    // A single section with 50000 keys tests the look-up of keys, as the many small sections test
    // that of sections.
    EXPECT_EQ(doc.keys(QStringLiteral("big")).size(), kSections);
    EXPECT_EQ(doc.value(QStringLiteral("BIG"), QStringLiteral("KEY49999")), QStringLiteral("49999"));
    EXPECT_EQ(IniDocument::parse(doc.toText()).toText(), doc.toText());

    // The look-ups follow removals and additions.
    EXPECT_TRUE(doc.removeSection(QStringLiteral("s0")));
    EXPECT_FALSE(doc.hasSection(QStringLiteral("S0")));
    // Taking out the first section moves the ones behind it up by one place. An index that still
    // held the old positions would find a neighbour or run past the end, so the last section is
    // asked for; key0 and key1 below do the same for keys.
    EXPECT_EQ(doc.value(QStringLiteral("S49999"), QStringLiteral("k")), QStringLiteral("49999"));
    EXPECT_EQ(doc.value(QStringLiteral("Big"), QStringLiteral("key0")), QStringLiteral("0"));
    EXPECT_TRUE(doc.removeKey(QStringLiteral("S1"), QStringLiteral("K"))); // both spellings
    EXPECT_FALSE(doc.value(QStringLiteral("S1"), QStringLiteral("k")).has_value());
    EXPECT_TRUE(doc.removeKey(QStringLiteral("Big"), QStringLiteral("key0")));
    EXPECT_EQ(doc.value(QStringLiteral("Big"), QStringLiteral("key1")), QStringLiteral("1"));
    // After both spellings are gone the key has to be added again, not written into an entry that
    // an old index still points to.
    doc.setValue(QStringLiteral("s1"), QStringLiteral("K"), QStringLiteral("neu"));
    EXPECT_EQ(doc.value(QStringLiteral("S1"), QStringLiteral("k")), QStringLiteral("neu"));
    doc.setValue(QStringLiteral("Neu"), QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(doc.sectionNames().back(), QStringLiteral("Neu"));
    EXPECT_EQ(doc.value(QStringLiteral("neu"), QStringLiteral("A")), QStringLiteral("b"));
}

// The first write creates both missing folders on the way. A new section is set off from the one
// before by a blank line, and the umlaut goes out as the two bytes C3 BC.
TEST_F(IniFiles, WritesUtf8WithCrLfAndCreatesFolders) {
    const QString p = dir.filePath(QStringLiteral("user@pc/deeper/settings41.ini"));
    IniFile f(p);
    ASSERT_TRUE(
        f.write(QStringLiteral("Form3"), QStringLiteral("Benutzername_Text"), QStringLiteral("Jürgen")).ok());
    ASSERT_TRUE(
        f.write(QStringLiteral("Form1\\ToDo_Font"), QStringLiteral("Name"), QStringLiteral("Tahoma")).ok());
    EXPECT_EQ(readFile(p),
              QByteArray(
                  "[Form3]\r\nBenutzername_Text=J\xC3\xBCrgen\r\n\r\n[Form1\\ToDo_Font]\r\nName=Tahoma\r\n"));
}

TEST_F(IniFiles, ReadsOldFilesByByteOrderMarkOrWindows1252) {
    // The same text in five encodings. A byte-order mark decides where there is one; without it,
    // text that is valid UTF-8 is taken as such, and the rest as Windows-1252. FC followed by "r"
    // is not valid UTF-8, so the first case falls through to Windows-1252, where FC is "ü" and 80
    // is "€".
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1252", QByteArray("[Form3]\r\nBenutzername_Text=J\xFCrgen \x80\r\n")},
        {"UTF-8 with BOM",
         QByteArray("\xEF\xBB\xBF[Form3]\r\nBenutzername_Text=J\xC3\xBCrgen \xE2\x82\xAC\r\n")},
        {"UTF-8", QByteArray("[Form3]\nBenutzername_Text=J\xC3\xBCrgen \xE2\x82\xAC\n")},
        {"UTF-16LE", utf16(QStringLiteral("[Form3]\r\nBenutzername_Text=Jürgen €\r\n"), false)},
        {"UTF-16BE", utf16(QStringLiteral("[Form3]\r\nBenutzername_Text=Jürgen €\r\n"), true)},
    };
    for (const Case& c : cases) {
        writeFile(path(), c.bytes);
        IniFile f(path());
        auto v = f.read(QStringLiteral("Form3"), QStringLiteral("Benutzername_Text"));
        ASSERT_TRUE(v.ok()) << c.what;
        EXPECT_EQ(v->value_or(QString()), QStringLiteral("Jürgen €")) << c.what;
        // Written again, the file is UTF-8 without byte-order mark.
        ASSERT_TRUE(f.write(QStringLiteral("Form3"), QStringLiteral("x"), QStringLiteral("1")).ok());
        // One expected result serves the five inputs: the encoding and the bare \n of the third
        // file are both made uniform by the write.
        EXPECT_EQ(readFile(path()),
                  QByteArray("[Form3]\r\nBenutzername_Text=J\xC3\xBCrgen \xE2\x82\xAC\r\nx=1\r\n"))
            << c.what;
    }
}

// A missing file is a normal state, not an error: the read succeeds without a value, writing stays
// allowed, and asking does not create the file.
TEST_F(IniFiles, MissingFileReadsEmpty) {
    IniFile f(path());
    auto v = f.read(QStringLiteral("Form1"), QStringLiteral("FormVersion"));
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(v->has_value());
    EXPECT_FALSE(f.isBlocked());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(IniFiles, ReloadsAfterAnOutsideChange) {
    writeFile(path(), "[A]\r\nk=1\r\n");
    // This one object lives through the whole test, so a value it kept in memory would show up as
    // a wrong answer after a change from outside.
    IniFile f(path());
    ASSERT_EQ(f.read(QStringLiteral("A"), QStringLiteral("k"))->value_or(QString()), QStringLiteral("1"));
    // Same size, new content, written in place at once: the file time may not have moved.
    for (const char* v : {"2", "1", "2", "1", "2"}) {
        writeFile(path(), QByteArray("[A]\r\nk=") + v + "\r\n");
        EXPECT_EQ(f.read(QStringLiteral("A"), QStringLiteral("k"))->value_or(QString()),
                  QString::fromLatin1(v));
    }
    // Replaced by another file (as an atomic writer does).
    {
        IniFile other(path());
        ASSERT_TRUE(other.write(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("3")).ok());
    }
    EXPECT_EQ(f.read(QStringLiteral("A"), QStringLiteral("k"))->value_or(QString()), QStringLiteral("3"));
    // Removed: the values are gone as well.
    ASSERT_TRUE(QFile::remove(path()));
    EXPECT_FALSE(f.read(QStringLiteral("A"), QStringLiteral("k"))->has_value());
}

// When mine writes for the second time, the copy it loaded earlier knows nothing of Form3. It has
// to read the file again and apply its one change to that; saving its own copy would delete b=2.
TEST_F(IniFiles, WriteKeepsWhatAnotherInstanceWroteMeanwhile) {
    IniFile mine(path());
    ASSERT_TRUE(mine.write(QStringLiteral("Form1"), QStringLiteral("a"), QStringLiteral("1")).ok());
    IniFile theirs(path());
    ASSERT_TRUE(theirs.write(QStringLiteral("Form3"), QStringLiteral("b"), QStringLiteral("2")).ok());
    ASSERT_TRUE(mine.write(QStringLiteral("Form1"), QStringLiteral("a"), QStringLiteral("9")).ok());
    EXPECT_EQ(readFile(path()), QByteArray("[Form1]\r\na=9\r\n\r\n[Form3]\r\nb=2\r\n"));
}

TEST_F(IniFiles, FailedWriteKeepsTheOldFile) {
    IniFile f(path());
    ASSERT_TRUE(f.write(QStringLiteral("Form1"), QStringLiteral("a"), QStringLiteral("old value")).ok());
    const QByteArray before = readFile(path());
    // The old file has 22 bytes and the new text would have 36, so the write breaks off at 0, 1,
    // 21 and 25 bytes: at the start, just before the old length and beyond it. Each break comes
    // before the end of the new text.
    for (qint64 failAt : {qint64(0), qint64(1), before.size() - 1, before.size() + 3}) {
        WriteOptions opt;
        opt.failAfterBytes = failAt;
        const Status st = f.write(QStringLiteral("Form1"), QStringLiteral("a"),
                                  QStringLiteral("a much longer new value"), opt);
        ASSERT_FALSE(st.ok()) << failAt;
        EXPECT_TRUE(st.error().contains(QStringLiteral("settings41.ini")));
        EXPECT_EQ(readFile(path()), before) << failAt;
        // What the disk did not take is not read back, nor written by the next change.
        EXPECT_EQ(*f.read(QStringLiteral("Form1"), QStringLiteral("a")), QStringLiteral("old value"))
            << failAt;
    }
    // A later write that succeeds must carry its own change only. If the failed value had stayed
    // in memory, it would reach the disk now.
    ASSERT_TRUE(f.write(QStringLiteral("Form1"), QStringLiteral("b"), QStringLiteral("x")).ok());
    // A new object has nothing in memory, so this value comes from the disk.
    EXPECT_EQ(*IniFile(path()).read(QStringLiteral("Form1"), QStringLiteral("a")),
              QStringLiteral("old value"));
    IniDocument other;
    other.setValue(QStringLiteral("Form2"), QStringLiteral("c"), QStringLiteral("y"));
    WriteOptions failing;
    failing.failAfterBytes = 1;
    // Replacing the whole document follows the same rule: on failure the object goes back to what
    // the file holds, here still with b=x.
    ASSERT_FALSE(f.replace(other, failing).ok());
    EXPECT_EQ(*f.read(QStringLiteral("Form1"), QStringLiteral("b")), QStringLiteral("x"));
    // The failed writes must leave no temporary file behind. Hidden files are listed too, because
    // such a name may begin with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings41.ini"});
}

TEST_F(IniFiles, FolderThatCannotBeCreatedIsAnError) {
    writeFile(dir.filePath(QStringLiteral("blocker")), "a file, not a folder");
    // Two levels below a regular file, so the folders cannot be created whatever rights the user
    // has, and the error names the path that stood in the way.
    IniFile f(dir.filePath(QStringLiteral("blocker/sub/settings41.ini")));
    const Status st = f.write(QStringLiteral("Form1"), QStringLiteral("a"), QStringLiteral("1"));
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("blocker"))) << st.error().toStdString();
    EXPECT_FALSE(iniFailureText().isEmpty());
}

TEST_F(IniFiles, UnreadableFileBlocksWritingUntilItCanBeRead) {
    // A folder in the file's place cannot be read, and must not be replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("settings41.ini")));
    IniFile f(path());
    const Status st = f.reload();
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(f.isBlocked());
    EXPECT_TRUE(st.error().contains(QStringLiteral("settings41.ini")));
    // Writing is refused while the content is unknown, because saving would replace it with the
    // one new entry.
    EXPECT_FALSE(f.write(QStringLiteral("Form1"), QStringLiteral("a"), QStringLiteral("1")).ok());
    EXPECT_TRUE(QFileInfo(path()).isDir());
    // Unlike a missing file, an unreadable one makes the read itself fail, so a caller does not
    // take defaults for the user's settings.
    EXPECT_FALSE(f.read(QStringLiteral("Form1"), QStringLiteral("a")).ok());

    // Readable again: the next access reads it and writing goes on, keeping what the file holds.
    ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("settings41.ini")));
    writeFile(path(), "[Form3]\r\nkeep=me\r\n");
    // No reload() is called in between: the write tries the file again by itself, lifts the block
    // and puts its section behind the one it finds.
    ASSERT_TRUE(f.write(QStringLiteral("Form1"), QStringLiteral("a"), QStringLiteral("1")).ok());
    EXPECT_FALSE(f.isBlocked());
    EXPECT_EQ(readFile(path()), QByteArray("[Form3]\r\nkeep=me\r\n\r\n[Form1]\r\na=1\r\n"));
}

TEST_F(IniFiles, FifoOrDeviceIsRefusedUnreadAndNeverOverwritten) {
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"link to /dev/zero", [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }},
    };
    for (const auto& c : cases) {
        // The case's name serves as the file name, with its slashes replaced: "link to /dev/zero"
        // becomes "link to _dev_zero", one name in the temporary directory and not a path into
        // sub-folders.
        const QString p = path(QString::fromLatin1(c.what).replace(u'/', u'_'));
        ASSERT_TRUE(c.make(p)) << c.what;
        // In a child with a deadline: the read would never end.
        const std::optional<int> code = zf::test::exitCodeInChild([&] {
            // The object is built in the child, so the parent learns the outcome through the exit
            // code alone: 1 means the reload was accepted, 2 that the file was not blocked or a
            // write went through, 0 that both were refused.
            IniFile f(p);
            if (f.reload().ok()) return 1;
            // Blocked: a write must not replace what could not be read.
            return f.isBlocked() &&
                           !f.write(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")).ok()
                       ? 0
                       : 2;
        });
        ASSERT_TRUE(code.has_value()) << c.what << ": does not end";
        EXPECT_EQ(*code, 0) << c.what;
        // Looks at the disk from the parent. isFile follows links and is false for a FIFO and for
        // a device, so it turns true if a write has put a regular file in their place.
        EXPECT_FALSE(QFileInfo(p).isFile()) << c.what;
    }
}

TEST(IniDocument, EmptyNamelessFirstSectionWritesNoBlankLine) {
    // Found by fuzzing: a file beginning with "[]" was written with a blank first line, so that each
    // write and read changed the text again.
    QFile fixture(QStringLiteral(ZF_TEST_DATA_DIR "/fuzz/ini/empty-first-section.ini"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    for (const QString& text :
         {decodeText(fixture.readAll()), QStringLiteral("[]\r\n[Form1]\r\nFormVersion=0\r\n")}) {
        // Parses and writes twice: the first round may tidy the text, the second must find nothing
        // left to change.
        const QString written = IniDocument::parse(text).toText();
        EXPECT_FALSE(written.startsWith(QStringLiteral("\r\n"))) << written.toStdString();
        EXPECT_EQ(IniDocument::parse(written).toText(), written);
    }
    // A header with neither name nor entries carries nothing, so it is left out completely, and
    // the next section becomes the first line.
    EXPECT_EQ(IniDocument::parse(QStringLiteral("[]\r\n[Form1]\r\nFormVersion=0\r\n")).toText(),
              QStringLiteral("[Form1]\r\nFormVersion=0\r\n"));
}

TEST(IniDocument, KeyAndValueThatLookLikeASectionHeaderStayAnEntry) {
    // Found by fuzzing: the line [="]" (key "[", value "]") was written as [=] and read back as a section.
    const QString texts[] = {QStringLiteral("\u00c7\n[=\"]\"\n"), QStringLiteral("[S]\r\n[a=b]\r\n"),
                             QStringLiteral("[S]\r\n[a = \"b] \"\r\n")};
    // Does not fix how a line such as [a=b] is read at first, which could be an entry or a header.
    // It asks that the written text is read the same way again, with the same sections and the
    // same text.
    for (const QString& text : texts) {
        const IniDocument doc = IniDocument::parse(text);
        const QString written = doc.toText();
        const IniDocument back = IniDocument::parse(written);
        EXPECT_EQ(back.toText(), written) << written.toStdString();
        EXPECT_EQ(back.sectionNames(), doc.sectionNames()) << written.toStdString();
    }
    IniDocument doc;
    // Written plainly, this entry would be the line [k=v], which starts and ends like a header.
    // The value has to come back under its key, so the writer must give it a form that cannot be
    // taken for one.
    doc.setValue(QStringLiteral("S"), QStringLiteral("[k"), QStringLiteral("v]"));
    EXPECT_EQ(IniDocument::parse(doc.toText()).value(QStringLiteral("S"), QStringLiteral("[k")),
              QStringLiteral("v]"));
}
