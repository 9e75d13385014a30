#pragma once
// The wallpaper calendar of the program: the composition fed from the session and the desktop reached through
// the platform layer. The main window owns one DesktopWallpaper and calls its calendar() at the moments the
// calendar is made (minimising, the start timer, closing, "Vorschau").
#include "display/wallpaper.h"
#include "platform/wallpaper.h"

#include <QSize>

#include <functional>
#include <memory>

namespace zf {

class DisplaySession;

struct DesktopWallpaperHooks {
    std::function<void(const QString&)> message;
    // The to-do pad's text as it stands and the task-list chooser's items.
    std::function<QString()> todoText;
    std::function<QStringList()> chooserItems;
    // The settings changed (Panel6_Hint): the caller writes section Form3.
    std::function<void()> settingsChanged;
};

// The screen's size in physical pixels; 1920 x 1080 without a screen.
QSize wallpaperScreenSize();

class DesktopWallpaper {
public:
    DesktopWallpaper(DisplaySession& display, const DesktopWallpaperHooks& hooks);
    DesktopCalendar& calendar() { return *calendar_; }

private:
    std::unique_ptr<platform::SystemWallpaper> system_;
    std::unique_ptr<DesktopCalendar> calendar_;
};

} // namespace zf
