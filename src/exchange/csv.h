#pragma once
// The CSV export: one row of fourteen fields per entry, for spreadsheets.
#include "core/result.h"
#include "core/termin.h"
#include "storage/atomicfile.h"
#include "storage/categories.h"
#include "storage/settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace zf {

struct CsvOptions {
    QString quote = QStringLiteral("\"");    // its first character encloses every field; empty: none
    QString separator = QStringLiteral(";"); // its first character separates the fields; empty: none
    bool header = true;
    // Begrenzung_Text, Trennung_Text and HeaderinFirstLine_Checked.
    static CsvOptions from(const Form5Settings& s) {
        return {s.Begrenzung_Text, s.Trennung_Text, s.HeaderinFirstLine_Checked};
    }
};

// The header texts of the fourteen columns.
QStringList csvHeader();
// The fourteen fields of one entry, before quoting and before the formula guard.
QStringList csvFields(const TTermin& t, const KategorienListe& categories);
// A cell a spreadsheet would run as a formula ("=", "+", "-" or "@" first) gets a leading apostrophe.
QString csvFormulaSafe(const QString& cell);
// The cell of column `column` (0 to 13) as it is written: a cell in its column's own form (a date, a time,
// the series exceptions "+yyyy.mm.dd" and "-yyyy.mm.dd", ...) stays as it is, so that readers get it as
// the program wrote it; any other cell, and every free text, goes through csvFormulaSafe.
QString csvCell(int column, const QString& cell);

// UTF-8 with byte-order mark, CR LF after every line, the header first when asked for.
QByteArray csvBytes(const std::vector<TTermin>& entries, const CsvOptions& opt,
                    const KategorienListe& categories);
Status writeCsv(const std::vector<TTermin>& entries, const QString& path, const CsvOptions& opt,
                const KategorienListe& categories, const WriteOptions& wopt = exportWriteOptions());

} // namespace zf
