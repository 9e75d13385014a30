/*
 * Reads and changes the desktop background by running command-line tools and calling the session
 * bus. SystemWallpaper detects the desktop once, at construction, and hands that choice to
 * WallpaperSetter, whose current() and set() branch on it. Tool results come back as
 * CommandResult, and failed() turns a bad one into the message for the user. Values cross several
 * notations on the way: plain paths, percent-encoded file URLs, GVariant text for gsettings and
 * JavaScript literals for Plasma, so each helper must get the form it expects. Calls block the
 * caller until the program or bus answers or a timeout ends the wait.
 */
#include "platform/wallpaper.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

namespace zf::platform {

namespace {

// Bounds the portal and Plasma calls, which block the calling thread.
constexpr int kBusTimeoutMs = 5000;
// Serves Budgie as well as GNOME, in both current() and set().
const QString kGnomeSchema = QStringLiteral("org.gnome.desktop.background");
const QString kCinnamonSchema = QStringLiteral("org.cinnamon.desktop.background");
const QString kMateSchema = QStringLiteral("org.mate.background");
const QString kXfceChannel = QStringLiteral("xfce4-desktop");
const QString kXfceFirstImage = QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image");

QString localPath(const QString& value) {
    if (value.startsWith(QStringLiteral("file:"))) return QUrl(value).toLocalFile();
    return value;
}

// 'text' with its escapes, as gsettings prints a string.
QString parseGVariantString(QString s) {
    // The tool's output ends in a line feed, which would hide the closing quote from the test
    // below.
    s = s.trimmed();
    if (s.size() >= 2 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front()) {
        QString out;
        for (qsizetype i = 1; i + 1 < s.size(); ++i) {
            // A backslash is dropped and the character after it taken literally, so 'it\'s' gives
            // it's. The bound keeps the skip from landing on the closing quote, which must not
            // become part of the result.
            if (s[i] == u'\\' && i + 2 < s.size()) ++i;
            out += s[i];
        }
        return out;
    }
    return s;
}

// Builds a double-quoted JavaScript literal for the script in kdeSet(). Quotes and backslashes are
// escaped so that the text cannot end the literal early, and a line feed becomes \n because a raw
// one is a syntax error there.
QString jsString(const QString& s) {
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == u'\\' || c == u'"') out += u'\\';
        if (c == u'\n') {
            out += QStringLiteral("\\n");
            continue;
        }
        out += c;
    }
    return out + u'"';
}

} // namespace

// Blocks until the program ends or time runs out. The start and the run each get the full timeout,
// and a killed program one more second, so the default of 20000 ms allows about 41 seconds at
// worst. A failure to start leaves started false and exitCode at -1.
CommandResult ProcessRunner::run(const QString& program, const QStringList& args) {
    CommandResult r;
    QProcess p;
    // A program that reads its input gets end of file at once instead of waiting for someone to
    // type.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs_)) {
        r.err = p.errorString();
        return r;
    }
    r.started = true;
    if (!p.waitForFinished(timeoutMs_)) {
        // exitCode is still -1 here, so ok() is false although started is true. The short wait
        // lets the killed process be collected before the QProcess is destroyed.
        p.kill();
        p.waitForFinished(1000);
        r.err = QStringLiteral("Zeitüberschreitung");
        return r;
    }
    // After a crash QProcess's exit code means nothing; -1 makes sure that ok() fails.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Standard output stays untrimmed, so callers trim or split it themselves; error text is
    // trimmed because it ends up inside a message.
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
}

bool ProcessRunner::has(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

QStringList SessionBus::services() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // interface() is null without a connection. An empty list then makes detectDesktop() end at
    // Unknown, unless the environment variable names the desktop.
    if (!bus.isConnected() || !bus.interface()) return {};
    const auto reply = bus.interface()->registeredServiceNames();
    return reply.isValid() ? reply.value() : QStringList();
}

