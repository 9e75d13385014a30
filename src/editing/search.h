#pragma once
// Finding days by a word: the matching rule, the search over entries and day notes as a job that runs in
// steps (so a window can show progress and stop it), the count text and the clipboard text of result days.
// Qt Core only: the command-line tool searches with the same code as the window.
#include "core/kalender.h"
#include "session/filters.h"
#include "storage/settings.h"
#include "storage/store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zf {

namespace search_text {
inline const QString kCaption = QStringLiteral("Suchen...");
inline const QString kSuchenNach = QStringLiteral("Suchen nach...");
inline const QString kSuchenIn = QStringLiteral("Suchen in");
inline const QString kTermine = QStringLiteral("&Termine");
inline const QString kMehrtaegige = QStringLiteral("&Mehrtägige Termine");
inline const QString kJaehrliche = QStringLiteral("&Jährliche Termine");
inline const QString kSerientermine = QStringLiteral("&Serientermine");
inline const QString kFeiertage = QStringLiteral("&Feiertage");
inline const QString kTagesnotizen = QStringLiteral("Tages&notizen");
inline const QString kUppercase = QStringLiteral("&Groß/Kleinschreibung beachten");
inline const QString kOk = QStringLiteral("OK");
inline const QString kAbbrechen = QStringLiteral("Abbrechen");
inline const QString kErgebnisse = QStringLiteral("Ergebnisse:");
inline const QString kKeine = QStringLiteral("keine");
inline const QString kHidden = QStringLiteral(" (manche Terminarten / -kategorien ausgeblendet)");
inline const QString kMoreHidden = QStringLiteral(" (manche Terminarten / -kategorien sind ausgeblendet!)");
inline const QString kCopyMenu = QStringLiteral("Markierte Tage in die Zwischenablage");
inline const QString kSearchButton = QStringLiteral(" Suchen");
inline const QString kSearchButtonHint =
    QStringLiteral("Sucht nach eingetragenen Terminen [Strg+F].  Weitersuchen mit [F3]");
// Our own: a search that takes long shows how far it got, and can be stopped.
inline const QString kRunning = QStringLiteral("Suche läuft... %1 %");
inline const QString kStop = QStringLiteral("Stopp");
inline const QString kStopped = QStringLiteral(" (abgebrochen)");
} // namespace search_text

// The window's "Suchen in" boxes and the letter-case box.
struct SearchOptions {
    bool appointments = true; // kind 0
    bool multiDay = true;     // kind 2
    bool yearly = true;       // kind 1
    bool series = true;       // kind 4
    bool holidays = true;     // kind 3
    bool notes = true;
    bool matchCase = false;

    static SearchOptions from(const Form12Settings& s);
    void store(Form12Settings& s) const;
    // Whether an entry of this kind is searched at all: deleted entries and tasks without due date never are,
    // day colours and due tasks always.
    bool searches(const TTermin& t) const;
};

// Letter case ignored: every character by its simple case folding, so a to z, ä, ö, ü and the other letters
// match their capitals while "ß" stays one character and never matches "SS".
QString foldCase(QStringView s);

// The search text, prepared once; matches() compares a text by the rule.
class TextMatcher {
public:
    TextMatcher(const QString& text, bool matchCase);
    bool isEmpty() const { return needle_.isEmpty(); }
    bool matches(QStringView text) const;
    // A text as the store holds it (hexadecimal digits, low byte first), matched without keeping a copy.
    bool matchesStored(const JsonScalar& stored) const;

private:
    QString needle_;
    bool matchCase_;
    mutable QString scratch_; // the folded text, reused
    mutable QString decoded_; // a stored text, reused
};

// One result day.
struct SearchHit {
    int day = 0;
    // The first matching entry in entry-list order: its position and identifier; -1 and empty when the day
    // was found through its note only. A feed's entry counts by its feed key (Kalender::feedKeyOf), after
    // the list's own.
    int foundEntry = -1;
    QString foundTuid;
    std::vector<int> entries; // every matching entry placed on this day, in entry-list order, then feeds
    QStringList noteLines;    // the lines of the day's note that match
};

// A day-note file of the data directory.
struct NoteFile {
    int day = 0;
    QString path;
};
// The files whose name has 14 characters and reads as a date (year 1-4, month 6-7, day 9-10); others are
// skipped.
std::vector<NoteFile> noteFiles(const QString& dataDir);
// The date of a note-file name; none when it is not one.
std::optional<int> noteFileDay(const QString& fileName);

// One search as a job: step() does a bounded amount of work, so the caller can show progress, handle
// events in between and stop by simply not calling it again. The entries are taken at the start; the job
// holds no reference to the list.
class SearchJob {
public:
    SearchJob(const Kalender& kal, const QString& text, const SearchOptions& options,
              std::vector<NoteFile> notes = {});

    // Examines up to `entryBudget` entries, or then up to `noteBudget` note files; true when done.
    bool step(int entryBudget = 4096, int noteBudget = 128);
    void runToEnd() {
        while (!step()) {}
    }
    bool finished() const { return nextEntry_ >= entries_.size() && nextNote_ >= notes_.size(); }
    // 0 ... 100, a note file counting as much as 16 entries.
    int percent() const;
    // The days found so far, in ascending date order.
    std::vector<SearchHit> results() const;

    // A search over entries matched elsewhere (found in order, each with its list position, day and TUID):
    // only the notes are left to read.
    struct Found {
        int index;
        int day;
        QString tuid;
    };
    SearchJob(const std::vector<Found>& found, const QString& text, const SearchOptions& options,
              std::vector<NoteFile> notes = {});

private:
    struct Candidate {
        int index;
        int day;
        QString text;
        QString tuid;
        bool matched = false;
    };
    SearchHit& hitFor(int day);

    TextMatcher matcher_;
    std::vector<Candidate> entries_;
    std::vector<NoteFile> notes_;
    QByteArray buffer_;
    std::size_t nextEntry_ = 0, nextNote_ = 0;
    std::vector<SearchHit> hits_;
    std::unordered_map<int, std::size_t> byDay_;
};

// The whole search at once.
std::vector<SearchHit> searchDays(const Kalender& kal, const QString& text, const SearchOptions& options,
                                  std::vector<NoteFile> notes = {});

// The search straight over the store file, for a process that reads it for nothing else: the file is read and
// checked whole as by loading, but only the entries found are taken, each with its place in the file.
struct StoreSearch {
    std::vector<SearchHit> hits;
    std::unordered_map<int, TTermin> entries; // by place in the file
};
Result<StoreSearch> searchStore(TerminStore& store, const QString& text, const SearchOptions& options,
                                std::vector<NoteFile> notes = {});

// "Ergebnisse:" shows the number of result days or "keine", with a remark when the display filter hides some
// kinds or categories (the rows are painted with it).
QString resultCountText(int resultDays, const FilterState& filter);

// The clipboard text of result days, in the given order: per day a header, its entries and a separator
// line; the lines joined with CR LF.
QStringList resultDaysLines(Kalender& kal, const std::vector<int>& days);
QString resultDaysText(Kalender& kal, const std::vector<int>& days);

} // namespace zf
