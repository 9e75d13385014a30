#pragma once
// Restoring a stored window size: never larger than the screen's free area, whatever the settings file says
// (a size stored at another scale, or by hand, would otherwise ask for a window and its picture of
// gigabytes).
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace zf {

inline void resizeWithinScreen(QWidget& w, int width, int height) {
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize free = screen->availableSize();
        width = std::min(width, free.width());
        height = std::min(height, free.height());
    }
    w.resize(std::max(width, 1), std::max(height, 1));
}

// A stored position, moved only as far as needed to keep the window on the desktop (all screens together).
inline void moveWithinScreens(QWidget& w, int left, int top) {
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableVirtualGeometry();
        left = std::clamp(left, desk.left(), std::max(desk.left(), desk.right() + 1 - w.width()));
        top = std::clamp(top, desk.top(), std::max(desk.top(), desk.bottom() + 1 - w.height()));
    }
    w.move(left, top);
}

// What the next start restores: the normal geometry even while maximised or minimised, with the frame's
// top left (move() places the frame, geometry() is the client area); other members come from `stored`.
template <class Placement> Placement normalPlacement(const QWidget& w, Placement stored) {
    const bool normal =
        !(w.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    const QRect g = !normal && w.normalGeometry().isValid() ? w.normalGeometry() : w.geometry();
    const QPoint frame = w.geometry().topLeft() - w.pos();
    stored.Left = g.left() - frame.x();
    stored.Top = g.top() - frame.y();
    stored.Width = g.width();
    stored.Height = g.height();
    return stored;
}

} // namespace zf
