/*
 * Runs the ImportExportWindow on a real Session in a temporary folder, with hooks in place of
 * dialogs, clipboard and main window. Entries travel two ways: from the calendar through runFilter
 * or addToExport into the export list and out to a file, and from a file through loadFile into the
 * import list and on through importMarked into the calendar. The hooks record what the window asks
 * and says, and they answer from fixture fields that a test sets before the call in question.
 */
#include "app/importexportwindow.h"

#include "app_support.h"
#include "exchange/icalendar.h"
#include "exchange/zef6.h"
#include "support/dates.h"
#include "support/entries.h"
#include "testfiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUrl>
#include <gtest/gtest.h>

using namespace zf;

namespace {

using test::day;
using test::dayNumber;

// Nothing is reset within a test: messages, questions and counters pile up until the test clears
// them. By default each question is answered No and the file dialog returns an empty name.
class ImportExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The widgets need an application object, so it has to exist before a window is built.
        apptest::ensureApp();
        SessionOptions o;
        o.binaryDir = tmp.path();
        // Program data comes from the shipped folder, while the data folder lies inside the
        // temporary one, so a test cannot alter real user data.
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = tmp.path() + QStringLiteral("/daten");
        ASSERT_TRUE(session.open(o).ok());
        hooks.message = [this](const QString& m) { messages << m; };
        // Returns the field's value at the moment of the question, so a test may change the answer
        // after the window has been built.
        hooks.ask = [this](const QString& q) {
            questions << q;
            return answer;
        };
        // Keeps the whole question, so tests can check title, filter and direction, and use an
        // empty list as proof that no file was asked for.
        hooks.chooseFile = [this](const FileQuestion& q) {
            asked.push_back(q);
            return chosen;
        };
        hooks.dataChanged = [this] { ++dataChanges; };
        hooks.openMaintenance = [this] { ++maintenanceOpened; };
        hooks.markedDays = [this] { return marked; };
        hooks.copyText = [this](const QString& t) { copied = t; };
        hooks.writeSettings = [this](SettingsSection s) { written.push_back(s); };
    }

    Kalender& kal() { return session.kalender(); }
    // Returns the entry inside the calendar, not a copy, so setting del on it deletes the real
    // one. One test keeps such a reference across a second add and relies on the entry staying in
    // place.
    TTermin& add(int typ, double start, const QString& text) {
        return test::addEntry(kal(), typ, start, text);
    }
    QString path(const QString& name) const { return tmp.path() + QLatin1Char('/') + name; }
    // A ZEF6 file with these entries, in no entry list.
    QString zef6(const QString& name, std::initializer_list<const char*> texts) {
        // The entries are dated 1 November 2026, 2 November and so on in the order of the texts.
        // They take their identifiers from the calendar but are never appended, so kal().count()
        // stays as it was.
        std::vector<TTermin> list;
        int d = 1;
        for (const char* t : texts) {
            TTermin e = kal().newTermin();
            e.DatumZeit = day(2026, 11, d++);
            e.Text = QString::fromUtf8(t);
            list.push_back(e);
        }
        EXPECT_TRUE(writeZef6(list, path(name)).ok());
        return path(name);
    }
    // The texts as displayed, in row order; an entry that is gone shows as an empty string.
    static QStringList rows(const QListWidget* view) {
        QStringList out;
        for (int i = 0; i < view->count(); ++i) out << view->item(i)->text();
        return out;
    }
    // Sends the key straight to the widget, whatever has the focus, and returns when it has been
    // handled.
    static void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &e);
    }
    // Plays a drag that ends on the widget. The files travel as local URLs, as they would from a
    // file manager.
    static void drop(QWidget* w, const QStringList& files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        // A drop goes to the widget that accepted the drag's entry.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        // An ASSERT in a helper leaves only the helper, so after a refused drag the test itself
        // goes on without a drop.
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent e(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // The order of these members matters. The session is constructed from the clock, which must
    // therefore come first, and the folder, being declared before both, is removed only after the
    // session is destroyed.
    QTemporaryDir tmp;
    // Today is 20 December 2026, so nothing depends on the real date.
    FixedClock clock{QDateTime(QDate(2026, 12, 20), QTime(10, 0), Qt::UTC)};
    Session session{clock};
    ImportExportHooks hooks;
    QStringList messages, questions;
    bool answer = false;
    std::vector<FileQuestion> asked;
    QString chosen;
    int dataChanges = 0;
    int maintenanceOpened = 0;
    std::vector<int> marked;
    QString copied;
    std::vector<SettingsSection> written;
};

} // namespace

