#pragma once
// Zip archives through libzip: writing a list of files, listing members, and extraction that refuses
// anything that could reach outside the target folder.
#include "core/result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zf {

// Caps for reading archives from outside: an archive beyond them is refused as a whole.
inline constexpr qint64 kZipMaxTotalBytes = qint64(2) * 1024 * 1024 * 1024; // 2 GiB uncompressed
inline constexpr qint64 kZipMaxMembers = 100000;

struct ZipLimits {
    qint64 maxTotalBytes = kZipMaxTotalBytes;
    qint64 maxMembers = kZipMaxMembers;
    // The most bytes one member may hold, by its safe relative path; below 0, or unset: only the total
    // counts.
    std::function<qint64(const QString& path)> memberCap;
};

struct ZipSource {
    QString memberName; // relative, with "/" separators
    QString filePath;   // file on disk
    // What is packed instead of the file's bytes, when set.
    std::optional<QByteArray> bytes;
};

// Builds the archive in memory and writes it through the atomic writer: the name only ever holds a complete
// archive (a failure leaves an earlier file of that name as it was), readable by its owner alone, as it holds
// the data.
Status writeZip(const QString& archivePath, const QList<ZipSource>& files);

struct ZipMember {
    QString name;     // as stored, "\" already read as "/"
    QString safePath; // normalised relative path; empty when the member is unsafe
    QString problem;  // why the member is unsafe (German)
    bool isDir = false;
    bool isLink = false;
    qint64 size = 0; // uncompressed size as the archive claims it
};

// A member name as a relative path inside a target folder, or an empty text when it is absolute, has a
// drive letter, ".." or "." parts, a ":" or control characters. "\" counts as a separator.
QString safeMemberPath(const QString& name);

// Lists the members; refuses archives beyond the member cap. Unsafe members are reported in the list.
Result<QList<ZipMember>> listZip(const QString& archivePath, const ZipLimits& limits = {});

// Extracts every member below `targetDir` (an existing, empty folder). Refuses the whole archive before
// writing anything when a member is unsafe, a link, encrypted, duplicated, or the caps are exceeded by the
// sizes the archive claims; also stops when a member inflates beyond its claim or its cap.
Status extractZip(const QString& archivePath, const QString& targetDir, const ZipLimits& limits = {});

} // namespace zf
