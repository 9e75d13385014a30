// The marked days reach the clipboard; the egg timer's button opens its window and counts on the tool bar.
#include "app/eggtimerwindow.h"
#include "app/mainwindow.h"

#include "window_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zf;

namespace {

class ReminderWiringTest : public apptest::WindowTest {
protected:
    ReminderWiringTest() : WindowTest(QDate(2026, 12, 15)) {}
    std::unique_ptr<TForm1> shown() {
        auto w = std::make_unique<TForm1>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
};

TEST_F(ReminderWiringTest, CtrlCCopiesTheMarkedDaysWithTheirEntries) {
    auto w = shown();
    TTermin t = w->kalender().newTermin();
    t.DatumZeit = today() + 14.0 / 24 + 5.0 / 1440;
    t.Text = QStringLiteral("Arzt");
    w->kalender().append(std::move(t));
    w->DataHasChanged();
    w->CneuFuellenClick();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(w->dayList(), Qt::Key_F5); // today marked
    QTest::keyClick(w->dayList(), Qt::Key_C, Qt::ControlModifier);
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("15.12.2026 Dienstag Tag:349 KW:51 \r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  14:05 Arzt\r\n"))) << text.toStdString();
}

TEST_F(ReminderWiringTest, TheEggTimerButtonOpensItsWindowAndCountsWhileItRuns) {
    auto w = shown();
    EXPECT_EQ(w->eggButton()->width(), 30);
    QTest::mouseClick(w->eggButton(), Qt::LeftButton);
    ASSERT_TRUE(w->eggTimer()->isVisible());
    w->eggTimer()->StartStoppClick();
    EXPECT_TRUE(w->eggTimer()->running());
    EXPECT_EQ(w->eggButton()->width(), 90);
    w->eggTimer()->EierUhrTimer();
    EXPECT_FALSE(w->eggButton()->text().isEmpty());
    // Closing the main window asks while the timer runs.
    answer = false;
    questions.clear();
    w->close();
    EXPECT_TRUE(questions.contains(
        QString::fromUtf8("Die Eieruhr läuft noch - wollen Sie Zeitfalter wirklich beenden?")));
    w->eggTimer()->StartStoppClick();
    EXPECT_EQ(w->eggButton()->width(), 30);
}

} // namespace
