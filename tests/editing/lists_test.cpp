/*
 * Builds the yearly and the series list from a calendar in memory and checks their rows, sort
 * order, selection and the commands started from them. Entries appended by add and series get
 * their index in call order, starting at 0; kal.at, a row's index and selectedEntry count that
 * way, while select and selected count rows after sorting. A list shows nothing new until build
 * runs, which also chooses the selection; the finish, answer and run calls shown here rebuild by
 * themselves. Commands are tested in two forms: as separate begin and finish steps with the form
 * filled in between, and as whole run calls that get the dialog or the question as a callback.
 */
#include "core/kalender.h"
#include "editing/editor.h"
#include "editing/lists.h"
#include "support/editor_bench.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

using zf::test::day;

class Lists : public ::testing::Test, protected test::EditorBench {
protected:
    // Collects the date column in row order, so one comparison covers the order and the number of
    // rows.
    QStringList datums(const YearlyList& l) const {
        QStringList out;
        for (const auto& r : l.rows()) out << r.datum;
        return out;
    }
};

// Rows are sorted by month and day, not by the full date: 12 January 1990 comes before 3 May 1950.
TEST_F(Lists, YearlyRowsThroughTheYear) {
    add(kJaehrlich, day(1950, 5, 3), QStringLiteral("Anna [1950]"), 1);
    add(kJaehrlich, day(1990, 1, 12), QStringLiteral("Ben [1990]"), 9); // past the category list
    // add returns the entry already in the calendar, so it can be marked deleted here. It keeps
    // its place at index 2 but must not become a row, just like the normal entry after it.
    add(kJaehrlich, day(1980, 12, 24), QStringLiteral("Weihnachten")).del = 1;
    add(kNormal, day(2024, 2, 1), QStringLiteral("kein jährlicher"));
    YearlyList l;
    l.build(kal, cats);
    ASSERT_EQ(l.rows().size(), 2u);
    const YearlyRow& first = l.rows()[0];
    EXPECT_EQ(first.datum, QStringLiteral("01 / 12"));
    EXPECT_EQ(first.sternzeichen, QStringLiteral("Steinbock"));
    EXPECT_TRUE(first.kategorie.isEmpty());
    EXPECT_EQ(first.text, QStringLiteral("Ben [1990]")); // shown as typed
    // Ben was added second, so the top row points back to entry 1. Mixing up row and entry index
    // would edit or delete the wrong entry.
    EXPECT_EQ(first.index, 1);
    const YearlyRow& second = l.rows()[1];
    EXPECT_EQ(second.datum, QStringLiteral("05 / 03"));
    EXPECT_EQ(second.sternzeichen, QStringLiteral("Stier"));
    // Category numbers count from 1, so category 1 is cats[0]. Category 9 above has no match and
    // leaves the column empty instead of failing.
    EXPECT_EQ(second.kategorie, cats[0].name);
    EXPECT_EQ(second.index, 0);
    EXPECT_EQ(l.selected(), 1); // the latest date in the year
    EXPECT_EQ(l.selectedEntry(), 0);
}

TEST_F(Lists, RowsShowTheLinesOfATextOnOneLine) {
    add(kJaehrlich, day(1990, 1, 12), QStringLiteral("Ben [1990]\nanrufen"));
    // The break here is CR LF, the one above a bare LF. Both become a single " / ", so the pair
    // must count as one break.
    series(QStringLiteral("Chor\r\nGemeindehaus"), 1, 0);
    YearlyList yearly;
    yearly.build(kal, cats);
    ASSERT_EQ(yearly.rows().size(), 1u);
    EXPECT_EQ(yearly.rows()[0].text, QStringLiteral("Ben [1990] / anrufen"));
    SeriesList s;
    s.build(kal);
    ASSERT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.rows()[0].text, QStringLiteral("Chor / Gemeindehaus"));
}

