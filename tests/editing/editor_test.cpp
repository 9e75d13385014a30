/*
 * Drives the appointment editor without a window: the tests fill in the form a dialog would show,
 * call the editor's steps and compare the entry, the calendar and the returned effects. An
 * existing entry goes through beginEdit, changes to form() and then finishEdit or finishInput. A
 * new one waits in pending(), outside the calendar, until finishNew or finishNewInput adds or
 * drops it. Deleting asks through TerminLoeschen and acts in answerDelete. TerminAendern and
 * runNew chain such steps in one call, with the callbacks of EditorUi in place of the windows. A
 * fixed clock makes "today" and the timestamps exact.
 */
#include "core/kalender.h"
#include "core/series.h"
#include "display/rowlayoutcache.h"
#include "editing/editor.h"
#include "support/dates.h"
#include "support/entries.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

using zf::test::at;
using zf::test::day;

// Gives every test its own clock, calendar, settings and editor, so nothing remembered by one test
// reaches the next. The clock stands at noon on 15 June 2024, which is the "today" that the
// defaults of new entries are compared with.
class Editor : public ::testing::Test {
protected:
    // The categories are set here because the key and category tests count on a box with positions
    // 0 to 6, where 0 stands for no category.
    Editor() : clock(test::noon(2024, 6, 15)), kal(clock), ed(kal, settings) {
        ed.setCategories(defaultCategories()); // six categories, seven items
    }

    // Puts an entry into the calendar and hands back a reference to it. Tests keep several of
    // these references while they add more entries, so the calendar must not move entries when it
    // grows. A confirmed edit sets Rev to 0, so a Rev that still reads 17 shows that the entry was
    // not marked as changed.
    TTermin& add(int typ, double start, const QString& text = QStringLiteral("x")) {
        TTermin& t = test::addEntry(kal, typ, start, text);
        t.Rev = 17; // as if synchronised, so that changed() shows
        t.Timestamp = 1;
        return t;
    }
    // Builds a Day so that clearing the index shows.
    void buildDay() { kal.getDay(day(2024, 6, 15)); }
    // An index in which no Day was built counts zero as well, so the result means something only
    // after buildDay().
    bool daysCleared() const { return kal.dayIndex().Count() == 0; }
    // Moves the clock on by a minute, so that a timestamp taken when an edit ends differs from one
    // taken when it began.
    void later() { clock.set(clock.nowUtc().addSecs(60)); }

    // Members are built in the order of declaration: the calendar is given the clock, and the
    // editor the calendar and the settings. Changing the order would hand a constructor something
    // not yet built.
    FixedClock clock;
    Kalender kal;
    SettingsRecord settings;
    TerminEditor ed;
};

// ------------------------------------------------------------------------------------------ keys

struct KeyCase {
    // One row: the key pressed, the box before and after it, and what the editor reports back.
    int key;
    Qt::KeyboardModifiers mods;
    // Ctrl+2 with this flag set selects no category and is not consumed, so characters typed with
    // AltGr still reach the text field.
    bool rightAlt;
    // Positions in the category box, not indexes into the category list: position 1 is the first
    // category.
    int categoryBefore, categoryAfter;
    // Independent of the result: Escape reports Cancel and plain Return reports Ok, yet neither is
    // consumed.
    bool consumed;
    EditorResult result;
};

// Joins the fixture to the table, so each row runs on a newly built editor.
class EditorKeys : public Editor, public ::testing::WithParamInterface<KeyCase> {};

// The page is set before the key is sent because Ctrl+F depends on it. On the appointment page
// that key is consumed but changes nothing in the row.
TEST_P(EditorKeys, Table) {
    const KeyCase& c = GetParam();
    ed.form().page = EditorPage::Termin;
    ed.form().category = c.categoryBefore;
    const EditorKeyOutcome out = ed.key(c.key, c.mods, c.rightAlt);
    EXPECT_EQ(ed.form().category, c.categoryAfter);
    EXPECT_EQ(out.consumed, c.consumed);
    EXPECT_EQ(out.result, c.result);
}

constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kNone = Qt::NoModifier;

// The rows press on both ends of the box. Page Down at 6 and Page Up at 0 stay put but are still
// consumed, and so is Ctrl with a digit whose item does not exist. The circumflex is listed twice
// because Qt reports it as a dead key on some keyboard layouts; both forms go back to position 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorKeys,
    ::testing::Values(KeyCase{Qt::Key_Escape, kNone, false, 2, 2, false, EditorResult::Cancel},
                      KeyCase{Qt::Key_Return, kCtrl, false, 2, 2, true, EditorResult::Ok},
                      KeyCase{Qt::Key_Enter, kCtrl, false, 2, 2, true, EditorResult::Ok},
                      KeyCase{Qt::Key_Return, kNone, false, 2, 2, false, EditorResult::Ok},
                      KeyCase{Qt::Key_1, kCtrl, false, 0, 1, true, EditorResult::None},
                      KeyCase{Qt::Key_6, kCtrl, false, 0, 6, true, EditorResult::None},
                      KeyCase{Qt::Key_7, kCtrl, false, 3, 3, true, EditorResult::None}, // no item 7
                      KeyCase{Qt::Key_0, kCtrl, false, 3, 3, true, EditorResult::None}, // no item 10
                      KeyCase{Qt::Key_AsciiCircum, kCtrl, false, 3, 0, true, EditorResult::None},
                      KeyCase{Qt::Key_Dead_Circumflex, kCtrl, false, 3, 0, true, EditorResult::None},
                      KeyCase{Qt::Key_2, kCtrl, true, 0, 0, false, EditorResult::None}, // AltGr left alone
                      KeyCase{Qt::Key_2, kNone, false, 0, 0, false, EditorResult::None},
                      KeyCase{Qt::Key_PageDown, kNone, false, 0, 1, true, EditorResult::None},
                      KeyCase{Qt::Key_PageDown, kNone, false, 6, 6, true, EditorResult::None},
                      KeyCase{Qt::Key_PageUp, kNone, false, 4, 3, true, EditorResult::None},
                      KeyCase{Qt::Key_PageUp, kNone, false, 0, 0, true, EditorResult::None},
                      KeyCase{Qt::Key_F, kCtrl, false, 1, 1, true, EditorResult::None},
                      KeyCase{Qt::Key_Space, kCtrl, false, 1, 1, true, EditorResult::None}));

// Twelve categories give positions 0 to 12, so item 10 exists here. With the fixture's six
// categories the same key leaves the box as it was, as the key table shows.
TEST_F(Editor, CtrlZeroIsCategoryTen) {
    KategorienListe many(12, Kategorie{QStringLiteral("k"), 0});
    ed.setCategories(many);
    ed.key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(ed.form().category, 10);
}

// The same key on two pages: the appointment page gets neither a focus change nor a tick, while
// the task page gets the tick and the focus on the date. The appointment page comes first, while
// a_due is still unticked.
TEST_F(Editor, CtrlFTicksTheDueDateOnTheTaskPageOnly) {
    ed.form().page = EditorPage::Termin;
    EXPECT_EQ(ed.key(Qt::Key_F, Qt::ControlModifier).focus, EditorFocus::None);
    EXPECT_FALSE(ed.form().a_due);
    ed.form().page = EditorPage::Aufgabe;
    EXPECT_EQ(ed.key(Qt::Key_F, Qt::ControlModifier).focus, EditorFocus::a_date);
    EXPECT_TRUE(ed.form().a_due);
}

// The key flips the current value instead of setting it, so two presses lead back to the start.
// The starting value is set by hand because the option can also be taken from the settings.
TEST_F(Editor, CtrlSpaceTogglesCheckable) {
    ed.form().t_checkable = false;
    ed.key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(ed.form().t_checkable);
    ed.key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(ed.form().t_checkable);
}

// ------------------------------------------------------------------------------------------ prefix
// characters

struct PrefixCase {
    // The text field that reports the change; the remaining text is read back from the same field.
    PrefixField field;
    // The whole content of the field after the keystroke, not just the character typed.
    const char16_t* typed;
    int category; // box afterwards, starting at 0
    // What the field holds afterwards; it is empty where the character was used up as a category
    // shortcut.
    const char16_t* left;
};

class EditorPrefix : public Editor, public ::testing::WithParamInterface<PrefixCase> {};

