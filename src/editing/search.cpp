/*
 * Finds calendar entries and day notes that contain a text and groups the matches by day.
 * Candidates come either from the calendar in memory, to be matched step by step, or from a scan
 * of the store that has already matched them. SearchJob works through the entries first and the
 * note files after them, in portions set by the caller, and collects one hit per day. Entries and
 * notes meet in the same hit because both are keyed by whole day numbers. The last functions turn
 * result days into a count label and a plain text listing.
 */
#include "editing/search.h"

#include "core/calendarnames.h"
#include "core/datetime.h"
#include "core/textlines.h"
#include "storage/hextext.h"
#include "storage/textfile.h"

#include <cerrno>

#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace zf {

// Counterpart of store(): an option added to one must be added to the other, or it is lost on the
// way through the settings.
SearchOptions SearchOptions::from(const Form12Settings& s) {
    SearchOptions o;
    o.appointments = s.ST_Checked;
    o.multiDay = s.SMT_Checked;
    o.yearly = s.SJT_Checked;
    o.series = s.SST_Checked;
    o.holidays = s.SFT_Checked;
    o.notes = s.STN_Checked;
    o.matchCase = s.SUppercase_Checked;
    return o;
}

void SearchOptions::store(Form12Settings& s) const {
    s.ST_Checked = appointments;
    s.SMT_Checked = multiDay;
    s.SJT_Checked = yearly;
    s.SST_Checked = series;
    s.SFT_Checked = holidays;
    s.STN_Checked = notes;
    s.SUppercase_Checked = matchCase;
}

// Deleted entries never take part. Day colours are searched whatever the options say, and tasks
// only when they are checkable.
bool SearchOptions::searches(const TTermin& t) const {
    if (t.isDeleted()) return false;
    switch (t.Typ) {
    case kNormal: return appointments;
    case kJaehrlich: return yearly;
    case kMehrtaegig: return multiDay;
    case kFeiertag: return holidays;
    case kSerie: return series;
    case kTagesfarbe: return true;
    case kAufgabe: return t.checkable;
    default: return false; // falls on no day
    }
}

namespace {

// Folds unit by unit into a buffer sized to the input. This relies on the result never being
// longer than the source, which holds because each character folds to exactly one: "ß" stays "ß"
// and does not match "SS". A surrogate without its partner takes the last branch like any single
// unit.
void foldInto(QStringView s, QString& out) {
    out.resize(s.size());
    QChar* o = out.data();
    qsizetype n = 0;
    const qsizetype size = s.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            // ASCII shortcut without a table lookup: 'A' is 65 and 'a' is 97, hence the 32.
            o[n++] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(s[i + 1].unicode())) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
            ++i;
            if (QChar::requiresSurrogates(f)) {
                o[n++] = QChar(QChar::highSurrogate(f));
                o[n++] = QChar(QChar::lowSurrogate(f));
            } else {
                // Shorter than the pair: the buffer has room.
                o[n++] = QChar(static_cast<char16_t>(f));
            }
        } else {
            const char32_t f = QChar::toCaseFolded(char32_t(c));
            if (QChar::requiresSurrogates(f)) {
                // A BMP letter never folds beyond the BMP; keep it as it is should that ever change.
                o[n++] = QChar(c);
            } else {
                o[n++] = QChar(static_cast<char16_t>(f));
            }
        }
    }
    // Cuts off what is left over when a surrogate pair folded to a single unit.
    out.truncate(n);
}

} // namespace

QString foldCase(QStringView s) {
    QString out;
    foldInto(s, out);
    return out;
}

// The search text is folded once here; matches() must fold each searched text with the same
// function, or the two would not compare.
TextMatcher::TextMatcher(const QString& text, bool matchCase)
    : needle_(matchCase ? text : foldCase(text)), matchCase_(matchCase) {}

// An empty search text matches nothing, although contains() alone would find it everywhere. The
// length test is valid before folding because folding never lengthens a text. The scratch buffer
// is rewritten by each folding call, so one matcher serves one thread at a time.
bool TextMatcher::matches(QStringView text) const {
    if (needle_.isEmpty() || text.size() < needle_.size()) return false;
    if (matchCase_) return text.contains(needle_);
    foldInto(text, scratch_);
    return QStringView(scratch_).contains(needle_);
}

