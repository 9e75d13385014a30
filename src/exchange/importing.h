#pragma once
// Entries read from exchange files on their way into the entry list.
#include "core/kalender.h"
#include "core/result.h"
#include "core/termin.h"
#include "exchange/icalendar.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zf {

// Every entry gets revision 0, so that the next synchronisation sends it. An identifier that is empty,
// already in the list or taken earlier in the same import is replaced by a fresh one, so that the list and
// the server's merge never meet two entries with one identifier (importing one file twice gives new copies).
std::vector<TTermin> prepareForImport(std::vector<TTermin> entries, const TerminListe& existing,
                                      TUIDGenerator& ids);

// The kinds of file an import reads, by the suffix of the name (letter case does not count there; the name
// itself is used as given).
enum class ImportFileKind { Unknown, Zef6, Zef5, Ics };
ImportFileKind importFileKind(const QString& path);

// What an exchange file brings: new entries, and the meetings an iCalendar file calls off.
struct ImportRead {
    std::vector<TTermin> entries;
    std::vector<IcsCancellation> cancelled;
};

// The entries of a ".zef6", ".zef" or ".ics" file, in file order; a missing file gives none. A damaged file
// is an error naming it, and nothing of it is taken. `notes` receives what an iCalendar file did not carry as
// it is.
Result<ImportRead> readImport(const QString& path, const IcsOptions& ics, const Clock& clock,
                              QStringList* notes = nullptr);
// The entries of readImport alone.
Result<std::vector<TTermin>> readImportFile(const QString& path, const IcsOptions& ics, const Clock& clock,
                                            QStringList* notes = nullptr);

// An entry a cancellation removes: the whole entry, or one day of a series.
struct CancelTarget {
    int index = -1;            // position in the entry list
    std::optional<double> day; // the series leaves out this day
    bool andLater = false;     // and every later one: the series ends the day before
    friend bool operator==(const CancelTarget&, const CancelTarget&) = default;
};

struct CancelPlan {
    std::vector<CancelTarget> targets; // in entry-list order; a series' days in their order
    QStringList missing;               // a German sentence for every cancellation that finds nothing
};

// The entries not deleted that the cancellations name. A cancelled occurrence removes the entry that stands
// for it alone, or makes its day an exception of the series, or removes a single appointment of the event
// on that day; a day the series has no occurrence on is nothing to remove. Cancelled from its first day on,
// a series goes as a whole.
CancelPlan planCancellations(const Kalender& kal, const std::vector<IcsCancellation>& cancelled);

namespace transfer_text {
// "1 Termin wurde abgesagt und gelöscht." / "<n> Termine wurden abgesagt und gelöscht."
QString cancelledAndDeleted(int n);
} // namespace transfer_text

} // namespace zf