bool SessionBus::portalSetWallpaper(const QString& uri) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Wallpaper"), QStringLiteral("SetWallpaperURI"));
    QVariantMap options;
    // Asks the portal to apply the picture without showing a preview first.
    options.insert(QStringLiteral("show-preview"), false);
    options.insert(QStringLiteral("set-on"), QStringLiteral("background"));
    call << QString() << uri << options;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    // An error reply or a timeout gives false, and set() then goes on to the desktop's own
    // setting.
    return reply.type() == QDBusMessage::ReplyMessage;
}

Status SessionBus::plasmaScript(const QString& script) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Error{QStringLiteral("Keine Verbindung zum Sitzungsbus.")};
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return Error{
            QStringLiteral("Plasma hat das Hintergrundbild nicht gesetzt: %1").arg(reply.errorMessage())};
    return {};
}

// Unknown names in the list are passed over and order decides: "ubuntu:GNOME" gives Gnome,
// "Budgie:GNOME" gives Budgie. The comparison ignores case and surrounding blanks.
Desktop detectDesktop(const QString& xdgCurrentDesktop, const QStringList& busServices) {
    for (const QString& raw : xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString n = raw.trimmed().toLower();
        if (n == QStringLiteral("budgie") || n == QStringLiteral("budgie-desktop")) return Desktop::Budgie;
        if (n == QStringLiteral("x-cinnamon") || n == QStringLiteral("cinnamon")) return Desktop::Cinnamon;
        if (n == QStringLiteral("kde") || n == QStringLiteral("plasma")) return Desktop::Kde;
        if (n == QStringLiteral("xfce") || n == QStringLiteral("xfce4")) return Desktop::Xfce;
        if (n == QStringLiteral("mate")) return Desktop::Mate;
        if (n == QStringLiteral("gnome") || n == QStringLiteral("gnome-classic") ||
            n == QStringLiteral("unity") || n == QStringLiteral("pantheon"))
            return Desktop::Gnome;
    }
    // A variable that is set but holds no known name settles the matter as Unknown; the bus is
    // asked only when it is empty or blank.
    if (!xdgCurrentDesktop.trimmed().isEmpty()) return Desktop::Unknown;
    // Without the variable the desktop's own services on the bus tell.
    const std::pair<const char*, Desktop> byService[] = {{"org.Cinnamon", Desktop::Cinnamon},
                                                         {"org.buddiesofbudgie.BudgieWM", Desktop::Budgie},
                                                         {"org.budgie_desktop.BudgieWM", Desktop::Budgie},
                                                         {"org.kde.plasmashell", Desktop::Kde},
                                                         {"org.xfce.Xfconf", Desktop::Xfce},
                                                         {"org.mate.SessionManager", Desktop::Mate},
                                                         {"org.gnome.Shell", Desktop::Gnome}};
    // Table order decides when several of these services are registered, so a new row's place
    // matters.
    for (const auto& [name, d] : byService)
        if (busServices.contains(QString::fromLatin1(name))) return d;
    return Desktop::Unknown;
}

// The counterpart of parseGVariantString(): it's becomes 'it\'s'. Without a shell in between,
// these quotes reach gsettings as part of the argument, where they mark the value as a string.
QString gvariantString(const QString& s) {
    QString out = QStringLiteral("'");
    for (const QChar c : s) {
        if (c == u'\\' || c == u'\'') out += u'\\';
        out += c;
    }
    return out + u'\'';
}

WallpaperSetter::WallpaperSetter(CommandRunner& run, DesktopBus& bus, Desktop desktop, QString configHome,
                                 QString home)
    : run_(run), bus_(bus), desktop_(desktop), configHome_(std::move(configHome)), home_(std::move(home)) {}

Status WallpaperSetter::failed(const QString& program, const QStringList& args,
                               const CommandResult& r) const {
    // Joined with blanks for display only; this text is not run.
    const QString command = (QStringList{program} + args).join(u' ');
    // The program's own error text comes first, then its exit code, or a note that it did not
    // start. A timeout has already put its text into err.
    QString why = r.err.trimmed();
    if (why.isEmpty())
        why =
            r.started ? QStringLiteral("Rückgabewert %1").arg(r.exitCode) : QStringLiteral("nicht gestartet");
    // Both values go in through one arg() call, so a %1 or %2 inside a file name is not taken for
    // a placeholder.
    return Error{QStringLiteral("Das Hintergrundbild konnte nicht gesetzt werden. Der Befehl „%1“ ist "
                                "fehlgeschlagen: %2")
                     .arg(command, why)};
}

