#pragma once
// The two list pages beside the calendar: every yearly date once through the year, and every series with
// its rule. Rows, order and commands come from YearlyList and SeriesList; the pages show them, forward keys,
// buttons and double clicks, and report the effects so that the main window saves and refreshes.
#include "core/kalender.h"
#include "editing/editor.h"
#include "editing/lists.h"
#include "session/session.h"
#include "storage/categories.h"
#include "storage/settings.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QTableWidget;

namespace zf {

class ListPage : public QWidget {
public:
    // After every command that ran: the main window performs the data-changed step, refill, alarm refresh.
    std::function<void(const EditEffects&)> onEffects;

    // Builds the list from the entry list; also runs whenever the page is shown.
    virtual void rebuild() = 0;

    QTableWidget* table() const { return table_; }
    QPushButton* neuButton() const { return neu_; }
    QPushButton* loeschenButton() const { return loeschen_; }
    QPushButton* aendernButton() const { return aendern_; }

protected:
    ListPage(Kalender& kal, TerminEditor& editor, const KategorienListe& categories, SettingsRecord& settings,
             EditorUi ui, AskDelete askDelete, QWidget* parent);

    // Another writer's or the server's entries came in: a shown list is built again.
    void rebuildOnOutsideChanges(Session& session);
    void setColumns(const std::vector<ListColumn>& columns);
    // The bottom bar: "Neu", "Löschen", "Ändern" wired to the commands, and a further button, returned.
    QPushButton* setButtons(const ListButton& neu, const ListButton& loeschen, const ListButton& aendern,
                            const std::optional<ListButton>& extra = std::nullopt);
    // Shows the rows and the selected one (scrolled into view, focus mark), and focuses the list.
    void showRows(const std::vector<QStringList>& rows, int selected);
    void report(const EditEffects& ef);

    virtual void commandNew() = 0;
    virtual void commandEdit() = 0;
    virtual void commandDelete() = 0;
    // The user moved the selection.
    virtual void rowSelected(int row) = 0;
    virtual void columnResized(int /*column*/, int /*width*/) {}

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    Kalender& kal_;
    TerminEditor& editor_;
    const KategorienListe& categories_;
    SettingsRecord& settings_;
    EditorUi ui_;
    AskDelete askDelete_;

private:
    QTableWidget* table_ = nullptr;
    QWidget* bar_ = nullptr;
    QPushButton* neu_ = nullptr;
    QPushButton* loeschen_ = nullptr;
    QPushButton* aendern_ = nullptr;
    bool filling_ = false;
};

// "jährliche Termine"
class YearlyListPage : public ListPage {
public:
    YearlyListPage(Kalender& kal, TerminEditor& editor, const KategorienListe& categories,
                   SettingsRecord& settings, EditorUi ui, AskDelete askDelete, QWidget* parent = nullptr);
    YearlyListPage(Session& session, TerminEditor& editor, EditorUi ui, AskDelete askDelete,
                   QWidget* parent = nullptr)
        : YearlyListPage(session.kalender(), editor, session.categories(), session.settings(), std::move(ui),
                         std::move(askDelete), parent) {
        rebuildOnOutsideChanges(session);
    }

    void rebuild() override { TabSheet3Show(); }
    void TabSheet3Show();

    const YearlyList& list() const { return list_; }
    QPushButton* druckenButton() const { return drucken_; }
    // "Drucken": the owner prints the list, through printList.
    std::function<void()> onPrint;
    // The list in the print dialog, headed by `year`; an empty list prints nothing.
    void printList(int year, const QString& dataDir, const std::function<void(const QString&)>& message);

protected:
    void commandNew() override;
    void commandEdit() override;
    void commandDelete() override;
    void rowSelected(int row) override { list_.select(row); }
    void columnResized(int column, int width) override;

private:
    void showList();

    YearlyList list_;
    QPushButton* drucken_ = nullptr;
};

// "Serientermine"
class SeriesListPage : public ListPage {
public:
    SeriesListPage(Kalender& kal, TerminEditor& editor, const KategorienListe& categories,
                   SettingsRecord& settings, EditorUi ui, AskDelete askDelete, QWidget* parent = nullptr);
    SeriesListPage(Session& session, TerminEditor& editor, EditorUi ui, AskDelete askDelete,
                   QWidget* parent = nullptr)
        : SeriesListPage(session.kalender(), editor, session.categories(), session.settings(), std::move(ui),
                         std::move(askDelete), parent) {
        rebuildOnOutsideChanges(session);
    }

    // The current day of the day list, where a new series starts; today when unset.
    std::function<double()> currentDay;

    void rebuild() override { TabSheet2Show(); }
    void TabSheet2Show();

    const SeriesList& list() const { return list_; }

protected:
    void commandNew() override;
    void commandEdit() override;
    void commandDelete() override;
    void rowSelected(int row) override { list_.select(row); }

private:
    void showList();

    SeriesList list_;
};

} // namespace zf
