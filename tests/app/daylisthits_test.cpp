// The day list's hit map, busy days and placing the chosen row, through the real window.
#include "window_fixture.h"

#include "app/daylistview.h"
#include "app/monthstripview.h"
#include "display/render.h"
#include "editing/interaction.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

using namespace zf;

namespace {

class DayListHits : public apptest::WindowTest {
protected:
    // The tests derive their dates from this day: the 16th is today() + 1 and 1 January 2027 is
    // today() + 17.
    DayListHits() : WindowTest(QDate(2026, 12, 15)) {}

    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value; a window that
    // was not exposed is returned all the same.
    std::unique_ptr<MainWindow> shownWindow() {
        auto w = std::make_unique<MainWindow>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // The time is a day number plus a fraction of a day: day + 9.0 / 24 is nine o'clock. The
    // calendar alone changes here, so the tests call DataHasChanged and refillDays after their
    // last entry.
    static void addAppointment(MainWindow& w, double when, const QString& text) {
        TTermin t = w.kalender().newTermin();
        t.DatumZeit = when;
        t.Text = text;
        w.kalender().append(std::move(t));
    }
    static QPoint centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
};

} // namespace

TEST_F(DayListHits, PaintingTheDayElsewhereLeavesTheListsHitsAndClicks) {
    auto w = shownWindow();
    Kalender& kal = w->kalender();
    const int day = today() + 1;
    addAppointment(*w, day + 9.0 / 24, QStringLiteral("Zahnarzt"));
    w->DataHasChanged();
    w->refillDays();
    DayListView* list = w->dayList();
    // Painting fills the hit map. repaint() paints at once, unlike update(), so the hits can be
    // read in the next line.
    list->viewport()->repaint();
    const EntryHit* onList = list->hits().find(day, &kal.at(0));
    ASSERT_NE(onList, nullptr);
    // A copy, since the comparison further down must not follow a later change of the list's own
    // hits.
    const TRect before = onList->rect;

    // A printout paints the same day at the top of its own page.
    HitMap printHits;
    RenderOptions opt;
    // The same design and width as the list, so that the printout differs in where the day stands
    // and not in its layout.
    opt.design = w->designs().haupt;
    opt.width = list->viewport()->width();
    opt.hits = &printHits;
    renderDays(kal, day, day, opt);
    const EntryHit* printed = printHits.find(day, &kal.at(0));
    ASSERT_NE(printed, nullptr);
    // Precondition of what follows: if both rectangles were equal, the list's hits could be
    // overwritten without anyone noticing.
    ASSERT_NE(printed->rect, before);

    ASSERT_NE(list->hits().find(day, &kal.at(0)), nullptr);
    EXPECT_EQ(list->hits().find(day, &kal.at(0))->rect, before);
    // A click where the list shows the entry still selects it; one where the printout had it does not.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(printed->rect));
    // The miss is tested first; after the hit an entry would be selected already, and a miss could
    // no longer be told from it.
    EXPECT_EQ(w->interaction()->selectedTermin(), -1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(before));
    EXPECT_EQ(w->interaction()->selectedTermin(), 0);
}

TEST_F(DayListHits, ABusyDayShowsAMarkForWhatDoesNotFitAndTheKeysStayOnWhatIsShown) {
    auto w = shownWindow();
    // Ninety entries, ten minutes apart from 06:00: the last lies at 360 + 890 = 1250 minutes,
    // 20:50, so they all stay on this one day.
    const int busy = today() + 1;
    // More than the tallest row the list can show.
    for (int i = 0; i < 90; ++i)
        addAppointment(*w, busy + (6 * 60 + 10 * i) / 1440.0, QStringLiteral("Termin %1").arg(i));
    w->DataHasChanged();
    w->refillDays();
    DayListView* list = w->dayList();
    DayListInteraction* ia = w->interaction();
    const int busyRow = ia->range().rowOf(busy);
    list->viewport()->repaint();
    // A row grows with its entries but no further than the height of the list, so a busy day can
    // be shown whole.
    EXPECT_LE(list->rowHeight(busyRow), list->viewport()->height()) << list->viewport()->height();
    EXPECT_GT(list->rowHeight(busyRow), list->rowHeight(busyRow + 1));

    // Every entry is either shown or counted by the mark.
    const MoreHit* more = nullptr;
    for (const MoreHit& m : list->hits().marks())
        if (m.day == busy) more = &m;
    ASSERT_NE(more, nullptr) << "the row shows all 40 entries?";
    int shown = 0;
    for (const EntryHit& h : list->hits().entries()) shown += h.day == busy;
    EXPECT_GT(shown, 0);
    // Shown and hidden entries together give exactly 90: none is dropped and none counted on both
    // sides.
    EXPECT_EQ(shown + static_cast<int>(more->hidden.size()), 90);

    // The keys step through the shown entries only, then on to the next day.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->rowRect(busyRow)->top() + 2));
    ASSERT_EQ(ia->currentRow(), busyRow);
    TTag* day = w->kalender().getDay(busy);
    int steps = 0;
    // The limit of 60 ends the loop if the key never leaves the row; the count after the loop then
    // fails.
    while (ia->currentRow() == busyRow && steps < 60) {
        QTest::keyClick(list, Qt::Key_Right);
        ++steps;
        // The press that leaves the row is counted but has no selected entry on the busy day to
        // check.
        if (ia->currentRow() != busyRow) break;
        ASSERT_GE(day->selectedTermin, 0);
        // selectedTermin is an index into the day's own list; the pointer found there is what the
        // hit map is searched by.
        const TTermin* sel = day->termine[static_cast<std::size_t>(day->selectedTermin)];
        EXPECT_NE(list->hits().find(busy, sel), nullptr) << "step " << steps << " selected a hidden entry";
    }
    // One press for each shown entry and one more to leave the row: with 12 shown it takes 13.
    EXPECT_EQ(steps, shown + 1);

    // Stepping on to the next day scrolled the busy row away; shown again, a click on its mark offers the
    // hidden entries by their texts.
    w->perform(ia->showDate(busy, 5));
    list->viewport()->repaint();
    // The mark found earlier belongs to the hits before the scrolling, so it is looked up again
    // after the new paint.
    more = nullptr;
    for (const MoreHit& m : list->hits().marks())
        if (m.day == busy) more = &m;
    ASSERT_NE(more, nullptr);
    // Copied before the click, so the comparison does not depend on the hit map staying as it is
    // while the menu opens.
    const QStringList hiddenTexts(more->texts.begin(), more->texts.end());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(more->rect));
    QMenu* menu = list->hiddenEntriesMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList offered;
    for (QAction* a : menu->actions()) offered << a->text();
    EXPECT_EQ(offered, hiddenTexts);
    // Entries are hidden from the end of the day, so the latest one must be among them. endsWith
    // leaves room for the time in front of the text.
    EXPECT_TRUE(offered.last().endsWith(QStringLiteral("Termin 89")));
    menu->hide();
}

