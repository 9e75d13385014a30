#pragma once
// The one way user data reaches the disk: a temporary file in the same folder, flushed, renamed over the
// target.
#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace zf {

// The permissions of a file written where the user chose: those of the file it replaces, 0644 for a new one.
inline constexpr int kModeOfReplacedFile = -1;

struct WriteOptions {
    // For tests: the write fails once this many bytes were written (-1: never).
    qint64 failAfterBytes = -1;
    // Permissions of the written file. What the program keeps is its owner's alone, also when the file it
    // replaces was readable by others; kModeOfReplacedFile for files outside the data folder.
    int mode = 0600;
};

// For exports: the user's file keeps the permissions it had.
inline WriteOptions exportWriteOptions() {
    WriteOptions o;
    o.mode = kModeOfReplacedFile;
    return o;
}

// A crash at any moment leaves either the old or the new file, never a torn one. The temporary file is
// ".NAME.HOST-PID.RANDOM.tmp" beside the target, so that a crashed writer's leftovers can be told apart from
// a live writer's file; it is created readable by its owner alone, since it holds what the file will.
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

// Creates a folder and the missing ones on its way with permissions 0700, as the XDG base directory rule asks
// for folders of user data; folders that exist keep theirs. False when one cannot be created.
bool makePrivateFolders(const QString& path);

// The whole file; a German message naming it when it cannot be read.
Result<QByteArray> readFileBytes(const QString& path);

// Copies a file through the atomic writer, so that the copy gets the permissions of a written file rather
// than those of its source.
Status copyFileAtomic(const QString& source, const QString& target);

} // namespace zf