TEST_F(ImportExportTest, TextsOfTheWindow) {
    // The texts are compared as exact strings and in order. Other tests look up menu entries and
    // tools by these same captions, so renaming one means changing it there too.
    ImportExportWindow form(session, hooks);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Import / Export von einzelnen Terminen"));
    EXPECT_EQ(form.pages()->tabText(0), QStringLiteral("Export"));
    EXPECT_EQ(form.pages()->tabText(1), QStringLiteral("Import"));
    QStringList tools, tips;
    for (QAction* a : form.toolBar()->actions()) {
        tools << a->text();
        tips << a->toolTip();
    }
    EXPECT_EQ(tools, QStringList({"*.zef6 speichern", "*.zef6 laden", "Importieren", "Mehr..."}));
    // Stops after three tips, leaving out that of Mehr.
    EXPECT_EQ(tips.mid(0, 3),
              QStringList({"Speichert die obige Liste der Termine als *.ZEF6-Datei ab.",
                           "Lädt eine *.ZEF-Datei, aus der dann die neuen Termine ins Zeitfalter eingetragen "
                           "werden können.",
                           "Trägt die markierten Termine ins eigene Zeitfalter ein."}));
    EXPECT_EQ(
        form.exportView()->toolTip(),
        QStringLiteral(" Liste der Termine.\n\r Halten Sie [Strg.] gedrückt und klicken Sie im rechten "
                       "Bereich vom Zeitfalter\n\r auf die entsprechenden Termin-Felder, die exportiert "
                       "werden sollen."));
    // Separators appear as a dash, so the grouping of the menu is checked along with its entries.
    QStringList menu;
    for (QAction* a : form.moreMenu()->actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(menu, QStringList({"alle Termine markieren", "markierte Termine löschen",
                                 "Termine in der Exportliste in die Zwischenablage kopieren", "-",
                                 ".zef Datei laden (aus Zeitfalter 5)", ".ics Datei laden (iCalendar)", "-",
                                 "alle Termine des im Kalender markierten Bereichs exportieren",
                                 "alle jährlichen Termine exportieren", "alle Aufgaben exportieren",
                                 "alle Serientermine exportieren", "alle Tagesfarben exportieren",
                                 "alle mehrtägigen Termine exportieren",
                                 "alle Terminarten der aktuellen Konfiguration exportieren",
                                 "alle Termine exportieren"}));
    EXPECT_EQ(form.csvButton()->text(), QStringLiteral("*.csv exportieren"));
    EXPECT_EQ(form.icsButton()->text(), QStringLiteral("als ics / ical exportieren"));
    EXPECT_EQ(form.headerBox()->text(), QStringLiteral("Erste Zeile=Feldnamen"));
    // The columns of the rows line up: every digit is as wide as the others.
    for (const QListWidget* view : {form.exportView(), form.importView()}) {
        // Compares 1 to 9 with 0. In a font with narrower digits, dates and times in neighbouring
        // rows would not line up.
        const QFontMetrics metrics(view->font());
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            EXPECT_EQ(metrics.horizontalAdvance(QChar(digit)), metrics.horizontalAdvance(QChar(u'0')))
                << view->objectName().toStdString() << " " << char(digit);
    }
}

TEST_F(ImportExportTest, RowsAreAtLeastFourteenPixelsAndEmptyForAGoneEntry) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    add(kNormal, day(2026, 12, 2), QStringLiteral("b"));
    ImportExportWindow form(session, hooks);
    form.runFilter(ExportFilter::All);
    form.show();
    EXPECT_GE(form.exportView()->visualItemRect(form.exportView()->item(0)).height(), 14);
    // Deleted behind the window's back. The row stays and turns empty on refresh, so the later
    // rows keep their positions.
    kal().at(0).del = 1;
    form.refresh();
    EXPECT_EQ(rows(form.exportView()), QStringList({QString(), kal().at(1).toString()}));
}