TEST_F(DayListHits, TheChosenRowIsShownWholeAfterTodayAMonthClickAndShowDate) {
    auto w = shownWindow();
    // Busy days right above today and above the first of January.
    for (int d : {today() - 2, today() - 1, today() + 12, today() + 13, today() + 14, today() + 15})
        for (int i = 0; i < 25; ++i)
            addAppointment(*w, d + (7 * 60 + 15 * i) / 1440.0, QStringLiteral("Termin %1").arg(i));
    w->DataHasChanged();
    w->refillDays();
    DayListView* list = w->dayList();
    DayListInteraction* ia = w->interaction();
    const int height = list->viewport()->height();
    // A busy row takes more than half the height, so two of them never fit together. Without this
    // a badly placed row could be whole by chance.
    ASSERT_GT(list->rowHeight(ia->range().rowOf(today() - 1)) * 2, height)
        << "the busy days must fill the list";

    // A failed ASSERT in here leaves only the lambda, and the test goes on with the next way of
    // choosing a day. The trace tells which way failed.
    auto expectShownWhole = [&](int day, const char* how) {
        SCOPED_TRACE(how);
        const int row = ia->range().rowOf(day);
        EXPECT_EQ(ia->currentRow(), row);
        const auto r = list->rowRect(row);
        ASSERT_TRUE(r.has_value()) << "the chosen row is not on the screen";
        EXPECT_GE(r->top(), 0);
        // QRect's bottom is the last line inside the rectangle: a row of 100 lines at top 0 has
        // bottom 99 and needs a height of 100.
        EXPECT_LE(r->bottom() + 1, height);
        // The interaction keeps its own idea of the first visible row; if it differed from the
        // list's, later steps would start from the wrong place.
        EXPECT_EQ(ia->topRow(), list->topRow());
    };
    w->todayButton()->click();
    expectShownWhole(today(), "today button");
    // End moves the choice away from today first, otherwise F5 would have nothing to do and the
    // check would prove nothing.
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_F5);
    expectShownWhole(today(), "F5");

    const int newYear = wholeDay(toDouble(QDate(2027, 1, 1)));
    // From 15 December it is 16 days to the 31st and 17 to New Year; this also guards the busy
    // days chosen relative to today above.
    ASSERT_EQ(newYear, today() + 17);
    w->monthStrip()->onChooseMonth(newYear);
    expectShownWhole(newYear, "month strip");

    w->perform(ia->showDate(today() - 1, 5));
    expectShownWhole(today() - 1, "show date");
    // This target is itself a busy day between busy neighbours, so a tall row has to be placed
    // whole as well.
    w->perform(ia->jumpToDate(today() + 14));
    expectShownWhole(today() + 14, "jump to date");
}