// Tests the days where a sign changes: 21 June is still Zwillinge, 22 June already Krebs.
// Steinbock runs across the turn of the year, so 31 December has the same sign as 12 January in
// the first test.
TEST_F(Lists, YearlyStarSignsAtTheEdges) {
    // 2000 is a leap year, so 29 February is a real date and needs a sign too.
    add(kJaehrlich, day(2000, 2, 29), QStringLiteral("a"));
    add(kJaehrlich, day(2000, 6, 21), QStringLiteral("b"));
    add(kJaehrlich, day(2000, 6, 22), QStringLiteral("c"));
    add(kJaehrlich, day(2000, 12, 31), QStringLiteral("d"));
    YearlyList l;
    l.build(kal, cats);
    QStringList signs;
    for (const auto& r : l.rows()) signs << r.sternzeichen;
    EXPECT_EQ(signs, (QStringList{QStringLiteral("Fische"), QStringLiteral("Zwillinge"),
                                  QStringLiteral("Krebs"), QStringLiteral("Steinbock")}));
}

// Without rows the selection is -1, and both edit and delete must decline instead of using it as
// an index.
TEST_F(Lists, YearlyEmptyListSelectsNothing) {
    YearlyList l;
    l.build(kal, cats);
    EXPECT_TRUE(l.rows().empty());
    EXPECT_EQ(l.selected(), -1);
    EXPECT_FALSE(l.beginEdit(ed, kal));
    EXPECT_FALSE(l.deleteQuestion(ed, kal));
}

TEST_F(Lists, YearlyColumnsAndRememberedWidth) {
    YearlyList l;
    // Panel2_Tag holds the width of the star sign column only; the other widths checked below are
    // fixed.
    settings.Form1.Panel2_Tag = 123;
    l.loadWidth(settings.Form1);
    const auto cols = l.columns();
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0].heading, QStringLiteral("Datum M/T"));
    EXPECT_EQ(cols[0].width, 80);
    EXPECT_EQ(cols[1].heading, QStringLiteral("Sternzeichen"));
    EXPECT_EQ(cols[1].width, 123);
    EXPECT_EQ(cols[2].heading, QStringLiteral("Kategorie"));
    EXPECT_EQ(cols[3].heading, QStringLiteral("Termine"));
    EXPECT_EQ(cols[3].width, 500);
    l.setStarSignWidth(95);
    l.saveWidth(settings.Form1);
    EXPECT_EQ(settings.Form1.Panel2_Tag, 95);
    // A list that never loaded a width starts with 80, whatever another list has stored.
    EXPECT_EQ(YearlyList().columns()[1].width, 80);
}

TEST_F(Lists, DeletingTheLastYearlyRowSelectsTheNewLast) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("b"));
    add(kJaehrlich, day(1950, 3, 1), QStringLiteral("c"));
    YearlyList l;
    l.build(kal, cats);
    // build selected the latest date of the year, so the question and the answer below concern "c"
    // without any select call.
    ASSERT_EQ(l.selected(), 2);
    const auto q = l.deleteQuestion(ed, kal);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->buttons, DeleteButtons::JaNein);
    EXPECT_EQ(q->text, QStringLiteral("Wollen Sie den Termin \"c\" wirklich löschen?"));
    // Deleting only sets the del flag; entry 2 stays in the calendar, and the rebuild drops its
    // row. Row 2 no longer exists among the two remaining rows, so the selection moves to row 1.
    const EditEffects ef = l.answerDelete(ed, kal, cats, DeleteChoice::Ja);
    EXPECT_TRUE(ef.dataChanged);
    EXPECT_EQ(kal.at(2).del, 1);
    EXPECT_EQ(datums(l), (QStringList{QStringLiteral("01 / 01"), QStringLiteral("02 / 01")}));
    EXPECT_EQ(l.selected(), 1);
}