// The editor receives the full text of the field and can therefore tell a lone "§" from one behind
// other text. A lone one selects the category and is removed; otherwise both the box and the text
// stay as they were.
TEST_P(EditorPrefix, Table) {
    const PrefixCase& c = GetParam();
    ed.form().category = 0;
    ed.textChanged(c.field, QString::fromUtf16(c.typed));
    EXPECT_EQ(ed.form().category, c.category);
    // Every field other than t_text is read from mt_text, so a row for a third field would need a
    // further branch here.
    const QString& f = c.field == PrefixField::t_text ? ed.form().t_text : ed.form().mt_text;
    EXPECT_EQ(f, QString::fromUtf16(c.left));
}

// A shortcut works only when it is the entire text: "§" gives category 1 and an empty field, while
// "a§" and "§a" leave category 0 and keep their text. A "#" is no shortcut at all.
INSTANTIATE_TEST_SUITE_P(Cases, EditorPrefix,
                         ::testing::Values(PrefixCase{PrefixField::t_text, u"§", 1, u""},
                                           PrefixCase{PrefixField::t_text, u"$", 2, u""},
                                           PrefixCase{PrefixField::t_text, u"%", 3, u""},
                                           PrefixCase{PrefixField::t_text, u"&", 4, u""},
                                           PrefixCase{PrefixField::mt_text, u"$", 2, u""},
                                           PrefixCase{PrefixField::t_text, u"a§", 0, u"a§"}, // in the middle
                                           PrefixCase{PrefixField::t_text, u"§a", 0, u"§a"},
                                           PrefixCase{PrefixField::t_text, u"a", 0, u"a"},
                                           PrefixCase{PrefixField::mt_text, u"#", 0, u"#"}));

// ------------------------------------------------------------------------------------------ edit per kind

TEST_F(Editor, AppointmentChangingOnlyTheDateKeepsTheTime) {
    // DatumZeit is a day number with the time as its fraction, so 9:00 is 0.375. The form holds
    // day and time apart; only the day is replaced below, and finishEdit joins 12 June with the
    // unchanged 0.375.
    TTermin& e = add(kNormal, at(2024, 6, 10, 9, 0), QStringLiteral("Arzt"));
    const EditRequest r = ed.beginEdit(e, QStringLiteral("Termin bearbeiten..."));
    EXPECT_EQ(r.show, EditRequest::Show::Dialog);
    EXPECT_TRUE(r.moveStateOff);
    EXPECT_EQ(ed.form().page, EditorPage::Termin);
    EXPECT_EQ(ed.form().T_date, day(2024, 6, 10));
    EXPECT_EQ(ed.show(), EditorFocus::t_text);
    ed.form().T_date = day(2024, 6, 12);
    // Built after beginEdit, so that the empty index seen at the end is the work of finishEdit.
    buildDay();
    later();
    const EditEffects ef = ed.finishEdit(e, true);
    EXPECT_DOUBLE_EQ(e.DatumZeit, at(2024, 6, 12, 9, 0));
    EXPECT_EQ(e.Rev, 0);
    EXPECT_DOUBLE_EQ(e.Timestamp, clock.nowUtcDouble());
    // The editor reports what has to be refreshed as flags and leaves the refreshing to its
    // caller. The appointment sets all of these at once, whereas other kinds leave some out, such
    // as refill for a yearly date.
    EXPECT_TRUE(ef.confirmed && ef.dataChanged && ef.refill && ef.repaint && ef.alarmRefresh &&
                ef.clearSelectedEntry);
    EXPECT_TRUE(daysCleared());
}

