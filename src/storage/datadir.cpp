/*
 * Settles which folders the program works in and fills a data directory that is new.
 * resolvePaths() turns an Environment, an optional datapath.dat in P and the command line's
 * override into a Paths value without creating anything. prepareDataDirectory() takes that value,
 * makes the folders and calls firstRunSetup(), then preselectHolidayCountry(), which needs the
 * holiday files in D by then. Failures travel back as Error values whose text is meant for the
 * user.
 */
#include "storage/datadir.h"

#include "storage/atomicfile.h"
#include "storage/categories.h"
#include "storage/ini.h"
#include "storage/settings.h"
#include "storage/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

namespace {

QString withSlash(QString s) {
    if (!s.endsWith(u'/')) s += u'/';
    return s;
}

QString systemLogin() {
    // getpwuid() hands out storage that a later call may overwrite, so the name is copied at once.
    // USER serves when the account has no entry or an empty name.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString systemHost() {
    // The buffer is zeroed and its last byte held back, so the text is terminated even if a long
    // name was cut.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) == 0 && buf[0]) return QString::fromLocal8Bit(buf);
    return {};
}

Error cannotCreate(const QString& dir) {
    return Error{QStringLiteral("Fehler! Datenverzeichnis %1 konnte nicht angelegt werden!")
                     .arg(QDir::toNativeSeparators(dir))};
}

// Copies src to dst unless dst exists, through the atomic writer: the copy is private whatever the shipped
// file's mode.
Result<bool> copyIfMissing(const QString& src, const QString& dst) {
    // False means that nothing was copied. A missing source is no error: start-up goes on without
    // settings.def in P.
    if (QFile::exists(dst) || !QFile::exists(src)) return false;
    if (auto st = copyFileAtomic(src, dst); !st) return Error{st.error()};
    return true;
}

// datapath.dat holds two short lines. Anything that is no regular file of a few kilobytes is refused unread:
// a FIFO would block every start and a link to a device could be read without end.
constexpr qint64 kMaxDataPathFileSize = 4096;

Result<QStringList> readDataPathFile(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    auto refuse = [&](const QString& why) {
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2").arg(shown, why)};
    };
    // Without O_NONBLOCK opening a FIFO would wait for a writer; links are followed as for any file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    QByteArray bytes;
    QString why;
    // The check asks the open descriptor, not the path, so it describes the very file that is read
    // below, even if the name is pointed elsewhere meanwhile.
    if (::fstat(fd, &st) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        why = QStringLiteral("Sie ist keine gewöhnliche Datei.");
    } else if (st.st_size > kMaxDataPathFileSize) {
        why = QStringLiteral("Sie ist größer als %1 Bytes.").arg(kMaxDataPathFileSize);
    } else {
        // One byte more than allowed tells a file that grew since fstat.
        bytes.resize(kMaxDataPathFileSize + 1);
        qsizetype got = 0;
        // read() may deliver fewer bytes than asked, so the loop runs until the end of the file or
        // a full buffer of 4097 bytes. A call interrupted by a signal is repeated.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = QString::fromLocal8Bit(std::strerror(errno));
                break;
            }
            if (n == 0) break;
            got += n;
        }
        bytes.truncate(got);
        if (why.isEmpty() && got > kMaxDataPathFileSize)
            why = QStringLiteral("Sie ist größer als %1 Bytes.").arg(kMaxDataPathFileSize);
    }
    ::close(fd);
    // Problems are collected in `why` instead of returned at once, so that the descriptor is
    // closed first whatever the outcome.
    if (!why.isEmpty()) return refuse(why);
    return splitLines(decodeText(bytes));
}

} // namespace

Environment Environment::system(const QString& binaryDir) {
    Environment e;
    e.programDir = resolveProgramDir(binaryDir);
    e.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    e.homeDir = QDir::homePath();
    e.loginName = &systemLogin;
    e.hostName = &systemHost;
    return e;
}