// Returns the GVariant text as printed, quotes included, so that it can be handed back to "set"
// unchanged. An empty optional means the read failed, which differs from a key holding an empty
// string.
std::optional<QString> WallpaperSetter::gsettingsGet(const QString& schema, const QString& key) {
    const CommandResult r = run_.run(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
    if (!r.ok()) return std::nullopt;
    return r.out.trimmed();
}

// The value must already be GVariant text, since it is compared with what gsettings prints and
// passed on as it is. With picture-uri and picture-uri-dark, a failure on the second puts the
// first back to the text read before it was changed.
Status WallpaperSetter::gsettingsSet(const QString& schema, const QStringList& keys, const QString& value) {
    const QString g = QStringLiteral("gsettings");
    // Every key or none: the values before are put back when a later key fails.
    std::vector<std::pair<QString, QString>> done;
    for (const QString& key : keys) {
        const std::optional<QString> before = gsettingsGet(schema, key);
        // The desktop reloads only a changed value: a new picture under the old name needs a step between.
        if (before && *before == value)
            (void)run_.run(g, {QStringLiteral("set"), schema, key, QStringLiteral("''")});
        const QStringList args{QStringLiteral("set"), schema, key, value};
        const CommandResult r = run_.run(g, args);
        if (!r.ok()) {
            // Newest change first. Results are ignored here because the error worth reporting is
            // the one that started the rollback.
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                (void)run_.run(g, {QStringLiteral("set"), schema, it->first, it->second});
            return failed(g, args, r);
        }
        // Recorded only after the set succeeded, so the rollback touches just the keys that were
        // really changed.
        if (before) done.emplace_back(key, *before);
    }
    return {};
}

// XFCE keeps one last-image property for each monitor and workspace. All those listed get the same
// path, as plain text without GVariant quoting, with a rollback like the one in gsettingsSet().
Status WallpaperSetter::xfceSet(const QString& path) {
    const QString x = QStringLiteral("xfconf-query");
    const QStringList channel{QStringLiteral("-c"), kXfceChannel};
    const CommandResult list = run_.run(x, channel + QStringList{QStringLiteral("-l")});
    if (!list.ok()) return failed(x, channel + QStringList{QStringLiteral("-l")}, list);
    QStringList props;
    for (const QString& line : list.out.split(u'\n', Qt::SkipEmptyParts))
        if (line.trimmed().endsWith(QStringLiteral("/last-image"))) props << line.trimmed();
    if (props.isEmpty()) {
        // A desktop that never had a picture: the first monitor's first workspace.
        const QStringList args = channel + QStringList{QStringLiteral("-p"),
                                                       kXfceFirstImage,
                                                       QStringLiteral("-n"),
                                                       QStringLiteral("-t"),
                                                       QStringLiteral("string"),
                                                       QStringLiteral("-s"),
                                                       path};
        // The property does not exist yet, and xfconf-query creates one only with -n and an
        // explicit type.
        const CommandResult r = run_.run(x, args);
        return r.ok() ? Status{} : failed(x, args, r);
    }
    std::vector<std::pair<QString, QString>> done;
    for (const QString& prop : props) {
        const CommandResult before = run_.run(x, channel + QStringList{QStringLiteral("-p"), prop});
        // The same step between as in gsettingsSet(): writing an unchanged path would not count as
        // a change, so a new picture under the old name would not show.
        if (before.ok() && before.out.trimmed() == path)
            (void)run_.run(x, channel +
                                  QStringList{QStringLiteral("-p"), prop, QStringLiteral("-s"), QString()});
        const QStringList args =
            channel + QStringList{QStringLiteral("-p"), prop, QStringLiteral("-s"), path};
        const CommandResult r = run_.run(x, args);
        if (!r.ok()) {
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                (void)run_.run(x, channel + QStringList{QStringLiteral("-p"), it->first, QStringLiteral("-s"),
                                                        it->second});
            return failed(x, args, r);
        }
        if (before.ok()) done.emplace_back(prop, before.out.trimmed());
    }
    return {};
}

// Plasma's own tool has precedence, and its failure is final: the script is used only where the
// tool is not installed.
Status WallpaperSetter::kdeSet(const QString& path) {
    const QString tool = QStringLiteral("plasma-apply-wallpaperimage");
    if (run_.has(tool)) {
        const CommandResult r = run_.run(tool, {path});
        return r.ok() ? Status{} : failed(tool, {path}, r);
    }
    // Goes through all of Plasma's desktops, selects the image plugin and writes the picture into
    // that plugin's group. The path goes in as an encoded file URL, quoted by jsString().
    const QString script =
        QStringLiteral("var all = desktops(); for (var i = 0; i < all.length; ++i) { var d = all[i]; "
                       "d.wallpaperPlugin = \"org.kde.image\"; "
                       "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"]; "
                       "d.writeConfig(\"Image\", %1); }")
            .arg(jsString(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded())));
    return bus_.plasmaScript(script);
}

