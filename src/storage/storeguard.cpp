#include "storage/storeguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace zf {

namespace {

// Another instance saves in well under this time; a longer hold is reported rather than waited for.
constexpr int kLockWaitMs = 5000;

QString lockBusyMessage(const QString& lockPath) {
    return QStringLiteral("Die Termine wurden nicht gespeichert, weil ein anderes Zeitfalter gerade denselben "
                          "Datenordner benutzt (Sperrdatei „%1“). Bitte versuchen Sie es gleich noch einmal.")
        .arg(QDir::toNativeSeparators(lockPath));
}

} // namespace

Result<FileFingerprint> fingerprintFile(const QString& path) {
    QFile f(path);
    if (!f.exists()) return FileFingerprint{};
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString())};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2")
                         .arg(QDir::toNativeSeparators(path), f.errorString())};
    return FileFingerprint{true, h.result()};
}

StoreGuard::StoreGuard(TerminStore& store) : store_(store) {}

QString StoreGuard::lockPath() const {
    return QFileInfo(store_.path()).absoluteDir().filePath(lockFileName());
}

Status StoreGuard::rememberDiskState() {
    auto fp = fingerprintFile(store_.path());
    if (!fp) return Error{fp.error()};
    known_ = *fp;
    return {};
}

Status StoreGuard::TermineLaden(Kalender& kal) {
    QLockFile lock(lockPath());
    // Without the lock the file may change between reading and hashing; loading still goes on.
    const bool locked = lock.tryLock(kLockWaitMs);
    Status st = store_.TermineLaden(kal);
    if (auto fp = fingerprintFile(store_.path()); fp) known_ = *fp;
    if (locked) lock.unlock();
    return st;
}

bool StoreGuard::changedOnDisk() const {
    auto fp = fingerprintFile(store_.path());
    return !fp || *fp != known_;
}

Status StoreGuard::TermineSpeichern(const Kalender& kal, const WriteOptions& opt) {
    QLockFile lock(lockPath());
    if (!lock.tryLock(kLockWaitMs)) return Error{lockBusyMessage(lockPath())};
    if (changedOnDisk())
        return Error{QStringLiteral("Die Termine wurden nicht gespeichert, weil die Termindatei „%1“ seit dem "
                                    "Laden von einem anderen Zeitfalter geändert wurde. Ein Speichern würde "
                                    "dessen Termine überschreiben. Bitte laden Sie die Termine neu und "
                                    "wiederholen Sie Ihre Änderung.")
                         .arg(QDir::toNativeSeparators(store_.path()))};
    Status st = store_.TermineSpeichern(kal, opt);
    if (st) {
        if (auto fp = fingerprintFile(store_.path()); fp) known_ = *fp;
    }
    return st;
}

} // namespace zf
