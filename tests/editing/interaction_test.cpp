/*
 * Drives DayListInteraction without a window, using made-up pointer and key events, and checks the
 * effects it returns, its selection, marking and move state, and the entries left in the calendar.
 * The fixtures share a fixed clock, a Kalender and a HitMap that the tests fill in place of
 * painting, and presses find entries through those rectangles. So an entry is appended and its hit
 * recorded first, then its row is clicked, and then the entry is pressed. Where a key is left to
 * the list widget, the test reports the new caret through setListState. Questions, editors and
 * notes arrive as effects and are answered by later calls.
 */
#include "editing/interaction.h"

#include "support/dates.h"
#include "support/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace zf;
namespace E = zf::effect;
using zf::test::effectPosition;
using zf::test::firstEffect;
using zf::test::hasEffect;

namespace {

int dayOf(int y, int m, int d) { return test::dayNumber(y, m, d); }

// A row is 40 pixels high and entries span x 10 to 300, so any x beyond 300 is empty space. The
// expected zones and menu positions below are worked out from these three numbers.
constexpr int kRowHeight = 40;
constexpr int kLeft = 10, kRight = 300;

} // namespace

// Base fixture with helpers to append entries, record their rectangles, build events and run whole
// gestures. Tests that loop over cases mostly reuse the same `ia`, so state left by one case
// reaches the next unless the case resets it.
class InteractionTest : public ::testing::Test {
protected:
    // Base date 1 March 2024, two months shown: 61 rows from 31 January to 31 March, row 30 is 1 March.
    FixedClock clock{QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC)};
    // Members are built in the order they are declared: `kal` is constructed from `clock` and `ia`
    // from `kal`, so this order must stay.
    Kalender kal{clock};
    // The base date carries a fraction of a day (0.4), yet the tests expect row 30 to be the whole
    // day 1 March. This covers a range whose base is not at midnight.
    DayListInteraction ia{kal, DayRange::forMonths(toDouble(QDate(2024, 3, 1)) + 0.4, 2)};
    // The day list's hits, as its painting would record them.
    HitMap hits;
    // Holds the latest rectangle of each entry, so at() follows an entry that a test places again
    // on another day.
    std::map<int, TRect> rects; // by entry index: where each entry was last placed

    // The map is passed by pointer in the constructor body, when both members exist. Hits added
    // later by place() are therefore seen by `ia` without another call.
    InteractionTest() { ia.setHitMap(&hits); }

    int rowOf(int y, int m, int d) const { return ia.range().rowOf(dayOf(y, m, d)); }
    static int rowTop(int row) { return row * kRowHeight; }

    // An entry with a hit rectangle in its row, at position `slot` from the top; old revision and time stamp,
    // so that `changed` shows.
    int add(int typ, double start, const QString& text, int slot = 0, double end = 0) {
        // The entry is appended first and only then placed, because place() looks it up in `kal`
        // by its index, which is that of the last entry. The rectangle goes on the day of `start`.
        // For a kind whose start is not the shown day, such as a series, the tests that press it
        // call place() again for the wanted day.
        TTermin t = kal.newTermin();
        t.Typ = static_cast<std::uint8_t>(typ);
        t.DatumZeit = start;
        t.DatumZeitEnde = end;
        t.Text = text;
        t.Rev = 7;
        t.Timestamp = 40000;
        kal.append(std::move(t));
        const int e = kal.count() - 1;
        place(e, wholeDay(start), slot);
        return e;
    }
    // Records the entry's hit in the row of `day`, at position `slot` from the top.
    void place(int entry, int day, int slot = 0) {
        // Entries are 18 pixels high and stacked 20 apart from 2 pixels below the row's top. For 3
        // March, row 32, slot 0 covers 1282 to 1300 and slot 1 covers 1302 to 1320. Slot 2 starts
        // at 1322 and so lies in the strip of the next row.
        const int top = rowTop(ia.range().rowOf(day)) + 2 + 20 * slot;
        rects[entry] = TRect{kLeft, top, kRight, top + 18};
        hits.add(day, &kal.at(entry), rects[entry]);
    }
    int appt(QDate d, int h, int m, const QString& text, int slot = 0) {
        return add(kNormal, toDouble(d, h, m), text, slot);
    }
    // The centre of an entry's rectangle, with x chosen inside it.
    PointerEvent at(int entry, int x, Button b = Button::Left, qint64 tick = 1000) {
        // The row is derived from y, not taken from the entry's day. Slot 0 of row 32 has its
        // centre at 1291, and 1291 / 40 gives 32. For slot 2 the centre 1331 would give row 33, so
        // use this helper for slots 0 and 1.
        const TRect r = rects.at(entry);
        PointerEvent e;
        e.x = x;
        e.y = (r.top + r.bottom) / 2;
        e.row = e.y / kRowHeight;
        e.button = b;
        e.tick = tick;
        return e;
    }
    // The default x of 400 is right of each entry's rectangle, so the event hits the row but no
    // entry. The row is set directly and not computed, which lets callers pass -1 for a point
    // outside the rows.
    PointerEvent onRow(int row, Button b = Button::Left, qint64 tick = 1000, int x = 400) {
        PointerEvent e;
        e.x = x;
        e.y = rowTop(row) + 30;
        e.row = row;
        e.button = b;
        e.tick = tick;
        return e;
    }
    void focusRow(int row) { ia.clickRow(row, {}); }
    // Click the entry's row, then press on the entry: it becomes the selected entry.
    void selectEntry(int entry) {
        // The row click makes the entry's day the current one, and the press after it selects the
        // entry. x 100 is clear of the check zone at the left end and the link zone at the right.
        // No release follows, so the next press on the same spot starts a move.
        focusRow(at(entry, 100).row);
        ia.press(at(entry, 100));
    }
    // A changed entry has its revision set back to 0 and is stamped with the current time. The
    // clock stands still, so the stamp can be compared with a value read afterwards.
    void expectChanged(int entry) {
        EXPECT_EQ(kal.at(entry).Rev, 0);
        EXPECT_DOUBLE_EQ(kal.at(entry).Timestamp, clock.nowUtcDouble());
    }
    void expectUnchanged(int entry) { EXPECT_EQ(kal.at(entry).Rev, 7); }
    // Drag an entry that is already selected from its row to another row.
    Effects drag(int entry, int targetRow) {
        // Needs the entry to be selected already, otherwise this press only selects it and
        // moving() fails. The ticks 2000, 2100 and 2200 come after the selecting press at 1000.
        // The release effects are returned so that the caller can check the save and the refill.
        Effects start = ia.press(at(entry, 100, Button::Left, 2000));
        EXPECT_TRUE(ia.moving());
        EXPECT_TRUE(hasEffect<E::DragCursor>(start));
        Effects mv = ia.move(onRow(targetRow, Button::Left, 2100));
        EXPECT_EQ(ia.moveTargetRow(), targetRow);
        EXPECT_TRUE(hasEffect<E::ShowHint>(mv));
        return ia.release(onRow(targetRow, Button::Left, 2200));
    }
};

TEST_F(InteractionTest, FirstPressSelectsSecondPressStartsMove) {
    const int e = appt(QDate(2024, 3, 3), 14, 30, "Zahnarzt");
    focusRow(rowOf(2024, 3, 3));
    ia.press(at(e, 100));
    // selectedTermin() is the position among the day's entries, while movedEntry() below is the
    // index in the calendar. Both happen to be 0 here, but they differ as soon as other days hold
    // entries.
    EXPECT_EQ(ia.selectedTermin(), 0);
    EXPECT_FALSE(ia.moving());
    ia.press(at(e, 100));
    EXPECT_TRUE(ia.moving());
    EXPECT_FALSE(ia.movingByKeyboard());
    EXPECT_EQ(ia.movedEntry(), e);
    EXPECT_EQ(ia.movedText(), "Zahnarzt");
    EXPECT_EQ(ia.moveStartRow(), rowOf(2024, 3, 3));
}

TEST_F(InteractionTest, PressOnTheRightTwelvePixelsOfASelectedEntryDoesNotMove) {
    const int e = appt(QDate(2024, 3, 3), 14, 30, "Zahnarzt");
    selectEntry(e);
    // x 295 lies in the last 12 pixels before the right edge at 300. The press there neither
    // starts a move nor drops the selection.
    ia.press(at(e, kRight - 5));
    EXPECT_FALSE(ia.moving());
    EXPECT_EQ(ia.selectedTermin(), 0);
}

