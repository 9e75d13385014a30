#pragma once
// The program's state for one run: the folders, the settings, the categories, the holidays, the entry list
// with its guarded store, and what is derived from the settings. The main window and the command-line tool
// open it the same way; a change of the settings goes through applySettings, and everything derived follows
// there. Followers (views, controllers) hear of every change through its signals.
#include "core/kalender.h"
#include "core/result.h"
#include "session/filters.h"
#include "storage/categories.h"
#include "storage/datadir.h"
#include "storage/recovery.h"
#include "storage/settings.h"
#include "storage/store.h"
#include "storage/storeguard.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zf {

struct SessionOptions {
    QString binaryDir;  // the folder of the program file; empty: the application's folder
    QString programDir; // the folder of shipped files; empty: resolved from binaryDir
    QString dataDir;    // replaces the data directory (--data)
    // The system as the folder resolution sees it; empty: the real one.
    std::optional<Environment> environment;
    // The settings recovery's question; empty: "no", the defaults stay.
    AskYesNo ask;
    // What the user reads while the session opens (the welcome, the recovery's outcome, a settings file that
    // cannot be read); empty: nothing is said.
    std::function<void(const QString&)> message;
    // Greet a new data directory with the welcome message.
    bool welcome = false;
    // A settings file that cannot be read fails the opening; otherwise it is said and the defaults stay.
    bool settingsMustBeRead = false;
    // A damaged settings file that is not restored stays untouched: the defaults hold for this run, in memory
    // only, and every write of the settings is refused (the tool). Otherwise the defaults replace it (the
    // window, after keeping a copy).
    bool keepDamagedSettings = false;
};

struct SessionOpened {
    bool newDataDirectory = false;  // D was created now
    bool categoriesWritten = false; // an existing D got the default categories
    SettingsRecovery recovery;
    QString categoriesError; // Kategorien.dat could not be read: the list stays empty, saving it is refused
};

// What the day list takes from the settings.
struct DayListSettings {
    int shownMonths = 10; // AnzeigeMonate_Value: the half range is 15 days per month
    int heuteYOffset = 3; // HeuteYOffset_Value: the row today is scrolled to, 99 the first of the month
    friend bool operator==(const DayListSettings&, const DayListSettings&) = default;
};

// How a store that cannot be read is offered to the user; without `choose` the error is returned and the
// store refuses every save.
struct DamagedStoreHooks {
    std::function<int(const QString& text, const QStringList& buttons)> choose;
    std::function<void(const QString&)> message;
};

