/*
 * Shows a list model in a table and turns keys, buttons and double clicks into commands on it.
 * Showing a page calls rebuild(), which builds the model from the entries and passes its rows to
 * showRows. Selection goes the other way, from the table through rowSelected into the model, whose
 * selected entry the edit and delete commands work on. A command runs on the model, redraws the
 * table and then reports its effects to the owner. While code fills the table, filling_ keeps its
 * signals from being taken for the user's actions.
 */
#include "app/listpages.h"

#include "app/printwindow.h"
#include "platform/shellopen.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace zf {

// Sets up what both pages share; the button bar stays empty until the derived constructor calls
// setButtons. The calendar, editor, categories and settings are kept as references and must
// outlive the page.
ListPage::ListPage(Kalender& kal, TerminEditor& editor, const KategorienListe& categories,
                   SettingsRecord& settings, EditorUi ui, AskDelete askDelete, QWidget* parent)
    : QWidget(parent), kal_(kal), editor_(editor), categories_(categories), settings_(settings),
      ui_(std::move(ui)), askDelete_(std::move(askDelete)) {
    table_ = new QTableWidget(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(true);
    table_->setSortingEnabled(false); // the rows come sorted; a heading click does not sort
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionsClickable(false);
    // The text column takes the page's width, so no scroll bar appears for a short list of short texts.
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    table_->installEventFilter(this);

    // Emptying the table in showRows also moves the current cell; without the check that would
    // overwrite the selection held by the model.
    connect(table_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (!filling_) rowSelected(row);
    });
    // The row is handed over first, so that the edit works on the row under the mouse even if the
    // current cell did not change.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        rowSelected(row);
        commandEdit();
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!filling_) columnResized(column, width);
    });

    bar_ = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(4, 4, 4, 4);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(table_, 1);
    layout->addWidget(bar_);
}

// A hidden page can skip the change because showEvent rebuilds it when it is next shown. Changes
// other than Outside are ignored here; the page's own commands redraw the table themselves.
void ListPage::rebuildOnOutsideChanges(Session& session) {
    connect(&session, &Session::entriesChanged, this, [this](EntriesChange change) {
        if (change == EntriesChange::Outside && isVisible()) rebuild();
    });
}

void ListPage::setColumns(const std::vector<ListColumn>& columns) {
    // resizeSection emits sectionResized, which would otherwise reach columnResized and be stored
    // as a width the user had chosen.
    filling_ = true;
    table_->setColumnCount(static_cast<int>(columns.size()));
    QStringList headings;
    for (const ListColumn& c : columns) headings << c.heading;
    table_->setHorizontalHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        table_->horizontalHeader()->resizeSection(i, columns[static_cast<std::size_t>(i)].width);
    filling_ = false;
}

// Each call appends to the bar, so a page calls it once. The buttons stand in the order new,
// delete, change, extra, and the stretch keeps them to the left. The extra button is returned
// unconnected (null without `extra`), and the caller wires it.
QPushButton* ListPage::setButtons(const ListButton& neu, const ListButton& loeschen,
                                  const ListButton& aendern, const std::optional<ListButton>& extra) {
    auto* layout = static_cast<QHBoxLayout*>(bar_->layout());
    auto make = [&](const ListButton& b) {
        auto* button = new QPushButton(b.caption, bar_);
        button->setToolTip(b.hint);
        button->setAutoDefault(false);
        // The keys belong to the list; a click leaves the focus there.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        return button;
    };
    neu_ = make(neu);
    loeschen_ = make(loeschen);
    aendern_ = make(aendern);
    QPushButton* more = extra ? make(*extra) : nullptr;
    layout->addStretch(1);
    connect(neu_, &QPushButton::clicked, this, [this] { commandNew(); });
    connect(loeschen_, &QPushButton::clicked, this, [this] { commandDelete(); });
    connect(aendern_, &QPushButton::clicked, this, [this] { commandEdit(); });
    return more;
}

void ListPage::showRows(const std::vector<QStringList>& rows, int selected) {
    filling_ = true;
    table_->clearSelection();
    // Going through 0 rows drops the old items, so no cell of the previous list survives where a
    // new row has fewer cells.
    table_->setRowCount(0);
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const QStringList& cells = rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < cells.size(); ++c) table_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // An index outside the rows leaves nothing selected: with 3 rows, 0 to 2 select, while -1 and
    // 3 do not.
    if (selected >= 0 && selected < table_->rowCount()) {
        table_->setCurrentCell(selected, 0);
        table_->selectRow(selected);
        table_->scrollToItem(table_->item(selected, 0));
    }
    filling_ = false;
    // Key presses reach eventFilter only while the table has the focus, so it is taken back after
    // each fill.
    table_->setFocus();
}

void ListPage::report(const EditEffects& ef) {
    if (onEffects) onEffects(ef);
}

// The filter sees a key before the table does. Returning true uses it up; keys that map to no
// command, and other events, go on to the table.
bool ListPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (listCommandForKey(key->key(), key->modifiers())) {
        case ListCommand::New: commandNew(); return true;
        case ListCommand::Edit: commandEdit(); return true;
        case ListCommand::Delete: commandDelete(); return true;
        case ListCommand::None: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and do not rebuild the list.
    if (!event->spontaneous()) rebuild();
}

