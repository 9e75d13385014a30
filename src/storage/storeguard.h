#pragma once
// Guards termine.dat when several instances may use one data directory: loads and saves run under an
// advisory lock file in the data directory, and a save is refused when the file changed on disk since this
// instance last loaded or saved it, so that another instance's entries are never silently overwritten.
#include "core/kalender.h"
#include "core/result.h"
#include "storage/atomicfile.h"
#include "storage/store.h"

#include <QByteArray>
#include <QString>

namespace zf {

// The state of a file on disk: absent, or the hash of its content.
struct FileFingerprint {
    bool exists = false;
    QByteArray hash;
    bool operator==(const FileFingerprint&) const = default;
};
Result<FileFingerprint> fingerprintFile(const QString& path);

class StoreGuard {
public:
    // Wraps a store that outlives the guard. Until the first load the file is expected to be absent.
    explicit StoreGuard(TerminStore& store);

    static QString lockFileName() { return QStringLiteral("termine.dat.lock"); }
    QString lockPath() const;
    TerminStore& store() { return store_; }

    // Loads under the lock and remembers the file's state.
    Status TermineLaden(Kalender& kal);
    // Remembers the file's current state as the loaded one, for a load done on the store directly.
    Status rememberDiskState();
    // True when the file on disk is no longer the one last loaded or saved.
    bool changedOnDisk() const;
    // Saves under the lock; refused with a German message when the file changed on disk (reload first) or
    // when another instance holds the lock for longer than a moment.
    Status TermineSpeichern(const Kalender& kal, const WriteOptions& opt = {});

private:
    TerminStore& store_;
    FileFingerprint known_;
};

} // namespace zf