TEST_F(ImportExportTest, KeysActOnTheExportListWhicheverPageIsInFront) {
    for (const char* t : {"a", "b", "c"}) add(kNormal, day(2026, 12, 1), QString::fromLatin1(t));
    ImportExportWindow form(session, hooks);
    form.show();
    form.runFilter(ExportFilter::All);
    // Loading brings the import page to the front, which sets up the case: keys arrive at one list
    // and have to act on the other.
    form.loadFile(zef6(QStringLiteral("x.zef6"), {"i1", "i2"}));
    ASSERT_EQ(form.pages()->currentWidget(), form.importView());
    form.importView()->selectAll();
    // Makes b the marked row of the export list, so the first Delete should take one entry from
    // three and leave two, while the marked import rows are untouched.
    form.exportView()->setCurrentRow(1);

    press(form.importView(), Qt::Key_Delete);
    EXPECT_EQ(form.exportList().size(), 2);
    EXPECT_EQ(form.importList().size(), 2);
    EXPECT_EQ(form.importView()->count(), 2);

    // Ctrl+A also goes to the export list, so the next Delete empties it.
    press(form.importView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form.exportView()->selectedItems().size(), 2);
    press(form.importView(), Qt::Key_Delete);
    EXPECT_TRUE(form.exportList().empty());

    press(form.importView(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ImportExportTest, MarkAllFollowsThePageInFront) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    ImportExportWindow form(session, hooks);
    form.runFilter(ExportFilter::All);
    form.loadFile(zef6(QStringLiteral("x.zef6"), {"i1", "i2"}));
    // Unlike the keys above, this command works on the visible page: first both import rows, and
    // after the switch the single export row.
    form.menuAction(QStringLiteral("alle Termine markieren"))->trigger();
    EXPECT_EQ(form.importView()->selectedItems().size(), 2);
    EXPECT_TRUE(form.exportView()->selectedItems().isEmpty());
    form.pages()->setCurrentWidget(form.exportView());
    form.menuAction(QStringLiteral("alle Termine markieren"))->trigger();
    EXPECT_EQ(form.exportView()->selectedItems().size(), 1);
}

TEST_F(ImportExportTest, SaveLoadAndImportAllWhenNothingIsMarked) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1980, 3, 4), QStringLiteral("b"));
    ImportExportWindow form(session, hooks);

    // Nothing has been filtered into the list yet, so the command must end before the file dialog.
    form.saveZef6();
    EXPECT_TRUE(asked.empty()) << "an empty export list asks for no file";

    form.runFilter(ExportFilter::All);
    chosen = path(QStringLiteral("Weitergabe.ZEF6"));
    form.saveZef6();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].title, QStringLiteral("Als ZEF6 Datei speichern..."));
    EXPECT_EQ(messages.last(),
              QStringLiteral("Die Termine wurden gespeichert und können nun weitergegeben werden."));

    // Here chosen still names the file just saved, so its two entries are loaded back.
    form.loadZef6();
    EXPECT_EQ(asked.back().title, QStringLiteral("ZEF6 Datei laden..."));
    EXPECT_TRUE(asked.back().filter.contains(QStringLiteral("*.ics")));
    chosen = zef6(QStringLiteral("zweite.zef6"), {"c"});
    form.loadZef6();
    // Two entries from the first file and one from the second: loading adds to the list and does
    // not replace it.
    EXPECT_EQ(form.importView()->count(), 3);

    // With no row marked, all three are imported. Two entries were in the calendar already, which
    // makes five, and the data change is reported once for the whole import.
    form.importMarked();
    EXPECT_EQ(messages.last(), QStringLiteral("3 Termine wurden importiert."));
    EXPECT_EQ(dataChanges, 1);
    ASSERT_EQ(kal().count(), 5);
    // The entries of this calendar came back with identifiers of their own.
    EXPECT_EQ(kal().at(2).Text, QStringLiteral("a"));
    // The saved entries carried identifiers that the calendar already holds, so the copies need
    // new ones to remain separate entries.
    EXPECT_NE(kal().at(2).TUID, kal().at(0).TUID);
    EXPECT_EQ(kal().at(4).Text, QStringLiteral("c"));
    EXPECT_EQ(form.importView()->count(), 0);
    EXPECT_TRUE(form.importList().empty());
}

