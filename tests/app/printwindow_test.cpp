/*
 * Drives the print window through its two stages and runs the plain printouts, judging most
 * results by the files that come out: the PDF text, the page count, the picture and the yearly
 * list. The fixture opens a session in a temporary directory, adds fourteen days of entries and
 * puts lambdas in the place of dialogs, so a test fills in the hooks it needs before it builds the
 * window. Commands that block until the window closes are driven by a zero timer queued just
 * before the call, which fires once the command's own event loop turns. The printouts at the end
 * need no session and get their printer through the same kind of setup function.
 */
#include "app/printwindow.h"
#include "app/todopad.h"

#include "app_support.h"
#include "core/datetime.h"
#include "core/kalender.h"
#include "support/entries.h"
#include "testfiles.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// The "-" argument sends the text to standard output, and -raw keeps it in the order of the
// content stream. If the tool does not start or finds no text, the result is an empty string, so a
// test that looks for words fails instead of hanging.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Counts page objects in the raw bytes. "/Type /Page" also matches inside "/Type /Pages", the node
// of the page tree, so those are taken off: one page under one node gives 2 - 1 = 1. This needs
// dictionaries stored uncompressed and written with that one blank. An unreadable file gives -1,
// which no page count can equal.
int pdfPages(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray pdf = f.readAll();
    return static_cast<int>(pdf.count("/Type /Page") - pdf.count("/Type /Pages"));
}