TEST_F(InteractionTest, PressOutsideEveryEntryClearsTheSelection) {
    const int e = appt(QDate(2024, 3, 3), 14, 30, "Zahnarzt");
    selectEntry(e);
    // The rectangle's edges count as outside.
    PointerEvent edge = at(e, kLeft);
    // Only x decides here: the event's y and row still belong to the entry, but x 10 equals the
    // rectangle's left edge and so misses it.
    ia.press(edge);
    EXPECT_EQ(ia.selectedTermin(), -1);
}

TEST_F(InteractionTest, DragMovesAnAppointmentAndKeepsItsTime) {
    const int e = appt(QDate(2024, 3, 3), 14, 30, "Zahnarzt");
    selectEntry(e);
    const Effects fx = drag(e, rowOf(2024, 3, 5));
    EXPECT_DOUBLE_EQ(kal.at(e).DatumZeit, toDouble(QDate(2024, 3, 5), 14, 30));
    expectChanged(e);
    EXPECT_FALSE(ia.moving());
    EXPECT_EQ(ia.movedEntry(), -1);
    EXPECT_EQ(ia.moveTargetRow(), -1);
    // Saved, then refilled; the moved entry is found on its new day.
    ASSERT_GE(effectPosition<E::DataChanged>(fx), 0);
    EXPECT_LT(effectPosition<E::DataChanged>(fx), effectPosition<E::Refilled>(fx));
    EXPECT_TRUE(hasEffect<E::HideHint>(fx));
    EXPECT_TRUE(hasEffect<E::NormalCursor>(fx));
    // The day lists are asked again after the drop, so this shows that the entry left its old day
    // and did not get copied.
    EXPECT_EQ(kal.getDay(dayOf(2024, 3, 5))->termine.size(), 1u);
    EXPECT_TRUE(kal.getDay(dayOf(2024, 3, 3))->termine.empty());
}

TEST_F(InteractionTest, ReleaseOnTheStartRowOrOutsideTheRowsChangesNothing) {
    // The two values are just markers for this loop: -2 releases on the row where the move
    // started, -1 releases with row -1, outside the list. In both cases the move must end without
    // touching the entry's date, revision or stamp.
    for (int target : {-2, -1}) {
        SCOPED_TRACE(target);
        // Emptying the calendar restarts the entry indices, so the entry of each round is found at
        // index 0 again.
        kal.replaceAll({});
        const int e = appt(QDate(2024, 3, 3), 14, 30, "Zahnarzt");
        selectEntry(e);
        ia.press(at(e, 100));
        ASSERT_TRUE(ia.moving());
        PointerEvent up = target == -2 ? onRow(rowOf(2024, 3, 3)) : onRow(-1);
        const Effects fx = ia.release(up);
        EXPECT_FALSE(ia.moving());
        EXPECT_FALSE(hasEffect<E::DataChanged>(fx));
        EXPECT_DOUBLE_EQ(kal.at(e).DatumZeit, toDouble(QDate(2024, 3, 3), 14, 30));
        expectUnchanged(e);
    }
}

// How a move by mouse changes each kind.
TEST_F(InteractionTest, MoveByMouseByKind) {
    struct Case {
        const char* name;
        int typ;
        double start, end;
        double wantStart, wantEnd;
    };
    // The table pins which part of the date each kind keeps. An appointment keeps its time of day.
    // A yearly date from 1950 becomes 10 March 2024, since it takes over the whole target date. A
    // span from 3 to 12 March dropped on the 10th runs from 10 to 12 March: only its start moves,
    // so it gets shorter.
    const Case cases[] = {
        {"appointment", kNormal, toDouble(QDate(2024, 3, 3), 9, 15), 0, toDouble(QDate(2024, 3, 10), 9, 15),
         0},
        {"all-day", kNormal, toDouble(QDate(2024, 3, 3)), 0, toDouble(QDate(2024, 3, 10)), 0},
        {"yearly date takes the target's year", kJaehrlich, toDouble(QDate(1950, 3, 3)), 0,
         toDouble(QDate(2024, 3, 10)), 0},
        {"span keeps its end", kMehrtaegig, toDouble(QDate(2024, 3, 3)), toDouble(QDate(2024, 3, 12)),
         toDouble(QDate(2024, 3, 10)), toDouble(QDate(2024, 3, 12))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kal.replaceAll({});
        // The entry is built by hand and not through add(), because add() would place it on its
        // start day. The yearly date starts in 1950, outside the shown range, so its rectangle has
        // to be placed on 3 March explicitly.
        TTermin t = kal.newTermin();
        t.Typ = static_cast<std::uint8_t>(c.typ);
        t.DatumZeit = c.start;
        t.DatumZeitEnde = c.end;
        t.Rev = 7;
        kal.append(std::move(t));
        const int e = kal.count() - 1;
        place(e, dayOf(2024, 3, 3));
        selectEntry(e);
        drag(e, rowOf(2024, 3, 10));
        EXPECT_DOUBLE_EQ(kal.at(e).DatumZeit, c.wantStart);
        EXPECT_DOUBLE_EQ(kal.at(e).DatumZeitEnde, c.wantEnd);
        expectChanged(e);
    }
}

// Moves single occurrences of a weekly series. The series itself keeps its start date, and each
// move is recorded in the exception text STException, in a form that depends on whether the mouse
// or the keyboard made it.
class SeriesMoveTest : public InteractionTest {
protected:
    // Weekly on Tuesdays; 5 March 2024 is a Tuesday.
    int series() {
        // The series starts on 2 January 2024 at 18:00. 5 March is 63 days later, exactly nine
        // weeks, so it is an occurrence.
        const int e = add(kSerie, toDouble(QDate(2024, 1, 2), 18, 0), "Chor");
        kal.at(e).STconfi = 3001;
        return e;
    }
    void placeOn(int e, QDate d) { place(e, dayOf(d.year(), d.month(), d.day())); }
    void moveByMouse(int e, QDate from, QDate to) {
        // The hit must be recorded on the day being moved from, since the press finds the
        // occurrence there. For a second move that is the day the first one ended on.
        placeOn(e, from);
        selectEntry(e);
        drag(e, rowOf(to.year(), to.month(), to.day()));
    }
    void moveByKeyboard(int e, QDate from, int days) {
        placeOn(e, from);
        selectEntry(e);
        const int start = rowOf(from.year(), from.month(), from.day());
        // Each Ctrl+Down sets the move target one row below the caret and leaves the key to the
        // list. The test then plays the list's part and reports the caret at start + i + 1.
        // Without that report the next key would start from the old caret. After `days` steps,
        // Return drops the occurrence on the caret row.
        for (int i = 0; i < days; ++i) {
            ia.listKey(Qt::Key_Down, Qt::ControlModifier);
            // The list moves its caret; Ctrl keeps the marking.
            ia.setListState(ia.markedRows(), start + i + 1, ia.topRow());
        }
        ia.listKey(Qt::Key_Return, {});
    }
};

TEST_F(SeriesMoveTest, MovingAnOccurrenceAddsAnException) {
    const int e = series();
    moveByMouse(e, QDate(2024, 3, 5), QDate(2024, 3, 6));
    // An exception text is a run of signed dates: minus takes an occurrence away, plus adds one.
    // Moving 5 March to 6 March writes one of each, and the start of the series stays on 2
    // January.
    EXPECT_EQ(kal.at(e).STException, "-2024.03.05+2024.03.06");
    EXPECT_DOUBLE_EQ(kal.at(e).DatumZeit, toDouble(QDate(2024, 1, 2), 18, 0));
    expectChanged(e);
    EXPECT_EQ(kal.getDay(dayOf(2024, 3, 6))->termine.size(), 1u);
    EXPECT_TRUE(kal.getDay(dayOf(2024, 3, 5))->termine.empty());
}

TEST_F(SeriesMoveTest, MovingAMovedOccurrenceOnByMouseRewritesItsTarget) {
    const int e = series();
    moveByMouse(e, QDate(2024, 3, 5), QDate(2024, 3, 6));
    moveByMouse(e, QDate(2024, 3, 6), QDate(2024, 3, 7));
    // The second move starts on a day that exists only as a plus date. By mouse that date is
    // replaced, 6 March becoming 7 March, so one pair remains and the original day stays recorded
    // as removed.
    EXPECT_EQ(kal.at(e).STException, "-2024.03.05+2024.03.07");
}

TEST_F(SeriesMoveTest, MovingAMovedOccurrenceOnByKeyboardAppends) {
    const int e = series();
    moveByMouse(e, QDate(2024, 3, 5), QDate(2024, 3, 6));
    moveByKeyboard(e, QDate(2024, 3, 6), 1);
    // The same two moves give a longer text when the second is made by keyboard: the first pair is
    // kept and a new pair is appended that removes 6 March and adds 7 March. The order of the
    // parts is fixed by this comparison.
    EXPECT_EQ(kal.at(e).STException, "-2024.03.05+2024.03.06-2024.03.06+2024.03.07");
}

TEST_F(InteractionTest, KeyboardMoveGoesToTheCaretRow) {
    const int e = appt(QDate(2024, 3, 3), 8, 0, "Termin");
    selectEntry(e);
    const int start = rowOf(2024, 3, 3);
    KeyOutcome k = ia.listKey(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FALSE(k.consumed); // the list moves its caret
    EXPECT_TRUE(ia.moving());
    EXPECT_TRUE(ia.movingByKeyboard());
    EXPECT_EQ(ia.moveTargetRow(), start + 1);
    const auto* hint = firstEffect<E::ShowHintAtRow>(k.effects);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text, "Termin");
    // The key was not consumed, so the list would now move its caret. The test reports this, with
    // the marking left on the start row, and the next Ctrl+Down then aims at start + 2, which is 5
    // March.
    ia.setListState({start}, start + 1, 0);
    k = ia.listKey(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FALSE(k.consumed);
    EXPECT_EQ(ia.moveTargetRow(), start + 2);
    ia.setListState({start}, start + 2, 0);
    k = ia.listKey(Qt::Key_Enter, {});
    EXPECT_TRUE(k.consumed);
    EXPECT_FALSE(ia.moving());
    EXPECT_DOUBLE_EQ(kal.at(e).DatumZeit, toDouble(QDate(2024, 3, 5), 8, 0));
    expectChanged(e);
    EXPECT_TRUE(hasEffect<E::DataChanged>(k.effects));
}

TEST_F(InteractionTest, AnyOtherKeyOrEscCancelsAMove) {
    struct Case {
        bool mainWindow;
        int key;
    };
    // A letter and a plain Down reach the list, while Escape goes to the main window with the list
    // focused. Each is consumed by the cancel, so Down does not also move the caret.
    for (const Case c : {Case{false, Qt::Key_A}, Case{false, Qt::Key_Down}, Case{true, Qt::Key_Escape}}) {
        SCOPED_TRACE(c.key);
        kal.replaceAll({});
        const int e = appt(QDate(2024, 3, 3), 8, 0, "Termin");
        selectEntry(e);
        const int start = rowOf(2024, 3, 3);
        ia.listKey(Qt::Key_Down, Qt::ControlModifier);
        ia.setListState({start}, start + 1, 0);
        const KeyOutcome k = c.mainWindow ? ia.mainKey(c.key, {}, true) : ia.listKey(c.key, {});
        EXPECT_TRUE(k.consumed);
        EXPECT_FALSE(ia.moving());
        // A Return would drop the entry if the move were still pending. It is sent to prove that
        // the cancel discarded the target row and did not merely hide the move. Its own effects
        // are not looked at.
        ia.listKey(Qt::Key_Return, {});
        EXPECT_DOUBLE_EQ(kal.at(e).DatumZeit, toDouble(QDate(2024, 3, 3), 8, 0));
        expectUnchanged(e);
    }
}

TEST_F(InteractionTest, DuplicateModeCopiesOntoDoubleClickedDays) {
    // The source gets a value in each field that a copy takes over, so a field left out of the
    // copying shows up as a mismatch below.
    const int src = appt(QDate(2024, 3, 3), 14, 30, "Training");
    kal.at(src).k = 2;
    kal.at(src).Links = "https://example.org";
    kal.at(src).checkable = true;
    kal.at(src).checked = true;
    kal.at(src).STconfi = 5; // not copied
    selectEntry(src);
    Effects fx = ia.toggleDuplicate();
    ASSERT_TRUE(ia.duplicateMode());
    const auto* label = firstEffect<E::TodayLabel>(fx);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, " Zieltage doppelklicken. Danach ESC!");
    EXPECT_EQ(label->color, 0x00FFFFu);

    // The mode stays on after a copy, so two days are filled in turn without switching it on
    // again. Each copy joins the target day with the source's time, for example 7 March at 14:30.
    for (int d : {7, 9}) {
        const int row = rowOf(2024, 3, d);
        focusRow(row);
        ia.press(onRow(row, Button::Left, 5000));
        fx = ia.doubleClick(onRow(row, Button::Left, 5100));
        EXPECT_TRUE(hasEffect<E::DataChanged>(fx));
        EXPECT_TRUE(hasEffect<E::Refilled>(fx));
        // The copy is appended at the end, so it is looked up anew in each round by the current
        // count.
        const TTermin& c = kal.at(kal.count() - 1);
        EXPECT_EQ(c.Typ, kNormal);
        EXPECT_DOUBLE_EQ(c.DatumZeit, toDouble(QDate(2024, 3, d), 14, 30));
        EXPECT_EQ(c.k, 2);
        EXPECT_EQ(c.Text, "Training");
        EXPECT_EQ(c.Links, "https://example.org");
        EXPECT_TRUE(c.checkable);
        EXPECT_TRUE(c.checked);
        EXPECT_EQ(c.STconfi, 0);
        EXPECT_EQ(c.Rev, 0);
        // A copy is an entry of its own: it needs a fresh, non-empty TUID, not that of the source.
        // Revision 0 marks it as changed, while the source keeps its old revision.
        EXPECT_NE(c.TUID, kal.at(src).TUID);
        EXPECT_FALSE(c.TUID.isEmpty());
        EXPECT_EQ(kal.getDay(dayOf(2024, 3, d))->termine.size(), 1u);
    }
    EXPECT_EQ(kal.count(), 3);
    expectUnchanged(src);

    // Escape leaves the mode and puts the date of the clock's day back into the label that held
    // the instructions.
    const KeyOutcome esc = ia.mainKey(Qt::Key_Escape, {}, true);
    EXPECT_FALSE(ia.duplicateMode());
    label = firstEffect<E::TodayLabel>(esc.effects);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "   Freitag, 01.03.2024");
    EXPECT_EQ(label->color, 0xFFFFFFu);
}

