// Message and question boxes show their text as plain text.
#include "app/dialogs.h"
#include "app_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zf;

namespace {

// Looks at the box once it is open, then answers it.
void whenOpen(const std::function<void(QMessageBox&)>& look, QMessageBox::StandardButton answer) {
    // The zero timer fires when an event loop next runs, and here that is the modal loop of the
    // box. So this must be called before the function that opens the box, which blocks until it is
    // answered. `look` and `answer` are copied because this function has long returned by then.
    QTimer::singleShot(0, [look, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // ASSERT returns from the lambda only, so the null box is not touched and the test itself
        // goes on.
        ASSERT_NE(box, nullptr);
        look(*box);
        box->button(answer)->click();
    });
}

// Once a box is open, presses a key on it as the user would. The box is closed without an answer when the
// key did not answer it, and `answered` says which happened.
void pressWhenOpen(int key, Qt::KeyboardModifiers mods, bool& answered) {
    // `answered` is captured by reference, so the caller's variable has to live until the box has
    // closed.
    answered = false;
    QTimer::singleShot(0, [key, mods, &answered] {
        QMessageBox* box = nullptr;
        // The timer can fire before the box is on screen, so this keeps events running until the
        // modal widget is a visible message box.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->isVisible();
        }));
        box->activateWindow();
        // Button mnemonics are window shortcuts, and Qt matches those only in the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        QTest::keyClick(box, static_cast<Qt::Key>(key), mods);
        // A mnemonic clicks its button with a short animation.
        answered = QTest::qWaitFor([box] { return !box->isVisible(); }, 3000);
        // Without this the call that opened the box would stay in its modal loop and the test
        // would hang instead of failing.
        if (!answered) box->done(-1);
    });
}

constexpr Qt::KeyboardModifiers kNone{};
constexpr Qt::KeyboardModifiers kAlt{Qt::AltModifier};

// One key press and the result it must give. `answer` is a `DeleteChoice` as int in the delete
// tests and the index into the button list in the warning test.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    int answer; // for Yes/No: 1 yes, 0 no
};

// Joins key and modifiers into the one integer `QKeySequence` takes, so a failure with J and Alt
// reads "Alt+J".
std::string keyName(const KeyCase& c) {
    return QKeySequence(c.key | static_cast<int>(c.mods)).toString().toStdString();
}

TEST(Dialogs, TheDeleteQuestionAnswersToItsLetters) {
    apptest::ensureApp();
    using D = DeleteChoice;
    const KeyCase jaNein[] = {
        {Qt::Key_J, kNone, int(D::Ja)},        {Qt::Key_J, kAlt, int(D::Ja)},
        {Qt::Key_N, kNone, int(D::Nein)},      {Qt::Key_N, kAlt, int(D::Nein)},
        {Qt::Key_Return, kNone, int(D::Nein)}, // "Nein" is the default
    };
    // Each round opens a new box, and the key press is queued before `askDelete` blocks.
    for (const KeyCase& c : jaNein) {
        bool answered = false;
        pressWhenOpen(c.key, c.mods, answered);
        DeleteQuestion q;
        q.text = QStringLiteral("Termin löschen?");
        const DeleteChoice got = askDelete(nullptr, q);
        EXPECT_TRUE(answered) << keyName(c);
        EXPECT_EQ(int(got), c.answer) << keyName(c);
    }
    // "Abbrechen" and "Alle" begin with the same letter, so A cancels and L, the second letter,
    // means all. Escape counts as "Abbrechen".
    const KeyCase series[] = {
        {Qt::Key_J, kNone, int(D::Ja)},
        {Qt::Key_J, kAlt, int(D::Ja)},
        {Qt::Key_A, kNone, int(D::Abbrechen)},
        {Qt::Key_A, kAlt, int(D::Abbrechen)},
        {Qt::Key_L, kNone, int(D::Alle)},
        {Qt::Key_L, kAlt, int(D::Alle)},
        {Qt::Key_Escape, kNone, int(D::Abbrechen)},
    };
    for (const KeyCase& c : series) {
        bool answered = false;
        pressWhenOpen(c.key, c.mods, answered);
        DeleteQuestion q;
        q.text = QStringLiteral("Nur diesen Termin der Serie löschen?");
        q.buttons = DeleteButtons::JaAbbrechenAlle;
        const DeleteChoice got = askDelete(nullptr, q);
        EXPECT_TRUE(answered) << keyName(c);
        EXPECT_EQ(int(got), c.answer) << keyName(c);
    }
}

TEST(Dialogs, YesNoQuestionsAnswerToJaAndNein) {
    apptest::ensureApp();
    const KeyCase cases[] = {
        {Qt::Key_J, kNone, 1}, {Qt::Key_J, kAlt, 1},       {Qt::Key_N, kNone, 0},
        {Qt::Key_N, kAlt, 0},  {Qt::Key_Return, kNone, 0}, // "Nein" is the default
    };
    for (const KeyCase& c : cases) {
        bool answered = false;
        pressWhenOpen(c.key, c.mods, answered);
        const bool yes = askYesNo(nullptr, QStringLiteral("Wiederherstellen?"));
        EXPECT_TRUE(answered) << keyName(c);
        EXPECT_EQ(yes, c.answer == 1) << keyName(c);
    }
    // With `yesByDefault` the same Return key that gave "Nein" above has to give yes.
    bool answered = false;
    pressWhenOpen(Qt::Key_Return, kNone, answered);
    EXPECT_TRUE(askYesNo(nullptr, QStringLiteral("Weiter?"), /*yesByDefault=*/true));
    EXPECT_TRUE(answered);
}

TEST(Dialogs, AWarningsOwnButtonsAnswerToTheirLetters) {
    apptest::ensureApp();
    const QStringList buttons{QStringLiteral("Beiseitelegen und leer beginnen"),
                              QStringLiteral("Sicherung vom 01.12.2026 wiederherstellen"),
                              QStringLiteral("Beenden")};
    // The expected answer is the position in `buttons`. "Beiseitelegen" and "Beenden" both start
    // with B: the first one keeps B and gives 0, the last one answers to E and gives 2.
    const KeyCase cases[] = {
        {Qt::Key_B, kNone, 0}, {Qt::Key_S, kAlt, 1}, {Qt::Key_S, kNone, 1},
        {Qt::Key_E, kNone, 2}, {Qt::Key_E, kAlt, 2},
    };
    for (const KeyCase& c : cases) {
        bool answered = false;
        pressWhenOpen(c.key, c.mods, answered);
        const int got = chooseButton(nullptr, QStringLiteral("Die Termindatei ist beschädigt."), buttons);
        EXPECT_TRUE(answered) << keyName(c);
        EXPECT_EQ(got, c.answer) << keyName(c);
    }
}

TEST(Dialogs, TextsWithMarkupAreShownAsTheyAre) {
    apptest::ensureApp();
    // Tags and a lone ampersand are what rich text would swallow or change, so the text has to
    // come back character for character.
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
            // `defaultButton` returns a `QPushButton*` and `button` a `QAbstractButton*`; the cast
            // gives both sides one type to compare.
            EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.button(QMessageBox::No));
        },
        QMessageBox::No);
    EXPECT_FALSE(askYesNo(nullptr, QStringLiteral("Wirklich?")));
}

// The overloads with a hook pass it the text and use its return value, so no box opens and no key
// press has to be queued.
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