// A drag with one button held, as the mouse sends it.
void drag(QWidget* w, Qt::MouseButton button, QPoint by) {
    // The press lands 5 pixels inside the widget, and the whole distance is covered by a single
    // move event.
    const QPointF from(5, 5);
    const QPointF to = from + QPointF(by);
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // A move has no button of its own as its cause, hence NoButton; the one being held is reported
    // in the set of pressed buttons.
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(from) + QPointF(by), Qt::NoButton, button,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    // On release it is the other way round: the button is the cause and is no longer among the
    // pressed ones.
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(from) + QPointF(by), button,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Stands in for the printer dialog: it points the printer at a file and returns true, as if the
// user had accepted. The lambda keeps its own copy of the path, so it may be called after the
// argument is gone.
PrinterSetup toPdf(const QString& path) {
    return [path](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    };
}

class PrintWindowTest : public ::testing::Test {
protected:
    // The application object has to exist before any widget is built, so it is ensured first. The
    // hooks for the printer and the JPEG name are left unset here; tests that get that far supply
    // their own.
    void SetUp() override {
        apptest::ensureApp();
        SessionOptions o;
        o.binaryDir = tmp.path();
        // The program directory is the shipped data, while the user's data goes below the
        // temporary directory, so each test begins with fresh user data.
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = tmp.path() + QStringLiteral("/daten");
        ASSERT_TRUE(session.open(o).ok());
        display = std::make_unique<DisplaySession>(session);
        // The hint in the settings is first resolved to a design that exists, and the main design
        // is then set from the result, not from the stored hint.
        auto choice = display->designChoice(session.settings().Form1.CBDesign_Hint);
        ASSERT_TRUE(choice.ok());
        ASSERT_TRUE(display->setMainDesign(choice->hint).ok());
        // The number is padded to two digits, Eintrag01 to Eintrag14. Without the padding a search
        // for Eintrag1 would also succeed on Eintrag10, and a missing first day would go
        // unnoticed.
        for (int d = 1; d <= 14; ++d)
            test::addEntry(session.kalender(), kNormal, toDouble(QDate(2026, 12, d)),
                           QStringLiteral("Eintrag%1").arg(d, 2, 10, QChar(u'0')));
        // Marked days are whole day numbers; the cast drops the part of the double that would hold
        // a time of day.
        for (int d = 1; d <= 14; ++d) marked.days.push_back(static_cast<int>(toDouble(QDate(2026, 12, d))));
        marked.listWidth = 400;
        // This lambda and the one for messages write into the fixture, so the window must not
        // outlive it. The windows are locals of the test bodies and are gone before the fixture
        // is.
        hooks.writeSettings = [this](SettingsSection s) { written.push_back(s); };
        hooks.todoText = [] { return QStringLiteral("Milch kaufen"); };
        hooks.taskTexts = [] { return QStringList{QStringLiteral("Steuer")}; };
        hooks.message = [this](const QString& m) { messages << m; };
        hooks.webAddress = QStringLiteral("zeitfalter.example");
    }

    // The order of these members matters: session is built from clock and display from session.
    // Destruction runs backwards, so display goes before the session it was built on, and the
    // directory is removed last.
    QTemporaryDir tmp;
    // This date is the one expected after "Erstellt am" in the subtitle.
    FixedClock clock{QDateTime(QDate(2026, 12, 20), QTime(10, 0), Qt::UTC)};
    Session session{clock};
    std::unique_ptr<DisplaySession> display;
    MarkedDays marked;
    PrintHooks hooks;
    std::vector<SettingsSection> written;
    QStringList messages;
};

TEST_F(PrintWindowTest, BothStagesThenTheLayoutIsKept) {
    PrintWindow form(session, *display, hooks);
    // start() returns at once, unlike the commands used further down, so this test can call the
    // steps directly without a timer.
    form.start(PrintWindow::Mode::Print, marked);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Drucken..."));
    EXPECT_FALSE(form.stage2());
    form.weiter();
    ASSERT_TRUE(form.stage2());
    // Stage 2 is the last one, so there is nothing left to go on to.
    EXPECT_FALSE(form.weiterButton()->isEnabled());
    // The title is built from the first and the last marked day.
    EXPECT_EQ(form.titel()->text(), QStringLiteral("Kalender: 01.12.2026 bis 14.12.2026"));
    EXPECT_EQ(form.untertitel()->text(),
              QStringLiteral("Erstellt am 20.12.2026 mit Zeitfalter - zeitfalter.example"));
    // The picture is kept as Ausdruck.bmp; one column of 14 rows, a pixel wider than the list.
    const QImage bmp(form.picturePath());
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(bmp.size(), form.picture().size());
    EXPECT_EQ(bmp.width(), 405); // "Monate nebeneinander": one month

    EXPECT_EQ(form.pageModel()->size(), QSize(210, 297));
    // Landscape swaps the two sides of the page, 210 x 297 becoming 297 x 210.
    form.querButton()->setChecked(true);
    EXPECT_EQ(form.pageModel()->size(), QSize(297, 210));

    // Left drag moves a box, right drag resizes a text box but not the picture.
    const QRect notes = form.notesBox()->geometry();
    drag(form.notesBox(), Qt::LeftButton, {10, 7});
    EXPECT_EQ(form.notesBox()->geometry(), notes.translated(10, 7));
    drag(form.notesBox(), Qt::RightButton, {-5, 12});
    EXPECT_EQ(form.notesBox()->size(), notes.size() + QSize(-5, 12));
    const QRect image = form.imageBox()->geometry();
    drag(form.imageBox(), Qt::RightButton, {20, 20});
    EXPECT_EQ(form.imageBox()->geometry(), image);
    drag(form.imageBox(), Qt::LeftButton, {3, 4});
    EXPECT_EQ(form.imageBox()->pos(), image.topLeft() + QPoint(3, 4));

    form.zoom()->setValue(70);
    // The layout is looked up in the settings only after ok(), which has to carry over
    // orientation, zoom and box geometry together.
    form.ok();
    const Form9Settings& s = session.settings().Form9;
    EXPECT_EQ(s.Ausrichtung_ItemIndex, 1);
    EXPECT_EQ(s.TB_Position, 70);
    // Both drags of the notes box must arrive: the left one as a shift of 10 and 7, the right one
    // as a width smaller by 5.
    EXPECT_EQ(QPoint(s.PanelNotizen_Left, s.PanelNotizen_Top), notes.topLeft() + QPoint(10, 7));
    EXPECT_EQ(s.PanelNotizen_Width, notes.width() - 5);
    EXPECT_EQ(QPoint(s.PanelImg_Left, s.PanelImg_Top), image.topLeft() + QPoint(3, 4));
    ASSERT_FALSE(written.empty());
    // Changing the settings in memory is not enough; the window also has to ask for this section
    // to be written, as its last request.
    EXPECT_EQ(written.back(), SettingsSection::Form9);
}

TEST_F(PrintWindowTest, ResetAndThePreviewFollowTheZoom) {
    PrintWindow form(session, *display, hooks);
    form.start(PrintWindow::Mode::Print, marked);
    form.weiter();
    // Resetting gives fixed values whatever the settings held before, which is why they can be
    // compared as plain numbers.
    form.zuruecksetzen();
    EXPECT_EQ(form.zoom()->value(), 50);
    EXPECT_EQ(form.imageBox()->pos(), QPoint(10, 21));
    EXPECT_EQ(form.notesBox()->geometry(), QRect(100, 25, 75, 60));
    EXPECT_EQ(form.todoBox()->geometry(), QRect(25, 100, 75, 60));
    // The size of the picture box is not a fixed value: it follows from page size, picture size
    // and zoom, and has to be worked out again when the slider moves.
    EXPECT_EQ(form.imageBox()->size(), previewPictureSize({210, 297}, form.picture().size(), 50));
    form.zoom()->setValue(100);
    EXPECT_EQ(form.imageBox()->size(), previewPictureSize({210, 297}, form.picture().size(), 100));
    form.reject();
}

TEST_F(PrintWindowTest, PrintThroughThePrinterDialogToPdf) {
    // Both options are switched on before the window is built, so that they are in place when the
    // command starts.
    session.settings().Form9.printTodo_Checked = true;
    session.settings().Form9.PrintAufgaben_Checked = true;
    const QString pdf = tmp.filePath(QStringLiteral("druck.pdf"));
    hooks.printerSetup = toPdf(pdf);
    PrintWindow form(session, *display, hooks);
    // Must be queued before the blocking call below. The window is also the timer's context, so
    // the lambda cannot run once the window is destroyed.
    QTimer::singleShot(0, &form, [&form] {
        form.weiter();
        form.ok();
    });
    ASSERT_TRUE(form.MarkierteTermineDrucken(marked));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Kalender: 01.12.2026 bis 14.12.2026"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Milch kaufen")));
    // The hook delivers just "Steuer"; the star and the blank are added by the printout.
    EXPECT_TRUE(text.contains(QStringLiteral("* Steuer")));
    for (int d = 1; d <= 14; ++d)
        EXPECT_TRUE(text.contains(QStringLiteral("Eintrag%1").arg(d, 2, 10, QChar(u'0'))));
    EXPECT_EQ(pdfPages(pdf), 1);
}