TEST_F(InteractionTest, DuplicateActsOnlyOnAnAppointment) {
    const int y = add(kJaehrlich, toDouble(QDate(1980, 3, 3)), "Geburtstag");
    selectEntry(y);
    EXPECT_TRUE(ia.toggleDuplicate().empty());
    EXPECT_FALSE(ia.duplicateMode());
}

TEST_F(InteractionTest, CheckZonePressOnUnselectedEntryTicksIt) {
    const int e = appt(QDate(2024, 3, 3), 10, 0, "Einkaufen");
    kal.at(e).checkable = true;
    focusRow(rowOf(2024, 3, 3));
    // x 15 is 5 pixels inside the left edge, within the check zone. The press ticks the box and
    // also selects the entry, so the selection state before the press decides what the zone does.
    const Effects fx = ia.press(at(e, kLeft + 5));
    EXPECT_TRUE(kal.at(e).checked);
    expectChanged(e);
    EXPECT_TRUE(hasEffect<E::DataChanged>(fx));
    EXPECT_TRUE(hasEffect<E::TaskListsRefresh>(fx));
    EXPECT_EQ(ia.selectedTermin(), 0);
    // On the now selected entry the same spot is the move grip: no second toggle.
    ia.press(at(e, kLeft + 5));
    EXPECT_TRUE(ia.moving());
    EXPECT_TRUE(kal.at(e).checked);
    // Releasing on the start row ends the move without a drop, so the tick from the first press is
    // the one change that remains.
    ia.release(onRow(rowOf(2024, 3, 3)));
    EXPECT_TRUE(kal.at(e).checked);
}

TEST_F(InteractionTest, CheckZoneWithoutDoneBoxOnlySelects) {
    const int e = appt(QDate(2024, 3, 3), 10, 0, "Einkaufen");
    focusRow(rowOf(2024, 3, 3));
    const Effects fx = ia.press(at(e, kLeft + 5));
    EXPECT_FALSE(kal.at(e).checked);
    EXPECT_FALSE(hasEffect<E::DataChanged>(fx));
    expectUnchanged(e);
}

