/*
 * Collects entries for export and brings read entries into the calendar. An ExportList holds
 * references, not entries: resolve turns them into pointers at the moment of use, and the texts,
 * the copies for writing and the check for listed entries all go through it. The two append
 * functions fill that list by filter or by marked days. On the import side an ImportList owns its
 * entries until importEntries copies the chosen ones, empties the list and appends them after
 * prepareForImport has settled their identifiers.
 */
#include "exchange/transfer.h"

#include "core/tag.h"
#include "exchange/importing.h"

#include <QHash>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace zf {

QString transfer_text::imported(int n) {
    return QString::number(n) + QStringLiteral(" Termine wurden importiert.");
}

// ------------------------------------------------------------------------------------------ export list

void ExportList::add(const Kalender& kal, int position) {
    if (position < 0 || position >= kal.count()) return;
    items_.push_back({kal.at(position).TUID, position});
}

// Relies on the range check of the other overload to turn away an entry that has no position.
void ExportList::add(const Kalender& kal, const TTermin& t) { add(kal, kal.indexOf(&t)); }

void ExportList::remove(const std::vector<int>& rows) {
    // Rows are marked first and erased in one pass, because erasing one by one would shift the
    // rows still to come. Rows 1, 1 and 9 of a three-item list remove just the middle item.
    std::vector<bool> gone(items_.size(), false);
    for (int r : rows)
        if (r >= 0 && r < size()) gone[static_cast<std::size_t>(r)] = true;
    std::size_t i = 0;
    // The predicate sees the item but not its row, so the counter supplies it. It is captured by
    // reference, so that copies of the predicate share one count.
    std::erase_if(items_, [&](const ExportItem&) { return gone[i++]; });
}

std::vector<const TTermin*> ExportList::resolve(const Kalender& kal) const {
    std::vector<const TTermin*> out;
    out.reserve(items_.size());
    // First position of every identifier, built only when an item is no longer where it was added.
    QHash<QString, int> first;
    bool indexed = false;
    for (const ExportItem& item : items_) {
        int pos = item.position;
        // The stored position is trusted only while the same identifier still stands there;
        // otherwise the item is searched by identifier.
        if (pos < 0 || pos >= kal.count() || kal.at(pos).TUID != item.tuid) {
            if (!indexed) {
                indexed = true;
                first.reserve(kal.count());
                // Walks backwards because insert overwrites: with identifiers A, B, A the final
                // value for A is 0, its first position.
                for (int i = kal.count() - 1; i >= 0; --i) first.insert(kal.at(i).TUID, i);
            }
            pos = first.value(item.tuid, -1);
        }
        // A null pointer keeps the row in place, so that result i still belongs to item i. The
        // pointers lead into the calendar itself and must not be kept across changes to it.
        out.push_back(pos >= 0 && !kal.at(pos).isDeleted() ? &kal.at(pos) : nullptr);
    }
    return out;
}

std::vector<TTermin> ExportList::entries(const Kalender& kal) const {
    std::vector<TTermin> out;
    for (const TTermin* t : resolve(kal))
        if (t) out.push_back(*t);
    return out;
}

QStringList ExportList::rowTexts(const Kalender& kal) const {
    QStringList out;
    for (const TTermin* t : resolve(kal)) out << (t ? t->toString() : QString());
    return out;
}

QString ExportList::clipboardText(const Kalender& kal) const {
    QString out;
    for (const QString& line : rowTexts(kal)) out += line + QStringLiteral("\r\n");
    return out;
}

// ------------------------------------------------------------------------------------------ filters

namespace {

bool matches(ExportFilter f, const TTermin& t, const FilterState& filter) {
    switch (f) {
    case ExportFilter::All: return true;
    case ExportFilter::Yearly: return t.Typ == kJaehrlich;
    case ExportFilter::Tasks: return t.Typ == kAufgabe;
    case ExportFilter::Series: return t.Typ == kSerie;
    case ExportFilter::DayColours: return t.Typ == kTagesfarbe;
    case ExportFilter::MultiDay: return t.Typ == kMehrtaegig;
    case ExportFilter::CurrentConfiguration: return showThisT(filter, t);
    }
    return false;
}

} // namespace

// Deleted entries are sorted out before matches is asked, since the filter for all entries accepts
// everything.
int appendByFilter(ExportList& list, const Kalender& kal, ExportFilter f, const FilterState& filter) {
    int added = 0;
    for (int i = 0; i < kal.count(); ++i) {
        const TTermin& t = kal.at(i);
        if (t.isDeleted() || !matches(f, t, filter)) continue;
        list.add(kal, i);
        ++added;
    }
    return added;
}

int appendMarkedRange(ExportList& list, Kalender& kal, const std::vector<int>& days,
                      const FilterState& filter) {
    // Compares entries by address, so two entries sharing an identifier are both added, while one
    // that several marked days hold is added once.
    std::unordered_set<const TTermin*> listed;
    for (const TTermin* t : list.resolve(kal))
        if (t) listed.insert(t);
    // Positions of the entries, built once: a day holds pointers, the list wants positions.
    std::unordered_map<const TTermin*, int> positions;
    int added = 0;
    for (int day : days) {
        if (!isCalendarDate(day)) continue;
        const TTag* tag = kal.getDay(day);
        if (!tag) continue;
        for (const TTermin* t : tag->termine) {
            if (!showThisT(filter, *t) || listed.contains(t)) continue;
            // Built at the first entry that needs adding, so a range with nothing new never walks
            // the whole calendar.
            if (positions.empty()) {
                positions.reserve(static_cast<std::size_t>(kal.count()));
                for (int i = 0; i < kal.count(); ++i) positions.emplace(&kal.at(i), i);
            }
            const auto it = positions.find(t);
            if (it == positions.end()) continue;
            list.add(kal, it->second);
            listed.insert(t);
            ++added;
        }
    }
    return added;
}

// ------------------------------------------------------------------------------------------ import list

void ImportList::append(std::vector<TTermin> entries) {
    pool_.reserve(pool_.size() + entries.size());
    for (TTermin& t : entries) pool_.push_back(std::move(t));
}

QStringList ImportList::rowTexts() const {
    QStringList out;
    for (const TTermin& t : pool_) out << t.toString();
    return out;
}

int importEntries(ImportList& list, const std::vector<int>& rows, Kalender& kal) {
    std::vector<TTermin> chosen;
    if (rows.empty()) {
        for (int r = 0; r < list.size(); ++r) chosen.push_back(list.at(r));
    } else {
        // Marking brings the rows into list order and drops repeats: rows 2, 0, 2 import entry 0
        // and then entry 2, once each.
        std::vector<bool> marked(static_cast<std::size_t>(list.size()), false);
        for (int r : rows)
            if (r >= 0 && r < list.size()) marked[static_cast<std::size_t>(r)] = true;
        for (int r = 0; r < list.size(); ++r)
            if (marked[static_cast<std::size_t>(r)]) chosen.push_back(list.at(r));
    }
    // The chosen entries are copies by now, so clearing the list cannot touch them.
    list.clear();
    std::vector<TTermin> prepared = prepareForImport(std::move(chosen), kal.termine(), kal.ids());
    for (TTermin& t : prepared) kal.append(std::move(t));
    // Moving the entries out leaves the vector's length unchanged, so it still gives the number
    // imported.
    return static_cast<int>(prepared.size());
}

QString importFileFromArguments(const QStringList& arguments) {
    for (const QString& a : arguments)
        if (a.contains(QStringLiteral(".zef6"), Qt::CaseInsensitive)) return a;
    return {};
}

} // namespace zf