// Compares against the stored hex form and decodes only when the length allows a match. For a
// search text of three characters, 10 digits give 11 / 4 = 2 and are rejected, while 11 digits
// give 3 and are decoded. The added 1 lets a last group of three digits count as a character.
bool TextMatcher::matchesStored(const JsonScalar& stored) const {
    if (needle_.isEmpty()) return false;
    if (stored.kind != JsonScalar::String) return matches(stored.toHexText());
    // Four digits a character: a text shorter than the search text cannot hold it, folded or not.
    if (static_cast<qsizetype>(stored.s.size() + 1) / 4 < needle_.size()) return false;
    decodeHexInto(stored.s, decoded_);
    return matches(decoded_);
}

namespace {

// A note is a few hundred bytes: one open, a read or two and a close, without the buffering of QFile.
bool readSmallFile(const QString& path, QByteArray& out) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Empties the buffer but keeps its memory for the next note.
    out.resize(0);
    char chunk[8192];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, n);
            continue;
        }
        // A read interrupted by a signal is repeated. Any other error ends the loop with false,
        // and the buffer may then hold part of the file, which the caller must not use.
        if (n < 0 && errno == EINTR) continue;
        ok = n == 0;
        break;
    }
    ::close(fd);
    return ok;
}

} // namespace

// The 14 characters are ten for the date and four for the ending; the ending itself is tested in
// noteFiles(). "2023-02-30.txt" passes the digit tests but is turned down by QDate.
std::optional<int> noteFileDay(const QString& fileName) {
    if (fileName.size() != 14) return std::nullopt;
    const auto number = [&](int from, int count) {
        bool ok = false;
        const int v = QStringView(fileName).mid(from, count).toInt(&ok);
        // Digits only: toInt would take signs and blanks.
        for (int i = from; i < from + count; ++i)
            if (!fileName[i].isDigit() || fileName[i].unicode() > u'9') ok = false;
        // -1 marks a failed number, so the test for values below 1 catches it together with "00".
        return ok ? v : -1;
    };
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (y < 1 || m < 1 || d < 1) return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    return wholeDay(toDouble(date));
}

std::vector<NoteFile> noteFiles(const QString& dataDir) {
    std::vector<NoteFile> out;
    if (dataDir.isEmpty()) return out;
    // readdir without a stat per name: a folder of thousands of notes is listed in a few milliseconds.
    DIR* dir = ::opendir(QFile::encodeName(dataDir).constData());
    if (!dir) return out;
    const QString prefix = dataDir.endsWith(u'/') ? dataDir : dataDir + u'/';
    while (const dirent* e = ::readdir(dir)) {
        // Some file systems report no type, so unknown ones are kept, as are links. If such a name
        // turns out to be a directory, reading it fails and the search skips it.
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) continue;
        if (std::strlen(e->d_name) != 14) continue; // every note name is ASCII
        const QString name = QFile::decodeName(e->d_name);
        if (!name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) continue;
        if (auto day = noteFileDay(name)) out.push_back({*day, prefix + name});
    }
    ::closedir(dir);
    // readdir gives no useful order; with the date leading each name as year, month, day, path
    // order is date order.
    std::sort(out.begin(), out.end(), [](const NoteFile& a, const NoteFile& b) { return a.path < b.path; });
    return out;
}

