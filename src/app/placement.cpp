#include "app/placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace zf {

namespace {

const QScreen* screenOf(const QWidget& w) {
    return w.screen() ? w.screen() : QGuiApplication::primaryScreen();
}

bool hasWindowManager() {
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

// Windows the program places itself; menus, tool tips and the like are placed by Qt beside what opened them.
bool isPlacedWindow(const QWidget& w) {
    if (!w.isWindow()) return false;
    switch (w.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool: return true;
    default: return false;
    }
}

// Once the manager has framed a window, the window takes its place with the frame; until then a first
// guess from the size is kept apart, so that a window shown once is fitted once more when it is framed.
class ScreenKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        switch (ev->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        // The manager may place a window (a dialog over its parent, say) part off the screen after it showed.
        case QEvent::Move:
            if (auto* w = qobject_cast<QWidget*>(obj); w && isPlacedWindow(*w) && w->isVisible()) fitLater(w);
            break;
        case QEvent::Expose:
            // The manager shows the window: its frame is known now.
            if (auto* win = qobject_cast<QWindow*>(obj); win && win->isExposed())
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->windowHandle() == win && isPlacedWindow(*w)) fitLater(w);
            break;
        default: break;
        }
        return false;
    }

private:
    // After the event: a resize from inside a resize event would be taken back by the layout.
    void fitLater(QWidget* w) {
        QPointer<QWidget> guard(w);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard && guard->isVisible()) keepWithinScreen(*guard);
            },
            Qt::QueuedConnection);
    }
};

// As large as its contents, never asking for more than the screen's room: QScrollArea's own hints stop
// at a few dozen lines, which would make every window it holds smaller than it was.
class FittingScrollArea : public QScrollArea {
public:
    explicit FittingScrollArea(QWidget& window) : QScrollArea(&window), window_(window) {
        setObjectName(QStringLiteral("screenScroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
    QSize minimumSizeHint() const override {
        if (!widget()) return QScrollArea::minimumSizeHint();
        const QSize contents = widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
        const QSize room = roomWithinScreen(window_);
        QSize m = contents;
        // Where one direction scrolls, its scroll bar takes room across the other.
        if (contents.height() > room.height())
            m = QSize(contents.width() + verticalScrollBar()->sizeHint().width(), room.height());
        if (contents.width() > room.width())
            m = QSize(room.width(),
                      std::min(m.height() + horizontalScrollBar()->sizeHint().height(), room.height()));
        return m.boundedTo(room);
    }

private:
    QWidget& window_;
};

void installScreenKeeper() {
    // Without a window manager (offscreen, minimal) nobody sees a screen edge, and windows stay where
    // they were put.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && hasWindowManager()) app->installEventFilter(new ScreenKeeper(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installScreenKeeper)

QMargins expectedFrame(const QWidget& w) {
    if (const QWindow* own = w.windowHandle(); own && w.isVisible()) {
        const QMargins m = own->frameMargins();
        if (!m.isNull()) return m;
    }
    for (const QWindow* other : QGuiApplication::topLevelWindows()) {
        if (!other->isVisible() || other->type() == Qt::Popup || other->type() == Qt::ToolTip) continue;
        const QMargins m = other->frameMargins();
        if (!m.isNull()) return m;
    }
    if (!hasWindowManager()) return {};
    // A title bar and thin borders as most managers draw them, in device pixels.
    const QScreen* s = screenOf(w);
    const qreal ratio = s ? s->devicePixelRatio() : 1.0;
    const auto px = [ratio](int device) { return static_cast<int>(device / ratio + 0.99); };
    return {px(4), px(32), px(4), px(4)};
}

QSize roomWithinScreen(const QWidget& w) {
    const QScreen* screen = screenOf(w);
    if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return screen->availableSize().shrunkBy(expectedFrame(w));
}

void scrollWhereScreenIsSmall(QWidget& window) {
    QLayout* own = window.layout();
    if (!own) return;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("screenScrollBody"));
    // Takes the layout and its widgets from the window.
    body->setLayout(own);
    auto* scroll = new FittingScrollArea(window);
    scroll->setWidget(body);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void resizeWithinScreen(QWidget& w, int width, int height) {
    if (const QScreen* screen = screenOf(w)) {
        const QSize room = screen->availableSize().shrunkBy(expectedFrame(w));
        width = std::min(width, room.width());
        height = std::min(height, room.height());
    }
    w.resize(std::max(width, 1), std::max(height, 1));
}

void moveWithinScreens(QWidget& w, int left, int top) {
    if (const QScreen* screen = screenOf(w)) {
        const QRect desk = screen->availableVirtualGeometry();
        const QSize framed = w.size().grownBy(expectedFrame(w));
        left = std::clamp(left, desk.left(), std::max(desk.left(), desk.right() + 1 - framed.width()));
        top = std::clamp(top, desk.top(), std::max(desk.top(), desk.bottom() + 1 - framed.height()));
    }
    w.move(left, top);
}

void keepWithinScreen(QWidget& w) {
    const QScreen* screen = screenOf(w);
    if (!screen || w.isMaximized() || w.isFullScreen()) return;
    // A window parked off the desktop on purpose (started minimised, before it goes to the tray) stays.
    if (!w.frameGeometry().intersects(screen->availableVirtualGeometry())) return;
    const QRect free = screen->availableGeometry();
    const QMargins frame = expectedFrame(w);
    const QSize room = free.size().shrunkBy(frame);
    // A minimum larger than the screen gives way; the contents scroll or shrink within it.
    if (w.minimumWidth() > room.width() || w.minimumHeight() > room.height())
        w.setMinimumSize(w.minimumSize().boundedTo(room));
    const QSize size = w.size().boundedTo(room).expandedTo(w.minimumSize());
    if (size != w.size()) w.resize(size);
    // Where the frame stands now; before the manager framed the window Qt knows only the client.
    const QRect outer = QRect(w.geometry().topLeft(), size).marginsAdded(frame);
    const int left =
        std::clamp(outer.left(), free.left(), std::max(free.left(), free.right() + 1 - outer.width()));
    const int top =
        std::clamp(outer.top(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height()));
    if (left != outer.left() || top != outer.top()) w.move(left, top);
}

} // namespace zf
