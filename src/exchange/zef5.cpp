/*
 * Reads the line-based exchange format into new entries. readZef5 loads and decodes the file,
 * parseZef5 cuts each line at fixed columns, and an error from the parser is returned with the
 * path added.
 */
#include "exchange/zef5.h"

#include "exchange/exchangefile.h"
#include "storage/textfile.h"

#include <QFile>

namespace zf {

Result<std::vector<TTermin>> parseZef5(const QString& text, const Clock& clock, TUIDGenerator& ids) {
    std::vector<TTermin> out;
    const QStringList lines = splitLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        if (line.size() <= 14) continue;
        const QChar kind = line[0];
        if (kind != u'T' && kind != u'J') continue;
        // A yearly date has no year, so 2000 is added; as a leap year it also accepts "29.02.".
        const QString dateText = kind == u'T' ? line.mid(3, 10) : line.mid(3, 6) + QStringLiteral("2000");
        // In "T  24.12.2024 Text" the date fills indexes 3 to 12 and the text starts at 14.
        const auto date = parseDateKey(dateText);
        if (!date)
            return Error{QStringLiteral("Zeile %1 enthält kein gültiges Datum (%2): „%3“")
                             .arg(n + 1)
                             .arg(kind == u'T' ? QStringLiteral("TT.MM.JJJJ") : QStringLiteral("TT.MM."),
                                  line.left(40))};
        TTermin t = TTermin::Create(clock, ids);
        t.Typ = kind == u'T' ? kNormal : kJaehrlich;
        t.DatumZeit = toDouble(*date);
        t.Text = line.mid(14);
        out.push_back(std::move(t));
    }
    return out;
}

Result<std::vector<TTermin>> readZef5(const QString& path, const Clock& clock) {
    if (!QFile::exists(path)) return std::vector<TTermin>{};
    auto bytes = readExchangeFile(path);
    if (!bytes) return Error{bytes.error()};
    // This generator knows nothing of the calendar's identifiers; prepareForImport replaces those
    // already in use there.
    TUIDGenerator ids;
    auto entries = parseZef5(decodeText(*bytes), clock, ids);
    if (!entries) return damagedFileError(path, entries.error());
    return entries;
}

} // namespace zf
