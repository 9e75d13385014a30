#pragma once
// TrayController: the tray icon with its menu ("Anzeigen", "Termine?", "Beenden"), hiding the main window
// into it (or minimising it on a desktop without a tray), bringing it back (from the menu, a click on the
// icon, the mouse-edge watch, a second instance), and the delayed hide of a start or a notice.
#include "app/closerules.h"

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>

class QMainWindow;
class QSystemTrayIcon;

namespace zf {

class Session;

class TrayController : public QObject {
    Q_OBJECT
public:
    static constexpr int kHideDelayMs = 100;

    // `balloon`: where balloons go instead of the tray icon's (tests); empty: the icon's.
    TrayController(QMainWindow& window, Session& session,
                   std::function<void(const QString& title, const QString& text)> balloon = {});

    // The icon, when the desktop has a tray; from then on a closed dialog no longer ends the program.
    void createIcon();
    // Null when the desktop has no tray.
    QSystemTrayIcon* icon() const { return icon_; }
    const TrayRunState& runState() const { return run_; }
    TrayRunState& runState() { return run_; }

    // Hiding: into the tray, or minimised when the desktop has no tray; the mouse-edge watch starts.
    void hideToTray();
    // Hides once the events waiting now are done (the start minimised, a notice).
    void hideSoon() { hideTimer_.start(); }
    bool hidePending() const { return hideTimer_.isActive(); }
    void cancelHide() { hideTimer_.stop(); }
    // "Anzeigen", a click on the tray icon, a restore request from a second instance.
    void restoreFromTray();
    // "Beenden" in the tray menu.
    void quitFromTray();
    // To the front, back from the tray or a minimised or parked start first (an alarm, a notice).
    void bringToFront();
    // A start by the autostart entry with "minimised" chosen: parked off screen, then hidden.
    void startMinimised(bool startminimizedChecked);
    // The window's activation and state changes: activated counts as shown, minimising hides into the tray.
    void windowChanged(QEvent::Type type);
    // A balloon at the tray icon; `ms` < 0: the desktop's time.
    void showBalloon(const QString& title, const QString& text, int ms = -1);
    // The program ends: the icon goes, no hide or watch follows.
    void stop();

    // The mouse-edge watch: while the window is hidden, the pointer at the chosen screen edge brings it back.
    void startMouseWatch();
    void stopMouseWatch() { mouseTimer_.stop(); }
    bool mouseWatchRuns() const { return mouseTimer_.isActive(); }
    QTimer& mouseRestoreTimer() { return mouseTimer_; }
    // One tick of the watch at a pointer position on a screen of that size.
    void mouseRestoreTick(QPoint pos, QSize screen);

signals:
    // Before hiding: what must be saved or put back on the desktop.
    void aboutToHide();
    // A minimised window was shown again: no show event comes, the show sequence runs from here.
    void restoredFromMinimised();
    // "Termine?".
    void lastNoticeRequested();

private:
    QMainWindow& window_;
    Session& session_;
    std::function<void(const QString&, const QString&)> balloon_;
    QSystemTrayIcon* icon_ = nullptr;
    TrayRunState run_;
    QTimer hideTimer_;
    QTimer mouseTimer_;
};

} // namespace zf