TEST_F(Lists, DeletingAMiddleYearlyRowKeepsThePosition) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("b"));
    add(kJaehrlich, day(1950, 3, 1), QStringLiteral("c"));
    YearlyList l;
    l.build(kal, cats);
    l.select(1);
    // The selection keeps its row number, not its entry: "b" leaves row 1, "c" moves up into it
    // and is now selected.
    l.answerDelete(ed, kal, cats, DeleteChoice::Ja);
    EXPECT_EQ(l.selected(), 1);
    EXPECT_EQ(l.rows()[1].text, QStringLiteral("c"));
    // The selected row is now "c", entry 2. Nein must leave both its flag and the rows as they
    // are.
    l.answerDelete(ed, kal, cats, DeleteChoice::Nein);
    EXPECT_EQ(l.rows().size(), 2u);
    EXPECT_EQ(kal.at(2).del, 0);
}

TEST_F(Lists, EditingAYearlyRowKeepsItsPosition) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("b"));
    add(kJaehrlich, day(1950, 3, 1), QStringLiteral("c"));
    YearlyList l;
    l.build(kal, cats);
    l.select(0);
    ASSERT_TRUE(l.beginEdit(ed, kal));
    EXPECT_EQ(ed.form().caption, QStringLiteral("Jährlichen Termin ändern..."));
    ed.form().dateinput = day(1950, 12, 1); // moves to the end of the year
    // The new date moves "a" from row 0 to row 2. The selection stays on row 0, which now shows
    // "b", so it does not follow the edited entry.
    const EditEffects ef = l.finishEdit(ed, kal, cats, true);
    EXPECT_TRUE(ef.confirmed);
    EXPECT_EQ(l.selected(), 0);
    EXPECT_EQ(l.rows()[0].text, QStringLiteral("b"));
    EXPECT_EQ(l.rows()[2].text, QStringLiteral("a"));
}

TEST_F(Lists, NewYearlyDateFromTheList) {
    add(kJaehrlich, day(1950, 12, 1), QStringLiteral("a"));
    YearlyList l;
    l.build(kal, cats);
    // beginNew takes no date for yearly entries; the form already holds 15 June 2024. The new row
    // still comes before 1 December 1950, because the year plays no part in the order.
    l.beginNew(ed);
    EXPECT_EQ(ed.form().dateinput, day(2024, 6, 15));
    ed.form().textinput = QStringLiteral("neu");
    const EditEffects ef = l.finishNew(ed, kal, cats, true);
    ASSERT_NE(ef.added, nullptr);
    ASSERT_EQ(l.rows().size(), 2u);
    EXPECT_EQ(l.rows()[0].datum, QStringLiteral("06 / 15"));
}

TEST_F(Lists, SeriesRowsAndOrder) {
    // The small "b" is deliberate: the expected order A, b, Sport ignores case. Comparing by
    // character code would put "Sport" before "b".
    series(QStringLiteral("b"), 3001, 0);
    series(QStringLiteral("Sport"), 1, 2);
    series(QStringLiteral("A"), 1100, 3);
    series(QStringLiteral("weg"), 0, 1).del = 1;
    add(kNormal, day(2024, 1, 1), QStringLiteral("kein"));
    SeriesList l;
    l.build(kal);
    ASSERT_EQ(l.rows().size(), 3u);
    EXPECT_EQ(l.rows()[0].text, QStringLiteral("A"));
    EXPECT_EQ(l.rows()[0].zeitpunkt, QStringLiteral("am 3. Montag im Monat"));
    EXPECT_EQ(l.rows()[1].text, QStringLiteral("b"));
    EXPECT_EQ(l.rows()[1].zeitpunkt, QStringLiteral("jeden Dienstag"));
    EXPECT_EQ(l.rows()[2].text, QStringLiteral("Sport"));
    EXPECT_EQ(l.rows()[2].zeitpunkt, QStringLiteral("alle 2 Wochen"));
    // The last series in entry-list order stays selected after sorting.
    EXPECT_EQ(l.selectedEntry(), 2);
    // Entry 2 is "A", which sorting puts in row 0. Entry 3 is deleted and entry 4 is no series, so
    // neither counts as the last series.
    EXPECT_EQ(l.selected(), 0);
}

