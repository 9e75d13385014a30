#pragma once
// Public holidays, named days and season starts: the holiday text of a date.
#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zf {

struct OsterDatum {
    int day;
    int month;
};
// Easter Sunday by the integer rule; Gregorian for 1900-2099, applied unchanged to every year.
OsterDatum Ostern(int year);

struct HolidaySettings {
    QString countryFile;                          // base name + ".hol", empty: none
    int region = -1;                              // -1 none, 0 = column 5
    QString additional;                           // "0"/"1" per row of additional.hol, missing chars = "0"
    QString special = QStringLiteral("00000000"); // 1..4 seasons here; 5..8 moon marks (used elsewhere)
};

// One holiday file: rows of cells, row 0 the heading, columns 5.. the regions.
class HolidayTable {
public:
    static constexpr int kFirstRegionColumn = 5;

    // Cells end with 0x00, the last cell of a row with 0x01; UTF-8. An unterminated tail keeps its complete
    // cells.
    static HolidayTable parse(const QByteArray& bytes);
    // A missing or unreadable file gives an empty table.
    static HolidayTable loadFile(const QString& path);

    bool isEmpty() const { return rows_.empty(); }
    // Widest row, heading included.
    int columnCount() const { return columns_; }
    QStringList regionNames() const; // heading cells of columns 5..
    int rowCount() const;            // day rows, heading excluded
    // Cell text; empty when the row or cell does not exist. Row 0 is the heading.
    QString cell(int row, int column) const;
    QString rowName(int dayRow) const { return cell(dayRow, 0); }
    // The row's cell in the region column (region 0 = column 5).
    QString mark(int row, int region) const;

    // Date of day row `row` (1-based, heading = 0) in `year`; nullopt when the row is inactive (empty anchor)
    // or cannot be interpreted (bad dd.mm, no such day in that year, bad offset, missing cells).
    std::optional<QDate> rowDate(int row, int year) const;

private:
    std::vector<QStringList> rows_;
    int columns_ = 0;
};

class HolidayCalendar {
public:
    // Reads <dataDir>/<countryFile> and <dataDir>/additional.hol; both are replaced, missing ones are empty.
    void load(const QString& dataDir, const HolidaySettings& s);
    // Uses tables already read, for callers that have them at hand.
    void setTables(HolidayTable country, HolidayTable additional, const HolidaySettings& s);
    void setRegion(int region);
    const HolidaySettings& settings() const { return settings_; }
    const HolidayTable& country() const { return country_; }
    const HolidayTable& additional() const { return additional_; }

    // Country part, additional part, then season part, for the date `wholeDay` (days since 30.12.1899).
    QString feiertagText(int wholeDay) const;
    QString feiertagText(const QDate& date) const;

    // The country choice: base names of the "*.hol" files of a folder, except "additional", sorted.
    static QStringList countryNames(const QString& dataDir);

private:
    using YearTexts = QHash<qint64, QString>; // Julian day -> text
    const YearTexts& textsOfYear(int year) const;
    YearTexts buildYear(int year) const;

    HolidaySettings settings_;
    HolidayTable country_;
    HolidayTable additional_;
    // Each built day asks for its text; a year is computed once and then looked up.
    mutable QHash<int, YearTexts> cache_;
};

} // namespace zf
