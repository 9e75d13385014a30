#include "editing/lists.h"

#include "core/ages.h"
#include "core/series.h"
#include "core/textlines.h"

#include <algorithm>

namespace zf {

namespace {

// Texts that differ just in case count as equal, so the stable sorts below leave such rows in
// Kalender order.
bool lessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Pads with a leading zero, 3 to "03" and 12 to "12", which lets dates compare correctly as text.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// Plus counts as New from the keypad alone; the plus of the main block yields None. The other keys
// ignore modifiers.
ListCommand listCommandForKey(int qtKey, Qt::KeyboardModifiers mods) {
    switch (qtKey) {
    case Qt::Key_Insert: return ListCommand::New;
    case Qt::Key_Plus: return mods.testFlag(Qt::KeypadModifier) ? ListCommand::New : ListCommand::None;
    case Qt::Key_Return:
    case Qt::Key_Enter: return ListCommand::Edit;
    case Qt::Key_Delete: return ListCommand::Delete;
    default: return ListCommand::None;
    }
}

// Keeps the selection near a removed row: with five rows and the last one (4) deleted, four remain
// and 4 becomes 3. An empty list gives -1, and a position of -1 in a filled list becomes 0.
int keepPosition(int position, int rowCount) {
    if (rowCount <= 0) return -1;
    return std::clamp(position, 0, rowCount - 1);
}

// Remembers the identifier beside the index, because an index alone could later denote a different
// entry. An index out of range, such as -1 for no selection, empties the target.
void ListTarget::take(const Kalender& kal, int index) {
    if (index < 0 || index >= kal.count()) {
        clear();
        return;
    }
    index_ = index;
    tuid_ = kal.at(index).TUID;
}

// Gives the entry back only if the same identifier still sits at the remembered index, with the
// expected type and not deleted. An entry that moved to another index is not searched for; the
// result is then null and callers drop the action. The pointer leads into the Kalender itself, so
// edits through it change the stored entry.
TTermin* ListTarget::resolve(Kalender& kal, int typ) const {
    if (index_ < 0 || index_ >= kal.count()) return nullptr;
    TTermin& t = kal.at(index_);
    if (t.TUID != tuid_ || t.Typ != typ || t.isDeleted()) return nullptr;
    return &t;
}

// ------------------------------------------------------------------------------------------ yearly list

std::vector<ListColumn> YearlyList::columns() const {
    // The star sign column takes its width from the object; the other widths are fixed.
    return {{QStringLiteral("Datum M/T"), 80},
            {QStringLiteral("Sternzeichen"), starSignWidth_},
            {QStringLiteral("Kategorie"), 100},
            {QStringLiteral("Termine"), 500}};
}

ListButton YearlyList::neu() {
    return {QStringLiteral("Neu"), QStringLiteral("Legt einen neuen jährlichen Termin an.")};
}
ListButton YearlyList::loeschen() {
    return {QStringLiteral("Löschen"), QStringLiteral("Löscht den markierten Termin")};
}
ListButton YearlyList::aendern() {
    return {QStringLiteral("Ändern"), QStringLiteral("Speichert den ausgewählten / neuen Termin.")};
}
ListButton YearlyList::drucken() {
    return {QStringLiteral("Drucken"),
            QStringLiteral("Druckt die jährlichen Termine aus und legt die Datei jTermine.txt an.")};
}

void YearlyList::build(const Kalender& kal, const KategorienListe& cats) {
    rows_.clear();
    for (int i = 0; i < kal.count(); ++i) {
        const TTermin& t = kal.at(i);
        if (t.Typ != kJaehrlich || t.isDeleted()) continue;
        const Ymd d = decodeDate(t.DatumZeit);
        YearlyRow r;
        r.datum = twoDigits(d.month) + QStringLiteral(" / ") + twoDigits(d.day);
        r.sternzeichen = Sternzeichen(twoDigits(d.day) + u'.' + twoDigits(d.month)).value_or(QString());
        if (const Kategorie* c = categoryOf(cats, t.k)) r.kategorie = c->name;
        r.text = oneLineText(t.Text); // a row of the list is one line
        r.index = i;
        rows_.push_back(std::move(r));
    }
    // Month first in the date column, so its text order is the order through the year.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const YearlyRow& a, const YearlyRow& b) { return lessNoCase(a.datum, b.datum); });
    selected_ = rows_.empty() ? -1 : static_cast<int>(rows_.size()) - 1;
}

// A cancelled dialog leaves rows and selection as they were.
EditEffects YearlyList::finishNew(TerminEditor& ed, const Kalender& kal, const KategorienListe& cats,
                                  bool ok) {
    EditEffects ef = ed.finishNew(ok);
    if (ef.confirmed) build(kal, cats);
    return ef;
}

// The position has to be applied after build, which sets a selection of its own.
void YearlyList::rebuildAt(const Kalender& kal, const KategorienListe& cats, int position) {
    build(kal, cats);
    selected_ = keepPosition(position, static_cast<int>(rows_.size()));
}

// The row number is noted with the target so that finishEdit can restore the selection after its
// rebuild. No request comes back when nothing usable is selected, and then no dialog should open.
std::optional<EditRequest> YearlyList::beginEdit(TerminEditor& ed, Kalender& kal) {
    target_.take(kal, selectedEntry());
    targetRow_ = selected_;
    TTermin* t = target_.resolve(kal, kJaehrlich);
    if (!t) return std::nullopt;
    return ed.beginEdit(*t, list_text::kEditYearly);
}

// The target is cleared before the outcome is known, so a repeated call does nothing. The
// selection returns to the old row number, not to the entry: if its date changed, the entry may
// now stand in another row.
EditEffects YearlyList::finishEdit(TerminEditor& ed, Kalender& kal, const KategorienListe& cats, bool ok) {
    TTermin* t = target_.resolve(kal, kJaehrlich);
    target_.clear();
    if (!t) return {};
    EditEffects ef = ed.finishEdit(*t, ok);
    if (ef.confirmed) rebuildAt(kal, cats, targetRow_);
    return ef;
}

std::optional<DeleteQuestion> YearlyList::deleteQuestion(const TerminEditor& ed, const Kalender& kal) {
    target_.take(kal, selectedEntry());
    targetRow_ = selected_;
    if (selectedEntry() < 0 || selectedEntry() >= kal.count()) return std::nullopt;
    return ed.TerminLoeschen(kal.at(selectedEntry()), std::nullopt);
}

// Normally deleteQuestion has set the target; without it the current selection is taken. Once the
// entry resolves, the days are cleared and the rows rebuilt for every choice, Nein included.
EditEffects YearlyList::answerDelete(TerminEditor& ed, Kalender& kal, const KategorienListe& cats,
                                     DeleteChoice choice) {
    if (target_.empty()) {
        target_.take(kal, selectedEntry());
        targetRow_ = selected_;
    }
    TTermin* t = target_.resolve(kal, kJaehrlich);
    target_.clear();
    if (!t) return {};
    EditEffects ef = ed.answerDelete(*t, std::nullopt, choice);
    kal.clearDays();
    rebuildAt(kal, cats, targetRow_);
    return ef;
}

EditEffects YearlyList::runNew(TerminEditor& ed, const Kalender& kal, const KategorienListe& cats,
                               const EditorUi& ui) {
    EditEffects ef = ed.runNew(beginNew(ed), ui);
    if (ef.confirmed) build(kal, cats);
    // Done here; the main window need not rebuild this list again.
    ef.rebuildYearlyList = false;
    return ef;
}

EditEffects YearlyList::runEdit(TerminEditor& ed, Kalender& kal, const KategorienListe& cats,
                                const EditorUi& ui) {
    const std::optional<EditRequest> r = beginEdit(ed, kal);
    if (!r) return {};
    if (r->show == EditRequest::Show::Message) {
        if (ui.message) ui.message(r->message);
        return {};
    }
    const bool ok = ui.runDialog && ui.runDialog();
    ed.closed();
    EditEffects ef = finishEdit(ed, kal, cats, ok);
    ef.moveStateOff = r->moveStateOff;
    return ef;
}

// Without a callback the answer is Nein, which still passes through answerDelete and so releases
// the target.
EditEffects YearlyList::runDelete(TerminEditor& ed, Kalender& kal, const KategorienListe& cats,
                                  const AskDelete& ask) {
    const std::optional<DeleteQuestion> q = deleteQuestion(ed, kal);
    if (!q) return {};
    return answerDelete(ed, kal, cats, ask ? ask(*q) : DeleteChoice::Nein);
}

// ------------------------------------------------------------------------------------------ series list

std::vector<ListColumn> SeriesList::columns() {
    return {{QStringLiteral("Zeitpunkt"), 180}, {QStringLiteral("Termin"), 500}};
}

ListButton SeriesList::neu() {
    return {QStringLiteral("Neu"), QStringLiteral("Fügt einen neuen Serientermin ein.")};
}
ListButton SeriesList::loeschen() {
    return {QStringLiteral("Löschen"), QStringLiteral("Löscht den markierten Serientermin.")};
}
ListButton SeriesList::aendern() {
    return {QStringLiteral("  Ändern"), QStringLiteral("Speichert den ausgewählten / neuen Serientermin.")};
}

void SeriesList::build(const Kalender& kal) {
    rows_.clear();
    for (int i = 0; i < kal.count(); ++i) {
        const TTermin& t = kal.at(i);
        if (t.Typ != kSerie || t.isDeleted()) continue;
        rows_.push_back({STregeltext(t), oneLineText(t.Text), i});
    }
    const int chosen = rows_.empty() ? -1 : rows_.back().index;
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const SeriesRow& a, const SeriesRow& b) { return lessNoCase(a.text, b.text); });
    selected_ = -1;
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].index == chosen) selected_ = static_cast<int>(r);
}

