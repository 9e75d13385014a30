// Every window with its frame within the screen area the window manager leaves free, at every screen size
// and scale the test runs at; and lists whose rows are as high as their font needs.
#include "app/eggtimerwindow.h"
#include "app/entryeditorwindow.h"
#include "app/gotodatewindow.h"
#include "app/helpwindow.h"
#include "app/importexportwindow.h"
#include "app/infowindow.h"
#include "app/mainwindow.h"
#include "app/notewindow.h"
#include "app/printwindow.h"
#include "app/restorewindow.h"
#include "app/searchwindow.h"
#include "app/settingswindow.h"
#include "app/yearoverviewwindow.h"
#include "desktopfixture.h"
#include "editing/editor.h"
#include "support/dates.h"
#include "xsession.h"

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;
using namespace zf::desktoptest;
using zf::test::dayNumber;

namespace {

class Placement : public DesktopWindowTest {
protected:
    static bool within(const Area& inner, const Area& outer) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
               inner.y + inner.height <= outer.y + outer.height;
    }

    // The window once the manager shows it: its frame lies within the work area. It may take a moment to be
    // framed and moved into place.
    static void expectFits(QWidget* w, const char* what) {
        ASSERT_TRUE(waitUntil([&] { return mapped(w); })) << what << " was never shown";
        const std::optional<Area> area = workArea();
        ASSERT_TRUE(area.has_value());
        std::optional<Area> frame;
        const bool fits = waitUntil([&] {
            frame = framedGeometry(w->winId());
            return frame && within(*frame, *area);
        });
        ASSERT_TRUE(frame.has_value()) << what << ": no frame";
        EXPECT_TRUE(fits) << what << " with its frame at " << frame->x << "," << frame->y << " "
                          << frame->width << "x" << frame->height << " runs past the work area " << area->x
                          << "," << area->y << " " << area->width << "x" << area->height;
    }

    // Opens a modal window with `open` (which waits for it to close); while it is open the window `target`
    // names is checked, then closed.
    static void expectModalFits(const std::function<QWidget*()>& target, const std::function<void()>& open,
                                const char* what) {
        bool checked = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = target();
            if (checked || !w || !w->isVisible() || QApplication::activeModalWidget() != w) return;
            checked = true;
            poll.stop();
            expectFits(w, what);
            w->close();
        });
        poll.start();
        // Whatever else opened would wait for a click for ever.
        QTimer::singleShot(20000, [] {
            while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        open();
        EXPECT_TRUE(checked) << what << " did not open";
    }
};

TEST_F(Placement, EveryWindowFitsTheWorkAreaWithItsFrame) {
    MainWindow w(options());
    w.show();
    expectFits(&w, "the main window");

    expectModalFits([&] { return w.settingsWindow(); }, [&] { w.openSettings(); }, "\"Einstellungen\"");
    expectModalFits([&] { return w.searchWindow(); }, [&] { w.openSearch(false); }, "\"Suchen...\"");
    expectModalFits([&] { return w.goToWindow(); }, [&] { w.openGoToDate(); }, "\"Gehe zu...\"");

    PrintWindow* print = w.printWindow();
    MarkedDays marked;
    for (int d = dayNumber(2026, 12, 14); d <= dayNumber(2026, 12, 20); ++d) marked.days.push_back(d);
    print->start(PrintWindow::Mode::Print, marked);
    expectFits(print, "the print window");
    // The first stage is low; placed near the bottom, the second stage must still come out on the screen.
    const QRect free = print->screen()->availableGeometry();
    print->move(print->frameGeometry().left(), free.bottom() - print->frameGeometry().height() - 10);
    ASSERT_TRUE(waitUntil([&] { return print->frameGeometry().bottom() > free.center().y(); }));
    print->weiter();
    ASSERT_TRUE(print->stage2());
    expectFits(print, "the print window's second stage");
    print->reject();

    w.yearOverview()->showBesideMainWindow();
    expectFits(w.yearOverview(), "the year overview");
    w.yearOverview()->close();

    w.importExportWindow()->openWindow();
    expectFits(w.importExportWindow(), "\"Import / Export von einzelnen Terminen\"");
    w.importExportWindow()->close();

    w.restoreWindow()->showWindow();
    expectFits(w.restoreWindow(), "\"Dateninhalt\"");
    w.restoreWindow()->close();

    w.eggTimer()->show();
    expectFits(w.eggTimer(), "\"Eieruhr\"");
    w.eggTimer()->close();

    w.helpWindow()->show();
    expectFits(w.helpWindow(), "the help window");
    w.helpWindow()->close();

    NoteWindow* note = w.noteWindow();
    ASSERT_TRUE(note->OpenTagesNotiz(dayNumber(2026, 12, 15), false));
    expectFits(note, "the note of a day");
    note->reject();

    w.infoWindow()->showInfo(0, false);
    expectFits(w.infoWindow(), "the information window");
    w.infoWindow()->close();

    EntryEditorWindow* editor = w.entryEditorWindow();
    const std::vector<double> days{double(dayNumber(2026, 12, 15)), double(dayNumber(2026, 12, 16))};
    for (const bool span : {false, true}) {
        expectModalFits([&] { return editor; },
                        [&] {
                            TerminEditor& ed = editor->editor();
                            ed.runNew(span ? ed.newMultiDay(days) : ed.newAppointment(days.front(), {}),
                                      EditorUi{
                                          .runDialog = [&] { return editor->runDialog(); },
                                          .chooseColour = {},
                                          .input = {},
                                          .message = {},
                                      });
                        },
                        span ? "the editor of a span" : "the editor of an appointment");
    }
}

// Rows as high as the font of the list needs, whatever font and scale: letters are never cut off.
TEST_F(Placement, ImportExportRowsAreAsHighAsTheirFontNeeds) {
    MainWindow w(options());
    ImportExportWindow* form = w.importExportWindow();
    form->openWindow();
    ASSERT_TRUE(waitUntil([&] { return mapped(form); }));
    for (QListWidget* list : {form->exportView(), form->importView()}) {
        list->addItem(QStringLiteral("01.12.2026 Yoqa Geburtstag Ö"));
        const QFont own = list->font();
        QFont courier = own;
        courier.setFamily(QStringLiteral("Courier New"));
        QFont larger = own;
        larger.setPixelSize(16);
        for (const QFont& f : {own, courier, larger}) {
            list->setFont(f);
            list->doItemsLayout();
            const QFontMetrics fm(f);
            const int row = list->visualItemRect(list->item(0)).height();
            EXPECT_GE(row, fm.height()) << list->objectName().toStdString() << " " << f.family().toStdString()
                                        << " " << f.pixelSize() << "px";
            EXPECT_GE(row, fm.boundingRect(QStringLiteral("ÖÄÜgjpqy")).height())
                << list->objectName().toStdString() << " " << f.family().toStdString();
        }
        list->setFont(own);
    }
    form->close();
}

} // namespace
