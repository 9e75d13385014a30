#include "storage/storeguard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zf {

namespace {

QString lockBusyMessage(const QString& lockPath) {
    return QStringLiteral(
               "Die Termine wurden nicht gespeichert, weil ein anderes Zeitfalter gerade denselben "
               "Datenordner benutzt (Sperrdatei „%1“). Bitte versuchen Sie es gleich noch einmal.")
        .arg(QDir::toNativeSeparators(lockPath));
}

QString lockCreationMessage(const QString& lockPath, const QString& why) {
    return QStringLiteral(
               "Die Termine wurden nicht gespeichert, weil die Sperrdatei „%1“ nicht angelegt werden "
               "kann. %2")
        .arg(QDir::toNativeSeparators(lockPath), why);
}

// QLockFile tells only "taken", "not permitted" or "unknown"; whether the folder is full, read-only or closed
// to us is found by creating a file of a lock file's size beside it. 0 when that works.
int fileCreationError(const QString& lockPath) {
    const QByteArray probe = QFile::encodeName(lockPath) + '.' + QByteArray::number(::getpid()) + ".probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? 0 : errno;
    // A full file system may still take the empty name; the lock's content is what it refuses.
    const QByteArray content(256, 'x');
    errno = 0;
    const ssize_t written = ::write(fd, content.constData(), static_cast<size_t>(content.size()));
    const int err = written == content.size() ? 0 : errno != 0 ? errno : ENOSPC;
    ::close(fd);
    ::unlink(probe.constData());
    return err;
}

QString unreadableMessage(const QString& path, const QString& why) {
    return QStringLiteral(
               "Die Termine wurden nicht gespeichert: Die Termindatei „%1“ wurde von einem anderen "
               "Programm geändert und kann nicht gelesen werden. %2 Sie wird nicht überschrieben.")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

FileFingerprint statFile(const QString& path) {
    FileFingerprint fp;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return fp;
    fp.exists = true;
    fp.device = st.st_dev;
    fp.inode = st.st_ino;
    fp.size = st.st_size;
    fp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    fp.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return fp;
}

QByteArray contentHash(QByteArrayView bytes) {
    // Only compared within one process: a fast 64-bit hash is enough.
    const size_t h = qHash(bytes, 0x5a17);
    return QByteArray::number(quint64(h), 16) + '/' + QByteArray::number(bytes.size());
}

Result<FileFingerprint> fingerprintFile(const QString& path) {
    FileFingerprint fp = statFile(path);
    if (!fp.exists) return fp;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString())};
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString())};
    fp.hash = contentHash(all);
    return fp;
}

// --- lock

StoreLock::StoreLock(const QString& dataDir) : path_(QDir(dataDir).filePath(fileName())), lock_(path_) {
    // A dead holder makes the lock stale at once; a live one holds it for milliseconds.
    lock_.setStaleLockTime(60000);
}

StoreLock::~StoreLock() {
    if (lock_.isLocked()) lock_.unlock();
}

Status StoreLock::acquire(int waitMs) {
    if (lock_.isLocked()) return {};
    // Polled at a short steady interval: QLockFile's own wait doubles its sleep, so a waiter among busy
    // writers may look only a handful of times before its time is up.
    QDeadlineTimer deadline(std::max(0, waitMs));
    while (!lock_.tryLock(0)) {
        if (lock_.error() != QLockFile::LockFailedError || deadline.hasExpired()) break;
        QThread::msleep(15);
    }
    if (lock_.isLocked()) return {};
    // A folder that takes no file is reported as such, even while another writer holds the lock.
    if (const int err = fileCreationError(path_); err != 0)
        return Error{lockCreationMessage(path_, writeFailureReason(err))};
    if (lock_.error() == QLockFile::LockFailedError) return Error{lockBusyMessage(path_)};
    return Error{lockCreationMessage(path_, QStringLiteral("Bitte versuchen Sie es gleich noch einmal."))};
}

// --- base and merge

bool sameStoredForm(const TTermin& a, const TTermin& b) {
    return a.Typ == b.Typ && a.DatumZeit == b.DatumZeit && a.DatumZeitEnde == b.DatumZeitEnde &&
           a.TUID == b.TUID && a.Timestamp == b.Timestamp && a.Rev == b.Rev && a.del == b.del && a.k == b.k &&
           a.STException == b.STException && a.STconfi == b.STconfi && a.STconfiNumber == b.STconfiNumber &&
           a.TFcolor == b.TFcolor && a.Text == b.Text && a.Links == b.Links && a.Liste == b.Liste &&
           a.checked == b.checked && a.checkable == b.checkable;
}

void StoreBase::take(const TerminListe& list) {
    entries_.clear();
    entries_.reserve(list.size());
    for (const auto& t : list) entries_.push_back(*t);
    index_.clear();
    indexed_ = false;
}

