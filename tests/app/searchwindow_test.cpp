// The search window and the go-to-date window on the offscreen platform.
#include "app/gotodatewindow.h"
#include "app/searchwindow.h"

#include "app_support.h"
#include "core/datetime.h"
#include "display/layout.h"
#include "editing/interaction.h"
#include "support/dates.h"
#include "support/entries.h"
#include "support/gui.h"
#include "testfiles.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace zf;
using zf::test::addEntry;
using zf::test::dayNumber;

namespace {

// Fixture for the window tests below. GoogleTest builds a new object for each test, so the
// temporary folder, the session and the recorded calls start empty every time. The windows reach
// the outside through hooks, and the hooks only note their arguments here, where the test can
// check them.
class FindWindows : public ::testing::Test {
protected:
    // The application object comes first because widgets can't exist without it. The session is
    // opened before a design is chosen from its display. A failed ASSERT here makes GoogleTest
    // skip the test body.
    void SetUp() override {
        apptest::ensureApp();
        ASSERT_TRUE(tmp.isValid());
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = dataDir();
        ASSERT_TRUE(session.open(o).ok());
        display = std::make_unique<DisplaySession>(session);
        auto choice = display->designChoice(QStringLiteral("Standard"));
        ASSERT_TRUE(choice.ok());
        ASSERT_TRUE(display->setMainDesign(choice->hint).ok());
    }
    QString dataDir() const { return tmp.path() + QStringLiteral("/daten"); }
    TTermin& add(int typ, int y, int m, int d, const QString& text) {
        return addEntry(session.kalender(), typ, zf::test::day(y, m, d), text);
    }
    // The lambdas hold `this`, so a window built with these hooks must be gone before the fixture
    // is. The tests ensure it by keeping the window as a local variable.
    SearchHooks hooks() {
        SearchHooks h;
        h.jumpToDay = [this](int day, const QString& tuid) { jumps.emplace_back(day, tuid); };
        h.cancelled = [this] { ++cancels; };
        h.writeSettings = [this](SettingsSection s) { written.push_back(s); };
        h.copyText = [this](const QString& t) { copied << t; };
        return h;
    }
    // Runs a search to its end without waiting: Return must leave it running, and finishSearch()
    // then completes it. A failed ASSERT in here leaves only this helper, not the calling test.
    void search(SearchWindow& w, const QString& text) {
        w.searchText()->setText(text);
        QTest::keyClick(w.searchText(), Qt::Key_Return);
        ASSERT_TRUE(w.searching());
        w.finishSearch();
        // The list lays its rows out on the next turn of the event loop.
        QCoreApplication::processEvents();
        w.resultList()->doItemsLayout();
    }

    // Members are built from top to bottom and destroyed in reverse, so the display goes before
    // the session, the session before its clock, and the folder with the data last. Keep this
    // order when adding members.
    QTemporaryDir tmp;
    FixedClock clock{QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC)};
    Session session{clock};
    std::unique_ptr<DisplaySession> display;
    // One pair per jump: the day number and the TUID of the entry. The TUID is empty when the day
    // was found without an entry, as for a note.
    std::vector<std::pair<int, QString>> jumps;
    int cancels = 0;
    std::vector<SettingsSection> written;
    QStringList copied, messages;
};