// The entry starts at midnight and its date is not touched, so the expected 14:30 on the same day
// comes from the time field alone. Checked and checkable are written separately.
TEST_F(Editor, AppointmentTakesEveryField) {
    TTermin& e = add(kNormal, day(2024, 6, 10), QStringLiteral("alt"));
    ed.beginEdit(e, QStringLiteral("T"));
    EXPECT_EQ(ed.form().caption, QStringLiteral("T"));
    ed.form().t_text = QStringLiteral("neu");
    ed.form().t_time.setTime(14, 30);
    ed.form().t_checkable = true;
    ed.form().t_checked = true;
    ed.form().link = QStringLiteral("/tmp/a.pdf");
    ed.form().category = 3;
    ed.finishEdit(e, true);
    EXPECT_EQ(e.Text, QStringLiteral("neu"));
    EXPECT_DOUBLE_EQ(e.DatumZeit, at(2024, 6, 10, 14, 30));
    EXPECT_TRUE(e.checkable);
    EXPECT_TRUE(e.checked);
    EXPECT_EQ(e.Links, QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(e.k, 3);
}

// The entry has a time of 9:00 but no text. The missing text alone sends the focus to the time
// field, and the field then reads midnight instead of 9:00.
TEST_F(Editor, EmptyAppointmentOpensInTheTimeFieldAtMidnight) {
    TTermin& e = add(kNormal, at(2024, 6, 10, 9, 0), QString());
    ed.beginEdit(e, QStringLiteral("T"));
    EXPECT_EQ(ed.show(), EditorFocus::t_time);
    EXPECT_EQ(ed.form().t_time.fraction(), 0.0);
}

// Cancelling an appointment leaves text, Rev and the built days alone. A cancelled yearly date
// behaves differently and still clears the days.
TEST_F(Editor, CancelledAppointmentChangesNothingAndKeepsTheDays) {
    TTermin& e = add(kNormal, at(2024, 6, 10, 9, 0), QStringLiteral("Arzt"));
    ed.beginEdit(e, QStringLiteral("T"));
    ed.form().t_text = QStringLiteral("anders");
    buildDay();
    const EditEffects ef = ed.finishEdit(e, false);
    EXPECT_FALSE(ef.confirmed || ef.dataChanged || ef.refill);
    EXPECT_EQ(e.Text, QStringLiteral("Arzt"));
    EXPECT_EQ(e.Rev, 17);
    EXPECT_FALSE(daysCleared());
}

// The box ends at position 6, so a category of 9 has no item and the box keeps what it last
// showed. Entry a is loaded first to make that a known 5. Confirming entry b then writes the 5
// into it, although its category was never touched in the form.
TEST_F(Editor, CategoryPastTheBoxKeepsTheLastItem) {
    TTermin& a = add(kNormal, day(2024, 6, 10));
    a.k = 5;
    ed.beginEdit(a, QStringLiteral("T"));
    ASSERT_EQ(ed.form().category, 5);
    TTermin& b = add(kNormal, day(2024, 6, 11));
    b.k = 9; // categories were removed
    ed.beginEdit(b, QStringLiteral("T"));
    EXPECT_EQ(ed.form().category, 5);
    ed.finishEdit(b, true);
    EXPECT_EQ(b.k, 5);
}

// The link in the form is changed but does not reach the entry: after OK, Links still reads "alt",
// while date, text and category are taken over. The days are cleared, yet no refill is asked for.
TEST_F(Editor, YearlyDateDoesNotWriteTheLink) {
    TTermin& e = add(kJaehrlich, day(1950, 5, 3), QStringLiteral("Anna [1950]"));
    e.Links = QStringLiteral("alt");
    ed.beginEdit(e, QStringLiteral("T"));
    EXPECT_EQ(ed.form().page, EditorPage::Jaehrlich);
    EXPECT_EQ(ed.form().heading(), QStringLiteral("Jährlicher Termin"));
    EXPECT_EQ(ed.show(), EditorFocus::textinput);
    ed.form().link = QStringLiteral("neu");
    // The half day checks that only whole days are stored: the entry ends up at exactly 4 May
    // 1950.
    ed.form().dateinput = day(1950, 5, 4) + 0.5;
    ed.form().textinput = QStringLiteral("Anna B. [1950]");
    ed.form().category = 2;
    buildDay();
    const EditEffects ef = ed.finishEdit(e, true);
    EXPECT_EQ(e.DatumZeit, day(1950, 5, 4));
    EXPECT_EQ(e.Text, QStringLiteral("Anna B. [1950]"));
    EXPECT_EQ(e.k, 2);
    EXPECT_EQ(e.Links, QStringLiteral("alt"));
    EXPECT_TRUE(ef.dataChanged);
    EXPECT_FALSE(ef.refill);
    EXPECT_TRUE(daysCleared());
}

// The days are built after beginEdit, so it is finishEdit that clears them even on cancel. Rev
// stays 17 because the entry itself has not changed.
TEST_F(Editor, CancelledYearlyEditStillClearsTheDays) {
    TTermin& e = add(kJaehrlich, day(1950, 5, 3));
    ed.beginEdit(e, QStringLiteral("T"));
    buildDay();
    ed.finishEdit(e, false);
    EXPECT_TRUE(daysCleared());
    EXPECT_EQ(e.Rev, 17);
}

// The start date wins: with 20 June as start and 18 June as end, the end is raised to 20 June and
// the span lasts one day.
TEST_F(Editor, SpanEndBeforeStartBecomesOneDay) {
    TTermin& e = add(kMehrtaegig, day(2024, 6, 10));
    e.DatumZeitEnde = day(2024, 6, 12);
    const EditRequest r = ed.beginEdit(e, QStringLiteral("T"));
    EXPECT_TRUE(r.colourChooser);
    EXPECT_EQ(ed.form().heading(), QStringLiteral("Mehrtägiger Termin"));
    ed.form().mt_startdate = day(2024, 6, 20);
    ed.form().mt_enddate = day(2024, 6, 18);
    ed.finishEdit(e, true);
    EXPECT_EQ(e.DatumZeit, day(2024, 6, 20));
    EXPECT_EQ(e.DatumZeitEnde, day(2024, 6, 20));
}

// The colour is written into the entry as soon as it is chosen, before the dialog ends, and
// cancelling does not take it back. Text and end date live only in the form until OK, so they are
// dropped. Rev stays 17 and the built days remain, even though the colour is new.
TEST_F(Editor, CancelledSpanKeepsOnlyTheNewColour) {
    TTermin& e = add(kTagesfarbe, day(2024, 6, 10), QStringLiteral("Urlaub"));
    e.DatumZeitEnde = day(2024, 6, 14);
    e.TFcolor = 0x00FF00;
    const EditRequest r = ed.beginEdit(e, QStringLiteral("T"));
    EXPECT_EQ(r.colour, 0x00FF00);
    EXPECT_EQ(ed.form().heading(), QStringLiteral("Tagesfarbe"));
    ed.colourChosen(e, 0x0000FF);
    ed.form().mt_text = QStringLiteral("anders");
    ed.form().mt_enddate = day(2024, 6, 20);
    buildDay();
    ed.finishEdit(e, false);
    EXPECT_EQ(e.TFcolor, 0x0000FF);
    EXPECT_EQ(e.Text, QStringLiteral("Urlaub"));
    EXPECT_EQ(e.DatumZeitEnde, day(2024, 6, 14));
    EXPECT_EQ(e.Rev, 17);
    EXPECT_FALSE(daysCleared());
}

TEST_F(Editor, TaskListBoxHoldsDistinctListsOfLiveTasks) {
    // The box collects the list names of tasks only, each once and in the order Einkauf, Filme.
    // The empty name, the deleted task's "Alt" and the appointment's "Kein" must not turn up in
    // it.
    add(kAufgabe, 0).Liste = QStringLiteral("Einkauf");
    add(kAufgabe, 0).Liste = QStringLiteral("Filme");
    add(kAufgabe, 0).Liste = QStringLiteral("Einkauf");
    add(kAufgabe, 0); // no list
    TTermin& gone = add(kAufgabe, 0);
    gone.Liste = QStringLiteral("Alt");
    gone.del = 1;
    add(kNormal, 0).Liste = QStringLiteral("Kein");
    TTermin& e = add(kAufgabe, day(2024, 6, 20), QStringLiteral("Milch"));
    e.Liste = QStringLiteral("Filme");
    e.checked = true;
    ed.beginEdit(e, QStringLiteral("Aufgabe ändern..."));
    EXPECT_EQ(ed.form().CBListeItems, (QStringList{QStringLiteral("Einkauf"), QStringLiteral("Filme")}));
    EXPECT_EQ(ed.form().CBListeText, QStringLiteral("Filme"));
    // For a task the checkable flag records whether it has a due date. The entry has a date but
    // the flag is off, so the tick is missing; setting the tick below turns the flag on.
    EXPECT_FALSE(ed.form().a_due);
    EXPECT_TRUE(ed.form().a_checked);
    EXPECT_EQ(ed.show(), EditorFocus::a_text);
    ed.form().CBListeText = QStringLiteral("Einkauf");
    ed.form().a_due = true;
    ed.form().a_checked = false;
    ed.form().a_date = day(2024, 6, 21);
    const EditEffects ef = ed.finishEdit(e, true);
    EXPECT_EQ(e.Liste, QStringLiteral("Einkauf"));
    EXPECT_TRUE(e.checkable);
    EXPECT_FALSE(e.checked);
    EXPECT_EQ(e.DatumZeit, day(2024, 6, 21));
    EXPECT_TRUE(ef.taskListsRefresh && ef.alarmRefresh && ef.dataChanged);
}

TEST_F(Editor, HolidayAndUnknownKindsUseTheInputWindow) {
    // 7 is a kind without a dialog page and must take the same route as a holiday. The cast gives
    // both list elements the type int, which the braced list needs.
    for (int typ : {int(kFeiertag), 7}) {
        TTermin& e = add(typ, day(2024, 6, 10), QStringLiteral("Fest"));
        const EditRequest r = ed.beginEdit(e, QStringLiteral("T"));
        EXPECT_EQ(r.show, EditRequest::Show::InputBox);
        EXPECT_EQ(r.inputCaption, QStringLiteral("Termin ändern"));
        EXPECT_EQ(r.inputPrompt, QStringLiteral("Termin:"));
        EXPECT_EQ(r.inputValue, QStringLiteral("Fest"));
        // The refused input comes first, while the text is still "Fest"; the confirmed one then
        // replaces it and sets Rev to 0.
        ed.finishInput(e, false, QStringLiteral("nein"));
        EXPECT_EQ(e.Text, QStringLiteral("Fest"));
        const EditEffects ef = ed.finishInput(e, true, QStringLiteral("Stadtfest"));
        EXPECT_EQ(e.Text, QStringLiteral("Stadtfest"));
        EXPECT_EQ(e.Rev, 0);
        EXPECT_TRUE(ef.dataChanged && ef.alarmRefresh);
    }
}

TEST_F(Editor, SeriesEditLoadsTheRuleAndWritesItBack) {
    TTermin& e = add(kSerie, at(2024, 1, 1, 18, 30), QStringLiteral("Sport"));
    // Code 1 with number 2 means every two weeks, so the form must show 2 and the unit at position
    // 1. Replacing the number by 3 gives "alle 3 Wochen" once written back.
    e.STconfi = 1;
    e.STconfiNumber = 2;
    e.k = 4;
    // Series controls outlive a single use, so loading has to overwrite the ones that belong to
    // the entry's rule.
    ed.form().st.alleTageZahl = 77; // leftovers of an earlier use
    const EditRequest r = ed.beginEdit(e, QStringLiteral("Serientermin ändern..."));
    EXPECT_EQ(r.show, EditRequest::Show::Dialog);
    EXPECT_EQ(ed.form().page, EditorPage::Serie);
    EXPECT_EQ(ed.show(), EditorFocus::st_STermin);
    EXPECT_EQ(ed.form().st.alleTageZahl, 2);
    EXPECT_EQ(ed.form().st.tageWochen, 1);
    EXPECT_EQ(ed.form().category, 4);
    ed.form().st.alleTageZahl = 3;
    const EditEffects ef = ed.finishEdit(e, true);
    EXPECT_EQ(STregeltext(e), QStringLiteral("alle 3 Wochen"));
    EXPECT_DOUBLE_EQ(e.DatumZeit, at(2024, 1, 1, 18, 30));
    EXPECT_TRUE(ef.dataChanged && ef.repaint && ef.alarmRefresh);
    EXPECT_FALSE(ef.refill);
}

TEST_F(Editor, OneLineFieldsDropPastedLineEnds) {
    TTermin& e = add(kSerie, at(2024, 1, 1, 18, 30), QStringLiteral("Sport"));
    (void)ed.beginEdit(e, QStringLiteral("Serientermin ändern..."));
    // Line ends are removed without a blank in their place, so the two exceptions end up directly
    // next to each other. They must still be read as two: the one with minus takes 8 January out,
    // the one with plus adds 9 January.
    ed.form().st.exception = QStringLiteral("-2024.01.08\r\n+2024.01.09\n");
    ed.form().link = QStringLiteral("/home/a/Plan\r\n.pdf");
    (void)ed.finishEdit(e, true);
    EXPECT_EQ(e.STException, QStringLiteral("-2024.01.08+2024.01.09"));
    EXPECT_EQ(e.Links, QStringLiteral("/home/a/Plan.pdf"));
    EXPECT_FALSE(occursOn(e, day(2024, 1, 8)));
    EXPECT_TRUE(occursOn(e, day(2024, 1, 9)));
}

// ------------------------------------------------------------------------------------------ series controls

struct RuleCase {
    // The thousands of the code pick the family: 0 for an interval, 1 for the n-th day, 2 for the
    // n-th last, 3 for a fixed weekday or group. In families 1 and 2 the hundreds give the weekday
    // and the last two digits the month, with 0 for any day or any month. So 1712 with number 4 is
    // weekday 7 in month 12: "am 4. Sonntag im Dezember".
    int code, number;
    const char16_t* text;
};

class SeriesRoundTrip : public Editor, public ::testing::WithParamInterface<RuleCase> {};

// beginEdit carries the entry into the form and setSTTermin writes the form into an emptied copy.
// A field that survives must therefore have passed through the form in both directions.
TEST_P(SeriesRoundTrip, LoadThenSetGivesTheSameEntry) {
    const RuleCase& c = GetParam();
    TTermin e = kal.newTermin();
    e.Typ = kSerie;
    e.STconfi = c.code;
    e.STconfiNumber = c.number;
    e.DatumZeit = at(2024, 3, 5, 7, 45);
    e.DatumZeitEnde = day(2024, 12, 31);
    e.checkable = true;
    e.Text = QStringLiteral("Probe");
    e.STException = QStringLiteral("-2024.03.12+2024.03.13");
    e.Links = QStringLiteral("https://example.org");
    e.k = 2;
    ed.beginEdit(e, QStringLiteral("T"));

    // Only the fields under test are blanked; the rest of the copy, including its kind, stays as
    // in the original.
    TTermin back = e;
    back.STconfi = back.STconfiNumber = back.k = 0;
    back.Text.clear();
    back.STException.clear();
    back.Links.clear();
    back.checkable = false;
    back.DatumZeit = back.DatumZeitEnde = 0;
    // For codes from 3000 on, setSTTermin does not write the number. The copy gets it beforehand,
    // or the row with 9 would compare 9 with the blanked 0.
    if (c.code / 1000 == 3) back.STconfiNumber = c.number; // that family leaves the number alone
    ed.setSTTermin(back);
    EXPECT_EQ(back.STconfi, c.code);
    EXPECT_EQ(back.STconfiNumber, c.number);
    EXPECT_DOUBLE_EQ(back.DatumZeit, e.DatumZeit);
    EXPECT_EQ(back.DatumZeitEnde, e.DatumZeitEnde);
    EXPECT_TRUE(back.checkable);
    EXPECT_EQ(back.Text, e.Text);
    EXPECT_EQ(back.STException, e.STException);
    EXPECT_EQ(back.Links, e.Links);
    EXPECT_EQ(back.k, 2);
    EXPECT_EQ(STregeltext(back), QString::fromUtf16(c.text));
}

// The rows cover all four families, with and without a fixed month. The 9 in the row for code 3000
// must not show up in its text, since "jeden Montag" has no count.
INSTANTIATE_TEST_SUITE_P(Families, SeriesRoundTrip,
                         ::testing::Values(RuleCase{0, 5, u"alle 5 Tage"}, RuleCase{1, 2, u"alle 2 Wochen"},
                                           RuleCase{2, 12, u"alle 12 Monate"},
                                           RuleCase{1000, 15, u"am 15. Tag im Monat"},
                                           RuleCase{1100, 3, u"am 3. Montag im Monat"},
                                           RuleCase{1012, 24, u"am 24. Tag im Dezember"},
                                           RuleCase{1712, 4, u"am 4. Sonntag im Dezember"},
                                           RuleCase{2002, 1, u"am 1. letzten Tag im Februar"},
                                           RuleCase{2500, 1, u"am 1. letzten Freitag im Monat"},
                                           RuleCase{2700, 2, u"am 2. letzten Sonntag im Monat"},
                                           RuleCase{3000, 9, u"jeden Montag"},
                                           RuleCase{3007, 0, u"jeden Werktag: Mo-Fr"},
                                           RuleCase{3008, 1, u"jeden Wochenende: Sa+So"}));

TEST_F(Editor, SeriesWordsMatchTheComboBoxes) {
    // The rule text is built from the same words the boxes offer.
    for (int w = 0; w < wochentagItems().size(); ++w)
        for (int m = 0; m < imMonateItems().size(); ++m) {
            // The position in each box is the digit group in the stored code. With w = 1 and m = 0
            // the code is 1100, which reads "am 2. Montag im Monat". Moving an item within a box
            // would therefore change the meaning of codes already stored.
            EXPECT_EQ(STregeltext(1000 + w * 100 + m, 2),
                      QStringLiteral("am 2. ") + wochentagItems()[w] + u' ' + imMonateItems()[m]);
            EXPECT_EQ(STregeltext(2000 + w * 100 + m, 1),
                      QStringLiteral("am 1. letzten ") + wochentagItems()[w] + u' ' + imMonateItems()[m]);
        }
    // Below 1000 the code is simply the position in the unit box.
    for (int l = 0; l < tageWochenItems().size(); ++l)
        EXPECT_EQ(STregeltext(l, 4), QStringLiteral("alle 4 ") + tageWochenItems()[l]);
    // The number plays no part in this family, so 0 is passed.
    for (int l = 0; l < everyWochentagItems().size(); ++l)
        EXPECT_EQ(STregeltext(3000 + l, 0), QStringLiteral("jeden ") + everyWochentagItems()[l]);
}

// Code 1203 splits into family 1, weekday 2 and month 3, and only the controls of that family are
// set. The values 5 and 8 given to the other families first must still be there afterwards.
TEST_F(Editor, SeriesLoadLeavesTheOtherFamiliesAlone) {
    ed.form().st.amLetztenTag = 5;
    ed.form().st.everyWochentag = 8;
    TTermin e = kal.newTermin();
    e.Typ = kSerie;
    e.STconfi = 1203;
    e.STconfiNumber = 2;
    ed.loadSTTermin(e);
    EXPECT_EQ(ed.form().st.choice, 1);
    EXPECT_EQ(ed.form().st.jederWochentag, 2);
    EXPECT_EQ(ed.form().st.imMonate, 3);
    EXPECT_EQ(ed.form().st.amLetztenTag, 5);
    EXPECT_EQ(ed.form().st.everyWochentag, 8);
}

TEST_F(Editor, SeriesDefaults) {
    // A reference into the form, so the checks below see what the reset writes there. Every
    // control first gets a value other than its default, otherwise a control the reset skips would
    // go unnoticed.
    SeriesControls& s = ed.form().st;
    s.choice = 2;
    s.alleTageZahl = s.jederAnz = s.amLetztenZahl = 9;
    s.tageWochen = 2;
    s.jederWochentag = 4;
    s.imMonate = 7;
    s.amLetztenTag = 3;
    s.amLetztenIm = 6;
    s.everyWochentag = 5;
    s.zeit = 0.5;
    s.mitEnde = true;
    s.sTermin = QStringLiteral("a");
    s.exception = QStringLiteral("-2024.01.01");
    ed.form().page = EditorPage::Termin;

    // The given day becomes the start date, while the end date is today's date from the clock and
    // not the day passed in. The page also switches to the series page.
    ed.resetSeriesControls(day(2024, 3, 1));
    EXPECT_EQ(ed.form().page, EditorPage::Serie);
    EXPECT_EQ(s.choice, 0);
    EXPECT_EQ(s.alleTageZahl, 1);
    EXPECT_EQ(s.jederAnz, 1);
    EXPECT_EQ(s.amLetztenZahl, 1);
    EXPECT_EQ(s.tageWochen, 0);
    EXPECT_EQ(s.jederWochentag, 0);
    EXPECT_EQ(s.imMonate, 0);
    EXPECT_EQ(s.startdate, day(2024, 3, 1));
    EXPECT_EQ(s.enddate, day(2024, 6, 15));
    EXPECT_FALSE(s.mitEnde);
    EXPECT_TRUE(s.sTermin.isEmpty());
    EXPECT_TRUE(s.exception.isEmpty());
    // These keep their last values.
    EXPECT_EQ(s.zeit, 0.5);
    EXPECT_EQ(s.amLetztenTag, 3);
    EXPECT_EQ(s.amLetztenIm, 6);
    EXPECT_EQ(s.everyWochentag, 5);

    // Without a day the start date falls back to today.
    ed.resetSeriesControls(std::nullopt);
    EXPECT_EQ(s.startdate, day(2024, 6, 15));
}

// The upper limit depends on the second argument: 100000 is refused with 0 but accepted with 2,
// while 99999 passes with 1. Zero, negative numbers, fractions and words are refused.
TEST(SeriesNumbers, Ranges) {
    EXPECT_EQ(acceptSeriesNumber(QStringLiteral("1"), 0), 1);
    EXPECT_EQ(acceptSeriesNumber(QStringLiteral("99999"), 1), 99999);
    EXPECT_FALSE(acceptSeriesNumber(QStringLiteral("100000"), 0));
    EXPECT_EQ(acceptSeriesNumber(QStringLiteral("100000"), 2), 100000);
    EXPECT_FALSE(acceptSeriesNumber(QStringLiteral("0"), 2));
    EXPECT_FALSE(acceptSeriesNumber(QStringLiteral("-3"), 0));
    EXPECT_FALSE(acceptSeriesNumber(QStringLiteral("2.5"), 0));
    EXPECT_FALSE(acceptSeriesNumber(QStringLiteral("zwei"), 0));
}

// ------------------------------------------------------------------------------------------ delete

TEST_F(Editor, DeleteOneOccurrenceOfASeries) {
    // A weekly series from Tuesday 5 March, so 12 and 19 March are both occurrences. Deleting the
    // one on the 12th must leave the 19th in place.
    TTermin& s = add(kSerie, day(2024, 3, 5), QStringLiteral("Chor"));
    s.STconfi = 1;
    s.STconfiNumber = 1;
    s.STException = QStringLiteral("+2024.03.06");
    // Asking changes nothing in the entry; the deletion happens only in answerDelete.
    const DeleteQuestion q = ed.TerminLoeschen(s, day(2024, 3, 12));
    EXPECT_EQ(q.buttons, DeleteButtons::JaAbbrechenAlle);
    EXPECT_EQ(q.text,
              QStringLiteral("Wollen Sie den Serientermin \"Chor\" an diesem einen Tag wirklich löschen "
                             "(Ja)? Oder gleich den gesamten Serientermin (Alle)?"));
    buildDay();
    // The day may carry a time: the 0.75 is dropped and the exception names 12 March. It is
    // appended behind the existing one, so the earlier exception survives, and del stays 0 because
    // the series lives on.
    const EditEffects ef = ed.answerDelete(s, day(2024, 3, 12) + 0.75, DeleteChoice::Ja);
    EXPECT_EQ(s.STException, QStringLiteral("+2024.03.06-2024.03.12"));
    EXPECT_EQ(s.del, 0);
    EXPECT_EQ(s.Rev, 0);
    EXPECT_TRUE(ef.dataChanged && ef.taskListsRefresh);
    EXPECT_TRUE(daysCleared());
    EXPECT_FALSE(occursOn(s, day(2024, 3, 12)));
    EXPECT_TRUE(occursOn(s, day(2024, 3, 19)));
}

// Alle marks the series itself as deleted and writes no exception, although a day was passed. Rev
// goes to 0 as with any other change.
TEST_F(Editor, DeleteWholeSeriesWithAlle) {
    TTermin& s = add(kSerie, day(2024, 3, 5), QStringLiteral("Chor"));
    const EditEffects ef = ed.answerDelete(s, day(2024, 3, 12), DeleteChoice::Alle);
    EXPECT_EQ(s.del, 1);
    EXPECT_TRUE(s.STException.isEmpty());
    EXPECT_EQ(s.Rev, 0);
    EXPECT_TRUE(ef.dataChanged);
}

// Abbrechen leaves everything as it was: the entry is neither deleted nor marked as changed, and
// the built days stay.
TEST_F(Editor, CancelledSeriesDeleteDoesNothing) {
    TTermin& s = add(kSerie, day(2024, 3, 5), QStringLiteral("Chor"));
    buildDay();
    const EditEffects ef = ed.answerDelete(s, day(2024, 3, 12), DeleteChoice::Abbrechen);
    EXPECT_EQ(s.del, 0);
    EXPECT_EQ(s.Rev, 17);
    EXPECT_FALSE(ef.dataChanged);
    EXPECT_FALSE(daysCleared());
}

// The meaning of Ja depends on the day. With a day it removes one occurrence; without one there is
// no single occurrence to remove, so the question offers only Ja and Nein, and Ja deletes the
// whole series.
TEST_F(Editor, SeriesWithoutDateGetsThePlainQuestion) {
    TTermin& s = add(kSerie, day(2024, 3, 5), QStringLiteral("Chor"));
    const DeleteQuestion q = ed.TerminLoeschen(s, std::nullopt);
    EXPECT_EQ(q.buttons, DeleteButtons::JaNein);
    EXPECT_EQ(q.text, QStringLiteral("Wollen Sie den Termin \"Chor\" wirklich löschen?"));
    ed.answerDelete(s, std::nullopt, DeleteChoice::Ja);
    EXPECT_EQ(s.del, 1);
    EXPECT_TRUE(s.STException.isEmpty());
}

TEST_F(Editor, PlainDeleteAnsweredEachWay) {
    // A day is passed here too, but for an entry that is no series it makes no difference to the
    // question or to the deletion.
    TTermin& e = add(kNormal, day(2024, 6, 15), QStringLiteral("Arzt"));
    const DeleteQuestion q = ed.TerminLoeschen(e, day(2024, 6, 15));
    EXPECT_EQ(q.buttons, DeleteButtons::JaNein);
    EXPECT_EQ(q.text, QStringLiteral("Wollen Sie den Termin \"Arzt\" wirklich löschen?"));
    // Nein is tried first, while Rev is still 17, so that a change made by asking or refusing
    // would show.
    EXPECT_FALSE(ed.answerDelete(e, day(2024, 6, 15), DeleteChoice::Nein).dataChanged);
    EXPECT_EQ(e.del, 0);
    EXPECT_EQ(e.Rev, 17);
    const int before = kal.count();
    const EditEffects ef = ed.answerDelete(e, day(2024, 6, 15), DeleteChoice::Ja);
    EXPECT_EQ(e.del, 1);
    EXPECT_EQ(e.Rev, 0);
    EXPECT_EQ(kal.count(), before); // kept as a tombstone
    EXPECT_TRUE(ef.dataChanged && ef.taskListsRefresh);
    EXPECT_FALSE(ef.emptyTaskLists);
}

// Only the kind of entry differs from the plain delete, which leaves this flag off.
TEST_F(Editor, DeletingATaskEmptiesTheTaskLists) {
    TTermin& t = add(kAufgabe, 0, QStringLiteral("Milch"));
    EXPECT_TRUE(ed.answerDelete(t, std::nullopt, DeleteChoice::Ja).emptyTaskLists);
}

TEST_F(Editor, DeletingASpanResetsTheStacking) {
    // The cache belongs to the calendar, so the editor and this test work on the same figures. A
    // value of -1 means that no level is stored. Deleting a span discards the figures of the
    // remaining spans and day colours, because they may move up into the freed place.
    RowLayoutCache& figures = RowLayoutCache::of(kal);
    TTermin& other = add(kMehrtaegig, day(2024, 6, 15));
    TTermin& colour = add(kTagesfarbe, day(2024, 6, 15));
    figures.setBarLevel(other, 2);
    figures.setStripeDepth(colour, 3);
    TTermin& span = add(kMehrtaegig, day(2024, 6, 15));
    ed.answerDelete(span, std::nullopt, DeleteChoice::Ja);
    EXPECT_EQ(figures.barLevel(other), -1);
    EXPECT_EQ(figures.stripeDepth(colour), -1);

    // Set once more because the deletion above has emptied it; only a stored 2 can show that
    // deleting a plain appointment leaves the stacking alone.
    figures.setBarLevel(other, 2);
    TTermin& plain = add(kNormal, day(2024, 6, 15));
    ed.answerDelete(plain, std::nullopt, DeleteChoice::Ja);
    EXPECT_EQ(figures.barLevel(other), 2);
}

// ------------------------------------------------------------------------------------------ new entries

TEST_F(Editor, NewAppointmentDefaults) {
    // The default category for new entries comes from the settings and must reach both the waiting
    // entry and the box in the form.
    settings.Form3.LBKat_Tag = 3;
    const double today = day(2024, 6, 15);
    // The 0.6 is a time of day and is dropped: the new entry starts at midnight of that day.
    const EditRequest r = ed.newAppointment(today + 0.6, {});
    EXPECT_EQ(r.show, EditRequest::Show::Dialog);
    EXPECT_EQ(ed.form().caption, QStringLiteral("Neuen Termin anlegen..."));
    EXPECT_EQ(ed.form().page, EditorPage::Termin);
    const TTermin* p = ed.pending();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Typ, kNormal);
    EXPECT_EQ(p->DatumZeit, today);
    EXPECT_EQ(p->k, 3);
    EXPECT_FALSE(p->checkable);
    EXPECT_EQ(p->TUID.size(), 8);
    EXPECT_EQ(p->Rev, 0);
    EXPECT_DOUBLE_EQ(p->Timestamp, clock.nowUtcDouble());
    EXPECT_EQ(ed.form().category, 3);
    EXPECT_FALSE(ed.form().t_checkable);
    EXPECT_EQ(ed.show(), EditorFocus::t_time);
    // The entry exists only in pending() until finishNew takes it over.
    EXPECT_EQ(kal.count(), 0);
}

