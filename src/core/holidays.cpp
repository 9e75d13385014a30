/*
 * Turns holiday tables into the text shown for a date. HolidayTable splits a file into rows of
 * cells, and rowDate works out a row's date for one year from its anchor, then its weekday rule,
 * then its day offset. HolidayCalendar holds a country table, an additional table and the
 * settings; feiertagText asks textsOfYear, which runs buildYear on a cache miss and keeps the
 * result. Cached texts depend on tables and settings, so replacing either must also empty the
 * cache.
 */
#include "core/holidays.h"

#include "core/datetime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zf {

OsterDatum Ostern(int year) {
    // For 2025, year % 19 is 11, so d = 83 % 30 = 23, e = 2541 % 7 = 0 and day = 51, which is 20
    // April.
    int d = (204 - 11 * (year % 19)) % 30;
    // Without this step d = 29 with e = 0 would give day 57, 26 April, one day past the latest
    // possible Easter.
    if (d == 28 || d == 29) d -= 1;
    const int e = (year + year / 4 + d - 13) % 7;
    const int day = 28 + d - e;
    if (day > 31) return {day - 31, 4};
    return {day, 3};
}

// ---------------------------------------------------------------------------------------------- HolidayTable

HolidayTable HolidayTable::parse(const QByteArray& bytes) {
    HolidayTable t;
    QStringList row;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        // Both bytes end a cell, and 0x01 also ends the row: "A\0B\1C\0D" gives the rows [A, B]
        // and [C], and the unterminated D is dropped.
        if (c != '\0' && c != '\1') continue;
        row.append(QString::fromUtf8(bytes.constData() + start, i - start));
        start = i + 1;
        if (c == '\1') {
            t.columns_ = std::max(t.columns_, static_cast<int>(row.size()));
            t.rows_.push_back(std::move(row));
            row = QStringList();
        }
    }
    // A truncated file: keep the complete cells of its last row, drop the cut-off cell.
    if (!row.isEmpty()) {
        t.columns_ = std::max(t.columns_, static_cast<int>(row.size()));
        t.rows_.push_back(std::move(row));
    }
    return t;
}

HolidayTable HolidayTable::loadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return parse(f.readAll());
}

// Runs up to the widest row, so a heading shorter than that yields empty names, and list positions
// stay equal to region numbers.
QStringList HolidayTable::regionNames() const {
    QStringList names;
    for (int c = kFirstRegionColumn; c < columns_; ++c) names.append(cell(0, c));
    return names;
}

// Excluding the heading makes this the last valid day row: callers loop from 1 up to and including
// it.
int HolidayTable::rowCount() const { return rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }

QString HolidayTable::cell(int row, int column) const {
    if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
    const QStringList& r = rows_[static_cast<std::size_t>(row)];
    // Rows keep their own length, so a short row answers with an empty cell even for a column
    // other rows have.
    return column < r.size() ? r[column] : QString();
}

QString HolidayTable::mark(int row, int region) const {
    // Checked before the column is computed: a region number near the end of int would overflow it.
    if (region < 0 || region >= columns_ - kFirstRegionColumn) return {};
    return cell(row, kFirstRegionColumn + region);
}

namespace {

// "d.m" or "dd.mm" of `year`; nullopt when it is no date of that year (29.02 outside leap years included).
std::optional<QDate> parseDayMonth(const QString& text, int year) {
    const qsizetype dot = text.indexOf(u'.');
    // One or two characters on each side of the first dot; this also keeps the sums below small. A
    // second dot fails the digit test.
    if (dot < 1 || dot > 2 || text.size() - dot - 1 < 1 || text.size() - dot - 1 > 2) return std::nullopt;
    int parts[2] = {0, 0};
    int k = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (i == dot) {
            k = 1;
            continue;
        }
        if (ch < u'0' || ch > u'9') return std::nullopt;
        parts[k] = parts[k] * 10 + (ch.unicode() - u'0');
    }
    const QDate d(year, parts[1], parts[0]);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Qt's day of week (1 Monday .. 7 Sunday) that a weekday rule aims at.
int ruleTarget(const QString& rule) {
    // The first abbreviation found wins, and a rule naming none of these days aims at Sunday.
    if (rule.contains(u"Sa")) return 6;
    if (rule.contains(u"Fr")) return 5;
    if (rule.contains(u"Th")) return 4;
    if (rule.contains(u"We")) return 3;
    if (rule.contains(u"Tu")) return 2;
    if (rule.contains(u"Mo")) return 1;
    return 7;
}

} // namespace

std::optional<QDate> HolidayTable::rowDate(int row, int year) const {
    if (row < 1 || static_cast<std::size_t>(row) >= rows_.size()) return std::nullopt;
    const QStringList& r = rows_[static_cast<std::size_t>(row)];
    if (r.size() < 4) return std::nullopt; // a truncated row has no rule cells
    const QString anchor = r[1].trimmed();
    if (anchor.isEmpty()) return std::nullopt;

    QDate d;
    if (anchor == u"Easter") {
        const OsterDatum o = Ostern(year);
        d = QDate(year, o.month, o.day);
    } else {
        const std::optional<QDate> a = parseDayMonth(anchor, year);
        if (!a) return std::nullopt;
        d = *a;
    }
    if (!d.isValid()) return std::nullopt;

    const QString rule = r[2].trimmed();
    if (rule != u"0") {
        const int target = ruleTarget(rule);
        const int step = rule.contains(u'-') ? -1 : 1;
        // From a Wednesday (3) to Monday (1): forward (-2 + 7) % 7 = 5 days, backward (2 + 7) % 7
        // = 2 days. Adding 7 keeps the remainder from going negative.
        const int delta = ((target - d.dayOfWeek()) * step + 7) % 7; // days to walk, 0 when already there
        d = d.addDays(step * delta);
    }

    const QString offset = r[3].trimmed();
    if (offset != u"0") {
        bool ok = false;
        // The offset counts from the date the weekday rule reached, not from the anchor, and may
        // be negative. An empty cell fails here too, so "0" has to be written out.
        const int days = offset.toInt(&ok);
        if (!ok) return std::nullopt;
        d = d.addDays(days);
    }
    return d;
}

