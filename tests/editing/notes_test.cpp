/*
 * Exercises the text files behind day notes, the to-do pad and the help page, and the key tables
 * belonging to them. A day note session opens a date, is told of edits, and then saves, deletes or
 * discards; it keeps the shared list of note files up to date, so the list need not be scanned
 * again. Gathering reads that list to merge the notes of marked days into one document. The pads
 * load first and write only after an edit. Each file test works in a temporary folder of its own,
 * and write failures are forced through options that stop after a given number of bytes.
 */
#include "editing/notes.h"

#include "core/datetime.h"
#include "editing/keys.h"
#include "support/dates.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

using zf::test::day;

// A Tuesday, day 349 of its year and in calendar week 51; the captions and headers below rely on
// this.
const double kDienstag = day(2026, 12, 15);

// The framework builds a new fixture for each test, so each starts with an empty folder and a list
// that has not been scanned. The folder is deleted along with its QTemporaryDir member.
class NotesTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes to an invalid path.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString dir() const { return tmp.path(); }
    QString file(const QString& name) const { return QDir(dir()).filePath(name); }
    QString noteOf(double d) const { return file(noteFileName(d)); }

    QTemporaryDir tmp;
    NoteFileList list;
};

} // namespace

// The name is the date with year, month and day padded to fixed widths, so sorting by name is
// sorting by date. The caption uses German weekday names and day-first order. An added 0.75 means
// 18:00 and leads to the same file as midnight.
TEST(NoteNames, FileNameAndCaptionOfADate) {
    struct Case {
        double date;
        const char* file;
        const char* caption;
    } cases[] = {
        {kDienstag, "2026-12-15.txt", "Notizen zum Dienstag, 15.12.2026"},
        {day(2027, 1, 3), "2027-01-03.txt", "Notizen zum Sonntag, 03.01.2027"},
        {day(2024, 2, 29), "2024-02-29.txt", "Notizen zum Donnerstag, 29.02.2024"},
        // A time of day does not change the day's file.
        {day(2026, 3, 2) + 0.75, "2026-03-02.txt", "Notizen zum Montag, 02.03.2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noteFileName(c.date), QString::fromUtf8(c.file));
        EXPECT_EQ(notesCaption(c.date), QString::fromUtf8(c.caption));
    }
    // The separator is added only when the folder does not end in one already, so both spellings
    // give the same path.
    EXPECT_EQ(noteFilePath(QStringLiteral("/daten/"), kDienstag), QStringLiteral("/daten/2026-12-15.txt"));
    EXPECT_EQ(noteFilePath(QStringLiteral("/daten"), kDienstag), QStringLiteral("/daten/2026-12-15.txt"));
}

// Saving turns each line feed into CR LF and adds one more at the end; loading takes exactly one
// off again. So "a\n" is stored with two line ends and comes back with one line feed. If loading
// stripped all trailing line ends, the user's blank last lines would vanish.
TEST_F(NotesTest, WhatIsWrittenReadsBackUnchanged) {
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("Arzt"), "Arzt\r\n"},
        {QStringLiteral("a\nb"), "a\r\nb\r\n"},
        {QStringLiteral("a\n"), "a\r\n\r\n"},
        {QStringLiteral("\n"), "\r\n\r\n"},
        {QStringLiteral("  eingerückt\n\nLücke"), "  eingerückt\r\n\r\nLücke\r\n"},
        {QStringLiteral("Grüße € ß"), "Grüße € ß\r\n"},
    };
    for (const auto& c : cases) {
        // The cases share one file, so each save must fully replace the text before it.
        ASSERT_TRUE(saveDayNote(dir(), kDienstag, c.text, list).ok());
        EXPECT_EQ(readFile(noteOf(kDienstag)), c.bytes) << c.text.toStdString();
        auto back = loadDayNote(dir(), kDienstag);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, c.text);
    }
}