TEST_F(InteractionTest, LinkZoneOpensTheLinkAsAnAction) {
    struct Case {
        const char* name;
        int typ;
        bool checkable;
        int x;
        bool opens;
    };
    // The link zone is the last 12 pixels: with the right edge at 300, x 295 opens the link and x
    // 287 does not. A series with a done box has the box at the right end, so 295 belongs to the
    // box and the link zone sits further left, where 275 hits it.
    const Case cases[] = {
        {"appointment, right end", kNormal, false, kRight - 5, true},
        {"appointment, left of the zone", kNormal, false, kRight - 13, false},
        {"series with box: zone shifted left", kSerie, true, kRight - 25, true},
        {"series with box: box area", kSerie, true, kRight - 5, false},
        {"series without box", kSerie, false, kRight - 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kal.replaceAll({});
        // The start day is also the day that is clicked, so add() already places the rectangle in
        // a visible row and no second placing is needed.
        const int e = add(c.typ, toDouble(QDate(2024, 3, 5), 9, 0), "Doku");
        kal.at(e).STconfi = 3001;
        kal.at(e).checkable = c.checkable;
        kal.at(e).DatumZeitEnde = toDouble(QDate(2024, 12, 31));
        kal.at(e).Links = "/home/user/plan.pdf";
        focusRow(rowOf(2024, 3, 5));
        const Effects fx = ia.press(at(e, c.x));
        const auto* url = firstEffect<E::OpenUrl>(fx);
        EXPECT_EQ(url != nullptr, c.opens);
        if (url) {
            EXPECT_EQ(url->link, "/home/user/plan.pdf");
        }
        // Opening a link must not count as an edit, so the revision stays as it was.
        expectUnchanged(e);
    }
}

TEST_F(InteractionTest, DoubleClickOnEmptySpaceAsksForANewAppointment) {
    appt(QDate(2024, 3, 3), 10, 0, "Anderes");
    const int row = rowOf(2024, 3, 3);
    focusRow(row);
    ia.press(onRow(row, Button::Left, 1000, 400));
    // x 400 is right of the entry that the day already has, so the double click counts as empty
    // space. The effect only asks for a new appointment and carries the day. The calendar still
    // holds one entry until the caller acts on it.
    const Effects fx = ia.doubleClick(onRow(row, Button::Left, 1100, 400));
    const auto* add = firstEffect<E::NewAppointment>(fx);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->date, dayOf(2024, 3, 3));
    EXPECT_FALSE(hasEffect<E::EditEntry>(fx));
    EXPECT_EQ(kal.count(), 1);
}

TEST_F(InteractionTest, DoubleClickOnAnEntryEditsIt) {
    appt(QDate(2024, 3, 3), 8, 0, "Erster", 0);
    const int e = appt(QDate(2024, 3, 3), 10, 0, "Zweiter", 1);
    focusRow(rowOf(2024, 3, 3));
    // The window feeds the second press of a double click as a press, then as the double click.
    ia.press(at(e, 100, Button::Left, 1000));
    ia.release(at(e, 100, Button::Left, 1100));
    // This press falls on the entry that the first one selected, so it starts a move. The double
    // click must cancel that move before it asks for the editor, or the next release could drop
    // the entry.
    ia.press(at(e, 100, Button::Left, 1200));
    const Effects fx = ia.doubleClick(at(e, 100, Button::Left, 1200));
    const auto* edit = firstEffect<E::EditEntry>(fx);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->index, e);
    EXPECT_EQ(edit->title, "Termin ändern...");
    EXPECT_FALSE(hasEffect<E::NewAppointment>(fx));
    EXPECT_FALSE(ia.moving()); // the second press started a move; the double click ends it
    // The caller reports the closed editor with the date carried by the effect. The list is then
    // refilled, the day is made current and the selection is dropped, since positions within the
    // day may have changed.
    const Effects after = ia.editFinished(edit->date);
    EXPECT_TRUE(hasEffect<E::Refilled>(after));
    EXPECT_EQ(ia.selectedTermin(), -1);
    EXPECT_EQ(ia.currentDay()->date, dayOf(2024, 3, 3));
}

TEST_F(InteractionTest, RightDragOpensTheYearOverview) {
    struct Case {
        const char* name;
        int dx, dy;
        qint64 moveAfter, releaseAfter;
        bool overview, dayMenu;
    };
    // The overview needs a drag to the right that is long enough, quick enough and fairly level. A
    // short or a slow drag still ends as a plain right click and opens the day menu. A far drag to
    // the left or downwards opens neither.
    const Case cases[] = {
        {"150 px right within a second", 150, 10, 300, 400, true, false},
        {"50 px right", 50, 0, 300, 400, false, true},
        {"150 px left", -150, 0, 300, 400, false, false}, // far drag: no day menu either
        {"too slow", 150, 0, 1200, 1300, false, true},
        {"too far down", 150, 80, 300, 400, false, false},
    };
    const int row = rowOf(2024, 3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PointerEvent p = onRow(row, Button::Right, 10000, 100);
        ia.press(p);
        // The move starts from a copy of the press, so dx, dy and the ticks are distances from it.
        // The row stays that of the press, even with dy 80.
        PointerEvent m = p;
        m.x += c.dx;
        m.y += c.dy;
        m.tick += c.moveAfter;
        ia.move(m);
        m.tick = p.tick + c.releaseAfter;
        const Effects fx = ia.release(m);
        EXPECT_EQ(hasEffect<E::OpenYearOverview>(fx), c.overview);
        EXPECT_EQ(hasEffect<E::OpenDayMenu>(fx), c.dayMenu);
        // The distance must be back at 0 after each kind of release, because the next case drags
        // with the same object.
        EXPECT_EQ(ia.rightDragDistance(), 0);
    }
}

TEST_F(InteractionTest, RightPressOnAnEntryOpensTheEntryMenu) {
    const int e = appt(QDate(2024, 3, 3), 8, 0, "Termin");
    focusRow(rowOf(2024, 3, 3));
    PointerEvent p = at(e, 100, Button::Right);
    Effects fx = ia.press(p);
    const auto* menu = firstEffect<E::OpenEntryMenu>(fx);
    ASSERT_NE(menu, nullptr);
    // The menu opens on the press, at a fixed offset from the pointer: x 100 + 50 and y + 75. The
    // release afterwards has to stay silent, or a second menu would follow.
    EXPECT_EQ(menu->x, 150);
    EXPECT_EQ(menu->y, p.y + 75);
    EXPECT_FALSE(menu->entry.has_value()); // at the pointer
    EXPECT_EQ(ia.selectedTermin(), 0);
    fx = ia.release(p);
    EXPECT_FALSE(hasEffect<E::OpenDayMenu>(fx));
    EXPECT_FALSE(hasEffect<E::OpenEntryMenu>(fx));
}

TEST_F(InteractionTest, RightPressKeepsASeveralDayMarking) {
    const int a = rowOf(2024, 3, 3);
    ia.clickRow(a, {});
    ia.clickRow(a + 2, Qt::ShiftModifier);
    ASSERT_EQ(ia.markedRows().size(), 3u);
    // The pressed row lies outside the three marked ones. Several marked days are kept even so,
    // and the day menu then applies to them. Items meant for one day are reported as unavailable.
    PointerEvent p = onRow(a + 10, Button::Right);
    ia.press(p);
    EXPECT_EQ(ia.markedRows().size(), 3u);
    const Effects fx = ia.release(p);
    const auto* menu = firstEffect<E::OpenDayMenu>(fx);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->singleDayItems); // yearly, series and note items disabled
    // One marked day: the pressed row becomes the only one.
    ia.clickRow(a, {});
    ia.press(onRow(a + 10, Button::Right));
    EXPECT_EQ(ia.markedRows(), std::vector<int>{a + 10});
    EXPECT_EQ(ia.currentRow(), a + 10);
}