TEST_F(ImportExportTest, OnlyTheMarkedEntriesAreImported) {
    ImportExportWindow form(session, hooks);
    form.loadFile(zef6(QStringLiteral("x.zef6"), {"eins", "zwei", "drei"}));
    // Marks the middle row, so neither taking the first nor taking all would pass.
    form.importView()->item(1)->setSelected(true);
    form.importMarked();
    ASSERT_EQ(kal().count(), 1);
    EXPECT_EQ(kal().at(0).Text, QStringLiteral("zwei"));
    // The two rows that were not marked are dropped from the list as well, not kept for a second
    // import.
    EXPECT_TRUE(form.importList().empty());
}

TEST_F(ImportExportTest, ADamagedFileIsSaidAndAddsNothing) {
    ImportExportWindow form(session, hooks);
    QFile f(path(QStringLiteral("kaputt.zef6")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Breaks off in the middle of the JSON, so no entry can be read. The return value is the
    // number of entries loaded, here 0.
    f.write("[{\"Termin\":");
    f.close();
    EXPECT_EQ(form.loadFile(f.fileName()), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_TRUE(form.importList().empty());
}

TEST_F(ImportExportTest, DropsOnTheWindowLoadExchangeFilesOnly) {
    ImportExportWindow form(session, hooks);
    const QString a = zef6(QStringLiteral("a.ZEF6"), {"eins"});
    QFile other(path(QStringLiteral("notiz.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[]");
    other.close();
    // Three cases in one drop: a good file whose suffix is in capitals, a file of another kind,
    // and a name that does not exist. The last two are passed over without a message.
    drop(&form, {a, other.fileName(), path(QStringLiteral("fehlt.zef6"))});
    EXPECT_EQ(rows(form.importView()).size(), 1);
    EXPECT_EQ(form.pages()->currentWidget(), form.importView());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ImportExportTest, ADropOnTheMainWindowAnsweredNoChangesNothing) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    ImportExportWindow form(session, hooks);
    // Puts an entry in the export list first, because the drop is expected to empty both lists
    // even when the answer is No.
    form.runFilter(ExportFilter::All);
    const MainWindowDrop d = form.dropOnMainWindow({zef6(QStringLiteral("x.zef6"), {"eins", "zwei"})});
    EXPECT_FALSE(d.closeMainWindow);
    EXPECT_EQ(questions, QStringList({"Sollen die markierten Termine importiert werden?"}));
    EXPECT_EQ(kal().count(), 1);
    EXPECT_EQ(dataChanges, 0);
    EXPECT_TRUE(form.importList().empty());
    EXPECT_TRUE(form.exportList().empty());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ImportExportTest, ADropOnTheMainWindowAnsweredYesImportsEverything) {
    answer = true;
    ImportExportWindow form(session, hooks);
    const QString file = zef6(QStringLiteral("x.zef6"), {"eins", "zwei"});
    // The same file twice. Each drop imports its two entries, so four are in the calendar and the
    // data change is reported twice.
    form.dropOnMainWindow({file});
    form.dropOnMainWindow({file});
    ASSERT_EQ(kal().count(), 4);
    EXPECT_EQ(dataChanges, 2);
    EXPECT_EQ(messages.last(), QStringLiteral("2 Termine wurden importiert."));
    // The second import got identifiers of its own.
    EXPECT_NE(kal().at(2).TUID, kal().at(0).TUID);
    // The entry with the new identifier starts its revision count from 0.
    EXPECT_EQ(kal().at(2).Rev, 0);
}

TEST_F(ImportExportTest, AHolidayFileDroppedOnTheMainWindowIsCopiedOnYes) {
    // Needs a name: as a mere temporary it would be destroyed on this line, before the file mode
    // is checked.
    const test::CommonUmask umask022;
    ImportExportWindow form(session, hooks);
    QFile hol(path(QStringLiteral("Meine.hol")));
    ASSERT_TRUE(hol.open(QIODevice::WriteOnly));
    hol.write("neu");
    hol.close();

    // The answer is still No, so nothing is copied and the main window is not asked to close.
    EXPECT_FALSE(form.dropOnMainWindow({hol.fileName()}).closeMainWindow);
    EXPECT_EQ(
        questions.last(),
        QStringLiteral("Wollen Sie die Feiertagsdatei \"%1\" wirklich integrieren?").arg(hol.fileName()));
    const QString target = QDir(session.dataDir()).filePath(QStringLiteral("Meine.hol"));
    EXPECT_FALSE(QFile::exists(target));

    answer = true;
    // After a copy the caller is told to close the main window, which the message announces too.
    EXPECT_TRUE(form.dropOnMainWindow({hol.fileName()}).closeMainWindow);
    EXPECT_TRUE(QFile::exists(target));
    // The copy is a file of the data folder, whatever mode the dropped one had.
    EXPECT_EQ(test::modeOf(target), "0600");
    EXPECT_TRUE(
        messages.last().startsWith(QStringLiteral("Feiertage integriert. Zeitfalter wird nun geschlossen.")));

    // One of that name stays as it is.
    ASSERT_TRUE(hol.open(QIODevice::WriteOnly));
    hol.write("anders");
    hol.close();
    EXPECT_TRUE(form.dropOnMainWindow({hol.fileName()}).closeMainWindow);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("neu"));
}

TEST_F(ImportExportTest, TheStartUpFileIsOfferedOnlyWhenItExists) {
    answer = true;
    ImportExportWindow form(session, hooks);
    // A missing file is passed over without a question, even though the prepared answer is Yes.
    form.importAtStart(path(QStringLiteral("fehlt.zef6")));
    EXPECT_TRUE(questions.isEmpty());
    form.importAtStart(zef6(QStringLiteral("Start.ZEF6"), {"eins"}));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(kal().count(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ImportExportTest, MainWindowCommandsShowTheExportPage) {
    TTermin& a = add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    add(kNormal, day(2026, 12, 2), QStringLiteral("b"));
    ImportExportWindow form(session, hooks);
    form.pages()->setCurrentWidget(form.importView());
    // With no entry to add, the command does nothing and the window does not even appear.
    form.addToExport(nullptr);
    EXPECT_FALSE(form.isVisible());
    form.addToExport(&a);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.pages()->currentWidget(), form.exportView());
    // The first of these days holds the entry that was added above. The list still ends with two
    // rows, so an entry is taken up only once.
    form.exportMarkedDays({dayNumber(2026, 12, 1), dayNumber(2026, 12, 2)});
    EXPECT_EQ(rows(form.exportView()), QStringList({kal().at(0).toString(), kal().at(1).toString()}));
    // The menu command gets its days from the markedDays hook. Its one entry is already listed, so
    // the count stays at two.
    marked = {dayNumber(2026, 12, 2)};
    form.menuAction(QStringLiteral("alle Termine des im Kalender markierten Bereichs exportieren"))
        ->trigger();
    EXPECT_EQ(form.exportList().size(), 2);
    form.copyToClipboard();
    // Each line ends with a carriage return and a line feed, the last one too.
    EXPECT_EQ(copied, kal().at(0).toString() + QStringLiteral("\r\n") + kal().at(1).toString() +
                          QStringLiteral("\r\n"));
}

TEST_F(ImportExportTest, TheNoteClosesTheWindowAndOpensTheMaintenancePage) {
    ImportExportWindow form(session, hooks);
    form.show();
    // The release alone triggers the link. No button is given as held, since the left one has just
    // been let go.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.noteLink(), &release);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(maintenanceOpened, 1);
}

TEST_F(ImportExportTest, CsvOptionsAreUsedAndStored) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    ImportExportWindow form(session, hooks);
    form.show();
    // As with the ZEF6 file, an empty list ends the command before a file is asked for.
    form.exportCsv();
    EXPECT_TRUE(asked.empty());
    form.runFilter(ExportFilter::All);
    form.quoteField()->setText(QStringLiteral("'"));
    form.separatorField()->setText(QStringLiteral(","));
    chosen = path(QStringLiteral("liste.csv"));
    form.exportCsv();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Als CSV Datei exportieren..."));
    QFile csv(chosen);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The file begins with the three bytes of the UTF-8 byte order mark. The field names follow in
    // the quote and separator typed in above, so the fields are read at export time and not just
    // when the window closes.
    EXPECT_TRUE(csv.readAll().startsWith("\xEF\xBB\xBF'Typ','Datum'"));

    form.headerBox()->setChecked(false);
    // Closing writes the fields to the settings and reports the Form5 section through the
    // writeSettings hook.
    form.close();
    const Form5Settings& s = session.settings().Form5;
    EXPECT_EQ(s.Begrenzung_Text, QStringLiteral("'"));
    EXPECT_EQ(s.Trennung_Text, QStringLiteral(","));
    EXPECT_FALSE(s.HeaderinFirstLine_Checked);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), SettingsSection::Form5);
    // A second window on the same session must start with the stored values, so the way back from
    // the settings is covered as well.
    ImportExportWindow again(session, hooks);
    EXPECT_EQ(again.quoteField()->text(), QStringLiteral("'"));
    EXPECT_FALSE(again.headerBox()->isChecked());
}

TEST_F(ImportExportTest, TheIcsExportWritesTheChosenFileWithoutAQuestion) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("Arzt"));
    ImportExportWindow form(session, hooks);
    form.runFilter(ExportFilter::All);
    chosen = path(QStringLiteral("Termine.ics"));
    form.exportIcs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Als ICS Datei exportieren..."));
    EXPECT_EQ(asked[0].filter, QStringLiteral("ICAL / ICS-Dateien (*.ics)"));
    // The file dialog is the only thing the user sees: no further question comes, and no ZEF6 file
    // is written next to the ICS file.
    EXPECT_TRUE(questions.isEmpty());
    QFile ics(chosen);
    ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
    const QByteArray text = ics.readAll();
    EXPECT_TRUE(text.contains("BEGIN:VCALENDAR"));
    EXPECT_TRUE(text.contains("Arzt"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Termine.zef6"))));
}

TEST_F(ImportExportTest, AnIcsFileDroppedOnTheMainWindowIsOfferedToo) {
    answer = true;
    TTermin t = kal().newTermin();
    // The entry is written to the file but not appended, so the one entry found afterwards must
    // come from the drop.
    t.DatumZeit = test::at(2026, 12, 3, 9, 30);
    t.Text = QStringLiteral("Zahnarzt");
    const QString file = path(QStringLiteral("Praxis.ics"));
    ASSERT_TRUE(writeIcs({t}, file, IcsOptions::around(clock.today())).ok());
    ImportExportWindow form(session, hooks);
    form.dropOnMainWindow({file});
    ASSERT_EQ(kal().count(), 1);
    EXPECT_EQ(kal().at(0).Text, QStringLiteral("Zahnarzt"));
    EXPECT_EQ(dataChanges, 1);
}

TEST_F(ImportExportTest, AFileThatCannotBeWrittenIsSaidAndTheListStays) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("a"));
    ImportExportWindow form(session, hooks);
    form.runFilter(ExportFilter::All);
    // The folder fehlt does not exist, so the write has to fail.
    chosen = path(QStringLiteral("fehlt/Termine.zef6"));
    form.saveZef6();
    ASSERT_EQ(messages.size(), 1);
    // The wording of the error is left open; it must only not be the message of success. The list
    // stays filled, so the user can try another place.
    EXPECT_NE(messages[0],
              QStringLiteral("Die Termine wurden gespeichert und können nun weitergegeben werden."));
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(form.exportList().size(), 1);
}

