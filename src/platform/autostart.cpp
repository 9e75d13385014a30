/*
 * Writes, reads and removes the entry that starts the program at logon, a .desktop file in the XDG
 * autostart folders. Reading goes from decidingFile through readDesktopEntry to inEffect, writing
 * from execValue to writeEntry. A command passes two layers, the Exec quoting and around it the
 * string escapes, and parseExecValue undoes them in reverse order. Nothing is cached: each call
 * looks at the environment and the files again.
 */
#include "platform/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <optional>

namespace zf::platform {

namespace {

// 1 MiB; a larger file is treated as no desktop entry.
constexpr qint64 kMaxEntrySize = 1 << 20;

QString envPath(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString fileName(const QString& valueName) { return valueName + QStringLiteral(".desktop"); }

// System-wide autostart folders, most important first.
QStringList systemAutostartDirs() {
    QStringList dirs;
    QString list = envPath("XDG_CONFIG_DIRS");
    if (list.isEmpty()) list = QStringLiteral("/etc/xdg");
    // Relative folders are skipped: "/a:b:/c" gives /a/autostart and /c/autostart.
    for (const QString& d : list.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d)) dirs.append(QDir(d).filePath(QStringLiteral("autostart")));
    return dirs;
}

// Characters that force an argument into quotes.
bool isReserved(QChar c) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The desktop-entry string escapes, applied before the Exec quoting is read.
QString unescapeString(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays.
        if (v[i] != u'\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const QChar n = v[++i];
        switch (n.unicode()) {
        case u's': out += u' '; break;
        case u'n': out += u'\n'; break;
        case u't': out += u'\t'; break;
        case u'r': out += u'\r'; break;
        case u'\\': out += u'\\'; break;
        default:
            // An unknown escape keeps its backslash, so that "\$" still reaches the Exec quoting
            // whole.
            out += u'\\';
            out += n;
            break;
        }
    }
    return out;
}

// The way back from unescapeString. Spaces stay as they are, although readDesktopEntry strips
// leading ones; an Exec value from execValue starts with a quote and loses nothing.
QString escapeString(const QString& v) {
    QString out;
    out.reserve(v.size() + 8);
    for (const QChar c : v) {
        switch (c.unicode()) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

// "%%" is a literal percent sign; other field codes expand to nothing for a start at logon.
QString expandFieldCodes(const QString& arg, bool& onlyCode) {
    QString out;
    // Tells an argument that is just a code, such as "%U", from one that is empty by itself:
    // parseExecValue drops the first and keeps the second.
    onlyCode = arg.size() == 2 && arg[0] == u'%' && arg[1] != u'%';
    for (qsizetype i = 0; i < arg.size(); ++i) {
        if (arg[i] == u'%' && i + 1 < arg.size()) {
            // Both characters are consumed, so "a%%b%f" becomes "a%b". A lone "%" at the end is
            // kept.
            if (arg[i + 1] == u'%') out += u'%';
            ++i;
            continue;
        }
        out += arg[i];
    }
    return out;
}

using Group = QHash<QString, QString>;

// The keys of the [Desktop Entry] group; nullopt when the file is no desktop entry.
std::optional<Group> readDesktopEntry(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxEntrySize) return std::nullopt;
    const QString text = QString::fromUtf8(f.readAll());
    Group g;
    bool inEntry = false, found = false;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#')) continue;
        if (t.startsWith(u'[')) {
            inEntry = t == QStringLiteral("[Desktop Entry]");
            found = found || inEntry;
            continue;
        }
        if (!inEntry) continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" and lines without a key before it.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        // Translated keys such as Name[de] are not needed here, and of a repeated key the first
        // one counts.
        if (key.contains(u'[') || g.contains(key)) continue;
        // Only blanks before the value go; those behind it stay, which is why the callers trim
        // before they compare.
        QString value = line.mid(eq + 1);
        while (!value.isEmpty() && (value[0] == u' ' || value[0] == u'\t')) value.remove(0, 1);
        g.insert(key, value);
    }
    // Without the group header the file is no entry at all; with it, even an empty group is
    // returned.
    if (!found) return std::nullopt;
    return g;
}

bool isTrue(const Group& g, const QString& key) { return g.value(key).trimmed() == QStringLiteral("true"); }

// Whether the entry starts this program at logon. A missing X-GNOME-Autostart-enabled counts as
// on, only "false" switches it off. The command must end in autorunArgument(), so an entry of the
// same name without it counts as not set.
bool inEffect(const Group& g) {
    if (g.value(QStringLiteral("Type")).trimmed() != QStringLiteral("Application")) return false;
    if (isTrue(g, QStringLiteral("Hidden"))) return false;
    if (g.value(QStringLiteral("X-GNOME-Autostart-enabled")).trimmed() == QStringLiteral("false"))
        return false;
    const QStringList argv = parseExecValue(g.value(QStringLiteral("Exec")));
    return argv.size() >= 2 && !argv.first().isEmpty() && argv.last() == autorunArgument();
}

// The file that decides: the user's when there is one, else the first system-wide one.
QString decidingFile(const QString& valueName) {
    QString user = autostartFilePath(valueName);
    // The user's file wins even when it is hidden or unreadable. This is how a hidden entry masks
    // a system-wide one.
    if (QFileInfo::exists(user)) return user;
    for (const QString& d : systemAutostartDirs()) {
        QString p = QDir(d).filePath(fileName(valueName));
        if (QFileInfo::exists(p)) return p;
    }
    return {};
}

Status writeEntry(const QString& valueName, const QByteArray& content) {
    const QString path = autostartFilePath(valueName);
    auto fail = [&](const QString& why) {
        return Status(Error{QStringLiteral("Der Autostart-Eintrag „%1“ konnte nicht geschrieben werden: %2")
                                .arg(QDir::toNativeSeparators(path), why)});
    };
    if (!QDir().mkpath(userAutostartDir()))
        return fail(QStringLiteral("Der Ordner kann nicht angelegt werden."));
    // QSaveFile writes to a temporary file and replaces the entry only in commit(), so a failure
    // on the way leaves the old entry as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return fail(f.errorString());
    if (f.write(content) != content.size()) return fail(f.errorString());
    if (!f.commit()) return fail(f.errorString());
    return {};
}

} // namespace

QString userAutostartDir() {
    QString base = envPath("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/autostart"));
}