TEST_F(InteractionTest, NoteSymbolClickOpensTheDayNote) {
    // The file name is the date of the day in ISO form, which ties the note to 3 March.
    kal.notes().add("2024-03-03.txt");
    ia.config().noteSymbolX = 200;
    ia.config().noteSymbolY = 4;
    const int row = rowOf(2024, 3, 3);
    focusRow(row);
    struct Case {
        int x, y;
        bool opens;
    };
    // With the symbol set at x 200 and y 4, x counts from 200 to 212 and y from 5 to 18 within the
    // row. The cases sit on both sides of each of the four limits; note that x 200 hits while y 4
    // does not.
    for (const Case c : {Case{205, 10, true}, Case{200, 10, true}, Case{199, 10, false}, Case{212, 10, true},
                         Case{213, 10, false}, Case{205, 4, false}, Case{205, 5, true}, Case{205, 18, true},
                         Case{205, 19, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        PointerEvent e = onRow(row, Button::Left, 1000, c.x);
        e.y = rowTop(row) + c.y;
        // The event carries the top of the current row, because the symbol's y is measured from
        // there and not from the top of the list.
        e.currentRowTop = rowTop(row);
        const Effects fx = ia.release(e);
        const auto* note = firstEffect<E::OpenDayNote>(fx);
        EXPECT_EQ(note != nullptr, c.opens);
        if (note) {
            EXPECT_EQ(note->date, dayOf(2024, 3, 3));
        }
    }
    // No note file: nothing opens.
    focusRow(row + 1);
    PointerEvent e = onRow(row + 1, Button::Left, 1000, 205);
    e.y = rowTop(row + 1) + 10;
    e.currentRowTop = rowTop(row + 1);
    EXPECT_FALSE(hasEffect<E::OpenDayNote>(ia.release(e)));
}

TEST_F(InteractionTest, SelectionHandlingTakesTheDayOfTheCurrentRow) {
    const int e = appt(QDate(2024, 3, 3), 8, 0, "Termin");
    selectEntry(e);
    ia.setEntryMenuTarget(4);
    const Effects fx = ia.clickRow(rowOf(2024, 3, 4), {});
    EXPECT_EQ(ia.currentDay()->date, dayOf(2024, 3, 4));
    EXPECT_EQ(ia.selectedTermin(), -1);
    EXPECT_EQ(ia.entryMenuTarget(), -1);
    // The selection is stored in the day itself. The old day has to be cleared as well, or its
    // entry would appear selected again when the user returns to it.
    EXPECT_EQ(kal.getDay(dayOf(2024, 3, 3))->selectedTermin, -1);
    const auto* panel = firstEffect<E::DatePanel>(fx);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text, "04.03±2024±");
    EXPECT_EQ(ia.lastActivity(), clock.nowUtc().toMSecsSinceEpoch());
}

TEST_F(InteractionTest, RefillKeepsCurrentAndTopRow) {
    const int row = rowOf(2024, 3, 3);
    // The arguments are the marked rows, the current row and the top row. A refill of an unshifted
    // range keeps all three as they are.
    ia.setListState({row, row + 1}, row, row - 4);
    const Effects fx = ia.refill();
    EXPECT_EQ(ia.currentRow(), row);
    EXPECT_EQ(ia.topRow(), row - 4);
    EXPECT_EQ(ia.markedRows(), (std::vector<int>{row, row + 1}));
    EXPECT_EQ(ia.rows(), fillRows(ia.range(), {}, {}).rows);
    EXPECT_TRUE(hasEffect<E::Refilled>(fx));
    EXPECT_EQ(ia.currentDay()->date, dayOf(2024, 3, 3));
}

TEST_F(InteractionTest, ListExtensionKeepsTheSameDatesInView) {
    struct Case {
        int direction;
        int shift;
        int rowDelta;
    };
    // Extending shifts the range and keeps its 61 rows. Shifted 50 days back, a date is found 50
    // rows lower: row 3 becomes 53 and the top row 0 becomes 50. Shifted 37 days on, row 58
    // becomes 21 and the top row 50 becomes 13. Marking, current row and top must move together to
    // stay on their dates.
    for (const Case c : {Case{-1, -50, 50}, Case{+1, 37, -37}}) {
        SCOPED_TRACE(c.direction);
        // A fresh list is used in each case so that the shift starts from 0.
        DayListInteraction list(kal, DayRange::forMonths(toDouble(QDate(2024, 3, 1)), 2));
        const int cur = c.direction < 0 ? 3 : 58;
        const int top = c.direction < 0 ? 0 : 50;
        list.setListState({cur}, cur, top);
        const int curDate = list.dateOfRow(cur);
        const int topDate = list.dateOfRow(top);
        list.extendList(c.direction);
        EXPECT_EQ(list.range().shift, c.shift);
        EXPECT_EQ(list.rowCount(), 61);
        EXPECT_EQ(list.currentRow(), cur + c.rowDelta);
        EXPECT_EQ(list.dateOfRow(list.currentRow()), curDate);
        EXPECT_EQ(list.dateOfRow(list.topRow()), topDate);
        ASSERT_EQ(list.markedRows().size(), 1u);
        EXPECT_EQ(list.dateOfRow(list.markedRows()[0]), curDate);
        EXPECT_EQ(list.currentDay()->date, curDate);
        EXPECT_EQ(list.rows(), fillRows(list.range(), {}, {}).rows);
    }
}

TEST_F(InteractionTest, TodayReturnsToTheBaseDate) {
    struct Case {
        int offset;
        int wantTopDate;
    };
    // 3: two rows above today; 99: the first of the month at the top (1 March is today here).
    for (const Case c :
         {Case{3, dayOf(2024, 2, 28)}, Case{1, dayOf(2024, 3, 1)}, Case{99, dayOf(2024, 3, 1)}}) {
        SCOPED_TRACE(c.offset);
        // An offset n puts today in the n-th row from the top: with today in row 30, offset 3
        // gives top row 28, which is 28 February, and offset 1 gives row 30 itself.
        ia.config().heuteYOffset = c.offset;
        ia.showDate(dayOf(2024, 8, 1), 5); // shifted away
        // This makes sure the list really was shifted, as otherwise today() would have nothing to
        // undo and the checks below would prove little.
        ASSERT_NE(ia.range().shift, 0);
        const Effects fx = ia.today();
        EXPECT_EQ(ia.range().shift, 0);
        EXPECT_TRUE(hasEffect<E::Refilled>(fx));
        EXPECT_TRUE(hasEffect<E::ActivateCalendarPage>(fx));
        EXPECT_EQ(ia.currentRow(), 30);
        EXPECT_EQ(ia.markedRows(), std::vector<int>{30});
        EXPECT_EQ(ia.dateOfRow(ia.topRow()), c.wantTopDate);
        EXPECT_EQ(ia.currentDay()->date, dayOf(2024, 3, 1));
    }
}

TEST_F(InteractionTest, TodayWithOffset99PutsTheFirstOfTheMonthOnTop) {
    // With 20 March as today, the first of the month and today are different rows, which the test
    // before cannot show. The range starts 30 days earlier, on 19 February, so today is row 30 and
    // 1 March on top is row 11.
    clock.set(QDateTime(QDate(2024, 3, 20), QTime(12, 0), Qt::UTC));
    DayListInteraction list(kal, DayRange::forMonths(toDouble(QDate(2024, 3, 20)), 2), {99, 0, 0, {}});
    list.today();
    EXPECT_EQ(list.dateOfRow(list.topRow()), dayOf(2024, 3, 1));
    EXPECT_EQ(list.dateOfRow(list.currentRow()), dayOf(2024, 3, 20));
}

TEST_F(InteractionTest, ShowDate) {
    struct Case {
        const char* name;
        int day;
        bool shifts;
    };
    const Case cases[] = {
        {"last row", dayOf(2024, 3, 31), false},
        {"middle", dayOf(2024, 3, 10), false},
        {"first row counts as outside", dayOf(2024, 1, 31), true},
        {"one after the last row", dayOf(2024, 4, 1), true},
        {"far away", dayOf(2025, 7, 14), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayListInteraction list(kal, DayRange::forMonths(toDouble(QDate(2024, 3, 1)), 2));
        const Effects fx = list.showDate(c.day, 5);
        EXPECT_EQ(hasEffect<E::Refilled>(fx), c.shifts);
        // A day outside the range becomes the new centre: the shift is its distance from the base
        // date, so it lands in row 30. For 1 April that is 31. The first row, 31 January, also
        // counts as outside and gives -30.
        EXPECT_EQ(list.range().shift, c.shifts ? c.day - dayOf(2024, 3, 1) : 0);
        EXPECT_EQ(list.dateOfRow(list.currentRow()), c.day);
        EXPECT_EQ(list.markedRows(), std::vector<int>{list.currentRow()});
        // The second argument is the number of rows wanted above the day. The current rows here
        // are 60, 39 and 30, giving top rows 55, 34 and 25, so no case reaches the limit at 0.
        EXPECT_EQ(list.topRow(), std::max(0, list.currentRow() - 5));
        EXPECT_EQ(list.currentDay()->date, c.day);
        EXPECT_TRUE(hasEffect<E::FocusList>(fx));
    }
}

TEST_F(InteractionTest, JumpToDateOutOfRangeOnlyPutsTheCaret) {
    ia.setListState({10}, 10, 7);
    // Unlike showDate(), a jump out of the range moves just the range and the caret. The caret
    // lands in row 30, while marking and top row keep their old indices and so now stand for other
    // dates.
    ia.jumpToDate(dayOf(2024, 6, 1));
    EXPECT_EQ(ia.dateOfRow(ia.currentRow()), dayOf(2024, 6, 1));
    EXPECT_EQ(ia.currentRow(), 30);
    EXPECT_EQ(ia.markedRows(), std::vector<int>{10});
    EXPECT_EQ(ia.topRow(), 7);
    // In range it scrolls by the today offset.
    ia.config().heuteYOffset = 4;
    ia.jumpToDate(dayOf(2024, 6, 10));
    // 10 June is inside the range that is now centred on 1 June, in row 39. Offset 4 puts it in
    // the fourth row from the top, so the top row is 36.
    EXPECT_EQ(ia.topRow(), ia.currentRow() - 3);
    EXPECT_EQ(ia.markedRows(), std::vector<int>{ia.currentRow()});
    // The refill restores the row indices, even where the old top date is still in the new range.
    ia.setListState({10}, 10, 45);
    // The last row is 1 July, so ten days later is outside and the range is centred on 11 July.
    // The old top, row 45, was 16 June, which is now row 5. The top still stays at index 45, in
    // contrast to extendList(), which follows the dates.
    ia.jumpToDate(ia.dateOfRow(60) + 10);
    EXPECT_EQ(ia.topRow(), 45);
}

// Key handling on a day where a filter hides one of three entries. Positions count hidden entries
// too, so A is 0, the hidden one 1 and C 2.
class KeyRulesTest : public InteractionTest {
protected:
    // 3 March: three appointments, the middle one hidden by the filter.
    int a = -1, hidden = -1, c = -1;
    int row = -1;
    void SetUp() override {
        a = appt(QDate(2024, 3, 3), 8, 0, "A", 0);
        hidden = appt(QDate(2024, 3, 3), 9, 0, "versteckt", 1);
        c = appt(QDate(2024, 3, 3), 10, 0, "C", 2);
        // The filter looks at the text whenever it is asked, so a test can change which entry is
        // hidden just by swapping texts.
        ia.config().shown = [](const TTermin& t) { return t.Text != "versteckt"; };
        row = rowOf(2024, 3, 3);
        focusRow(row);
    }
    KeyOutcome key(int k, Qt::KeyboardModifiers m = {}) { return ia.listKey(k, m); }
};

TEST_F(KeyRulesTest, RightStepsThroughShownEntriesThenToTheNextDay) {
    EXPECT_TRUE(key(Qt::Key_Right).consumed);
    EXPECT_EQ(ia.selectedTermin(), 0);
    EXPECT_TRUE(key(Qt::Key_Right).consumed);
    // The step goes from position 0 to 2, since position 1 is hidden.
    EXPECT_EQ(ia.selectedTermin(), 2);
    EXPECT_TRUE(key(Qt::Key_Right).consumed);
    EXPECT_EQ(ia.currentRow(), row + 1);
    EXPECT_EQ(ia.markedRows(), std::vector<int>{row + 1});
    EXPECT_EQ(ia.selectedTermin(), -1);
    EXPECT_EQ(kal.getDay(dayOf(2024, 3, 3))->selectedTermin, -1);
    // A day without entries: straight on to the next one.
    EXPECT_TRUE(key(Qt::Key_Right).consumed);
    EXPECT_EQ(ia.currentRow(), row + 2);
}

TEST_F(KeyRulesTest, DownStepsOnlyWithASelectedEntry) {
    // An unconsumed key means that the list widget moves the caret itself. The row held by `ia`
    // therefore stays until the list reports back.
    EXPECT_FALSE(key(Qt::Key_Down).consumed); // the list moves the caret
    EXPECT_EQ(ia.currentRow(), row);
    key(Qt::Key_Right);
    EXPECT_TRUE(key(Qt::Key_Down).consumed);
    EXPECT_EQ(ia.selectedTermin(), 2);
}

TEST_F(KeyRulesTest, LeftStepsBackThenToThePreviousDay) {
    KeyOutcome k = key(Qt::Key_Left);
    EXPECT_TRUE(k.consumed);
    // Left without a selection is swallowed with no effect, whereas Up without one is left to the
    // list, as the last line of this test shows.
    EXPECT_TRUE(k.effects.empty()); // nothing selected: nothing happens
    EXPECT_EQ(ia.currentRow(), row);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    ASSERT_EQ(ia.selectedTermin(), 2);
    key(Qt::Key_Left);
    EXPECT_EQ(ia.selectedTermin(), 0);
    EXPECT_TRUE(key(Qt::Key_Up).consumed);
    // Stepping back from the first entry goes to the previous day without selecting anything
    // there, so the next Up is a plain caret move.
    EXPECT_EQ(ia.currentRow(), row - 1);
    EXPECT_EQ(ia.selectedTermin(), -1);
    EXPECT_FALSE(key(Qt::Key_Up).consumed);
}

TEST_F(KeyRulesTest, EnterSelectsFirstShownThenEdits) {
    // The texts are swapped so that the first entry is the hidden one. The first Enter must then
    // pick position 1, and the second opens the editor for it.
    kal.at(a).Text = "versteckt";
    kal.at(hidden).Text = "B";
    key(Qt::Key_Return);
    EXPECT_EQ(ia.selectedTermin(), 1); // the first shown in day order
    const KeyOutcome k = key(Qt::Key_Enter);
    const auto* edit = firstEffect<E::EditEntry>(k.effects);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->index, hidden);
    EXPECT_EQ(edit->title, "Termin ändern...");
    ia.editFinished(edit->date);
    EXPECT_EQ(ia.selectedTermin(), -1);
    EXPECT_EQ(ia.currentDay()->date, dayOf(2024, 3, 3));
}

TEST_F(KeyRulesTest, CtrlEnterAndInsertAskForANewAppointment) {
    for (int k : {int(Qt::Key_Return), int(Qt::Key_Insert)}) {
        const Qt::KeyboardModifiers m = k == Qt::Key_Return ? Qt::ControlModifier : Qt::NoModifier;
        const KeyOutcome out = key(k, m);
        EXPECT_TRUE(out.consumed);
        const auto* add = firstEffect<E::NewAppointment>(out.effects);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->date, dayOf(2024, 3, 3));
    }
}

