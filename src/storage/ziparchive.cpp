/*
 * Packs files into zip archives and unpacks them under limits, with libzip doing the format work.
 * writeZip has the whole archive built in memory and hands the finished bytes to writeFileAtomic.
 * Reading opens the archive and turns its directory into a list of members, each with either a
 * usable relative path or a stated problem. listZip returns that list as it is; extractZip refuses
 * the archive on the first problem, checks the claimed sizes, and then writes member by member
 * while counting the real bytes. The list keeps the archive's order, because extractZip uses list
 * positions as libzip indexes.
 */
#include "storage/ziparchive.h"

#include "storage/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace zf {

namespace {

QString native(const QString& p) { return QDir::toNativeSeparators(p); }

QString libError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

QString libError(zip_error_t* e) { return QString::fromLocal8Bit(zip_error_strerror(e)); }

// libzip words a failed write in English; when the system said why, the German reason replaces it.
QString writeErrorOf(zip_error_t* e) {
    // For this error type the system code is an errno value, which is what writeFailureReason is
    // given.
    if (zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0)
        return writeFailureReason(zip_error_code_system(e));
    return libError(e);
}

// zip_discard drops the handle without writing anything, which suits both a read-only archive and
// a build that failed. After a successful zip_close the handle is already freed and must be
// released from the pointer instead.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// An archive without members: libzip writes no file at all for it, so the end record is written by hand.
QByteArray emptyZip() {
    // Four signature bytes and 18 zero bytes make the 22-byte end record: no entries, no
    // directory, no comment.
    QByteArray b("PK\x05\x06", 4);
    b.append(18, '\0');
    return b;
}

Result<ZipPtr> openForReading(const QString& archivePath) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!z) {
        // These codes concern the content of the file; the others, such as a missing file or
        // missing rights, get the message about opening.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_MULTIDISK)
            return Error{QStringLiteral("„%1“ ist kein gültiges ZIP-Archiv oder ist beschädigt (%2).")
                             .arg(native(archivePath), libError(code))};
        return Error{QStringLiteral("Das Archiv „%1“ kann nicht geöffnet werden: %2")
                         .arg(native(archivePath), libError(code))};
    }
    return ZipPtr(z);
}

// File type bits of a Unix mode. The mask strips the permissions before the comparison: 0120777 &
// 0170000 is 0120000, a link.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixLink = 0120000;
constexpr std::uint32_t kUnixDir = 0040000;
constexpr std::uint32_t kUnixFile = 0100000;
constexpr std::uint32_t kDosReparsePoint = 0x400;

// Adds one list item for each archive entry, in order and without skipping any, since extractZip
// opens entry i for list item i. An unsuitable member is therefore marked with a problem rather
// than left out.
Result<QList<ZipMember>> members(zip_t* z, const QString& archivePath, const ZipLimits& limits) {
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0)
        return Error{QStringLiteral("Das Archiv „%1“ kann nicht gelesen werden.").arg(native(archivePath))};
    // Tested before the claimed count is used to reserve memory.
    if (n > limits.maxMembers)
        return Error{QStringLiteral("Das Archiv „%1“ enthält zu viele Einträge (%2, höchstens %3 sind "
                                    "erlaubt) und wird nicht geöffnet.")
                         .arg(native(archivePath))
                         .arg(n)
                         .arg(limits.maxMembers)};
    QList<ZipMember> list;
    list.reserve(static_cast<qsizetype>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        const auto idx = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, idx, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return Error{QStringLiteral("Das Archiv „%1“ ist beschädigt: %2")
                             .arg(native(archivePath), libError(zip_get_error(z)))};
        ZipMember m;
        // Separators are unified first, so that a folder stored as "dir\" is also recognised by
        // its trailing slash below.
        m.name = QString::fromUtf8(st.name).replace(u'\\', u'/');
        // libzip's size is unsigned; without the clamp a huge value would turn negative and slip
        // under the limits. An unknown size counts as 0, so extraction stops as soon as such a
        // member yields a byte.
        m.size =
            (st.valid & ZIP_STAT_SIZE)
                ? static_cast<qint64>(std::min<zip_uint64_t>(st.size, std::numeric_limits<qint64>::max()))
                : 0;
        m.isDir = m.name.endsWith(u'/');

        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        if (zip_file_get_external_attributes(z, idx, 0, &opsys, &attr) == 0) {
            if (opsys == ZIP_OPSYS_UNIX) {
                // The Unix mode sits in the upper 16 bits of the attributes. A type of 0 means
                // none was recorded, and the member then passes as an ordinary one.
                const std::uint32_t type = (attr >> 16) & kUnixTypeMask;
                if (type == kUnixLink) m.isLink = true;
                else if (type == kUnixDir) m.isDir = true;
                else if (type != 0 && type != kUnixFile)
                    m.problem = QStringLiteral("keine gewöhnliche Datei");
            } else if ((opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS) &&
                       (attr & kDosReparsePoint)) {
                m.isLink = true;
            }
        }
        m.safePath = safeMemberPath(m.name);
        // The first match in this chain replaces a problem noted above; if none matches, the
        // earlier one stays.
        if (m.isLink) m.problem = QStringLiteral("eine Verknüpfung (Link)");
        else if (m.safePath.isEmpty()) m.problem = QStringLiteral("ein Pfad außerhalb des Zielordners");
        else if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            m.problem = QStringLiteral("verschlüsselt");
        // From here on exactly one of safePath and problem is filled, so a member with a problem
        // offers no path to use by mistake.
        if (!m.problem.isEmpty()) m.safePath.clear();
        list.append(std::move(m));
    }
    return list;
}

