/*
 * Drives the yearly and the series list page with simulated keys and clicks, then checks the
 * table, the entry list and the effects the page reports. The fixture replaces the entry dialog
 * and the delete question with callbacks, so a command runs to its end inside the key or click
 * call. A test therefore sets fill, dialogAnswer and deleteAnswer before it triggers a command and
 * reads the recorded captions, questions and effects after it. Pages build their rows when shown,
 * so entries are normally added first.
 */
#include "app/listpages.h"

#include "app_support.h"
#include "support/editor_bench.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zf;

namespace {

using zf::test::day;

// Members are created anew for every test, so recordings start empty and both answers start as
// yes. The pages get references to the same ui and settings members that the tests change.
class ListPages : public ::testing::Test, protected test::EditorBench {
protected:
    // The application object must exist before the first widget is created, hence the call here
    // and not in the tests.
    ListPages() {
        apptest::ensureApp();
        // Stands in for the modal dialog: the caption is noted first, then fill edits the form as
        // a user would, then the answer closes it. The form changes are made even when the answer
        // is a cancel.
        ui.runDialog = [this] {
            captions << ed.form().caption;
            if (fill) fill();
            return dialogAnswer;
        };
        ui.message = [this](const QString& m) { messages << m; };
    }

    AskDelete asker() {
        // Captures this, not the answer, so a test can change deleteAnswer between two deletions
        // on the same page.
        return [this](const DeleteQuestion& q) {
            questions << q.text;
            buttons.push_back(q.buttons);
            return deleteAnswer;
        };
    }
    // Builds either page with the same collaborators and returns it visible. The caller owns the
    // page and has to keep the pointer while it uses the table.
    template <class Page> std::unique_ptr<Page> shown() {
        auto p = std::make_unique<Page>(kal, ed, cats, settings, ui, asker());
        p->onEffects = [this](const EditEffects& ef) { effects.push_back(ef); };
        p->resize(900, 400);
        p->show();
        // Mouse positions and column widths need a laid-out window, so wait for it. EXPECT is used
        // because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
        return p;
    }

    // Like row(), this reads every cell through item(), so the page must have put an item even
    // into cells that show nothing.
    static QStringList column(const QTableWidget* t, int c) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r) out << t->item(r, c)->text();
        return out;
    }
    static QStringList row(const QTableWidget* t, int r) {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c) out << t->item(r, c)->text();
        return out;
    }
    static QStringList headings(const QTableWidget* t) {
        QStringList out;
        for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
        return out;
    }
    // visualItemRect gives viewport coordinates, so the click has to go to the viewport and not to
    // the table widget.
    static void clickRow(QTableWidget* t, int r) {
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(r, 0)).center());
    }
    // As the window system delivers it: a click, then the double click and its release.
    static void doubleClickRow(QTableWidget* t, int r) {
        // Computed once, since the edit command may have rebuilt the table, and moved the entry,
        // before the release is sent.
        const QPoint p = t->visualItemRect(t->item(r, 0)).center();
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, p);
    }

    EditorUi ui;
    // Plays the user's input in the dialog; left empty, the form is confirmed or cancelled as it
    // was opened.
    std::function<void()> fill;
    bool dialogAnswer = true;
    DeleteChoice deleteAnswer = DeleteChoice::Ja;
    QStringList captions, questions, messages;
    // Filled together with questions, so the same index in both belongs to the same delete
    // question.
    std::vector<DeleteButtons> buttons;
    // One element for each report of a page. Refused and cancelled commands report too, so the
    // tests check the size before they index.
    std::vector<EditEffects> effects;
};

