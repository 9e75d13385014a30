#pragma once
// The program's message and Yes/No boxes. Their text is always plain: an entry text or a file name with "<"
// in it is shown as it is, never read as markup.
#include "editing/deletion.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace zf {

// The window a box opened now belongs to, so that it opens in front of the window the user is looking at:
// the innermost visible window that is asking (see DialogOwner), else the modal window open now, else
// `fallback`.
QWidget* dialogOwner(QWidget* fallback);

// While it lives, boxes belong to `window`, also those that a hook opens on behalf of it (the main window
// shows most messages of the other windows). Scopes nest.
class DialogOwner {
public:
    explicit DialogOwner(QWidget* window);
    ~DialogOwner();
    DialogOwner(const DialogOwner&) = delete;
    DialogOwner& operator=(const DialogOwner&) = delete;
};

// Shows a window that is not modal itself. Opened while a modal window is open (from a button of the
// settings, say), it would be out of reach behind it; then it is modal too, for as long as it is open, and
// stands in front of that window.
void showWindowInFront(QWidget* window);

void showMessage(QWidget* parent, const QString& text);
// The message of a ringing alarm: a window of its own, not transient for any other, on top and raised again
// while it is open, so that no window of the program covers it.
void showRingingMessage(const QString& text);
bool askYesNo(QWidget* parent, const QString& question, bool yesByDefault = false);

// The delete question: "Ja" and "Nein" (the default), or "Ja", "Abbrechen" and "Alle".
DeleteChoice askDelete(QWidget* parent, const DeleteQuestion& q);
// A warning with buttons of its own, the last one also the escape; the chosen button's index, -1 for none.
int chooseButton(QWidget* parent, const QString& text, const QStringList& buttons);

// With a hook (tests, scripted runs) the hook answers; otherwise the box.
inline void showMessage(QWidget* parent, const std::function<void(const QString&)>& hook,
                        const QString& text) {
    if (hook) {
        DialogOwner owner(parent);
        hook(text);
    } else {
        showMessage(parent, text);
    }
}
inline bool askYesNo(QWidget* parent, const std::function<bool(const QString&)>& hook,
                     const QString& question, bool yesByDefault = false) {
    if (!hook) return askYesNo(parent, question, yesByDefault);
    DialogOwner owner(parent);
    return hook(question);
}

} // namespace zf
