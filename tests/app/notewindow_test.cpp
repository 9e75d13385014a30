/*
 * Tests the day note window, the to-do pad and the help window on files in a temporary directory.
 * The tests write a file, open the window without waiting, type into it and then compare the bytes
 * on disk. The shared fixture passes in hooks that record messages, questions and written settings
 * sections and give a prepared answer, so no dialog blocks a run. Lines end in CRLF on disk and in
 * a plain line feed in the editors, which is why the expected texts differ between the two.
 */
#include "app/helpwindow.h"
#include "app/notewindow.h"
#include "app/todopad.h"

#include "app_support.h"
#include "core/datetime.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// The day number of a Tuesday. The window titles in the tests and the file name from note() follow
// from it.
const double kDienstag = toDouble(QDate(2026, 12, 15));

class WindowTest : public ::testing::Test {
protected:
    // The application object has to exist before the first widget is made. An ASSERT in SetUp()
    // also keeps the test body from running when there is no directory to work in.
    void SetUp() override {
        apptest::ensureApp();
        ASSERT_TRUE(tmp.isValid());
    }
    QString dir() const { return tmp.path(); }
    QString file(const QString& name) const { return QDir(dir()).filePath(name); }
    QString note() const { return file(noteFileName(kDienstag)); }

    // The hooks hold a pointer to the fixture, so a window that uses them must not outlive it. The
    // windows are locals of the tests and go first.
    DialogHooks hooks() {
        DialogHooks h;
        h.message = [this](const QString& m) { messages << m; };
        h.ask = [this](const QString& q) {
            questions << q;
            return answer;
        };
        h.writeSettings = [this](SettingsSection s) { written.push_back(s); };
        return h;
    }

    QTemporaryDir tmp;
    NoteFileList notes;
    SettingsRecord settings;
    QStringList messages, questions;
    // Given as the reply to each question; false stands for "no".
    bool answer = false;
    std::vector<SettingsSection> written;
};

class NoteWindowTest : public WindowTest {
protected:
    std::unique_ptr<NoteWindow> form() {
        auto f = std::make_unique<NoteWindow>(dir(), notes, settings, hooks());
        // Records the day and whether it has a note after closing, in the order in which windows
        // close. Tests look at the last entry for the most recent close.
        f->onClosed = [this](double d, bool has) { closed.emplace_back(d, has); };
        return f;
    }
    // Opens without waiting, so that the test can drive the window.
    void open(NoteWindow& f, double date = kDienstag) {
        // The second argument switches off the waiting. With the default the call would return
        // only after the window has closed, and the test could not type anything.
        ASSERT_TRUE(f.OpenTagesNotiz(date, false));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    }
    std::vector<std::pair<double, bool>> closed;
};

} // namespace

TEST_F(NoteWindowTest, TheWindowsControls) {
    auto f = form();
    open(*f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Notizen zum Dienstag, 15.12.2026"));
    EXPECT_TRUE(f->isModal());
    EXPECT_GE(f->minimumWidth(), 420);
    EXPECT_GE(f->minimumHeight(), 200);
    EXPECT_EQ(f->memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f->memo()->document()->documentMargin(), 5);

    const std::vector<QPushButton*> buttons = {f->loeschenButton(), f->druckenButton(), f->abbrechenButton(),
                                               f->okButton()};
    const QStringList captions = {"Löschen", "Drucken", "Abbrechen", "Ok"};
    // The hints are compared letter by letter, including the double space in the first one.
    const QStringList hints = {
        "Löscht die Notizen. [Strg.+a und Entf]. Danach Speichern  nicht vergessen.",
        "Druckt die Notizen zu diesem Tag.", "Schließt das Notizenfenster und verwirft die Änderungen. [ESC]",
        "Schließt das Fenster und speichert die Notizen [Strg.+Enter] oder [Strg.+ s]"};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), captions[static_cast<int>(i)]);
        EXPECT_EQ(buttons[i]->toolTip(), hints[static_cast<int>(i)]);
        // The first button has no neighbour at its left. For the others the x positions must rise,
        // which means something only after the window is shown and laid out.
        if (i > 0) {
            EXPECT_LT(buttons[i - 1]->x(), buttons[i]->x()) << "order of " << i;
        }
    }
    EXPECT_TRUE(f->druckenButton()->isEnabled());
    EXPECT_TRUE(f->okButton()->isEnabled());
    f->reject();
}