bool StoreBase::knows(const TTermin& t) const {
    if (!indexed_) {
        index_.reserve(qsizetype(entries_.size()));
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.insert(entries_[i].TUID, i);
        indexed_ = true;
    }
    for (auto it = index_.constFind(t.TUID); it != index_.cend() && it.key() == t.TUID; ++it)
        if (sameStoredForm(entries_[*it], t)) return true;
    return false;
}

MergeStats mergeByIdentifier(const StoreBase& base, TerminListe& mine, TerminListe theirs) {
    MergeStats stats;
    // The disk's entries by identifier, in their order; each is used once.
    QHash<QString, std::vector<std::size_t>> onDisk;
    onDisk.reserve(qsizetype(theirs.size()));
    for (std::size_t i = 0; i < theirs.size(); ++i) onDisk[theirs[i]->TUID].push_back(i);
    std::vector<bool> used(theirs.size(), false);
    auto takeDisk = [&](const QString& tuid) -> TTermin* {
        auto it = onDisk.find(tuid);
        if (it == onDisk.end()) return nullptr;
        for (std::size_t i : *it)
            if (!used[i]) {
                used[i] = true;
                return theirs[i].get();
            }
        return nullptr;
    };

    TerminListe result;
    result.reserve(std::max(mine.size(), theirs.size()));
    for (auto& m : mine) {
        const bool changedHere = !base.knows(*m);
        TTermin* d = takeDisk(m->TUID);
        if (changedHere) {
            // This side's change (or new entry) wins over whatever the disk has under its identifier.
            if (!d || !sameStoredForm(*d, *m)) ++stats.reapplied;
            result.push_back(std::move(m));
        } else if (d) {
            if (!sameStoredForm(*d, *m)) {
                ++stats.takenFromDisk;
                // The object stays, so whatever a view keys by it stays valid.
                *m = *d;
            }
            result.push_back(std::move(m));
        } else {
            ++stats.removed; // removed on disk by another writer, untouched here
        }
    }
    for (std::size_t i = 0; i < theirs.size(); ++i)
        if (!used[i]) {
            ++stats.takenFromDisk;
            result.push_back(std::move(theirs[i]));
        }
    mine = std::move(result);
    return stats;
}

// --- guard

StoreGuard::StoreGuard(TerminStore& store) : store_(store) {}

QString StoreGuard::lockPath() const {
    return QFileInfo(store_.path()).absoluteDir().filePath(lockFileName());
}

void StoreGuard::remember(const FileFingerprint& fp, const Kalender& kal) {
    known_ = fp;
    base_.take(kal.termine());
}

Status StoreGuard::TermineLaden(Kalender& kal) {
    StoreLock lock(QFileInfo(store_.path()).absolutePath());
    // Without the lock the file may change between reading and hashing; loading still goes on, and the
    // next save compares again.
    (void)lock.acquire(kStoreLockWaitMs);
    removeStaleTempFiles(store_.path());
    // The state before reading: a change after it shows as a difference, never the other way round.
    FileFingerprint fp = statFile(store_.path());
    QByteArray bytes;
    Status st = store_.TermineLaden(kal, &bytes);
    if (st && fp.exists) fp.hash = contentHash(bytes);
    remember(fp, kal);
    lastBad_ = {};
    return st;
}

bool StoreGuard::changedOnDisk() const {
    const FileFingerprint now = statFile(store_.path());
    if (now.sameStat(known_)) return false;
    if (now.exists != known_.exists || known_.hash.isEmpty()) return true;
    auto fp = fingerprintFile(store_.path());
    if (!fp || fp->hash != known_.hash) return true;
    // Same content under a new stat (touched, or copied back): remembered, so the next look reads nothing.
    known_ = *fp;
    return false;
}

Result<ParsedStore> StoreGuard::readDisk(FileFingerprint& fp) {
    fp = statFile(store_.path());
    if (!fp.exists) return ParsedStore{};
    auto bytes = readStoreFile(store_.path());
    if (!bytes) return Error{bytes.error()};
    fp.hash = contentHash(*bytes);
    auto parsed = parseStore(*bytes);
    if (!parsed) return Error{parsed.error()};
    return parsed;
}

MergeStats StoreGuard::mergeInto(Kalender& kal, ParsedStore disk) {
    // The objects move out and back: they stay where they are in memory.
    TerminListe list = kal.releaseAll();
    const MergeStats stats = mergeByIdentifier(base_, list, std::move(disk.termine));
    kal.replaceAll(std::move(list));
    store_.setLocalRevision(std::max(store_.localRevision(), disk.maxRev));
    return stats;
}