TEST_F(NotesTest, NotesFromWindowsReadInTheirEncoding) {
    // Without a byte order mark, bytes that are not valid UTF-8 are read in the Windows
    // single-byte encoding. A mark selects UTF-16 or UTF-8 and does not become part of the text.
    // The first literal is split because the letter e after \xDF would be taken as another hex
    // digit. The UTF-16 case states its length of 10, as its zero bytes would otherwise end the
    // string early. The last case shows that a missing line end is accepted.
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("Gr\xFC\xDF"
                    "e\r\nzwei\r\n"),
         QStringLiteral("Grüße\nzwei")},
        {QByteArray("\xFF\xFEG\0\xFC\0\r\0\n\0", 10), QStringLiteral("Gü")},
        {QByteArray("\xEF\xBB\xBF\xC3\xA4\r\n"), QStringLiteral("ä")},
        {QByteArray("ohne Zeilenende"), QStringLiteral("ohne Zeilenende")},
    };
    for (const auto& c : cases) {
        writeFile(noteOf(kDienstag), c.bytes);
        auto text = loadDayNote(dir(), kDienstag);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, c.text);
    }
}

TEST_F(NotesTest, ADayWithoutNoteOpensEmptyAndOkWithEmptyTextCreatesNoFile) {
    DayNoteSession s(dir(), list);
    // A missing file is not an error: it opens as an empty text with the changed flag off.
    auto text = s.open(kDienstag);
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text->isEmpty());
    EXPECT_FALSE(s.changed());
    ASSERT_TRUE(s.ok(QString()).ok());
    EXPECT_FALSE(QFileInfo::exists(noteOf(kDienstag)));
    // In these tests closed() gives true after a text was stored and false after an Ok with empty
    // text.
    EXPECT_FALSE(s.closed());
}

// The list was never scanned here, so it can only know the note because the session reported it
// after writing. The following day is checked too, to show that just the one date was entered.
TEST_F(NotesTest, OkCreatesTheNoteAndTheListKnowsItAtOnce) {
    DayNoteSession s(dir(), list);
    ASSERT_TRUE(s.open(kDienstag).ok());
    s.edited();
    ASSERT_TRUE(s.ok(QStringLiteral("Geschenk kaufen")).ok());
    EXPECT_FALSE(s.changed());
    EXPECT_EQ(readFile(noteOf(kDienstag)), QByteArray("Geschenk kaufen\r\n"));
    EXPECT_TRUE(list.hasNoteFor(wholeDay(kDienstag)));
    EXPECT_FALSE(list.hasNoteFor(wholeDay(kDienstag) + 1));
    EXPECT_TRUE(s.closed());
    EXPECT_TRUE(list.hasNoteFor(wholeDay(kDienstag)));
}

TEST_F(NotesTest, ChangingAndEmptyingAnExistingNote) {
    writeFile(noteOf(kDienstag), "alt\r\n");
    // A file in the same folder that is no day note. It must still be listed after the day's note
    // has been removed.
    writeFile(file(kTodoFileName), "pad\r\n");
    list.scan(dir());
    ASSERT_TRUE(list.hasNoteFor(wholeDay(kDienstag)));

    DayNoteSession s(dir(), list);
    auto text = s.open(kDienstag);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, QStringLiteral("alt"));
    // edited() was not called, yet the text is written: Ok saves what it is given, whatever the
    // changed flag says.
    ASSERT_TRUE(s.ok(QStringLiteral("neu\nzweite Zeile")).ok());
    EXPECT_EQ(readFile(noteOf(kDienstag)), QByteArray("neu\r\nzweite Zeile\r\n"));

    // All text removed by hand, then "Ok": the file goes, and with it the note symbol.
    ASSERT_TRUE(s.open(kDienstag).ok());
    s.edited();
    ASSERT_TRUE(s.ok(QString()).ok());
    EXPECT_FALSE(QFileInfo::exists(noteOf(kDienstag)));
    // The entry for the day leaves the list together with the file, without another scan.
    EXPECT_FALSE(list.hasNoteFor(wholeDay(kDienstag)));
    EXPECT_FALSE(s.closed());
    EXPECT_TRUE(list.contains(kTodoFileName));

    // "Löschen" on a note does the same.
    writeFile(noteOf(kDienstag), "wieder\r\n");
    ASSERT_TRUE(s.open(kDienstag).ok());
    // Deleting needs no edit beforehand and takes no text, unlike Ok with an empty one.
    ASSERT_TRUE(s.loeschen().ok());
    EXPECT_FALSE(QFileInfo::exists(noteOf(kDienstag)));
}

