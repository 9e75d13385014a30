// Zip member names: a name the check lets through stays inside the target folder.
#include "fuzzutil.h"
#include "storage/ziparchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString name = QString::fromUtf8(zf::fuzz::bytes(data, size));
    const QString safe = zf::safeMemberPath(name);
    // An empty result is the refusal of a name, so nothing is left to test.
    if (safe.isEmpty()) return 0;
    if (safe.startsWith(u'/') || safe.contains(u'\\') || safe.contains(u':'))
        zf::fuzz::broken("a safe path is absolute or has a drive");
    for (const QString& part : safe.split(u'/'))
        if (part == QStringLiteral("..") || part == QStringLiteral("."))
            zf::fuzz::broken("a safe path climbs");
    const QString target = QStringLiteral("/target");
    // cleanPath resolves ".." and doubled slashes in the text alone, without a disk. The slash
    // after the target keeps a sibling such as "/target2/x" from counting as inside.
    if (!QDir::cleanPath(target + u'/' + safe).startsWith(target + u'/'))
        zf::fuzz::broken("a safe path leaves the target folder");
    return 0;
}
