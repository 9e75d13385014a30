#include "app/traycontroller.h"

#include "app/trayicon.h"
#include "session/session.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

namespace zf {

TrayController::TrayController(QMainWindow& window, Session& session,
                               std::function<void(const QString&, const QString&)> balloon)
    : QObject(&window), window_(window), session_(session), balloon_(std::move(balloon)) {
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kHideDelayMs);
    connect(&hideTimer_, &QTimer::timeout, this, &TrayController::hideToTray);
    connect(&mouseTimer_, &QTimer::timeout, this, [this] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) mouseRestoreTick(QCursor::pos(screen), screen->size());
    });
}

void TrayController::createIcon() {
    if (icon_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    icon_ = new QSystemTrayIcon(QIcon(trayIconPixmap(session_.clock().today().day())), this);
    icon_->setToolTip(QStringLiteral("Zeitfalter"));
    auto* menu = new QMenu(&window_);
    connect(menu->addAction(QStringLiteral("Anzeigen")), &QAction::triggered, this,
            &TrayController::restoreFromTray);
    connect(menu->addAction(QStringLiteral("Termine?")), &QAction::triggered, this,
            &TrayController::lastNoticeRequested);
    connect(menu->addAction(QStringLiteral("Beenden")), &QAction::triggered, this,
            &TrayController::quitFromTray);
    icon_->setContextMenu(menu);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) restoreFromTray();
    });
    // The leaf shows the day of the month.
    connect(&session_, &Session::todayChanged, this,
            [this] { icon_->setIcon(QIcon(trayIconPixmap(session_.clock().today().day()))); });
    // A dialog closed while the window sits in the tray would otherwise end the program; onClose ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    icon_->show();
}

void TrayController::hideToTray() {
    emit aboutToHide();
    run_.hidden();
    if (hideKind(icon_ != nullptr) == HideKind::Tray) window_.hide();
    else window_.showMinimized();
    startMouseWatch();
}

void TrayController::restoreFromTray() {
    hideTimer_.stop();
    if (const auto left = run_.restore(window_.x())) window_.move(*left, window_.y());
    const bool wasShown = window_.isVisible();
    const bool wasMinimised = window_.isMinimized();
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show(); // a hidden window runs the show sequence in its show event
    if (wasShown && wasMinimised) emit restoredFromMinimised();
    window_.raise();
    window_.activateWindow();
}

void TrayController::quitFromTray() {
    run_.trayCommandBeenden();
    window_.close();
}

void TrayController::bringToFront() {
    if (window_.isActiveWindow() && window_.isVisible() && !window_.isMinimized()) return;
    // Out of sight (the tray, a minimised or parked start): back where it was, as "Anzeigen" does.
    if (!window_.isVisible() || window_.isMinimized() || run_.hiddenInTray() || hidePending())
        restoreFromTray();
    window_.raise();
    window_.activateWindow();
}

void TrayController::startMinimised(bool startminimizedChecked) {
    if (!run_.startMinimised(startminimizedChecked)) return;
    window_.move(run_.park(window_.x()), window_.y());
    hideSoon();
}

void TrayController::windowChanged(QEvent::Type type) {
    const bool stateChange = type == QEvent::WindowStateChange;
    // Leaving the minimised state while active counts too: a desktop without a window manager keeps the
    // window active throughout and reports no new activation.
    if ((type == QEvent::ActivationChange || stateChange) && window_.isActiveWindow() &&
        !window_.isMinimized()) {
        run_.activated();
    } else if (stateChange && window_.isMinimized() && !run_.hiddenInTray()) {
        // Minimising hides; deferred because hiding inside a state change confuses some window managers.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (window_.isMinimized() && !run_.hiddenInTray()) hideToTray();
            },
            Qt::QueuedConnection);
    }
}

void TrayController::showBalloon(const QString& title, const QString& text, int ms) {
    if (balloon_) balloon_(title, text);
    else if (icon_ && ms < 0) icon_->showMessage(title, text);
    else if (icon_) icon_->showMessage(title, text, QSystemTrayIcon::Information, ms);
}

void TrayController::stop() {
    hideTimer_.stop();
    mouseTimer_.stop();
    if (icon_) icon_->hide();
}

void TrayController::startMouseWatch() {
    if (!session_.settings().Form3.DoMouseRestore_Checked) return;
    mouseTimer_.setInterval(std::max(100, session_.settings().Form1.MouseRestore_Interval));
    mouseTimer_.start();
}

void TrayController::mouseRestoreTick(QPoint pos, QSize screen) {
    const bool reached = mouseEdgeReached(session_.settings().Form3.welcherRand_ItemIndex, pos.x(), pos.y(),
                                          screen.width(), screen.height());
    // The egg timer joins here with its window.
    const MouseEdgeOutcome o = mouseEdgeTick(reached, run_.hiddenInTray(), false);
    if (o.stopWatch) mouseTimer_.stop();
    if (o.restore) restoreFromTray();
}

} // namespace zf