QString autostartFilePath(const QString& valueName) {
    return QDir(userAutostartDir()).filePath(fileName(valueName));
}

QString currentProgramPath() {
    // An AppImage runs from a temporary mount; the file to start next time is the image itself.
    const QString image = envPath("APPIMAGE");
    if (!image.isEmpty() && QFileInfo(image).isFile()) return QFileInfo(image).absoluteFilePath();
    // applicationFilePath needs an application object; without one the link in /proc names the
    // running program.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// The argument has to stay last, as inEffect looks for it there.
QStringList autostartCommand(const QString& programPath) { return {programPath, autorunArgument()}; }

// Builds the Exec value that parseExecValue reads back. The argument a$b is first quoted to
// "a\$b", then escapeString doubles the backslash to "a\\$b". A backslash in an argument thus
// stands as four in the file.
QString execValue(const QStringList& argv) {
    QStringList parts;
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString& a = argv[i];
        QString arg;
        // The program is quoted in any case, and an empty argument must be, or it would vanish
        // between the spaces.
        const bool quote =
            i == 0 || a.isEmpty() || a.contains(u'%') || std::any_of(a.begin(), a.end(), isReserved);
        for (const QChar c : a) {
            if (c == u'%') {
                // Doubled, as a single "%" would be read as the start of a field code.
                arg += QStringLiteral("%%");
                continue;
            }
            if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) arg += u'\\';
            arg += c;
        }
        parts.append(quote ? u'"' + arg + u'"' : arg);
    }
    return escapeString(parts.join(u' '));
}