TEST_F(NoteWindowTest, OpeningShowsTheNoteWithTheCaretAtTheEnd) {
    writeFile(note(), "erste\r\nzweite\r\n");
    auto f = form();
    open(*f);
    // The final line break of the file does not become an empty line in the editor. The text has 5
    // + 1 + 6 = 12 characters, so the caret stands at 12. Loading it does not count as a change.
    EXPECT_EQ(f->memo()->toPlainText(), QStringLiteral("erste\nzweite"));
    EXPECT_FALSE(f->session().changed());
    EXPECT_EQ(f->focusWidget(), f->memo());
    EXPECT_EQ(f->memo()->textCursor().position(), f->memo()->toPlainText().size());
    f->reject();
    EXPECT_TRUE(questions.isEmpty());

    // Reused for a day without a note: the text is emptied first.
    open(*f, kDienstag + 1);
    EXPECT_TRUE(f->memo()->toPlainText().isEmpty());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Notizen zum Mittwoch, 16.12.2026"));
    f->reject();
}

TEST_F(NoteWindowTest, OkKeysSaveAndCloseWhicheverControlHasTheFocus) {
    // Each case pairs a key, pressed together with Ctrl, with the widget that gets it. Two cases
    // send it to the cancel button, which must not act on it but leave it to the window.
    struct Case {
        int key;
        bool onButton;
    } cases[] = {{Qt::Key_Return, false}, {Qt::Key_S, false}, {Qt::Key_S, true}, {Qt::Key_Enter, true}};
    int n = 0;
    for (const auto& c : cases) {
        // Without the old file, the content found later can only come from the key of this pass.
        QFile::remove(note());
        auto f = form();
        open(*f);
        const QString text = QStringLiteral("Notiz %1").arg(++n);
        QTest::keyClicks(f->memo(), text);
        EXPECT_TRUE(f->session().changed());
        // One side is cast to QWidget, since the two pointer types have no common type of their
        // own for the conditional operator.
        QWidget* target = c.onButton ? static_cast<QWidget*>(f->abbrechenButton()) : f->memo();
        QTest::keyClick(target, static_cast<Qt::Key>(c.key), Qt::ControlModifier);
        EXPECT_FALSE(f->isVisible()) << c.key;
        EXPECT_EQ(readFile(note()), (text + QStringLiteral("\r\n")).toUtf8());
        ASSERT_FALSE(closed.empty());
        EXPECT_EQ(closed.back(), std::make_pair(kDienstag, true));
    }
    EXPECT_TRUE(questions.isEmpty());
    // The list of notes knows the day although no scan() was run: saving enters it.
    EXPECT_TRUE(notes.hasNoteFor(wholeDay(kDienstag)));
}

TEST_F(NoteWindowTest, EscAfterAnEditAsksAndEachAnswerDoesItsPart) {
    for (bool yes : {false, true}) {
        // Both passes start from the same file. The caret is at the end after opening, so the
        // typed text gives "alt neu", which reaches the disk only after "yes".
        writeFile(note(), "alt\r\n");
        questions.clear();
        answer = yes;
        auto f = form();
        open(*f);
        QTest::keyClicks(f->memo(), QStringLiteral(" neu"));
        QTest::keyClick(f->memo(), Qt::Key_Escape);
        EXPECT_EQ(questions, QStringList{QStringLiteral("Möchten Sie die Änderungen der Notiz speichern?")});
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(readFile(note()), yes ? QByteArray("alt neu\r\n") : QByteArray("alt\r\n"));
    }
}