// Where a change of the entries came from.
enum class EntriesChange {
    Edited,  // a command of this program changed them; they are being saved
    Outside, // another writer or the server changed them; the list in memory holds their change now
};

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(const Clock& clock = systemClock());
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Resolves the folders, sets up a new data directory, checks and recovers the settings, reads them and
    // the categories (an unreadable category file is reported in the outcome, not said), loads the holidays
    // and the note-file list, and makes the guarded store (not read yet: see loadEntries). Fails with a
    // German text where the program cannot go on.
    Result<SessionOpened> open(const SessionOptions& options);
    bool isOpen() const { return store_ != nullptr; }

    const Clock& clock() const { return *clock_; }
    const Paths& paths() const { return paths_; }
    const QString& dataDir() const { return paths_.data; }
    Kalender& kalender() { return kal_; }
    const Kalender& kalender() const { return kal_; }

    // The settings record. Window state that nothing derives from (placements, column widths, the last chosen
    // design) is written here in place; every other change goes through applySettings.
    const SettingsRecord& settings() const { return settings_; }
    SettingsRecord& settings() { return settings_; }
    // Takes the record over, recomputes everything derived from it and then tells every listener once. A
    // window that edits settings works on a copy of settings(), hands it in here when the user confirms, and
    // then writes its sections; nothing is written by applying.
    void applySettings(const SettingsRecord& next);
    // Writes one section of the record to the settings file.
    Status writeSettings(SettingsSection section);
    SettingsStore& settingsStore() { return *settingsStore_; }
    // The settings file is damaged and kept as it is: the record holds the defaults, nothing is written.
    bool settingsKeptDamaged() const { return settingsStore_ && settingsStore_->keptUntouched(); }

    using SettingsListener = std::function<void(const SettingsRecord& before)>;
    // Called with settingsChanged; returns an id for removeListener.
    int addSettingsListener(SettingsListener listener);
    void removeSettingsListener(int id);

    // --- derived from the settings
    const FilterState& filter() const { return filter_; }
    // The tool-bar toggles change the filter directly; they are stored with the main window's section.
    FilterState& filter() { return filter_; }
    const HolidaySettings& holidaySource() const { return holidays_; }
    // Replaces the holidays of the settings for this run (the tool's options); listeners are told.
    void setHolidaySource(const HolidaySettings& holidays);
    const DayListSettings& dayList() const { return dayList_; }
    QString backupFolder() const;

    // --- categories
    const KategorienListe& categories() const { return categories_; }
    // Reads Kategorien.dat again; the more-categories marks follow the stored ones.
    Result<bool> loadCategories();
    // The category page's "Änderungen übernehmen": saves the list, takes it over with every further category
    // shown again, and tells the listeners. A list that cannot be saved changes nothing.
    Status applyCategories(const KategorienListe& list);

    // --- the entry store
    TerminStore& store() { return *store_; }
    // Every load and save of the window goes through it: other writers may share the folder.
    StoreGuard& guard() { return *guard_; }
    // Loads termine.dat under the lock. A file that cannot be read is never overwritten; with a choose hook
    // the user sets it aside, takes the newest backup, or quits (an error).
    Status loadEntries(const DamagedStoreHooks& hooks = {});
    // A command changed the entries: tells the followers (Edited), then saves under the lock. When another
    // writer had changed the file, its entries came in; the followers hear of that (Outside) once the step
    // that changed the data is done.
    Status commitEntries();
    // The list in memory took what another writer or the server saved; `selectedTuid` is the entry selected
    // before, for the views to select again.
    void entriesChangedOutside(const QString& selectedTuid);
    // The entry the user has selected (its TUID, empty for none), kept across a change from outside.
    void setSelectedEntrySource(std::function<QString()> source) { selectedEntry_ = std::move(source); }
    QString selectedEntryTuid() const { return selectedEntry_ ? selectedEntry_() : QString(); }

    // --- today
    // The day number of today as the program last saw it; 0 until a clock watch set it.
    int today() const { return today_; }
    // A new day began (or the first was seen): followers hear of it when the number changed.
    void setToday(int dayNumber);

    // --- subscribed feeds
    // Reads the feeds' entries again (open does it once) and drops the Days; a feed that cannot be read
    // is left out and said in feedProblems.
    void loadFeeds();
    const QStringList& feedProblems() const { return feedProblems_; }

signals:
    // At the end of open (with the defaults as the record before), after each applySettings, after
    // setHolidaySource and after applyCategories, with the record as it was. Those connected first hear
    // first.
    void settingsChanged(const zf::SettingsRecord& before);
    // The category list was read again or applied.
    void categoriesChanged();
    void entriesChanged(zf::EntriesChange change, const QString& selectedTuid);
    void todayChanged(int dayNumber);

private:
    void deriveFromSettings(const SettingsRecord* before);
    void loadHolidays();
    void moreCategoryMarks();
    void notify(const SettingsRecord& before);
    Status offerDamagedStore(const QString& why, const DamagedStoreHooks& hooks);

    const Clock* clock_;
    Kalender kal_;
    Paths paths_;
    SettingsRecord settings_;
    std::unique_ptr<SettingsStore> settingsStore_;
    KategorienListe categories_;
    FilterState filter_;
    HolidaySettings holidays_;
    DayListSettings dayList_;
    std::unique_ptr<TerminStore> store_;
    std::unique_ptr<StoreGuard> guard_;
    std::vector<std::pair<int, QMetaObject::Connection>> listeners_;
    QStringList feedProblems_;
    int nextListener_ = 1;
    std::function<QString()> selectedEntry_;
    int today_ = 0;
};

} // namespace zf