Result<SaveOutcome> StoreGuard::TermineSpeichern(Kalender& kal, const WriteOptions& opt) {
    if (store_.isBlocked()) {
        Status st = store_.TermineSpeichern(kal, opt); // the store's own refusal and its message
        return Error{st.error()};
    }
    StoreLock lock(QFileInfo(store_.path()).absolutePath());
    if (auto st = lock.acquire(kStoreLockWaitMs); !st) return Error{st.error()};
    SaveOutcome out;
    FileFingerprint diskState;
    StoreBase diskBase;
    if (changedOnDisk()) {
        auto disk = readDisk(diskState);
        if (!disk) return Error{unreadableMessage(store_.path(), disk.error())};
        diskBase.take(disk->termine);
        out.stats = mergeInto(kal, std::move(*disk));
        out.merged = true;
    }
    const QByteArray bytes = storeFileBytes(kal.termine());
    Status st = writeFileAtomic(store_.path(), bytes, opt);
    if (!st) {
        // The merged list stays in memory, unsaved; the disk's state is what this side knows now, so that
        // the next save writes the merge without merging again.
        if (out.merged) {
            known_ = diskState;
            base_ = std::move(diskBase);
        }
        return Error{st.error()};
    }
    FileFingerprint fp = statFile(store_.path());
    fp.hash = contentHash(bytes);
    remember(fp, kal);
    return out;
}

Result<SaveOutcome> StoreGuard::changeOnDisk(Kalender& kal, const std::function<bool(Kalender&)>& change,
                                             const WriteOptions& opt) {
    if (store_.isBlocked()) {
        Status st = store_.TermineSpeichern(kal, opt); // the store's own refusal and its message
        return Error{st.error()};
    }
    StoreLock lock(QFileInfo(store_.path()).absolutePath());
    if (auto st = lock.acquire(kStoreLockWaitMs); !st) return Error{st.error()};
    SaveOutcome out;
    if (changedOnDisk()) {
        FileFingerprint fp;
        auto disk = readDisk(fp);
        if (!disk) return Error{unreadableMessage(store_.path(), disk.error())};
        // The disk's entries become the base: what this side had not saved yet stays a change of its own.
        StoreBase diskBase;
        diskBase.take(disk->termine);
        out.stats = mergeInto(kal, std::move(*disk));
        out.merged = true;
        known_ = fp;
        base_ = std::move(diskBase);
    }
    if (!change(kal)) return out;
    const QByteArray bytes = storeFileBytes(kal.termine());
    if (Status st = writeFileAtomic(store_.path(), bytes, opt); !st) return Error{st.error()};
    FileFingerprint fp = statFile(store_.path());
    fp.hash = contentHash(bytes);
    remember(fp, kal);
    return out;
}

Result<SaveOutcome> StoreGuard::reloadIfChanged(Kalender& kal) {
    if (!changedOnDisk()) return SaveOutcome{};
    if (store_.isBlocked()) {
        // Nothing was read before: the file, repaired or replaced, is loaded afresh.
        const FileFingerprint now = statFile(store_.path());
        if (now.sameStat(lastBad_)) return SaveOutcome{};
        Status st = TermineLaden(kal);
        if (!st) {
            lastBad_ = now;
            return Error{st.error()};
        }
        SaveOutcome out;
        out.merged = true;
        out.stats.takenFromDisk = kal.count();
        return out;
    }
    StoreLock lock(QFileInfo(store_.path()).absolutePath());
    // A writer in the middle of its save: try again at the next look.
    if (!lock.acquire(200)) return SaveOutcome{};
    FileFingerprint fp;
    auto disk = readDisk(fp);
    if (!disk) {
        const bool reported = fp.sameStat(lastBad_);
        lastBad_ = fp;
        if (reported) return SaveOutcome{};
        return Error{
            QStringLiteral("Die Termindatei „%1“ wurde von einem anderen Programm geändert und kann nicht "
                           "gelesen werden. %2 Die angezeigten Termine bleiben, gespeichert wird erst "
                           "wieder, wenn die Datei lesbar ist.")
                .arg(QDir::toNativeSeparators(store_.path()), disk.error())};
    }
    lastBad_ = {};
    // The store may have been blocked by an unreadable file that is now readable again.
    SaveOutcome out;
    // The disk's entries are the new base; what this side still had unsaved stays a change.
    StoreBase diskBase;
    diskBase.take(disk->termine);
    out.stats = mergeInto(kal, std::move(*disk));
    out.merged = true;
    known_ = fp;
    base_ = std::move(diskBase);
    return out;
}

Status StoreGuard::update(Kalender& kal, const std::function<Result<bool>(Kalender&)>& change,
                          const WriteOptions& opt) {
    StoreLock lock(QFileInfo(store_.path()).absolutePath());
    if (auto st = lock.acquire(kStoreLockWaitMs); !st) return st;
    removeStaleTempFiles(store_.path());
    if (auto st = store_.TermineLaden(kal); !st) return st;
    auto changed = change(kal);
    if (!changed) return Error{changed.error()};
    if (!*changed) return {};
    Status st = store_.TermineSpeichern(kal, opt);
    if (st) {
        FileFingerprint fp = statFile(store_.path());
        known_ = fp;
        base_.take(kal.termine());
    }
    return st;
}

} // namespace zf