TEST_F(NotesTest, ClosingQuestionAndItsAnswers) {
    // The question depends on the changed flag and on the text not being empty. Nothing is
    // compared with the file: the first case passes a text although the day has no note, and still
    // does not ask.
    struct Case {
        bool edited;
        QString text;
        bool asks;
    } cases[] = {
        {false, QStringLiteral("unverändert"), false},
        {true, QStringLiteral("geändert"), true},
        // Emptied by hand and closed: no question, the file stays.
        {true, QString(), false},
    };
    for (const auto& c : cases) {
        DayNoteSession s(dir(), list);
        ASSERT_TRUE(s.open(kDienstag).ok());
        if (c.edited) s.edited();
        EXPECT_EQ(s.mustAsk(c.text), c.asks) << c.text.toStdString();
    }

    writeFile(noteOf(kDienstag), "alt\r\n");
    DayNoteSession s(dir(), list);
    ASSERT_TRUE(s.open(kDienstag).ok());
    s.edited();
    // No discards the text and clears the flag without touching the file, so the session has
    // nothing left to ask about.
    ASSERT_TRUE(s.answer(false, QStringLiteral("verworfen")).ok());
    EXPECT_FALSE(s.changed());
    EXPECT_EQ(readFile(noteOf(kDienstag)), QByteArray("alt\r\n"));

    ASSERT_TRUE(s.open(kDienstag).ok());
    s.edited();
    // Yes saves as Ok would, replacing the old content.
    ASSERT_TRUE(s.answer(true, QStringLiteral("gespeichert")).ok());
    EXPECT_EQ(readFile(noteOf(kDienstag)), QByteArray("gespeichert\r\n"));
}

// A failed save must lose neither side: the file keeps its former content, and the flag stays set
// so that closing still asks about the new text.
TEST_F(NotesTest, AWriteFailureKeepsTheOldFileAndTheChangedFlag) {
    writeFile(noteOf(kDienstag), "alt\r\n");
    list.scan(dir());
    DayNoteSession s(dir(), list);
    ASSERT_TRUE(s.open(kDienstag).ok());
    s.edited();
    WriteOptions failing;
    // Writing stops after two bytes, so a save that wrote straight into the note would leave it
    // cut short.
    failing.failAfterBytes = 2;
    s.setWriteOptions(failing);
    Status st = s.ok(QStringLiteral("neuer langer Text"));
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().startsWith(QStringLiteral("Die Notiz konnte nicht gespeichert werden.")));
    EXPECT_TRUE(s.changed());
    EXPECT_TRUE(s.mustAsk(QStringLiteral("neuer langer Text")));
    EXPECT_EQ(readFile(noteOf(kDienstag)), QByteArray("alt\r\n"));
    // The note is the only file left in the folder, so a failed attempt leaves no partial file
    // beside it.
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList{noteFileName(kDienstag)});

    // Default options write normally again. The same session then saves, which shows that a
    // failure does not block a second attempt.
    s.setWriteOptions({});
    ASSERT_TRUE(s.ok(QStringLiteral("neuer langer Text")).ok());
    EXPECT_EQ(readFile(noteOf(kDienstag)), QByteArray("neuer langer Text\r\n"));
}

TEST_F(NotesTest, ANewNoteThatFailsIsNotInTheList) {
    DayNoteSession s(dir(), list);
    ASSERT_TRUE(s.open(kDienstag).ok());
    s.edited();
    WriteOptions failing;
    // Fails before the first byte. The list may learn of a note only once it is written, or the
    // day would be shown as having a note with no file behind it.
    failing.failAfterBytes = 0;
    s.setWriteOptions(failing);
    ASSERT_FALSE(s.ok(QStringLiteral("Text")).ok());
    EXPECT_FALSE(list.hasNoteFor(wholeDay(kDienstag)));
    EXPECT_FALSE(QFileInfo::exists(noteOf(kDienstag)));
}

