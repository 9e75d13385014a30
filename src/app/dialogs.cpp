#include "app/dialogs.h"

#include <QMessageBox>
#include <QPushButton>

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
    return box.exec() == QMessageBox::Yes;
}

DeleteChoice askDelete(QWidget* parent, const DeleteQuestion& q) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Zeitfalter"), q.text, QMessageBox::NoButton,
                    parent);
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
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zeitfalter"), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> added;
    for (const QString& b : buttons) added << box.addButton(b, QMessageBox::AcceptRole);
    if (!added.isEmpty()) box.setEscapeButton(added.last());
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

} // namespace zf
