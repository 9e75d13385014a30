/*
 * Works the entry dialog with key presses and mouse clicks and checks what reaches the entry, the
 * calendar and the settings. The fixture joins a calendar on a fixed clock, the editing logic and
 * the window through the `EditorUi` that the window hands out. A test first stores its steps with
 * `whenShown` and then calls `TerminAendern` or `runNew`, which returns only when the steps have
 * ended the dialog; stored entries are checked after that. Where another modal dialog opens
 * instead, a zero timer queued beforehand answers it.
 */
#include "app/entryeditorwindow.h"

#include "app_support.h"
#include "support/dates.h"
#include "support/entries.h"
#include "testfiles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zf;

namespace {

using zf::test::at;
using zf::test::day;

// A member of this type declared first gets the application object ready before the window member
// is built. `SetUp` would be too late, because members are built before it runs.
struct AppInit {
    AppInit() { apptest::ensureApp(); }
};

// Holds one calendar, one editor and one window for each test. Entries are created with `add`, the
// dialog is worked through `type`, `key`, `ok` and `cancel`, and these act on whichever control
// has the focus.
class EntryEditorWindowTest : public ::testing::Test {
protected:
    EntryEditorWindowTest()
        : clock(QDateTime(QDate(2024, 6, 15), QTime(10, 0), Qt::UTC)), kal(clock), ed(kal, settings) {
        // Item 0 stands for no category, so the item index in the box equals the number kept in
        // the entry's `k`.
        form.setCategories(defaultCategories()); // six categories, seven items
        form.setColourChooser([](const QColor&) -> std::optional<QColor> { return std::nullopt; });
        ui = form.ui();
    }
    ~EntryEditorWindowTest() override {
        // A test that failed half-way must not leave the modal loop running.
        if (form.isVisible()) form.reject();
    }

    // Gives the entry an end equal to its start. Tests that need a longer span set `DatumZeitEnde`
    // afterwards.
    TTermin& add(int typ, double start, const QString& text = QStringLiteral("Eintrag")) {
        TTermin& t = test::addEntry(kal, typ, start, text);
        t.DatumZeitEnde = start;
        return t;
    }

    // Runs `steps` in the shown dialog; steps end it with a key or a button.
    void whenShown(std::function<void()> steps) {
        // `steps` is copied, but the lambdas passed in capture the test's locals by reference.
        // That works because the editor call blocks in the test's own scope until the dialog is
        // closed. A dialog left open is rejected here, since otherwise that call would never
        // return.
        form.setOnShown([this, steps] {
            steps();
            if (form.isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                form.reject();
            }
        });
    }

