#pragma once
// Entries read from exchange files on their way into the entry list.
#include "core/kalender.h"
#include "core/result.h"
#include "core/termin.h"
#include "exchange/icalendar.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zf {

// Every entry gets revision 0, so that the next synchronisation sends it. An identifier that is empty,
// already in the list or taken earlier in the same import is replaced by a fresh one, so that the list and
// the server's merge never meet two entries with one identifier (importing one file twice gives new copies).
std::vector<TTermin> prepareForImport(std::vector<TTermin> entries, const TerminListe& existing,
                                      TUIDGenerator& ids);

// The kinds of file an import reads, by the suffix of the name (letter case does not count there; the name
// itself is used as given).
enum class ImportFileKind { Unknown, Zef6, Zef5, Ics };
ImportFileKind importFileKind(const QString& path);

// The entries of a ".zef6", ".zef" or ".ics" file, in file order; a missing file gives none. A damaged file
// is an error naming it, and nothing of it is taken. `notes` receives what an iCalendar file did not carry as
// it is.
Result<std::vector<TTermin>> readImportFile(const QString& path, const IcsOptions& ics, const Clock& clock,
                                            QStringList* notes = nullptr);

} // namespace zf
