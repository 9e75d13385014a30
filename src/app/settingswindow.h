#pragma once
// SettingsWindow "Einstellungen": the program-wide settings on nine pages, the maintenance commands, the
// category administration and the holiday choice. The window edits a copy of the settings record; every
// change that takes effect at once, and closing, hands the copy to `apply`, from where the rest of the
// program follows.
#include "app/settingspages.h"
#include "core/result.h"
#include "storage/categories.h"
#include "storage/datadir.h"
#include "storage/settings.h"
#include "sync/secrets.h"

#include <QDialog>
#include <QHash>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QUrl;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace zf {

class CategoryListView;

struct SettingsWindowHooks {
    // Messages and Yes/No questions; empty: message boxes.
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The settings take effect (an immediate effect, or closing). Required.
    std::function<void(const SettingsRecord&)> apply;
    // Writes the section Form3 of the record last applied; closing calls it after apply.
    std::function<Status()> write;
    // F1.
    std::function<void()> openHelp;
    // F9, F10 and the open-folder buttons; empty: nothing.
    std::function<void(const QString& folder)> openFolder;
    // "Änderungen übernehmen" on the page "Kategorien": publish and save the list, LBKat_Tag follows with the
    // record. Returns the error to show.
    std::function<Status(const KategorienListe& list)> applyCategories;
    // A title for "hinzufügen" / "Titel ändern"; nullopt: cancelled. Empty hook: an input dialog.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& text)>
        askText;
    // A colour for "Farbe ändern" (0x00BBGGRR); nullopt: cancelled. Empty hook: a colour dialog.
    std::function<std::optional<int>(int colour)> chooseColour;
    // The commands of the page "Wartung"; a missing one leaves its button disabled.
    std::function<void()> manualBackup;
    std::function<void()> openRestore;
    std::function<void()> migrate;
    std::function<void()> deleteOld; // with the record's DelTermineAlter_Value applied first
    std::function<void()> deleteAll;
    // "Autostart aktivieren": whether the entry is in effect, and switching it.
    std::function<bool()> autostartOn;
    std::function<Status(bool on)> setAutostart;
    // "Vorschau" on the page "Als Desktophintergrund": paint the wallpaper calendar now; missing: disabled.
    std::function<void()> wallpaperPreview;
    // "Aktivieren" switched off (the main window has been shown): put the normal wallpaper back.
    std::function<void()> wallpaperOff;
    // The picture for "Vorlage ändern..."; empty string: cancelled. Empty hook: a file dialog.
    std::function<QString()> chooseTemplatePicture;
    // The screen's size in pixels for a new template; empty hook: the primary screen's.
    std::function<QSize()> screenSize;
    // The password buttons and the proxy password: keeps the typed password (in the secret store, or
    // enciphered in the record's value) and hands it to the synchronisation. Empty hook: enciphered into the
    // record's value only.
    std::function<void(SecretKind kind, const QString& clear, Form3Settings& s)> storePassword;
    // "Neues Konto anlegen", "Konto verwalten": the web browser. Empty hook: the desktop's default.
    std::function<void(const QUrl& url)> openUrl;
    // "Synchronisations-Informationen ... zurücksetzen." after the confirmation; missing: disabled.
    std::function<Status()> resetSyncInformation;
    // Why the own server's synchronisation cannot be switched on (this folder syncs with another kind of
    // server), or nothing; empty hook: nothing.
    std::function<std::optional<QString>()> otherSyncSetUp;
};