TEST_F(Lists, SeriesColumnsAndButtons) {
    // The series columns have fixed widths and can be asked for without a list. The yearly ones
    // need an object, because it carries the star sign width.
    const auto cols = SeriesList::columns();
    ASSERT_EQ(cols.size(), 2u);
    EXPECT_EQ(cols[0].heading, QStringLiteral("Zeitpunkt"));
    EXPECT_EQ(cols[0].width, 180);
    EXPECT_EQ(cols[1].heading, QStringLiteral("Termin"));
    // The two leading spaces belong to the series caption; the yearly button has the same word
    // without them.
    EXPECT_EQ(SeriesList::aendern().caption, QStringLiteral("  Ändern"));
    EXPECT_EQ(YearlyList::aendern().caption, QStringLiteral("Ändern"));
    EXPECT_EQ(YearlyList::drucken().hint,
              QStringLiteral("Druckt die jährlichen Termine aus und legt die Datei jTermine.txt an."));
    EXPECT_EQ(SeriesList::loeschen().hint, QStringLiteral("Löscht den markierten Serientermin."));
    EXPECT_EQ(YearlyList::loeschen().hint, QStringLiteral("Löscht den markierten Termin"));
}

TEST_F(Lists, SeriesEditAndDelete) {
    series(QStringLiteral("a"), 1, 1);
    series(QStringLiteral("b"), 1, 1);
    SeriesList l;
    l.build(kal);
    l.select(0);
    ASSERT_TRUE(l.beginEdit(ed, kal));
    EXPECT_EQ(ed.form().caption, QStringLiteral("Serientermin ändern..."));
    ed.form().st.sTermin = QStringLiteral("c");
    // Renaming "a" to "c" moves entry 0 from row 0 to row 1, behind "b". Unlike the yearly list,
    // this one does not keep the row: the rebuild selects the last series in entry order, which is
    // entry 1.
    const EditEffects ef = l.finishEdit(ed, kal, true);
    EXPECT_TRUE(ef.alarmRefresh);
    EXPECT_EQ(l.rows()[1].text, QStringLiteral("c"));
    EXPECT_EQ(l.selectedEntry(), 1); // chosen by the build

    // Row 1 is now the renamed entry 0, so the deletion below must flag kal.at(0) although the row
    // number is 1.
    l.select(1);
    const auto q = l.deleteQuestion(ed, kal);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->buttons, DeleteButtons::JaNein); // never the single-occurrence choice
    l.answerDelete(ed, kal, DeleteChoice::Ja);
    EXPECT_EQ(kal.at(0).del, 1);
    ASSERT_EQ(l.rows().size(), 1u);
    EXPECT_EQ(l.selected(), 0);
}

TEST_F(Lists, NewSeriesFromTheList) {
    SeriesList l;
    l.build(kal);
    l.beginNew(ed, day(2024, 3, 1));
    ed.form().st.sTermin = QStringLiteral("Yoga");
    l.finishNew(ed, kal, true);
    ASSERT_EQ(l.rows().size(), 1u);
    // Only the text was filled in, so this wording shows the rhythm that beginNew sets: a repeat
    // after one day.
    EXPECT_EQ(l.rows()[0].zeitpunkt, QStringLiteral("alle 1 Tage"));
    EXPECT_EQ(l.selected(), 0);
}