TEST_F(NotesTest, ANoteThatCannotBeDeletedReportsIt) {
    DayNoteSession s(dir(), list);
    // Opening comes before the folder is made, because a folder under the note's name would
    // already make open fail.
    ASSERT_TRUE(s.open(kDienstag).ok());
    // A folder in the note's place cannot be removed as a file.
    ASSERT_TRUE(QDir(dir()).mkpath(noteFileName(kDienstag) + QStringLiteral("/inhalt")));
    s.edited();
    // Emptying the text leads to a removal, which fails here. The error is passed on and the
    // changed flag stays set, so the session does not pretend that the note is gone.
    Status st = s.ok(QString());
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QStringLiteral("konnte nicht gelöscht werden")));
    EXPECT_TRUE(s.changed());
    EXPECT_TRUE(QFileInfo::exists(noteOf(kDienstag)));
}

// Something that exists but cannot be read must not look like a day without a note. Opening it as
// empty would invite the user to write over it.
TEST_F(NotesTest, ANoteThatCannotBeReadDoesNotOpen) {
    ASSERT_TRUE(QDir(dir()).mkdir(noteFileName(kDienstag)));
    DayNoteSession s(dir(), list);
    auto text = s.open(kDienstag);
    ASSERT_FALSE(text.ok());
    EXPECT_TRUE(text.error().contains(QStringLiteral("kann nicht gelesen werden")));
}

// Enter on the number pad arrives with an extra keypad modifier, which has to be ignored for
// Ctrl+Enter to count as Ok. Return, S and Delete without Ctrl give None, since they are ordinary
// editing keys in a note.
TEST(NoteKeys, TheWindowsKeys) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        NoteKey expected;
    } cases[] = {
        {Qt::Key_Escape, {}, NoteKey::Close},
        {Qt::Key_Return, Qt::ControlModifier, NoteKey::Ok},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, NoteKey::Ok},
        {Qt::Key_S, Qt::ControlModifier, NoteKey::Ok},
        {Qt::Key_A, Qt::ControlModifier, NoteKey::SelectAll},
        {Qt::Key_Return, {}, NoteKey::None},
        {Qt::Key_S, {}, NoteKey::None},
        {Qt::Key_A, Qt::ShiftModifier, NoteKey::None},
        {Qt::Key_Delete, {}, NoteKey::None},
    };
    for (const auto& c : cases) EXPECT_EQ(noteKeyFor(c.key, c.mods), c.expected) << c.key;
}

// The week follows ISO 8601, so it can belong to the neighbouring year: 1 January 2027 is a Friday
// and still in week 53, while 31 December 2024 is in week 1. That day is number 366 because 2024
// is a leap year. The trailing space is part of the header.
TEST(GatheredNotes, HeaderOfADay) {
    struct Case {
        double date;
        const char* header;
    } cases[] = {
        {kDienstag, "15.12.2026 Dienstag Tag:349 KW:51 "},
        {day(2027, 1, 1), "01.01.2027 Freitag Tag:1 KW:53 "},
        {day(2024, 12, 31), "31.12.2024 Dienstag Tag:366 KW:1 "},
    };
    for (const auto& c : cases) EXPECT_EQ(gatheredNoteHeader(c.date), QString::fromUtf8(c.header));
}

TEST_F(NotesTest, GatheringARangeWithOneNoteGivesOneBlock) {
    writeFile(noteOf(kDienstag), "Zeile 1\r\nZeile 2\r\n");
    list.scan(dir());
    // Three days are marked and only the middle one has a note. The other two must add nothing,
    // not even a header.
    const std::vector<double> marked = {kDienstag - 1, kDienstag, kDienstag + 1};
    auto r = gatherNotes(dir(), marked, list, false);
    ASSERT_TRUE(r.ok());
    // The line above the header has 49 underscores and the one below has 48, so the two are not
    // interchangeable.
    const QString bar49(49, u'_'), bar48(48, u'_');
    const QStringList expected = {bar49,     "", "15.12.2026 Dienstag Tag:349 KW:51 ", bar48, "", "Zeile 1",
                                  "Zeile 2", ""};
    EXPECT_EQ(r->lines, expected);
    EXPECT_EQ(r->notes, 1);
    EXPECT_TRUE(r->openFile);
    EXPECT_TRUE(r->message.isEmpty());
    EXPECT_EQ(r->path, file(kAllNotesFileName));
    QString text;
    // Each line, the empty last one included, ends in CR LF in the file, so the document matches
    // the returned lines exactly.
    for (const QString& l : expected) text += l + QStringLiteral("\r\n");
    EXPECT_EQ(readFile(r->path), text.toUtf8());
}