// Splits an Exec value into arguments. Quotes may open inside an argument, so ab"c d" is the one
// argument "abc d". An empty list means an empty or malformed value.
QStringList parseExecValue(const QString& value) {
    const QString s = unescapeString(value);
    QStringList raw;
    QString cur;
    bool inArg = false, inQuote = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inQuote) {
            // Inside quotes a backslash escapes only these four characters; before any other it is
            // kept as text.
            if (c == u'\\' && i + 1 < s.size() &&
                (s[i + 1] == u'"' || s[i + 1] == u'`' || s[i + 1] == u'$' || s[i + 1] == u'\\')) {
                cur += s[++i];
            } else if (c == u'"') {
                inQuote = false;
            } else {
                cur += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArg) raw.append(cur);
            cur.clear();
            inArg = false;
        } else if (c == u'"') {
            // Marks an argument as begun even if nothing follows, so that "" gives an empty one.
            inQuote = inArg = true;
        } else {
            cur += c;
            inArg = true;
        }
    }
    // An unclosed quote voids the whole command, and inEffect then takes the entry as not set.
    if (inQuote) return {};
    if (inArg) raw.append(cur);
    QStringList argv;
    for (const QString& a : raw) {
        bool onlyCode = false;
        // Field codes are expanded only after splitting, so their result cannot break an argument
        // in two.
        const QString e = expandFieldCodes(a, onlyCode);
        if (!onlyCode) argv.append(e);
    }
    return argv;
}

bool IsAppInRun(const QString& valueName) {
    const QString path = decidingFile(valueName);
    if (path.isEmpty()) return false;
    const auto g = readDesktopEntry(path);
    return g && inEffect(*g);
}

QStringList storedCommand(const QString& valueName) {
    const QString path = decidingFile(valueName);
    if (path.isEmpty()) return {};
    const auto g = readDesktopEntry(path);
    if (!g || !inEffect(*g)) return {};
    QStringList argv = parseExecValue(g->value(QStringLiteral("Exec")));
    // Takes off the env that DoAppToRun puts before a path with "%", so the caller gets back the
    // command it stored. With just two arguments env is the program itself and stays.
    if (argv.size() > 2 && argv.first() == QStringLiteral("env")) argv.removeFirst();
    return argv;
}

// Replaces the user's whole file, and with it a hidden entry left by DelAppFromRun. The command
// should come from autostartCommand: without its last argument IsAppInRun does not see the entry
// as set.
Status DoAppToRun(const QString& valueName, const QStringList& command) {
    if (command.isEmpty() || command.first().isEmpty())
        return Error{QStringLiteral("Der Autostart-Eintrag braucht den Pfad des Programms.")};
    // GLib looks for the program under its still escaped name, so a "%" in it ("%%") would never be found;
    // env takes the path as an argument, which is unescaped before the start.
    QStringList argv = command;
    if (argv.first().contains(u'%')) argv.prepend(QStringLiteral("env"));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.5\n");
    text += QStringLiteral("Name=Zeitfalter\n");
    text += QStringLiteral("GenericName=Kalender\n");
    text += QStringLiteral("Comment=Zeitfalter beim Anmelden starten\n");
    // execValue has turned line breaks into escapes, so the command stays on this one line.
    text += QStringLiteral("Exec=") + execValue(argv) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return writeEntry(valueName, text.toUtf8());
}

Status DelAppFromRun(const QString& valueName) {
    const QString user = autostartFilePath(valueName);
    const QFileInfo fi(user);
    // exists() follows links and is false for one whose target is gone; isSymLink catches that
    // link so it is removed too.
    if (fi.exists() || fi.isSymLink()) {
        QFile f(user);
        if (!f.remove())
            return Error{QStringLiteral("Der Autostart-Eintrag „%1“ konnte nicht gelöscht werden: %2")
                             .arg(QDir::toNativeSeparators(user), f.errorString())};
    }
    // With the user's file gone, a system-wide entry decides now. If none is in effect, nothing is
    // left to switch off.
    if (!IsAppInRun(valueName)) return {};
    // A system-wide entry is switched off for this user by a hidden entry of the same name.
    return writeEntry(valueName,
                      QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Zeitfalter\nHidden=true\n"));
}

} // namespace zf::platform
