// Zip archives as the restore window opens them: listing, the safe unpacking, reading the unpacked folder.
// Nothing may land outside the private folder.
#include "storage/ziparchive.h"
#include "fuzzutil.h"
#include "storage/backup.h"
#include "storage/datadir.h"

#include <QDirIterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString dir = zf::fuzz::freshDir(QStringLiteral("zip"));
    const QString archive = dir + QStringLiteral("Zeitfalter_Sicherung_2024-01-02.zip");
    zf::fuzz::put(archive, zf::fuzz::bytes(data, size));
    zf::ZipLimits limits;
    limits.maxTotalBytes = 16 << 20; // keeps every run short
    limits.maxMembers = 1000;
    if (auto members = zf::listZip(archive, limits)) (void)zf::archiveHasZeitfalterData(*members);

    const QString target = dir + QStringLiteral("out");
    QDir().mkpath(target);
    (void)zf::extractZip(archive, target, limits);

    zf::Paths paths;
    paths.program = dir + QStringLiteral("program/");
    paths.data = dir + QStringLiteral("data/");
    (void)zf::openRestoreArchive(archive, paths, limits);

    // Only the archive and the extraction folder's content may exist now.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != archive && path != target && !path.startsWith(target + u'/'))
            zf::fuzz::broken("the archive wrote outside its target folder");
    }
    return 0;
}