TEST_F(NotesTest, GatheringForPrintingLeavesOutTheEmptyLinesAndOpensNothing) {
    writeFile(noteOf(kDienstag), "a\r\n");
    writeFile(noteOf(kDienstag + 2), "b\r\n");
    list.scan(dir());
    // Row order, not date order.
    auto r = gatherNotes(dir(), {kDienstag + 2, kDienstag}, list, true);
    ASSERT_TRUE(r.ok());
    const QString bar49(49, u'_'), bar48(48, u'_');
    EXPECT_EQ(r->lines, (QStringList{bar49, gatheredNoteHeader(kDienstag + 2), bar48, "b", bar49,
                                     gatheredNoteHeader(kDienstag), bar48, "a"}));
    EXPECT_FALSE(r->openFile);
    EXPECT_TRUE(r->message.isEmpty());
}

TEST_F(NotesTest, GatheringWithoutNotesWritesAnEmptyDocumentAndSaysSo) {
    // A collection from an earlier run. It has to be emptied even though no notes are found, or
    // its old content would pass for the new result.
    writeFile(file(kAllNotesFileName), "alte Sammlung\r\n");
    // A note outside the marked days, so the list is not empty and the message must come from the
    // marking alone.
    writeFile(noteOf(kDienstag + 5), "nicht markiert\r\n");
    list.scan(dir());
    // Both ways give no lines and a file of size 0. They differ in the message, which is left out
    // when printing.
    for (bool printing : {false, true}) {
        auto r = gatherNotes(dir(), {kDienstag, kDienstag + 1}, list, printing);
        ASSERT_TRUE(r.ok());
        EXPECT_TRUE(r->lines.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(r->path));
        EXPECT_EQ(QFileInfo(r->path).size(), 0);
        EXPECT_FALSE(r->openFile);
        EXPECT_EQ(r->message, printing
                                  ? QString()
                                  : QStringLiteral("Zu den markierten Tagen wurden keine Notizen gefunden."));
    }
}

// The list still names the note, but its file is gone. Such a day is passed over and not counted,
// and the gathering as a whole succeeds.
TEST_F(NotesTest, GatheringSkipsANoteRemovedSinceTheListWasRead) {
    writeFile(noteOf(kDienstag), "weg\r\n");
    list.scan(dir());
    ASSERT_TRUE(QFile::remove(noteOf(kDienstag)));
    auto r = gatherNotes(dir(), {kDienstag}, list, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->notes, 0);
}

// A missing pad is created with a starting text, and the user is told so. The flag stays off,
// because what is shown is already in the file.
TEST_F(NotesTest, TodoPadLoadsItsFileOrCreatesIt) {
    TodoFile todo(dir());
    PadLoad l = todo.load();
    EXPECT_EQ(l.message, QStringLiteral("Fehler: Todo-Datei \"Todo.txt\" nicht gefunden. Neu erzeugt!"));
    EXPECT_EQ(l.text, QStringLiteral("-Notizen-"));
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("-Notizen-\r\n"));
    EXPECT_FALSE(todo.changed());

    writeFile(file(kTodoFileName), "Milch\r\nBrot\r\n");
    l = todo.load();
    EXPECT_TRUE(l.message.isEmpty());
    EXPECT_EQ(l.text, QStringLiteral("Milch\nBrot"));
}