SearchJob::SearchJob(const Kalender& kal, const QString& text, const SearchOptions& options,
                     std::vector<NoteFile> notes)
    : matcher_(text, options.matchCase) {
    // Without a search text the job keeps no candidates, and percent() reports 100 at once.
    if (matcher_.isEmpty()) return;
    entries_.reserve(static_cast<std::size_t>(kal.count()));
    for (int i = 0; i < kal.count(); ++i) {
        const TTermin& t = kal.at(i);
        // An entry dated outside the calendar's years has no day to show.
        if (!options.searches(t) || !t.hasCalendarDates()) continue;
        entries_.push_back({i, wholeDay(t.DatumZeit), t.Text, t.TUID});
    }
    // The feeds' entries are shown with the others and found with them, by their feed keys.
    for (const auto& f : kal.feedEntries()) {
        const TTermin& t = *f;
        if (!options.searches(t) || !t.hasCalendarDates()) continue;
        // A feed entry has no position in the calendar's list, so its feed key stands in the index
        // field. Whoever reads a hit's indices must expect both kinds.
        entries_.push_back({kal.feedKeyOf(&t), wholeDay(t.DatumZeit), t.Text, t.TUID});
    }
    if (options.notes) notes_ = std::move(notes);
}

SearchJob::SearchJob(const std::vector<Found>& found, const QString& text, const SearchOptions& options,
                     std::vector<NoteFile> notes)
    : matcher_(text, options.matchCase) {
    if (matcher_.isEmpty()) return;
    entries_.reserve(found.size());
    // The text stays empty and the flag set to true makes step() accept the entry without
    // matching. The matcher is still needed for the notes.
    for (const Found& f : found) entries_.push_back({f.index, f.day, {}, f.tuid, true});
    if (options.notes) notes_ = std::move(notes);
}

// The map holds positions in hits_ rather than pointers, because the vector may move its elements
// as it grows. For the same reason the returned reference is good only until the next call that
// adds a day.
SearchHit& SearchJob::hitFor(int day) {
    auto [it, added] = byDay_.try_emplace(day, hits_.size());
    if (added) {
        hits_.emplace_back();
        hits_.back().day = day;
    }
    return hits_[it->second];
}

// One call handles either entries or notes, never both, even when entries run out before the
// budget does. The entry budget must be above 0 for the job to advance, while the note budget is
// raised to at least 1.
bool SearchJob::step(int entryBudget, int noteBudget) {
    if (nextEntry_ < entries_.size()) {
        const std::size_t end = std::min(entries_.size(), nextEntry_ + static_cast<std::size_t>(entryBudget));
        for (; nextEntry_ < end; ++nextEntry_) {
            const Candidate& c = entries_[nextEntry_];
            if (!c.matched && !matcher_.matches(c.text)) continue;
            SearchHit& h = hitFor(c.day);
            // The first match in candidate order becomes the day's found entry; later ones only
            // join the list.
            if (h.foundEntry == -1) {
                h.foundEntry = c.index;
                h.foundTuid = c.tuid;
            }
            h.entries.push_back(c.index);
        }
        return finished();
    }
    const std::size_t end =
        std::min(notes_.size(), nextNote_ + static_cast<std::size_t>(std::max(noteBudget, 1)));
    for (; nextNote_ < end; ++nextNote_) {
        const NoteFile& n = notes_[nextNote_];
        if (!readSmallFile(n.path, buffer_)) continue; // unreadable: skipped
        QStringList found;
        for (const QString& line : splitLines(decodeText(buffer_)))
            if (matcher_.matches(line)) found << line;
        if (!found.isEmpty()) hitFor(n.day).noteLines = std::move(found);
    }
    return finished();
}

int SearchJob::percent() const {
    const std::size_t total = entries_.size() + 16 * notes_.size();
    if (total == 0) return 100;
    // A note weighs as much as 16 entries. With 400 entries and 100 notes the total is 2000: all
    // entries done give 20, and 50 notes more give 60. Rounding down keeps 100 for the very end.
    return static_cast<int>(100 * (nextEntry_ + 16 * nextNote_) / total);
}

std::vector<SearchHit> SearchJob::results() const {
    // Sorts a copy: hits_ must keep its order, since byDay_ refers to positions in it.
    std::vector<SearchHit> out = hits_;
    std::sort(out.begin(), out.end(), [](const SearchHit& a, const SearchHit& b) { return a.day < b.day; });
    return out;
}

std::vector<SearchHit> searchDays(const Kalender& kal, const QString& text, const SearchOptions& options,
                                  std::vector<NoteFile> notes) {
    SearchJob job(kal, text, options, std::move(notes));
    job.runToEnd();
    return job.results();
}