// Five entries give three rows: the deleted one and the series are left out. Order follows month
// and day and ignores the year, so Ben of 1990 (01/12) stands before Anna of 1950 (05/03).
TEST_F(ListPages, YearlyRowsThroughTheYear) {
    add(kJaehrlich, day(1950, 5, 3), QStringLiteral("Anna"), 1);
    // No category matches 42, so that cell stays blank, while 1 and 2 show cats[0] and cats[1].
    add(kJaehrlich, day(1990, 1, 12), QStringLiteral("Ben"), 42);
    add(kJaehrlich, day(1980, 12, 24), QStringLiteral("gelöscht")).del = 1;
    add(kSerie, day(2024, 1, 1), QStringLiteral("keine Jahresangabe"));
    add(kJaehrlich, day(1970, 8, 30), QStringLiteral("Carl"), 2);
    // Set before the page is made; it returns below as the width of column 1.
    settings.Form1.Panel2_Tag = 111;
    auto page = shown<YearlyListPage>();
    QTableWidget* t = page->table();
    EXPECT_EQ(headings(t), (QStringList{QStringLiteral("Datum M/T"), QStringLiteral("Sternzeichen"),
                                        QStringLiteral("Kategorie"), QStringLiteral("Termine")}));
    const int widths[] = {80, 111, 100};
    // The fixed columns add up to 80 + 111 + 100 = 291, the amount taken off the viewport width
    // for the last column.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(t->columnWidth(c), widths[c]) << c;
    // The text column takes the rest of the page.
    EXPECT_EQ(t->columnWidth(3), t->viewport()->width() - 291);
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(row(t, 0), (QStringList{QStringLiteral("01 / 12"), QStringLiteral("Steinbock"), QString(),
                                      QStringLiteral("Ben")}));
    EXPECT_EQ(row(t, 1), (QStringList{QStringLiteral("05 / 03"), QStringLiteral("Stier"), cats[0].name,
                                      QStringLiteral("Anna")}));
    EXPECT_EQ(row(t, 2), (QStringList{QStringLiteral("08 / 30"), QStringLiteral("Jungfrau"), cats[1].name,
                                      QStringLiteral("Carl")}));
    EXPECT_EQ(t->currentRow(), 2); // the latest date in the year
    EXPECT_TRUE(t->selectionModel()->isRowSelected(2, {}));
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Case decides nothing: "b" sorts between "A" and "Sport", where a plain character comparison
// would put it last.
TEST_F(ListPages, SeriesRowsByTextWithoutCase) {
    series(QStringLiteral("b"), 3001, 0);
    series(QStringLiteral("Sport"), 1, 2);
    series(QStringLiteral("A"), 1100, 3);
    series(QStringLiteral("weg")).del = 1;
    auto page = shown<SeriesListPage>();
    QTableWidget* t = page->table();
    EXPECT_EQ(headings(t), (QStringList{QStringLiteral("Zeitpunkt"), QStringLiteral("Termin")}));
    EXPECT_EQ(t->columnWidth(0), 180);
    EXPECT_EQ(t->columnWidth(1), t->viewport()->width() - 180);
    EXPECT_EQ(column(t, 1), (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Sport")}));
    EXPECT_EQ(column(t, 0), (QStringList{QStringLiteral("am 3. Montag im Monat"),
                                         QStringLiteral("jeden Dienstag"), QStringLiteral("alle 2 Wochen")}));
    // "A" was added after "b" and "Sport", and the later "weg" is deleted, so row 0 is selected
    // although it is the first by text.
    EXPECT_EQ(t->currentRow(), 0); // the last series in entry-list order

    // A click on a heading does not sort.
    QHeaderView* h = t->horizontalHeader();
    // The point lies 20 pixels inside the section, away from its left edge, where a press would
    // count as resizing.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(0) + 20, 5));
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 20, 5));
    EXPECT_EQ(column(t, 1), (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Sport")}));
}

TEST_F(ListPages, ButtonsCaptionsAndHints) {
    auto yearly = shown<YearlyListPage>();
    auto ser = shown<SeriesListPage>();
    // Captions are compared exactly, so the two leading spaces of the series page's change button
    // are part of the expectation.
    struct Case {
        QPushButton* button;
        QString caption, hint;
    } cases[] = {
        {yearly->neuButton(), QStringLiteral("Neu"),
         QStringLiteral("Legt einen neuen jährlichen Termin an.")},
        {yearly->loeschenButton(), QStringLiteral("Löschen"), QStringLiteral("Löscht den markierten Termin")},
        {yearly->aendernButton(), QStringLiteral("Ändern"),
         QStringLiteral("Speichert den ausgewählten / neuen Termin.")},
        {yearly->druckenButton(), QStringLiteral("Drucken"),
         QStringLiteral("Druckt die jährlichen Termine aus und legt die Datei jTermine.txt an.")},
        {ser->neuButton(), QStringLiteral("Neu"), QStringLiteral("Fügt einen neuen Serientermin ein.")},
        {ser->loeschenButton(), QStringLiteral("Löschen"),
         QStringLiteral("Löscht den markierten Serientermin.")},
        {ser->aendernButton(), QStringLiteral("  Ändern"),
         QStringLiteral("Speichert den ausgewählten / neuen Serientermin.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.button->text(), c.caption);
        EXPECT_EQ(c.button->toolTip(), c.hint);
    }
    EXPECT_TRUE(yearly->druckenButton()->isEnabled());
    EXPECT_TRUE(yearly->neuButton()->isEnabled());
}

// Every way to start a command, on both pages.
enum class Trigger {
    Insert,
    KeypadPlus,
    Return,
    Enter,
    Delete,
    DoubleClick,
    NeuButton,
    AendernButton,
    LoeschenButton,
    PlainPlus
};
// What a trigger led to, judged from outside: the captions noted by the dialog callback and the
// questions noted by the delete callback.
enum class Reached { NewDialog, EditDialog, DeleteQuestion, Nothing };

struct TriggerCase {
    bool seriesPage;
    Trigger trigger;
    Reached reached;
};

// GoogleTest finds this by argument type and uses it to describe a failing parameter; it has to
// stay in the namespace of TriggerCase.
void PrintTo(const TriggerCase& c, std::ostream* os) {
    *os << (c.seriesPage ? "series" : "yearly") << " trigger " << static_cast<int>(c.trigger) << " reaches "
        << static_cast<int>(c.reached);
}

// Inherits the whole fixture and adds the parameter, so each case gets a fresh entry list and
// fresh recordings.
class ListPageTriggers : public ListPages, public ::testing::WithParamInterface<TriggerCase> {};

// Each case fires one trigger on a page with two entries of its kind and checks that only the
// expected callback ran.
TEST_P(ListPageTriggers, ReachTheCommand) {
    const TriggerCase& c = GetParam();
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("j1"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("j2"));
    series(QStringLiteral("s1"));
    series(QStringLiteral("s2"));
    // Both answers refuse, so whatever the trigger reaches, the four entries must come out
    // unchanged.
    dialogAnswer = false;
    deleteAnswer = DeleteChoice::Nein;
    std::unique_ptr<ListPage> page;
    // The two calls return different pointer types without a common one, so a conditional
    // expression would not compile.
    if (c.seriesPage) page = shown<SeriesListPage>();
    else page = shown<YearlyListPage>();
    QTableWidget* t = page->table();
    switch (c.trigger) {
    case Trigger::Insert: QTest::keyClick(t, Qt::Key_Insert); break;
    // Only the keypad modifier separates this from PlainPlus, which must start nothing.
    case Trigger::KeypadPlus: QTest::keyClick(t, Qt::Key_Plus, Qt::KeypadModifier); break;
    case Trigger::PlainPlus: QTest::keyClick(t, Qt::Key_Plus); break;
    case Trigger::Return: QTest::keyClick(t, Qt::Key_Return); break;
    case Trigger::Enter: QTest::keyClick(t, Qt::Key_Enter, Qt::KeypadModifier); break;
    case Trigger::Delete: QTest::keyClick(t, Qt::Key_Delete); break;
    // Selects row 0 itself; the keys and buttons act on the row the page selected when it was
    // built.
    case Trigger::DoubleClick: doubleClickRow(t, 0); break;
    case Trigger::NeuButton: QTest::mouseClick(page->neuButton(), Qt::LeftButton); break;
    case Trigger::AendernButton: QTest::mouseClick(page->aendernButton(), Qt::LeftButton); break;
    case Trigger::LoeschenButton: QTest::mouseClick(page->loeschenButton(), Qt::LeftButton); break;
    }
    const QString newCaption = c.seriesPage ? QStringLiteral("Neuen Serientermin Termin anlegen...")
                                            : QStringLiteral("Neuen jährlichen Termin anlegen...");
    const QString editCaption = c.seriesPage ? QStringLiteral("Serientermin ändern...")
                                             : QStringLiteral("Jährlichen Termin ändern...");
    switch (c.reached) {
    case Reached::NewDialog:
        // Comparing with a one-element list also catches a dialog opened twice, for example by
        // both halves of a double click.
        EXPECT_EQ(captions, QStringList{newCaption});
        EXPECT_TRUE(questions.isEmpty());
        break;
    case Reached::EditDialog:
        EXPECT_EQ(captions, QStringList{editCaption});
        EXPECT_TRUE(questions.isEmpty());
        break;
    case Reached::DeleteQuestion:
        EXPECT_TRUE(captions.isEmpty());
        ASSERT_EQ(questions.size(), 1);
        // The series page has to ask the same plain yes/no question as the yearly page.
        EXPECT_EQ(buttons[0], DeleteButtons::JaNein);
        break;
    case Reached::Nothing:
        EXPECT_TRUE(captions.isEmpty());
        EXPECT_TRUE(questions.isEmpty());
        break;
    }
    // Nothing was confirmed: the entries are as before.
    EXPECT_EQ(kal.count(), 4);
    for (int i = 0; i < kal.count(); ++i) EXPECT_EQ(kal.at(i).del, 0);
}

// Ten triggers for each of two pages make 20 cases. A new Trigger needs a line here and a case in
// the switch above.
std::vector<TriggerCase> triggerCases() {
    std::vector<TriggerCase> out;
    for (bool s : {false, true}) {
        out.push_back({s, Trigger::Insert, Reached::NewDialog});
        out.push_back({s, Trigger::KeypadPlus, Reached::NewDialog});
        out.push_back({s, Trigger::NeuButton, Reached::NewDialog});
        out.push_back({s, Trigger::PlainPlus, Reached::Nothing});
        out.push_back({s, Trigger::Return, Reached::EditDialog});
        out.push_back({s, Trigger::Enter, Reached::EditDialog});
        out.push_back({s, Trigger::DoubleClick, Reached::EditDialog});
        out.push_back({s, Trigger::AendernButton, Reached::EditDialog});
        out.push_back({s, Trigger::Delete, Reached::DeleteQuestion});
        out.push_back({s, Trigger::LoeschenButton, Reached::DeleteQuestion});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cases, ListPageTriggers, ::testing::ValuesIn(triggerCases()));

// With no row selected, edit and delete must end before the dialog or question and report no
// effects at all. The recordings are shared by both rounds, so a slip on the first page shows at
// once.
TEST_F(ListPages, EmptyListsOfferOnlyNew) {
    for (bool seriesPage : {false, true}) {
        std::unique_ptr<ListPage> page;
        if (seriesPage) page = shown<SeriesListPage>();
        else page = shown<YearlyListPage>();
        QTest::keyClick(page->table(), Qt::Key_Return);
        QTest::keyClick(page->table(), Qt::Key_Delete);
        QTest::mouseClick(page->aendernButton(), Qt::LeftButton);
        QTest::mouseClick(page->loeschenButton(), Qt::LeftButton);
        EXPECT_TRUE(captions.isEmpty());
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_TRUE(effects.empty());
    }
}

// Deleting only sets del and keeps the entry in place, so kal.at(1) and kal.at(2) go on meaning
// "b" and "c" while the table shrinks from 3 rows to 2 and then to 1.
TEST_F(ListPages, YearlyDeleteAnsweredEachWay) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("b"));
    add(kJaehrlich, day(1950, 3, 1), QStringLiteral("c"));
    auto page = shown<YearlyListPage>();
    QTableWidget* t = page->table();
    clickRow(t, 1);

    deleteAnswer = DeleteChoice::Nein;
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Wollen Sie den Termin \"b\" wirklich löschen?")});
    EXPECT_EQ(kal.at(1).del, 0);
    EXPECT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->currentRow(), 1);
    ASSERT_EQ(effects.size(), 1u);
    // A refused deletion is still reported, with dataChanged false.
    EXPECT_FALSE(effects[0].dataChanged);

    deleteAnswer = DeleteChoice::Ja;
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(kal.at(1).del, 1);
    EXPECT_EQ(column(t, 3), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(t->currentRow(), 1); // same position: now c
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_TRUE(effects[1].dataChanged);

    // The last row deleted: the new last row is selected.
    QTest::mouseClick(page->loeschenButton(), Qt::LeftButton);
    EXPECT_EQ(kal.at(2).del, 1);
    EXPECT_EQ(column(t, 3), QStringList{QStringLiteral("a")});
    EXPECT_EQ(t->currentRow(), 0);
    EXPECT_TRUE(t->selectionModel()->isRowSelected(0, {}));
}

// The page starts on the last series, "c", so row 0 is clicked first.
TEST_F(ListPages, SeriesDeleteAnsweredEachWay) {
    series(QStringLiteral("a"));
    series(QStringLiteral("b"));
    series(QStringLiteral("c"));
    auto page = shown<SeriesListPage>();
    QTableWidget* t = page->table();
    clickRow(t, 0);

    deleteAnswer = DeleteChoice::Nein;
    QTest::mouseClick(page->loeschenButton(), Qt::LeftButton);
    EXPECT_EQ(kal.at(0).del, 0);
    EXPECT_EQ(t->rowCount(), 3);

    deleteAnswer = DeleteChoice::Ja;
    QTest::keyClick(t, Qt::Key_Delete);
    // Never the single-occurrence choice from this list: the whole series goes.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1], DeleteButtons::JaNein);
    EXPECT_EQ(questions[1], QStringLiteral("Wollen Sie den Termin \"a\" wirklich löschen?"));
    EXPECT_EQ(kal.at(0).del, 1);
    // No exception date is written: the deletion marks the series itself.
    EXPECT_TRUE(kal.at(0).STException.isEmpty());
    EXPECT_EQ(column(t, 1), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // Position 0 is kept and now holds "b", although a fresh build would select the last series,
    // "c".
    EXPECT_EQ(t->currentRow(), 0);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_TRUE(effects[1].dataChanged);
}

// The edited entry moves from first to last, while the selection stays on row 0, which then shows
// "b". Code that needs the edited entry must not take it from the current row.
TEST_F(ListPages, YearlyEditKeepsTheRowPosition) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("b"));
    add(kJaehrlich, day(1950, 3, 1), QStringLiteral("c"));
    auto page = shown<YearlyListPage>();
    QTableWidget* t = page->table();
    clickRow(t, 0);
    fill = [this] {
        EXPECT_EQ(ed.form().textinput, QStringLiteral("a"));
        ed.form().textinput = QStringLiteral("a2");
        ed.form().dateinput = day(1950, 12, 1); // moves to the end of the year
    };
    doubleClickRow(t, 0);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("a2"));
    EXPECT_EQ(column(t, 3), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a2")}));
    EXPECT_EQ(t->currentRow(), 0); // the position, not the entry
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_TRUE(effects[0].dataChanged);
    EXPECT_TRUE(effects[0].confirmed);

    // Cancelled: nothing changes and the selection stays.
    fill = nullptr;
    dialogAnswer = false;
    clickRow(t, 1);
    QTest::keyClick(t, Qt::Key_Return);
    // Row 1 shows "c" after the move, and "c" is still entry 2, because editing reorders only the
    // table and not the entry list.
    EXPECT_EQ(kal.at(2).Text, QStringLiteral("c"));
    EXPECT_EQ(t->currentRow(), 1);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_FALSE(effects[1].dataChanged);
}