// ----------------------------------------------------------------------------------------------
// HolidayCalendar

void HolidayCalendar::load(const QString& dataDir, const HolidaySettings& s) {
    const QDir dir(dataDir);
    HolidayTable country;
    if (!s.countryFile.isEmpty()) country = HolidayTable::loadFile(dir.filePath(s.countryFile));
    // The additional table is read even when no country is chosen.
    setTables(std::move(country), HolidayTable::loadFile(dir.filePath(QStringLiteral("additional.hol"))), s);
}

void HolidayCalendar::setTables(HolidayTable country, HolidayTable additional, const HolidaySettings& s) {
    country_ = std::move(country);
    additional_ = std::move(additional);
    settings_ = s;
    // The texts were built from the old tables and settings.
    cache_.clear();
}

void HolidayCalendar::setRegion(int region) {
    settings_.region = region;
    cache_.clear();
}

QString HolidayCalendar::feiertagText(int wholeDay) const {
    const qint64 jd = kEpochJulianDay + wholeDay;
    const QDate date = QDate::fromJulianDay(jd);
    if (!date.isValid()) return {};
    // value() copies the text out at once, so the reference into the cache is not held across a
    // later insert or clear.
    return textsOfYear(date.year()).value(jd);
}

QString HolidayCalendar::feiertagText(const QDate& date) const {
    if (!date.isValid()) return {};
    return textsOfYear(date.year()).value(date.toJulianDay());
}

const HolidayCalendar::YearTexts& HolidayCalendar::textsOfYear(int year) const {
    auto it = cache_.constFind(year);
    if (it != cache_.constEnd()) return *it;
    // Clearing before the insert keeps the returned reference valid until the next call that
    // changes the cache.
    if (cache_.size() > 200) cache_.clear(); // scrolling through centuries must not grow without bound
    return *cache_.insert(year, buildYear(year));
}

HolidayCalendar::YearTexts HolidayCalendar::buildYear(int year) const {
    YearTexts texts;
    // Appending lets several holidays share a day; the order of the blocks below is the order of
    // the pieces in the text.
    const auto add = [&](const QDate& d, const QString& piece) { texts[d.toJulianDay()] += piece; };

    const int region = settings_.region;
    const bool withCountry = region >= 0 && country_.columnCount() > HolidayTable::kFirstRegionColumn;
    if (withCountry) {
        for (int r = 1; r <= country_.rowCount(); ++r) {
            const QString m = country_.mark(r, region);
            // Other marks, including the empty one for a region beyond the table, leave the row
            // out. "#" and "*" stay in front of the name, "1" does not.
            if (m != u"#" && m != u"*" && m != u"1") continue;
            const std::optional<QDate> d = country_.rowDate(r, year);
            // A rule or offset can carry the date over a year's end: 31.12 with offset 1 lands in
            // the next year and is skipped here.
            if (!d || d->year() != year) continue;
            const QString name = country_.rowName(r);
            add(*d, m == u"1" ? name + u' ' : m + name + u' ');
        }
    }

    const QString& on = settings_.additional;
    for (int r = 1; r <= additional_.rowCount(); ++r) {
        // Character 0 belongs to row 1, because row 0 is the heading.
        if (r - 1 >= on.size() || on[r - 1] != u'1') continue;
        const std::optional<QDate> d = additional_.rowDate(r, year);
        if (!d || d->year() != year) continue;
        add(*d, additional_.rowName(r) + u' ');
    }

    const QString& sp = settings_.special;
    // Positions count from 1, and a string that is too short reads as switched off.
    const auto special = [&](int pos) { return pos - 1 < sp.size() && sp[pos - 1] == u'1'; };
    const auto in = [year](std::initializer_list<int> years) {
        for (int y : years)
            if (y == year) return true;
        return false;
    };
    // The season dates come from fixed lists of years; a year not listed gets the second day of
    // its pair.
    if (special(1)) add(QDate(year, 3, in({2003, 2007, 2011}) ? 21 : 20), QStringLiteral("Frühlingsanfang"));
    if (special(2)) add(QDate(year, 6, year == 2020 ? 20 : 21), QStringLiteral("Sommeranfang"));
    if (special(3))
        add(QDate(year, 9, in({2004, 2008, 2009, 2012, 2013, 2016, 2017, 2020}) ? 22 : 23),
            QStringLiteral("Herbstanfang"));
    if (special(4))
        add(QDate(year, 12, in({2004, 2005, 2008, 2009, 2012, 2013, 2016, 2017, 2018, 2020}) ? 21 : 22),
            QStringLiteral("Winteranfang"));
    return texts;
}

QStringList HolidayCalendar::countryNames(const QString& dataDir) {
    QStringList names;
    const QFileInfoList files =
        QDir(dataDir).entryInfoList({QStringLiteral("*.hol")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& fi : files) {
        // Strips only the last suffix, so a name with further dots keeps them.
        const QString base = fi.completeBaseName();
        if (base.compare(u"additional", Qt::CaseInsensitive) != 0) names.append(base);
    }
    return names;
}

} // namespace zf