// Rebuilds after a cancel too, unlike the yearly list, which puts the selection back on the last
// entry in Kalender order.
EditEffects SeriesList::finishNew(TerminEditor& ed, const Kalender& kal, bool ok) {
    EditEffects ef = ed.finishNew(ok);
    build(kal);
    return ef;
}

std::optional<EditRequest> SeriesList::beginEdit(TerminEditor& ed, Kalender& kal) {
    target_.take(kal, selectedEntry());
    targetRow_ = selected_;
    TTermin* t = target_.resolve(kal, kSerie);
    if (!t) return std::nullopt;
    return ed.beginEdit(*t, list_text::kEditSeries);
}

// The alarm refresh and the rebuild happen even when the dialog was cancelled or the entry no
// longer resolves. The old row is not restored; build chooses the selection.
EditEffects SeriesList::finishEdit(TerminEditor& ed, Kalender& kal, bool ok) {
    TTermin* t = target_.resolve(kal, kSerie);
    target_.clear();
    EditEffects ef = t ? ed.finishEdit(*t, ok) : EditEffects{};
    ef.alarmRefresh = true;
    build(kal);
    return ef;
}

std::optional<DeleteQuestion> SeriesList::deleteQuestion(const TerminEditor& ed, const Kalender& kal) {
    target_.take(kal, selectedEntry());
    targetRow_ = selected_;
    if (selectedEntry() < 0 || selectedEntry() >= kal.count()) return std::nullopt;
    // Without a date: the whole series after the plain question, never the single-day choice.
    return ed.TerminLoeschen(kal.at(selectedEntry()), std::nullopt);
}

