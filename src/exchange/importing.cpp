/*
 * Turns an exchange file into entries the calendar can take, in two separate steps. readImportFile
 * picks a reader by the kind importFileKind derives from the suffix and hands on that reader's
 * entries or error unchanged. prepareForImport later settles revisions and identifiers against the
 * entries already present; it only reads the existing list, so appending is left to its caller.
 */
#include "exchange/importing.h"

#include "exchange/zef5.h"
#include "exchange/zef6.h"

#include <QFileInfo>
#include <QSet>

namespace zf {

std::vector<TTermin> prepareForImport(std::vector<TTermin> entries, const TerminListe& existing,
                                      TUIDGenerator& ids) {
    // Grows with the loop: of two incoming entries "A" the first keeps its identifier and the
    // second gets a fresh one, which is itself tested again before it is accepted.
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

Result<std::vector<TTermin>> readImportFile(const QString& path, const IcsOptions& ics, const Clock& clock,
                                            QStringList* notes) {
    switch (importFileKind(path)) {
    case ImportFileKind::Zef6: return readZef6(path);
    case ImportFileKind::Zef5: return readZef5(path, clock);
    case ImportFileKind::Ics: return readIcs(path, ics, clock, notes);
    case ImportFileKind::Unknown: break;
    }
    return Error{QStringLiteral("Die Datei „%1“ ist keine .zef6-, .zef- oder .ics-Datei.").arg(path)};
}

} // namespace zf
