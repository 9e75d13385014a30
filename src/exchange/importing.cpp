#include "exchange/importing.h"

#include <QSet>

namespace zf {

std::vector<TTermin> prepareForImport(std::vector<TTermin> entries, const TerminListe& existing,
                                      TUIDGenerator& ids) {
    QSet<QString> used;
    used.reserve(static_cast<qsizetype>(existing.size() + entries.size()));
    for (const auto& t : existing) used.insert(t->TUID);
    for (TTermin& t : entries) {
        t.Rev = 0;
        while (t.TUID.isEmpty() || used.contains(t.TUID)) t.TUID = ids.next();
        used.insert(t.TUID);
    }
    return entries;
}

} // namespace zf
