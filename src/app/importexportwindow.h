#pragma once
// ImportExportWindow "Import / Export von einzelnen Terminen": the export list with its filters and writers,
// the import list filled from exchange files, and the import into the calendar. Created once with the main
// window as its owner, not modal, kept above the main window. The main window hands it entries and the marked
// days and passes on files dropped onto it; the window hands back every import through `dataChanged`.
#include "editing/deletion.h"
#include "exchange/importing.h"
#include "exchange/transfer.h"
#include "session/session.h"

#include <QDialog>
#include <QLabel>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QMimeData;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace zf {

namespace transfer_text {
inline const QString kZef6Speichern = QStringLiteral("*.zef6 speichern");
inline const QString kZef6Laden = QStringLiteral("*.zef6 laden");
inline const QString kImportieren = QStringLiteral("Importieren");
inline const QString kMehr = QStringLiteral("Mehr...");
inline const QString kCsv = QStringLiteral("*.csv exportieren");
inline const QString kIcs = QStringLiteral("als ics / ical exportieren");
inline const QString kAlleMarkieren = QStringLiteral("alle Termine markieren");
inline const QString kMarkierteLoeschen = QStringLiteral("markierte Termine löschen");
inline const QString kZwischenablage =
    QStringLiteral("Termine in der Exportliste in die Zwischenablage kopieren");
inline const QString kZefLaden = QStringLiteral(".zef Datei laden (aus Zeitfalter 5)");
inline const QString kIcsLaden = QStringLiteral(".ics Datei laden (iCalendar)");
inline const QString kMarkierterBereich =
    QStringLiteral("alle Termine des im Kalender markierten Bereichs exportieren");
} // namespace transfer_text

// A file dialog the window needs. Tests answer it without a modal wait.
struct FileQuestion {
    bool save = false; // a save dialog; otherwise an open dialog for existing files
    QString title;
    QString filter;        // in Qt's form: "Name (*.a *.b)", several joined by ";;"
    QString defaultSuffix; // appended to a name typed without one
};

struct ImportExportHooks {
    // Messages and Yes/No questions; empty: message boxes.
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The deletion question before an entry a file calls off is deleted, in the main window's box; empty:
    // asked as a Yes/No question.
    std::function<DeleteChoice(const DeleteQuestion&)> askDelete;
    // The chosen file, empty when cancelled; empty hook: a file dialog.
    std::function<QString(const FileQuestion&)> chooseFile;
    // An import appended entries to the entry list, or a cancellation deleted some: refill the day list and
    // the task lists and run the data-changed step (save the store, schedule the synchronisation).
    std::function<void()> dataChanged;
    // The note's last line was clicked and the window has closed: open the settings window on "Wartung".
    std::function<void()> openMaintenance;
    // The marked day rows of the calendar as day numbers, in row order.
    std::function<std::vector<int>()> markedDays;
    // The clipboard text of the export list; empty: the system clipboard.
    std::function<void(const QString&)> copyText;
    // The window's section of the settings changed (at every close); empty: the session writes it.
    std::function<void(SettingsSection)> writeSettings;
};

// What a drop on the main window leaves to the main window.
struct MainWindowDrop {
    bool closeMainWindow = false; // a holiday file was integrated: the main window closes now
};

// The local files of a drag's data, in order.
QStringList droppedPaths(const QMimeData* data);

// The note's last line: a click closes the window and opens the settings.
class NoteLink : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

class ImportExportWindow : public QDialog {
public:
    ImportExportWindow(Session& session, ImportExportHooks hooks = {}, QWidget* owner = nullptr);
    ~ImportExportWindow() override;

    // --- what the main window calls
    // Tool-bar button "Im-/Export": shows the window.
    void openWindow();
    // "Exportieren" of the entry menu: appends the entry (nothing for none), shows the window on "Export".
    void addToExport(const TTermin* entry);
    // "Markierte eingeblendete Termine exportieren...": shows the window on "Export" and runs the
    // marked-range filter over these day numbers (row order).
    void exportMarkedDays(const std::vector<int>& days);
    // Files dropped onto the main window: holiday files are offered for integration, exchange files are
    // offered for import; afterwards the import list is empty and the window closed.
    MainWindowDrop dropOnMainWindow(const QStringList& paths);
    // The show sequence's exchange file named on the command line: offered for import when it exists and
    // holds entries; afterwards the import list is empty and the window closed.
    void importAtStart(const QString& path);

    // --- the window's commands
    void saveZef6();     // "*.zef6 speichern"
    void loadZef6();     // "*.zef6 laden" (iCalendar files too)
    void loadZef5();     // ".zef Datei laden (aus Zeitfalter 5)"
    void loadIcs();      // ".ics Datei laden (iCalendar)"
    void importMarked(); // "Importieren": the marked import items, all when none is marked
    void exportCsv();    // "*.csv exportieren"
    void exportIcs();    // "als ics / ical exportieren"
    void markAll();      // "alle Termine markieren": the list of the page in front
    void deleteMarked(); // "markierte Termine löschen": marked items of the export list
    void copyToClipboard();
    void runFilter(ExportFilter f);
    void exportMarkedRange(); // the marked days from the main window
    // Files dropped onto this window: exchange files go into the import list.
    void dropOnWindow(const QStringList& paths);
    // Reads one exchange file into the import list and brings "Import" to front; a file that cannot be read
    // is said and adds nothing. Entries a file calls off (METHOD:CANCEL) are deleted at once, each after the
    // deletion question; one not in the calendar is said. Returns how many entries it added.
    int loadFile(const QString& path);
    // The rows again from the entry list as it stands.
    void refresh();

    ExportList& exportList() { return export_; }
    ImportList& importList() { return import_; }
    QTabWidget* pages() const { return pages_; }
    QListWidget* exportView() const { return exportView_; }
    QListWidget* importView() const { return importView_; }
    QMenu* moreMenu() const { return menu_; }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* toolAction(const QString& caption) const;
    QAction* menuAction(const QString& caption) const;
    QPushButton* csvButton() const { return csvButton_; }
    QPushButton* icsButton() const { return icsButton_; }
    QLineEdit* quoteField() const { return Begrenzung; }
    QLineEdit* separatorField() const { return Trennung; }
    QCheckBox* headerBox() const { return HeaderinFirstLine; }
    NoteLink* noteLink() const { return noteLink_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool handleKey(QKeyEvent* e);
    void showPage(QWidget* page);
    void bringUp();
    void fillImportView();
    void selectAllImports();
    std::vector<int> markedRows(const QListWidget* view) const;
    // Asks for the import of every listed entry, imports on "Yes", then empties the list and closes.
    void offerImport();
    void importRows(const std::vector<int>& rows);
    void deleteCancelled(const std::vector<IcsCancellation>& cancelled);
    QString chooseFile(const FileQuestion& q);
    void say(const QString& text);
    bool ask(const QString& question);
    void onClose();
    void noteClicked();

    Session& session_;
    ImportExportHooks hooks_;
    ExportList export_;
    ImportList import_;
    bool placed_ = false;

    QToolBar* toolBar_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QListWidget* exportView_ = nullptr;
    QListWidget* importView_ = nullptr;
    QMenu* menu_ = nullptr;
    QPushButton* csvButton_ = nullptr;
    QPushButton* icsButton_ = nullptr;
    QLineEdit* Begrenzung = nullptr;
    QLineEdit* Trennung = nullptr;
    QCheckBox* HeaderinFirstLine = nullptr;
    NoteLink* noteLink_ = nullptr;
};

} // namespace zf
