#include "storage/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

namespace {

QString sysError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

Error writeError(const QString& path, int err) {
    return Error{QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2").arg(QDir::toNativeSeparators(path), sysError(err))};
}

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
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        done += w;
    }
    return true;
}

} // namespace

Status writeFileAtomic(const QString& path, const QByteArray& data, const WriteOptions& opt) {
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    QByteArray tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = QFile::encodeName(dir + QStringLiteral("/.%1.%2.tmp").arg(info.fileName()).arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')));
        fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) return writeError(path, errno);
    }
    if (fd < 0) return writeError(path, EEXIST);

    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(target.constData(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);

    int err = 0;
    bool ok = writeAll(fd, data.constData(), data.size(), opt, err);
    if (ok && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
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
    const int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

} // namespace zf