TEST_F(NotesTest, TodoPadIsWrittenOnlyWhenChanged) {
    writeFile(file(kTodoFileName), "alt\r\n");
    TodoFile todo(dir());
    ASSERT_TRUE(todo.load().message.isEmpty());
    // Unchanged: a saving moment writes nothing (the removed file stays away).
    ASSERT_TRUE(QFile::remove(file(kTodoFileName)));
    ASSERT_TRUE(todo.save(QStringLiteral("alt")).ok());
    EXPECT_FALSE(QFileInfo::exists(file(kTodoFileName)));

    // Repeated edits set one flag, they are not counted. A single save clears it, as the second
    // removal and save below confirm.
    todo.edited();
    todo.edited();
    todo.edited();
    ASSERT_TRUE(todo.save(QStringLiteral("eins\nzwei")).ok());
    EXPECT_FALSE(todo.changed());
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("eins\r\nzwei\r\n"));
    ASSERT_TRUE(QFile::remove(file(kTodoFileName)));
    ASSERT_TRUE(todo.save(QStringLiteral("eins\nzwei")).ok());
    EXPECT_FALSE(QFileInfo::exists(file(kTodoFileName)));
}

TEST_F(NotesTest, TodoPadWriteFailureKeepsTheFlagForTheNextMoment) {
    writeFile(file(kTodoFileName), "alt\r\n");
    TodoFile todo(dir());
    (void)todo.load();
    todo.edited();
    WriteOptions failing;
    // Stops after the first byte. The old content must survive and the flag must stay set, so that
    // the next save tries again without a further edit.
    failing.failAfterBytes = 1;
    todo.setWriteOptions(failing);
    EXPECT_FALSE(todo.save(QStringLiteral("neu")).ok());
    EXPECT_TRUE(todo.changed());
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("alt\r\n"));
    todo.setWriteOptions({});
    ASSERT_TRUE(todo.save(QStringLiteral("neu")).ok());
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("neu\r\n"));
}

// Had loading treated the unreadable file as missing, the first save would replace the user's text
// with the starting text. A pad that was not loaded therefore refuses to save, even after an edit.
TEST_F(NotesTest, APadFileThatCannotBeReadIsNeverOverwritten) {
    // A folder named like the file stands for any file that exists but cannot be read.
    for (const QString& name : {kTodoFileName, kMyHelpFileName}) {
        ASSERT_TRUE(QDir(dir()).mkpath(name + QStringLiteral("/x")));
        // Takes the common PadFile type, so one check serves both pads. It calls edited() first,
        // so that the refusal comes from the failed load and not from an unset flag.
        auto check = [&](PadFile& f, const PadLoad& l) {
            EXPECT_FALSE(l.message.isEmpty());
            EXPECT_FALSE(f.loaded());
            f.edited();
            EXPECT_FALSE(f.save(QStringLiteral("Text")).ok());
            EXPECT_TRUE(QFileInfo(file(name)).isDir());
        };
        if (name == kTodoFileName) {
            TodoFile f(dir());
            const PadLoad l = f.load();
            // The message must differ from the one for a missing file, which says that a new one
            // was created.
            EXPECT_NE(l.message, notes_text::kTodoMissing);
            check(f, l);
        } else {
            MyHelpFile f(dir());
            check(f, f.load());
        }
    }
}

// Without a file the page shows its default lines and gives no message. Unlike the to-do pad, it
// writes nothing at that point.
TEST_F(NotesTest, MyHelpPageDefaultsAndIsSavedAfterAnEdit) {
    MyHelpFile help(dir());
    PadLoad l = help.load();
    EXPECT_TRUE(l.message.isEmpty());
    EXPECT_EQ(textToLines(l.text), myHelpDefaultLines());
    EXPECT_EQ(myHelpDefaultLines().size(), 7);
    EXPECT_EQ(myHelpDefaultLines()[1],
              QStringLiteral("Diese Seite ist für Ihre Notizen zum Zeitfalter gedacht."));
    EXPECT_EQ(myHelpDefaultLines()[6], QStringLiteral("..."));
    // Not written until edited.
    ASSERT_TRUE(help.save(l.text).ok());
    EXPECT_FALSE(QFileInfo::exists(file(kMyHelpFileName)));
    help.edited();
    ASSERT_TRUE(help.save(l.text + QStringLiteral("\nmeins")).ok());
    EXPECT_TRUE(readFile(file(kMyHelpFileName)).endsWith("...\r\nmeins\r\n"));

    // A second object has no memory of the first, so the text it loads must come from the file,
    // with the added line and without an extra line end.
    MyHelpFile again(dir());
    EXPECT_EQ(again.load().text, l.text + QStringLiteral("\nmeins"));
}

