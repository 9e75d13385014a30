/*
 * Builds a non-modal dialog with two row lists over one session: calendar entries collected for
 * export, and entries read from exchange files that wait for import. Export rows are rebuilt from
 * the calendar whenever refresh() runs, so every path that changes the export list or the calendar
 * ends there. Files enter through loadFile(), and importRows() carries the rows into the calendar
 * and reports the change through a hook. File choice, messages and questions go through hooks
 * where these are set, otherwise through dialogs. Field contents and window geometry come from the
 * session's settings and go back when the dialog finishes.
 */
#include "app/importexportwindow.h"

#include "app/dialogs.h"
#include "app/placement.h"
#include "exchange/csv.h"
#include "exchange/icalendar.h"
#include "exchange/importing.h"
#include "exchange/zef6.h"
#include "storage/atomicfile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace zf {

namespace {

constexpr int kRowHeight = 14;

const QString kExportHint =
    QStringLiteral(" Liste der Termine.\n\r Halten Sie [Strg.] gedrückt und klicken Sie im rechten Bereich "
                   "vom Zeitfalter\n\r "
                   "auf die entsprechenden Termin-Felder, die exportiert werden sollen.");

// Each pattern is listed in both cases because a file dialog may match names by case.
const QString kZef6Filter = QStringLiteral("Zeitfalter-Termine (*.zef6 *.ZEF6)");
const QString kZef5Filter = QStringLiteral("Zeitfalter-Termine (*.zef *.ZEF)");
const QString kIcsFilter = QStringLiteral("ICAL / ICS-Dateien (*.ics *.ICS)");

// Rows of 14 pixels, or as high as the font needs where that is more (a larger font, another scale):
// letters are never cut at the top or bottom.
class FixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The tallest of three heights wins: with a font line of 13 pixels and a lower natural height
    // the row gets 14, with a line of 16 it gets 17.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        // One pixel more than the font's line: the dots of "Ö" and the tail of "g" reach its edges.
        return {natural.width(), std::max({kRowHeight, natural.height(), option.fontMetrics.height() + 1})};
    }
};

QListWidget* makeList(QWidget* parent, const QString& name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view measures one row and uses its size for the others, so rows must not need different
    // heights.
    list->setUniformItemSizes(true);
    // A view does not take ownership of its delegate; the list as parent is what deletes it.
    list->setItemDelegate(new FixedRowDelegate(list));
    // The desktop's own fixed font: a family asked for by name falls back to whatever the system has.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(11);
    list->setFont(f);
    // With this policy the view only emits customContextMenuRequested; the constructor connects
    // that signal to the shared menu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    return list;
}

// Brings a list in line with `rows`. With an equal count the items stay and only differing texts
// are set, so marks belong to the row number, not to the entry. With another count the list is
// rebuilt and marks and current row are lost: going from 3 rows to 4 clears them, going from 3 to
// 3 does not.
void fill(QListWidget* view, const QStringList& rows) {
    // The same rows: only the texts follow, so that the marks stay.
    if (view->count() == rows.size()) {
        for (int i = 0; i < view->count(); ++i)
            if (view->item(i)->text() != rows[i]) view->item(i)->setText(rows[i]);
        return;
    }
    // Painting is off between clearing and refilling, so the empty list does not flash up.
    view->setUpdatesEnabled(false);
    view->clear();
    view->addItems(rows);
    view->setUpdatesEnabled(true);
}

// Takes what follows the last dot, in lower case, so "Bayern.2.HOL" gives "hol" and callers
// compare with lower-case names only.
QString suffixOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

} // namespace

// Null data and data without local files both give an empty list, which the drag and drop handlers
// take as "not for us". Web addresses among the URLs are skipped.
QStringList droppedPaths(const QMimeData* data) {
    QStringList out;
    if (!data) return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}

void NoteLink::mouseReleaseEvent(QMouseEvent* e) {
    // The label handles the release first, because the callback closes the window this label sits
    // in.
    QLabel::mouseReleaseEvent(e);
    if (clicked) clicked();
}

