/*
 * Connects the desktop wallpaper calendar to the program's data and to the platform's wallpaper
 * functions. The constructor fills one struct with the surroundings (folders, screen size, setter)
 * and another with callbacks for settings and content, then hands both to DesktopCalendar. Content
 * is assembled when asked for, so it uses the design, filter and settings of that moment.
 */
#include "app/desktopwallpaper.h"

#include "display/displaysession.h"
#include "display/render.h"

#include <QGuiApplication>
#include <QScreen>

namespace zf {

QSize wallpaperScreenSize() {
    const QString platform = QGuiApplication::platformName();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal"))
        return {1920, 1080};
    // size() is in device-independent pixels; times the ratio it gives physical ones: 1280x720 at
    // 1.5 becomes 1920x1080.
    return screen->size() * screen->devicePixelRatio();
}

DesktopWallpaper::DesktopWallpaper(DisplaySession& display, const DesktopWallpaperHooks& hooks)
    : system_(std::make_unique<platform::SystemWallpaper>()) {
    Session& session = display.session();
    WallpaperEnvironment env;
    env.folder = session.paths().userDir();
    env.dataDir = session.paths().data;
    env.screen = wallpaperScreenSize();
    // The callbacks hold this raw pointer into system_, so system_ must exist as long as they can
    // be called.
    platform::WallpaperSetter* setter = &system_->setter;
    env.currentWallpaper = [setter] { return setter->current(); };
    env.setWallpaper = [setter](const QString& path) { return setter->set(path); };
    env.message = hooks.message;
    env.runHook = [](const QString& script, const QString& picture) {
        return platform::runWallpaperHook(script, picture);
    };
    DesktopCalendar::Hooks h;
    h.settings = [&session]() -> Form3Settings& { return session.settings().Form3; };
    h.settingsChanged = hooks.settingsChanged;
    const int screenHeight = env.screen.height();
    // hooks is captured by copy because the constructor's reference may be gone when this runs;
    // display and session are captured by reference and must outlive calendar_.
    h.content = [&display, &session, hooks, screenHeight] {
        WallpaperContent c;
        c.calendar = [&display, &session, screenHeight](int first, int last, int width) {
            RenderOptions o;
            o.width = width;
            o.design = display.designs().haupt;
            o.farben = display.designs().farben;
            o.settings = display.paintSettings();
            o.categories = session.categories();
            o.filter = session.filter();
            o.clock = &session.kalender().clock();
            o.maxRowHeight = screenHeight;
            return renderDays(session.kalender(), first, last, o);
        };
        if (hooks.todoText) c.todoText = hooks.todoText();
        if (hooks.chooserItems)
            c.boxes = taskBoxes(session.kalender(), hooks.chooserItems(),
                                session.settings().Form3.DHGAufgabenListeSelection_Text);
        return c;
    };
    calendar_ = std::make_unique<DesktopCalendar>(session.kalender().clock(), std::move(env), std::move(h));
}

} // namespace zf