TEST_F(Editor, RememberedCheckboxOption) {
    ed.newAppointment(day(2024, 6, 15), {});
    ed.form().t_checkable = true;
    // closed() stores the tick on its own, before the outcome is known. The option is therefore
    // remembered even though this appointment is cancelled right after.
    ed.closed();
    EXPECT_EQ(settings.TerminForm.t_checkable_Tag, 1);
    ed.finishNew(false);

    ed.newAppointment(day(2024, 6, 16), {});
    EXPECT_TRUE(ed.pending()->checkable);
    EXPECT_TRUE(ed.form().t_checkable);
    ed.form().t_checkable = false;
    ed.closed();
    EXPECT_EQ(settings.TerminForm.t_checkable_Tag, 0);
}

TEST_F(Editor, NewAppointmentTypedQuickly) {
    const double today = day(2024, 6, 15);
    ed.newAppointment(today, {});
    ASSERT_EQ(ed.show(), EditorFocus::t_time);
    // The digits fill the time as 14:30. The first letter does not fit a time, so it goes to the
    // text field, where the rest of the word is added to it.
    for (QChar ch : QStringLiteral("1430Z")) ed.timeFieldTyped(ch);
    ed.form().t_text += QStringLiteral("ahnarzt");
    const EditEffects ef = ed.finishNew(true);
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(kal.count(), 1);
    // The effect points at the entry inside the calendar, not at the waiting one, which is gone by
    // then.
    EXPECT_EQ(ef.added, &kal.at(0));
    EXPECT_DOUBLE_EQ(kal.at(0).DatumZeit, at(2024, 6, 15, 14, 30));
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("Zahnarzt"));
    EXPECT_TRUE(ef.refill && ef.taskListsRefresh && ef.dataChanged && ef.retakeCurrentDay);
    EXPECT_EQ(ed.pending(), nullptr);
}

