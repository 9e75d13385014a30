// Page Down and Page Up in the day list move by the visible height, however tall the rows are.
#include "window_fixture.h"

#include "app/daylistview.h"
#include "editing/interaction.h"

#include <QTest>

using namespace zf;

namespace {

class DayListPaging : public apptest::WindowTest {
protected:
    DayListPaging() : WindowTest(QDate(2026, 12, 15)) {}
};

} // namespace

TEST_F(DayListPaging, EveryPageIsTheVisibleHeight) {
    auto w = std::make_unique<MainWindow>(options());
    // Quiet days, then a busy stretch: a page of quiet rows counts many rows, a page of busy ones few.
    for (int d = 8; d <= 40; ++d)
        for (int i = 0; i < 6; ++i) {
            TTermin t = w->kalender().newTermin();
            t.DatumZeit = today() + d + (8 + i) / 24.0;
            t.Text = QStringLiteral("Termin %1").arg(i);
            w->kalender().append(t);
        }
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->refillDays();
    DayListView* list = w->dayList();
    DayListInteraction* ia = w->interaction();
    const int page = list->viewport()->height();
    ASSERT_GT(page, 0);

    auto distance = [&](int from, int to) {
        int px = 0;
        for (int r = std::min(from, to); r < std::max(from, to); ++r) px += list->rowHeight(r);
        return px;
    };
    for (const int key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        for (int press = 0; press < 5; ++press) {
            const int before = ia->currentRow();
            QTest::keyClick(list, static_cast<Qt::Key>(key));
            const int after = ia->currentRow();
            ASSERT_NE(after, before);
            const int moved = distance(before, after);
            // As far as a page goes, and no row short of it.
            const int next = key == Qt::Key_PageDown ? list->rowHeight(after) : list->rowHeight(after - 1);
            EXPECT_LE(moved, page) << press;
            const bool atAnEnd = after == 0 || after == ia->rowCount() - 1;
            if (!atAnEnd) {
                EXPECT_GT(moved + next, page) << "press " << press << " moved " << moved << " px of " << page;
            }
            EXPECT_TRUE(list->rowRect(after).has_value());
        }
    }
}