TEST_F(ImportExportTest, WhatTheIcsFileCannotCarryIsSaid) {
    add(kNormal, day(2026, 12, 1), QStringLiteral("Arzt"));
    // An entry of type 7 is not carried over into an ICS file. The message has to name it by its
    // text, and the file is still written with the remaining entry.
    add(7, day(2026, 12, 2), QStringLiteral("fremd"));
    ImportExportWindow form(session, hooks);
    form.runFilter(ExportFilter::All);
    chosen = path(QStringLiteral("Termine.ics"));
    form.exportIcs();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("fremd"))) << messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(chosen));
}

TEST_F(ImportExportTest, AnExportListWhoseEntriesAreGoneWritesNothing) {
    TTermin& gone = add(kNormal, day(2026, 12, 3), QStringLiteral("weg"));
    ImportExportWindow form(session, hooks);
    form.addToExport(&gone);
    // The list still contains the entry, but it is deleted in the calendar. All three exports have
    // to look past the length of the list and stop before the file dialog.
    gone.del = 1;
    form.saveZef6();
    form.exportCsv();
    form.exportIcs();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ImportExportTest, MehrAndBothListsOpenTheSameMenu) {
    ImportExportWindow form(session, hooks);
    form.show();
    form.toolAction(QStringLiteral("Mehr..."))->trigger();
    EXPECT_TRUE(form.moreMenu()->isVisible());
    // Hidden after each check, otherwise a menu left open would make the next check pass by
    // itself.
    form.moreMenu()->hide();
    for (QListWidget* view : {form.exportView(), form.importView()}) {
        emit view->customContextMenuRequested(QPoint(3, 3));
        EXPECT_TRUE(form.moreMenu()->isVisible());
        form.moreMenu()->hide();
    }
}

