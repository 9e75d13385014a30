#include "app/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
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

} // namespace zf