TEST_F(PrintWindowTest, CancelledInStageTwoPrintsNothing) {
    bool asked = false;
    // The assignment is also the return value: the hook notes that it was called and would have
    // accepted. It must not be reached, as the printer is asked for only after stage 2 is
    // confirmed.
    hooks.printerSetup = [&asked](QPrinter&) { return asked = true; };
    PrintWindow form(session, *display, hooks);
    QTimer::singleShot(0, &form, [&form] {
        form.weiter();
        form.reject();
    });
    EXPECT_FALSE(form.MarkierteTermineDrucken(marked));
    EXPECT_FALSE(asked);
}

TEST_F(PrintWindowTest, JpegExportWritesThePicture) {
    // A umask of 022 turns the usual 0666 of a new file into 0644, so the 0600 expected further
    // down has to come from the program itself.
    const test::CommonUmask umask022;
    const QString jpg = tmp.filePath(QStringLiteral("bild.jpg"));
    int askedName = 0;
    hooks.jpegFileName = [&] {
        ++askedName;
        return jpg;
    };
    PrintWindow form(session, *display, hooks);
    QTimer::singleShot(0, &form, [&form] {
        // Checked inside the timer because the window is up only while the command runs. For the
        // export weiter() is the last step: the command ends with success without an ok().
        EXPECT_EQ(form.windowTitle(), QStringLiteral("JPEG-Export..."));
        form.weiter();
    });
    ASSERT_TRUE(form.MarkierteTagealsJPGBildexportieren(marked));
    EXPECT_EQ(askedName, 1);
    const QImage img(jpg);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), form.picture().size());
    EXPECT_TRUE(QFile::exists(form.picturePath()));
    // The picture kept in the user folder shows the entries: it is the owner's alone.
    EXPECT_EQ(test::modeOf(form.picturePath()), "0600");

    // Esc in stage 1 ends the command without asking for a name.
    QTimer::singleShot(0, &form, [&form] { form.reject(); });
    EXPECT_FALSE(form.MarkierteTagealsJPGBildexportieren(marked));
    // Still 1 from the first export, so the second command never got as far as the file name.
    EXPECT_EQ(askedName, 1);
}

