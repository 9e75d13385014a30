#include "app/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <vector>

namespace zf {

namespace {

std::vector<QPointer<QWidget>>& owners() {
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

} // namespace

DialogOwner::DialogOwner(QWidget* window) { owners().emplace_back(window); }

DialogOwner::~DialogOwner() { owners().pop_back(); }

QWidget* dialogOwner(QWidget* fallback) {
    for (auto it = owners().rbegin(); it != owners().rend(); ++it)
        if (*it && (*it)->isVisible()) return (*it)->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return fallback;
}

void showWindowInFront(QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == window) modal = nullptr;
    const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (window->windowModality() != wanted) {
        // Modality takes effect only when the window is shown again.
        window->hide();
        window->setWindowModality(wanted);
    }
    window->winId();
    if (QWindow* handle = window->windowHandle()) {
        QWidget* owner = modal ? modal : window->parentWidget();
        handle->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
    }
    window->show();
    window->raise();
    window->activateWindow();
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
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

DeleteChoice askDelete(QWidget* parent, const DeleteQuestion& q) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zeitfalter"), q.text, QMessageBox::NoButton,
                    dialogOwner(parent));
    box.setTextFormat(Qt::PlainText);
    QAbstractButton* ja = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QAbstractButton* alle = nullptr;
    QAbstractButton* nein = nullptr;
    if (q.buttons == DeleteButtons::JaAbbrechenAlle) {
        box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        alle = box.addButton(QStringLiteral("Alle"), QMessageBox::AcceptRole);
    } else {
        nein = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
        box.setDefaultButton(static_cast<QPushButton*>(nein));
    }
    box.exec();
    if (box.clickedButton() == ja) return DeleteChoice::Ja;
    if (alle && box.clickedButton() == alle) return DeleteChoice::Alle;
    return nein ? DeleteChoice::Nein : DeleteChoice::Abbrechen;
}

int chooseButton(QWidget* parent, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zeitfalter"), text, QMessageBox::NoButton,
                    dialogOwner(parent));
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> added;
    for (const QString& b : buttons) added << box.addButton(b, QMessageBox::AcceptRole);
    if (!added.isEmpty()) box.setEscapeButton(added.last());
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

} // namespace zf
