#pragma once
// The one way user data reaches the disk: a temporary file in the same folder, flushed, renamed over the
// target.
#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace zf {

struct WriteOptions {
    // For tests: the write fails once this many bytes were written (-1: never).
    qint64 failAfterBytes = -1;
    // Permissions of the written file; -1: those of the file replaced (0644 for a new one).
    int mode = -1;
};

// A crash at any moment leaves either the old or the new file, never a torn one. The temporary file is
// ".NAME.HOST-PID.RANDOM.tmp" beside the target, so that a crashed writer's leftovers can be told apart from
// a live writer's file.
Status writeFileAtomic(const QString& path, const QByteArray& data, const WriteOptions& opt = {});

// Why a write or the creation of a file failed, as one German sentence for error number `err`; the system's
// own text, which is English on most desktops, follows only in brackets.
QString writeFailureReason(int err);

// Removes temporary files of `path` whose writer no longer runs (on this host). Files of a live writer, or
// of another host, are never touched; nameless leftovers of older versions go once they are an hour old.
// Returns how many were removed.
int removeStaleTempFiles(const QString& path);
// "HOST-PID" of a writer on this host, as the temporary names carry it.
QByteArray tempWriterTag(qint64 pid);

} // namespace zf