QString resolveProgramDir(const QString& binaryDir) {
    const QString env = qEnvironmentVariable("ZEITFALTER_PROGRAM_DIR");
    // A relative value is taken from the current directory. The folder is not checked, so a set
    // variable wins over the other two places even if it names nothing.
    if (!env.isEmpty()) return withSlash(QDir(env).absolutePath());
    const QDir bin(binaryDir);
    if (QFileInfo(bin.filePath(QStringLiteral("data"))).isDir())
        return withSlash(bin.filePath(QStringLiteral("data")));
    // cleanPath() resolves ".." in the text alone: "/usr/bin" gives "/usr/share/zeitfalter/".
    return withSlash(QDir::cleanPath(bin.filePath(QStringLiteral("../share/zeitfalter"))));
}

QString defaultDataDir() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored; otherwise the data would move with the current
    // directory. Unlike the folders in Paths, the result has no closing slash.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Zeitfalter6"));
}

// With P = "/opt/zf/", the lines "\daten" and "daten" both give "/opt/zf/daten/", "?:\daten" gives
// "/daten/" and an empty line gives P itself.
QString dataDirFromDataPathLine(const QString& line, const QString& programDir) {
    QString d = line.trimmed();
    QString p = withSlash(programDir);
    if (d.compare(QStringLiteral("apppath"), Qt::CaseInsensitive) == 0) return p;
    // This test must come before backslashes are turned into slashes: afterwards "\daten" would
    // look like an absolute path instead of one below P.
    if (d.startsWith(u'\\')) {
        d.replace(u'\\', u'/');
        return withSlash(QDir::cleanPath(p + d.mid(1)));
    }
    if (d.startsWith(u'?')) {
        // "?" stood for the drive of the program; here the root of the file system.
        d = d.mid(1);
        if (d.startsWith(u':')) d = d.mid(1);
        d.replace(u'\\', u'/');
        return withSlash(QDir::cleanPath(u'/' + d));
    }
    d.replace(u'\\', u'/');
    // Only "/" makes a path absolute here: Qt also takes ":name" as absolute (its resource paths).
    if (!d.startsWith(u'/')) d = p + d; // a bare name is read beside the program
    return withSlash(QDir::cleanPath(d));
}

Result<Paths> resolvePaths(const Environment& env, const QString& dataOverride) {
    Paths paths;
    paths.program = withSlash(env.programDir);
    // The same rule as in defaultDataDir(), but fed from `env`; a change to one has to be made in
    // the other.
    const QString base = !env.xdgDataHome.isEmpty() && QDir::isAbsolutePath(env.xdgDataHome)
                             ? env.xdgDataHome
                             : env.homeDir + QStringLiteral("/.local/share");
    paths.data = withSlash(QDir::cleanPath(base + QStringLiteral("/Zeitfalter6")));
    paths.previous = withSlash(QDir::cleanPath(base + QStringLiteral("/Zeitfalter")));

    const QString dataPathFile = paths.program + QStringLiteral("datapath.dat");
    if (QFile::exists(dataPathFile)) {
        auto lines = readDataPathFile(dataPathFile);
        // An unreadable datapath.dat ends the resolution. Falling back to the default folder would
        // start the program on other data than the file names.
        if (!lines) return Error{lines.error()};
        paths.fromDataPathFile = true;
        paths.data = dataDirFromDataPathLine(lines->value(0), paths.program);
        paths.previous = paths.data;
        // value(1) yields an empty text when there is no second line, which leaves S empty. So do
        // a single character and words other than the three compared below, which must match in
        // case too.
        const QString which = lines->value(1).trimmed();
        if (which.size() > 1) {
            const QString login = env.loginName ? env.loginName() : QString();
            const QString host = env.hostName ? env.hostName() : QString();
            const bool wantUser = which == QStringLiteral("user@pc") || which == QStringLiteral("user");
            const bool wantHost = which == QStringLiteral("user@pc") || which == QStringLiteral("pc");
            if ((wantUser && login.isEmpty()) || (wantHost && host.isEmpty()))
                return Error{QStringLiteral(
                    "Der Benutzer- oder Rechnername kann nicht gelesen werden, wird aber für den "
                    "Einstellungsordner gebraucht (datapath.dat). Zeitfalter wird beendet.")};
            // A name must stay one folder below D.
            auto safe = [](QString s) { return s.replace(u'/', u'_').replace(u'\\', u'_'); };
            // Login "dom\ab" on host "pc1" gives "dom_ab@pc1/" for "user@pc", "dom_ab/" for "user"
            // and "pc1/" for "pc".
            if (which == QStringLiteral("user@pc")) paths.user = safe(login) + u'@' + safe(host) + u'/';
            else if (which == QStringLiteral("user")) paths.user = safe(login) + u'/';
            else if (which == QStringLiteral("pc")) paths.user = safe(host) + u'/';
        }
    }
    // The override comes last and leaves S alone: a sub folder chosen in datapath.dat then lies
    // below the new D. A relative path is taken from the current directory.
    if (!dataOverride.isEmpty()) {
        paths.data = withSlash(QDir(dataOverride).absolutePath());
        paths.previous = paths.data;
    }
    return paths;
}

