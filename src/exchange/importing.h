#pragma once
// Entries read from exchange files on their way into the entry list.
#include "core/kalender.h"
#include "core/termin.h"

#include <vector>

namespace zf {

// Every entry gets revision 0, so that the next synchronisation sends it. An identifier that is empty,
// already in the list or taken earlier in the same import is replaced by a fresh one, so that the list and
// the server's merge never meet two entries with one identifier (importing one file twice gives new copies).
std::vector<TTermin> prepareForImport(std::vector<TTermin> entries, const TerminListe& existing,
                                      TUIDGenerator& ids);

} // namespace zf