TEST_F(DayListHits, TheToolTipOverAnEntryIsItsWholeText) {
    auto w = shownWindow();
    const int day = today() + 1;
    const QString longText = QStringLiteral("Abstimmung mit dem Architekten über den Umbau der Küche, "
                                            "die Fenster im Obergeschoss und die Kosten des Gerüsts");
    addAppointment(*w, day + 9.5 / 24, longText);
    TTermin birthday = w->kalender().newTermin();
    birthday.Typ = kJaehrlich;
    // A yearly date is shown on its day in every year, so one of 16 December 1996 falls on the
    // same day as the appointment. The assertion below holds the two dates together.
    birthday.DatumZeit = toDouble(QDate(1996, 12, 16));
    ASSERT_EQ(day, wholeDay(toDouble(QDate(2026, 12, 16))));
    birthday.Text = QStringLiteral("Geburtstag Anna");
    w->kalender().append(std::move(birthday));
    w->DataHasChanged();
    w->refillDays();
    DayListView* list = w->dayList();
    list->viewport()->repaint();
    // Index 0 is the appointment and 1 the birthday, in the order in which they were appended.
    const EntryHit* a = list->hits().find(day, &w->kalender().at(0));
    const EntryHit* j = list->hits().find(day, &w->kalender().at(1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(j, nullptr);
    // The long text has to be cut before the yearly date on the same row, which is why the tool
    // tip must supply the whole of it.
    EXPECT_LE(a->rect.right, j->rect.left) << "the appointment runs into the yearly date";

    // The tool tip puts the time in front: 9.5 / 24 of a day is 09:30.
    const QString whole = QStringLiteral("09:30 ") + longText;
    const QPoint at = centre(a->rect);
    EXPECT_EQ(list->toolTipAt(at), whole);
    // The second way to the same text: a real help event sent to the viewport, which has to end in
    // Qt's visible tool tip.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), whole);
    // Away from every entry there is none.
    const QPoint empty(list->viewport()->width() / 2, a->rect.bottom + 2);
    EXPECT_TRUE(list->toolTipAt(empty).isEmpty());
    // The tool tip is shared by the whole application and would otherwise stay for a following
    // test.
    QToolTip::hideText();
}

TEST_F(DayListHits, TheToolTipOfTheMoreMarkGivesEachHiddenEntryOneLine) {
    auto w = shownWindow();
    // The forty entries lie six minutes apart from 08:00, the last at 11:54, so the one at 20:00
    // is the latest of the day and falls behind the mark.
    const int day = today() + 1;
    // More entries than the tallest row shows; the last, hidden, has two lines.
    for (int i = 0; i < 40; ++i)
        addAppointment(*w, day + (8.0 + i / 10.0) / 24, QStringLiteral("Termin %1").arg(i));
    addAppointment(*w, day + 20.0 / 24, QStringLiteral("Semikolon\nzweite Zeile"));
    w->DataHasChanged();
    w->refillDays();
    DayListView* list = w->dayList();
    list->viewport()->repaint();
    const MoreHit* more = nullptr;
    for (const MoreHit& m : list->hits().marks())
        if (m.day == day) more = &m;
    ASSERT_NE(more, nullptr);
    const QStringList lines = list->toolTipAt(centre(more->rect)).split(u'\n');
    // A line break kept from an entry's text would give one line too many; the two-line entry has
    // its break replaced by a slash.
    EXPECT_EQ(lines.size(), static_cast<qsizetype>(more->hidden.size()));
    EXPECT_EQ(lines.back(), QStringLiteral("20:00 Semikolon / zweite Zeile"));
}

TEST_F(DayListHits, TheMenuKeyOpensTheEntryMenuAtTheSelectedEntryNotAtThePointer) {
    auto w = shownWindow();
    const int day = today();
    addAppointment(*w, day + 9.0 / 24, QStringLiteral("Zahnarzt"));
    addAppointment(*w, day + 11.0 / 24, QStringLiteral("Mittagessen mit Anna"));
    addAppointment(*w, day + 15.0 / 24, QStringLiteral("Friseur"));
    w->DataHasChanged();
    w->refillDays();
    DayListView* list = w->dayList();
    DayListInteraction* ia = w->interaction();
    struct Case {
        int steps; // presses of Right: the n-th entry of the day
        int key;
        Qt::KeyboardModifiers mods;
    };
    // Both ways to the menu by keyboard are covered, the menu key and Shift+F10, with the first,
    // second and third entry selected.
    const Case cases[] = {
        {1, Qt::Key_Menu, {}},
        {2, Qt::Key_Menu, {}},
        {3, Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        w->perform(ia->showDate(day, 5));
        list->setFocus();
        // With nothing selected the first press of Right takes entry 0, so n presses end on index
        // n - 1, as asserted below.
        if (TTag* d = ia->currentDay()) d->selectedTermin = -1; // from the day's start
        for (int i = 0; i < c.steps; ++i) QTest::keyClick(list, Qt::Key_Right);
        // The selection may have scrolled the list; painting brings the rectangles in the hit map
        // up to date before one is read.
        list->viewport()->repaint();
        TTag* current = ia->currentDay();
        ASSERT_NE(current, nullptr);
        ASSERT_EQ(current->selectedTermin, c.steps - 1);
        const EntryHit* hit =
            list->hits().find(day, current->termine[static_cast<std::size_t>(current->selectedTermin)]);
        ASSERT_NE(hit, nullptr);
        const QRect entry(list->viewport()->mapToGlobal(QPoint(hit->rect.left, hit->rect.top)),
                          list->viewport()->mapToGlobal(QPoint(hit->rect.right, hit->rect.bottom)));
        // The pointer rests far from the entry, at the window's opposite corner.
        QCursor::setPos(w->mapToGlobal(QPoint(w->width() - 5, w->height() - 5)));
        // Invalid until the timer below has seen a menu, so a menu that never opened shows as an
        // invalid rectangle.
        QRect opened;
        // Queued before the key press: a menu that runs its own event loop keeps keyClick from
        // returning until it is closed, and only a timer gets a turn in that loop.
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            // Waits until the active popup is a menu; the cast gives null for another kind of
            // popup, and the wait goes on.
            if (QTest::qWaitFor(
                    [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }))
                opened = menu->geometry();
            // Closing the menu also lets a keyClick that is still waiting return.
            if (menu) menu->close();
        });
        QTest::keyClick(list, static_cast<Qt::Key>(c.key), c.mods);
        ASSERT_TRUE(opened.isValid()) << "no menu for entry " << c.steps;
        // Its corner on the entry, so that the user sees what the menu acts on.
        EXPECT_TRUE(entry.adjusted(0, 0, 1, 1).contains(opened.topLeft()))
            << "entry " << c.steps << ": menu at " << opened.x() << "," << opened.y() << ", entry "
            << entry.x() << "," << entry.y() << " " << entry.width() << "x" << entry.height();
    }
}
