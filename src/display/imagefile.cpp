/*
 * Encodes the picture completely in memory and only then hands the bytes to the atomic writer, so
 * an encoding error returns before anything is written to the target path.
 */
#include "display/imagefile.h"

#include "storage/atomicfile.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>

namespace zf {

Status writeImageFile(const QImage& image, const QString& path, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (!writer.write(image))
        return Error{QStringLiteral("Die Datei „%1“ konnte nicht geschrieben werden: %2")
                         .arg(QDir::toNativeSeparators(path), writer.errorString())};
    return writeFileAtomic(path, bytes);
}

} // namespace zf
