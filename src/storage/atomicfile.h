#pragma once
// The one way user data reaches the disk: a temporary file in the same folder, flushed, renamed over the target.
#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace zf {

struct WriteOptions {
    // For tests: the write fails once this many bytes were written (-1: never).
    qint64 failAfterBytes = -1;
};

// A crash at any moment leaves either the old or the new file, never a torn one.
Status writeFileAtomic(const QString& path, const QByteArray& data, const WriteOptions& opt = {});

} // namespace zf
