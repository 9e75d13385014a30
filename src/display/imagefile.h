#pragma once
// Pictures the program keeps in the data folder (wallpaper, print picture), written like its other files:
// atomically and readable by the owner alone, since they show the calendar's entries.
#include "core/result.h"

#include <QImage>
#include <QString>

namespace zf {

// Encodes the picture in `format` ("bmp", "jpg", ...; quality -1 for the format's default) and writes it
// through the atomic writer.
Status writeImageFile(const QImage& image, const QString& path, const char* format, int quality = -1);

} // namespace zf
