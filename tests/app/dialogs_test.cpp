// Message and question boxes show their text as plain text.
#include "app/dialogs.h"
#include "app_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// Looks at the box once it is open, then answers it.
void whenOpen(const std::function<void(QMessageBox&)>& look, QMessageBox::StandardButton answer) {
    // Must be called before the box is opened, because opening it blocks until it is answered. The
    // timer fires in the box's own event loop. Both values are captured by copy, since whenOpen
    // has returned by then.
    QTimer::singleShot(0, [look, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        look(*box);
        box->button(answer)->click();
    });
}

TEST(Dialogs, TextsWithMarkupAreShownAsTheyAre) {
    apptest::ensureApp();
    // Qt would take this for rich text if the format were left to its automatic detection, and the
    // tags would vanish from the message.
    const QString text = QStringLiteral("Termin <b>Arzt</b> & <i>Co</i>");
    whenOpen(
        [&](QMessageBox& box) {
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.text(), text);
        },
        QMessageBox::Ok);
    showMessage(nullptr, text);

    whenOpen([](QMessageBox& box) { EXPECT_EQ(box.textFormat(), Qt::PlainText); }, QMessageBox::Yes);
    EXPECT_TRUE(askYesNo(nullptr, QStringLiteral("<h1>Löschen?</h1>")));
    whenOpen(
        [](QMessageBox& box) {
            // Enter on an open question must not confirm it, so No is the default. The cast brings
            // both pointers to one type.
            EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.button(QMessageBox::No));
        },
        QMessageBox::No);
    EXPECT_FALSE(askYesNo(nullptr, QStringLiteral("Wirklich?")));
}

// No answer is queued with whenOpen here, so a box that opened anyway would block the test. The
// hook's return value becomes the result of askYesNo.
TEST(Dialogs, AHookAnswersInsteadOfTheBox) {
    QStringList seen;
    showMessage(
        nullptr, [&](const QString& m) { seen << m; }, QStringLiteral("a"));
    EXPECT_TRUE(askYesNo(
        nullptr,
        [&](const QString& q) {
            seen << q;
            return true;
        },
        QStringLiteral("b")));
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
}

} // namespace
