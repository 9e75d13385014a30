#pragma once
// ".zef" files of the previous major version: one appointment or yearly date per line.
#include "core/datetime.h"
#include "core/result.h"
#include "core/termin.h"

#include <QString>
#include <vector>

namespace zf {

// Lines longer than 14 characters: "T" at position 1 and the date "dd.mm.yyyy" at 4 to 13, or "J" and
// "dd.mm." at 4 to 9; the text from position 15. Other lines are skipped. The entries are new (fresh
// identifier, time stamp now). A date that cannot be read is an error naming the line, and no entry of the
// file is taken.
Result<std::vector<TTermin>> parseZef5(const QString& text, const Clock& clock, TUIDGenerator& ids);
// Decoded by byte-order mark, else as UTF-8 when valid, else as Windows-1252. A missing file gives the
// empty list.
Result<std::vector<TTermin>> readZef5(const QString& path, const Clock& clock = systemClock());

} // namespace zf
