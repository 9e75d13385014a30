/*
 * Turns calendar entries into a CSV file with 14 fixed columns. csvBytes takes each entry through
 * csvFields, which fills the columns by kind, then passes the cells through csvCell and quoted
 * before the text is encoded as UTF-8. Column positions are shared by csvHeader, csvFields and
 * columnForms, so a column added or moved in one has to change in all three.
 */
#include "exchange/csv.h"

#include "core/series.h"

#include <QRegularExpression>

#include <array>

namespace zf {

namespace {

QString kindWord(int typ) {
    switch (typ) {
    case kNormal: return QStringLiteral("Termin");
    case kJaehrlich: return QStringLiteral("Jährlicher Termin");
    case kMehrtaegig: return QStringLiteral("Mehrtägiger Termin");
    case kFeiertag: return QStringLiteral("Feiertag");
    case kSerie: return QStringLiteral("Serientermin");
    case kTagesfarbe: return QStringLiteral("Tagesfarbe");
    case kAufgabe: return QStringLiteral("Aufgabe");
    default: return {};
    }
}

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); }

// Masks to the low byte, so callers may pass a shifted colour without clearing the higher bits.
QString hexByte(int v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QChar(u'0')).toUpper(); }

// Quote characters inside the field are doubled before the outer pair is added, so a"b becomes
// "a""b". With no quote character set the field goes out unchanged.
QString quoted(const QString& field, const QString& quote) {
    if (quote.isEmpty()) return field;
    QString inner = field;
    inner.replace(quote, quote + quote);
    return quote + inner + quote;
}

// The form the program writes into each column. Empty for the free texts (description, category, link,
// rule text, list, identifier), which may hold anything a user or an imported file put there, and for the
// kind, whose words never need the guard.
const std::array<QRegularExpression, 14>& columnForms() {
    // Static, so that the lambda below can use it without a capture.
    static const QString date = QStringLiteral("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}");
    static const std::array<QRegularExpression, 14> forms = [] {
        std::array<QRegularExpression, 14> f;
        auto whole = [](const QString& pattern) {
            // Anchored so that the whole cell has to fit; a cell that merely begins with a date
            // does not count as one.
            return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        };
        f[1] = whole(date);
        f[2] = whole(date);
        f[3] = whole(QStringLiteral("[0-9]{2}:[0-9]{2}"));
        // One or more signed dates in a row. These cells begin with + or -, so without a form here
        // csvFormulaSafe would put an apostrophe in front of them.
        f[8] = whole(QStringLiteral("(?:[+-][0-9]{4}\\.[0-9]{2}\\.[0-9]{2})+"));
        f[9] = whole(QStringLiteral("TRUE|FALSE"));
        f[11] = whole(QStringLiteral("#[0-9A-F]{6}"));
        f[13] = whole(date + QStringLiteral(" [0-9]{2}:[0-9]{2}:[0-9]{2}"));
        return f;
    }();
    return forms;
}

} // namespace

QStringList csvHeader() {
    return {QStringLiteral("Typ"),
            QStringLiteral("Datum"),
            QStringLiteral("DatumEnde"),
            QStringLiteral("Uhrzeit"),
            QStringLiteral("Beschreibung"),
            QStringLiteral("Kategorie"),
            QStringLiteral("Link"),
            QStringLiteral("SerienterminRegel"),
            QStringLiteral("SerienterminAusnahmen"),
            QStringLiteral("Erledigt"),
            QStringLiteral("AufgabeListe"),
            QStringLiteral("Farbe"),
            QStringLiteral("UID"),
            QStringLiteral("Letzte Änderung am")};
}

