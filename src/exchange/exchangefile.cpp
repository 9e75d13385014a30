/*
 * Reads a whole exchange file into memory and turns each failure on the way into a German message
 * that names the file.
 */
#include "exchange/exchangefile.h"

#include <QDir>
#include <QFile>

namespace zf {

Error damagedFileError(const QString& path, const QString& why) {
    return Error{QStringLiteral("Die Datei „%1“ kann nicht gelesen werden. %2")
                     .arg(QDir::toNativeSeparators(path), why)};
}

Result<QByteArray> readExchangeFile(const QString& path, qint64 padding) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return damagedFileError(path, f.errorString() + u'.');
    // The message rounds the size up: one byte over the cap reads as 65 MB against 64 MB, not as
    // 64 against 64.
    const qint64 size = f.size();
    // Refused before reading, so that a huge file never reaches memory.
    if (size > kExchangeMaxBytes)
        return damagedFileError(path, QStringLiteral("Sie ist mit %1 MB größer als die erlaubten %2 MB.")
                                          .arg((size + (1 << 20) - 1) >> 20)
                                          .arg(kExchangeMaxBytes >> 20));
    QByteArray bytes;
    // Reserved before the resize, so that the spare bytes lie behind the data in the same block.
    bytes.reserve(size + padding + 1);
    bytes.resize(size);
    const qint64 got = size > 0 ? f.read(bytes.data(), size) : 0;
    if (got != size || f.error() != QFileDevice::NoError)
        return damagedFileError(path, f.errorString() + u'.');
    return bytes;
}

} // namespace zf