// Two ways to drop the entry: OK with an empty text, and cancelling with a text. Neither may leave
// anything in the calendar.
TEST_F(Editor, NewAppointmentDiscardedWithoutTextOrOnCancel) {
    ed.newAppointment(day(2024, 6, 15), {});
    ed.form().t_text.clear();
    EXPECT_EQ(ed.finishNew(true).added, nullptr);
    ed.newAppointment(day(2024, 6, 15), {});
    ed.form().t_text = QStringLiteral("x");
    const EditEffects ef = ed.finishNew(false);
    EXPECT_EQ(ef.added, nullptr);
    EXPECT_FALSE(ef.dataChanged);
    EXPECT_EQ(kal.count(), 0);
}

// Marked days turn the same command into a span. The end is found by following the marks from the
// first day: 10, 11 and 12 June adjoin, 13 June is missing, so 14 June is left out.
TEST_F(Editor, NewAppointmentWithMarkedDaysIsASpan) {
    const std::vector<double> marked{day(2024, 6, 10), day(2024, 6, 11), day(2024, 6, 12), day(2024, 6, 14)};
    const EditRequest r = ed.newAppointment(day(2024, 6, 10), marked);
    EXPECT_TRUE(r.colourChooser);
    EXPECT_EQ(ed.form().page, EditorPage::Mehrtaegig);
    EXPECT_EQ(ed.form().caption, QStringLiteral("Neuen Termin anlegen..."));
    ASSERT_NE(ed.pending(), nullptr);
    EXPECT_EQ(ed.pending()->Typ, kMehrtaegig);
    EXPECT_EQ(ed.pending()->DatumZeit, day(2024, 6, 10));
    EXPECT_EQ(ed.pending()->DatumZeitEnde, day(2024, 6, 12)); // the unbroken run only
    ed.colourChosen(*ed.pending(), 0x123456);
    ed.form().mt_text = QStringLiteral("Urlaub");
    // The waiting span is not in the calendar yet, so this helper entry takes index 0. Its level
    // of 4 must be back at -1 once the span is added, since a new span can change the stacking.
    RowLayoutCache::of(kal).setBarLevel(kal.append(kal.newTermin()), 4);
    const EditEffects ef = ed.finishNew(true);
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->TFcolor, 0x123456);
    EXPECT_EQ(RowLayoutCache::of(kal).barLevel(kal.at(0)), -1);
    EXPECT_TRUE(ef.refill && ef.taskListsRefresh && ef.dataChanged && ef.focusDayList);
}