// Reads Plasma's configuration file directly and returns the first picture found, even if other
// desktops show different ones.
QString WallpaperSetter::kdeCurrent() const {
    QFile f(configHome_ + QStringLiteral("/plasma-org.kde.plasma.desktop-appletsrc"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    bool inImage = false;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        // Group headers begin with varying parts, such as a containment's number, so only the end
        // is compared. Each new header sets the flag again, which keeps an Image= line of another
        // plugin from being taken.
        if (line.startsWith(u'['))
            inImage = line.endsWith(QStringLiteral("[Wallpaper][org.kde.image][General]"));
        else if (inImage && line.startsWith(QStringLiteral("Image="))) return localPath(line.mid(6));
    }
    return {};
}

// feh writes its last command to ~/.fehbg with the picture in single quotes; the last quoted piece
// is used. No file or no quotes gives an empty path.
QString WallpaperSetter::fehCurrent() const {
    QFile f(home_ + QStringLiteral("/.fehbg"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    QString last;
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    for (auto it = quoted.globalMatch(text); it.hasNext();) last = it.next().captured(1);
    return last;
}

QString WallpaperSetter::current() {
    switch (desktop_) {
    case Desktop::Gnome:
    case Desktop::Budgie:
    case Desktop::Cinnamon: {
        const auto v = gsettingsGet(desktop_ == Desktop::Cinnamon ? kCinnamonSchema : kGnomeSchema,
                                    QStringLiteral("picture-uri"));
        // The key holds a URL inside GVariant quotes, so the quotes must come off before
        // localPath() can see the file: prefix.
        return v ? localPath(parseGVariantString(*v)) : QString();
    }
    case Desktop::Mate: {
        const auto v = gsettingsGet(kMateSchema, QStringLiteral("picture-filename"));
        // MATE stores a plain path, so no URL is decoded here.
        return v ? parseGVariantString(*v) : QString();
    }
    case Desktop::Xfce: {
        const CommandResult list = run_.run(QStringLiteral("xfconf-query"),
                                            {QStringLiteral("-c"), kXfceChannel, QStringLiteral("-l")});
        if (!list.ok()) return {};
        // Only the first last-image property is asked for, though monitors and workspaces may
        // differ.
        for (const QString& line : list.out.split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.trimmed().endsWith(QStringLiteral("/last-image"))) continue;
            const CommandResult r =
                run_.run(QStringLiteral("xfconf-query"),
                         {QStringLiteral("-c"), kXfceChannel, QStringLiteral("-p"), line.trimmed()});
            return r.ok() ? r.out.trimmed() : QString();
        }
        return {};
    }
    case Desktop::Kde: return kdeCurrent();
    case Desktop::Unknown: return fehCurrent();
    }
    return {};
}

Status WallpaperSetter::set(const QString& path) {
    // Desktop and bus services do not share this program's working directory, so a relative path
    // would mean nothing to them.
    const QString file = QFileInfo(path).absoluteFilePath();
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded());
    // When the portal accepts, no desktop tool is run at all.
    if (bus_.portalSetWallpaper(uri)) return {};
    switch (desktop_) {
    case Desktop::Gnome:
    case Desktop::Budgie: {
        QStringList keys{QStringLiteral("picture-uri")};
        // The dark variant exists from GNOME 42 on; where it does, both follow.
        const CommandResult list =
            run_.run(QStringLiteral("gsettings"), {QStringLiteral("list-keys"), kGnomeSchema});
        // Whole lines are compared, so a longer key name that merely contains this one does not
        // match. If the listing fails, only picture-uri is set.
        if (list.ok() && list.out.split(u'\n').contains(QStringLiteral("picture-uri-dark")))
            keys << QStringLiteral("picture-uri-dark");
        return gsettingsSet(kGnomeSchema, keys, gvariantString(uri));
    }
    case Desktop::Cinnamon:
        return gsettingsSet(kCinnamonSchema, {QStringLiteral("picture-uri")}, gvariantString(uri));
    case Desktop::Mate:
        return gsettingsSet(kMateSchema, {QStringLiteral("picture-filename")}, gvariantString(file));
    case Desktop::Xfce: return xfceSet(file);
    case Desktop::Kde: return kdeSet(file);
    // Only an unknown desktop gets as far as feh; the known ones return their own result above,
    // even a failure.
    case Desktop::Unknown: break;
    }
    if (run_.has(QStringLiteral("feh"))) {
        const QStringList args{QStringLiteral("--bg-fill"), file};
        const CommandResult r = run_.run(QStringLiteral("feh"), args);
        return r.ok() ? Status{} : failed(QStringLiteral("feh"), args, r);
    }
    return Error{
        QStringLiteral("Das Hintergrundbild kann auf diesem Desktop nicht gesetzt werden: weder das "
                       "Desktop-Portal noch eine bekannte Arbeitsumgebung noch feh sind vorhanden.")};
}

namespace {
// An empty variable counts as unset, as the XDG base directory rules demand.
QString configHomeDir() {
    const QString v = qEnvironmentVariable("XDG_CONFIG_HOME");
    return v.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : v;
}
} // namespace

// Members are built in the order of their declaration, so runner and bus must stay ahead of
// setter: it keeps references to both, and bus.services() is called while it is being built.
SystemWallpaper::SystemWallpaper()
    : setter(runner, bus, detectDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), bus.services()),
             configHomeDir(), QDir::homePath()) {}

