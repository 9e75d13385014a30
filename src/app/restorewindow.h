#pragma once
// RestoreWindow "Dateninhalt": shows what a backup archive or another data folder holds and replaces the
// current data with it. Reading and taking over are the storage layer's; this window shows them and asks.
#include "storage/backup.h"
#include "storage/datadir.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace zf {

struct RestoreWindowHooks {
    // Messages and Yes/No questions; empty: message boxes.
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The archive to open, starting in the given folder; empty result: cancelled. Empty hook: a file dialog.
    std::function<QString(const QString& startFolder)> chooseArchive;
    // The folder to read, starting in the given folder; empty result: cancelled. Empty hook: a folder dialog.
    std::function<QString(const QString& startFolder)> chooseFolder;
    // Opens a day-note file with the desktop's program; empty: QDesktopServices.
    std::function<void(const QString& path)> openFile;
    // After a take-over: the program must end at once without saving entries or settings. Required.
    std::function<void()> endProgram;
};

class RestoreWindow : public QDialog {
public:
    RestoreWindow(Paths paths, QString backupFolder, RestoreWindowHooks hooks, QWidget* parent = nullptr);

    // The folder the archive chooser starts in (the resolved backup folder).
    void setBackupFolder(const QString& folder) { backupFolder_ = folder; }
    // Shows the window, not modally, emptied as after a close.
    void showWindow();

    // "Eine Zeitfalter-Datensicherung (ZIP) öffnen..." and "Daten in einem Zeitfalter-Verzeichnis
    // suchen*...".
    void openArchiveChooser();
    void openFolderChooser();
    // Reads an archive or a folder as the two buttons do after their choosers.
    void openArchive(const QString& archivePath);
    void openFolder(const QString& folder);
    // "Alle diese Daten jetzt übernehmen (!)".
    void takeOverData();

    const std::optional<RestorePreview>& preview() const { return preview_; }
    QLabel* pathLine() const { return pathLine_; }
    QListWidget* contentList() const { return contentList_; }
    QListWidget* page(int index) const;
    int currentPage() const;
    QPushButton* takeOverButton() const { return BtnUebernehmen; }
    QPushButton* closeButton() const { return BtnSchliessen; }

    // Esc, "Schließen" and the window's close button: the unpacked folder goes, the lists empty.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void present(Result<RestorePreview> read);
    void clear();
    void pageItemActivated(int page, int row);
    void message(const QString& text);
    bool ask(const QString& question);

    Paths paths_;
    QString backupFolder_;
    RestoreWindowHooks hooks_;
    std::optional<RestorePreview> preview_;

    QPushButton* BtnArchiv = nullptr;
    QPushButton* BtnOrdner = nullptr;
    QLabel* pathLine_ = nullptr;
    QListWidget* contentList_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QPushButton* BtnUebernehmen = nullptr;
    QPushButton* BtnSchliessen = nullptr;
};

} // namespace zf