TEST_F(ImportExportTest, ACancellationAsksAsADeletionAndDeletesOnYes) {
    // Both files use the same UIDs, which is how the cancellation finds the entries imported from
    // the invitation. It cancels the single appointment as a whole, but only one day of the weekly
    // series.
    const QByteArray head = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//DE\n";
    const QString invitation = path(QStringLiteral("einladung.ics"));
    test::writeFile(invitation,
                    head +
                        "METHOD:REQUEST\nBEGIN:VEVENT\nUID:zahnarzt@praxis.example\nDTSTART:20270310T090000\n"
                        "SUMMARY:Zahnarzt\nATTENDEE:mailto:ich@example.org\nEND:VEVENT\n"
                        "BEGIN:VEVENT\nUID:chor@verein.example\nDTSTART:20270104T180000\nRRULE:FREQ=WEEKLY\n"
                        "SUMMARY:Chor\nEND:VEVENT\nEND:VCALENDAR\n");
    const QString cancel = path(QStringLiteral("absage.ics"));
    test::writeFile(cancel, head +
                                "METHOD:CANCEL\nBEGIN:VEVENT\nUID:zahnarzt@praxis.example\nSUMMARY:Zahnarzt\n"
                                "STATUS:CANCELLED\nEND:VEVENT\nBEGIN:VEVENT\nUID:chor@verein.example\n"
                                "RECURRENCE-ID:20270118T180000\nSUMMARY:Chor\nEND:VEVENT\nEND:VCALENDAR\n");
    ImportExportWindow form(session, hooks);
    EXPECT_EQ(form.loadFile(invitation), 2);
    // What the entry has no place for is said when the file is loaded.
    EXPECT_EQ(messages, QStringList{QStringLiteral("1 Teilnehmerliste wurde nicht übernommen.")});
    form.importMarked();
    ASSERT_EQ(kal().count(), 2);
    // These references look into the calendar, so the checks after each load see the current state
    // of both entries.
    const TTermin& zahnarzt = kal().at(0);
    const TTermin& chor = kal().at(1);
    const int changesBefore = dataChanges;
    messages.clear();

    // Answering No to both questions must leave calendar, message list and import list as they
    // were.
    answer = false;
    EXPECT_EQ(form.loadFile(cancel), 0);
    // One question per cancelled event. The RECURRENCE-ID selects one occurrence: the series
    // starts on 4 January and runs weekly, so 18 January is its third date.
    EXPECT_EQ(questions,
              QStringList({QStringLiteral("Wollen Sie den Termin \"Zahnarzt\" wirklich löschen?"),
                           QStringLiteral("Wollen Sie den Serientermin \"Chor\" am 18.01.2027 wirklich "
                                          "löschen?")}));
    EXPECT_FALSE(zahnarzt.isDeleted());
    EXPECT_TRUE(chor.STException.isEmpty());
    EXPECT_EQ(dataChanges, changesBefore);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(form.importList().empty());

    answer = true;
    questions.clear();
    form.loadFile(cancel);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_TRUE(zahnarzt.isDeleted());
    EXPECT_FALSE(chor.isDeleted());
    // The series itself survives; the cancelled day is entered as an exception, written with a
    // minus sign and the date.
    EXPECT_EQ(chor.STException, QStringLiteral("-2027.01.18"));
    // Two removals, but the change is reported once for the file.
    EXPECT_EQ(dataChanges, changesBefore + 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("2 Termine wurden abgesagt und gelöscht.")});
    EXPECT_TRUE(form.importList().empty());

    // Nothing left to remove: no question, and it is said.
    questions.clear();
    messages.clear();
    // The same file a third time. Both removals are already done, so there is nothing to ask; the
    // two notes arrive in one message, one per line.
    form.loadFile(cancel);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(dataChanges, changesBefore + 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(
        messages[0],
        QStringLiteral("Der abgesagte Termin „Zahnarzt“ ist nicht im Kalender; es wurde nichts geändert.\n"
                       "Der abgesagte Termin „Chor“ am 18.01.2027 ist nicht im Kalender; es wurde nichts "
                       "geändert."));
}