// After adding, the selection is on "Dezember" in row 1, the latest date in the year, and not on
// the new "Juni" in row 0. The new entry is found through added instead.
TEST_F(ListPages, YearlyNewIsListedAndReported) {
    add(kJaehrlich, day(1950, 12, 1), QStringLiteral("Dezember"));
    auto page = shown<YearlyListPage>();
    fill = [this] {
        EXPECT_EQ(ed.form().dateinput, day(2024, 6, 15)); // today
        ed.form().textinput = QStringLiteral("Juni");
    };
    QTest::keyClick(page->table(), Qt::Key_Insert);
    ASSERT_EQ(kal.count(), 2);
    EXPECT_EQ(kal.at(1).Typ, kJaehrlich);
    EXPECT_EQ(column(page->table(), 3), (QStringList{QStringLiteral("Juni"), QStringLiteral("Dezember")}));
    EXPECT_EQ(page->table()->currentRow(), 1);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_TRUE(effects[0].dataChanged);
    // The pointer refers to the entry inside the list and not to a copy.
    EXPECT_EQ(effects[0].added, &kal.at(1));

    // An empty text is discarded.
    fill = [this] { ed.form().textinput.clear(); };
    QTest::mouseClick(page->neuButton(), Qt::LeftButton);
    EXPECT_EQ(kal.count(), 2);
    EXPECT_EQ(page->table()->rowCount(), 2);
}