TEST_F(KeyRulesTest, Space) {
    struct Case {
        const char* name;
        bool select;      // select entry C first
        int checkables;   // how many of A, C have a done box: 0, 1 (C) or 2
        bool wantToggled; // C's box
        bool wantChanged; // C marked changed and saved
    };
    const Case cases[] = {
        {"selected with box", true, 1, true, true},
        {"selected without box still saves", true, 0, false, true},
        {"no selection, one box on the day", false, 1, true, true},
        {"no selection, two boxes", false, 2, false, false},
        {"no selection, no box", false, 0, false, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        for (int e : {a, c}) {
            kal.at(e).checked = false;
            kal.at(e).Rev = 7;
        }
        kal.at(c).checkable = cs.checkables >= 1;
        kal.at(a).checkable = cs.checkables == 2;
        // Dropping the built days also drops the selection stored in them. Otherwise the selection
        // from the case before would remain, and the two Right keys would leave the day instead of
        // reaching position 2.
        kal.clearDays();
        if (cs.select) {
            key(Qt::Key_Right);
            key(Qt::Key_Right);
            ASSERT_EQ(ia.selectedTermin(), 2);
        }
        const KeyOutcome out = key(Qt::Key_Space);
        EXPECT_TRUE(out.consumed);
        EXPECT_EQ(kal.at(c).checked, cs.wantToggled);
        EXPECT_EQ(kal.at(c).Rev == 0, cs.wantChanged);
        EXPECT_EQ(hasEffect<E::DataChanged>(out.effects), cs.wantChanged);
        EXPECT_FALSE(kal.at(a).checked);
    }
}

TEST_F(KeyRulesTest, DeleteWithoutSelectionAsksForTheFirstShownEntry) {
    kal.at(a).Text = "versteckt";
    kal.at(hidden).Text = "B";
    const KeyOutcome k = key(Qt::Key_Delete);
    const auto* ask = firstEffect<E::AskDelete>(k.effects);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->index, hidden);
    EXPECT_FALSE(ask->seriesQuestion);
    EXPECT_EQ(ask->question, "Wollen Sie den Termin \"B\" wirklich löschen?");
    // Nothing changes until the answer.
    EXPECT_EQ(kal.at(hidden).del, 0);
    const Effects fx = ia.answerDelete(DeleteAnswer::Yes);
    // Deleting sets a flag and a new stamp, and the entry keeps its place and index in the
    // calendar. It merely stops appearing in the day lists.
    EXPECT_EQ(kal.at(hidden).del, 1);
    expectChanged(hidden);
    EXPECT_LT(effectPosition<E::DataChanged>(fx), effectPosition<E::Refilled>(fx));
    // Two entries remain because the day also counts A, which the filter now hides.
    EXPECT_EQ(kal.getDay(dayOf(2024, 3, 3))->termine.size(), 2u);
    EXPECT_EQ(ia.selectedTermin(), 1); // the same position, now entry C
}

TEST_F(KeyRulesTest, DeletingTheLastEntrySelectsTheNewLast) {
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Delete);
    ia.answerDelete(DeleteAnswer::Yes);
    EXPECT_EQ(kal.at(c).del, 1);
    // Position 2 no longer exists after C is gone, so the selection falls back to the last
    // remaining position. That is counted without regard to the filter.
    EXPECT_EQ(ia.selectedTermin(), 1);
}