qint64 memberCap(const ZipLimits& limits, const QString& path) {
    // An unset std::function would throw when called; -1 stands for "no cap", while 0 is a real
    // cap.
    return limits.memberCap ? limits.memberCap(path) : -1;
}

// Whole megabytes, rounded up so that a size just over a cap never reads as equal to it.
QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

bool insideRoot(const QString& canonical, const QString& rootCanonical) {
    // The added slash keeps a sibling out: "/data/out2" begins with "/data/out" but not with
    // "/data/out/". A path that does not exist has an empty canonical form and fails too.
    return canonical == rootCanonical || canonical.startsWith(rootCanonical + u'/');
}

// The archive of the files, built in memory: libzip reads every source while it closes the archive.
Result<QByteArray> zipInMemory(const QList<ZipSource>& files) {
    zip_error_t err;
    zip_error_init(&err);
    // Releases err, so it may run only once, as the last step before returning; its argument is
    // built beforehand and may still read err.
    auto failed = [&](const QString& why) {
        zip_error_fini(&err);
        return Error{why};
    };
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!buffer) return failed(libError(&err));
    zip_t* raw = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
    if (!raw) {
        // A failed open leaves the source with the caller, who has to free it.
        zip_source_free(buffer);
        return failed(libError(&err));
    }
    // The buffer outlives the archive: its bytes are read after the close.
    zip_source_keep(buffer);
    // From here the buffer has two references: the archive's, dropped when z is closed or
    // discarded, and the one kept here, which every return below has to free.
    ZipPtr z(raw);
    for (const ZipSource& f : files) {
        // libzip neither copies nor frees f.bytes, so the list must stay unchanged until zip_close
        // has read it.
        zip_source_t* src =
            f.bytes ? zip_source_buffer_create(f.bytes->constData(),
                                               static_cast<zip_uint64_t>(f.bytes->size()), 0, &err)
                    : zip_source_file_create(QFile::encodeName(f.filePath).constData(), 0, 0, &err);
        if (!src) {
            zip_source_free(buffer);
            return failed(QStringLiteral("„%1“: %2").arg(native(f.filePath), libError(&err)));
        }
        // On success the archive owns src; on failure it still belongs to this function. With the
        // overwrite flag, a later file of the same member name replaces the earlier one.
        if (zip_file_add(z.get(), f.memberName.toUtf8().constData(), src,
                         ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            // The error lives inside the archive, so its text is taken before z.reset() discards
            // it.
            const QString why =
                QStringLiteral("„%1“: %2").arg(f.memberName, libError(zip_get_error(z.get())));
            z.reset();
            zip_source_free(buffer);
            return failed(why);
        }
    }
    // The files are read and compressed here, so an unreadable source shows up now. A failed close
    // leaves the handle open for the error text and the discard; a successful one has freed it,
    // hence the release() below, without which it would be freed twice.
    if (zip_close(z.get()) != 0) {
        const QString why = writeErrorOf(zip_get_error(z.get()));
        z.reset();
        zip_source_free(buffer);
        return failed(why);
    }
    (void)z.release();
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    // The buffer now holds the finished archive and is reopened as a plain source to learn its
    // size and copy it out.
    if (zip_source_open(buffer) != 0 || zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        const QString why = libError(zip_source_error(buffer));
        zip_source_free(buffer);
        return failed(why);
    }
    out.resize(static_cast<qsizetype>(st.size));
    qsizetype got = 0;
    // A read may deliver less than asked for, so it repeats until the known size is reached; an
    // early end or an error leaves got short, and the result is refused.
    while (got < out.size()) {
        const zip_int64_t n =
            zip_source_read(buffer, out.data() + got, static_cast<zip_uint64_t>(out.size() - got));
        if (n <= 0) break;
        got += static_cast<qsizetype>(n);
    }
    const bool complete = got == out.size();
    const QString why = complete ? QString() : libError(zip_source_error(buffer));
    zip_source_close(buffer);
    zip_source_free(buffer);
    if (!complete) return failed(why);
    zip_error_fini(&err);
    return out;
}

} // namespace