Result<StoreSearch> searchStore(TerminStore& store, const QString& text, const SearchOptions& options,
                                std::vector<NoteFile> notes) {
    StoreSearch out;
    const TextMatcher matcher(text, options.matchCase);
    std::vector<SearchJob::Found> found;
    int n = 0;
    const Status st = store.scan([&](const StoredEntry& e) {
        // Counts every scanned entry before any is rejected, so the index is the position in the
        // scan. The same number links a hit to its entry in out.entries.
        const int index = n++;
        const TTermin& t = e.head();
        // As SearchJob takes its candidates from a list.
        if (!options.searches(t) || !t.hasCalendarDates() || !matcher.matchesStored(e.text())) return;
        // Only a match is decoded in full; the tests above get by with the head and the stored
        // text.
        TTermin whole = e.entry();
        found.push_back({index, wholeDay(whole.DatumZeit), whole.TUID});
        out.entries.emplace(index, std::move(whole));
    });
    // A failed scan discards the matches gathered so far.
    if (!st) return Error{st.error()};
    SearchJob job(found, text, options, std::move(notes));
    job.runToEnd();
    out.hits = job.results();
    return out;
}

QString resultCountText(int resultDays, const FilterState& f) {
    QString text = resultDays > 0 ? QString::number(resultDays) : search_text::kKeine;
    // A single category switched off is enough for the first suffix, which takes precedence over
    // the one for the eight Show switches.
    const bool moreHidden = std::find(f.mehrKat.begin(), f.mehrKat.end(), false) != f.mehrKat.end();
    const bool toggleUp =
        !(f.ShowN && f.ShowR && f.ShowG && f.ShowB && f.ShowY && f.ShowST && f.ShowJ && f.ShowM);
    if (moreHidden) text += search_text::kMoreHidden;
    else if (toggleUp) text += search_text::kHidden;
    return text;
}

namespace {

// One line per entry: the lines of its text joined.
QString timedText(const TTermin& t) {
    // A time of exactly midnight counts as no time and gets no prefix. A day fraction of 0.375
    // gives "09:00 " before the text.
    if (!(timeFraction(t.DatumZeit) > 0)) return oneLineText(t.Text);
    const TimeOfDay tod = decodeTime(t.DatumZeit);
    return QStringLiteral("%1:%2 ")
               .arg(tod.hour, 2, 10, QLatin1Char('0'))
               .arg(tod.minute, 2, 10, QLatin1Char('0')) +
           oneLineText(t.Text);
}

} // namespace

QStringList resultDaysLines(Kalender& kal, const std::vector<int>& days) {
    QStringList lines;
    for (int day : days) {
        if (!isCalendarDate(day)) continue;
        const TTag* tag = kal.getDay(day);
        lines << dateKey(day) + QLatin1Char(' ') + dayName(weekdayMonday1(day)) + QStringLiteral(" Tag:") +
                     QString::number(dayOfYear(day)) + QStringLiteral(" KW:") +
                     QString::number(isoWeek(day)) + QLatin1Char(' ');
        for (const TTermin* t : tag->termine) {
            switch (t->Typ) {
            case kNormal: lines << QStringLiteral("  ") + timedText(*t); break;
            case kSerie: lines << QStringLiteral("   Serientermin: ") + timedText(*t); break;
            case kMehrtaegig: lines << QStringLiteral("   Mehrtägig: ") + oneLineText(t->Text); break;
            case kJaehrlich: lines << QStringLiteral("   Jährlich: ") + oneLineText(t->Text); break;
            // Other types, such as holidays and tasks, get no line, so a day found only through
            // one of them may show just its header and rule.
            default: break;
            }
        }
        // Sunday closes the week with a double rule.
        lines << QString(42, weekdayMonday1(day) == 7 ? QLatin1Char('=') : QLatin1Char('-'));
    }
    return lines;
}

QString resultDaysText(Kalender& kal, const std::vector<int>& days) {
    // Line ends stand between the lines only; the last line has none.
    return resultDaysLines(kal, days).join(QStringLiteral("\r\n"));
}

} // namespace zf