TEST_F(KeyRulesTest, DeleteAnsweredNoChangesNothing) {
    key(Qt::Key_Right);
    key(Qt::Key_Delete);
    ia.answerDelete(DeleteAnswer::No);
    EXPECT_EQ(kal.at(a).del, 0);
    expectUnchanged(a);
    EXPECT_EQ(ia.selectedTermin(), 0);
    // A second answer without a question does nothing.
    EXPECT_TRUE(ia.answerDelete(DeleteAnswer::Yes).empty());
    EXPECT_EQ(kal.at(a).del, 0);
}

TEST_F(KeyRulesTest, DeleteOnADayWithoutShownEntriesDoesNothing) {
    focusRow(row + 1);
    const KeyOutcome k = key(Qt::Key_Delete);
    EXPECT_TRUE(k.consumed);
    EXPECT_FALSE(hasEffect<E::AskDelete>(k.effects));
}

TEST_F(InteractionTest, DeletingASeriesOccurrenceOrTheWholeSeries) {
    struct Case {
        DeleteAnswer answer;
        const char* wantExceptions;
        int wantDel;
        bool changed;
    };
    // For one occurrence, Yes adds a minus date to the exceptions and leaves the series alive, All
    // flags the whole series as deleted, and No leaves it as it was. In the first two cases the
    // day ends up empty.
    for (const Case c : {Case{DeleteAnswer::Yes, "-2024.03.05", 0, true},
                         Case{DeleteAnswer::All, "", 1, true}, Case{DeleteAnswer::No, "", 0, false}}) {
        kal.replaceAll({});
        const int e = add(kSerie, toDouble(QDate(2024, 1, 2), 18, 0), "Chor");
        kal.at(e).STconfi = 3001;
        focusRow(rowOf(2024, 3, 5));
        ia.listKey(Qt::Key_Right, {});
        const KeyOutcome k = ia.listKey(Qt::Key_Delete, {});
        const auto* ask = firstEffect<E::AskDelete>(k.effects);
        ASSERT_NE(ask, nullptr);
        EXPECT_TRUE(ask->seriesQuestion);
        EXPECT_EQ(ask->question,
                  "Wollen Sie den Serientermin \"Chor\" an diesem einen Tag wirklich löschen (Ja)? Oder "
                  "gleich den gesamten Serientermin (Alle)?");
        ia.answerDelete(c.answer);
        EXPECT_EQ(kal.at(e).STException, c.wantExceptions);
        EXPECT_EQ(kal.at(e).del, c.wantDel);
        EXPECT_EQ(kal.at(e).Rev == 0, c.changed);
        EXPECT_EQ(kal.getDay(dayOf(2024, 3, 5))->termine.size(), c.changed ? 0u : 1u);
    }
}

TEST_F(InteractionTest, MenuDeleteOfAnEntryListTargetNeverAsksAboutOneDay) {
    const int e = add(kSerie, toDouble(QDate(2024, 1, 2), 18, 0), "Chor");
    kal.at(e).STconfi = 3001;
    focusRow(rowOf(2024, 3, 5));
    // The target is an entry index chosen from a list outside the day list, so there is no
    // particular day to ask about. The question then has date 0, and Yes deletes the whole series
    // instead of adding an exception.
    ia.setEntryMenuTarget(e);
    const Effects fx = ia.menuDelete();
    const auto* ask = firstEffect<E::AskDelete>(fx);
    ASSERT_NE(ask, nullptr);
    EXPECT_FALSE(ask->seriesQuestion);
    EXPECT_EQ(ask->date, 0);
    ia.answerDelete(DeleteAnswer::Yes);
    EXPECT_EQ(kal.at(e).del, 1);
    // Once answered, the target is cleared so that a later menu command does not act on the
    // deleted entry.
    EXPECT_EQ(ia.entryMenuTarget(), -1);
}

TEST_F(InteractionTest, MenuDeleteOfATaskListTargetLeavesTheDayListAtOnce) {
    const int e = add(kAufgabe, toDouble(QDate(2024, 3, 5)), "Steuer");
    kal.at(e).checkable = true; // due that day: shown in the day list too
    // The flag that brings the task into the day list was set after the entry was added, so the
    // days are dropped and built again with it.
    kal.clearDays();
    ASSERT_EQ(kal.getDay(dayOf(2024, 3, 5))->termine.size(), 1u);
    ia.setEntryMenuTarget(e);
    (void)ia.menuDelete();
    const Effects fx = ia.answerDelete(DeleteAnswer::Yes);
    EXPECT_EQ(kal.at(e).del, 1);
    EXPECT_NE(firstEffect<E::Refilled>(fx), nullptr);
    EXPECT_NE(firstEffect<E::Repaint>(fx), nullptr);
    EXPECT_TRUE(kal.getDay(dayOf(2024, 3, 5))->termine.empty());
}

TEST_F(KeyRulesTest, CtrlSpaceOpensTheDayNoteAndRefillsAfterwards) {
    const KeyOutcome k = key(Qt::Key_Space, Qt::ControlModifier);
    const auto* note = firstEffect<E::OpenDayNote>(k.effects);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->date, dayOf(2024, 3, 3));
    // The test adds the file as if the user had written the note while its window was open.
    // dayNoteClosed() has to be called afterwards for the day to show that it now has a note.
    kal.notes().add("2024-03-03.txt");
    EXPECT_TRUE(hasEffect<E::Refilled>(ia.dayNoteClosed()));
    EXPECT_TRUE(ia.currentDay()->notizfileavailable);
}

TEST_F(KeyRulesTest, EscapeDeselectsThenClosesTheWindow) {
    key(Qt::Key_Right);
    // The last argument tells whether the day list has the focus. Closing is just an effect for
    // the window to carry out, so the state lives on and the selection is still there for the next
    // Escape.
    KeyOutcome k = ia.mainKey(Qt::Key_Escape, {}, false);
    EXPECT_TRUE(hasEffect<E::CloseWindow>(k.effects)); // the list has no focus: the selection does not count
    k = ia.mainKey(Qt::Key_Escape, {}, true);
    EXPECT_TRUE(k.consumed);
    EXPECT_FALSE(hasEffect<E::CloseWindow>(k.effects));
    EXPECT_EQ(ia.selectedTermin(), -1);
    k = ia.mainKey(Qt::Key_Escape, {}, true);
    EXPECT_TRUE(hasEffect<E::CloseWindow>(k.effects));
}

TEST_F(KeyRulesTest, ContextMenuKeyOpensTheEntryMenuBesideTheSelectedEntry) {
    key(Qt::Key_Right);
    const KeyOutcome k = key(Qt::Key_F10, Qt::ShiftModifier);
    const auto* menu = firstEffect<E::OpenEntryMenu>(k.effects);
    ASSERT_NE(menu, nullptr);
    // Opened by key, the menu is placed relative to the entry: 45 pixels right of its edge and 90
    // below its top. The rectangle goes along in the effect, while a menu opened by mouse leaves
    // it empty.
    EXPECT_EQ(menu->x, kRight + 45);
    EXPECT_EQ(menu->y, rects.at(a).top + 90);
    // The window opens it on the entry, wherever the pointer is.
    ASSERT_TRUE(menu->entry.has_value());
    EXPECT_EQ(*menu->entry, rects.at(a));
    EXPECT_FALSE(hasEffect<E::OpenDayMenu>(k.effects));
}

TEST_F(KeyRulesTest, NewYearlyDateOnlyWithOneMarkedDay) {
    KeyOutcome k = key(Qt::Key_Insert, Qt::ControlModifier);
    const auto* cmd = firstEffect<E::RunCommand>(k.effects);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->command, Command::NewYearly);
    EXPECT_EQ(cmd->date, dayOf(2024, 3, 3));
    // The shortcut follows the item's state at the menu's last opening.
    ia.clickRow(row + 1, Qt::ShiftModifier);
    EXPECT_TRUE(hasEffect<E::RunCommand>(key(Qt::Key_Insert, Qt::ControlModifier).effects));
    // The request with two marked rows turns the item off. Clicking back to one row does not turn
    // it on again, so the shortcut stays without effect until the menu is requested once more.
    ia.contextMenuRequest();
    ia.clickRow(row, {});
    EXPECT_FALSE(hasEffect<E::RunCommand>(key(Qt::Key_Insert, Qt::ControlModifier).effects));
    ia.contextMenuRequest();
    EXPECT_TRUE(hasEffect<E::RunCommand>(key(Qt::Key_Insert, Qt::ControlModifier).effects));
}