// One marked day gives a message and leaves nothing waiting, so a finishNew that follows has
// nothing to add and returns no entry.
TEST_F(Editor, NewSpanNeedsTwoMarkedDays) {
    const std::vector<double> one{day(2024, 6, 10)};
    const EditRequest r = ed.newMultiDay(one);
    EXPECT_EQ(r.show, EditRequest::Show::Message);
    EXPECT_EQ(r.message,
              QStringLiteral("Markieren Sie bitte mindestens zwei Tage um einen mehrtägigen Termin "
                             "anlegen zu können"));
    EXPECT_EQ(ed.pending(), nullptr);
    EXPECT_EQ(ed.finishNew(true).added, nullptr);
}

TEST_F(Editor, NewDayColour) {
    settings.Form3.LBKat_Tag = 2;
    // Unlike a span, a day colour is content with one marked day; start and end are then the same
    // day.
    const std::vector<double> one{day(2024, 6, 10)};
    const EditRequest r = ed.newDayColour(one);
    EXPECT_TRUE(r.colourChooser);
    EXPECT_EQ(ed.form().caption, QStringLiteral("Neue Tagesfarbe anlegen..."));
    EXPECT_EQ(ed.form().heading(), QStringLiteral("Tagesfarbe"));
    EXPECT_EQ(ed.pending()->Typ, kTagesfarbe);
    EXPECT_EQ(ed.pending()->DatumZeitEnde, day(2024, 6, 10));
    EXPECT_EQ(ed.pending()->k, 2);
    ed.form().mt_text.clear();
    EXPECT_EQ(ed.finishNew(true).added, nullptr); // empty text: discarded
    EXPECT_EQ(kal.count(), 0);
}

// OK on a new day colour without text would drop it: the dialog stays and says why. Everything else closes.
TEST_F(Editor, OkIsRefusedOnlyForANewDayColourWithoutText) {
    const std::vector<double> two{day(2024, 6, 10), day(2024, 6, 11)};
    // Opens a new entry, sets its text and asks whether OK would be refused. finishNew(false) then
    // drops the waiting entry, so each call starts without one. The answer is taken before that,
    // while the entry is still waiting. An empty message means that OK is accepted.
    const auto refusalFor = [&](bool dayColour, const QString& text) {
        if (dayColour) ed.newDayColour(two);
        else ed.newMultiDay(two);
        ed.form().mt_text = text;
        const TerminEditor::OkRefusal r = ed.refuseOk();
        ed.finishNew(false);
        return r;
    };
    const TerminEditor::OkRefusal empty = refusalFor(true, QString());
    EXPECT_EQ(empty.message, QStringLiteral("Eine Tagesfarbe braucht einen Text."));
    EXPECT_EQ(empty.focus, EditorFocus::mt_text);
    EXPECT_TRUE(refusalFor(true, QStringLiteral("Urlaub")).message.isEmpty());
    EXPECT_TRUE(refusalFor(false, QString()).message.isEmpty());
    // An existing day colour is changed, never dropped.
    TTermin& e = add(kTagesfarbe, day(2024, 6, 10), QStringLiteral("Ferien"));
    // No new entry is waiting at this point, so the empty text belongs to an edit and OK goes
    // through.
    ed.beginEdit(e, QStringLiteral("T"));
    ed.form().mt_text.clear();
    EXPECT_TRUE(ed.refuseOk().message.isEmpty());
}