QStringList csvFields(const TTermin& t, const KategorienListe& categories) {
    QStringList f(14);
    // Starts with 14 empty strings, so a column that does not apply to a kind stays empty and the
    // later ones keep their place.
    f[0] = kindWord(t.Typ);
    switch (t.Typ) {
    case kNormal:
    case kJaehrlich:
    case kMehrtaegig:
    case kFeiertag:
    case kTagesfarbe: f[1] = dateKey(t.DatumZeit); break;
    case kAufgabe:
        // A task's date is written only when checkable is set; otherwise the column stays empty.
        // Series fall to the default and carry their rule text instead of a date.
        if (t.checkable) f[1] = dateKey(t.DatumZeit);
        break;
    default: break;
    }
    if (t.Typ == kMehrtaegig || t.Typ == kTagesfarbe) f[2] = dateKey(t.DatumZeitEnde);
    if (t.Typ == kNormal && isTimed(t.DatumZeit)) {
        const TimeOfDay tod = decodeTime(t.DatumZeit);
        // The fraction may round up to the next midnight, which has no time of day.
        if (tod.hour > 0 || tod.minute > 0 || tod.second > 0 || tod.msec > 0)
            f[3] = two(tod.hour) + u':' + two(tod.minute);
    }
    f[4] = t.Text;
    if (t.k != 0) {
        const Kategorie* c = categoryOf(categories, t.k);
        // If no category is found the number itself is written, so the cell still shows that one
        // was set.
        f[5] = c ? c->name : QString::number(t.k);
    }
    f[6] = t.Links;
    if (t.Typ == kSerie) {
        f[7] = STregeltext(t);
        f[8] = t.STException;
    }
    if ((t.Typ == kNormal && t.checkable) || t.Typ == kAufgabe)
        f[9] = t.checked ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (t.Typ == kAufgabe) f[10] = t.Liste;
    // The lowest byte of the colour comes first: 0x8EC8F2 is written as #F2C88E. A value of 0
    // leaves the column empty.
    if ((t.Typ == kMehrtaegig || t.Typ == kTagesfarbe) && t.TFcolor != 0)
        f[11] = u'#' + hexByte(t.TFcolor) + hexByte(t.TFcolor >> 8) + hexByte(t.TFcolor >> 16);
    f[12] = t.TUID;
    const TimeOfDay ts = decodeTime(t.Timestamp);
    f[13] = dateKey(t.Timestamp) + u' ' + two(ts.hour) + u':' + two(ts.minute) + u':' + two(ts.second);
    return f;
}

// Spreadsheet programs may take a cell that starts with one of these characters as a formula; the
// apostrophe makes it text, so "-5 kg" becomes "'-5 kg".
QString csvFormulaSafe(const QString& cell) {
    if (cell.isEmpty()) return cell;
    const QChar c = cell.front();
    if (c == u'=' || c == u'+' || c == u'-' || c == u'@') return u'\'' + cell;
    return cell;
}

QString csvCell(int column, const QString& cell) {
    if (column >= 0 && column < static_cast<int>(columnForms().size())) {
        const QRegularExpression& form = columnForms()[static_cast<std::size_t>(column)];
        // An empty pattern means the column has no form, and it must be tested first because an
        // empty pattern matches any cell. In column 8 "-2024.05.01" stays as it is, while "-x"
        // gets the apostrophe.
        if (!form.pattern().isEmpty() && form.match(cell).hasMatch()) return cell;
    }
    return csvFormulaSafe(cell);
}

QByteArray csvBytes(const std::vector<TTermin>& entries, const CsvOptions& opt,
                    const KategorienListe& categories) {
    // Only the first character of the quote and separator settings is used; a longer setting is
    // cut.
    const QString quote = opt.quote.left(1);
    const QString sep = opt.separator.left(1);
    QString out;
    auto row = [&](const QStringList& fields, bool header) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0) out += sep;
            // The formula check must come before quoting: afterwards the cell would begin with the
            // quote character and the check would find nothing.
            const QString cell = header ? csvFormulaSafe(fields[i]) : csvCell(static_cast<int>(i), fields[i]);
            out += quoted(cell, quote);
        }
        out += QStringLiteral("\r\n");
    };
    if (opt.header) row(csvHeader(), true);
    for (const TTermin& t : entries) row(csvFields(t, categories), false);
    // The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding and show umlauts correctly.
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

Status writeCsv(const std::vector<TTermin>& entries, const QString& path, const CsvOptions& opt,
                const KategorienListe& categories, const WriteOptions& wopt) {
    // The whole content is built in memory first, and the writer's status is passed on unchanged.
    return writeFileAtomic(path, csvBytes(entries, opt, categories), wopt);
}

} // namespace zf
