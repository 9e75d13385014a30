#pragma once
// Coordinates every writer of termine.dat: the window, each command of the tool, any number of each.
// Loads and saves run under an advisory lock file in the data directory. A process that loads, changes and
// saves at once (the tool) holds the lock for the whole step. A long-running one (the window) remembers the
// entries as it last loaded or saved them; when the file changed on disk meanwhile, a save reloads it and
// applies this side's own changes again by identifier, so that nobody's entries are overwritten.
#include "core/kalender.h"
#include "core/result.h"
#include "storage/atomicfile.h"
#include "storage/store.h"

#include <QByteArray>
#include <QLockFile>
#include <QMultiHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zf {

// The state of a file on disk. Two fingerprints name the same content when the file's identity, size and
// times agree, or else when the content hashes agree.
struct FileFingerprint {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0, ctimeNs = 0;
    QByteArray hash; // empty until needed
    bool sameStat(const FileFingerprint& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
};
// The file's state without reading it.
FileFingerprint statFile(const QString& path);
// The file's state with its content hash.
Result<FileFingerprint> fingerprintFile(const QString& path);
QByteArray contentHash(QByteArrayView bytes);

// The lock of one data directory's store, held while the object lives (after a successful acquire).
class StoreLock {
public:
    explicit StoreLock(const QString& dataDir);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    static QString fileName() { return QStringLiteral("termine.dat.lock"); }
    // Waits up to `waitMs` for another writer to finish; fails with a German message after that.
    Status acquire(int waitMs);
    bool held() const { return lock_.isLocked(); }
    QString path() const { return path_; }

private:
    QString path_;
    QLockFile lock_;
};

// Another writer holds the lock for a moment only; longer than this is reported.
inline constexpr int kStoreLockWaitMs = 10000;

// Entries as one side last knew them (an identifier may repeat in a damaged store). Taking a list copies the
// entries, which share their texts with it; the lookup by identifier is built only when a merge asks.
class StoreBase {
public:
    void take(const TerminListe& list);
    bool knows(const TTermin& t) const; // an entry of exactly this stored form was there
    qsizetype size() const { return qsizetype(entries_.size()); }

private:
    std::vector<TTermin> entries_;
    mutable QMultiHash<QString, std::size_t> index_;
    mutable bool indexed_ = false;
};

// True when both entries would be written alike (every stored field is compared).
bool sameStoredForm(const TTermin& a, const TTermin& b);

struct MergeStats {
    int takenFromDisk = 0; // entries new or changed on disk
    int reapplied = 0;     // this side's own changes put over the disk's list
    int removed = 0;       // entries gone from disk that this side had not changed
    bool any() const { return takenFromDisk + reapplied + removed > 0; }
};

// Three-way merge by identifier: `mine` becomes the disk's list `theirs` with mine's changes since `base`
// applied again. Entries of `mine` keep their objects (pointers stay valid) and their order; entries new
// on disk follow at the end. Mine wins where both changed an entry.
MergeStats mergeByIdentifier(const StoreBase& base, TerminListe& mine, TerminListe theirs);

struct SaveOutcome {
    bool merged = false; // the list was reloaded from disk and merged: every view of it must refresh
    MergeStats stats;
};

class StoreGuard {
public:
    // Wraps a store that outlives the guard. Until the first load the file is expected to be absent.
    explicit StoreGuard(TerminStore& store);

    static QString lockFileName() { return StoreLock::fileName(); }
    QString lockPath() const;
    TerminStore& store() { return store_; }

    // Loads under the lock and remembers the file's state and the entries.
    Status TermineLaden(Kalender& kal);
    // True when the file on disk is no longer the one last loaded or saved.
    bool changedOnDisk() const;
    // Saves under the lock. When the file changed on disk since the last load or save, it is read again and
    // merged first; the merged list replaces kal's and is what gets written. Refused with a German message
    // when the file on disk cannot be read or the lock stays taken.
    Result<SaveOutcome> TermineSpeichern(Kalender& kal, const WriteOptions& opt = {});
    // When the file changed on disk, reads it and merges this side's unsaved changes into it (nothing is
    // written). A file that cannot be read is reported once per state of the file; the list stays as it is.
    Result<SaveOutcome> reloadIfChanged(Kalender& kal);

    // Under one hold of the lock: what another writer saved is merged in first (as reloadIfChanged does),
    // then `change` works on that list, and what it made is saved. For work whose input came from
    // elsewhere (a server's answer) and must meet the file as it is now, not as it was when the work began.
    // `change` returns false to write nothing. Refused like TermineSpeichern.
    Result<SaveOutcome> changeOnDisk(Kalender& kal, const std::function<bool(Kalender&)>& change,
                                     const WriteOptions& opt = {});

    // One load-change-save under a single hold of the lock, for a process that works on the file once.
    // `change` returns false to leave the file untouched.
    Status update(Kalender& kal, const std::function<Result<bool>(Kalender&)>& change,
                  const WriteOptions& opt = {});

private:
    Result<ParsedStore> readDisk(FileFingerprint& fp);
    void remember(const FileFingerprint& fp, const Kalender& kal);
    // The disk's list with this side's changes since the base applied again becomes kal's list.
    MergeStats mergeInto(Kalender& kal, ParsedStore disk);

    TerminStore& store_;
    mutable FileFingerprint known_; // a look that finds the same content takes its new stat
    FileFingerprint lastBad_;
    StoreBase base_;
};

} // namespace zf