// The colour chooser before the dialog says what the colour is for.
TEST_F(Editor, TheColourChooserIsToldWhatItChoosesFor) {
    const std::vector<double> two{day(2024, 6, 10), day(2024, 6, 11)};
    struct Case {
        bool dayColour;
        QString caption;
    };
    for (const Case& c : {Case{false, QStringLiteral("Farbe des mehrtägigen Termins wählen")},
                          Case{true, QStringLiteral("Farbe der Tagesfarbe wählen")}}) {
        EditorUi ui;
        QString asked;
        // Records the caption and then declines to choose a colour. Together with the dialog that
        // is cancelled, this leaves no entry behind in either round.
        ui.chooseColour = [&](int, const QString& caption) -> std::optional<int> {
            asked = caption;
            return std::nullopt;
        };
        ui.runDialog = [] { return false; };
        ed.runNew(c.dayColour ? ed.newDayColour(two) : ed.newMultiDay(two), ui);
        EXPECT_EQ(asked, c.caption);
    }
}

TEST_F(Editor, NewYearlyDate) {
    // The text from an earlier use has to be cleared, while the category comes from the settings.
    settings.Form3.LBKat_Tag = 2;
    ed.form().textinput = QStringLiteral("alt");
    ed.newYearly();
    EXPECT_EQ(ed.form().caption, QStringLiteral("Neuen jährlichen Termin anlegen..."));
    EXPECT_EQ(ed.form().page, EditorPage::Jaehrlich);
    EXPECT_EQ(ed.form().dateinput, day(2024, 6, 15)); // today, with its year
    EXPECT_TRUE(ed.form().textinput.isEmpty());
    EXPECT_EQ(ed.form().category, 2);
    ed.form().textinput = QStringLiteral("Hochzeitstag");
    const EditEffects ef = ed.finishNew(true);
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->Typ, kJaehrlich);
    EXPECT_EQ(ef.added->DatumZeit, day(2024, 6, 15));
    EXPECT_EQ(ef.added->k, 2);
    EXPECT_TRUE(ef.rebuildYearlyList && ef.refillIfCalendarVisible && ef.dataChanged);

    // The day passed in replaces today and loses its fraction. The count stays at 1 because a
    // yearly date without text is dropped even on OK.
    ed.newYearly(day(2023, 2, 1) + 0.3); // from the day menu
    EXPECT_EQ(ed.form().dateinput, day(2023, 2, 1));
    EXPECT_EQ(ed.finishNew(true).added, nullptr); // empty text
    EXPECT_EQ(kal.count(), 1);
}

// The box has positions 0 to 6. A default of 0 or of 12 selects nothing, so the box keeps the 4 it
// had from before.
TEST_F(Editor, DefaultCategoryOnlyWhenItIsAnItem) {
    ed.form().category = 4;
    settings.Form3.LBKat_Tag = 0;
    ed.newYearly();
    EXPECT_EQ(ed.form().category, 4);
    settings.Form3.LBKat_Tag = 12;
    ed.newSeries(day(2024, 6, 15));
    EXPECT_EQ(ed.form().category, 4);
}

// A series is added on OK even when its text is empty, whereas appointments, day colours and
// yearly dates are dropped then. Only cancelling discards it. The default rule is code 0 with
// number 1, that is every single day.
TEST_F(Editor, NewSeriesIsKeptEvenWithoutText) {
    settings.Form3.LBKat_Tag = 1;
    ed.form().link = QStringLiteral("alt");
    ed.newSeries(day(2024, 3, 1));
    EXPECT_EQ(ed.form().caption, QStringLiteral("Neuen Serientermin Termin anlegen..."));
    EXPECT_EQ(ed.form().page, EditorPage::Serie);
    EXPECT_TRUE(ed.form().link.isEmpty());
    EXPECT_EQ(ed.form().st.startdate, day(2024, 3, 1));
    EXPECT_EQ(ed.form().category, 1);
    const EditEffects ef = ed.finishNew(true);
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->Typ, kSerie);
    EXPECT_EQ(ef.added->STconfi, 0);
    EXPECT_EQ(ef.added->STconfiNumber, 1);
    // The time of day is taken from the form as it stands, because resetting the series controls
    // does not touch it.
    EXPECT_EQ(ef.added->DatumZeit, day(2024, 3, 1) + ed.form().st.zeit);
    EXPECT_EQ(ef.added->k, 1);
    EXPECT_TRUE(ef.refill && ef.dataChanged);
    ed.newSeries(day(2024, 3, 1));
    EXPECT_EQ(ed.finishNew(false).added, nullptr);
    EXPECT_EQ(kal.count(), 1);
}

// A holiday uses the input window, so it ends with finishNewInput instead of finishNew. Confirming
// an empty text still adds it; only cancelling drops it. The fraction of the day is cut off.
TEST_F(Editor, NewHoliday) {
    settings.Form3.LBKat_Tag = 5;
    const EditRequest r = ed.newHoliday(day(2024, 6, 15) + 0.2);
    EXPECT_EQ(r.show, EditRequest::Show::InputBox);
    EXPECT_EQ(r.inputCaption, QStringLiteral("Neuer Feiertag"));
    EXPECT_EQ(r.inputPrompt, QStringLiteral("Bezeichnung"));
    EXPECT_TRUE(r.inputValue.isEmpty());
    const EditEffects ef = ed.finishNewInput(true, QString()); // kept with an empty text
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->Typ, kFeiertag);
    EXPECT_EQ(ef.added->DatumZeit, day(2024, 6, 15));
    EXPECT_EQ(ef.added->k, 5);
    EXPECT_TRUE(ef.refill && ef.dataChanged);
    ed.newHoliday(day(2024, 6, 15));
    EXPECT_EQ(ed.finishNewInput(false, QStringLiteral("x")).added, nullptr);
    EXPECT_EQ(kal.count(), 1);
}

TEST_F(Editor, NewTask) {
    add(kAufgabe, 0).Liste = QStringLiteral("Einkauf");
    ed.newTask(day(2024, 6, 15) + 0.5, 3, QStringLiteral("Einkauf"));
    EXPECT_EQ(ed.form().caption, QStringLiteral("Neue Aufgabe erstellen..."));
    EXPECT_EQ(ed.form().page, EditorPage::Aufgabe);
    EXPECT_FALSE(ed.form().a_due); // no due date until ticked
    EXPECT_EQ(ed.form().CBListeText, QStringLiteral("Einkauf"));
    // The day is stored although no due date is ticked; the checkable flag, still off after OK,
    // tells that it does not count as one.
    EXPECT_EQ(ed.pending()->DatumZeit, day(2024, 6, 15));
    ed.form().a_text = QStringLiteral("Brot");
    const EditEffects ef = ed.finishNew(true);
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->Liste, QStringLiteral("Einkauf"));
    EXPECT_FALSE(ef.added->checkable);
    EXPECT_TRUE(ef.refill && ef.fillTaskChooser && ef.dataChanged && ef.focusDayList);

    // The name of a view must not be stored as the task's list, so the list stays empty. Even the
    // cancelled command asks for the task chooser to be filled again.
    ed.newTask(day(2024, 6, 15), 2, QStringLiteral("-Termine mit Checkbox-")); // a view, not a list
    EXPECT_TRUE(ed.pending()->Liste.isEmpty());
    const EditEffects cancelled = ed.finishNew(false);
    EXPECT_EQ(cancelled.added, nullptr);
    EXPECT_TRUE(cancelled.fillTaskChooser && cancelled.dataChanged); // in every case
}

// No value means that the file dialog was cancelled, and the old link stays. A chosen path
// replaces it completely.
TEST_F(Editor, LinkChooser) {
    ed.form().link = QStringLiteral("alt");
    ed.linkChosen(std::nullopt);
    EXPECT_EQ(ed.form().link, QStringLiteral("alt"));
    ed.linkChosen(QStringLiteral("/home/a/b.txt"));
    EXPECT_EQ(ed.form().link, QStringLiteral("/home/a/b.txt"));
}