// The session is kept by reference and used until the last close, so it must outlive the window.
// The controls start with the stored settings; the saved size is applied at the end, the saved
// position only in showEvent().
ImportExportWindow::ImportExportWindow(Session& session, ImportExportHooks hooks, QWidget* owner)
    : QDialog(owner), session_(session), hooks_(std::move(hooks)) {
    namespace T = transfer_text;
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(T::kCaption);
    // A tool window of its owner: it stays above the main window without being modal.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setAcceptDrops(true);

    toolBar_ = new QToolBar(this);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* save = toolBar_->addAction(T::kZef6Speichern);
    save->setToolTip(QStringLiteral("Speichert die obige Liste der Termine als *.ZEF6-Datei ab."));
    QAction* load = toolBar_->addAction(T::kZef6Laden);
    load->setToolTip(QStringLiteral(
        "Lädt eine *.ZEF-Datei, aus der dann die neuen Termine ins Zeitfalter eingetragen werden können."));
    QAction* importieren = toolBar_->addAction(T::kImportieren);
    importieren->setToolTip(QStringLiteral("Trägt die markierten Termine ins eigene Zeitfalter ein."));
    QAction* mehr = toolBar_->addAction(T::kMehr);

    pages_ = new QTabWidget(this);
    exportView_ = makeList(pages_, QStringLiteral("ExportListe"));
    exportView_->setToolTip(kExportHint);
    importView_ = makeList(pages_, QStringLiteral("ImportListe"));
    pages_->addTab(exportView_, QStringLiteral("Export"));
    pages_->addTab(importView_, QStringLiteral("Import"));

    menu_ = new QMenu(this);
    menu_->addAction(T::kAlleMarkieren, this, [this] { markAll(); });
    menu_->addAction(T::kMarkierteLoeschen, this, [this] { deleteMarked(); });
    menu_->addAction(T::kZwischenablage, this, [this] { copyToClipboard(); });
    menu_->addSeparator();
    menu_->addAction(T::kZefLaden, this, [this] { loadZef5(); });
    menu_->addAction(T::kIcsLaden, this, [this] { loadIcs(); });
    menu_->addSeparator();
    menu_->addAction(T::kMarkierterBereich, this, [this] { exportMarkedRange(); });
    const std::pair<const char*, ExportFilter> filters[] = {
        {"alle jährlichen Termine exportieren", ExportFilter::Yearly},
        {"alle Aufgaben exportieren", ExportFilter::Tasks},
        {"alle Serientermine exportieren", ExportFilter::Series},
        {"alle Tagesfarben exportieren", ExportFilter::DayColours},
        {"alle mehrtägigen Termine exportieren", ExportFilter::MultiDay},
        {"alle Terminarten der aktuellen Konfiguration exportieren", ExportFilter::CurrentConfiguration},
        {"alle Termine exportieren", ExportFilter::All},
    };
    // The table is local to the constructor, so each action copies its filter value; a reference
    // to it would dangle once the constructor returns.
    for (const auto& [caption, f] : filters)
        menu_->addAction(QString::fromUtf8(caption), this, [this, f = f] { runFilter(f); });

    connect(save, &QAction::triggered, this, [this] { saveZef6(); });
    connect(load, &QAction::triggered, this, [this] { loadZef6(); });
    connect(importieren, &QAction::triggered, this, [this] { importMarked(); });
    // The point (0, height) is the lower left corner of the tab widget, so the menu opens just
    // below the lists. popup() returns at once instead of waiting for a choice.
    connect(mehr, &QAction::triggered, this,
            [this] { menu_->popup(pages_->mapToGlobal(QPoint(0, pages_->height()))); });
    // The signal's position is relative to the viewport of the scroll area, not to the list widget
    // itself, hence the mapping through viewport().
    for (QListWidget* view : {exportView_, importView_})
        connect(view, &QListWidget::customContextMenuRequested, this,
                [this, view](const QPoint& p) { menu_->popup(view->viewport()->mapToGlobal(p)); });

    csvButton_ = new QPushButton(T::kCsv, this);
    icsButton_ = new QPushButton(T::kIcs, this);
    // Push buttons in a QDialog are auto-default, so Enter in one of the fields below would
    // otherwise start an export.
    for (QPushButton* b : {csvButton_, icsButton_}) b->setAutoDefault(false);
    connect(csvButton_, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(icsButton_, &QPushButton::clicked, this, [this] { exportIcs(); });
    const Form5Settings& s = session_.settings().Form5;
    Begrenzung = new QLineEdit(s.Begrenzung_Text, this);
    Begrenzung->setObjectName(QStringLiteral("Begrenzung"));
    Trennung = new QLineEdit(s.Trennung_Text, this);
    Trennung->setObjectName(QStringLiteral("Trennung"));
    for (QLineEdit* e : {Begrenzung, Trennung}) {
        // At most one character fits, but a field may also be empty; the CSV options then receive
        // an empty string.
        e->setMaxLength(1);
        e->setFixedWidth(30);
        // A file dropped on a field goes on to the window, which loads it, instead of landing in
        // the field as text.
        e->setAcceptDrops(false);
    }
    HeaderinFirstLine = new QCheckBox(QStringLiteral("Erste Zeile=Feldnamen"), this);
    HeaderinFirstLine->setObjectName(QStringLiteral("HeaderinFirstLine"));
    HeaderinFirstLine->setChecked(s.HeaderinFirstLine_Checked);

    auto* options = new QGridLayout;
    options->addWidget(csvButton_, 0, 0);
    options->addWidget(new QLabel(QStringLiteral("Begr.-Zeichen"), this), 0, 1);
    options->addWidget(Begrenzung, 0, 2);
    options->addWidget(new QLabel(QStringLiteral("Trennungs-Zeichen"), this), 0, 3);
    options->addWidget(Trennung, 0, 4);
    options->addWidget(HeaderinFirstLine, 0, 5);
    options->addWidget(icsButton_, 1, 0);
    // Columns 0 to 5 hold the controls; the empty column 6 takes the spare width and keeps them to
    // the left.
    options->setColumnStretch(6, 1);

    auto* hinweis = new QLabel(QStringLiteral("Hinweis:"), this);
    QFont bold = hinweis->font();
    bold.setBold(true);
    hinweis->setFont(bold);
    noteLink_ = new NoteLink(QStringLiteral("Einstellungen -> Wartung."), this);
    noteLink_->setObjectName(QStringLiteral("NoteLink"));
    noteLink_->setCursor(Qt::PointingHandCursor);
    QFont underlined = noteLink_->font();
    underlined.setUnderline(true);
    noteLink_->setFont(underlined);
    noteLink_->clicked = [this] { noteClicked(); };
    auto* note = new QVBoxLayout;
    note->setSpacing(0);
    note->addWidget(hinweis);
    note->addWidget(new QLabel(
        QStringLiteral("Wenn Sie ALLE Termine des Zeitfalters übertragen möchten, verwenden Sie am besten"),
        this));
    note->addWidget(
        new QLabel(QStringLiteral("die entsprechenden Datensicherungs-Funktionen im Bereich"), this));
    note->addWidget(noteLink_);

    auto* root = new QVBoxLayout(this);
    root->addWidget(toolBar_);
    root->addWidget(pages_, 1);
    root->addLayout(options);
    root->addLayout(note);

    // QDialog emits finished when a visible dialog is closed, but not on hide() and not when
    // close() meets a window that was never shown. onClose() therefore runs only after a real
    // close.
    connect(this, &QDialog::finished, this, [this] { onClose(); });
    // The window sees every key before its controls.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

    const WindowPlacement& pl = s.Placement;
    if (pl.hasSize()) resizeWithinScreen(*this, pl.Width, pl.Height);
    else resize(640, 420);
}

ImportExportWindow::~ImportExportWindow() = default;

// Finds the action by its visible text, so the caption must match exactly; the result is null when
// none does.
QAction* ImportExportWindow::toolAction(const QString& caption) const {
    for (QAction* a : toolBar_->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

QAction* ImportExportWindow::menuAction(const QString& caption) const {
    for (QAction* a : menu_->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

// ------------------------------------------------------------------------------------------ main window

void ImportExportWindow::openWindow() { bringUp(); }

void ImportExportWindow::addToExport(const TTermin* entry) {
    if (!entry) return;
    // add() may leave the list as it was. The size shows this, and then the window is neither
    // refreshed nor brought up.
    const int before = export_.size();
    export_.add(session_.kalender(), *entry);
    if (export_.size() == before) return;
    refresh();
    showPage(exportView_);
    bringUp();
}

void ImportExportWindow::exportMarkedDays(const std::vector<int>& days) {
    showPage(exportView_);
    bringUp();
    appendMarkedRange(export_, session_.kalender(), days, session_.filter());
    // Showing the window has already refreshed the view, but before the days were appended; the
    // new rows need this second run.
    refresh();
}

MainWindowDrop ImportExportWindow::dropOnMainWindow(const QStringList& paths) {
    MainWindowDrop out;
    // Only the export list starts empty here. The import list is emptied by offerImport() at the
    // end.
    export_.clear();
    refresh();
    bringUp();
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) continue;
        const QString suffix = suffixOf(path);
        if (suffix == QStringLiteral("hol")) {
            if (!ask(QStringLiteral("Wollen Sie die Feiertagsdatei \"%1\" wirklich integrieren?").arg(path)))
                continue;
            // The copy keeps its file name inside the data directory. When the name is already
            // taken there, nothing is copied and the steps below run as after a copy.
            const QString target = QDir(session_.dataDir()).filePath(QFileInfo(path).fileName());
            // A holiday file of that name stays as it is.
            if (!QFileInfo::exists(target) && !copyFileAtomic(path, target).ok()) {
                say(QStringLiteral("Die Feiertagsdatei \"%1\" konnte nicht kopiert werden.").arg(path));
                continue;
            }
            say(QStringLiteral(
                "Feiertage integriert. Zeitfalter wird nun geschlossen. \r\nBeim nächsten Start "
                "stehen die integrierten Daten dann zur Verfügung."));
            out.closeMainWindow = true;
            hide();
            // Leaves the loop at once because the main window is about to close: with "a.hol"
            // confirmed, a following "b.ics" is not read and the import question is not asked.
            return out;
        }
        // Files are only collected here, so several dropped files lead to one question after the
        // loop. Other suffixes are passed over without a message.
        if (suffix == QStringLiteral("zef6") || suffix == QStringLiteral("ics")) loadFile(path);
    }
    // Also runs when nothing was loaded, since it closes the window that was brought up above.
    offerImport();
    return out;
}

void ImportExportWindow::importAtStart(const QString& path) {
    // No path or a missing file leaves the window and both lists untouched.
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    loadFile(path);
    offerImport();
}

void ImportExportWindow::offerImport() {
    if (!import_.empty()) {
        bringUp();
        // Every row is marked so that markedRows() hands the whole list to importRows() on "Yes".
        selectAllImports();
        if (ask(transfer_text::kAskImport)) importRows(markedRows(importView_));
    }
    // The list is emptied after either answer, and only after importRows() has used it.
    import_.clear();
    fillImportView();
    close();
}

// ------------------------------------------------------------------------------------------ commands

void ImportExportWindow::saveZef6() {
    // Rows whose entry is gone count as empty: nothing to write, nothing asked.
    const std::vector<TTermin> entries = export_.entries(session_.kalender());
    if (entries.empty()) return;
    const QString path = chooseFile(
        {true, QStringLiteral("Als ZEF6 Datei speichern..."), kZef6Filter, QStringLiteral("zef6")});
    if (path.isEmpty()) return;
    // On failure only the error is said and the success message is skipped. The CSV and iCalendar
    // exports have no such success message.
    if (const Status s = writeZef6(entries, path); !s) {
        say(s.error());
        return;
    }
    say(transfer_text::kSaved);
}

void ImportExportWindow::loadZef6() {
    // The combined filter stands first because a file dialog starts with its first filter, so both
    // kinds of file are listed without switching.
    const QString path =
        chooseFile({false, QStringLiteral("ZEF6 Datei laden..."),
                    QStringLiteral("Zeitfalter-Termine und iCalendar (*.zef6 *.ZEF6 *.ics *.ICS);;") +
                        kZef6Filter + QStringLiteral(";;") + kIcsFilter,
                    QStringLiteral("zef6")});
    // "Import" comes to the front even when the dialog was cancelled.
    showPage(importView_);
    if (!path.isEmpty()) loadFile(path);
}

void ImportExportWindow::loadZef5() {
    const QString path =
        chooseFile({false, QStringLiteral("ZEF Datei laden..."), kZef5Filter, QStringLiteral("zef")});
    showPage(importView_);
    if (!path.isEmpty()) loadFile(path);
}

void ImportExportWindow::loadIcs() {
    const QString path =
        chooseFile({false, QStringLiteral("ICS Datei laden..."), kIcsFilter, QStringLiteral("ics")});
    showPage(importView_);
    if (!path.isEmpty()) loadFile(path);
}

// Rows are added to those already waiting: a file with 3 entries and then one with 2 leave 5 rows,
// and the second call returns 2. A missing file returns 0 without a message, an unreadable one
// returns 0 after its error is said.
int ImportExportWindow::loadFile(const QString& path) {
    showPage(importView_);
    if (!QFileInfo::exists(path)) return 0;
    const IcsOptions ics = IcsOptions::around(session_.clock().today(), session_.categories());
    QStringList notes;
    auto read = readImport(path, ics, session_.clock(), &notes);
    if (!read) {
        say(read.error());
        return 0;
    }
    // What an iCalendar file could not give as it is (a recurrence taken as single appointments).
    if (!notes.isEmpty()) say(notes.join(QStringLiteral("\n")));
    // Cancellations act on the calendar at once and do not pass through the import list, so a file
    // holding nothing else returns 0 even if it deleted entries.
    if (!read->cancelled.empty()) deleteCancelled(read->cancelled);
    // The count is taken before the move below, because the size of a moved-from container cannot
    // be relied on.
    const int n = static_cast<int>(read->entries.size());
    import_.append(std::move(read->entries));
    fillImportView();
    return n;
}

void ImportExportWindow::deleteCancelled(const std::vector<IcsCancellation>& cancelled) {
    Kalender& kal = session_.kalender();
    // The plan is made once, before the first deletion, and its indexes serve the whole loop.
    // applyCancel() must therefore leave the other planned entries at their index.
    const CancelPlan plan = planCancellations(kal, cancelled);
    int deleted = 0;
    for (const CancelTarget& c : plan.targets) {
        TTermin& e = kal.at(c.index);
        const DeleteQuestion q = cancelQuestion(e, c.day, c.andLater);
        // Without the deletion hook a plain question is asked and its yes or no is mapped to a
        // choice. Any answer but Ja skips this entry and goes on to the next.
        const DeleteChoice answer = hooks_.askDelete ? hooks_.askDelete(q)
                                    : ask(q.text)    ? DeleteChoice::Ja
                                                     : DeleteChoice::Nein;
        if (answer != DeleteChoice::Ja) continue;
        deleted += applyCancel(kal, e, c.day, c.andLater).confirmed;
    }
    // What was missing and what was deleted go into one message. With three targets answered yes,
    // no, yes and one confirmed each, `deleted` is 2 and its line follows the missing ones.
    QStringList report = plan.missing;
    if (deleted > 0) {
        // Called once after the loop rather than for each deletion, and not at all when nothing
        // was deleted.
        if (hooks_.dataChanged) hooks_.dataChanged();
        refresh();
        report << transfer_text::cancelledAndDeleted(deleted);
    }
    if (!report.isEmpty()) say(report.join(QStringLiteral("\n")));
}

// An empty selection is passed on without a check. An early return here would take away the case
// where nothing is marked and all rows are meant.
void ImportExportWindow::importMarked() { importRows(markedRows(importView_)); }

void ImportExportWindow::importRows(const std::vector<int>& rows) {
    const int n = importEntries(import_, rows, session_.kalender());
    // importEntries() works on the import list itself, so its rows are shown again before the
    // result is said.
    fillImportView();
    // With nothing taken over, the hook stays silent and the calendar counts as unchanged; the
    // message below still comes and names 0.
    if (n > 0) {
        if (hooks_.dataChanged) hooks_.dataChanged();
        refresh();
    }
    say(transfer_text::imported(n));
}

void ImportExportWindow::exportCsv() {
    const std::vector<TTermin> entries = export_.entries(session_.kalender());
    if (entries.empty()) return;
    const QString path =
        chooseFile({true, QStringLiteral("Als CSV Datei exportieren..."),
                    QStringLiteral("CSV-Dateien (UTF8-BOM) (*.csv)"), QStringLiteral("csv")});
    if (path.isEmpty()) return;
    // Taken from the controls as they stand now; the settings receive these values only when the
    // window closes.
    const CsvOptions o{Begrenzung->text(), Trennung->text(), HeaderinFirstLine->isChecked()};
    if (const Status s = writeCsv(entries, path, o, session_.categories()); !s) say(s.error());
}

void ImportExportWindow::exportIcs() {
    const std::vector<TTermin> entries = export_.entries(session_.kalender());
    if (entries.empty()) return;
    const QString path = chooseFile({true, QStringLiteral("Als ICS Datei exportieren..."),
                                     QStringLiteral("ICAL / ICS-Dateien (*.ics)"), QStringLiteral("ics")});
    if (path.isEmpty()) return;
    // What the file cannot carry as it is (a series written as its days) is said.
    QStringList notes;
    const IcsOptions o = IcsOptions::around(session_.clock().today(), session_.categories());
    // An error hides the notes; notes alone are said after a successful write, and a write without
    // notes ends silently.
    if (const Status s = writeIcs(entries, path, o, &notes); !s) say(s.error());
    else if (!notes.isEmpty()) say(notes.join(QStringLiteral("\n")));
}

void ImportExportWindow::markAll() {
    if (pages_->currentWidget() == importView_) importView_->selectAll();
    else exportView_->selectAll();
}

void ImportExportWindow::deleteMarked() {
    const std::vector<int> rows = markedRows(exportView_);
    if (rows.empty()) return;
    // Read before the refresh, because the smaller row count makes fill() rebuild the list and
    // lose the current row.
    const int current = exportView_->currentRow();
    export_.remove(rows);
    refresh();
    // Keeps the cursor near its old place: with row 4 current and 3 rows left, min(4, 2) gives the
    // last row. Setting the current row also marks it, so the next deletion can go on from there.
    if (exportView_->count() > 0) exportView_->setCurrentRow(std::min(current, exportView_->count() - 1));
}

void ImportExportWindow::copyToClipboard() {
    // The text covers the whole export list, whatever is marked.
    const QString text = export_.clipboardText(session_.kalender());
    if (hooks_.copyText) hooks_.copyText(text);
    else QGuiApplication::clipboard()->setText(text);
}

void ImportExportWindow::runFilter(ExportFilter f) {
    // Adds to the rows already listed, so filters can be run one after the other to combine their
    // results.
    appendByFilter(export_, session_.kalender(), f, session_.filter());
    refresh();
}

void ImportExportWindow::exportMarkedRange() {
    // The marked days are known only to the main window, so without this hook there is no fallback
    // and nothing happens.
    if (!hooks_.markedDays) return;
    appendMarkedRange(export_, session_.kalender(), hooks_.markedDays(), session_.filter());
    refresh();
}

void ImportExportWindow::dropOnWindow(const QStringList& paths) {
    for (const QString& path : paths) {
        // The import module decides by the path what is an exchange file. Loaded rows stay listed
        // until the user imports them; unlike a drop on the main window, no question follows.
        if (importFileKind(path) != ImportFileKind::Unknown) loadFile(path);
    }
}

// The export list is resolved against the calendar on each call, so edited entries show their
// present text. Marks survive as long as the row count stays the same.
void ImportExportWindow::refresh() { fill(exportView_, export_.rowTexts(session_.kalender())); }

// ------------------------------------------------------------------------------------------ helpers

void ImportExportWindow::showPage(QWidget* page) { pages_->setCurrentWidget(page); }

void ImportExportWindow::bringUp() {
    // show() does not lift a window that is already visible, so raising and activating follow.
    // Both showing and activation lead to a refresh.
    show();
    raise();
    activateWindow();
}

void ImportExportWindow::fillImportView() { fill(importView_, import_.rowTexts()); }

void ImportExportWindow::selectAllImports() { importView_->selectAll(); }

std::vector<int> ImportExportWindow::markedRows(const QListWidget* view) const {
    // Walks from top to bottom, so the rows come out ascending and without duplicates: marks on 5,
    // 0 and 2 give 0, 2, 5.
    std::vector<int> rows;
    for (int i = 0; i < view->count(); ++i)
        if (view->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

QString ImportExportWindow::chooseFile(const FileQuestion& q) {
    // A hook's answer is returned as it is, without a check that the file exists. Callers take an
    // empty path as cancelled.
    if (hooks_.chooseFile) return hooks_.chooseFile(q);
    QFileDialog dialog(this, q.title, QString(), q.filter);
    dialog.setAcceptMode(q.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet; opening insists on an existing file.
    dialog.setFileMode(q.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(q.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void ImportExportWindow::say(const QString& text) { showMessage(this, hooks_.message, text); }

bool ImportExportWindow::ask(const QString& question) { return askYesNo(this, hooks_.ask, question); }

void ImportExportWindow::noteClicked() {
    // Closing comes first, so a visible window has stored its settings through onClose() before
    // the settings window opens.
    close();
    if (hooks_.openMaintenance) hooks_.openMaintenance();
}

void ImportExportWindow::onClose() {
    Form5Settings& s = session_.settings().Form5;
    // x() and y() include the window frame while width() and height() leave it out, which matches
    // moving and resizing when the values are applied again.
    s.Placement.Left = x();
    s.Placement.Top = y();
    s.Placement.Width = width();
    s.Placement.Height = height();
    s.Placement.WindowState = WindowPlacement::kNormal;
    s.Begrenzung_Text = Begrenzung->text();
    s.Trennung_Text = Trennung->text();
    s.HeaderinFirstLine_Checked = HeaderinFirstLine->isChecked();
    if (hooks_.writeSettings) hooks_.writeSettings(SettingsSection::Form5);
    else (void)session_.writeSettings(SettingsSection::Form5);
}

// ------------------------------------------------------------------------------------------ events

bool ImportExportWindow::handleKey(QKeyEvent* e) {
    // The result says whether the key is used up. With the focus in an edit field, Delete and
    // Ctrl+A return false so that the field still gets them for its own text.
    const bool inEdit = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Requiring no modifier leaves combinations such as Shift+Delete to the focused control.
    if (e->key() == Qt::Key_Delete && e->modifiers() == Qt::NoModifier) {
        deleteMarked();
        return !inEdit;
    }
    if (e->key() == Qt::Key_A && e->modifiers() == Qt::ControlModifier) {
        exportView_->selectAll();
        return !inEdit;
    }
    return false;
}

bool ImportExportWindow::eventFilter(QObject* watched, QEvent* e) {
    // Returning true keeps the key from the child; otherwise the child receives it as usual. The
    // cast is valid only because the event type is tested first.
    if (e->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(e))) return true;
    return QDialog::eventFilter(watched, e);
}

bool ImportExportWindow::event(QEvent* e) {
    // Back from the main window: the entries may have changed meanwhile.
    if (e->type() == QEvent::WindowActivate) refresh();
    return QDialog::event(e);
}

void ImportExportWindow::keyPressEvent(QKeyEvent* e) {
    // The filter sits on the children, not on the window, so keys that reach the window directly
    // are handled here.
    if (handleKey(e)) return;
    QDialog::keyPressEvent(e);
}

void ImportExportWindow::showEvent(QShowEvent* e) {
    // The stored position is applied at the first show only; later shows leave the window where
    // the user last put it.
    if (!placed_) {
        placed_ = true;
        const WindowPlacement& p = session_.settings().Form5.Placement;
        if (p.hasPosition()) moveWithinScreens(*this, p.Left, p.Top);
    }
    // Entries may have changed while the window was hidden, so the rows are rebuilt before it
    // appears.
    refresh();
    QDialog::showEvent(e);
}

void ImportExportWindow::dragEnterEvent(QDragEnterEvent* e) {
    // Without acceptance here Qt delivers no drop, so a drag without local files is refused from
    // the start.
    if (!droppedPaths(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void ImportExportWindow::dropEvent(QDropEvent* e) {
    const QStringList paths = droppedPaths(e->mimeData());
    if (paths.isEmpty()) return;
    // Accepted before loading, because loadFile() may stop at a message or question while the
    // drag's source waits for the result.
    e->acceptProposedAction();
    dropOnWindow(paths);
}

} // namespace zf
