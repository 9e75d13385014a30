/*
 * Opens the program's folders and files in a fixed order and keeps the state read from them in
 * step afterwards. open resolves the paths, recovers and reads the settings, loads the categories,
 * derives the filter, holidays and day list, and makes the store; loadEntries then fills the
 * calendar from it. Changed settings pass through applySettings, deriveFromSettings and notify, so
 * listeners find the derived state already updated. Edits pass through commitEntries, which saves
 * through the guard and reports merged entries later. Writing settings and loading or saving
 * entries need a successful open first, since the pointers to the stores start out null.
 */
#include "session/session.h"

#include "feeds/feedlist.h"
#include "storage/backup.h"

#include <QCoreApplication>
#include <QDir>

#include <array>

namespace zf {

namespace {

// File names are appended by plain concatenation, so the slash must be there; the root "/" already
// ends in one and is not doubled.
QString withSlash(const QString& dir) {
    const QString abs = QDir(dir).absolutePath();
    return abs.endsWith(u'/') ? abs : abs + u'/';
}

// deriveFromSettings walks this list to find changed toggles; one left out here would no longer
// follow applySettings.
constexpr std::array kToggles = {ShowToggle::N, ShowToggle::R,  ShowToggle::G, ShowToggle::B,
                                 ShowToggle::Y, ShowToggle::ST, ShowToggle::J, ShowToggle::M};

// The settings a new user starts with: those of the shipped settings.def, else the built-in ones.
SettingsRecord shippedDefaults(const QString& programDir) {
    SettingsRecord rec;
    IniFile def(programDir + QStringLiteral("settings.def"));
    if (def.reload() && !def.document().isEmpty()) readAllSettings(def.document(), rec);
    else readAllSettings(IniDocument::parse(settingsDefText()), rec);
    return rec;
}

} // namespace

// Keeps the address of the clock, which must therefore outlive the session.
Session::Session(const Clock& clock) : clock_(&clock), kal_(clock) {}

Session::~Session() = default;

Result<SessionOpened> Session::open(const SessionOptions& o) {
    auto say = [&o](const QString& text) {
        if (o.message && !text.isEmpty()) o.message(text);
    };
    Environment env = o.environment
                          ? *o.environment
                          : Environment::system(o.binaryDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                      : o.binaryDir);
    if (!o.programDir.isEmpty()) env.programDir = withSlash(o.programDir);
    auto paths = resolvePaths(env, o.dataDir);
    if (!paths) return Error{paths.error()};
    auto prepared = prepareDataDirectory(*paths);
    if (!prepared) return Error{prepared.error()};
    paths_ = *paths;
    SessionOpened opened;
    opened.newDataDirectory = prepared->newDataDirectory;
    opened.categoriesWritten = prepared->categoriesWritten;
    if (opened.newDataDirectory && o.welcome) say(QStringLiteral("Herzlich Willkommen im Zeitfalter!"));

    auto recovery = checkAndRecoverSettings(
        paths_, *clock_, o.ask ? o.ask : AskYesNo([](const QString&) { return false; }),
        o.keepDamagedSettings ? DamagedSettings::KeepInPlace : DamagedSettings::ReplaceWithDefaults);
    if (!recovery) return Error{recovery.error()};
    opened.recovery = *recovery;
    say(recovery->message);

    settingsStore_ = std::make_unique<SettingsStore>(paths_.settingsFile());
    // The damaged file is not read here: the defaults go into memory, and the store gets the text
    // with which it refuses writes.
    if (recovery->keptInPlace) {
        settings_ = shippedDefaults(paths_.program);
        settingsStore_->keepUntouched(
            QStringLiteral("Die Einstellungsdatei „%1“ ist beschädigt und wird nicht überschrieben. Es wurde "
                           "nichts gespeichert.")
                .arg(QDir::toNativeSeparators(paths_.settingsFile())));
    } else if (auto st = settingsStore_->readAll(settings_); !st) {
        if (o.settingsMustBeRead) return Error{st.error()};
        say(st.error());
    }
    kal_.notes().scan(paths_.data);
    if (auto cats = CategoryStore(paths_.data).load(categories_); !cats)
        opened.categoriesError = cats.error();
    // The categories must be loaded by now, because the marks of the further categories are fitted
    // to their number.
    deriveFromSettings(nullptr);
    store_ = std::make_unique<TerminStore>(paths_.data);
    guard_ = std::make_unique<StoreGuard>(*store_);
    loadFeeds();
    // Whoever listened before the opening (the display side) takes the settings read now.
    notify(SettingsRecord{});
    return opened;
}

void Session::deriveFromSettings(const SettingsRecord* before) {
    loadHolidays();
    if (!before) {
        filter_ = FilterState::from(settings_);
        moreCategoryMarks();
    } else {
        // The tool bar changes its toggles without writing them into the record at once: a record that leaves
        // a toggle as it was must not undo a click.
        const FilterState was = FilterState::from(*before), now = FilterState::from(settings_);
        // If ShowR is down in both records but was clicked up in the tool bar, it stays up; if the
        // new record changes it from down to up, the filter follows.
        for (ShowToggle t : kToggles)
            if (was.down(t) != now.down(t)) filter_.setDown(t, now.down(t));
        filter_.erledigteAusblenden = now.erledigteAusblenden;
        if (before->Form1.MehrKat_Hint != settings_.Form1.MehrKat_Hint) moreCategoryMarks();
    }
    dayList_.shownMonths = settings_.Form3.AnzeigeMonate_Value;
    dayList_.heuteYOffset = settings_.Form3.HeuteYOffset_Value;
}

void Session::loadHolidays() {
    holidays_ = holidayStateFromSettings(settings_.Form3, settingsWindowBeforeRead(paths_.data), paths_.data)
                    .holidays;
    kal_.holidays().load(paths_.data, holidays_);
    // Days keep their holiday text: they are built again under the new source.
    kal_.clearDays();
}

void Session::moreCategoryMarks() {
    filter_.mehrKat = moreCategoryChecks(settings_.Form1.MehrKat_Hint, moreCategoryCount(categories_));
    setKategorienAnzahl(filter_, static_cast<int>(categories_.size()));
}

void Session::applySettings(const SettingsRecord& next) {
    // The copy is taken before the record is overwritten, because the toggles are compared old
    // against new. A caller that edits settings() in place and passes that in makes both equal,
    // and its toggle changes do not reach the filter.
    const SettingsRecord before = settings_;
    settings_ = next;
    deriveFromSettings(&before);
    notify(before);
}

// The source is not put into the record, so the next applySettings loads the holidays of the
// settings again. Listeners get the current record as the one before and find no difference in it.
void Session::setHolidaySource(const HolidaySettings& holidays) {
    holidays_ = holidays;
    kal_.holidays().load(paths_.data, holidays_);
    kal_.clearDays();
    notify(settings_);
}

void Session::notify(const SettingsRecord& before) { emit settingsChanged(before); }

Status Session::writeSettings(SettingsSection section) { return settingsStore_->write(section, settings_); }

int Session::addSettingsListener(SettingsListener listener) {
    const int id = nextListener_++;
    // Without a receiver object the listener runs directly inside the emit and stays connected
    // until its id is removed or the session is destroyed; what it captures must live that long.
    listeners_.emplace_back(id, connect(this, &Session::settingsChanged, std::move(listener)));
    return id;
}

void Session::removeSettingsListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) {
        if (l.first != id) return false;
        disconnect(l.second);
        return true;
    });
}