// ------------------------------------------------------------------------------------------ yearly page

YearlyListPage::YearlyListPage(Kalender& kal, TerminEditor& editor, const KategorienListe& categories,
                               SettingsRecord& settings, EditorUi ui, AskDelete askDelete, QWidget* parent)
    : ListPage(kal, editor, categories, settings, std::move(ui), std::move(askDelete), parent) {
    // The stored width is loaded before the columns are asked for, so that they can take it into
    // account.
    list_.loadWidth(settings_.Form1);
    setColumns(list_.columns());
    drucken_ =
        setButtons(YearlyList::neu(), YearlyList::loeschen(), YearlyList::aendern(), YearlyList::drucken());
    // onPrint is looked up at the click, so the owner may set it after construction.
    connect(drucken_, &QPushButton::clicked, this, [this] {
        if (onPrint) onPrint();
    });
}

// Prints the rows of the last build, date and text only, without building the list again. A file
// that cannot be opened is reported through `message`.
void YearlyListPage::printList(int year, const QString& dataDir,
                               const std::function<void(const QString&)>& message) {
    std::vector<YearlyItem> items;
    for (const YearlyRow& r : list_.rows()) items.push_back({r.datum, r.text});
    if (items.empty()) return;
    const auto open = [&message](const QString& path) {
        if (const Status st = platform::openFile(path, &QDesktopServices::openUrl); !st.ok())
            message(st.error());
    };
    printYearlyWithDialog(this, items, year, dataDir, open, {}, message);
}

void YearlyListPage::TabSheet3Show() {
    list_.build(kal_, categories_);
    showList();
}

// Redraws from the model without building it. The cells must keep the order of list_.columns();
// columnResized also relies on the star sign being column 1.
void YearlyListPage::showList() {
    std::vector<QStringList> rows;
    rows.reserve(list_.rows().size());
    for (const YearlyRow& r : list_.rows()) rows.push_back({r.datum, r.sternzeichen, r.kategorie, r.text});
    showRows(rows, list_.selected());
}

void YearlyListPage::commandNew() {
    const EditEffects ef = list_.runNew(editor_, kal_, categories_, ui_);
    showList();
    report(ef);
}

void YearlyListPage::commandEdit() {
    // Without a selected entry the command neither runs nor reports, so the owner does no
    // follow-up work.
    if (list_.selectedEntry() < 0) return;
    const EditEffects ef = list_.runEdit(editor_, kal_, categories_, ui_);
    showList();
    report(ef);
}

void YearlyListPage::commandDelete() {
    if (list_.selectedEntry() < 0) return;
    const EditEffects ef = list_.runDelete(editor_, kal_, categories_, askDelete_);
    showList();
    report(ef);
}

void YearlyListPage::columnResized(int column, int width) {
    // The last column stretches and so changes width with the page; this check keeps such changes,
    // and those of the other columns, out of the settings.
    if (column != 1) return;
    list_.setStarSignWidth(width);
    list_.saveWidth(settings_.Form1);
}

// ------------------------------------------------------------------------------------------ series page

SeriesListPage::SeriesListPage(Kalender& kal, TerminEditor& editor, const KategorienListe& categories,
                               SettingsRecord& settings, EditorUi ui, AskDelete askDelete, QWidget* parent)
    : ListPage(kal, editor, categories, settings, std::move(ui), std::move(askDelete), parent) {
    setColumns(SeriesList::columns());
    setButtons(SeriesList::neu(), SeriesList::loeschen(), SeriesList::aendern());
}

// Unlike the yearly list, this one is built from the calendar alone, without the categories.
void SeriesListPage::TabSheet2Show() {
    list_.build(kal_);
    showList();
}

void SeriesListPage::showList() {
    std::vector<QStringList> rows;
    rows.reserve(list_.rows().size());
    for (const SeriesRow& r : list_.rows()) rows.push_back({r.zeitpunkt, r.text});
    showRows(rows, list_.selected());
}

void SeriesListPage::commandNew() {
    // Asked anew for each series, so the start follows the day list; without the callback the
    // clock's current local time gives the day.
    const double day = currentDay ? currentDay() : wholeDay(kal_.clock().nowLocalDouble());
    const EditEffects ef = list_.runNew(editor_, kal_, day, ui_);
    showList();
    report(ef);
}

void SeriesListPage::commandEdit() {
    if (list_.selectedEntry() < 0) return;
    const EditEffects ef = list_.runEdit(editor_, kal_, ui_);
    showList();
    report(ef);
}

void SeriesListPage::commandDelete() {
    if (list_.selectedEntry() < 0) return;
    // As on the yearly page, the table is redrawn before the report, so the owner's follow-up
    // finds the page already up to date.
    const EditEffects ef = list_.runDelete(editor_, kal_, askDelete_);
    showList();
    report(ef);
}

} // namespace zf
