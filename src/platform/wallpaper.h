#pragma once
// Setting the desktop wallpaper on Linux: through the desktop portal where it answers, else through the
// running desktop's own setting (GNOME, Cinnamon, Budgie, KDE Plasma, XFCE, MATE), else feh. Programs are
// run without a shell behind CommandRunner and the session bus sits behind DesktopBus, so that tests can put
// fakes in their place.
#include "core/result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zf::platform {

struct CommandResult {
    bool started = false;
    int exitCode = -1;
    QString out, err;
    bool ok() const { return started && exitCode == 0; }
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs the program to its end; no shell sees the arguments.
    virtual CommandResult run(const QString& program, const QStringList& args) = 0;
    // Whether the program is found on the PATH.
    virtual bool has(const QString& program) = 0;
};

// QProcess on the programs of the PATH.
class ProcessRunner final : public CommandRunner {
public:
    explicit ProcessRunner(int timeoutMs = 20000) : timeoutMs_(timeoutMs) {}
    CommandResult run(const QString& program, const QStringList& args) override;
    bool has(const QString& program) override;

private:
    int timeoutMs_;
};

class DesktopBus {
public:
    virtual ~DesktopBus() = default;
    // Names on the session bus; empty without a bus.
    virtual QStringList services() = 0;
    // The portal's SetWallpaperURI; false when the portal does not answer or refuses.
    virtual bool portalSetWallpaper(const QString& uri) = 0;
    // Runs a script in Plasma's shell.
    virtual Status plasmaScript(const QString& script) = 0;
};

// The session bus through QtDBus.
class SessionBus final : public DesktopBus {
public:
    QStringList services() override;
    bool portalSetWallpaper(const QString& uri) override;
    Status plasmaScript(const QString& script) override;
};

enum class Desktop { Unknown, Gnome, Cinnamon, Budgie, Kde, Xfce, Mate };

// From XDG_CURRENT_DESKTOP (a colon-separated list, the first known name wins); without one, from the
// names on the session bus.
Desktop detectDesktop(const QString& xdgCurrentDesktop, const QStringList& busServices);

// GVariant text of a string, as gsettings reads it.
QString gvariantString(const QString& s);

class WallpaperSetter {
public:
    // configHome: $XDG_CONFIG_HOME (Plasma's and feh's files); home: the home folder.
    WallpaperSetter(CommandRunner& run, DesktopBus& bus, Desktop desktop, QString configHome, QString home);

    // The path of the picture the desktop shows; empty when it cannot be told.
    QString current();
    // Makes `path` the wallpaper; a failure leaves the previous values in place.
    Status set(const QString& path);

private:
    Status gsettingsSet(const QString& schema, const QStringList& keys, const QString& value);
    std::optional<QString> gsettingsGet(const QString& schema, const QString& key);
    Status xfceSet(const QString& path);
    Status kdeSet(const QString& path);
    QString kdeCurrent() const;
    QString fehCurrent() const;
    Status failed(const QString& program, const QStringList& args, const CommandResult& r) const;

    CommandRunner& run_;
    DesktopBus& bus_;
    Desktop desktop_;
    QString configHome_, home_;
};

// The setter for this session: its desktop found from the environment and the bus.
struct SystemWallpaper {
    ProcessRunner runner;
    SessionBus bus;
    WallpaperSetter setter;
    SystemWallpaper();
};

// Runs the user's hook with the picture's path as its only argument, without a shell and without a
// terminal. wait: to its end (tests); else it runs on its own.
Status runWallpaperHook(const QString& script, const QString& picture, bool wait = false);

} // namespace zf::platform