class SettingsWindow : public QDialog {
public:
    // `settings` is the record as the program holds it now; `categories` the category list.
    SettingsWindow(Paths paths, const SettingsRecord& settings, KategorienListe categories,
                   SettingsWindowHooks hooks, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Shows the window modally on the stored page, or on `page`. wait=false returns at once (tests).
    void showSettings(std::optional<SettingsPage> page = std::nullopt, bool wait = true);
    // Takes a new state of the program's record and category list; the next show fills the controls from it.
    void setProgramState(const SettingsRecord& settings, const KategorienListe& categories);

    // The copy being edited, with the controls' values as they stand.
    const SettingsRecord& record();
    bool holidaysChanged() const { return holidayChanged_; }

    QTabWidget* pages() const { return pages_; }
    // A page the program adds (CalDav, Abonnements), put at its place in the tab bar.
    void addProgramPage(SettingsPage page, QWidget* content);
    // The tab of a page, -1 when the window has none; the page of the tab in front.
    int pageIndex(SettingsPage page) const;
    SettingsPage currentPage() const;
    QWidget* control(const QString& key) const { return controls_.value(key); }
    QSlider* monthsSlider() const { return monthsSlider_; }
    QLabel* monthsLabel() const { return monthsLabel_; }
    QLabel* daysAheadText() const { return daysAheadLabel_; }
    QCheckBox* autostartBox() const { return autostart_; }
    QListWidget* countryList() const { return countries_; }
    QListWidget* regionList() const { return regions_; }
    QListWidget* specialDayList() const { return specialDays_; }
    QListWidget* optionalDayList() const { return optionalDays_; }
    CategoryListView* categoryList() const { return categoryView_; }
    KategorienVerwaltung& categoryAdmin() { return *categoryAdmin_; }
    QPushButton* button(const QString& caption) const;
    QLineEdit* dataDirField() const { return dataDirField_; }
    QLineEdit* programDirField() const { return programDirField_; }
    QLabel* templatePreview() const { return templatePreview_; }
    QLineEdit* accountPasswordField() const { return accountPassword_; }
    QLineEdit* dataPasswordField() const { return dataPassword_; }
    QLineEdit* proxyPasswordField() const { return proxyPassword_; }
    // "Letzte Server Antwort" on the page "Debug".
    QPlainTextEdit* serverLog() const { return serverLog_; }
    void appendServerLog(const QString& text);

    // Ok, Esc and the window's close button all end here: write, apply, close.
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildDarstellung();
    void buildStartEnde();
    void buildDesktop();
    void buildFeiertage();
    void buildWecker();
    void buildSync();
    void buildWartung();
    void buildKategorien();
    void buildDebug();
    QWidget* addPage(SettingsPage page);
    void insertTab(SettingsPage page, QWidget* tab);

    QCheckBox* check(const char* key);
    QSpinBox* number(const char* key);
    QLineEdit* text(const char* key);
    QComboBox* choice(const char* key, const QStringList& items);
    QPushButton* command(const QString& caption, const std::function<void()>& run);

    void loadControls();
    void storeControls();
    void applyNow();
    void onShow();
    void fillHolidayLists();
    void countryChanged();
    void markHolidays() { holidayChanged_ = true; }
    void refreshAlarmToggles();
    void refreshStartEnde();
    void categoryCommand(const std::function<bool(KategorienVerwaltung&)>& change);
    void addCategory();
    void renameCategory();
    void colourCategory();
    void applyCategoryList();
    void backupFolderMenu();
    void wallpaperSwitchedOff();
    void changeTemplate();
    void loadTemplatePreview();
    void setPassword(SecretKind kind, QLineEdit* field);
    void syncSwitched(bool on);
    void openUrl(const QUrl& url);
    // "OnlineHilfe": the server's help page, or the one installed with the program when no server is set.
    void openOnlineHelp();
    void manageAccount();
    void resetSync();
    void message(const QString& text);
    bool ask(const QString& question);

    Paths paths_;
    SettingsRecord rec_;
    KategorienListe categories_;
    SettingsWindowHooks hooks_;
    HolidayChoices choices_;
    bool holidayChanged_ = false;
    bool filling_ = false;
    bool placed_ = false;

    QTabWidget* pages_ = nullptr;
    std::vector<SettingsPage> tabPages_; // the page of each tab
    QHash<QString, QWidget*> controls_;
    QHash<QString, QPushButton*> buttons_;
    QSlider* monthsSlider_ = nullptr;
    QLabel* monthsLabel_ = nullptr;
    QSlider* daysAhead_ = nullptr;
    QLabel* daysAheadLabel_ = nullptr;
    QCheckBox* autostart_ = nullptr;
    QListWidget* countries_ = nullptr;
    QListWidget* regions_ = nullptr;
    QListWidget* specialDays_ = nullptr;
    QListWidget* optionalDays_ = nullptr;
    QLabel* templatePreview_ = nullptr;
    QLineEdit* dataDirField_ = nullptr;
    QLineEdit* programDirField_ = nullptr;
    QLabel* lastBackup_ = nullptr;
    QLineEdit* accountPassword_ = nullptr;
    QLineEdit* dataPassword_ = nullptr;
    QLineEdit* proxyPassword_ = nullptr;
    QPlainTextEdit* serverLog_ = nullptr;
    CategoryListView* categoryView_ = nullptr;
    std::unique_ptr<KategorienVerwaltung> categoryAdmin_;
};

} // namespace zf
