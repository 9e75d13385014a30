#pragma once
// WindowSet: the main window's secondary windows. Each is made once, in this order, when the window is set
// up, and kept until the program ends; a window never opened writes nothing to the settings file. Their
// hooks lead back into the main window's routing.
#include <QTimer>

class QWidget;

#include <memory>

namespace zf {

class MainWindow;
class EntryEditorWindow;
class NoteWindow;
class HelpWindow;
class EggTimerWindow;
class YearOverviewWindow;
class SearchWindow;
class ImportExportWindow;
class GoToDateWindow;
class PrintWindow;
class DesktopWallpaper;
class InfoWindow;
class RestoreWindow;
class SettingsWindow;

// A window of the program other than `main` is shown (a message box or dialog too).
bool otherWindowShown(const QWidget* main);

class WindowSet {
public:
    explicit WindowSet(MainWindow& w);
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    EntryEditorWindow* entryEditor() const { return entryEditorWindow_; }
    NoteWindow* note() const { return noteWindow_; }
    HelpWindow* help() const { return helpWindow_; }
    EggTimerWindow* eggTimer() const { return eggTimer_; }
    YearOverviewWindow* yearOverview() const { return yearOverview_; }
    SearchWindow* search() const { return searchWindow_; }
    ImportExportWindow* importExport() const { return importExport_; }
    GoToDateWindow* goToDate() const { return goToWindow_; }
    PrintWindow* print() const { return printWindow_; }
    DesktopWallpaper* wallpaper() const { return wallpaper_.get(); }
    InfoWindow* info() const { return infoWindow_; }
    RestoreWindow* restore() const { return restoreWindow_; }
    SettingsWindow* settings() const { return settingsWindow_; }

    // The wallpaper's first drawing, a second after the first show.
    void startWallpaperTimer() { wallpaperStartTimer_.start(); }

private:
    MainWindow& w_;
    EntryEditorWindow* entryEditorWindow_ = nullptr;
    NoteWindow* noteWindow_ = nullptr;
    HelpWindow* helpWindow_ = nullptr;
    EggTimerWindow* eggTimer_ = nullptr;
    YearOverviewWindow* yearOverview_ = nullptr;
    SearchWindow* searchWindow_ = nullptr;
    ImportExportWindow* importExport_ = nullptr;
    GoToDateWindow* goToWindow_ = nullptr;
    PrintWindow* printWindow_ = nullptr;
    std::unique_ptr<DesktopWallpaper> wallpaper_;
    QTimer wallpaperStartTimer_;
    InfoWindow* infoWindow_ = nullptr;
    RestoreWindow* restoreWindow_ = nullptr;
    SettingsWindow* settingsWindow_ = nullptr;
};

} // namespace zf