    // Finds a control by its object name. A wrong name or type is reported by name here, before
    // the caller uses the pointer.
    template <class W> W* child(const char* name) {
        W* w = form.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // `focusWidget` gives the child that last received the focus within the window, even if the
    // window is not active, so the tests do not depend on the desktop activating it.
    QWidget* focused() { return form.focusWidget(); }
    QString focusName() { return focused() ? focused()->objectName() : QString(); }
    // Each character goes to the control that has the focus at that moment, as from a keyboard.
    void type(const QString& s) {
        for (QChar ch : s) QTest::keyClicks(focused(), QString(ch));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(focused(), k, mods); }
    // Ctrl+Enter confirms from whichever control has the focus, whereas a plain Enter on the
    // cancel button would cancel.
    void ok() { key(Qt::Key_Return, Qt::ControlModifier); }
    void cancel() { key(Qt::Key_Escape); }

    // The order of these members matters: they are built from top to bottom, and the calendar
    // needs the clock, the editor needs the calendar and the settings, and the window needs the
    // editor.
    AppInit init;
    FixedClock clock;
    Kalender kal;
    SettingsRecord settings;
    TerminEditor ed;
    EntryEditorWindow form{ed};
    EditorUi ui;
};

// ------------------------------------------------------------------------------------------ pages

struct PageCase {
    // Multi-day entries and day colours share page 4, so only the heading tells those two apart.
    int typ;
    int page;
    const char16_t* heading;
    const char* focus;
};

class EntryEditorWindowPages : public EntryEditorWindowTest,
                               public ::testing::WithParamInterface<PageCase> {};

TEST_P(EntryEditorWindowPages, EachKindOpensItsPageWithTheTextSelected) {
    const PageCase& c = GetParam();
    TTermin& e = add(c.typ, at(2024, 6, 10, 9, 0));
    // The values are collected while the dialog is open and compared after it has closed, when
    // page and focus no longer need to be as they were.
    int page = -1;
    QString heading, focus, selected, title;
    whenShown([&] {
        page = form.pages()->currentIndex();
        heading = form.heading()->text();
        focus = focusName();
        // The whole text is selected on opening, so that the first character typed replaces it.
        // Other tests here rely on this.
        if (auto* edit = qobject_cast<QLineEdit*>(focused())) selected = edit->selectedText();
        title = form.windowTitle();
        cancel();
    });
    EXPECT_FALSE(ed.TerminAendern(e, QStringLiteral("Titel"), ui));
    EXPECT_EQ(page, c.page);
    EXPECT_EQ(heading, QString::fromUtf16(c.heading));
    EXPECT_EQ(focus, QString::fromLatin1(c.focus));
    EXPECT_EQ(selected, QStringLiteral("Eintrag"));
    EXPECT_EQ(title, QStringLiteral("Titel"));
    EXPECT_EQ(e.Text, QStringLiteral("Eintrag"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, EntryEditorWindowPages,
                         ::testing::Values(PageCase{kNormal, 3, u"Termin", "t_text"},
                                           PageCase{kJaehrlich, 0, u"Jährlicher Termin", "textinput"},
                                           PageCase{kMehrtaegig, 4, u"Mehrtägiger Termin", "mt_text"},
                                           PageCase{kTagesfarbe, 4, u"Tagesfarbe", "mt_text"},
                                           PageCase{kSerie, 1, u"Serientermin", "st_STermin"},
                                           PageCase{kAufgabe, 2, u"Aufgabe", "a_text"}));

TEST_F(EntryEditorWindowTest, AppointmentFieldsShowTheEntryAndChangingOnlyTheDateKeepsTheTime) {
    TTermin& e = add(kNormal, at(2024, 6, 10, 9, 0), QStringLiteral("Arzt"));
    e.checkable = true;
    e.Links = QStringLiteral("https://example.org");
    e.k = 3;
    whenShown([&] {
        EXPECT_EQ(child<QDateEdit>("T_date")->text(), QStringLiteral("10.06.2024"));
        EXPECT_EQ(child<QTimeEdit>("t_time")->text(), QStringLiteral("09:00"));
        EXPECT_TRUE(child<QCheckBox>("t_checkable")->isChecked());
        EXPECT_FALSE(child<QCheckBox>("t_checked")->isChecked());
        EXPECT_EQ(child<QLineEdit>("DocumentLinkEdit")->text(), QStringLiteral("https://example.org"));
        EXPECT_EQ(form.categoryBox()->currentIndex(), 3);
        auto* date = child<QDateEdit>("T_date");
        date->setFocus();
        // The arrow keys change only the current section, so two steps up turn the 10th into the
        // 12th.
        date->setCurrentSection(QDateTimeEdit::DaySection);
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    // Date and time sit in separate fields, and the untouched 09:00 has to be joined to the new
    // date.
    EXPECT_DOUBLE_EQ(e.DatumZeit, at(2024, 6, 12, 9, 0));
    EXPECT_EQ(e.Text, QStringLiteral("Arzt"));
    EXPECT_EQ(e.k, 3);
}

TEST_F(EntryEditorWindowTest, YearlyDateShowsDayAndMonthAndKeepsTheYear) {
    TTermin& e = add(kJaehrlich, day(1950, 5, 3), QStringLiteral("Anna"));
    whenShown([&] {
        auto* date = child<QDateEdit>("dateinput");
        // The field hides the year, so 1950 has to survive although the user never sees it: one
        // step up gives 4 May 1950.
        EXPECT_EQ(date->text(), QStringLiteral("03.05"));
        date->setFocus();
        date->setCurrentSection(QDateTimeEdit::DaySection);
        key(Qt::Key_Up);
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.DatumZeit, day(1950, 5, 4));
}

TEST_F(EntryEditorWindowTest, YearlyPageTellsHowABirthYearGivesTheAge) {
    TTermin& e = add(kJaehrlich, day(1950, 5, 3), QStringLiteral("Anna"));
    const QString hint = QStringLiteral("[1990] im Text zeigt das Alter, z. B. Anna [1990]");
    QLabel* found = nullptr;
    bool visible = false, besideOrBelow = false, onPage = false;
    whenShown([&] {
        auto* text = child<QLineEdit>("textinput");
        // This searches the labels of all pages, which is why visibility and the parent are
        // checked as well.
        for (QLabel* l : form.findChildren<QLabel*>())
            if (l->text() == hint) found = l;
        if (found) {
            visible = found->isVisible();
            // The geometry of a widget is relative to its parent, so the two rectangles can be
            // compared only if both have the same one.
            onPage = found->parentWidget() == text->parentWidget();
            const QRect t = text->geometry(), h = found->geometry();
            // Either the hint starts at or under the lower edge of the text field, or it starts to
            // the right of it and above that edge.
            besideOrBelow = h.top() >= t.bottom() || (h.left() >= t.right() && h.top() < t.bottom());
        }
        cancel();
    });
    EXPECT_FALSE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(onPage);
    EXPECT_TRUE(besideOrBelow);
}

TEST_F(EntryEditorWindowTest, SeriesControlsShowTheRuleAndAnUntouchedTimeKeepsItsSeconds) {
    // The field shows only hours and minutes. Writing 09:00 back would lose the 30 seconds, so an
    // untouched time must keep the stored value.
    TTermin& e = add(kSerie, at(2024, 3, 5, 9, 0, 30), QStringLiteral("Chor"));
    e.STconfi = 1203; // the 2nd Tuesday in March
    e.STconfiNumber = 2;
    e.STException = QStringLiteral("-2024.03.12");
    whenShown([&] {
        EXPECT_TRUE(child<QRadioButton>("st_RadioGroup1_1")->isChecked());
        EXPECT_EQ(child<QSpinBox>("st_JederAnz")->value(), 2);
        EXPECT_EQ(child<QComboBox>("st_jederWochentag")->currentText(), QStringLiteral("Dienstag"));
        EXPECT_EQ(child<QComboBox>("st_imMonate")->currentText(), QStringLiteral("im März"));
        EXPECT_EQ(child<QLineEdit>("st_STException")->text(), QStringLiteral("-2024.03.12"));
        EXPECT_EQ(child<QTimeEdit>("st_Zeit")->text(), QStringLiteral("09:00"));
        auto* n = child<QSpinBox>("st_JederAnz");
        n->setFocus();
        // Selects the old 2, so that the typed 3 replaces it and does not become a second digit.
        n->selectAll();
        type(QStringLiteral("3"));
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    // The rule and its number are kept apart: going from the 2nd to the 3rd Tuesday changes
    // `STconfiNumber` and leaves `STconfi` at 1203.
    EXPECT_EQ(e.STconfi, 1203);
    EXPECT_EQ(e.STconfiNumber, 3);
    EXPECT_DOUBLE_EQ(e.DatumZeit, at(2024, 3, 5, 9, 0, 30));
}

TEST_F(EntryEditorWindowTest, TimeTypedIntoTheSeriesTimeFieldIsStored) {
    TTermin& e = add(kSerie, at(2024, 3, 4, 0, 0, 0), QStringLiteral("Training"));
    e.STconfi = 3000; // every Monday
    whenShown([&] {
        auto* t = child<QTimeEdit>("st_Zeit");
        t->setFocus();
        t->setSelectedSection(QDateTimeEdit::HourSection);
        // Typed without a colon: after 19 the hours are full, and 30 has to go to the minutes.
        type(QStringLiteral("1930"));
        EXPECT_EQ(t->time(), QTime(19, 30));
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(decodeTime(e.DatumZeit).hour, 19);
    EXPECT_EQ(decodeTime(e.DatumZeit).minute, 30);
}

TEST_F(EntryEditorWindowTest, AClickIntoATimeOrDateFieldSelectsThePartUnderThePointer) {
    TTermin& e = add(kSerie, at(2024, 3, 4, 0, 0, 0), QStringLiteral("Training"));
    e.STconfi = 3000;
    whenShown([&] {
        auto* t = child<QTimeEdit>("st_Zeit");
        // The click has to go to the line edit inside the time field, as that is the widget under
        // the pointer.
        auto* line = t->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        // Between the two hour digits, where a plain click leaves the cursor.
        const int x = 4 + line->fontMetrics().horizontalAdvance(QStringLiteral("0"));
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
        // Lets whatever the click has queued run before the section is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(t->currentSection(), QDateTimeEdit::HourSection);
        // Shows that the hours really are selected: typing replaces both digits, although the
        // click landed between them.
        type(QStringLiteral("1930"));
        EXPECT_EQ(t->time(), QTime(19, 30));
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(decodeTime(e.DatumZeit).hour, 19);
}

// The controls exist as soon as the window is built, so the limits can be read without opening the
// dialog. The field for the last days of a month accepts more than the common maximum.
TEST_F(EntryEditorWindowTest, SeriesNumberFieldsTakeOnlyTheirRange) {
    auto* alle = child<QSpinBox>("st_alleTageZahl");
    auto* jeder = child<QSpinBox>("st_JederAnz");
    auto* letzte = child<QSpinBox>("st_AmLetztenZahl");
    EXPECT_EQ(alle->minimum(), 1);
    EXPECT_EQ(alle->maximum(), kSeriesNumberMax);
    EXPECT_EQ(jeder->maximum(), kSeriesNumberMax);
    EXPECT_EQ(letzte->minimum(), 1);
    EXPECT_GT(letzte->maximum(), kSeriesNumberMax);
}

TEST_F(EntryEditorWindowTest, TaskListBoxOffersTheListsAndTakesATypedOne) {
    TTermin& e = add(kAufgabe, day(2024, 6, 20), QStringLiteral("Milch"));
    e.Liste = QStringLiteral("Einkauf");
    add(kAufgabe, day(2024, 6, 20)).Liste = QStringLiteral("Filme");
    TTermin& gone = add(kAufgabe, day(2024, 6, 20));
    gone.Liste = QStringLiteral("Alt");
    // A deleted task must not bring its list into the box, so "Alt" is missing from the items
    // below.
    gone.del = 1;
    whenShown([&] {
        auto* box = child<QComboBox>("CBListe");
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        EXPECT_EQ(items, (QStringList{QStringLiteral("Einkauf"), QStringLiteral("Filme")}));
        EXPECT_EQ(box->currentText(), QStringLiteral("Einkauf"));
        box->setFocus();
        box->lineEdit()->selectAll();
        // A name that is not among the offered lists is accepted and becomes the list of this
        // task.
        type(QStringLiteral("Kino"));
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.Liste, QStringLiteral("Kino"));
}

// ------------------------------------------------------------------------------------------ quick time entry

struct QuickCase {
    const char16_t* typed; // all sent to the control that had the focus when the dialog opened
    int hour, minute;      // -1: all-day
    const char16_t* text;
};

// Runs the fixture once for each typed text.
class EntryEditorWindowQuick : public EntryEditorWindowTest,
                               public ::testing::WithParamInterface<QuickCase> {};

TEST_P(EntryEditorWindowQuick, NewAppointmentTypedIntoTheTimeField) {
    const QuickCase& c = GetParam();
    QString opened;
    whenShown([&] {
        opened = focusName();
        // `focused()` is evaluated once here, unlike in `type`. The letters still go to the time
        // field after the focus has moved on, and none of them may be lost on the way to the text.
        QTest::keyClicks(focused(), QString::fromUtf16(c.typed));
        ok();
    });
    const EditEffects ef = ed.runNew(ed.newAppointment(day(2024, 6, 15), {}), ui);
    EXPECT_EQ(opened, QStringLiteral("t_time"));
    ASSERT_EQ(kal.count(), 1);
    const TTermin& t = kal.at(0);
    // The reported entry has to be the very one in the calendar, hence the comparison of
    // addresses.
    EXPECT_EQ(ef.added, &t);
    EXPECT_EQ(t.Typ, kNormal);
    // An all-day entry is stored as the bare day with no fraction for the time.
    EXPECT_DOUBLE_EQ(t.DatumZeit, c.hour < 0 ? day(2024, 6, 15) : at(2024, 6, 15, c.hour, c.minute));
    EXPECT_EQ(t.Text, QString::fromUtf16(c.text));
}

// In "1430Zahnarzt" two digits fill the hours, two the minutes, and the Z starts the text. In
// "9:05Bus" the colon ends the hours after one digit. A first character that is no digit makes the
// entry all-day, and a leading space is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, EntryEditorWindowQuick,
                         ::testing::Values(QuickCase{u"20Party", 20, 0, u"Party"},
                                           QuickCase{u"1430Zahnarzt", 14, 30, u"Zahnarzt"},
                                           QuickCase{u"9:05Bus", 9, 5, u"Bus"},
                                           QuickCase{u"Kino", -1, 0, u"Kino"},
                                           QuickCase{u" Kino", -1, 0, u"Kino"}));

TEST_F(EntryEditorWindowTest, TimeFieldBackspaceGivesMidnightAndPrefixKeysSetTheCategory) {
    QTime afterDigits, afterBackspace;
    int category = -1;
    QString stillIn;
    whenShown([&] {
        type(QStringLiteral("1430"));
        afterDigits = child<QTimeEdit>("t_time")->time();
        // One Backspace clears the whole time to 00:00, not just the last digit.
        key(Qt::Key_Backspace);
        afterBackspace = child<QTimeEdit>("t_time")->time();
        // A prefix character typed in the time field sets the category at once and is not passed
        // on as text, so the focus stays where it is.
        type(QStringLiteral("$"));
        category = form.categoryBox()->currentIndex();
        stillIn = focusName();
        cancel();
    });
    // Cancelling a new appointment must add nothing to the calendar.
    EXPECT_FALSE(ed.runNew(ed.newAppointment(day(2024, 6, 15), {}), ui).confirmed);
    EXPECT_EQ(afterDigits, QTime(14, 30));
    EXPECT_EQ(afterBackspace, QTime(0, 0));
    EXPECT_EQ(category, 2);
    EXPECT_EQ(stillIn, QStringLiteral("t_time"));
    EXPECT_EQ(kal.count(), 0);
}

TEST_F(EntryEditorWindowTest, TimeFieldCountsAgainAfterLeavingIt) {
    TTermin& e = add(kNormal, at(2024, 6, 10, 9, 0), QStringLiteral("Arzt"));
    whenShown([&] {
        auto* time = child<QTimeEdit>("t_time");
        time->setFocus(Qt::TabFocusReason);
        // Leaves the hours half typed. If this digit were still waiting on the next visit, the
        // following 1 would complete it to 11 instead of starting 18.
        type(QStringLiteral("1")); // hours: 01
        child<QLineEdit>("t_text")->setFocus(Qt::TabFocusReason);
        time->setFocus(Qt::TabFocusReason);
        type(QStringLiteral("1815")); // a fresh visit starts in the hours again
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_DOUBLE_EQ(e.DatumZeit, at(2024, 6, 10, 18, 15));
}

// ------------------------------------------------------------------------------------------ prefix
// characters

struct PrefixCase {
    int typ;
    const char16_t* typed; // replaces the selected text
    int category;
    const char16_t* text;
};

// Runs the fixture once for each text with or without a prefix character.
class EntryEditorWindowPrefix : public EntryEditorWindowTest,
                                public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(EntryEditorWindowPrefix, FirstCharacterPicksTheCategory) {
    const PrefixCase& c = GetParam();
    // The old text is selected when the dialog opens, so the first typed character lands at the
    // very start, where a prefix counts.
    TTermin& e = add(c.typ, day(2024, 6, 10), QStringLiteral("alt"));
    whenShown([&] {
        type(QString::fromUtf16(c.typed));
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.k, c.category);
    EXPECT_EQ(e.Text, QString::fromUtf16(c.text));
}

// The characters §, $, % and & pick categories 1 to 4 and are removed, but only at the start:
// "§Arzt%" keeps its percent sign and "Bus$" stays without a category. A lone "%" leaves an empty
// text.
INSTANTIATE_TEST_SUITE_P(Cases, EntryEditorWindowPrefix,
                         ::testing::Values(PrefixCase{kNormal, u"§Arzt%", 1, u"Arzt%"},
                                           PrefixCase{kNormal, u"&Bus", 4, u"Bus"},
                                           PrefixCase{kNormal, u"Bus$", 0, u"Bus$"},
                                           PrefixCase{kMehrtaegig, u"$Urlaub", 2, u"Urlaub"},
                                           PrefixCase{kMehrtaegig, u"%", 3, u""}));

TEST_F(EntryEditorWindowTest, EntryWhoseTextIsAPrefixCharacterLoadsAsItIs) {
    // Only typing may trigger the prefix rule. If loading did so too, opening and confirming this
    // entry would empty its text and change its category.
    TTermin& e = add(kNormal, day(2024, 6, 10), QStringLiteral("$"));
    whenShown([&] { ok(); });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.Text, QStringLiteral("$"));
    EXPECT_EQ(e.k, 0);
}

// ------------------------------------------------------------------------------------------ keys

class EntryEditorWindowCategoryKeys : public EntryEditorWindowTest,
                                      public ::testing::WithParamInterface<const char*> {};

// Combo boxes, date fields and time fields have their own use for the page keys. If control and
// window both handled a press, the category would move twice or a date or time would change, so
// the test also checks that those stay the same.
TEST_P(EntryEditorWindowCategoryKeys, ActOnceWhateverControlHasTheFocus) {
    TTermin& e = add(kNormal, at(2024, 6, 10, 9, 0), QStringLiteral("Arzt"));
    std::vector<int> seen;
    whenShown([&] {
        child<QWidget>(GetParam())->setFocus(Qt::TabFocusReason);
        // A failed ASSERT leaves only this lambda, and `whenShown` then closes the dialog.
        ASSERT_EQ(focusName(), QString::fromLatin1(GetParam()));
        auto look = [&] { seen.push_back(form.categoryBox()->currentIndex()); };
        // The category starts at 0, and two presses give 2. One up gives 1, Ctrl+6 gives 6, and
        // the page key stops there. Ctrl+^ goes back to 0, where the other page key stops too.
        // Ctrl+5 is what gets stored.
        key(Qt::Key_PageDown);
        key(Qt::Key_PageDown);
        look();
        key(Qt::Key_PageUp);
        look();
        key(Qt::Key_6, Qt::ControlModifier);
        key(Qt::Key_PageDown); // no item 7
        look();
        key(Qt::Key_AsciiCircum, Qt::ControlModifier);
        key(Qt::Key_PageUp);
        look();
        key(Qt::Key_5, Qt::ControlModifier);
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 6, 0}));
    EXPECT_EQ(e.k, 5);
    EXPECT_DOUBLE_EQ(e.DatumZeit, at(2024, 6, 10, 9, 0));
    EXPECT_EQ(e.Text, QStringLiteral("Arzt"));
}

INSTANTIATE_TEST_SUITE_P(Controls, EntryEditorWindowCategoryKeys,
                         ::testing::Values("t_text", "CBKat", "T_date", "t_time", "t_checked",
                                           "DocumentLinkEdit"));

TEST_F(EntryEditorWindowTest, AltGrCombinationsAreCharactersNotCategories) {
    TTermin& e = add(kNormal, day(2024, 6, 10), QStringLiteral("Arzt"));
    e.k = 1;
    int category = -1;
    whenShown([&] {
        // Removes the selection and puts the cursor at the end, so the character is appended and
        // does not replace "Arzt".
        key(Qt::Key_End);
        // AltGr can arrive as Ctrl together with Alt. A test for Ctrl alone would take this for
        // the shortcut of category 2 and swallow the character.
        key(Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
        category = form.categoryBox()->currentIndex();
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(category, 1);
    EXPECT_EQ(e.k, 1);
    EXPECT_EQ(e.Text, QStringLiteral("Arzt2"));
}

TEST_F(EntryEditorWindowTest, CtrlSpaceTogglesTheCheckboxOptionWhichIsRemembered) {
    bool before = true, after = false;
    whenShown([&] {
        before = child<QCheckBox>("t_checkable")->isChecked();
        key(Qt::Key_Space, Qt::ControlModifier);
        after = child<QCheckBox>("t_checkable")->isChecked();
        cancel();
    });
    ed.runNew(ed.newAppointment(day(2024, 6, 15), {}), ui);
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    // The option is remembered although the dialog was cancelled, so it belongs to the form's
    // settings and not to the entry.
    EXPECT_EQ(settings.TerminForm.t_checkable_Tag, 1);

    bool reopened = false;
    QString time;
    whenShown([&] {
        reopened = child<QCheckBox>("t_checkable")->isChecked();
        // The shortcut's effect has to reach a saved entry as well: 8 goes to the hours, "Lauf" to
        // the text, and the ticked option to `checkable`.
        type(QStringLiteral("8Lauf"));
        ok();
    });
    ed.runNew(ed.newAppointment(day(2024, 6, 16), {}), ui);
    EXPECT_TRUE(reopened);
    ASSERT_EQ(kal.count(), 1);
    EXPECT_TRUE(kal.at(0).checkable);
    EXPECT_DOUBLE_EQ(kal.at(0).DatumZeit, at(2024, 6, 16, 8, 0));
}

TEST_F(EntryEditorWindowTest, CtrlFTicksTheDueDateOnTheTaskPage) {
    TTermin& e = add(kAufgabe, day(2024, 6, 20), QStringLiteral("Milch"));
    QString focus;
    whenShown([&] {
        EXPECT_FALSE(child<QCheckBox>("a_due")->isChecked());
        // The shortcut also moves the focus to the date, so that the due day can be typed right
        // away.
        key(Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(child<QCheckBox>("a_due")->isChecked());
        focus = focusName();
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(focus, QStringLiteral("a_date"));
    EXPECT_TRUE(e.checkable);
    EXPECT_EQ(e.Text, QStringLiteral("Milch"));
}

// A key pressed in a given control, and whether it must save the entry or drop the changes.
struct CloseCase {
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool ok;
};

// Runs the fixture once for each combination of control and key.
class EntryEditorWindowClose : public EntryEditorWindowTest,
                               public ::testing::WithParamInterface<CloseCase> {};

TEST_P(EntryEditorWindowClose, KeysEndTheDialog) {
    const CloseCase& c = GetParam();
    TTermin& e = add(kNormal, day(2024, 6, 10), QStringLiteral("alt"));
    whenShown([&] {
        // Typed before the focus moves, so that there is a change to save or to drop.
        type(QStringLiteral("neu"));
        child<QWidget>(c.focus)->setFocus(Qt::TabFocusReason);
        key(c.key, c.mods);
    });
    EXPECT_EQ(ed.TerminAendern(e, QStringLiteral("T"), ui), c.ok);
    EXPECT_EQ(e.Text, c.ok ? QStringLiteral("neu") : QStringLiteral("alt"));
}

// Enter confirms from ordinary controls, also with the keypad modifier, but on the cancel button
// it presses that button. Escape cancels from both a text field and a date field.
INSTANTIATE_TEST_SUITE_P(Cases, EntryEditorWindowClose,
                         ::testing::Values(CloseCase{"t_text", Qt::Key_Return, Qt::NoModifier, true},
                                           CloseCase{"t_checked", Qt::Key_Enter, Qt::KeypadModifier, true},
                                           CloseCase{"CBKat", Qt::Key_Return, Qt::ControlModifier, true},
                                           CloseCase{"BtnAbbrechen", Qt::Key_Return, Qt::NoModifier, false},
                                           CloseCase{"t_text", Qt::Key_Escape, Qt::NoModifier, false},
                                           CloseCase{"T_date", Qt::Key_Escape, Qt::NoModifier, false}));

TEST_F(EntryEditorWindowTest, ButtonsEndTheDialog) {
    TTermin& e = add(kNormal, day(2024, 6, 10), QStringLiteral("alt"));
    whenShown([&] {
        type(QStringLiteral("neu"));
        QTest::mouseClick(child<QPushButton>("BtnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.Text, QStringLiteral("neu"));
    // The second round uses the same entry, so "neu" from the first one must survive the cancelled
    // "anders".
    whenShown([&] {
        type(QStringLiteral("anders"));
        QTest::mouseClick(child<QPushButton>("BtnAbbrechen"), Qt::LeftButton);
    });
    EXPECT_FALSE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.Text, QStringLiteral("neu"));
}

// ------------------------------------------------------------------------------------------ common area

TEST_F(EntryEditorWindowTest, LadenReplacesTheLinkAndACancelledChooserKeepsIt) {
    TTermin& e = add(kNormal, day(2024, 6, 10), QStringLiteral("Vertrag"));
    e.Links = QStringLiteral("/alt.pdf");
    // Captured by reference and empty at first, so the first click acts like a cancelled file
    // dialog. The steps fill it in before the second click.
    std::optional<QString> answer;
    form.setFileChooser([&](const QString&) { return answer; });
    QString afterCancel, afterChoice;
    whenShown([&] {
        QTest::mouseClick(child<QPushButton>("BtnLaden"), Qt::LeftButton);
        afterCancel = child<QLineEdit>("DocumentLinkEdit")->text();
        answer = QStringLiteral("/home/u/neu.pdf");
        QTest::mouseClick(child<QPushButton>("BtnLaden"), Qt::LeftButton);
        afterChoice = child<QLineEdit>("DocumentLinkEdit")->text();
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(afterCancel, QStringLiteral("/alt.pdf"));
    EXPECT_EQ(afterChoice, QStringLiteral("/home/u/neu.pdf"));
    EXPECT_EQ(e.Links, QStringLiteral("/home/u/neu.pdf"));
}

TEST_F(EntryEditorWindowTest, CategoryHintShowsOneAmpersand) {
    auto* hint = child<QLabel>("KatHint");
    // `text()` returns the stored string, so an ampersand doubled as for a button label would show
    // up here.
    EXPECT_EQ(hint->text(), QStringLiteral("(Strg.+1,2,3... Bild hoch/runter,  §,$,%,&)"));
    EXPECT_EQ(hint->toolTip(), editor_text::kCategoryHintHint);
}

QColor pixel(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Calls the item delegate directly on an image and reads single pixels, so no popup has to be
// opened.
TEST_F(EntryEditorWindowTest, CategoryBoxPaintsBackgroundAndColourSquare) {
    CategoryBox* box = form.categoryBox();
    ASSERT_EQ(box->count(), 7);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Keine Kategorie"));
    QAbstractItemDelegate* delegate = box->itemDelegate();
    struct Case {
        int row;
        bool selected;
        QColor background, square;
    };
    // Row 1 shows the first category because row 0 is the item for no category, whose square is
    // black.
    const QColor red = toQColor(static_cast<TColor>(defaultCategories()[0].color));
    for (const Case& c : {Case{1, false, Qt::white, red}, Case{1, true, QColor(0xC0, 0xC0, 0xC0), red},
                          Case{0, false, Qt::white, Qt::black}}) {
        QImage img(200, 20, QImage::Format_RGB32);
        // A colour that no case expects, so a spot the delegate leaves unpainted fails the
        // comparison.
        img.fill(Qt::magenta);
        QPainter p(&img);
        QStyleOptionViewItem opt;
        opt.rect = QRect(0, 0, 200, 20);
        opt.state = QStyle::State_Enabled | (c.selected ? QStyle::State_Selected : QStyle::State_None);
        delegate->paint(&p, opt, box->model()->index(c.row, 0));
        p.end();
        EXPECT_EQ(pixel(img, 1, 10), c.background) << c.row;   // left of the square
        EXPECT_EQ(pixel(img, 12, 10), c.square) << c.row;      // inside the square
        EXPECT_EQ(pixel(img, 12, 0), c.background) << c.row;   // above it
        EXPECT_EQ(pixel(img, 22, 10), c.background) << c.row;  // between square and number
        EXPECT_EQ(pixel(img, 199, 19), c.background) << c.row; // the item's far corner
    }
}

TEST_F(EntryEditorWindowTest, CategoriesChangedKeepTheBoxOnAValidItem) {
    form.categoryBox()->setCurrentIndex(6);
    // Two categories make three items, so index 6 no longer exists. The box falls back to item 0,
    // and the editor's form has to follow, or it would keep a category that is gone.
    form.setCategories(KategorienListe(2, Kategorie{QStringLiteral("k"), 0}));
    EXPECT_EQ(form.categoryBox()->count(), 3);
    EXPECT_EQ(form.categoryBox()->currentIndex(), 0);
    EXPECT_EQ(ed.form().category, 0);
}

// ------------------------------------------------------------------------------------------ colour chooser

TEST_F(EntryEditorWindowTest, CustomColoursComeFromFarbenIniAndGoBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray text;
    // Writes sixteen slots, A to P. Only A holds a colour, and FFFFFFFF marks the others as empty.
    for (char slot = 'A'; slot <= 'P'; ++slot)
        text += QByteArray("Color") + slot + (slot == 'A' ? "=0000FF" : "=FFFFFFFF") + "\r\n";
    test::writeFile(farbenIniPath(dir.path()), text);
    form.setDataDir(dir.path());
    // Loading has to come before the chooser runs, since the chooser below reads the slots from
    // `QColorDialog`, where they are shared by the whole program.
    form.loadCustomColours();

    QColor slotA, slotB, offered;
    form.setColourChooser([&](const QColor& initial) -> std::optional<QColor> {
        offered = initial;
        slotA = QColorDialog::customColor(0);
        slotB = QColorDialog::customColor(1);
        // Stands for the user defining a colour in the sixth slot, which is letter F in the file.
        QColorDialog::setCustomColor(5, QColor(0x12, 0x34, 0x56));
        return QColor(0, 255, 0);
    });
    // Colours go in and out with blue in the highest byte, so 0xFF0000 is offered as pure blue.
    // Green sits in the middle byte and reads the same either way.
    EXPECT_EQ(form.chooseColour(0xFF0000), 0x00FF00);
    EXPECT_EQ(offered, QColor(0, 0, 255)); // 0x00BBGGRR
    EXPECT_EQ(slotA, QColor(255, 0, 0));
    EXPECT_EQ(slotB, QColor(Qt::white)); // an empty slot

    const Result<bool> saved = form.saveCustomColours();
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_TRUE(*saved);
    const QStringList lines =
        QString::fromUtf8(test::readFile(farbenIniPath(dir.path()))).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("ColorA=0000FF"));
    EXPECT_EQ(lines.value(1), QStringLiteral("ColorB=FFFFFFFF")); // untouched empty slots stay empty
    // Red 12, green 34 and blue 56 are written in the order blue, green, red.
    EXPECT_EQ(lines.value(5), QStringLiteral("ColorF=563412"));
    const Result<bool> again = form.saveCustomColours();
    ASSERT_TRUE(again.ok());
    // The value tells whether anything was written, and a second save without a change has nothing
    // to write.
    EXPECT_FALSE(*again);

    // The next run reads what this one wrote.
    CustomColors next;
    next.load(dir.path());
    EXPECT_EQ(next.colors[5], 0x563412u);
}

TEST_F(EntryEditorWindowTest, CancelledSpanEditKeepsOnlyTheChosenColour) {
    TTermin& e = add(kMehrtaegig, day(2024, 6, 10), QStringLiteral("Reise"));
    e.DatumZeitEnde = day(2024, 6, 12);
    e.TFcolor = 0x0000FF;
    QColor offered;
    bool chooserFirst = false;
    form.setColourChooser([&](const QColor& initial) -> std::optional<QColor> {
        offered = initial;
        // The chooser has to run before the dialog is shown. That is why its colour is already in
        // the entry when the dialog is cancelled.
        chooserFirst = !form.isVisible();
        return QColor(0, 0, 255);
    });
    whenShown([&] {
        type(QStringLiteral("Kur"));
        cancel();
    });
    EXPECT_FALSE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_TRUE(chooserFirst);
    EXPECT_EQ(offered, QColor(255, 0, 0));
    // The chosen blue stays, stored with blue in the highest byte, while the typed text is
    // dropped.
    EXPECT_EQ(e.TFcolor, 0xFF0000);
    EXPECT_EQ(e.Text, QStringLiteral("Reise"));
}

TEST_F(EntryEditorWindowTest, SpanWithEndBeforeStartBecomesOneDay) {
    TTermin& e = add(kMehrtaegig, day(2024, 6, 10), QStringLiteral("Reise"));
    e.DatumZeitEnde = day(2024, 6, 12);
    whenShown([&] {
        // The end is moved to 1 June, before the start on 10 June. The start wins, and the end is
        // pulled up to it.
        child<QDateEdit>("mt_enddate")->setDate(QDate(2024, 6, 1));
        ok();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(e.DatumZeit, day(2024, 6, 10));
    EXPECT_EQ(e.DatumZeitEnde, day(2024, 6, 10));
}

TEST_F(EntryEditorWindowTest, ANewDayColourWithoutTextSaysWhyAndKeepsTheDialogOpen) {
    const std::vector<double> days{day(2024, 6, 10), day(2024, 6, 11)};
    QStringList messages;
    // Collects the message here, so that no message box has to be answered.
    form.setMessageHook([&](const QString& m) { messages << m; });
    bool openAfterOk = false;
    QString focusAfterOk;
    whenShown([&] {
        child<QLineEdit>("mt_text")->clear();
        // This first confirmation is refused: the dialog stays open with the focus back in the
        // empty field, so the text typed next lands there.
        ok();
        openAfterOk = form.isVisible();
        focusAfterOk = focusName();
        type(QStringLiteral("Urlaub"));
        ok();
    });
    const EditEffects ef = ed.runNew(ed.newDayColour(days), ui);
    // Exactly one message: the second confirmation, now with a text, must go through without
    // another.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Eine Tagesfarbe braucht einen Text.")});
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(focusAfterOk, QStringLiteral("mt_text"));
    ASSERT_NE(ef.added, nullptr);
    EXPECT_EQ(ef.added->Text, QStringLiteral("Urlaub"));
}

TEST_F(EntryEditorWindowTest, TheColourDialogSaysWhatItChoosesFor) {
    form.setColourChooser({});
    QString title;
    // Queued before `chooseColour`, which blocks in the dialog until the timer's function rejects
    // it.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        dlg->reject();
    });
    // A rejected dialog has to give no colour at all, not the one it was opened with.
    EXPECT_EQ(form.chooseColour(0xFF0000, QStringLiteral("Farbe des mehrtägigen Termins wählen")),
              std::nullopt);
    EXPECT_EQ(title, QStringLiteral("Farbe des mehrtägigen Termins wählen"));
}

// ------------------------------------------------------------------------------------------ input window

TEST_F(EntryEditorWindowTest, HolidayEditGoesThroughTheInputWindow) {
    TTermin& e = add(kFeiertag, day(2024, 6, 10), QStringLiteral("Fest"));
    QString caption, prompt, value;
    // A holiday is edited in a plain input box and the entry window stays closed, so `whenShown`
    // would never run. The timer reads and answers that box once its modal loop is running.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        prompt = dlg->labelText();
        value = dlg->textValue();
        dlg->setTextValue(QStringLiteral("Stadtfest"));
        dlg->accept();
    });
    EXPECT_TRUE(ed.TerminAendern(e, QStringLiteral("T"), ui));
    EXPECT_EQ(caption, QStringLiteral("Termin ändern"));
    EXPECT_EQ(prompt, QStringLiteral("Termin:"));
    EXPECT_EQ(value, QStringLiteral("Fest"));
    EXPECT_EQ(e.Text, QStringLiteral("Stadtfest"));
    EXPECT_FALSE(form.isVisible());
}

} // namespace
