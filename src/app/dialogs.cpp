/*
 * Shows the program's message and question boxes and decides which window each belongs to. One
 * stack of guarded window pointers records who is asking: a DialogOwner pushes its window while it
 * lives, and dialogOwner() searches the stack from the newest entry down before it falls back to
 * the active modal window. Apart from the ringing message, which has no owner, the boxes take
 * their parent from there, run modally and turn the clicked button into the caller's result.
 */
#include "app/dialogs.h"

#include "editing/mnemonics.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace zf {

namespace {

// The entries are QPointers, so one whose window is destroyed while its scope still lives reads as
// null instead of dangling.
std::vector<QPointer<QWidget>>& owners() {
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

} // namespace

DialogOwner::DialogOwner(QWidget* window) { owners().emplace_back(window); }

// Pops the newest entry without looking at it, so scopes must end in the reverse order of their
// start, as local variables do.
DialogOwner::~DialogOwner() { owners().pop_back(); }

QWidget* dialogOwner(QWidget* fallback) {
    // A destroyed or hidden window is passed over but stays on the stack; removing it is the job
    // of its own DialogOwner.
    for (auto it = owners().rbegin(); it != owners().rend(); ++it)
        if (*it && (*it)->isVisible()) return (*it)->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return fallback;
}

void showWindowInFront(QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    // The window may be the active modal one itself; it must not become its own transient parent.
    if (modal == window) modal = nullptr;
    const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (window->windowModality() != wanted) {
        // Modality takes effect only when the window is shown again.
        window->hide();
        window->setWindowModality(wanted);
    }
    // Asking for the id creates the native window; before that windowHandle() can be null and the
    // transient parent could not be set.
    window->winId();
    if (QWindow* handle = window->windowHandle()) {
        QWidget* owner = modal ? modal : window->parentWidget();
        handle->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void showRingingMessage(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zeitfalter"), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // A plain window: a dialog stays transient for the window that was active, and one on top of its own
    // (the egg timer) could cover it.
    box.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // Declared after the box and so destroyed before it, which keeps the captured reference valid.
    // It fires from the event loop inside exec().
    QTimer keepInFront;
    keepInFront.setInterval(500);
    QObject::connect(&keepInFront, &QTimer::timeout, &box, [&box] { box.raise(); });
    keepInFront.start();
    box.exec();
}

void showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zeitfalter"), text, QMessageBox::Ok,
                    dialogOwner(parent));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& question, bool yesByDefault) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zeitfalter"), question,
                    QMessageBox::Yes | QMessageBox::No, dialogOwner(parent));
    box.setTextFormat(Qt::PlainText);
    // Our own texts, so that the keys are "j" and "n" whether or not Qt's German texts are installed.
    const QStringList texts = withMnemonics({QStringLiteral("Ja"), QStringLiteral("Nein")});
    box.button(QMessageBox::Yes)->setText(texts[0]);
    box.button(QMessageBox::No)->setText(texts[1]);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

DeleteChoice askDelete(QWidget* parent, const DeleteQuestion& q) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zeitfalter"), q.text, QMessageBox::NoButton,
                    dialogOwner(parent));
    box.setTextFormat(Qt::PlainText);
    const bool series = q.buttons == DeleteButtons::JaAbbrechenAlle;
    const QStringList texts = withMnemonics(
        series ? QStringList{QStringLiteral("Ja"), QStringLiteral("Abbrechen"), QStringLiteral("Alle")}
               : QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")});
    QAbstractButton* ja = box.addButton(texts[0], QMessageBox::YesRole);
    QAbstractButton* alle = nullptr;
    QAbstractButton* nein = nullptr;
    if (series) {
        box.addButton(texts[1], QMessageBox::RejectRole);
        alle = box.addButton(texts[2], QMessageBox::AcceptRole);
    } else {
        nein = box.addButton(texts[1], QMessageBox::NoRole);
        box.setDefaultButton(static_cast<QPushButton*>(nein));
    }
    box.exec();
    // Whatever is neither "Ja" nor "Alle", Escape included, counts as a refusal: "Nein" for two
    // buttons, "Abbrechen" for three.
    if (box.clickedButton() == ja) return DeleteChoice::Ja;
    if (alle && box.clickedButton() == alle) return DeleteChoice::Alle;
    return nein ? DeleteChoice::Nein : DeleteChoice::Abbrechen;
}

int chooseButton(QWidget* parent, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zeitfalter"), text, QMessageBox::NoButton,
                    dialogOwner(parent));
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> added;
    for (const QString& b : withMnemonics(buttons)) added << box.addButton(b, QMessageBox::AcceptRole);
    if (!added.isEmpty()) box.setEscapeButton(added.last());
    box.exec();
    // The index follows the order of `buttons`; with an empty list nothing can match and the
    // result is -1.
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

} // namespace zf