// A new series takes its start date from currentDay, unlike a new yearly entry, which starts on
// today's date. The function is set after the page is shown, so it has to be asked when the
// command runs.
TEST_F(ListPages, SeriesNewStartsOnTheCurrentDay) {
    series(QStringLiteral("m"));
    auto page = shown<SeriesListPage>();
    static_cast<SeriesListPage*>(page.get())->currentDay = [] { return day(2024, 3, 4); };
    fill = [this] {
        EXPECT_EQ(ed.form().st.startdate, day(2024, 3, 4));
        ed.form().st.sTermin = QStringLiteral("Yoga");
    };
    QTest::keyClick(page->table(), Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_EQ(kal.count(), 2);
    EXPECT_EQ(kal.at(1).DatumZeit, day(2024, 3, 4));
    EXPECT_EQ(column(page->table(), 1), (QStringList{QStringLiteral("m"), QStringLiteral("Yoga")}));
    EXPECT_EQ(page->table()->currentRow(), 1); // the newest series
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_TRUE(effects[0].dataChanged && effects[0].refill);
}

// Renaming "a" to "z" turns the order into "c", "z". The selection then comes from the rebuild,
// which picks the last series in the entry list.
TEST_F(ListPages, SeriesEditSelectsTheRowOfTheBuild) {
    series(QStringLiteral("a"));
    series(QStringLiteral("c"));
    auto page = shown<SeriesListPage>();
    QTableWidget* t = page->table();
    clickRow(t, 0);
    fill = [this] {
        EXPECT_EQ(ed.form().st.sTermin, QStringLiteral("a"));
        ed.form().st.sTermin = QStringLiteral("z");
        // Choice 3 with everyWochentag 1 is what row 1 then shows as "jeden Dienstag".
        ed.form().st.choice = 3;
        ed.form().st.everyWochentag = 1;
    };
    QTest::mouseClick(page->aendernButton(), Qt::LeftButton);
    EXPECT_EQ(kal.at(0).Text, QStringLiteral("z"));
    EXPECT_EQ(row(t, 1), (QStringList{QStringLiteral("jeden Dienstag"), QStringLiteral("z")}));
    EXPECT_EQ(t->currentRow(), 0); // "c", the last series in entry-list order
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_TRUE(effects[0].alarmRefresh);
    EXPECT_TRUE(effects[0].dataChanged);

    fill = nullptr;
    dialogAnswer = false;
    QTest::keyClick(t, Qt::Key_Return);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_TRUE(effects[1].alarmRefresh); // also after a cancel
    EXPECT_FALSE(effects[1].dataChanged);
}

// The page starts on row 1, the later date; Key_Up moves to row 0, and the deletion has to follow
// that move and mark "a", not "b".
TEST_F(ListPages, UserSelectionIsWhatTheCommandsUse) {
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    add(kJaehrlich, day(1950, 2, 1), QStringLiteral("b"));
    auto page = shown<YearlyListPage>();
    QTableWidget* t = page->table();
    QTest::keyClick(t, Qt::Key_Up); // arrow keys stay the list's own
    EXPECT_EQ(t->currentRow(), 0);
    QTest::keyClick(t, Qt::Key_Delete);
    EXPECT_EQ(kal.at(0).del, 1);
    EXPECT_EQ(kal.at(1).del, 0);
}

// The width travels through settings: dragging column 1 writes it, and both a rebuild and a second
// page read it back.
TEST_F(ListPages, StarSignWidthIsRemembered) {
    auto page = shown<YearlyListPage>();
    EXPECT_EQ(page->table()->columnWidth(1), 80);
    page->table()->horizontalHeader()->resizeSection(1, 133);
    EXPECT_EQ(settings.Form1.Panel2_Tag, 133);
    page->table()->horizontalHeader()->resizeSection(3, 222); // other columns are not remembered
    EXPECT_EQ(settings.Form1.Panel2_Tag, 133);
    page->rebuild();
    EXPECT_EQ(page->table()->columnWidth(1), 133);

    auto again = shown<YearlyListPage>();
    EXPECT_EQ(again->table()->columnWidth(1), 133);
}

// The entry is added while the page is hidden and no signal tells the page, so only showing it
// again can bring the row in.
TEST_F(ListPages, ShowingThePageRebuildsIt) {
    auto page = shown<YearlyListPage>();
    EXPECT_EQ(page->table()->rowCount(), 0);
    page->hide();
    add(kJaehrlich, day(1950, 1, 1), QStringLiteral("a"));
    page->show();
    EXPECT_EQ(page->table()->rowCount(), 1);
    EXPECT_EQ(page->table()->currentRow(), 0);
}

} // namespace
