/*
 * Reads a backup archive or a data folder into one preview, shows its contents page by page and,
 * after a confirmation, replaces the current data with it. Both sources end in present(), which
 * empties the window before it fills the lists. The preview held in preview_ is the shared state:
 * take-over and the opening of a note do nothing without it. Closing, showing the window again or
 * reading another source discards it through clear(), so a take-over has to run while the preview
 * is still loaded.
 */
#include "app/restorewindow.h"

#include "app/dialogs.h"
#include "storage/storeguard.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace zf {

RestoreWindow::RestoreWindow(Paths paths, QString backupFolder, RestoreWindowHooks hooks, QWidget* parent)
    : QDialog(parent), paths_(std::move(paths)), backupFolder_(std::move(backupFolder)),
      hooks_(std::move(hooks)) {
    setWindowTitle(QStringLiteral("Dateninhalt"));
    setModal(false);
    resize(720, 480);

    BtnArchiv = new QPushButton(QStringLiteral("Eine Zeitfalter-Datensicherung (ZIP) öffnen..."), this);
    BtnOrdner = new QPushButton(QStringLiteral("Daten in einem Zeitfalter-Verzeichnis suchen*..."), this);
    pathLine_ = new QLabel(this);
    pathLine_->setWordWrap(true);
    pathLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentList_ = new QListWidget(this);
    contentList_->setMaximumWidth(220);
    pages_ = new QStackedWidget(this);
    for (int i = 0; i < kRestorePageCount; ++i) {
        auto* list = new QListWidget(pages_);
        list->setAccessibleName(restorePageCaption(i));
        // Page i lands at stack index i. page() and the row handler of the content list both rely
        // on this order.
        pages_->addWidget(list);
        // Only entries of the notes page stand for files that can be opened, so the other pages
        // get no handler.
        if (i == kPageNotizen)
            connect(list, &QListWidget::itemActivated, this, [this, list](QListWidgetItem* item) {
                pageItemActivated(kPageNotizen, list->row(item));
            });
    }
    BtnUebernehmen = new QPushButton(QStringLiteral("Alle diese Daten jetzt übernehmen (!)"), this);
    BtnUebernehmen->setEnabled(false);
    BtnSchliessen = new QPushButton(QStringLiteral("Schließen"), this);

    auto* sources = new QHBoxLayout;
    sources->addWidget(BtnArchiv);
    sources->addWidget(BtnOrdner);
    sources->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(contentList_);
    lists->addWidget(pages_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnUebernehmen);
    buttons->addStretch();
    buttons->addWidget(BtnSchliessen);
    auto* main = new QVBoxLayout(this);
    main->addLayout(sources);
    main->addWidget(pathLine_);
    main->addLayout(lists, 1);
    main->addLayout(buttons);

    connect(BtnArchiv, &QPushButton::clicked, this, [this] { openArchiveChooser(); });
    connect(BtnOrdner, &QPushButton::clicked, this, [this] { openFolderChooser(); });
    connect(BtnUebernehmen, &QPushButton::clicked, this, [this] { takeOverData(); });
    connect(BtnSchliessen, &QPushButton::clicked, this, [this] { reject(); });
    connect(contentList_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the content list reports row -1. The range check leaves the visible page alone
        // then.
        if (row >= 0 && row < kRestorePageCount) pages_->setCurrentIndex(row);
    });
}

// The cast holds because the constructor puts nothing but QListWidgets into the stack. An index
// outside 0 to kRestorePageCount - 1 gives null.
QListWidget* RestoreWindow::page(int index) const {
    return index >= 0 && index < kRestorePageCount ? static_cast<QListWidget*>(pages_->widget(index))
                                                   : nullptr;
}

int RestoreWindow::currentPage() const { return pages_->currentIndex(); }

void RestoreWindow::showWindow() {
    clear();
    showWindowInFront(this);
}

void RestoreWindow::openArchiveChooser() {
    // Without an existing backup folder the start is an empty string, which leaves the choice of
    // the first folder to the dialog or hook.
    const QString start = QFileInfo(backupFolder_).isDir() ? backupFolder_ : QString();
    QString path;
    if (hooks_.chooseArchive) path = hooks_.chooseArchive(start);
    else
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Sicherungsdatei öffnen..."), start,
                                            QStringLiteral("ZIP-Archive (*.zip)"));
    if (!path.isEmpty()) openArchive(path);
}