namespace {

// Anything under the name counts, a dangling link or an unreadable file too: the user's list is never
// replaced.
bool categoriesPresent(const QString& dataDir) {
    const QFileInfo fi(dataDir + CategoryStore::namesFileName());
    // exists() follows links and is false when the target is gone; isSymLink() catches that case.
    return fi.exists() || fi.isSymLink();
}

Status writeDefaultCategories(const QString& dataDir) {
    CategoryStore categories(dataDir);
    return categories.save(defaultCategories());
}

} // namespace

// Stops at the first failure and leaves what was written so far; a repeated call skips those files
// and goes on with the missing ones.
Result<QStringList> firstRunSetup(const Paths& paths) {
    QStringList written;
    const QString d = paths.data;
    auto writeIfMissing = [&](const QString& name, const QStringList& lines) -> Status {
        const QString path = d + name;
        if (QFile::exists(path)) return {};
        if (auto st = writeLines(path, lines); !st) return st;
        written << name;
        return {};
    };
    if (auto st = writeIfMissing(
            QStringLiteral("Todo.txt"),
            {QStringLiteral("Schon probiert?"), QString(), QStringLiteral("- einen Termin eintragen:"),
             QStringLiteral("   [Strg.+Enter], \"20Party\" eintippen, [Strg.+Enter], fertig."), QString()});
        !st)
        return Error{st.error()};
    if (auto st = writeIfMissing(
            QStringLiteral("MeineHilfe.txt"),
            {QString(), QStringLiteral("Diese Seite ist für Ihre Notizen zum Zeitfalter gedacht."),
             QStringLiteral("Die Daten in diesem Feld werden automatisch gespeichert."), QString(),
             QStringLiteral("Sammeln Sie hier z.B. Dinge, die Ihnen bei der Bedienung von Zeitfalter "
                            "aufgefallen sind."),
             QString(), QStringLiteral("...")});
        !st)
        return Error{st.error()};
    if (!categoriesPresent(d)) {
        if (auto st = writeDefaultCategories(d); !st) return Error{st.error()};
        written << CategoryStore::namesFileName() << CategoryStore::coloursFileName();
    }
    // This copy goes to D itself, not to D + S; prepareDataDirectory() makes the one for a user
    // sub folder.
    auto copied =
        copyIfMissing(paths.program + QStringLiteral("settings.def"), d + QStringLiteral("settings41.ini"));
    if (!copied) return Error{copied.error()};
    if (*copied) written << QStringLiteral("settings41.ini");
    const QStringList hol = QDir(paths.program).entryList({QStringLiteral("*.hol")}, QDir::Files, QDir::Name);
    for (const QString& h : hol) {
        auto c = copyIfMissing(paths.program + h, d + h);
        if (!c) return Error{c.error()};
        if (*c) written << h;
    }
    return written;
}