TEST_F(FindWindows, SearchListsTheDaysAndTheChosenRowJumpsToItsEntry) {
    add(kNormal, 2026, 12, 20, "Zahnarzt");
    // The TUIDs are copied out at once, so the test keeps no reference to an entry while further
    // ones are added.
    const QString second = add(kNormal, 2026, 12, 20, "ARZT zwei").TUID;
    const QString first = session.kalender().at(0).TUID;
    add(kNormal, 2026, 12, 1, "Arzt früher");
    add(kNormal, 2026, 12, 2, "Bäcker");
    SearchWindow w(*display, hooks());
    w.SucheStarten(false, false);
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("0"));
    search(w, QStringLiteral("arzt"));
    // Three entries contain "arzt" in some mix of cases, but a row stands for a day: the two on
    // the 20th share one, the one on the 1st has its own, and "Bäcker" does not match.
    ASSERT_EQ(w.resultList()->count(), 2);
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("2"));
    EXPECT_EQ(w.dayOfRow(0), dayNumber(2026, 12, 1));
    EXPECT_EQ(w.resultList()->item(1)->text(), QString::number(dayNumber(2026, 12, 20)));
    // The clock stands at 15 December. The current row is expected to be the 20th, which lies
    // after it, and not the first row, the 1st.
    EXPECT_EQ(w.resultList()->currentRow(), 1);
    // The second argument is the entry's position in the calendar's list, counted in the order of
    // adding: 0 is "Zahnarzt", 1 "ARZT zwei", 3 "Bäcker", which neither matches nor lies on this
    // day.
    EXPECT_TRUE(w.found(dayNumber(2026, 12, 20), 0));
    EXPECT_TRUE(w.found(dayNumber(2026, 12, 20), 1));
    EXPECT_FALSE(w.found(dayNumber(2026, 12, 20), 3));
    // With equal TUIDs the check of the jump below could not tell the two entries of the day
    // apart.
    EXPECT_NE(first, second);

    // Enter in the list chooses the current row: its first matching entry in list order.
    QTest::keyClick(w.resultList(), Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0], std::make_pair(dayNumber(2026, 12, 20), first));
    EXPECT_EQ(cancels, 0);
    // Comparing the whole vector also proves that closing wrote the section exactly once.
    EXPECT_EQ(written, std::vector<SettingsSection>{SettingsSection::Form12});

    // F3 continues: the rows stay; a new search clears them.
    w.SucheStarten(true, false);
    EXPECT_EQ(w.resultList()->count(), 2);
    QTest::keyClick(w.resultList(), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    w.SucheStarten(false, false);
    EXPECT_EQ(w.resultList()->count(), 0);
    EXPECT_FALSE(w.hasResults());
    w.reject();
}