// ------------------------------------------------------------------------------------------ whole commands

TEST_F(Editor, TerminAendernRunsTheDialogAndRemembersTheCheckbox) {
    TTermin& e = add(kNormal, at(2024, 6, 10, 9, 0), QStringLiteral("Arzt"));
    EditorUi ui;
    // Plays the user: it runs while the form is loaded, changes the text, ticks the checkbox by
    // key and returns true for OK. The command then writes the form into the entry and stores the
    // tick in the settings.
    ui.runDialog = [&] {
        EXPECT_EQ(ed.form().caption, QStringLiteral("Termin bearbeiten..."));
        ed.form().t_text = QStringLiteral("Zahnarzt");
        ed.key(Qt::Key_Space, Qt::ControlModifier);
        return true;
    };
    EditEffects ef;
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("Termin bearbeiten..."), ui, &ef));
    EXPECT_EQ(e.Text, QStringLiteral("Zahnarzt"));
    EXPECT_TRUE(e.checkable);
    EXPECT_EQ(settings.TerminForm.t_checkable_Tag, 1);
    EXPECT_TRUE(ef.refill);
    EXPECT_TRUE(ef.moveStateOff);
}

TEST_F(Editor, TerminAendernColourThenCancel) {
    TTermin& e = add(kMehrtaegig, day(2024, 6, 10), QStringLiteral("Reise"));
    e.DatumZeitEnde = day(2024, 6, 12);
    e.TFcolor = 7;
    EditorUi ui;
    // A start value that the entry does not have, so a chooser that is never called would show up.
    int offered = -1;
    ui.chooseColour = [&](int c, const QString&) -> std::optional<int> {
        offered = c;
        // The new colour 99 stays in the entry although the dialog is cancelled afterwards, and
        // Rev remains 17.
        return 99;
    };
    ui.runDialog = [] { return false; };
    EXPECT_FALSE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(offered, 7);
    EXPECT_EQ(e.TFcolor, 99);
    EXPECT_EQ(e.Rev, 17);

    // Declining in the chooser keeps the current colour, here the 99 from the first round.
    ui.chooseColour = [](int, const QString&) -> std::optional<int> { return std::nullopt; };
    EXPECT_FALSE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.TFcolor, 99);
}

TEST_F(Editor, TerminAendernHolidayGoesThroughTheInputWindow) {
    TTermin& e = add(kFeiertag, day(2024, 6, 10), QStringLiteral("Fest"));
    EditorUi ui;
    // Must not run for this kind; if it does, the test fails at once. The input callback gets the
    // current text and returns the new one, and no value counts as cancelled, which makes the
    // command return false.
    ui.runDialog = [] {
        ADD_FAILURE() << "no dialog page for holidays";
        return true;
    };
    ui.input = [](const QString& caption, const QString&, const QString& value) -> std::optional<QString> {
        EXPECT_EQ(caption, QStringLiteral("Termin ändern"));
        return value + QStringLiteral("!");
    };
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.Text, QStringLiteral("Fest!"));
    ui.input = [](const QString&, const QString&, const QString&) -> std::optional<QString> {
        return std::nullopt;
    };
    EXPECT_FALSE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.Text, QStringLiteral("Fest!"));
}

// With one marked day the request carries only a message, so runNew shows it and opens no dialog.
// The second newMultiDay call just fetches the expected wording again.
TEST_F(Editor, RunNewShowsTheMessageForOneMarkedDay) {
    EditorUi ui;
    QString shown;
    ui.message = [&](const QString& m) { shown = m; };
    ui.runDialog = [] {
        ADD_FAILURE() << "no dialog without two marked days";
        return true;
    };
    const std::vector<double> one{day(2024, 6, 10)};
    const EditEffects ef = ed.runNew(ed.newMultiDay(one), ui);
    EXPECT_EQ(shown, ed.newMultiDay(one).message);
    EXPECT_EQ(ef.added, nullptr);
}

// runNew follows the kind of request: for a holiday it calls the input callback and takes the
// returned text over into the new entry.
TEST_F(Editor, RunNewHoliday) {
    EditorUi ui;
    ui.input = [](const QString& caption, const QString& prompt, const QString&) -> std::optional<QString> {
        EXPECT_EQ(caption, QStringLiteral("Neuer Feiertag"));
        EXPECT_EQ(prompt, QStringLiteral("Bezeichnung"));
        return QStringLiteral("Stadtfest");
    };
    const EditEffects ef = ed.runNew(ed.newHoliday(day(2024, 6, 15)), ui);
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->Text, QStringLiteral("Stadtfest"));
}

// The colour is asked for before the dialog and stored in the waiting entry. The dialog callback
// has to supply a text, since a new day colour without one would be dropped.
TEST_F(Editor, RunNewDayColourTakesTheChosenColour) {
    EditorUi ui;
    ui.chooseColour = [](int, const QString&) -> std::optional<int> { return 0x00FFFF; };
    ui.runDialog = [&] {
        ed.form().mt_text = QStringLiteral("Ferien");
        return true;
    };
    const std::vector<double> days{day(2024, 7, 1), day(2024, 7, 2)};
    const EditEffects ef = ed.runNew(ed.newDayColour(days), ui);
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->Typ, kTagesfarbe);
    EXPECT_EQ(ef.added->TFcolor, 0x00FFFF);
    EXPECT_EQ(ef.added->DatumZeitEnde, day(2024, 7, 2));
}

TEST_F(Editor, TerminLoeschenAsksThenDeletes) {
    TTermin& s = add(kSerie, day(2024, 3, 5), QStringLiteral("Chor"));
    // Starts with the other set of buttons, so the comparison below fails if the callback is never
    // asked. Ja then acts on 12 March only and writes a single exception.
    DeleteButtons asked = DeleteButtons::JaNein;
    ed.TerminLoeschen(s, day(2024, 3, 12), [&](const DeleteQuestion& q) {
        asked = q.buttons;
        return DeleteChoice::Ja;
    });
    EXPECT_EQ(asked, DeleteButtons::JaAbbrechenAlle);
    EXPECT_EQ(s.STException, QStringLiteral("-2024.03.12"));
}

// The bottom of a QRect is its last row, so a height of 18 from 40 ends at 57 and the square stops
// two rows above, at 55. All x positions count from the item's left edge: the number at 25 moves
// to 35 when the item starts at 10. Item 0 ignores the colour passed in.
TEST(CategoryItem, Geometry) {
    const CategoryItemLayout l = categoryItemLayout(QRect(0, 40, 200, 18), 3, 0x0000FF, false);
    EXPECT_EQ(l.background, 0xFFFFFF);
    EXPECT_EQ(l.square.left(), 4);
    EXPECT_EQ(l.square.right(), 20);
    EXPECT_EQ(l.square.top(), 42);
    EXPECT_EQ(l.square.bottom(), 40 + 17 - 2);
    EXPECT_EQ(l.squareColour, 0x0000FF);
    EXPECT_EQ(l.numberX, 25);
    EXPECT_EQ(l.nameX, 50);
    EXPECT_EQ(l.numberColour, 0x808080);
    const CategoryItemLayout none = categoryItemLayout(QRect(10, 0, 200, 18), 0, 0x0000FF, true);
    EXPECT_EQ(none.background, 0xC0C0C0);
    EXPECT_EQ(none.squareColour, 0); // black for "Keine Kategorie"
    EXPECT_EQ(none.numberX, 35);
}

// The flag passed with the multi-day page changes its heading to "Tagesfarbe", because day colours
// share that page. Page names and headings are separate texts: the yearly name starts with a small
// letter.
TEST(EditorTexts, Pages) {
    EXPECT_EQ(pageName(EditorPage::Jaehrlich), QStringLiteral("jährlicher Termin"));
    EXPECT_EQ(pageHeading(EditorPage::Serie), QStringLiteral("Serientermin"));
    EXPECT_EQ(pageHeading(EditorPage::Aufgabe), QStringLiteral("Aufgabe"));
    EXPECT_EQ(pageHeading(EditorPage::Termin), QStringLiteral("Termin"));
    EXPECT_EQ(pageHeading(EditorPage::Mehrtaegig, true), QStringLiteral("Tagesfarbe"));
    EXPECT_EQ(TerminFormData().caption, QStringLiteral("Termin bearbeiten..."));
}

} // namespace
