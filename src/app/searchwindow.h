#pragma once
// SearchWindow "Suchen...": the search text, the kinds to search, the result days painted as day rows, the
// jump to a day and its entry and the clipboard copy of result days. Created once; the results stay between
// openings until the next search. The search runs in steps between events: the count shows how far it got
// and "OK" (then "Stopp") ends it early.
#include "display/displaysession.h"
#include "display/hitmap.h"
#include "display/paint.h"
#include "editing/search.h"

#include <QDialog>
#include <QListWidget>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace zf {

struct SearchHooks {
    // A result was chosen and the window has closed: show the day in the day list (JumpToDate), then select
    // the entry with this identifier when it is among the new current day's entries (empty: none).
    std::function<void(int day, const QString& tuid)> jumpToDay;
    // Closed with Cancel: the day list gets the focus.
    std::function<void()> cancelled;
    // The window's section of the settings changed (at every close); empty: the session writes it.
    std::function<void(SettingsSection)> writeSettings;
    // The text of "Markierte Tage in die Zwischenablage"; empty: the system clipboard.
    std::function<void(const QString&)> copyText;
};

class SearchResultList;

class SearchWindow : public QDialog {
public:
    SearchWindow(DisplaySession& display, SearchHooks hooks = {}, QWidget* parent = nullptr);
    ~SearchWindow() override;

    // The search command. continued (F3 while results exist): the results stay and the list gets the focus;
    // otherwise they are cleared and the search text gets the focus, all selected. wait: returns once the
    // window has closed (tests drive the open window without).
    void SucheStarten(bool continued, bool wait = true);
    bool hasResults() const { return !results_.empty(); }
    const std::vector<SearchHit>& results() const { return results_; }

    // "OK" or Enter in the search text; while a search runs it stops it.
    void startOrStopSearch();
    bool searching() const { return job_ != nullptr; }
    // Runs what is left of a running search at once.
    void finishSearch();
    // Double click or Enter on a row: the window closes with that day and its found entry.
    void choose(int row);
    // Ctrl+C and the list's menu: the selected days, in list order.
    void copySelectedDays();

    // Whether the search found the entry at this position of the entry list on this day (painted as
    // selected).
    bool found(int day, int entryPosition) const;
    // The day of a row, and the row whose date a test looks for; -1 when none.
    int dayOfRow(int row) const;

    QLineEdit* searchText() const { return SuchText; }
    QCheckBox* box(const char* name) const;
    QPushButton* searchButton() const { return SuchKnopf; }
    QPushButton* cancelButton() const { return BtnAbbrechen; }
    QLabel* countLabel() const { return AnzTreffer; }
    QListWidget* resultList() const;
    const HitMap& hits() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void startSearch();
    void searchStep();
    void stopSearch();
    void showResults(bool stopped);
    void focusSearchText();
    void onClose(int result);
    SearchOptions options() const;
    void applyPlacement();

    DisplaySession* display_;
    SearchHooks hooks_;
    std::unique_ptr<SearchJob> job_;
    std::vector<SearchHit> results_;
    std::unordered_set<long long> found_; // day and entry position of every matching entry
    int chosen_ = -1;                     // result row chosen for "Yes"
    bool placed_ = false;

    QLineEdit* SuchText = nullptr;
    QCheckBox *ST = nullptr, *SMT = nullptr, *SJT = nullptr, *SST = nullptr, *SFT = nullptr, *STN = nullptr;
    QCheckBox* SUppercase = nullptr;
    QPushButton* SuchKnopf = nullptr;
    QPushButton* BtnAbbrechen = nullptr;
    QLabel* AnzTreffer = nullptr;
    SearchResultList* SucheC = nullptr;
    QTimer* stepTimer_ = nullptr;
};

// Paints one result row on any painter: white (selected 0x9BFFFA), the day row 100 pixels to the right,
// the date in blue at the left. The list and the tests call it.
struct SearchRowSources {
    Kalender* kal = nullptr;
    const GesamtDesign* design = nullptr;
    const WochentagFarben* farben = nullptr;
    const PaintSettings* settings = nullptr;
    const KategorienListe* categories = nullptr;
    const FilterState* filter = nullptr;
};
void paintSearchRow(QPainter& p, const SearchRowSources& src, const QRect& rect, int day, bool selected,
                    int rowIndex, const std::function<bool(int day, int entryPosition)>& found, HitMap* hits,
                    PaintCache* cache);

} // namespace zf