TEST_F(NoteWindowTest, CloseButtonAsksTooButNotForAnEmptiedText) {
    writeFile(note(), "alt\r\n");
    auto f = form();
    open(*f);
    QTest::keyClicks(f->memo(), QStringLiteral("x"));
    f->close();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_FALSE(f->isVisible());

    // Emptied by hand and closed with Esc: no question, the file stays.
    questions.clear();
    // The question was answered with "no", so the file still has its old text and the same window
    // loads it again.
    open(*f);
    f->memo()->selectAll();
    QTest::keyClick(f->memo(), Qt::Key_Delete);
    ASSERT_TRUE(f->memo()->toPlainText().isEmpty());
    QTest::keyClick(f->memo(), Qt::Key_Escape);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(readFile(note()), QByteArray("alt\r\n"));
    // The flag is true because the file still exists, even though the editor was empty at closing.
    EXPECT_EQ(closed.back(), std::make_pair(kDienstag, true));
}

TEST_F(NoteWindowTest, LoeschenDeletesTheNoteAndAbbrechenKeepsIt) {
    writeFile(note(), "alt\r\n");
    // The list has to know the note first, or its absence after the deletion would prove nothing.
    notes.scan(dir());
    auto f = form();
    open(*f);
    QTest::keyClicks(f->memo(), QStringLiteral("verworfen"));
    // Unlike Esc, this button drops the changes without a question.
    QTest::mouseClick(f->abbrechenButton(), Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(readFile(note()), QByteArray("alt\r\n"));

    open(*f);
    // Deletes the file and closes in one step. The close is reported with false, as the day no
    // longer has a note.
    QTest::mouseClick(f->loeschenButton(), Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    EXPECT_FALSE(QFileInfo::exists(note()));
    EXPECT_FALSE(notes.hasNoteFor(wholeDay(kDienstag)));
    EXPECT_EQ(closed.back(), std::make_pair(kDienstag, false));
}

TEST_F(NoteWindowTest, CtrlASelectsTheWholeText) {
    writeFile(note(), "eins\r\nzwei\r\n");
    auto f = form();
    open(*f);
    QTest::keyClick(f->memo(), Qt::Key_A, Qt::ControlModifier);
    // Qt separates paragraphs in a selection with U+2029 instead of a line feed.
    EXPECT_EQ(f->memo()->textCursor().selectedText(), QStringLiteral("eins\u2029zwei"));
    EXPECT_TRUE(f->isVisible());
    f->reject();
}

TEST_F(NoteWindowTest, AWriteFailureKeepsTheWindowOpenWithTheText) {
    writeFile(note(), "alt\r\n");
    auto f = form();
    WriteOptions failing;
    // Zero makes the write fail before the first byte. The old file must then be unchanged, the
    // window open and no close reported, so that the typed text is not lost.
    failing.failAfterBytes = 0;
    f->setWriteOptions(failing);
    open(*f);
    QTest::keyClicks(f->memo(), QStringLiteral(" neu"));
    QTest::mouseClick(f->okButton(), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Die Notiz konnte nicht gespeichert werden.")));
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->memo()->toPlainText(), QStringLiteral("alt neu"));
    EXPECT_EQ(readFile(note()), QByteArray("alt\r\n"));
    EXPECT_TRUE(closed.empty());

    // "Ja" to the closing question fails the same way: still open.
    answer = true;
    QTest::keyClick(f->memo(), Qt::Key_Escape);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(f->isVisible());

    // Back to normal writing. The same text, still in the editor, can now be saved without typing
    // it again.
    f->setWriteOptions({});
    QTest::keyClick(f->memo(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(readFile(note()), QByteArray("alt neu\r\n"));
}

TEST_F(NoteWindowTest, AnUnreadableNoteDoesNotOpen) {
    // A directory under the name of the note exists but cannot be read as a file. This works
    // regardless of the user's rights, which a file without read permission would not.
    ASSERT_TRUE(QDir(dir()).mkdir(noteFileName(kDienstag)));
    auto f = form();
    EXPECT_FALSE(f->OpenTagesNotiz(kDienstag, false));
    EXPECT_FALSE(f->isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(QFileInfo(note()).isDir());
}

TEST_F(NoteWindowTest, PlacementIsRestoredAndStoredAtClose) {
    // The width is raised to the minimum of 420, while the height of 500 is above its minimum of
    // 200 and is kept.
    settings.Form7.Placement.Width = 300; // below the minimum
    settings.Form7.Placement.Height = 500;
    auto f = form();
    open(*f);
    EXPECT_EQ(f->width(), 420);
    EXPECT_EQ(f->height(), 500);
    f->resize(640, 300);
    f->reject();
    EXPECT_EQ(settings.Form7.Placement.Width, 640);
    EXPECT_EQ(settings.Form7.Placement.Height, 300);
    // Closing writes the section of this window once and no other.
    EXPECT_EQ(written, std::vector<SettingsSection>{SettingsSection::Form7});
}

TEST_F(NoteWindowTest, OpenWaitsUntilTheWindowHasClosed) {
    auto f = form();
    bool typed = false;
    // Runs inside the event loop in which OpenTagesNotiz() waits, because no other loop runs
    // before it. The last key has to close the window, or the call would not return.
    QTimer::singleShot(0, f.get(), [&] {
        QTest::keyClicks(f->memo(), QStringLiteral("modal"));
        typed = true;
        QTest::keyClick(f->memo(), Qt::Key_Return, Qt::ControlModifier);
    });
    ASSERT_TRUE(f->OpenTagesNotiz(kDienstag));
    EXPECT_TRUE(typed);
    EXPECT_EQ(readFile(note()), QByteArray("modal\r\n"));
    ASSERT_EQ(closed.size(), 1u);
}

// ------------------------------------------------------------------------------------------------ to-do pad

class ToDoPadTest : public WindowTest {
protected:
    void SetUp() override {
        // Comes first, as it creates the application object and checks the directory that the pad
        // needs.
        WindowTest::SetUp();
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        // Pad and line edit belong to the host widget, which deletes them. The plain pointers are
        // valid as long as the host exists.
        pad = new ToDoPad(dir(), host.get());
        pad->message = [this](const QString& m) { messages << m; };
        // A second widget that can take the focus, so that the pad can lose it.
        other = new QLineEdit(host.get());
        layout->addWidget(pad);
        layout->addWidget(other);
        host->show();
        host->activateWindow();
        // Focus changes reach the widgets only in an active window, and saving on loss of focus
        // depends on them.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    std::unique_ptr<QWidget> host;
    ToDoPad* pad = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(ToDoPadTest, HeadingHintAndFont) {
    EXPECT_EQ(pad->heading()->text(), QStringLiteral("Notizen"));
    EXPECT_EQ(pad->ToDo()->toolTip(),
              QStringLiteral("Kleine to-do-Liste für alle anstehenden Arbeiten.[F8]"));
    EXPECT_EQ(pad->ToDo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    FontSetting font;
    font.Name = QStringLiteral("Courier New");
    font.Size = 14;
    font.Style = FontSetting::kBold | FontSetting::kItalic;
    font.Color = 0x0000FF; // red as 0x00BBGGRR
    pad->setPadFont(font);
    EXPECT_EQ(pad->ToDo()->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(pad->ToDo()->font().pointSize(), 14);
    EXPECT_TRUE(pad->ToDo()->font().bold());
    EXPECT_TRUE(pad->ToDo()->font().italic());
    // The low byte of the stored colour is red, so 0x0000FF must arrive as (255, 0, 0). Read as
    // RGB it would be blue.
    EXPECT_EQ(pad->ToDo()->palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST_F(ToDoPadTest, AMissingFileIsCreatedWithAMessage) {
    pad->load();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Fehler: Todo-Datei \"Todo.txt\" nicht gefunden. Neu erzeugt!")});
    EXPECT_EQ(pad->text(), QStringLiteral("-Notizen-"));
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("-Notizen-\r\n"));
    // The default text is already on disk when load() returns, so there is nothing left to save.
    EXPECT_FALSE(pad->changed());
}

TEST_F(ToDoPadTest, QuickEditsAreWrittenOnceWhenThePadLosesTheFocus) {
    writeFile(file(kTodoFileName), "alt\r\n");
    pad->load();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(pad->text(), QStringLiteral("alt"));
    pad->focusPad();
    EXPECT_TRUE(pad->ToDo()->hasFocus());
    // Loading leaves the caret at the start, so it is moved to the end before typing.
    QTest::keyClick(pad->ToDo(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(pad->ToDo(), QStringLiteral("abc"));
    EXPECT_TRUE(pad->changed());
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("alt\r\n"));
    // The focus changes during this call, so the file can be checked right after it. Typing alone
    // has written nothing.
    other->setFocus();
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("altabc\r\n"));
    EXPECT_FALSE(pad->changed());

    // Focus in and out again without an edit writes nothing.
    ASSERT_TRUE(QFile::remove(file(kTodoFileName)));
    pad->focusPad();
    other->setFocus();
    pad->save();
    EXPECT_FALSE(QFileInfo::exists(file(kTodoFileName)));
}

TEST_F(ToDoPadTest, SaveAtTheMainWindowsMomentsAndFailuresReportedOnce) {
    writeFile(file(kTodoFileName), "alt\r\n");
    pad->load();
    QTest::keyClicks(pad->ToDo(), QStringLiteral("x"));
    WriteOptions failing;
    failing.failAfterBytes = 0;
    pad->setWriteOptions(failing);
    // Saving is called at many moments, and a lasting error must not bring a message at each of
    // them: three failures give one. The pad stays changed, so a later save tries again.
    pad->save();
    pad->save();
    pad->save();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(pad->changed());
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("alt\r\n"));
    pad->setWriteOptions({});
    pad->save();
    // The letter stands in front, as the caret was at the start after loading.
    EXPECT_EQ(readFile(file(kTodoFileName)), QByteArray("xalt\r\n"));
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(ToDoPadTest, AnUnreadableFileMakesThePadReadOnly) {
    ASSERT_TRUE(QDir(dir()).mkdir(kTodoFileName));
    pad->load();
    ASSERT_EQ(messages.size(), 1);
    // The message must not be the one for a missing file, because that case creates a new file.
    // Here something exists under the name, so the pad turns read-only and save() leaves it alone.
    EXPECT_NE(messages[0], notes_text::kTodoMissing);
    EXPECT_TRUE(pad->ToDo()->isReadOnly());
    pad->save();
    EXPECT_TRUE(QFileInfo(file(kTodoFileName)).isDir());
}

// ------------------------------------------------------------------------------------------------ help
// window

class HelpWindowTest : public WindowTest {};

TEST_F(HelpWindowTest, PagesAndTheDefaultPersonalHelp) {
    HelpWindow w(dir(), settings, hooks());
    ASSERT_EQ(w.PageControl1()->count(), 2);
    EXPECT_EQ(w.PageControl1()->tabText(0), QStringLiteral("Meine Hilfe"));
    EXPECT_EQ(w.PageControl1()->tabText(1), QStringLiteral("Tastenkürzel"));
    // The page is filled by the constructor, before the window opens. A missing file gives the
    // default lines without a message, and it is not created just by looking at it.
    EXPECT_EQ(textToLines(w.MeineHilfe()->toPlainText()), myHelpDefaultLines());
    EXPECT_TRUE(messages.isEmpty());

    // Closing without an edit writes nothing.
    w.OpenHilfe(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(w.MeineHilfe(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(QFileInfo::exists(file(kMyHelpFileName)));
}

TEST_F(HelpWindowTest, AnEditedPageIsSavedWhenTheWindowCloses) {
    writeFile(file(kMyHelpFileName), "meine Zeile\r\n");
    HelpWindow w(dir(), settings, hooks());
    EXPECT_EQ(w.MeineHilfe()->toPlainText(), QStringLiteral("meine Zeile"));
    w.OpenHilfe(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(w.MeineHilfe(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(w.MeineHilfe(), Qt::Key_Return);
    QTest::keyClicks(w.MeineHilfe(), QStringLiteral("noch eine"));
    // Typing alone saves nothing; the file changes when the window closes.
    EXPECT_EQ(readFile(file(kMyHelpFileName)), QByteArray("meine Zeile\r\n"));
    w.close();
    EXPECT_EQ(readFile(file(kMyHelpFileName)), QByteArray("meine Zeile\r\nnoch eine\r\n"));
}

TEST_F(HelpWindowTest, AFailedSaveIsReportedAndTriedAgainAtTheNextClose) {
    HelpWindow w(dir(), settings, hooks());
    WriteOptions failing;
    failing.failAfterBytes = 0;
    w.setWriteOptions(failing);
    w.OpenHilfe(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::keyClicks(w.MeineHilfe(), QStringLiteral("x"));
    w.close();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(file(kMyHelpFileName)));
    w.setWriteOptions({});
    w.OpenHilfe(false);
    // Nothing was typed after reopening, so the text of the failed save is still held as unsaved
    // and is written now.
    w.close();
    // The letter was typed before the default text, whose first line is empty, so it forms a line
    // of its own.
    EXPECT_TRUE(readFile(file(kMyHelpFileName)).startsWith("x\r\n"));
}

TEST_F(HelpWindowTest, ThePageShownLastIsKept) {
    settings.Form6.PageControl1_TabIndex = 1;
    HelpWindow w(dir(), settings, hooks());
    w.OpenHilfe(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.PageControl1()->currentIndex(), 1);
    w.PageControl1()->setCurrentIndex(0);
    w.close();
    EXPECT_EQ(settings.Form6.PageControl1_TabIndex, 0);
    EXPECT_EQ(written, std::vector<SettingsSection>{SettingsSection::Form6});

    // A stored page that no longer exists shows the first one.
    settings.Form6.PageControl1_TabIndex = 7;
    HelpWindow again(dir(), settings, hooks());
    // Puts the window on the second page first. The first page found below is then the choice of
    // OpenHilfe() and not just the state after construction. The stored index 7 is outside the two
    // pages.
    again.PageControl1()->setCurrentIndex(1);
    again.OpenHilfe(false);
    EXPECT_EQ(again.PageControl1()->currentIndex(), 0);
    again.close();
}

TEST_F(HelpWindowTest, TheShortcutPageListsTheRowsByGroup) {
    HelpWindow w(dir(), settings, hooks());
    QTreeWidget* t = w.shortcuts();
    const auto rows = shortcutRows();
    int items = 0;
    // An optional, so that a missing row can be told from a row with an empty description. The
    // group is checked too, since a key may have another meaning in another window.
    std::optional<QString> f8;
    for (int g = 0; g < t->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = t->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            // Counts only the rows below the groups, not the group headings. The sum must equal
            // shortcutRows(), so no row is lost or listed twice.
            ++items;
            if (group->text(0) == QStringLiteral("Hauptfenster") &&
                group->child(i)->text(0) == QStringLiteral("F8"))
                f8 = group->child(i)->text(1);
        }
    }
    EXPECT_EQ(t->topLevelItemCount(), 4);
    EXPECT_EQ(items, static_cast<int>(rows.size()));
    ASSERT_TRUE(f8.has_value());
    EXPECT_TRUE(f8->contains(QStringLiteral("Notizen")));
}
