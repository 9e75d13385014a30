#pragma once
// The lists of the import/export window without the window: the export list with its filters and clipboard
// text, the import list with the entries read from exchange files, and the import into the entry list.
#include "core/kalender.h"
#include "core/termin.h"
#include "session/filters.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zf {

namespace transfer_text {
inline const QString kCaption = QStringLiteral("Import / Export von einzelnen Terminen");
inline const QString kAskImport = QStringLiteral("Sollen die markierten Termine importiert werden?");
inline const QString kSaved =
    QStringLiteral("Die Termine wurden gespeichert und können nun weitergegeben werden.");
// "<n> Termine wurden importiert."
QString imported(int n);
} // namespace transfer_text

// One item of the export list. It names its entry by identifier, since positions shift when a merge or a
// deletion takes entries out of the list. The position where the entry stood when it was added only tells
// apart entries that share an identifier (stores written before imports gave fresh ones).
struct ExportItem {
    QString tuid;
    int position = -1;
    friend bool operator==(const ExportItem&, const ExportItem&) = default;
};

class ExportList {
public:
    // Appends the entry at this position of the entry list; a position outside the list adds nothing.
    void add(const Kalender& kal, int position);
    // Appends an entry of the entry list; one that is not in it adds nothing.
    void add(const Kalender& kal, const TTermin& t);

    int size() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    const std::vector<ExportItem>& items() const { return items_; }
    void clear() { items_.clear(); }
    // Removes the items of these rows; rows outside the list and repeats are ignored.
    void remove(const std::vector<int>& rows);

    // The entry of every row, nullptr where the identifier names no entry any more or the entry is deleted.
    std::vector<const TTermin*> resolve(const Kalender& kal) const;
    // Copies of the entries to write, in list order; rows that stand for no entry are skipped.
    std::vector<TTermin> entries(const Kalender& kal) const;
    // The one-line text of every row; empty for a row that stands for no entry.
    QStringList rowTexts(const Kalender& kal) const;
    // Every row's text followed by CR LF.
    QString clipboardText(const Kalender& kal) const;

private:
    std::vector<ExportItem> items_;
};

enum class ExportFilter {
    All,                  // "alle Termine exportieren"
    Yearly,               // "alle jährlichen Termine exportieren"
    Tasks,                // "alle Aufgaben exportieren"
    Series,               // "alle Serientermine exportieren"
    DayColours,           // "alle Tagesfarben exportieren"
    MultiDay,             // "alle mehrtägigen Termine exportieren"
    CurrentConfiguration, // "alle Terminarten der aktuellen Konfiguration exportieren"
};

// Appends every entry that is not deleted and matches, in entry-list order, whether or not it is listed
// already. Returns how many were added.
int appendByFilter(ExportList& list, const Kalender& kal, ExportFilter f, const FilterState& filter);

// "alle Termine des im Kalender markierten Bereichs exportieren": for every marked day, in row order, the
// day's entries that the current filters show and that are not listed yet. Returns how many were added.
int appendMarkedRange(ExportList& list, Kalender& kal, const std::vector<int>& days,
                      const FilterState& filter);

// The entries read from exchange files and not imported yet, in reading order; row i of the import list is
// entry i. They belong to no entry list.
class ImportList {
public:
    void append(std::vector<TTermin> entries);
    int size() const { return static_cast<int>(pool_.size()); }
    bool empty() const { return pool_.empty(); }
    const TTermin& at(int row) const { return pool_[static_cast<std::size_t>(row)]; }
    QStringList rowTexts() const;
    void clear() { pool_.clear(); }

private:
    std::vector<TTermin> pool_;
};

// Imports the entries of these rows of the import list (every row when none is given), in list order: each
// gets revision 0 and, where its identifier is in use, a fresh one, and is appended to the entry list.
// The import list is empty afterwards; rows that were not imported are dropped. Returns how many were
// imported.
int importEntries(ImportList& list, const std::vector<int>& rows, Kalender& kal);

// The first command-line word that names a ".zef6" file, whatever its letter case, as it was given: the
// file system tells letter cases apart. Empty when there is none.
QString importFileFromArguments(const QStringList& arguments);

} // namespace zf
