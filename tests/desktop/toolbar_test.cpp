// The main window's tool bar at the default width of 820 pixels, at every scale the test runs at: every
// button and the alarm count are shown whole inside the window, or reached through the tool bar's overflow.
#include "app/mainwindow.h"
#include "app/topbar.h"
#include "desktopfixture.h"
#include "reminders/steadyclock.h"
#include "xsession.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zf;
using namespace zf::desktoptest;

namespace {

class ToolBarFit : public DesktopWindowTest {
public:
    ToolBarFit() : DesktopWindowTest(QTime(6, 0)) {}

    static std::vector<QWidget*> controls(TopBar& bar) {
        return {bar.designBox(),  bar.todayButton(),    bar.goToButton(),  bar.searchButton(),
                bar.yearButton(), bar.settingsButton(), bar.syncButton(),  bar.importExportButton(),
                bar.infoButton(), bar.eggButton(),      bar.weckerButton()};
    }

    // Whether the label (icon and text) has room inside the control's frame, as the style draws it.
    static bool labelFits(QWidget* w) {
        QStyle* style = w->style();
        if (auto* b = qobject_cast<QToolButton*>(w)) {
            QStyleOptionToolButton opt;
            opt.initFrom(b);
            opt.subControls = QStyle::SC_ToolButton;
            const int fw = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, b);
            const QRect label = style->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButton, b)
                                    .adjusted(fw, fw, -fw, -fw);
            // On a tool bar it is drawn at the bar's icon size, not its own; the style puts 4 before the
            // text.
            auto* bar = qobject_cast<QToolBar*>(b->parentWidget());
            const int icon = bar ? bar->iconSize().width() : b->iconSize().width();
            const int text = b->text().isEmpty() ? 0 : b->fontMetrics().horizontalAdvance(b->text()) + 4;
            return label.width() >= icon + text;
        }
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect label = style->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + (b->text().isEmpty() ? 0 : 4);
            return label.width() >= icon + b->fontMetrics().horizontalAdvance(b->text());
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.currentText = c->currentText();
            const QRect field =
                style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
            return field.width() >= c->fontMetrics().horizontalAdvance(c->currentText());
        }
        return true;
    }

    // Shown inside `outer`, its label whole.
    static bool shownWhole(QWidget* w, QWidget* outer) {
        if (!w->isVisible()) return false;
        const QRect r(w->mapTo(outer, QPoint(0, 0)), w->size());
        return outer->rect().contains(r) && labelFits(w);
    }
};

// One window width: every control is shown whole or reached through the overflow.
void expectEveryControlReachable(MainWindow& w, int width);

TEST_F(ToolBarFit, EveryButtonAndTheAlarmCountAreShownOrInTheOverflow) {
    MainWindow w(options());
    const double today = wholeDay(clock.nowLocalDouble());
    // Twelve alarms to come: a count of two digits beside the bell.
    for (int i = 0; i < 12; ++i) {
        TTermin t = w.kalender().newTermin();
        t.DatumZeit = today + (12 * 60 + 5 * i) / 1440.0;
        t.Text = QStringLiteral("Termin %1").arg(i + 1);
        w.kalender().append(std::move(t));
    }
    w.DataHasChanged();
    w.refillDays();
    w.resize(820, 700);
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.isVisible() && !stackingOrder().empty(); }));
    ASSERT_EQ(w.topBar()->weckerButton()->text(), QStringLiteral("12"));
    // The default width, and one where the overflow must take some.
    for (const int width : {820, 640}) expectEveryControlReachable(w, width);
}

void expectEveryControlReachable(MainWindow& w, int width) {
    w.resize(width, 700);
    ASSERT_TRUE(waitUntil([&] { return w.width() == width; })) << w.width();
    QApplication::processEvents();
    TopBar& bar = *w.topBar();
    auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    std::vector<QWidget*> hidden;
    for (QWidget* c : ToolBarFit::controls(bar)) {
        if (ToolBarFit::shownWhole(c, &w)) continue;
        // Cut by the window's edge or squeezed below its label.
        EXPECT_FALSE(c->isVisible()) << c->objectName().toStdString() << " is shown, but not whole: at "
                                     << c->mapTo(&w, QPoint(0, 0)).x() << ", " << c->width()
                                     << " wide, in a window " << width << " wide";
        hidden.push_back(c);
    }
    if (width < 700) {
        EXPECT_FALSE(hidden.empty()) << "everything fits " << width << " pixels?";
    }
    if (hidden.empty()) return;
    ASSERT_NE(overflow, nullptr);
    // The style draws the overflow's arrow to its own narrow size.
    ASSERT_TRUE(overflow->isVisible() &&
                w.rect().contains(QRect(overflow->mapTo(&w, QPoint(0, 0)), overflow->size())))
        << "buttons are left out, but the overflow is not shown";
    // The overflow shows the rest, each whole.
    overflow->click();
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(hidden.begin(), hidden.end(), [](QWidget* c) { return c->isVisible(); });
    })) << "the overflow does not show every button left out at "
        << width;
    for (QWidget* c : hidden)
        EXPECT_TRUE(ToolBarFit::labelFits(c))
            << c->objectName().toStdString() << " in the overflow at " << width;
    overflow->click();
    ASSERT_TRUE(waitUntil([&] { return !hidden.front()->isVisible(); }));
}

} // namespace