TEST_F(ImportExportTest, ACancellationFromADayOnAsksForThatDayOnAndEndsTheSeries) {
    const QByteArray head = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//DE\n";
    const QString invitation = path(QStringLiteral("einladung.ics"));
    test::writeFile(invitation, head +
                                    "METHOD:REQUEST\nBEGIN:VEVENT\nUID:chor@verein.example\n"
                                    "DTSTART:20270104T180000\nRRULE:FREQ=WEEKLY\nSUMMARY:Chor\nEND:VEVENT\n"
                                    "END:VCALENDAR\n");
    const QString cancel = path(QStringLiteral("absage.ics"));
    test::writeFile(cancel,
                    head + "METHOD:CANCEL\nBEGIN:VEVENT\nUID:chor@verein.example\n"
                           "RECURRENCE-ID;RANGE=THISANDFUTURE:20270201T180000\nSUMMARY:Chor\nEND:VEVENT\n"
                           "END:VCALENDAR\n");
    ImportExportWindow form(session, hooks);
    form.loadFile(invitation);
    form.importMarked();
    ASSERT_EQ(kal().count(), 1);
    answer = true;
    form.loadFile(cancel);
    EXPECT_EQ(questions, QStringList{QStringLiteral(
                             "Wollen Sie den Serientermin \"Chor\" ab dem 01.02.2027 wirklich löschen?")});
    const TTermin& chor = kal().at(0);
    EXPECT_FALSE(chor.isDeleted());
    EXPECT_TRUE(chor.checkable);
    // The end moves to the day before the cancelled one: cancelled from 1 February, the series
    // ends on 31 January, and 25 January is its last weekly date.
    EXPECT_EQ(dateKey(chor.DatumZeitEnde), QStringLiteral("31.01.2027"));
    // A single removal needs the singular wording, unlike the message for two in the test above.
    EXPECT_EQ(messages.last(), QStringLiteral("1 Termin wurde abgesagt und gelöscht."));
}