QString safeMemberPath(const QString& name) {
    QString n = name;
    n.replace(u'\\', u'/');
    // As backslashes are already slashes here, "\dir" and "\\server\share" count as absolute too.
    if (n.isEmpty() || n.startsWith(u'/')) return {};
    for (const QChar c : n)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u':') return {};
    // Empty parts vanish, so "a\b//c/" becomes "a/b/c" and differently written names of one path
    // compare equal in extractZip.
    const QStringList parts = n.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    // Dot parts are refused rather than resolved: "a/../b" is turned down although it would stay
    // inside.
    for (const QString& p : parts)
        if (p == QLatin1String(".") || p == QLatin1String("..")) return {};
    return parts.join(u'/');
}

Status writeZip(const QString& archivePath, const QList<ZipSource>& files) {
    const QFileInfo target(archivePath);
    const QString dir = target.absolutePath();
    auto fail = [&](const QString& why) {
        return Error{QStringLiteral("Die Sicherung „%1“ konnte nicht geschrieben werden: %2")
                         .arg(native(archivePath), why)};
    };
    // Checked first, so that a missing folder is reported before all the files are read and
    // compressed.
    if (!QFileInfo(dir).isDir())
        return fail(QStringLiteral("Der Ordner „%1“ existiert nicht.").arg(native(dir)));
    auto bytes = files.isEmpty() ? Result<QByteArray>(emptyZip()) : zipInMemory(files);
    if (!bytes) return fail(bytes.error());
    // libzip would write its own temporary file with the umask's permissions; this one is private from the
    // first byte, and its hidden ".tmp" name matches no backup pattern, so a concurrent backup never packs
    // it.
    if (const Status s = writeFileAtomic(archivePath, *bytes); !s) return fail(s.error());
    return {};
}

Result<QList<ZipMember>> listZip(const QString& archivePath, const ZipLimits& limits) {
    auto z = openForReading(archivePath);
    if (!z) return Error{z.error()};
    return members(z->get(), archivePath, limits);
}