// Without wait, success means only that the hook was started. With wait, it means that the hook
// ended in time, whatever its exit code.
Status runWallpaperHook(const QString& script, const QString& picture, bool wait) {
    const QFileInfo info(script);
    if (!info.isFile() || !info.isExecutable())
        return Error{QStringLiteral("„%1“ ist nicht ausführbar.").arg(QDir::toNativeSeparators(script))};
    QProcess p;
    // Absolute, so that finding the script does not depend on the working directory set below. The
    // picture is passed on as given, and the hook would read a relative one from the script's own
    // folder.
    p.setProgram(info.absoluteFilePath());
    p.setArguments({picture});
    p.setWorkingDirectory(info.absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    if (!wait) {
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // Detached, the hook outlives this QProcess, whose destructor would otherwise kill it.
        if (!p.startDetached())
            return Error{
                QStringLiteral("„%1“ kann nicht gestartet werden.").arg(QDir::toNativeSeparators(script))};
        return {};
    }
    p.start();
    // The hook has 60 seconds to finish once started; one still running after that is killed when
    // p goes out of scope.
    if (!p.waitForStarted() || !p.waitForFinished(60000))
        return Error{QStringLiteral("„%1“ kann nicht gestartet werden: %2")
                         .arg(QDir::toNativeSeparators(script), p.errorString())};
    return {};
}

} // namespace zf::platform