// Key names are the German ones, with the modifier in front. The dead circumflex key has to appear
// as the plain character, since the key table row is found by that text further down.
TEST(Shortcuts, KeyTexts) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
    } cases[] = {
        {Qt::Key_F6, Qt::ControlModifier, "Strg.+F6"},
        {Qt::Key_Insert, Qt::ShiftModifier, "Umschalt+Einfügen"},
        {Qt::Key_0, Qt::ControlModifier, "Strg.+0"},
        {Qt::Key_Space, Qt::ControlModifier, "Strg.+Leertaste"},
        {Qt::Key_Dead_Circumflex, {}, "^"},
        {Qt::Key_F12, {}, "F12"},
        {Qt::Key_Delete, {}, "Entf"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyText(c.key, c.mods), QString::fromUtf8(c.text));
}

TEST(Shortcuts, RowsCoverTheKeyTablesOnce) {
    const auto rows = shortcutRows();
    // Group and key text are needed together, because the same keys can stand in several groups.
    // The result is the end iterator if there is no such row.
    auto find = [&](const char* group, const char* keys) {
        return std::find_if(rows.begin(), rows.end(), [&](const ShortcutRow& r) {
            return r.group == QString::fromUtf8(group) && r.keys == QString::fromUtf8(keys);
        });
    };
    auto f8 = find("Hauptfenster", "F8");
    ASSERT_NE(f8, rows.end());
    EXPECT_TRUE(f8->description.contains(QStringLiteral("Notizen")));
    // The key 0 stands for category 10, not for a category 0.
    ASSERT_NE(find("Hauptfenster", "Strg.+0"), rows.end());
    EXPECT_EQ(find("Hauptfenster", "Strg.+0")->description, QStringLiteral("Kategorie 10 ein-/ausblenden"));
    // Counted over all groups, so a second row for this key anywhere would fail.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const ShortcutRow& r) { return r.keys == "^"; }), 1);
    ASSERT_NE(find("Tagesliste", "Strg.+Leertaste"), rows.end());
    ASSERT_NE(find("Tagesmenü", "Einfügen"), rows.end());
    EXPECT_EQ(find("Tagesmenü", "Einfügen")->description, QStringLiteral("Neuer Termin"));
    EXPECT_EQ(find("Tagesmenü", "Strg.+Einfügen")->description, QStringLiteral("Neuer jährlicher Termin"));
    EXPECT_EQ(find("Tagesmenü", "Strg.+C")->description,
              QStringLiteral("Markierte Tage in die Zwischenablage"));
    // "Termine sortieren" is always disabled.
    EXPECT_EQ(find("Tagesmenü", "Strg.+S"), rows.end());
    ASSERT_NE(find("Notizenfenster", "Strg.+S"), rows.end());

    // Every main-window key is listed, each with a description.
    for (const auto& b : mainKeyTable()) {
        const QString keys = keyText(b.key, b.required);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const ShortcutRow& r) {
            return r.group == QStringLiteral("Hauptfenster") && r.keys == keys;
        })) << keys.toStdString();
    }
    for (const auto& r : rows) EXPECT_FALSE(r.description.isEmpty()) << r.keys.toStdString();
    // Groups stay together.
    QStringList groups;
    // A name is added only when the group changes from one row to the next. A group split in two
    // would therefore appear twice and break the comparison, which also fixes the order of the
    // groups.
    for (const auto& r : rows)
        if (groups.isEmpty() || groups.last() != r.group) groups << r.group;
    EXPECT_EQ(groups, (QStringList{"Hauptfenster", "Tagesliste", "Tagesmenü", "Notizenfenster"}));
}
