// The main window reaches the import/export window: its tool-bar button, Ctrl+E over the marked days, the
// entry menu's "Exportieren", a ".zef6" file named on the command line, and files dropped onto the window.
#include "app/importexportwindow.h"
#include "app/mainwindow.h"
#include "exchange/zef6.h"

#include "window_fixture.h"

#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zf;

namespace {

// Drives a real main window through the ways data reaches the import/export window and checks the
// outcome in the window lists, the calendar and the stored data. Tests put entries straight into
// the window's calendar or write exchange files into the temporary folder, then send clicks, keys
// or drag events. Questions are answered from the fixture's answer and deleteAnswer, which must
// therefore be set before the action that asks. The questions and messages raised collect in
// fixture lists, so counts add up over a whole test.
class ExchangeWiringTest : public apptest::WindowTest {
protected:
    // The fixed date matters to the cancellation test: its invitation has DTSTART 20261218, which
    // is today() + 3 counted from 15 December 2026.
    ExchangeWiringTest() : WindowTest(QDate(2026, 12, 15)) {}

    // Returns the entry's index, taken as count() - 1 because append puts it last. Half a day is
    // added to the day number, so the entry lies at noon. The day list is refilled by hand since
    // the calendar is changed behind the window's back.
    int addEntry(MainWindow& w, const QString& text, int day) {
        TTermin t = w.kalender().newTermin();
        t.DatumZeit = day + 0.5;
        t.Text = text;
        w.kalender().append(std::move(t));
        w.DataHasChanged();
        w.refillDays();
        return w.kalender().count() - 1;
    }
    // Looks at the text alone, so an entry marked as deleted but still held in the calendar would
    // be counted too.
    int countText(MainWindow& w, const QString& text) {
        int n = 0;
        for (int i = 0; i < w.kalender().count(); ++i) n += w.kalender().at(i).Text == text;
        return n;
    }
    QString exchangeFile(const QString& name, const QString& text) {
        TTermin t;
        t.TUID = QStringLiteral("AbCdEfGh");
        t.DatumZeit = today() + 3 + 0.25;
        t.Text = text;
        const QString path = tmp.filePath(name);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(writeZef6({t}, path).ok());
        return path;
    }
};

TEST_F(ExchangeWiringTest, ButtonCtrlEAndEntryMenuFillTheExportList) {
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    addEntry(w, QStringLiteral("Heute exportieren"), today());
    const int tomorrow = addEntry(w, QStringLiteral("Morgen exportieren"), today() + 1);

    w.importExportButton()->click();
    // The pointer is used again after close(), so the test relies on the window being hidden and
    // reused, not destroyed.
    ImportExportWindow* x = w.importExportWindow();
    ASSERT_TRUE(x->isVisible());
    EXPECT_EQ(x->exportList().size(), 0);
    x->close();

    QTest::keyClick(w.dayList(), Qt::Key_F5); // today marked
    QTest::keyClick(w.dayList(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(x->isVisible());
    ASSERT_EQ(x->exportList().size(), 1);
    EXPECT_TRUE(x->exportList().rowTexts(w.kalender()).first().contains(QStringLiteral("Heute exportieren")));

    // Runs the command directly instead of opening a menu. The list still holds today's entry, so
    // this one is added behind it: 1 + 1 = 2.
    w.perform({effect::RunCommand{.command = Command::ExportEntry, .index = tomorrow}});
    ASSERT_EQ(x->exportList().size(), 2);
    EXPECT_TRUE(x->exportList().rowTexts(w.kalender()).last().contains(QStringLiteral("Morgen exportieren")));
}

TEST_F(ExchangeWiringTest, CommandLineFileIsOfferedAtShowInItsOwnLetterCase) {
    const QString path = exchangeFile(QStringLiteral("Von Anna.ZEF6"), QStringLiteral("Annas Termin"));
    StartOptions o = options();
    o.arguments = {path};
    // Must precede show(), as the import question comes up while the window is being shown.
    answer = true;
    MainWindow w(o);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(questions.contains(QStringLiteral("Sollen die markierten Termine importiert werden?")));
    EXPECT_EQ(countText(w, QStringLiteral("Annas Termin")), 1);
    EXPECT_FALSE(w.importExportWindow()->isVisible());
    // Saved: a second program on the folder reads it.
    TerminStore store(dataDir());
    Kalender kal;
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    bool found = false;
    for (int i = 0; i < kal.count(); ++i) found |= kal.at(i).Text == QStringLiteral("Annas Termin");
    EXPECT_TRUE(found);
}

TEST_F(ExchangeWiringTest, DropOnTheMainWindowAsksAndImportsOnlyOnYes) {
    const QString path = exchangeFile(QStringLiteral("drop.zef6"), QStringLiteral("Abgelegter Termin"));
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Enter and drop are sent synchronously, so the mime data on the stack outlives both. Events
    // still queued are processed before the caller checks results.
    auto drop = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent ev(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &ev);
        QCoreApplication::processEvents();
    };
    answer = false;
    drop();
    EXPECT_EQ(countText(w, QStringLiteral("Abgelegter Termin")), 0);
    // A refused import must leave nothing in the list, or the next drop would start with
    // leftovers.
    EXPECT_EQ(w.importExportWindow()->importList().size(), 0);
    answer = true;
    drop();
    EXPECT_EQ(countText(w, QStringLiteral("Abgelegter Termin")), 1);
    // One question for each drop, the refused one included.
    EXPECT_EQ(questions.count(QStringLiteral("Sollen die markierten Termine importiert werden?")), 2);
}

TEST_F(ExchangeWiringTest, ACancellationDroppedOnTheMainWindowDeletesAfterTheDeletionQuestionAndSaves) {
    const QByteArray head = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//DE\n";
    const QString invitation = tmp.filePath(QStringLiteral("einladung.ics"));
    const QString cancel = tmp.filePath(QStringLiteral("absage.ics"));
    // Both files carry the same UID, while the cancellation has no DTSTART, so the entry cannot be
    // found by its date.
    for (const auto& [path, bytes] :
         {std::pair{invitation, head +
                                    "METHOD:REQUEST\nBEGIN:VEVENT\nUID:zahnarzt@praxis.example\n"
                                    "DTSTART:20261218T090000\nSUMMARY:Zahnarzt\nEND:VEVENT\nEND:VCALENDAR\n"},
          std::pair{cancel, head + "METHOD:CANCEL\nBEGIN:VEVENT\nUID:zahnarzt@praxis.example\n"
                                   "SUMMARY:Zahnarzt\nEND:VEVENT\nEND:VCALENDAR\n"}}) {
        // Leaving the loop body destroys the file object, which flushes and closes it before the
        // window reads the file.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    MainWindow w(options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto drop = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &enter);
        QDropEvent ev(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &ev);
        QCoreApplication::processEvents();
    };
    answer = true;
    drop(invitation);
    ASSERT_EQ(countText(w, QStringLiteral("Zahnarzt")), 1);

    deleteAnswer = DeleteChoice::Nein;
    drop(cancel);
    // Comparing the whole list also proves that dropping the invitation asked no deletion
    // question.
    EXPECT_EQ(deleteQuestions,
              QStringList{QStringLiteral("Wollen Sie den Termin \"Zahnarzt\" wirklich löschen?")});
    // Checks the day's own list, 18 December, because countText does not tell deleted entries
    // apart.
    EXPECT_EQ(w.kalender().getDay(today() + 3)->termine.size(), 1u);

    deleteAnswer = DeleteChoice::Ja;
    drop(cancel);
    EXPECT_EQ(deleteQuestions.size(), 2);
    EXPECT_TRUE(messages.contains(QStringLiteral("1 Termin wurde abgesagt und gelöscht.")))
        << messages.join(u'\n').toStdString();
    // Gone from the day list, and saved as deleted: a second program on the folder reads it so.
    EXPECT_TRUE(w.kalender().getDay(today() + 3)->termine.empty());
    TerminStore store(dataDir());
    Kalender kal;
    ASSERT_TRUE(store.TermineLaden(kal).ok());
    // The deleted entry stays in the store as a record with a mark, so the count is 1 and not 0.
    ASSERT_EQ(kal.count(), 1);
    EXPECT_TRUE(kal.at(0).isDeleted());
}

} // namespace
