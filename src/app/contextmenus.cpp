/*
 * Fills popup menus from item lists and translates the chosen action back into a value. Each
 * action carries its command or first day as data, which run() reads after choose() has obtained
 * the action. Building again clears the menu first, so action pointers from an earlier build must
 * not be kept. The date panel opens no menu; it passes presses to its handler.
 */
#include "app/contextmenus.h"

#include <QMouseEvent>

namespace zf {

namespace {

// Blocks in exec only when no picker is set. Null covers a dismissed menu and an unusable item
// alike, so both run() methods need just one check.
QAction* choose(QMenu& menu, const MenuPicker& picker, QPoint globalPos) {
    QAction* a = picker ? picker(menu) : menu.exec(globalPos);
    // A picker may name a disabled item; the real menu never returns one.
    if (!a || a->isSeparator() || !a->isEnabled()) return nullptr;
    return a;
}

void makeDefault(QMenu& menu, QAction* a) {
    QFont f = a->font();
    f.setBold(true);
    a->setFont(f);
    menu.setDefaultAction(a);
}

} // namespace

ContextMenu::ContextMenu(const QString& objectName, QWidget* parent)
    : menu_(std::make_unique<QMenu>(parent)) {
    menu_->setObjectName(objectName);
}

void ContextMenu::build(const MenuItems& items) {
    menu_->clear();
    for (const MenuItem& m : items) {
        if (m.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* a = menu_->addAction(m.caption);
        // Stored as an int; action() and run() cast it back, so all three must agree on the type.
        a->setData(static_cast<int>(m.command));
        // Shown only: the day list's key handler runs these keys while the menu is closed.
        a->setShortcut(m.shortcut);
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setEnabled(m.enabled);
        // Items that are not checked stay uncheckable.
        if (m.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (m.isDefault) makeDefault(*menu_, a);
    }
}

QAction* ContextMenu::action(Command c) const {
    // Separators have no data, and toInt() would give 0 for them, which could pass for a command
    // with that value.
    for (QAction* a : menu_->actions())
        if (!a->isSeparator() && a->data().toInt() == static_cast<int>(c)) return a;
    return nullptr;
}

std::optional<Command> ContextMenu::run(QPoint globalPos) {
    QAction* a = choose(*menu_, picker_, globalPos);
    if (!a) return std::nullopt;
    return static_cast<Command>(a->data().toInt());
}

MonthMenu::MonthMenu(QWidget* parent) : menu_(std::make_unique<QMenu>(parent)) {
    menu_->setObjectName(QStringLiteral("MonatePopup"));
}

void MonthMenu::setMonths(const std::vector<DayListInteraction::MonthItem>& months) {
    menu_->clear();
    // When no month is checked, the menu is left without a default.
    menu_->setDefaultAction(nullptr);
    for (const auto& m : months) {
        QAction* a = menu_->addAction(m.caption);
        a->setData(m.firstDay);
        if (m.checked) {
            a->setCheckable(true);
            a->setChecked(true);
            makeDefault(*menu_, a);
        }
    }
}

std::optional<int> MonthMenu::run(QPoint globalPos) {
    QAction* a = choose(*menu_, picker_, globalPos);
    if (!a) return std::nullopt;
    return a->data().toInt();
}

DatePanel::DatePanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("DatumsPanel"));
    setToolTip(hintText());
}

const QString& DatePanel::hintText() {
    static const QString text = QStringLiteral(
        "Zeigt das markierte Datum an. Durch Rechts-/Linksklick können Monat bzw. Jahr um 1 vor- oder "
        "zurückgestellt werden.");
    return text;
}

void DatePanel::mousePressEvent(QMouseEvent* event) {
    // Every button other than left and right is reported as Middle, including extra mouse buttons.
    const Button b = event->button() == Qt::LeftButton    ? Button::Left
                     : event->button() == Qt::RightButton ? Button::Right
                                                          : Button::Middle;
    if (onPress_) onPress_(qRound(event->position().x()), b);
    // Accepted even without a handler, so the press does not travel on to the parent widget.
    event->accept();
}

} // namespace zf
