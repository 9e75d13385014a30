/*
 * Writes, reads and copies whole files so that a target changes only by a rename. A write first
 * clears leftovers of dead writers, then fills an exclusively created file beside the target,
 * flushes it, renames it and flushes the folder, in that order. The host and process number in the
 * temporary name link the writer to the cleanup, which parses them back to decide whether the
 * writer still runs. System errors travel as plain error numbers and become a German message at
 * the end.
 */
#include "storage/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

namespace {

Error writeError(const QString& path, int err) {
    return Error{QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2")
                     .arg(QDir::toNativeSeparators(path), writeFailureReason(err))};
}

// Loops because one write may take fewer bytes than asked for. With failAfterBytes 5 and ten bytes
// of data, the chunk is cut to 5, and the next round stops with ENOSPC, leaving a partly written
// file as a full disk would. Empty data succeeds without a write, whatever the limit.
bool writeAll(int fd, const char* p, qint64 n, const WriteOptions& opt, int& err) {
    qint64 done = 0;
    while (done < n) {
        qint64 chunk = n - done;
        if (opt.failAfterBytes >= 0) {
            if (done >= opt.failAfterBytes) {
                err = ENOSPC;
                return false;
            }
            chunk = std::min(chunk, opt.failAfterBytes - done);
        }
        const ssize_t w = ::write(fd, p + done, static_cast<size_t>(chunk));
        if (w < 0) {
            // A signal came before anything was written, so the same chunk is tried again.
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        done += w;
    }
    return true;
}

// The host part of temporary names: letters, digits and "-" only, so that the name parses back.
const QByteArray& hostTag() {
    static const QByteArray tag = [] {
        char buf[256] = {};
        // The buffer starts zeroed and its last byte is withheld, so a cut-off name still ends in
        // a null.
        if (::gethostname(buf, sizeof buf - 1) != 0) return QByteArray("host");
        QByteArray h;
        for (const char* p = buf; *p && h.size() < 64; ++p) {
            const char c = *p;
            const bool ok =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            h += ok ? c : '-';
        }
        return h.isEmpty() ? QByteArray("host") : h;
    }();
    return tag;
}

bool processRuns(long pid) {
    // For kill, zero and negative numbers address process groups. Counting them as running keeps
    // their files.
    if (pid <= 0) return true; // not ours to judge
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    // Signal 0 only probes. An error such as EPERM still means that the process exists; ESRCH
    // alone proves it gone.
    return errno != ESRCH;
}

} // namespace

QString writeFailureReason(int err) {
    QString why;
    switch (err) {
    case ENOSPC: why = QStringLiteral("Auf dem Datenträger ist kein Speicherplatz mehr frei"); break;
    case EDQUOT: why = QStringLiteral("Das Speicherkontingent auf dem Datenträger ist ausgeschöpft"); break;
    case EROFS: why = QStringLiteral("Das Dateisystem ist schreibgeschützt eingebunden"); break;
    case EACCES:
    case EPERM: why = QStringLiteral("Es fehlt die Berechtigung, dort zu schreiben"); break;
    case ENOENT: why = QStringLiteral("Der Ordner existiert nicht"); break;
    case EIO: why = QStringLiteral("Der Datenträger meldet einen Ein-/Ausgabefehler"); break;
    default: why = QStringLiteral("Das System meldet einen Fehler"); break;
    }
    return QStringLiteral("%1 (%2).").arg(why, QString::fromLocal8Bit(std::strerror(err)));
}

QByteArray tempWriterTag(qint64 pid) { return hostTag() + '-' + QByteArray::number(pid); }

int removeStaleTempFiles(const QString& path) {
    const QFileInfo info(path);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    const QByteArray prefix = '.' + QFile::encodeName(info.fileName()) + '.';
    DIR* d = ::opendir(dir.constData());
    if (!d) return 0;
    int removed = 0;
    const QByteArray ownHost = hostTag() + '-';
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(".tmp")) continue;
        // The middle is "HOST-PID.RANDOM" (this version) or "RANDOM" (older ones).
        const QByteArray middle = name.mid(prefix.size(), name.size() - prefix.size() - 4);
        // Neither the host part nor the random part holds a dot, so the last one separates them:
        // "pc-812.0000beef" gives the writer "pc-812".
        const qsizetype dot = middle.lastIndexOf('.');
        bool stale = false;
        if (dot > 0) {
            const QByteArray writer = middle.left(dot);
            // A process number from another host says nothing about the processes here.
            if (!writer.startsWith(ownHost)) continue;
            bool ok = false;
            // On host "pc", a file of host "pc-2" also passes the prefix test, but "2-77" is no
            // number and the file is left alone.
            const long pid = writer.mid(ownHost.size()).toLong(&ok);
            if (!ok) continue;
            stale = !processRuns(pid);
        } else {
            struct stat st {};
            const QByteArray full = dir + '/' + name;
            // lstat looks at the entry itself, so a symbolic link is skipped instead of being
            // judged by its target's age.
            if (::lstat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            stale = std::time(nullptr) - st.st_mtime > 3600;
        }
        if (stale && ::unlink((dir + '/' + name).constData()) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

Status writeFileAtomic(const QString& path, const QByteArray& data, const WriteOptions& opt) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // Leftovers of writers that were killed during a save.
    removeStaleTempFiles(path);
    QByteArray tmp;
    int fd = -1;
    // O_EXCL refuses an existing name, and only that refusal draws a new random part; any other
    // error ends the write at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = QFile::encodeName(dir + QStringLiteral("/.%1.").arg(info.fileName())) +
              tempWriterTag(::getpid()) + '.' +
              QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0') + ".tmp";
        // Never readable by others, not even for the moment of writing: an export gets its mode at the end.
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    opt.mode == kModeOfReplacedFile ? 0644 : 0600);
        if (fd < 0 && errno != EEXIST) return writeError(path, errno);
    }
    if (fd < 0) return writeError(path, EEXIST);