// Follows the yearly list's course, including the fallback to the current selection. Here the old
// row number is put back after build, so the selection stays near the deleted series.
EditEffects SeriesList::answerDelete(TerminEditor& ed, Kalender& kal, DeleteChoice choice) {
    if (target_.empty()) {
        target_.take(kal, selectedEntry());
        targetRow_ = selected_;
    }
    TTermin* t = target_.resolve(kal, kSerie);
    target_.clear();
    if (!t) return {};
    EditEffects ef = ed.answerDelete(*t, std::nullopt, choice);
    kal.clearDays();
    build(kal);
    selected_ = keepPosition(targetRow_, static_cast<int>(rows_.size()));
    return ef;
}

// The current day is handed to beginNew for the new series, and the list is rebuilt whatever the
// dialog returned.
EditEffects SeriesList::runNew(TerminEditor& ed, const Kalender& kal, double currentDay, const EditorUi& ui) {
    EditEffects ef = ed.runNew(beginNew(ed, currentDay), ui);
    build(kal);
    return ef;
}

EditEffects SeriesList::runEdit(TerminEditor& ed, Kalender& kal, const EditorUi& ui) {
    const std::optional<EditRequest> r = beginEdit(ed, kal);
    if (!r) return {};
    if (r->show == EditRequest::Show::Message) {
        if (ui.message) ui.message(r->message);
        return {};
    }
    const bool ok = ui.runDialog && ui.runDialog();
    ed.closed();
    EditEffects ef = finishEdit(ed, kal, ok);
    ef.moveStateOff = r->moveStateOff;
    return ef;
}

EditEffects SeriesList::runDelete(TerminEditor& ed, Kalender& kal, const AskDelete& ask) {
    const std::optional<DeleteQuestion> q = deleteQuestion(ed, kal);
    if (!q) return {};
    return answerDelete(ed, kal, ask ? ask(*q) : DeleteChoice::Nein);
}

} // namespace zf
