// The day list's hit map, busy days and placing the chosen row, through the real window.
#include "window_fixture.h"

#include "app/daylistview.h"
#include "display/render.h"
#include "editing/interaction.h"

#include <QTest>

using namespace zf;

namespace {

class DayListHits : public apptest::WindowTest {
protected:
    DayListHits() : WindowTest(QDate(2026, 12, 15)) {}

    std::unique_ptr<TForm1> shownWindow() {
        auto w = std::make_unique<TForm1>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    static void addAppointment(TForm1& w, double when, const QString& text) {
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
    w->CneuFuellenClick();
    DayListView* list = w->dayList();
    list->viewport()->repaint();
    const EntryHit* onList = list->hits().find(day, &kal.at(0));
    ASSERT_NE(onList, nullptr);
    const TRect before = onList->rect;

    // A printout paints the same day at the top of its own page.
    HitMap printHits;
    RenderOptions opt;
    opt.design = w->designs().haupt;
    opt.width = list->viewport()->width();
    opt.hits = &printHits;
    renderDays(kal, day, day, opt);
    const EntryHit* printed = printHits.find(day, &kal.at(0));
    ASSERT_NE(printed, nullptr);
    ASSERT_NE(printed->rect, before);

    ASSERT_NE(list->hits().find(day, &kal.at(0)), nullptr);
    EXPECT_EQ(list->hits().find(day, &kal.at(0))->rect, before);
    // A click where the list shows the entry still selects it; one where the printout had it does not.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(printed->rect));
    EXPECT_EQ(w->interaction()->selectedTermin(), -1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(before));
    EXPECT_EQ(w->interaction()->selectedTermin(), 0);
}
