#pragma once
// Windows within the screen's free area, with the frame the window manager puts around them: a stored size
// (from another scale, or written by hand) never asks for more than the screen, and a window that grows or
// is shown where it would run past an edge is moved back in.
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace zf {

// The frame around a top-level window in logical pixels: its own once the window manager framed it, else
// that of another framed window, else an allowance where there is a window manager at all.
QMargins expectedFrame(const QWidget& w);

// A stored size, never larger than the screen's free area less the frame.
void resizeWithinScreen(QWidget& w, int width, int height);

// A stored position (of the frame's top left corner), moved only as far as needed to keep the window and its
// frame on the desktop (all screens together).
void moveWithinScreens(QWidget& w, int left, int top);

// The room a window has inside the free area of its screen, its frame taken off.
QSize roomWithinScreen(const QWidget& w);

// Puts the window's layout into a scroll area that fills the window: as large as the contents where the
// screen has room, and scrolling where the screen is smaller than the contents' minimum (a small screen
// at a large scale), so that no minimum size pushes the window past an edge. Call once the layout is
// built.
void scrollWhereScreenIsSmall(QWidget& window);

// Shrinks `w` (not below its minimum size, unless that is larger than the screen's room) and moves it so that
// it and its frame lie within the free area of its screen. Every top-level window of the program gets this
// when it is shown and when it grows.
void keepWithinScreen(QWidget& w);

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