QString Session::backupFolder() const {
    return resolveBackupFolder(settings_.Form3.autobackupPath_Text, paths_.data, paths_.program);
}

Result<bool> Session::loadCategories() {
    auto loaded = CategoryStore(paths_.data).load(categories_);
    // Runs after a failed load too, and the signal follows; the caller learns of the failure from
    // the result alone.
    moreCategoryMarks();
    emit categoriesChanged();
    return loaded;
}

Status Session::applyCategories(const KategorienListe& list) {
    if (auto st = CategoryStore(paths_.data).save(list); !st) return st;
    categories_ = list;
    filter_.mehrKat.assign(static_cast<std::size_t>(moreCategoryCount(categories_)), true);
    setKategorienAnzahl(filter_, static_cast<int>(categories_.size()));
    emit categoriesChanged();
    // The toggles' captions and the filter depend on the list too.
    notify(settings_);
    return {};
}

void Session::loadFeeds() {
    LoadedFeeds feeds = loadFeedEntries(paths_.data);
    feedProblems_ = std::move(feeds.problems);
    kal_.setFeedEntries(std::move(feeds.entries));
}

// The followers hear of the edit before the save is tried, and a failed save takes nothing back
// here: the error is returned while the edit has already been announced.
Status Session::commitEntries() {
    emit entriesChanged(EntriesChange::Edited, QString());
    const QString selected = selectedEntryTuid();
    auto saved = guard_->TermineSpeichern(kal_);
    if (!saved) return Error{saved.error()};
    // Queued, so that the caller finishes its step before the views hear of the merged entries;
    // with the session as context, the call is dropped if the session is destroyed first.
    if (saved->merged)
        QMetaObject::invokeMethod(
            this, [this, selected] { entriesChangedOutside(selected); }, Qt::QueuedConnection);
    return {};
}

