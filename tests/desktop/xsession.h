#pragma once
// A private X server with a real window manager (Xvfb and openbox) for the tests that depend on what a window
// manager does: stacking, frames, transient windows. The order of windows is read from the manager's own
// record (_NET_CLIENT_LIST_STACKING), not from Qt's idea of it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace zf::desktoptest {

class XSession {
public:
    // Starts Xvfb on a free display with the given screen size and openbox on it, and points DISPLAY there.
    // An empty error means it runs.
    XSession(int width, int height);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    const QString& error() const { return error_; }
    const QByteArray& display() const { return display_; }

private:
    void stop();

    pid_t xvfb_ = -1, wm_ = -1;
    QByteArray display_;
    QString error_;
};

// The output of an X tool (xprop, ...) run on the session's display; nullopt when it failed.
std::optional<QByteArray> runXTool(const QStringList& args);

// The client windows as the window manager stacks them, bottom first.
std::vector<unsigned long> stackingOrder();

// The frame the window manager draws around a client: left, right, top, bottom; nullopt when unknown.
struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
std::optional<Extents> frameExtents(unsigned long window);

// The screen area that windows may use (_NET_WORKAREA), in device pixels.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Area> workArea();

// Where the window manager shows a client with its frame (_NET_FRAME_EXTENTS around the client's place on
// the root window), in device pixels; nullopt until it is framed.
std::optional<Area> framedGeometry(unsigned long window);

// Runs the event loop until `done` holds or `ms` have passed; true when it held.
bool waitUntil(const std::function<bool()>& done, int ms = 5000);

} // namespace zf::desktoptest
