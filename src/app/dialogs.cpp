/*
 * Shows the modal boxes for messages and Yes/No questions; a call returns once the user has
 * dismissed its box.
 */
#include "app/dialogs.h"

#include <QMessageBox>

namespace zf {

void showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zeitfalter"), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& question, bool yesByDefault) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zeitfalter"), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesByDefault ? QMessageBox::Yes : QMessageBox::No);
    // Escape or closing the box counts as No, so just a real Yes returns true.
    return box.exec() == QMessageBox::Yes;
}

} // namespace zf