void Session::entriesChangedOutside(const QString& selectedTuid) {
    emit entriesChanged(EntriesChange::Outside, selectedTuid);
}

void Session::setToday(int dayNumber) {
    if (dayNumber == today_) return;
    // Stored before the signal, so a follower that asks today() gets the new number.
    today_ = dayNumber;
    emit todayChanged(dayNumber);
}

Status Session::loadEntries(const DamagedStoreHooks& hooks) {
    Status st = guard_->TermineLaden(kal_);
    if (st || !hooks.choose) return st;
    return offerDamagedStore(st.error(), hooks);
}

// Asks until the store loads or the user gives up, where a negative answer counts as quitting. A
// failed attempt is said and the question comes again, still with the first error as its reason.
Status Session::offerDamagedStore(const QString& why, const DamagedStoreHooks& hooks) {
    auto say = [&hooks](const QString& text) {
        if (hooks.message) hooks.message(text);
    };
    for (;;) {
        const auto backup = newestStoreBackup(paths_, clock_->today());
        const DamagedStoreQuestion q = damagedStoreQuestion(why, backup);
        const int answer = hooks.choose(q.text, q.buttons);
        if (answer == q.quitButton || answer < 0) return Error{why};
        if (answer == q.setAsideButton) {
            auto aside = store_->setAsideUnreadable();
            if (!aside) {
                say(aside.error());
                continue;
            }
            kal_.replaceAll({});
            if (auto st = guard_->TermineLaden(kal_); !st) {
                say(st.error());
                continue;
            }
            say(QStringLiteral(
                    "Die unlesbare Termindatei wurde unter „%1“ aufbewahrt. Zeitfalter beginnt mit "
                    "einem leeren Kalender.")
                    .arg(QDir::toNativeSeparators(*aside)));
            return {};
        }
        // Without a backup the button number is not looked at; an answer that matches no choice
        // asks again.
        if (backup && answer == q.backupButton) {
            auto aside = restoreStoreFromBackup(*backup, *store_);
            if (!aside) {
                say(aside.error());
                continue;
            }
            if (auto st = guard_->TermineLaden(kal_); !st) {
                say(st.error());
                continue;
            }
            say(QStringLiteral("Die Termine wurden aus der Sicherung vom %1 wiederhergestellt. Die unlesbare "
                               "Termindatei wurde unter „%2“ aufbewahrt.")
                    .arg(backup->date.toString(QStringLiteral("dd.MM.yyyy")),
                         QDir::toNativeSeparators(*aside)));
            return {};
        }
    }
}

} // namespace zf