    // The mode is set whatever the file replaced had: a settings file or store that others could read
    // would stay a leak with every save.
    struct stat st {};
    // fchmod sets the exact bits, which the umask may have reduced at creation. The mask 07777
    // drops the file type from st_mode. A new export has nothing to copy and keeps its creation
    // mode.
    if (opt.mode != kModeOfReplacedFile) (void)::fchmod(fd, static_cast<mode_t>(opt.mode));
    else if (::stat(target.constData(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);

    int err = 0;
    bool ok = writeAll(fd, data.constData(), data.size(), opt, err);
    // Flushed before the rename, or a crash could leave the new name on content that never reached
    // the disk.
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    // The descriptor is closed on failure too, but the earlier error is the one reported.
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(tmp.constData(), target.constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.constData());
        return writeError(path, err);
    }
    // The rename itself is an entry in the folder, so the folder is flushed as well. A failure
    // here is ignored, as the target already holds the new content.
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

bool makePrivateFolders(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir()) return true;
    QString at;
    for (const QString& part : clean.split(u'/', Qt::SkipEmptyParts)) {
        at += u'/' + part;
        if (QFileInfo(at).isDir()) continue;
        const QByteArray name = QFile::encodeName(at);
        // Another writer may have made it meanwhile.
        if (::mkdir(name.constData(), 0700) != 0 && !(errno == EEXIST && QFileInfo(at).isDir())) return false;
    }
    return true;
}

Result<QByteArray> readFileBytes(const QString& path) {
    QFile f(path);
    auto unreadable = [&] {
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString())};
    };
    if (!f.open(QIODevice::ReadOnly)) return unreadable();
    QByteArray bytes = f.readAll();
    // readAll returns whatever it got before an error, so only this check tells a partial read
    // from a complete one.
    if (f.error() != QFileDevice::NoError) return unreadable();
    return bytes;
}

Status copyFileAtomic(const QString& source, const QString& target) {
    auto bytes = readFileBytes(source);
    // An unreadable source ends the copy before the target is touched.
    if (!bytes) return Error{bytes.error()};
    return writeFileAtomic(target, *bytes);
}

} // namespace zf