TEST_F(FindWindows, ADoubleClickOnANoteDayJumpsWithoutEntry) {
    // The calendar has no entry at all here. The hit comes from the day's text file, whose name
    // carries the date, and so the jump has no TUID to pass on.
    zf::test::writeFile(QDir(dataDir()).filePath("2026-12-03.txt"), "Geschenk für Oma\r\n");
    SearchWindow w(*display, hooks());
    w.SucheStarten(false, false);
    search(w, QStringLiteral("GESCHENK"));
    ASSERT_EQ(w.resultList()->count(), 1);
    const QRect r = w.resultList()->visualItemRect(w.resultList()->item(0));
    // With an empty rectangle the clicks below would not land on the row, and the test would fail
    // for a misleading reason.
    ASSERT_FALSE(r.isEmpty());
    // A double click as a mouse gives it: a press, then the second press as a double click.
    QTest::mousePress(w.resultList()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseRelease(w.resultList()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(w.resultList()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0], std::make_pair(dayNumber(2026, 12, 3), QString()));
}

TEST_F(FindWindows, NoResultKeepsTheSearchTextAndTellsOfHiddenKinds) {
    add(kNormal, 2026, 12, 20, "Chor");
    // One hidden kind is enough for the addition in the label. It depends on the filter and not on
    // the hits: it stands behind "keine" as well as behind the 1 of the second search.
    session.filter().ShowR = false;
    SearchWindow w(*display, hooks());
    w.SucheStarten(false, false);
    search(w, QStringLiteral("Orchester"));
    EXPECT_EQ(w.countLabel()->text(),
              QStringLiteral("keine (manche Terminarten / -kategorien ausgeblendet)"));
    // The text stays selected, so typing a new one replaces it.
    EXPECT_EQ(w.searchText()->selectedText(), QStringLiteral("Orchester"));
    search(w, QStringLiteral("chor"));
    EXPECT_EQ(w.countLabel()->text(), QStringLiteral("1 (manche Terminarten / -kategorien ausgeblendet)"));
    w.reject();
}

TEST_F(FindWindows, BoxesAndCaseAreRememberedAndUsed) {
    add(kNormal, 2026, 12, 20, "Chor");
    add(kJaehrlich, 1890, 12, 21, "Chorleiter [1890]"); // before 1900: a negative day number
    {
        // The inner scope destroys this window before the settings are read. What the second
        // window shows can therefore only come from the session.
        SearchWindow w(*display, hooks());
        w.SucheStarten(false, false);
        // Without this box the normal entry at position 0 drops out, which leaves the yearly one
        // at position 1. Its row carries the date of 1890 itself, not that of a repetition.
        w.box("ST")->setChecked(false);
        search(w, QStringLiteral("chor"));
        ASSERT_EQ(w.resultList()->count(), 1);
        EXPECT_EQ(w.dayOfRow(0), dayNumber(1890, 12, 21));
        EXPECT_TRUE(w.found(dayNumber(1890, 12, 21), 1));
        EXPECT_FALSE(w.found(dayNumber(1890, 12, 21), 0));
        // With case respected, "chor" no longer matches "Chorleiter" because of the capital C, so
        // the list is empty.
        w.box("SUppercase")->setChecked(true);
        search(w, QStringLiteral("chor"));
        EXPECT_EQ(w.resultList()->count(), 0);
        w.reject();
    }
    const Form12Settings& f = session.settings().Form12;
    EXPECT_FALSE(f.ST_Checked);
    EXPECT_TRUE(f.SUppercase_Checked);
    EXPECT_TRUE(f.SJT_Checked);
    EXPECT_TRUE(f.Placement.hasPosition());
    SearchWindow again(*display, hooks());
    EXPECT_FALSE(again.box("ST")->isChecked());
    EXPECT_TRUE(again.box("SUppercase")->isChecked());
}

TEST_F(FindWindows, ARunningSearchStopsWithWhatItFound) {
    // Days stop at 28 so that they exist in every month. Month and day repeat after 84 entries,
    // and even numbers get "Chor": 10000 matches on 42 different days. The amount keeps the search
    // from being done when the first call returns.
    for (int i = 0; i < 20000; ++i) add(kNormal, 2026, 1 + i % 12, 1 + i % 28, i % 2 ? "Lauf" : "Chor");
    SearchWindow w(*display, hooks());
    w.SucheStarten(false, false);
    w.searchText()->setText(QStringLiteral("chor"));
    w.startOrStopSearch();
    EXPECT_TRUE(w.searching());
    EXPECT_EQ(w.searchButton()->text(), QStringLiteral("Stopp"));
    // The same call starts and stops. No turn of the event loop lies between the two calls, so the
    // search has no chance to end by itself.
    w.startOrStopSearch();
    EXPECT_FALSE(w.searching());
    EXPECT_EQ(w.searchButton()->text(), QStringLiteral("OK"));
    // Only the ending is checked, because how many days were found before the stop is left open.
    EXPECT_TRUE(w.countLabel()->text().endsWith(QStringLiteral(" (abgebrochen)")))
        << w.countLabel()->text().toStdString();
    w.reject();
}

TEST_F(FindWindows, CopyOfTheSelectedDays) {
    add(kNormal, 2026, 12, 20, "Chor");
    add(kNormal, 2026, 12, 22, "Chor");
    add(kNormal, 2026, 12, 24, "Chor");
    SearchWindow w(*display, hooks());
    w.SucheStarten(false, false);
    search(w, QStringLiteral("chor"));
    // All three rows are set explicitly, so the copy does not depend on what the search itself had
    // selected.
    w.resultList()->item(2)->setSelected(false);
    w.resultList()->item(0)->setSelected(true);
    w.resultList()->item(1)->setSelected(false);
    w.resultList()->setFocus();
    QTest::keyClick(w.resultList(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(copied.size(), 1);
    // The expected text comes from resultDaysText() too. The test therefore checks which days are
    // copied and in what order, not how the text is worded.
    EXPECT_EQ(copied[0], resultDaysText(session.kalender(), {dayNumber(2026, 12, 20)}));
    QTest::keyClick(w.resultList(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w.resultList(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[1], resultDaysText(session.kalender(), {dayNumber(2026, 12, 20), dayNumber(2026, 12, 22),
                                                             dayNumber(2026, 12, 24)}));
    w.reject();
}

TEST_F(FindWindows, AResultRowIsPaintedOnItsOwnSurface) {
    TTermin& t = add(kNormal, 2026, 12, 16, "Zahnarzt");
    // Half a day more: the whole part of the value is the day and the fraction the time, so the
    // entry moves to noon and stays on the 16th.
    t.DatumZeit += 0.5;
    Kalender& kal = session.kalender();
    const int d = dayNumber(2026, 12, 16);
    // The struct takes plain pointers. What they point to belongs to the session and the display,
    // which outlive the painting.
    const SearchRowSources src{&kal,
                               &display->designs().haupt,
                               &display->designs().farben,
                               &display->paintSettings(),
                               &session.categories(),
                               &session.filter()};
    // The image gets exactly the height of the row. More than 4 pixels are required so that the
    // points probed below, at y = 2 and y = h - 2, lie apart and inside it.
    const int h = GetTagHoehe(kal, d, display->designs().haupt, session.filter());
    ASSERT_GT(h, 4);
    for (const bool selected : {false, true}) {
        QImage img(600, h, QImage::Format_RGB32);
        // Black is neither of the two expected backgrounds, so a spot left unpainted shows up in
        // the pixel checks.
        img.fill(Qt::black);
        // A new map for each pass, or the hit of the unselected row could stand in for a missing
        // one of the selected row.
        HitMap hits;
        PaintCache cache;
        QPainter p(&img);
        paintSearchRow(
            p, src, QRect(0, 0, 600, h), d, selected, 0, [](int, int) { return true; }, &hits, &cache);
        // Painting must be finished before the image is read and copied.
        p.end();
        // The date column: white or the selection colour, the date in blue.
        EXPECT_EQ(zf::test::pixel(img, 1, 1), selected ? 0x9BFFFAu : 0xFFFFFFu);
        EXPECT_EQ(zf::test::pixel(img, 98, h - 2), selected ? 0x9BFFFAu : 0xFFFFFFu);
        bool blue = false;
        for (int x = 5; x < 95 && !blue; ++x)
            for (int y = 0; y < h && !blue; ++y) {
                const QRgb c = img.pixel(x, y);
                // Limits instead of pure blue, since smoothed letter edges mix with the
                // background.
                blue = qBlue(c) > 200 && qRed(c) < 90 && qGreen(c) < 90;
            }
        EXPECT_TRUE(blue);
        // The column reads the date as German dates are written: the same pixels as "16.12.2026" drawn there,
        // not those of "2026-12-16".
        const auto column = [&](const QString& text) {
            QImage ref(100, h, QImage::Format_RGB32);
            ref.fill(img.pixel(1, 1)); // the column's background, checked above
            QPainter rp(&ref);
            QFont f(QStringLiteral("Verdana"));
            f.setPointSize(10);
            rp.setFont(f);
            rp.setPen(QColor(0, 0, 0xFF));
            const QFontMetrics fm(f);
            // drawText() takes the baseline, not the top edge. With h = 20, a font height of 16
            // and an ascent of 13 the baseline is (20 - 16) / 2 + 13 = 15, which centres the line.
            rp.drawText(5, (h - fm.height()) / 2 + fm.ascent(), text);
            return ref;
        };
        const QImage shown = img.copy(0, 0, 100, h);
        EXPECT_EQ(shown, column(QStringLiteral("16.12.2026")));
        EXPECT_NE(shown, column(QStringLiteral("2026-12-16")));
        // The day row starts at x = 100: its background is no longer the column's.
        EXPECT_NE(zf::test::pixel(img, 100, 2), zf::test::pixel(img, 1, 1));
        // Its entry was hit-recorded on this surface's map, right of the date column.
        const EntryHit* hit = hits.find(d, &t);
        ASSERT_NE(hit, nullptr);
        EXPECT_GE(hit->rect.left, 100);
    }
}

TEST_F(FindWindows, TheListPaintsIntoItsOwnHitMap) {
    const TTermin& t = add(kNormal, 2026, 12, 16, "Zahnarzt");
    SearchWindow w(*display, hooks());
    w.SucheStarten(false, false);
    search(w, QStringLiteral("zahn"));
    // repaint() paints at once, while update() would wait for the event loop. The map is filled by
    // painting, so it can't be asked before this.
    w.resultList()->viewport()->repaint();
    EXPECT_NE(w.hits().find(dayNumber(2026, 12, 16), &t), nullptr);
    w.reject();
}

// Uses the session and the recording members of FindWindows, and adds the days the go-to-date
// window wants shown.
class GoToDate : public FindWindows {
protected:
    GoToDateHooks goHooks() {
        GoToDateHooks h;
        h.showDate = [this](int day) { shown.push_back(day); };
        h.message = [this](const QString& m) { messages << m; };
        h.writeSettings = [this](SettingsSection s) { written.push_back(s); };
        return h;
    }
    std::vector<int> shown;
};

TEST_F(GoToDate, TypedDatesAreShownOrRefused) {
    GoToDateWindow w(session, goHooks());
    struct Case {
        const char* keys;
        // Zero can serve as the mark because no accepted case has it as its day number: the dates
        // before 1900 are negative.
        int shown; // 0: refused
        bool message;
    };
    // Digits alone and digits with dots are both accepted, as are the first and the last day of
    // the calendar. 31 February does not exist, and the year 0 lies before the first day.
    const Case cases[] = {{"15032026", dayNumber(2026, 3, 15), false},
                          {"15.3.2026", dayNumber(2026, 3, 15), false},
                          {"01010001", kFirstCalendarDay, false},
                          {"31129999", kLastCalendarDay, false},
                          {"31022026", 0, true},
                          {"01010000", 0, true}};
    for (const Case& c : cases) {
        shown.clear();
        messages.clear();
        // The window is opened anew for each case and must show the given date again, whatever the
        // case before had typed.
        w.openAt(dayNumber(2026, 12, 15), false);
        EXPECT_EQ(w.dateEdit()->text(), QStringLiteral("15.12.2026"));
        QTest::keyClicks(w.dateEdit(), QString::fromLatin1(c.keys));
        QTest::keyClick(w.dateEdit(), Qt::Key_Return);
        if (c.shown) {
            EXPECT_EQ(shown, std::vector<int>{c.shown}) << c.keys;
            EXPECT_FALSE(w.isVisible());
        } else {
            EXPECT_TRUE(shown.empty()) << c.keys;
            EXPECT_EQ(messages.size(), 1) << c.keys;
            EXPECT_TRUE(w.isVisible());
            // A refused date leaves the window open, so it is closed here before the next case.
            w.reject();
        }
    }
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(written.back(), SettingsSection::Form4);
    // Abbrechen changes nothing.
    shown.clear();
    w.openAt(dayNumber(2026, 12, 15), false);
    QTest::keyClicks(w.dateEdit(), QStringLiteral("01012030"));
    w.cancelButton()->click();
    EXPECT_TRUE(shown.empty());
}

TEST_F(GoToDate, OtherKeysLeaveTheFieldAsItShows) {
    GoToDateWindow w(session, goHooks());
    w.openAt(dayNumber(2026, 12, 15), false);
    // The 2 makes the day "02". The x, the deleting keys and pasting must leave the field as it
    // is.
    QTest::keyClicks(w.dateEdit(), QStringLiteral("2x"));
    QTest::keyClick(w.dateEdit(), Qt::Key_Backspace);
    QTest::keyClick(w.dateEdit(), Qt::Key_Delete);
    QTest::keyClick(w.dateEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.dateEdit()->text(), QStringLiteral("02.12.2026"));
    QTest::keyClick(w.dateEdit(), Qt::Key_Up);
    EXPECT_EQ(w.dateEdit()->text(), QStringLiteral("03.12.2026"));
    // The day is still the selected part, which is why Up changed the day and not the month or
    // year.
    EXPECT_EQ(w.dateEdit()->selectedText(), QStringLiteral("03"));
    w.okButton()->click();
    EXPECT_EQ(shown, std::vector<int>{dayNumber(2026, 12, 3)});
}

TEST_F(GoToDate, TheDaysAtTheEndsOfTheCalendarCanBeShownInTheDayList) {
    Kalender& kal = session.kalender();
    add(kNormal, 1, 1, 1, "Anfang");
    add(kNormal, 9999, 12, 31, "Ende");
    // The range starts around December 2026, far from both end days, so showDate() has to bring
    // rows for them into it.
    DayListInteraction ia(kal, DayRange::forMonths(zf::test::day(2026, 12, 15), 2));
    const GesamtDesign& design = display->designs().haupt;
    for (const int day : {kFirstCalendarDay, kLastCalendarDay}) {
        (void)ia.showDate(day, 5);
        EXPECT_EQ(ia.dateOfRow(ia.currentRow()), day);
        QImage img(500, 40, QImage::Format_RGB32);
        QPainter p(&img);
        InteractionState st;
        DayRowPainter painter(p, kal, design, display->designs().farben, display->paintSettings(),
                              session.categories(), session.filter(), st);
        // Paints each row of the range, not just the current one, since the rows next to an end
        // day are where a date could leave the calendar.
        for (int r = 0; r < ia.rowCount(); ++r)
            painter.paint({0, 0, 500, 40}, kal.getDay(ia.dateOfRow(r)), {});
    }
}

} // namespace
