#pragma once
// The day list's context menus, the month menu of the "Gehe zu..." button and the date panel.
#include "editing/interaction.h"
#include "editing/menus.h"

#include <QLabel>
#include <QMenu>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

namespace zf {

// Picks an action instead of a modal exec (tests); nullptr stands for a dismissed menu.
using MenuPicker = std::function<QAction*(QMenu&)>;

// A QMenu built from a menu model; run() returns the chosen command.
class ContextMenu {
public:
    explicit ContextMenu(const QString& objectName, QWidget* parent = nullptr);

    void build(const MenuItems& items);
    QMenu& menu() { return *menu_; }
    QAction* action(Command c) const;
    // Shows the menu at a screen position and waits; nullopt when dismissed.
    std::optional<Command> run(QPoint globalPos);
    void setPicker(MenuPicker picker) { picker_ = std::move(picker); }

private:
    std::unique_ptr<QMenu> menu_;
    MenuPicker picker_;
};

// MonatePopup: the months around the base date; run() returns the chosen month's first day.
class MonthMenu {
public:
    explicit MonthMenu(QWidget* parent = nullptr);

    // setPopupMonths
    void setMonths(const std::vector<DayListInteraction::MonthItem>& months);
    QMenu& menu() { return *menu_; }
    std::optional<int> run(QPoint globalPos);
    void setPicker(MenuPicker picker) { picker_ = std::move(picker); }

private:
    std::unique_ptr<QMenu> menu_;
    MenuPicker picker_;
};

// DatumsPanel: shows the current row's date; a press reports its x and button to the window, which passes
// them on to DayListInteraction::datePanelPress.
class DatePanel : public QLabel {
public:
    using PressHandler = std::function<void(int x, Button button)>;

    explicit DatePanel(QWidget* parent = nullptr);
    void setOnPress(PressHandler handler) { onPress_ = std::move(handler); }

    static const QString& hintText();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    PressHandler onPress_;
};

} // namespace zf
