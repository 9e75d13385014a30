#pragma once
// What every reader of exchange files shares: the size cap and reading a whole file.
#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace zf {

// Exchange files carry single entries; a whole calendar of ordinary entries takes a few megabytes. The cap
// keeps a stray or hostile file from exhausting memory.
inline constexpr qint64 kExchangeMaxBytes = qint64(64) * 1024 * 1024;

// The file's bytes, refused above kExchangeMaxBytes; `padding` spare bytes are reserved behind them. The
// messages are German and name the file.
Result<QByteArray> readExchangeFile(const QString& path, qint64 padding = 0);

// "Die Datei „NAME“ kann nicht gelesen werden. WHY"
Error damagedFileError(const QString& path, const QString& why);

} // namespace zf
