#include "exchange/importing.h"

#include "exchange/zef5.h"
#include "exchange/zef6.h"

#include "core/datetime.h"
#include "core/series.h"

#include <QFileInfo>
#include <QSet>

#include <map>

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

ImportFileKind importFileKind(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QStringLiteral("zef6")) return ImportFileKind::Zef6;
    if (suffix == QStringLiteral("zef")) return ImportFileKind::Zef5;
    if (suffix == QStringLiteral("ics")) return ImportFileKind::Ics;
    return ImportFileKind::Unknown;
}

Result<ImportRead> readImport(const QString& path, const IcsOptions& ics, const Clock& clock,
                              QStringList* notes) {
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

CancelPlan planCancellations(const Kalender& kal, const std::vector<IcsCancellation>& cancelled) {
    CancelPlan plan;
    std::map<int, std::optional<double>> found;
    for (const IcsCancellation& c : cancelled) {
        const QSet<QString> ids(c.identifiers.begin(), c.identifiers.end());
        bool any = false;
        for (int i = 0; i < kal.count(); ++i) {
            const TTermin& t = kal.at(i);
            if (t.isDeleted()) continue;
            std::optional<std::optional<double>> target;
            if (ids.contains(t.TUID)) {
                target.emplace();
            } else if (c.occurrence && !c.series.isEmpty() && t.TUID == c.series) {
                const int d = wholeDay(*c.occurrence);
                if (t.Typ == kSerie) {
                    if (occursOn(t, d)) target.emplace(d);
                } else if (wholeDay(t.DatumZeit) == d) {
                    target.emplace();
                }
            }
            if (!target) continue;
            any = true;
            auto [it, fresh] = found.emplace(i, *target);
            // The whole entry goes when one cancellation asks for that and another for one of its days.
            if (!fresh && !target->has_value()) it->second.reset();
        }
        if (any) continue;
        const QString text =
            c.text.isEmpty() ? QStringLiteral("ohne Titel") : QStringLiteral("„%1“").arg(c.text);
        plan.missing << (c.occurrence
                             ? QStringLiteral("Der abgesagte Termin %1 am %2 ist nicht im Kalender; es "
                                              "wurde nichts geändert.")
                                   .arg(text, dateKey(*c.occurrence))
                             : QStringLiteral("Der abgesagte Termin %1 ist nicht im Kalender; es wurde "
                                              "nichts geändert.")
                                   .arg(text));
    }
    for (const auto& [index, day] : found) plan.targets.push_back({index, day});
    return plan;
}

QString transfer_text::cancelledAndDeleted(int n) {
    return n == 1 ? QStringLiteral("1 Termin wurde abgesagt und gelöscht.")
                  : QStringLiteral("%1 Termine wurden abgesagt und gelöscht.").arg(n);
}

} // namespace zf
