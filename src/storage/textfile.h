#pragma once
// Text files of the data directory: written as UTF-8 with CR LF; read by byte-order mark, else as UTF-8 when
// the bytes are valid UTF-8, else as Windows-1252 (files from the Windows version).
#include "core/result.h"
#include "storage/atomicfile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zf {

QString decodeText(const QByteArray& bytes);
QString decodeWindows1252(QByteArrayView bytes);
bool isValidUtf8(QByteArrayView bytes);

// A missing file is an error; callers that treat it as empty check existence first.
Result<QString> readTextFile(const QString& path);
// Splits at CR LF, LF or CR; a line end after the last line adds no empty line.
QStringList splitLines(const QString& text);
Result<QStringList> readLines(const QString& path);

// The bytes of a text file: UTF-8 without byte-order mark, except for a text that itself begins with
// U+FEFF, which gets one so that the reader drops the mark and keeps the character.
QByteArray encodeTextFile(const QString& text);
// Writes encodeTextFile(text), atomically.
Status writeTextFile(const QString& path, const QString& text, const WriteOptions& opt = {});
// Every line followed by CR LF.
Status writeLines(const QString& path, const QStringList& lines, const WriteOptions& opt = {});

} // namespace zf
