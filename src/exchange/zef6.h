#pragma once
// ZEF6 files: the program's own exchange file, a JSON array of entries in the store's form.
#include "core/result.h"
#include "core/termin.h"
#include "storage/atomicfile.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace zf {

// Byte-order mark, "[", the entries' objects separated by ",", "]", CR LF.
QByteArray zef6Bytes(const std::vector<TTermin>& entries);
// Writes atomically; an empty list writes no file and succeeds.
Status writeZef6(const std::vector<TTermin>& entries, const QString& path,
                 const WriteOptions& opt = exportWriteOptions());

// The entries of a ZEF6 text, in file order. Fewer than 3 characters (a byte-order mark and a line end) is
// the empty list. A text that is not one JSON array of objects, nested too deep or too large, is an error,
// and nothing of it is taken.
Result<std::vector<TTermin>> parseZef6(const QByteArray& bytes);
// A missing file gives the empty list; errors name the file.
Result<std::vector<TTermin>> readZef6(const QString& path);

} // namespace zf
