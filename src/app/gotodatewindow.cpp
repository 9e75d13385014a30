/*
 * Asks for a date in a small dialog and hands the chosen day to the owner. DateFieldEdit passes
 * keys to a DateField and rewrites its text from it, so the line edit is only a view of the field.
 * On "Ok", confirmDate checks the field and stores the day; accept() then leads through the
 * finished signal to onClose, which saves the placement before it calls showDate. openAt drops any
 * earlier choice before it shows the window.
 */
#include "app/gotodatewindow.h"

#include "app/dialogs.h"
#include "app/placement.h"
#include "core/datetime.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zf {

DateFieldEdit::DateFieldEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("GotoDate"));
    setMaxLength(10);
    // The context menu and drops could put text into the edit that field_ does not know of, so
    // both are off.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    refresh();
}

void DateFieldEdit::setDate(const QDate& d) {
    field_.setDate(d);
    // Half-typed input belongs to the old date and must not continue into the new one.
    typing_.reset();
    refresh();
}

void DateFieldEdit::refresh() {
    setText(field_.text());
    // Comes after setText, which drops any selection.
    setSelection(field_.sectionStart(), field_.sectionLength());
}

void DateFieldEdit::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    switch (e->key()) {
    case Qt::Key_Right: field_.right(); break;
    case Qt::Key_Left: field_.left(); break;
    case Qt::Key_Up: field_.step(1); break;
    case Qt::Key_Down: field_.step(-1); break;
    case Qt::Key_Home: field_.setSection(0); break;
    case Qt::Key_End: field_.setSection(2); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // The window's keys: the line edit passes them on to the dialog.
        QLineEdit::keyPressEvent(e);
        return;
    default:
        // Ctrl and Alt combinations are kept out, so a shortcut with a digit is not taken as
        // input.
        if (t.size() == 1 && (DateTyping::isDigit(t[0]) || DateTyping::isSeparator(t[0])) &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            field_.typeChar(typing_, t[0]);
            break;
        }
        // Anything else (letters, Backspace, paste) would change the text behind the field's back.
        e->accept();
        return;
    }
    refresh();
}

void DateFieldEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // The base class may select the whole text on focus by Tab; refresh() puts the selection back
    // on the current section.
    typing_.reset();
    refresh();
}

void DateFieldEdit::mousePressEvent(QMouseEvent* e) {
    QLineEdit::mousePressEvent(e);
    const int pos = cursorPosition();
    // The base class has already moved the cursor to the click. In a text like 24.12.2025,
    // position 2 gives section 0, position 4 section 1 and position 6 section 2.
    field_.setSection(pos <= 2 ? 0 : pos <= 5 ? 1 : 2);
    refresh();
}

GoToDateWindow::GoToDateWindow(Session& session, GoToDateHooks hooks, QWidget* parent)
    : QDialog(parent), session_(&session), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(gotodate_text::kCaption);
    GotoDate = new DateFieldEdit(this);
    BtnAbbrechen = new QPushButton(gotodate_text::kAbbrechen, this);
    BtnAbbrechen->setObjectName(QStringLiteral("BtnAbbrechen"));
    // Keeps Enter with "Ok", even while this button has the focus.
    BtnAbbrechen->setAutoDefault(false);
    BtnOk = new QPushButton(gotodate_text::kOk, this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnAbbrechen);
    buttons->addWidget(BtnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GotoDate);
    layout->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, [this] { confirmDate(); });
    connect(BtnAbbrechen, &QPushButton::clicked, this, [this] { reject(); });
    // finished follows both accept() and reject(), so the placement is saved after "Abbrechen" and
    // Escape as well.
    connect(this, &QDialog::finished, this, [this] { onClose(); });
}

void GoToDateWindow::setDate(int day) {
    // A number outside the calendar leaves the field as it was.
    if (isCalendarDate(day)) GotoDate->setDate(toDate(day));
}

void GoToDateWindow::openAt(int currentRowDay, bool wait) {
    hasChoice_ = false;
    setDate(currentRowDay);
    GotoDate->typing().reset();
    setWindowModality(Qt::ApplicationModal);
    if (wait) exec();
    else show();
}

void GoToDateWindow::showEvent(QShowEvent* e) {
    // The stored position is applied at the first show only; later the window keeps the place it
    // has.
    if (!placed_) {
        placed_ = true;
        const WindowPlacement& p = session_->settings().Form4.Placement;
        if (p.hasPosition()) moveWithinScreens(*this, p.Left, p.Top);
    }
    QDialog::showEvent(e);
    GotoDate->setFocus();
    GotoDate->typing().reset();
}

void GoToDateWindow::confirmDate() {
    const auto d = GotoDate->field().check();
    if (!d) {
        showMessage(this, hooks_.message, d.error());
        return;
    }
    // Both members must be set before accept(), which emits finished and so runs onClose at once.
    chosen_ = wholeDay(toDouble(*d));
    hasChoice_ = true;
    accept();
}

void GoToDateWindow::onClose() {
    WindowPlacement& p = session_->settings().Form4.Placement;
    p.Left = x();
    p.Top = y();
    p.Width = width();
    p.Height = height();
    p.WindowState = WindowPlacement::kNormal;
    if (hooks_.writeSettings) hooks_.writeSettings(SettingsSection::Form4);
    else (void)session_->writeSettings(SettingsSection::Form4);
    if (hasChoice_ && result() == QDialog::Accepted && hooks_.showDate) {
        // Cleared before the call, so a callback that opens this window again does not meet the
        // old choice.
        hasChoice_ = false;
        hooks_.showDate(chosen_);
    }
}

} // namespace zf