void RestoreWindow::openFolderChooser() {
    // The previous version's folder is where data of an older installation is most likely found.
    const QString start = QFileInfo(paths_.previous).isDir() ? paths_.previous : QDir::homePath();
    QString folder;
    if (hooks_.chooseFolder) folder = hooks_.chooseFolder(start);
    else folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner auswählen"), start);
    if (!folder.isEmpty()) openFolder(folder);
}

// The archive is read before present() runs, so an earlier preview still exists during the read
// and goes only afterwards.
void RestoreWindow::openArchive(const QString& archivePath) {
    present(openRestoreArchive(archivePath, paths_));
}

void RestoreWindow::openFolder(const QString& folder) {
    // A folder that is not there leaves everything as it is.
    if (!QFileInfo(folder).isDir()) return;
    present(readRestoreFolder(folder, paths_));
}

void RestoreWindow::present(Result<RestorePreview> read) {
    // The lists are appended to below, so old rows must go first. A failed read therefore also
    // leaves an empty window with take-over disabled.
    clear();
    if (!read) {
        message(read.error());
        return;
    }
    preview_ = std::move(*read);
    // Refers to the stored preview, not to the moved-from argument, and is valid only until the
    // next clear().
    const RestorePreview& p = *preview_;
    pathLine_->setText(p.pathLine);
    for (int i = 0; i < kRestorePageCount; ++i) {
        QListWidget* list = page(i);
        list->addItems(p.pages[static_cast<std::size_t>(i)]);
        const int sel = p.selectedRow[static_cast<std::size_t>(i)];
        // A negative row means that the preview suggests no selection for this page.
        if (sel >= 0) list->setCurrentRow(sel);
    }
    contentList_->addItems(p.contentList);
    contentList_->setCurrentRow(0);
    pages_->setCurrentIndex(0);
    setWindowTitle(p.windowCaption);
    BtnUebernehmen->setEnabled(p.canTakeOver);
    message(p.message);
}

void RestoreWindow::clear() {
    preview_.reset(); // removes the unpacked folder of an archive
    pathLine_->clear();
    contentList_->clear();
    for (int i = 0; i < kRestorePageCount; ++i) page(i)->clear();
    pages_->setCurrentIndex(0);
    BtnUebernehmen->setEnabled(false);
    setWindowTitle(QStringLiteral("Dateninhalt"));
}

void RestoreWindow::pageItemActivated(int pageIndex, int row) {
    if (!preview_ || pageIndex != kPageNotizen || row < 0) return;
    // The row text itself serves as the file name below the source folder, so rows of this page
    // must not carry extra decoration.
    const QString name = page(kPageNotizen)->item(row)->text();
    const QString path = QDir(preview_->sourceFolder).filePath(name);
    if (hooks_.openFile) hooks_.openFile(path);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void RestoreWindow::takeOverData() {
    if (!preview_ || !preview_->canTakeOver) return;
    if (!ask(QStringLiteral(
            "Wollen Sie die gefundenen Daten wirklich übernehmen und die derzeitig im Zeitfalter "
            "vorhandenen Termine, Notizen usw. damit ersetzen?")))
        return;
    TakeOverOptions options;
    // "No" here does not cancel: the take-over goes on with the data alone. Both questions come
    // before the lock, so it is not held while the user decides.
    options.withSettings =
        ask(QStringLiteral("Möchten Sie zu den Daten auch noch die Programmeinstellungen übernehmen?"));
    // The tool may be writing the store at this moment; the files are replaced under its lock.
    StoreLock lock(paths_.data);
    if (auto st = lock.acquire(kStoreLockWaitMs); !st) {
        // The preview stays loaded after a failed lock, so the user can simply press the button
        // again.
        message(st.error() + QStringLiteral("\nEs wurden keine Daten übernommen."));
        return;
    }
    const TakeOverResult r = takeOver(*preview_, paths_, options);
    message(r.message);
    // When the program need not end, the window stays open with its preview.
    if (!r.endProgram) return;
    // The preview is released only now because takeOver() reads from it, and before the hook
    // because that ends the program.
    clear();
    hide();
    if (hooks_.endProgram) hooks_.endProgram();
}

void RestoreWindow::reject() {
    clear();
    QDialog::reject();
}

void RestoreWindow::closeEvent(QCloseEvent* e) {
    // The base handler can call reject(), which clears again. The second pass finds nothing left
    // and does no harm.
    clear();
    QDialog::closeEvent(e);
}

void RestoreWindow::message(const QString& text) { showMessage(this, hooks_.message, text); }

bool RestoreWindow::ask(const QString& question) { return askYesNo(this, hooks_.ask, question); }

} // namespace zf