// Works in two passes over the same list: the first judges names and claimed sizes without
// touching the disk, the second creates folders and files. The second relies on the first, as each
// safePath is filled and no file path occurs twice by then.
Status extractZip(const QString& archivePath, const QString& targetDir, const ZipLimits& limits) {
    auto z = openForReading(archivePath);
    if (!z) return Error{z.error()};
    auto list = members(z->get(), archivePath, limits);
    if (!list) return Error{list.error()};

    const QString refused = QStringLiteral("Das Archiv „%1“ wird nicht entpackt: ").arg(native(archivePath));
    // Everything is checked before the first byte is written.
    qint64 total = 0;
    QSet<QString> files, dirs;
    for (const ZipMember& m : *list) {
        if (!m.problem.isEmpty())
            return Error{refused + QStringLiteral("Der Eintrag „%1“ ist %2.").arg(m.name, m.problem)};
        // A folder may be listed repeatedly, as creating it again does no harm; it may not share
        // its path with a file, whichever of the two comes first.
        if (m.isDir) {
            if (files.contains(m.safePath))
                return Error{refused + QStringLiteral("Der Eintrag „%1“ kommt doppelt vor.").arg(m.name)};
            dirs.insert(m.safePath);
            continue;
        }
        if (files.contains(m.safePath) || dirs.contains(m.safePath))
            return Error{refused + QStringLiteral("Der Eintrag „%1“ kommt doppelt vor.").arg(m.name)};
        files.insert(m.safePath);
        if (const qint64 cap = memberCap(limits, m.safePath); cap >= 0 && m.size > cap)
            return Error{
                refused +
                QStringLiteral("Der Eintrag „%1“ ist mit %2 MB größer als die für ihn erlaubten %3 MB.")
                    .arg(m.name, megabytes(m.size), megabytes(cap))};
        // Written as a subtraction because total + m.size could overflow with a claimed size near
        // the maximum. total never exceeds the limit: with a limit of 100 and 70 used, 30 more
        // passes and 31 is refused.
        if (m.size > limits.maxTotalBytes - total)
            return Error{refused + QStringLiteral("Sein Inhalt wäre ausgepackt größer als %1 MB.")
                                       .arg(limits.maxTotalBytes / (1024 * 1024))};
        total += m.size;
    }

    // Links in the target path are resolved once here, so that the insideRoot checks compare
    // canonical paths on both sides. The result is empty when the folder does not exist.
    const QString root = QFileInfo(targetDir).canonicalFilePath();
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return Error{
            QStringLiteral("Der Zielordner „%1“ zum Entpacken existiert nicht.").arg(native(targetDir))};
    const QDir rootDir(root);
    auto writeFail = [&](const QString& member, const QString& why) {
        return Error{QStringLiteral("Der Eintrag „%1“ des Archivs „%2“ konnte nicht entpackt werden: %3")
                         .arg(member, native(archivePath), why)};
    };

    qint64 written = 0;
    std::vector<char> buf(64 * 1024);
    for (qsizetype i = 0; i < list->size(); ++i) {
        const ZipMember& m = list->at(i);
        const QString path = rootDir.filePath(m.safePath);
        const QString parent = m.isDir ? path : QFileInfo(path).path();
        // Archives need not list their folders, so a file's parent is created as well. For a file
        // at the top level the parent is ".", the target itself.
        if (!rootDir.mkpath(m.isDir ? m.safePath : QFileInfo(m.safePath).path()))
            return writeFail(m.name, QStringLiteral("Der Ordner kann nicht angelegt werden."));
        // Nothing may lead outside the target, whatever the file system makes of the name.
        if (!insideRoot(QFileInfo(parent).canonicalFilePath(), root))
            return writeFail(m.name, QStringLiteral("Der Pfad führt aus dem Zielordner hinaus."));
        if (m.isDir) continue;

        // Opened before the output file is created, so a member that cannot be read leaves no
        // empty file behind.
        ZipFilePtr in(zip_fopen_index(z->get(), static_cast<zip_uint64_t>(i), 0));
        if (!in) return writeFail(m.name, libError(zip_get_error(z->get())));
        // O_EXCL makes an existing file or link at this path an error instead of overwriting or
        // following it. Mode 0600 keeps the content to its owner from the start.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return writeFail(m.name, QString::fromLocal8Bit(std::strerror(errno)));
        qint64 memberBytes = 0;
        const qint64 cap = memberCap(limits, m.safePath);
        QString error;
        for (;;) {
            const zip_int64_t r = zip_fread(in.get(), buf.data(), buf.size());
            // A checksum that does not match is reported here as well, as a failed read at the end
            // of the member.
            if (r < 0) {
                error = QStringLiteral("Das Archiv ist beschädigt (%1).")
                            .arg(libError(zip_file_get_error(in.get())));
                break;
            }
            if (r == 0) break;
            // Counted before the chunk is written, so bytes beyond a limit never reach the disk.
            memberBytes += r;
            written += r;
            // A member that inflates beyond what it claims is hostile; the caps hold for the real bytes.
            if (cap >= 0 && memberBytes > cap) {
                error = QStringLiteral("Der Inhalt ist größer als die für ihn erlaubten %1 MB.")
                            .arg(megabytes(cap));
                break;
            }
            if (memberBytes > m.size || written > limits.maxTotalBytes) {
                error = QStringLiteral("Der Inhalt ist größer als im Archiv angegeben.");
                break;
            }
            qint64 done = 0;
            // write may take only part of the chunk; done moves on by what was taken. A call
            // interrupted by a signal is simply repeated.
            while (done < r && error.isEmpty()) {
                const ssize_t w = ::write(fd, buf.data() + done, static_cast<size_t>(r - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) error = QString::fromLocal8Bit(std::strerror(errno));
                else done += w;
            }
            if (!error.isEmpty()) break;
        }
        // Reached on success and on error alike, so the descriptor does not leak. Some file
        // systems report a failed write only at close, so that counts too, but an earlier error
        // keeps its message.
        if (::close(fd) != 0 && error.isEmpty()) error = QString::fromLocal8Bit(std::strerror(errno));
        // Nothing is removed on failure: the members written so far and the partial file stay in
        // the target folder.
        if (!error.isEmpty()) return writeFail(m.name, error);
        // The earlier check covered the parent folder; this one resolves the written file itself.
        if (!insideRoot(QFileInfo(path).canonicalFilePath(), root))
            return writeFail(m.name, QStringLiteral("Der Pfad führt aus dem Zielordner hinaus."));
    }
    return {};
}

} // namespace zf
