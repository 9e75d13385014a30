#pragma once
// The program's message and Yes/No boxes. Their text is always plain: an entry text or a file name with "<"
// in it is shown as it is, never read as markup.
#include "editing/deletion.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace zf {

void showMessage(QWidget* parent, const QString& text);
bool askYesNo(QWidget* parent, const QString& question, bool yesByDefault = false);

// The delete question: "Ja" and "Nein" (the default), or "Ja", "Abbrechen" and "Alle".
DeleteChoice askDelete(QWidget* parent, const DeleteQuestion& q);
// A warning with buttons of its own, the last one also the escape; the chosen button's index, -1 for none.
int chooseButton(QWidget* parent, const QString& text, const QStringList& buttons);

// With a hook (tests, scripted runs) the hook answers; otherwise the box.
inline void showMessage(QWidget* parent, const std::function<void(const QString&)>& hook,
                        const QString& text) {
    if (hook) hook(text);
    else showMessage(parent, text);
}
inline bool askYesNo(QWidget* parent, const std::function<bool(const QString&)>& hook,
                     const QString& question, bool yesByDefault = false) {
    return hook ? hook(question) : askYesNo(parent, question, yesByDefault);
}

} // namespace zf