QString holidayCountryForLocale(const QString& localeName) {
    // Drops the encoding and the modifier: "de_DE.UTF-8" becomes "de_DE" and "de_AT@euro" becomes
    // "de_AT".
    const QString name = localeName.section(u'.', 0, 0).section(u'@', 0, 0);
    if (name == QLatin1String("de_DE")) return QStringLiteral("Deutschland");
    if (name == QLatin1String("de_AT")) return QStringLiteral("Österreich");
    if (name == QLatin1String("de_CH")) return QStringLiteral("Schweiz");
    return {};
}

Result<QString> preselectHolidayCountry(const Paths& paths, const QString& localeName) {
    const QString country = holidayCountryForLocale(localeName);
    if (country.isEmpty()) return QString();
    // The setting stores a position in the country list, not a name, so the holiday files must be
    // in D before this runs. indexOf() gives -1 for a country that is not listed; 0 is turned away
    // as well.
    const int index = static_cast<int>(holidayCountryList(paths.data).indexOf(country));
    if (index <= 0) return QString(); // its file is not there
    IniFile ini(paths.settingsFile());
    // Both values go into one change(), which reads the file first: the settings copied from
    // settings.def stay, and the file is written once.
    const Status st = ini.change([&](IniDocument& doc) {
        doc.setValue(QStringLiteral("Form3"), QStringLiteral("FeiertagLand_Tag"), QString::number(index));
        doc.setValue(QStringLiteral("Form3"), QStringLiteral("FeiertagBundesland_Tag"), QStringLiteral("0"));
    });
    if (!st) return Error{st.error()};
    return country;
}

Result<PreparedDataDir> prepareDataDirectory(const Paths& paths, const QString& localeName) {
    PreparedDataDir r;
    // With a user sub folder, D is made and filled first, then D + S gets its own settings file.
    // The block after this one then finds D in place and does nothing.
    if (!paths.user.isEmpty()) {
        if (!QFileInfo(paths.data).isDir()) {
            if (!makePrivateFolders(paths.data)) return cannotCreate(paths.data);
            if (auto s = firstRunSetup(paths); !s) return Error{s.error()};
            r.newDataDirectory = true;
        }
        if (!QFileInfo(paths.userDir()).isDir()) {
            if (!makePrivateFolders(paths.userDir())) return cannotCreate(paths.userDir());
            if (auto c = copyIfMissing(paths.program + QStringLiteral("settings.def"), paths.settingsFile());
                !c)
                return Error{c.error()};
        }
    }
    if (!QFileInfo(paths.data).isDir()) {
        if (!makePrivateFolders(paths.data)) return cannotCreate(paths.data);
        if (auto s = firstRunSetup(paths); !s) return Error{s.error()};
        r.newDataDirectory = true;
    }
    // Catches a folder that was there before but has no settings file.
    if (!QFile::exists(paths.settingsFile())) {
        if (auto c = copyIfMissing(paths.program + QStringLiteral("settings.def"), paths.settingsFile()); !c)
            return Error{c.error()};
    }
    // An existing folder without a category list would show unusable toggles; it gets the first-run list.
    // A folder that cannot be written still starts, without categories.
    if (!categoriesPresent(paths.data)) r.categoriesWritten = writeDefaultCategories(paths.data).ok();
    // Comes after the copies, because it needs the holiday files and edits the settings file. For
    // an existing D no country is chosen, even when D + S was created just now.
    if (r.newDataDirectory) {
        auto country =
            preselectHolidayCountry(paths, localeName.isEmpty() ? QLocale::system().name() : localeName);
        if (!country) return Error{country.error()};
        r.holidayCountry = *country;
    }
    return r;
}

} // namespace zf
