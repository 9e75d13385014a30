/*
 * Reads an exchange file into new entries plus the meetings it calls off, and works out what those
 * cancellations would remove. The suffix alone picks the reader, and the result of each reader is
 * brought into one ImportRead. The two halves then go separate ways: prepareForImport makes new
 * entries fit to be added, while planCancellations matches cancellations against the calendar.
 * Nothing here changes the entry list. A plan names entries by position, so it holds only as long
 * as the list keeps its order and length.
 */
#include "exchange/importing.h"

#include "exchange/zef5.h"
#include "exchange/zef6.h"

#include "core/datetime.h"
#include "core/series.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>

namespace zf {

std::vector<TTermin> prepareForImport(std::vector<TTermin> entries, const TerminListe& existing,
                                      TUIDGenerator& ids) {
    // The set starts with the identifiers of the whole list, deleted entries included, and grows
    // with each entry handled. Of two imported entries sharing an unused identifier, the first
    // therefore keeps it and the second gets a new one. The loop tests the generated identifier
    // too, so one that happens to be taken is drawn again.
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

ImportFileKind importFileKind(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("zef6")) return ImportFileKind::Zef6;
    if (suffix == QStringLiteral("zef")) return ImportFileKind::Zef5;
    if (suffix == QStringLiteral("ics")) return ImportFileKind::Ics;
    return ImportFileKind::Unknown;
}

Result<ImportRead> readImport(const QString& path, const IcsOptions& ics, const Clock& clock,
                              QStringList* notes) {
    // The ZEF readers know no cancellations, so their entries are wrapped with an empty cancelled
    // list and their errors are passed on unchanged.
    auto entriesOnly = [](Result<std::vector<TTermin>> r) -> Result<ImportRead> {
        if (!r) return Error{r.error()};
        return ImportRead{std::move(*r), {}};
    };
    switch (importFileKind(path)) {
    case ImportFileKind::Zef6: return entriesOnly(readZef6(path));
    case ImportFileKind::Zef5: return entriesOnly(readZef5(path, clock));
    case ImportFileKind::Ics: {
        auto content = readIcsContent(path, ics, clock, notes);
        if (!content) return Error{content.error()};
        return ImportRead{std::move(content->entries), std::move(content->cancelled)};
    }
    case ImportFileKind::Unknown: break;
    }
    return Error{QStringLiteral("Die Datei „%1“ ist keine .zef6-, .zef- oder .ics-Datei.").arg(path)};
}

Result<std::vector<TTermin>> readImportFile(const QString& path, const IcsOptions& ics, const Clock& clock,
                                            QStringList* notes) {
    auto read = readImport(path, ics, clock, notes);
    if (!read) return Error{read.error()};
    return std::move(read->entries);
}

namespace {

// What a cancellation removes of this entry, if anything.
std::optional<CancelTarget> targetOf(const IcsCancellation& c, const QSet<QString>& ids, const TTermin& t,
                                     int index) {
    // An identifier match takes the whole entry, whatever its type and whether or not the
    // cancellation names an occurrence. The rules below apply only to entries found through the
    // series identifier.
    if (ids.contains(t.TUID)) return CancelTarget{index, std::nullopt, false};
    if (!c.occurrence || c.series.isEmpty() || t.TUID != c.series) return std::nullopt;
    const int d = wholeDay(*c.occurrence);
    // An entry that carries the series identifier but is not a series has one day to lose: it goes
    // as a whole if it starts on the cancelled day, else it stays.
    if (t.Typ != kSerie) {
        if (wholeDay(t.DatumZeit) == d) return CancelTarget{index, std::nullopt, false};
        return std::nullopt;
    }
    if (!c.andLater) {
        if (occursOn(t, d)) return CancelTarget{index, d, false};
        return std::nullopt;
    }
    // For a series running from day 10 to day 20, a cancellation from day 10 on takes the whole
    // entry, one from day 15 on ends the series before day 15, and one from day 25 on finds
    // nothing. Without checkable the end date is not consulted, and any day after the first ends
    // the series.
    if (d <= wholeDay(t.DatumZeit)) return CancelTarget{index, std::nullopt, false};
    if (!t.checkable || d <= wholeDay(t.DatumZeitEnde)) return CancelTarget{index, d, true};
    return std::nullopt;
}

} // namespace

CancelPlan planCancellations(const Kalender& kal, const std::vector<IcsCancellation>& cancelled) {
    CancelPlan plan;
    // Keyed by position and ordered, so the targets come out in entry-list order although the
    // cancellations may arrive in any order.
    std::map<int, std::vector<CancelTarget>> found;
    for (const IcsCancellation& c : cancelled) {
        const QSet<QString> ids(c.identifiers.begin(), c.identifiers.end());
        // One cancellation may hit several entries, so the search goes on after a match. The
        // sentence for the missing list is built only if the whole calendar gave none.
        bool any = false;
        for (int i = 0; i < kal.count(); ++i) {
            if (kal.at(i).isDeleted()) continue;
            const std::optional<CancelTarget> target = targetOf(c, ids, kal.at(i), i);
            if (!target) continue;
            any = true;
            found[i].push_back(*target);
        }
        if (any) continue;
        const QString text =
            c.text.isEmpty() ? QStringLiteral("ohne Titel") : QStringLiteral("„%1“").arg(c.text);
        if (!c.occurrence) {
            plan.missing << QStringLiteral("Der abgesagte Termin %1 ist nicht im Kalender; es wurde nichts "
                                           "geändert.")
                                .arg(text);
            continue;
        }
        plan.missing << QStringLiteral("Der abgesagte Termin %1 %2 %3 ist nicht im Kalender; es wurde nichts "
                                       "geändert.")
                            .arg(text, c.andLater ? QStringLiteral("ab dem") : QStringLiteral("am"),
                                 dateKey(*c.occurrence));
    }
    // Of several cancellations of one entry: the whole entry, or the earliest end of the series and the
    // single days before it, each once.
    for (auto& [index, targets] : found) {
        // A target without a day stands for the whole entry and makes its other targets pointless.
        // Past this check every target has a day, which the dereferences below rely on.
        const auto whole =
            std::find_if(targets.begin(), targets.end(), [](const CancelTarget& t) { return !t.day; });
        if (whole != targets.end()) {
            plan.targets.push_back(*whole);
            continue;
        }
        // With single days 3, 5 and 8 and ends at 7 and 5, the end becomes 5. Only day 3 stays as
        // a single day, since days 5 and 8 already fall to the end. The result is day 3 followed
        // by the end at 5.
        std::optional<double> end;
        for (const CancelTarget& t : targets)
            if (t.andLater && (!end || *t.day < *end)) end = t.day;
        std::set<double> days;
        for (const CancelTarget& t : targets)
            if (!t.andLater && (!end || *t.day < *end)) days.insert(*t.day);
        for (double d : days) plan.targets.push_back({index, d, false});
        if (end) plan.targets.push_back({index, end, true});
    }
    return plan;
}

QString transfer_text::cancelledAndDeleted(int n) {
    return n == 1 ? QStringLiteral("1 Termin wurde abgesagt und gelöscht.")
                  : QStringLiteral("%1 Termine wurden abgesagt und gelöscht.").arg(n);
}

} // namespace zf
