/*
 * Bulk deletion runs in two stages: planDeleteOldEntries only collects positions in the entry
 * list, and deleteEntries later acts on such positions. A plan holds positions and not entries, so
 * the list has to keep its order and length between the two calls. The same forSync value belongs
 * in both, because it decides which entries are candidates and whether they are marked or removed.
 */
#include "editing/maintenance.h"

#include "core/datetime.h"

#include <algorithm>

namespace zf {

QString OldEntriesPlan::noneMessage() const {
    return QStringLiteral("Es wurden keine passenden Termine vor dem %1 gefunden.").arg(dateKey(cut));
}

QString OldEntriesPlan::question() const {
    return QStringLiteral("Es wurden %1 passende Termine vor dem %2 gefunden.\r\nWollen Sie diese Termine "
                          "wirklich löschen?")
        .arg(count())
        .arg(dateKey(cut));
}

OldEntriesPlan planDeleteOldEntries(const Kalender& kal, double now, int months, bool forSync) {
    OldEntriesPlan plan;
    // A month counts as 30 days and the time of day of now is kept: 3 months put the cut exactly
    // 90 days back, not on the same day of an earlier month.
    plan.cut = now - static_cast<double>(months) * 30.0;
    for (int i = 0; i < kal.count(); ++i) {
        const TTermin& t = kal.at(i);
        if (forSync && t.isDeleted()) continue;
        bool old = false;
        switch (t.Typ) {
        case kNormal:
        case kFeiertag: old = t.DatumZeit < plan.cut; break;
        // Judged by the end, so a span that began before the cut but runs past it stays.
        case kMehrtaegig:
        case kTagesfarbe: old = t.DatumZeitEnde < plan.cut; break;
        case kSerie: old = t.checkable && t.DatumZeitEnde < plan.cut; break;
        case kAufgabe: old = t.checkable && t.DatumZeit < plan.cut; break;
        default: break; // yearly dates stay
        }
        if (old) plan.indexes.push_back(i);
    }
    return plan;
}

QString deleteAllQuestion(int count) {
    return QStringLiteral(
               "Derzeit sind %1 Termine und Aufgaben gespeichert.\r\nWollen Sie diese Termine und Aufgaben "
               "wirklich ALLE löschen?")
        .arg(count);
}

QString entriesDeletedMessage() {
    return QStringLiteral("OK - die Termine wurden gelöscht. Zeitfalter wird jetzt beendet.");
}

void deleteEntries(Kalender& kal, const std::vector<int>& indexes, bool forSync) {
    if (indexes.empty()) return;
    if (forSync) {
        for (int i : indexes) {
            TTermin& t = kal.at(i);
            t.changed(kal.clock());
            t.del = 1;
        }
    } else {
        // The positions become flags while kal still holds its entries, because the size and the
        // range check both read kal.count(). With five entries and indexes 1 and 3, entries 0, 2
        // and 4 are kept in their order; a repeated index only sets its flag again.
        std::vector<bool> drop(static_cast<std::size_t>(kal.count()), false);
        for (int i : indexes)
            if (i >= 0 && i < kal.count()) drop[static_cast<std::size_t>(i)] = true;
        TerminListe all = kal.releaseAll();
        TerminListe kept;
        kept.reserve(all.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!drop[i]) kept.push_back(std::move(all[i]));
        kal.replaceAll(std::move(kept));
    }
    kal.refill();
}

void deleteAllEntries(Kalender& kal, bool forSync) {
    std::vector<int> all;
    // Entries already marked are skipped under forSync, so they are not stamped as changed a
    // second time.
    for (int i = 0; i < kal.count(); ++i)
        if (!forSync || !kal.at(i).isDeleted()) all.push_back(i);
    deleteEntries(kal, all, forSync);
}

} // namespace zf