TEST_F(KeyRulesTest, MainWindowKeysReachTheState) {
    KeyOutcome k = ia.mainKey(Qt::Key_A, Qt::ControlModifier, true);
    EXPECT_EQ(static_cast<int>(ia.markedRows().size()), ia.rowCount());
    k = ia.mainKey(Qt::Key_F5, {}, true);
    EXPECT_TRUE(k.consumed);
    // F5 goes to today, which in an unshifted range is the middle row.
    EXPECT_EQ(ia.currentRow(), ia.range().halfRange);
    k = ia.mainKey(Qt::Key_3, Qt::ControlModifier, true);
    const auto* cmd = firstEffect<E::RunCommand>(k.effects);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->command, Command::ToggleCategory);
    EXPECT_EQ(cmd->arg, 3);
    // A key can yield a command and still be reported as not consumed, so callers have to handle
    // the effects in either case.
    EXPECT_FALSE(k.consumed);
    k = ia.mainKey(Qt::Key_Q, {}, true);
    EXPECT_FALSE(k.consumed);
    EXPECT_TRUE(k.effects.empty());
}

TEST_F(InteractionTest, DatePanelStepsMonthOrYear) {
    struct Case {
        QDate from;
        int x;
        Button button;
        std::optional<QDate> want;
    };
    // x below 65 steps the month and above it the year, while 65 itself does nothing. The left
    // button goes forward and the right one back. A day that the target month lacks is cut to its
    // last day, with February taken as 28 days, so 31 January becomes 28 February even in 2024.
    const Case cases[] = {
        {QDate(2024, 1, 31), 10, Button::Left,
         QDate(2024, 2, 28)}, // February has 28 days, also in a leap year
        {QDate(2024, 3, 15), 64, Button::Right, QDate(2024, 2, 15)},
        {QDate(2024, 3, 15), 66, Button::Left, QDate(2025, 3, 15)},
        {QDate(2024, 2, 29), 80, Button::Right, QDate(2023, 2, 28)},
        {QDate(2024, 3, 15), 65, Button::Left, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " x " + std::to_string(c.x));
        DayListInteraction list(kal, DayRange::forMonths(toDouble(QDate(2024, 3, 1)), 2));
        list.showDate(dayOf(c.from.year(), c.from.month(), c.from.day()), 5);
        const Effects fx = list.datePanelPress(c.x, c.button, 1, true);
        const auto* value = firstEffect<E::RunCommand>(fx);
        ASSERT_EQ(value != nullptr, c.want.has_value());
        if (!c.want) continue;
        const int want = dayOf(c.want->year(), c.want->month(), c.want->day());
        EXPECT_EQ(value->command, Command::SetGoToDate);
        EXPECT_EQ(value->date, want);
        EXPECT_EQ(list.dateOfRow(list.currentRow()), want);
    }
    // With false as the last argument the press only brings up the calendar page. Exactly one
    // effect is expected, so no date step may come with it.
    const Effects fx = ia.datePanelPress(10, Button::Left, 1, false);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<E::ActivateCalendarPage>(fx[0]));
}

TEST_F(InteractionTest, MonthMenu) {
    clock.set(QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC));
    DayListInteraction list(kal, DayRange::forMonths(toDouble(QDate(2024, 6, 15)), 12));
    const auto items = list.monthMenuItems();
    // Twelve months around 15 June reach from 18 December 2023 to 12 December 2024. December
    // therefore appears twice, which makes 13 items, and January carries the year to mark the
    // change.
    ASSERT_EQ(items.size(), 13u);
    EXPECT_EQ(items[0].caption, "Dezember"); // 18 December 2023
    EXPECT_EQ(items[1].caption, "Januar  2024");
    EXPECT_EQ(items[1].firstDay, dayOf(2024, 1, 1));
    EXPECT_EQ(items[6].caption, "Juni");
    EXPECT_TRUE(items[6].checked);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.checked; }), 1);

    list.config().heuteYOffset = 3;
    list.chooseMonth(items[1].firstDay);
    EXPECT_EQ(list.dateOfRow(list.currentRow()), dayOf(2024, 1, 1));
    // 1 January is row 14 of this range. Offset 3 leaves two rows above it, so the top row is 12.
    EXPECT_EQ(list.topRow(), list.currentRow() - 2);
    EXPECT_EQ(list.markedRows(), std::vector<int>{list.currentRow()});
    // A first day without a row changes nothing.
    EXPECT_TRUE(list.chooseMonth(dayOf(2030, 1, 1)).empty());
}

// A busy 3 March whose row had room for two of its five appointments: the painting recorded hits for those
// and a "+N" mark for the other three.
class BusyDayTest : public InteractionTest {
protected:
    std::vector<int> entries;
    int row = -1;
    TRect mark;
    void SetUp() override {
        for (int i = 0; i < 5; ++i)
            entries.push_back(appt(QDate(2024, 3, 3), 8 + i, 0, QStringLiteral("T%1").arg(i), i));
        const int d = dayOf(2024, 3, 3);
        // appt() has recorded a hit for each of the five entries, so the map is emptied and the
        // row recorded anew with the first two only.
        hits.clear();
        hits.beginRow(d);
        for (int i = 0; i < 2; ++i) place(entries[static_cast<std::size_t>(i)], d, i);
        row = rowOf(2024, 3, 3);
        const int top = rowTop(row) + 2 + 20 * 2;
        // The mark takes the place of the third entry, 30 pixels wide at the left: x 10 to 40 and
        // y 1322 to 1340.
        mark = TRect{kLeft, top, kLeft + 30, top + 18};
        MoreHit more;
        more.day = d;
        more.rect = mark;
        // The hidden entries are passed as pointers into the calendar, taken after all five have
        // been appended.
        for (int i = 2; i < 5; ++i) more.hidden.push_back(&kal.at(entries[static_cast<std::size_t>(i)]));
        hits.addMore(more);
        focusRow(row);
    }
};

TEST_F(BusyDayTest, ArrowKeysSelectOnlyEntriesWithRoomInTheRow) {
    for (const int k : {Qt::Key_Right, Qt::Key_Down}) {
        SCOPED_TRACE(k);
        focusRow(row);
        // The first step has to be Right in both rounds, because Down without a selection is left
        // to the list.
        ia.listKey(Qt::Key_Right, {});
        EXPECT_EQ(ia.selectedTermin(), 0);
        ia.listKey(k, {});
        EXPECT_EQ(ia.selectedTermin(), 1);
        // Past the last visible entry the next day comes, not an entry behind the mark.
        ia.listKey(k, {});
        EXPECT_EQ(ia.currentRow(), row + 1);
        EXPECT_EQ(kal.getDay(dayOf(2024, 3, 3))->selectedTermin, -1);
    }
    // Enter without a selection takes the first visible entry.
    focusRow(row);
    ia.listKey(Qt::Key_Return, {});
    EXPECT_EQ(ia.selectedTermin(), 0);
}

TEST_F(BusyDayTest, ASelectionThatLostItsRoomIsNotEdited) {
    focusRow(row);
    // Position 3 has no rectangle in the row, so Enter treats it as no selection and picks the
    // first visible entry instead of opening the editor.
    ia.currentDay()->selectedTermin = 3; // selected while the row was taller
    const KeyOutcome k = ia.listKey(Qt::Key_Return, {});
    EXPECT_FALSE(hasEffect<E::EditEntry>(k.effects));
    EXPECT_EQ(ia.selectedTermin(), 0);
}

TEST_F(BusyDayTest, AClickOnTheMarkOffersTheHiddenEntries) {
    PointerEvent e;
    e.x = (mark.left + mark.right) / 2;
    e.y = (mark.top + mark.bottom) / 2;
    // The row is set by hand. The mark's centre is at y 1331, and dividing by the row height would
    // give the row below.
    e.row = row;
    e.tick = 1000;
    const Effects fx = ia.press(e);
    const auto* more = firstEffect<E::ShowHiddenEntries>(fx);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->day, dayOf(2024, 3, 3));
    EXPECT_EQ(more->x, e.x);
    EXPECT_EQ(more->y, e.y);
    EXPECT_EQ(ia.selectedTermin(), -1);
    // A click beside it offers nothing.
    e.x = mark.right + 5;
    EXPECT_FALSE(hasEffect<E::ShowHiddenEntries>(ia.press(e)));

    // The entry chosen opens in the editor.
    const Effects edit = ia.editEntry(entries[3]);
    const auto* ed = firstEffect<E::EditEntry>(edit);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(ed->index, entries[3]);
    EXPECT_EQ(ed->title, QStringLiteral("Termin ändern..."));
    // count() is one past the last index, so the call has to return no effects instead of reading
    // beyond the entries.
    EXPECT_TRUE(ia.editEntry(kal.count()).empty());
}
