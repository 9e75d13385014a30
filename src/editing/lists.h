#pragma once
// The yearly-date list and the series list of the main window as plain models: rows, order, selection, the
// keys and buttons, and the commands that go through the entry editor.
#include "core/kalender.h"
#include "editing/editor.h"
#include "storage/categories.h"
#include "storage/settings.h"

#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <optional>
#include <vector>

namespace zf {

struct ListColumn {
    QString heading;
    int width = 0;
};

struct ListButton {
    QString caption;
    QString hint;
};

// What a key or button of a list page asks for.
enum class ListCommand { None, New, Edit, Delete };
// Insert and keypad "+" make a new entry, Enter edits, Delete deletes.
ListCommand listCommandForKey(int qtKey, Qt::KeyboardModifiers mods);

namespace list_text {
inline const QString kEditYearly = QStringLiteral("Jährlichen Termin ändern...");
inline const QString kEditSeries = QStringLiteral("Serientermin ändern...");
inline const QString kYearlyPage = QStringLiteral("jährliche Termine");
inline const QString kSeriesPage = QStringLiteral("Serientermine");
} // namespace list_text

// The row that gets the selection after a change: the same position, or the last row when the list got
// shorter.
int keepPosition(int position, int rowCount);

// The entry a command works on, taken when the command starts. A modal dialog runs an event loop, so the
// list may be rebuilt or the entry list replaced before the answer comes; the answer then goes nowhere
// rather than into another entry.
class ListTarget {
public:
    void take(const Kalender& kal, int index);
    void clear() { index_ = -1; }
    bool empty() const { return index_ < 0; }
    // The entry, or nullptr when it is no longer at its place or no longer listed.
    TTermin* resolve(Kalender& kal, int typ) const;

private:
    int index_ = -1;
    QString tuid_;
};

using AskDelete = std::function<DeleteChoice(const DeleteQuestion&)>;

// ------------------------------------------------------------------------------------------ yearly list

struct YearlyRow {
    QString datum; // "MM / DD"
    QString sternzeichen;
    QString kategorie;
    QString text;
    int index = -1; // position in the entry list
};

class YearlyList {
public:
    // The star-sign column's width is remembered in the settings (Panel2_Tag).
    // A width below 1 would hide the column for good; it falls back to the default.
    void loadWidth(const Form1Settings& s) { setStarSignWidth(s.Panel2_Tag); }
    void saveWidth(Form1Settings& s) const { s.Panel2_Tag = starSignWidth_; }
    void setStarSignWidth(int w) { starSignWidth_ = w > 0 ? w : kDefaultStarSignWidth; }
    int starSignWidth() const { return starSignWidth_; }
    static constexpr int kDefaultStarSignWidth = 80;
    std::vector<ListColumn> columns() const;

    static ListButton neu();
    static ListButton loeschen();
    static ListButton aendern();
    static ListButton drucken();

    // Rebuilds from the entry list; the last row (the latest date in the year) is selected.
    void build(const Kalender& kal, const KategorienListe& cats);
    const std::vector<YearlyRow>& rows() const { return rows_; }
    int selected() const { return selected_; }
    void select(int row) { selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1; }
    // Entry of the selected row, -1 none.
    int selectedEntry() const {
        return selected_ >= 0 ? rows_[static_cast<std::size_t>(selected_)].index : -1;
    }

    // "Neu": a new yearly date starting today.
    EditRequest beginNew(TerminEditor& ed) const { return ed.newYearly(); }
    EditEffects finishNew(TerminEditor& ed, const Kalender& kal, const KategorienListe& cats, bool ok);
    // "Ändern": nothing when no row is selected.
    std::optional<EditRequest> beginEdit(TerminEditor& ed, Kalender& kal);
    EditEffects finishEdit(TerminEditor& ed, Kalender& kal, const KategorienListe& cats, bool ok);
    // "Löschen": the plain question; the answer deletes and rebuilds. An answer without a question goes to
    // the selected row.
    std::optional<DeleteQuestion> deleteQuestion(const TerminEditor& ed, const Kalender& kal);
    EditEffects answerDelete(TerminEditor& ed, Kalender& kal, const KategorienListe& cats,
                             DeleteChoice choice);

    // The whole commands, with the modal steps supplied by the caller. The list is rebuilt already; the
    // effects are for the main window (saving, refill).
    EditEffects runNew(TerminEditor& ed, const Kalender& kal, const KategorienListe& cats,
                       const EditorUi& ui);
    EditEffects runEdit(TerminEditor& ed, Kalender& kal, const KategorienListe& cats, const EditorUi& ui);
    EditEffects runDelete(TerminEditor& ed, Kalender& kal, const KategorienListe& cats, const AskDelete& ask);

private:
    void rebuildAt(const Kalender& kal, const KategorienListe& cats, int position);

    std::vector<YearlyRow> rows_;
    int selected_ = -1;
    int starSignWidth_ = kDefaultStarSignWidth;
    ListTarget target_;
    int targetRow_ = -1;
};

// ------------------------------------------------------------------------------------------ series list

struct SeriesRow {
    QString zeitpunkt; // the rule text
    QString text;
    int index = -1;
};

class SeriesList {
public:
    static std::vector<ListColumn> columns();
    static ListButton neu();
    static ListButton loeschen();
    static ListButton aendern();

    // Rebuilds from the entry list. The last series in entry-list order is selected, then the rows are sorted
    // by text, so the selection follows that entry.
    void build(const Kalender& kal);
    const std::vector<SeriesRow>& rows() const { return rows_; }
    int selected() const { return selected_; }
    void select(int row) { selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1; }
    int selectedEntry() const {
        return selected_ >= 0 ? rows_[static_cast<std::size_t>(selected_)].index : -1;
    }

    // "Neu": a new series on the current day of the day list; the list is rebuilt after it.
    EditRequest beginNew(TerminEditor& ed, double currentDay) const { return ed.newSeries(currentDay); }
    EditEffects finishNew(TerminEditor& ed, const Kalender& kal, bool ok);
    std::optional<EditRequest> beginEdit(TerminEditor& ed, Kalender& kal);
    // Rebuilt after the edit whatever its result; the alarm list is refreshed.
    EditEffects finishEdit(TerminEditor& ed, Kalender& kal, bool ok);
    std::optional<DeleteQuestion> deleteQuestion(const TerminEditor& ed, const Kalender& kal);
    EditEffects answerDelete(TerminEditor& ed, Kalender& kal, DeleteChoice choice);

    EditEffects runNew(TerminEditor& ed, const Kalender& kal, double currentDay, const EditorUi& ui);
    EditEffects runEdit(TerminEditor& ed, Kalender& kal, const EditorUi& ui);
    EditEffects runDelete(TerminEditor& ed, Kalender& kal, const AskDelete& ask);

private:
    std::vector<SeriesRow> rows_;
    int selected_ = -1;
    ListTarget target_;
    int targetRow_ = -1;
};

} // namespace zf