TEST(PlainPrintouts, NoteContinuesWithoutRepeatingTheHeading) {
    apptest::ensureApp();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("notiz.pdf"));
    QStringList lines;
    // 120 lines are more than one page holds, which forces the page break this test is about.
    for (int i = 0; i < 120; ++i) lines << QStringLiteral("Zeile %1").arg(i);
    ASSERT_TRUE(printNoteWithDialog(nullptr, QStringLiteral("Notizen zum 15.12.2026"), lines.join(u'\n'),
                                    toPdf(pdf)));
    EXPECT_GT(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    EXPECT_EQ(text.count(QStringLiteral("Zeitfalter: Notizen zum 15.12.2026")), 1);
    // The last of the lines numbered 0 to 119, so nothing is lost at the end of the printout.
    EXPECT_TRUE(text.contains(QStringLiteral("Zeile 119")));
}

TEST(PlainPrintouts, TodoPadAndCancelledDialog) {
    apptest::ensureApp();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("todo.pdf"));
    ASSERT_TRUE(printTodoPadWithDialog(nullptr, QStringLiteral("-Notizen-\r\nBrot"), toPdf(pdf)));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Zeitfalter Notizen")));
    EXPECT_TRUE(text.contains(QStringLiteral("Brot")));
    // A setup function that returns false is a cancelled dialog, and the printout passes that on
    // as its own result.
    EXPECT_FALSE(printTodoPadWithDialog(nullptr, QStringLiteral("x"), [](QPrinter&) { return false; }));
}

TEST(PlainPrintouts, TodoPadButtonPrintsWhatThePadHolds) {
    apptest::ensureApp();
    QTemporaryDir dir;
    ToDoPad pad(dir.path());
    pad.ToDo()->setPlainText(QStringLiteral("Milch holen\nReifen wechseln"));
    const QString pdf = dir.filePath(QStringLiteral("pad.pdf"));
    // Has to be set before the click, since the click prints at once and the file is read straight
    // after it.
    pad.printerSetup = toPdf(pdf);
    EXPECT_EQ(pad.printButton()->toolTip(), QStringLiteral("Druckt die Notizen aus."));
    QTest::mouseClick(pad.printButton(), Qt::LeftButton);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Zeitfalter Notizen")));
    EXPECT_TRUE(text.contains(QStringLiteral("Reifen wechseln")));
}

TEST(PlainPrintouts, YearlyDatesWriteJTermine) {
    apptest::ensureApp();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("j.pdf"));
    QString opened;
    // The key is month, then day: "01 / 05" with the year 2026 becomes 05.01.2026, and "02 / 10"
    // becomes 10.02.2026.
    const std::vector<YearlyItem> items = {{QStringLiteral("01 / 05"), QStringLiteral("Anna")},
                                           {QStringLiteral("02 / 10"), QStringLiteral("Ben")}};
    ASSERT_TRUE(printYearlyWithDialog(
        nullptr, items, 2026, dir.path(), [&](const QString& p) { opened = p; }, toPdf(pdf)));
    EXPECT_EQ(opened, dir.filePath(QStringLiteral("jTermine.txt")));
    QFile f(opened);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(saved.contains(QStringLiteral("05.01.2026   Anna")));
    // The gap between date and name is matched loosely because text taken from a PDF does not keep
    // the number of blanks.
    EXPECT_TRUE(pdfText(pdf).contains(QRegularExpression(QStringLiteral("10\\.02\\.2026\\s+Ben"))));
    // A data directory that cannot take the file: the job is printed and the failure said.
    QFile blocker(dir.filePath(QStringLiteral("datei")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QStringList said;
    // Emptied so that the path from the first run cannot be mistaken for a file opened by the
    // second.
    opened.clear();
    EXPECT_TRUE(printYearlyWithDialog(
        nullptr, items, 2026, dir.filePath(QStringLiteral("datei/unter")),
        [&](const QString& p) { opened = p; }, toPdf(pdf), [&](const QString& m) { said << m; }));
    EXPECT_EQ(said.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    opened = dir.filePath(QStringLiteral("jTermine.txt"));
    // An empty list prints nothing and writes nothing.
    QFile::remove(opened);
    // The first run left jTermine.txt behind, hence the removal above; otherwise the check after
    // this call would find the old file.
    EXPECT_FALSE(printYearlyWithDialog(nullptr, {}, 2026, dir.path(), {}, toPdf(pdf)));
    EXPECT_FALSE(QFile::exists(opened));
}

} // namespace
