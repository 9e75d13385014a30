#pragma once
// The main window's upper tool bar: the design box with its menu and the three-second reload, and the
// command buttons, the egg timer's button and the alarm toggle. The window routes their clicks.
#include "editing/commands.h"

#include <QTimer>
#include <QToolBar>

#include <functional>
#include <optional>

class QComboBox;
class QMenu;
class QPushButton;
class QToolButton;

namespace zf {

class AlarmClock;
class DisplaySession;
class Session;
class YearOverviewWindow;

class TopBar : public QToolBar {
    Q_OBJECT
public:
    static constexpr int kDesignReloadMs = 3000;

    TopBar(Session& session, DisplaySession& display, QWidget* parent);

    // How errors of the designs reach the user.
    std::function<void(const QString&)> message;
    // While shown, the three-second reload is the year overview's.
    void setYearOverview(YearOverviewWindow* overview) { yearOverview_ = overview; }

    // The design list and the stored design; false when the program's designs cannot be listed.
    bool loadDesigns();
    // The design box's change: loads the design; false for no valid choice.
    bool chooseDesign(int index);
    // The next design, cyclic, when there is a choice.
    std::optional<int> nextDesignIndex();
    // "Aktuelles Design ändern": the design file in the desktop's editor.
    void editCurrentDesign();
    // "Design alle 3 Sekunden neu laden".
    void toggleDesignAutoReload();
    void designRefreshTick();
    void stopDesignReload() { designRefreshTimer_.stop(); }

    // 0x00BBGGRR gradients of the tool bar: all filters on, or some off.
    void showAllFiltersOn(bool allOn);
    // The alarm toggle: its state, hint, caption and width.
    void showAlarmState(const AlarmClock& alarms, bool down);
    // The egg timer's countdown on its button; an empty text shows the egg.
    void showEggTimer(const QString& text, int width);

    QComboBox* designBox() const { return designBox_; }
    QMenu* designMenu() const { return designMenu_; }
    QAction* designReloadAction() const { return designReloadAction_; }
    QTimer& designRefreshTimer() { return designRefreshTimer_; }
    QPushButton* todayButton() const { return todayButton_; }
    QPushButton* goToButton() const { return goToButton_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* yearButton() const { return yearButton_; }
    QPushButton* settingsButton() const { return settingsButton_; }
    QPushButton* syncButton() const { return syncButton_; }
    QPushButton* importExportButton() const { return importExportButton_; }
    QPushButton* infoButton() const { return infoButton_; }
    QPushButton* eggButton() const { return eggButton_; }
    QToolButton* weckerButton() const { return weckerButton_; }

signals:
    // The main design was loaded anew: rows are laid out and filled again.
    void designChanged();
    // A button that runs a command: " Heute", "Gehe zu...", " Suchen", " Einstellungen", "Synchronisieren ²".
    void commandRequested(zf::Command command);

private:
    void say(const QString& text);

    Session& session_;
    DisplaySession& display_;
    YearOverviewWindow* yearOverview_ = nullptr;
    QComboBox* designBox_ = nullptr;
    QMenu* designMenu_ = nullptr;
    QAction* designReloadAction_ = nullptr;
    QTimer designRefreshTimer_;
    QPushButton* todayButton_ = nullptr;
    QPushButton* goToButton_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QPushButton* yearButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QPushButton* syncButton_ = nullptr;
    QPushButton* importExportButton_ = nullptr;
    QPushButton* infoButton_ = nullptr;
    QPushButton* eggButton_ = nullptr;
    QToolButton* weckerButton_ = nullptr;
};

} // namespace zf