TEST_F(Lists, YearlyWholeCommandsThroughTheUi) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("b"));
    YearlyList l;
    l.build(kal, cats);
    EditorUi ui;
    bool answer = true;
    // The callback stands in for the dialog of both runNew and runEdit. It captures answer by
    // reference, so changing the variable later decides whether the next dialog is confirmed or
    // cancelled.
    ui.runDialog = [&] {
        ed.form().textinput = QStringLiteral("neu");
        return answer;
    };

    EditEffects ef = l.runNew(ed, kal, cats, ui);
    EXPECT_TRUE(ef.confirmed && ef.dataChanged);
    EXPECT_FALSE(ef.rebuildYearlyList); // rebuilt here already
    ASSERT_EQ(l.rows().size(), 3u);
    EXPECT_EQ(l.rows()[2].text, QStringLiteral("neu")); // 15 June, the latest date
    EXPECT_EQ(l.selected(), 2);

    l.select(0);
    // The callback writes "neu" into the form before it cancels, so an unchanged text proves that
    // the form does not reach the entry unless confirmed.
    answer = false;
    ef = l.runEdit(ed, kal, cats, ui);
    EXPECT_FALSE(ef.confirmed);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("a"));
    answer = true;
    ef = l.runEdit(ed, kal, cats, ui);
    EXPECT_TRUE(ef.dataChanged);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("neu"));
    EXPECT_EQ(l.selected(), 0);

    int asked = 0;
    // Counts the calls, because the question must be asked exactly once. Its text already has the
    // name given by the edit above.
    ef = l.runDelete(ed, kal, cats, [&](const DeleteQuestion& q) {
        ++asked;
        EXPECT_EQ(q.text, QStringLiteral("Wollen Sie den Termin \"neu\" wirklich löschen?"));
        return DeleteChoice::Ja;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(kal.at(0).del, 1);
    EXPECT_EQ(l.rows().size(), 2u);
}

// A command must remember its entry before the dialog opens. If it read the selection afterwards,
// the rebuild inside the callback would have moved it from row 0 to row 1, and "c" would get the
// text meant for "a".
TEST_F(Lists, AnswerGoesToTheEntryTheCommandStartedOn) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 3, 1), QStringLiteral("c"));
    YearlyList l;
    l.build(kal, cats);
    l.select(0);
    EditorUi ui;
    ui.runDialog = [&] {
        l.build(kal, cats); // e.g. the page shown again while the dialog runs: the last row is selected
        ed.form().textinput = QStringLiteral("geändert");
        return true;
    };
    l.runEdit(ed, kal, cats, ui);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("geändert"));
    EXPECT_EQ(kal.at(1).Text, QStringLiteral("c"));

    SeriesList s;
    // The calendar already holds two yearly entries, so s1 and s2 become entries 2 and 3. Row 0 of
    // the series list is therefore entry 2.
    series(QStringLiteral("s1"), 1, 1);
    series(QStringLiteral("s2"), 1, 1);
    s.build(kal);
    s.select(0);
    ASSERT_EQ(s.selectedEntry(), 2);
    s.runDelete(ed, kal, [&](const DeleteQuestion&) {
        s.build(kal); // selection moves to s2
        return DeleteChoice::Ja;
    });
    EXPECT_EQ(kal.at(2).del, 1);
    EXPECT_EQ(kal.at(3).del, 0);
}

TEST_F(Lists, EntryListReplacedDuringTheDialogTakesNoAnswer) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    YearlyList l;
    l.build(kal, cats);
    EditorUi ui;
    ui.runDialog = [&] {
        TerminListe other;
        TTermin t = kal.newTermin();
        t.Typ = kJaehrlich;
        t.Text = QStringLiteral("fremd");
        other.push_back(std::make_unique<TTermin>(std::move(t)));
        // The replacement is also yearly and also sits at index 0, so neither index nor type
        // reveals the exchange. The edit must still notice that its entry is gone and drop the
        // confirmed text.
        kal.replaceAll(std::move(other));
        ed.form().textinput = QStringLiteral("x");
        return true;
    };
    const EditEffects ef = l.runEdit(ed, kal, cats, ui);
    EXPECT_FALSE(ef.dataChanged);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("fremd"));

    SeriesList s;
    // Entry 0 is "fremd" from above, so this series is entry 1. Here the entry stays but changes
    // its type while the question is open, and the answer Ja must then have no effect.
    series(QStringLiteral("s"), 1, 1);
    s.build(kal);
    s.runDelete(ed, kal, [&](const DeleteQuestion&) {
        kal.at(1).Typ = kJaehrlich; // no longer a series
        return DeleteChoice::Ja;
    });
    EXPECT_EQ(kal.at(1).del, 0);
}

