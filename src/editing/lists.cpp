#include "editing/lists.h"

#include "core/ages.h"
#include "core/series.h"

#include <algorithm>

namespace zf {

namespace {

bool lessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

ListCommand listCommandForKey(int qtKey, Qt::KeyboardModifiers mods) {
    switch (qtKey) {
    case Qt::Key_Insert:
        return ListCommand::New;
    case Qt::Key_Plus:
        return mods.testFlag(Qt::KeypadModifier) ? ListCommand::New : ListCommand::None;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ListCommand::Edit;
    case Qt::Key_Delete:
        return ListCommand::Delete;
    default:
        return ListCommand::None;
    }
}

int keepPosition(int position, int rowCount) {
    if (rowCount <= 0) return -1;
    return std::clamp(position, 0, rowCount - 1);
}

// ------------------------------------------------------------------------------------------ yearly list

std::vector<ListColumn> YearlyList::columns() const {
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
        r.text = t.Text;
        r.index = i;
        rows_.push_back(std::move(r));
    }
    // Month first in the date column, so its text order is the order through the year.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const YearlyRow& a, const YearlyRow& b) { return lessNoCase(a.datum, b.datum); });
    selected_ = rows_.empty() ? -1 : static_cast<int>(rows_.size()) - 1;
}

EditEffects YearlyList::finishNew(TerminEditor& ed, const Kalender& kal, const KategorienListe& cats,
                                  bool ok) {
    EditEffects ef = ed.finishNew(ok);
    if (ef.confirmed) build(kal, cats);
    return ef;
}

std::optional<EditRequest> YearlyList::beginEdit(TerminEditor& ed, Kalender& kal) {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return std::nullopt;
    return ed.beginEdit(kal.at(i), list_text::kEditYearly);
}

EditEffects YearlyList::finishEdit(TerminEditor& ed, Kalender& kal, const KategorienListe& cats, bool ok) {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return {};
    EditEffects ef = ed.finishEdit(kal.at(i), ok);
    if (ef.confirmed) {
        const int pos = selected_;
        build(kal, cats);
        selected_ = keepPosition(pos, static_cast<int>(rows_.size()));
    }
    return ef;
}

std::optional<DeleteQuestion> YearlyList::deleteQuestion(const TerminEditor& ed, const Kalender& kal) const {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return std::nullopt;
    return ed.TerminLoeschen(kal.at(i), std::nullopt);
}

EditEffects YearlyList::answerDelete(TerminEditor& ed, Kalender& kal, const KategorienListe& cats,
                                     DeleteChoice choice) {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return {};
    EditEffects ef = ed.answerDelete(kal.at(i), std::nullopt, choice);
    kal.clearDays();
    const int pos = selected_;
    build(kal, cats);
    selected_ = keepPosition(pos, static_cast<int>(rows_.size()));
    return ef;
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
        rows_.push_back({STregeltext(t), t.Text, i});
    }
    const int chosen = rows_.empty() ? -1 : rows_.back().index;
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const SeriesRow& a, const SeriesRow& b) { return lessNoCase(a.text, b.text); });
    selected_ = -1;
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].index == chosen) selected_ = static_cast<int>(r);
}

EditEffects SeriesList::finishNew(TerminEditor& ed, const Kalender& kal, bool ok) {
    EditEffects ef = ed.finishNew(ok);
    build(kal);
    return ef;
}

std::optional<EditRequest> SeriesList::beginEdit(TerminEditor& ed, Kalender& kal) {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return std::nullopt;
    return ed.beginEdit(kal.at(i), list_text::kEditSeries);
}

EditEffects SeriesList::finishEdit(TerminEditor& ed, Kalender& kal, bool ok) {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return {};
    EditEffects ef = ed.finishEdit(kal.at(i), ok);
    ef.alarmRefresh = true;
    build(kal);
    return ef;
}

std::optional<DeleteQuestion> SeriesList::deleteQuestion(const TerminEditor& ed, const Kalender& kal) const {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return std::nullopt;
    return ed.TerminLoeschen(kal.at(i), std::nullopt);
}

EditEffects SeriesList::answerDelete(TerminEditor& ed, Kalender& kal, DeleteChoice choice) {
    const int i = selectedEntry();
    if (i < 0 || i >= kal.count()) return {};
    EditEffects ef = ed.answerDelete(kal.at(i), std::nullopt, choice);
    kal.clearDays();
    const int pos = selected_;
    build(kal);
    selected_ = keepPosition(pos, static_cast<int>(rows_.size()));
    return ef;
}

} // namespace zf