TEST_F(Lists, SeriesWholeCommands) {
    series(QStringLiteral("b"), 1, 1);
    SeriesList l;
    l.build(kal);
    EditorUi ui;
    bool answer = false;
    ui.runDialog = [&] {
        ed.form().st.sTermin = QStringLiteral("a");
        return answer;
    };
    // The callback returns false, so the new series is dropped and the calendar still has one
    // entry.
    EditEffects ef = l.runNew(ed, kal, day(2024, 3, 1), ui);
    EXPECT_FALSE(ef.confirmed);
    EXPECT_EQ(kal.count(), 1);
    answer = true;
    ef = l.runNew(ed, kal, day(2024, 3, 1), ui);
    EXPECT_TRUE(ef.confirmed && ef.refill && ef.dataChanged);
    ASSERT_EQ(l.rows().size(), 2u);
    EXPECT_EQ(l.rows()[0].text, QStringLiteral("a"));
    // The new series starts on the date passed to runNew. It is entry 1 but row 0, since "a" sorts
    // before "b".
    EXPECT_EQ(kal.at(1).DatumZeit, day(2024, 3, 1));
    EXPECT_EQ(l.selectedEntry(), 1);

    // A cancelled edit still refreshes the alarms and rebuilds.
    answer = false;
    // Row 1 is "b", entry 0. The rebuild after the cancelled edit selects the last series again,
    // so the selection ends on entry 1 although nothing was changed.
    l.select(1);
    ef = l.runEdit(ed, kal, ui);
    EXPECT_FALSE(ef.confirmed);
    EXPECT_TRUE(ef.alarmRefresh);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("b"));
    EXPECT_EQ(l.selectedEntry(), 1);

    ef = l.runDelete(ed, kal, [](const DeleteQuestion&) { return DeleteChoice::Nein; });
    EXPECT_FALSE(ef.dataChanged);
    EXPECT_EQ(l.rows().size(), 2u);
}

// A stored width of zero or less would hide the column, so loadWidth falls back to 80.
TEST_F(Lists, UnusableStoredWidthFallsBack) {
    YearlyList l;
    for (int w : {0, -5}) {
        settings.Form1.Panel2_Tag = w;
        l.loadWidth(settings.Form1);
        EXPECT_EQ(l.columns()[1].width, 80) << w;
    }
}

// One row of the key table: a key with its modifiers and the command it must give, None if the
// list leaves the key alone.
struct ListKeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    ListCommand command;
};

class ListKeys : public ::testing::TestWithParam<ListKeyCase> {};

TEST_P(ListKeys, Table) { EXPECT_EQ(listCommandForKey(GetParam().key, GetParam().mods), GetParam().command); }

// Plus means New only together with the keypad modifier; the plus of the main keyboard gives None.
// Return and the keypad's Enter are different keys in Qt, so both need a case.
INSTANTIATE_TEST_SUITE_P(Cases, ListKeys,
                         ::testing::Values(ListKeyCase{Qt::Key_Insert, Qt::NoModifier, ListCommand::New},
                                           ListKeyCase{Qt::Key_Plus, Qt::KeypadModifier, ListCommand::New},
                                           ListKeyCase{Qt::Key_Plus, Qt::NoModifier, ListCommand::None},
                                           ListKeyCase{Qt::Key_Return, Qt::NoModifier, ListCommand::Edit},
                                           ListKeyCase{Qt::Key_Enter, Qt::KeypadModifier, ListCommand::Edit},
                                           ListKeyCase{Qt::Key_Delete, Qt::NoModifier, ListCommand::Delete},
                                           ListKeyCase{Qt::Key_A, Qt::NoModifier, ListCommand::None}));

// Takes the old row and the new row count. A row past the end becomes the last one (3 of 3 gives
// 2), no earlier selection becomes row 0, and an empty list gives -1.
TEST(KeepPosition, SameOrLast) {
    EXPECT_EQ(keepPosition(1, 3), 1);
    EXPECT_EQ(keepPosition(3, 3), 2);
    EXPECT_EQ(keepPosition(0, 0), -1);
    EXPECT_EQ(keepPosition(-1, 2), 0);
}

} // namespace
