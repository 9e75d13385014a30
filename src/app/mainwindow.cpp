#include "app/mainwindow.h"

#include "storage/backup.h"
#include "storage/recovery.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QShowEvent>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace zf {

namespace {

QColor fromTColor(unsigned c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QString withSlash(const QString& dir) {
    const QString abs = QDir(dir).absolutePath();
    return abs.endsWith(u'/') ? abs : abs + u'/';
}

} // namespace

TForm1::TForm1(StartOptions options, QWidget* parent)
    : QMainWindow(parent), opt_(std::move(options)), clock_(opt_.clock ? opt_.clock : &systemClock()), kal_(*clock_) {
    setWindowTitle(QStringLiteral("Zeitfalter 6"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    todayLabel_ = new QLabel(central);
    datePanel_ = new QLabel(central);
    list_ = new DayListView(central);
    layout->addWidget(todayLabel_);
    layout->addWidget(datePanel_);
    layout->addWidget(list_, 1);
    setCentralWidget(central);

    list_->setSources({&kal_, &designs_.haupt, &designs_.farben, &paintSettings_, &categories_, &filter_, &measure_});
    list_->onEffects = [this](const Effects& fx) { perform(fx); };
    list_->onKey = [this](int key, Qt::KeyboardModifiers mods) { FormKeyDown(key, mods); };
    list_->onListExtension = [this](int direction) {
        if (extensionTimer_.isActive()) return;
        extensionDirection_ = direction;
        extensionTimer_.start();
    };
    list_->onFirstPaint = [this] {
        if (opt_.quitAfterFirstPaint) QTimer::singleShot(0, this, [this] { quit(0); });
    };
    // AnzeigebereichScrollen: one shot, so that painting the end row once grows the list once.
    extensionTimer_.setSingleShot(true);
    extensionTimer_.setInterval(100);
    QObject::connect(&extensionTimer_, &QTimer::timeout, this, [this] {
        if (ia_) perform(ia_->extendList(extensionDirection_));
    });

    FormCreate();
    buildShowSequence();
}

TForm1::~TForm1() {
    // The list paints from members that go before it otherwise.
    list_->setInteraction(nullptr);
}

void TForm1::message(const QString& text) {
    if (opt_.message) opt_.message(text);
    else QMessageBox::information(this, QStringLiteral("Zeitfalter"), text);
}

bool TForm1::ask(const QString& question) {
    if (opt_.ask) return opt_.ask(question);
    return QMessageBox::question(this, QStringLiteral("Zeitfalter"), question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TForm1::quit(int code) {
    if (opt_.quit) opt_.quit(code);
    else QCoreApplication::exit(code);
}

void TForm1::FormCreate() {
    Environment env = Environment::system(QCoreApplication::applicationDirPath());
    if (!opt_.programDir.isEmpty()) env.programDir = withSlash(opt_.programDir);
    auto paths = resolvePaths(env, opt_.dataDir);
    if (!paths) {
        message(paths.error());
        startFailed_ = true;
        return;
    }
    paths_ = *paths;
    auto prepared = prepareDataDirectory(paths_);
    if (!prepared) {
        message(prepared.error());
        startFailed_ = true;
        return;
    }
    newDataDirectory_ = prepared->newDataDirectory;
    if (newDataDirectory_) message(QStringLiteral("Herzlich Willkommen im Zeitfalter!"));

    auto recovery = checkAndRecoverSettings(paths_, *clock_, [this](const QString& q) { return ask(q); });
    if (!recovery) {
        message(recovery.error());
        startFailed_ = true;
        return;
    }
    if (!recovery->message.isEmpty()) message(recovery->message);

    settingsStore_ = std::make_unique<SettingsStore>(paths_.settingsFile());
    if (auto st = settingsStore_->readAll(settings_); !st) message(st.error());
    const WindowPlacement& pl = settings_.Form1.Placement;
    if (pl.hasSize()) resize(pl.Width, pl.Height);
    else resize(520, 760);
    if (pl.hasPosition() && pl.Left != kParkedLeft) move(pl.Left, pl.Top);

    for (const QString& a : opt_.arguments) {
        const QString lower = a.toLower();
        if (lower.contains(QStringLiteral("autorun"))) startedByAutostart_ = true;
        if (importFile_.isEmpty() && lower.contains(QStringLiteral(".zef6"))) importFile_ = lower;
    }
    baseDate_ = clock_->nowLocalDouble();
    today_ = wholeDay(baseDate_);
    todayLabel_->setText(DayListInteraction::todayLabelText(toDouble(clock_->today())));
    // The tray icon with today's day of the month comes with the tray.
    kal_.notes().scan(paths_.data);
    // What the settings window applies after reading its values: the holiday source.
    kal_.holidays().load(paths_.data, holidayStateFromSettings(settings_.Form3, settingsWindowBeforeRead(paths_.data),
                                                               paths_.data).holidays);
    store_ = std::make_unique<TerminStore>(paths_.data);
    applyFilterSettings();
    paintSettings_ = PaintSettings::from(settings_);
}

void TForm1::applyFilterSettings() {
    const Form1Settings& f1 = settings_.Form1;
    filter_.ShowN = f1.ShowN_Down;
    filter_.ShowR = f1.ShowR_Down;
    filter_.ShowG = f1.ShowG_Down;
    filter_.ShowB = f1.ShowB_Down;
    filter_.ShowY = f1.ShowY_Down;
    filter_.ShowST = f1.ShowST_Down;
    filter_.ShowJ = f1.ShowJ_Down;
    filter_.ShowM = f1.ShowM_Down;
    filter_.erledigteAusblenden = settings_.Form3.ErledigteTermineAusblenden_Checked;
}

void TForm1::buildShowSequence() {
    auto step = [this](bool (TForm1::*fn)()) { return [this, fn] { return (this->*fn)(); }; };
    const auto noOp = &ShowSequence::noOp;
    sequence_.add("designs", step(&TForm1::loadDesigns));
    sequence_.add("side panel first page", noOp);
    sequence_.add("to-do pad", noOp);
    sequence_.add("custom colours", noOp);
    sequence_.add("categories", step(&TForm1::loadCategories));
    sequence_.add("entry store", step(&TForm1::loadEntries));
    sequence_.add("autostart check box", noOp);
    sequence_.add("day list", step(&TForm1::fillDayList));
    sequence_.add("focus day list", step(&TForm1::focusDayList));
    sequence_.add("shown months to settings window", noOp);
    sequence_.add("information window", noOp);
    sequence_.add("layout", step(&TForm1::layoutRows));
    sequence_.add("automatic backup", step(&TForm1::autoBackup));
    sequence_.add("go to today", step(&TForm1::goToToday));
    sequence_.add("month menu and alarm state", noOp);
    sequence_.add("start minimised", noOp);
    sequence_.add("first show done", [this] {
        firstShowDone_ = true;
        return true;
    });
    sequence_.add("import file", noOp);
    sequence_.add("wallpaper timer", noOp);
    sequence_.add("synchronisation timer", noOp);
    sequence_.add("midnight and alarm timers", noOp);
    sequence_.add("task lists and synchronisation state", noOp);
    sequence_.add("migration offer", noOp);
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // A restore from the minimised state is spontaneous; the sequence runs when the program shows the window.
    if (!e->spontaneous() && !startFailed_) FormShow();
}

bool TForm1::FormShow() {
    if (sequence_.run()) return true;
    quit(1);
    return false;
}

bool TForm1::loadDesigns() {
    auto choice = fillDesignList(paths_.program, settings_.Form1.CBDesign_Hint);
    if (!choice) {
        message(choice.error());
        return false;
    }
    settings_.Form1.CBDesign_Hint = choice->hint;
    if (auto st = setDesignFromFile(paths_.program, choice->hint, DesignZiel::Haupt, designs_); !st) message(st.error());
    if (auto st = setDesignFromFile(paths_.program, kJahresuebersichtDesign, DesignZiel::Jahresuebersicht, designs_); !st)
        message(st.error());
    return true;
}

bool TForm1::loadCategories() {
    CategoryStore cats(paths_.data);
    auto loaded = cats.load(categories_);
    if (!loaded) message(loaded.error());
    const int more = moreCategoryCount(categories_);
    filter_.mehrKat = moreCategoryChecks(settings_.Form1.MehrKat_Hint, more);
    setKategorienAnzahl(filter_, static_cast<int>(categories_.size()));
    return true;
}

bool TForm1::loadEntries() {
    // An unreadable file is reported; the store then refuses every save, so the program runs without saving.
    if (auto st = store_->TermineLaden(kal_); !st) message(st.error());
    return true;
}

void TForm1::updateInteractionConfig() {
    InteractionConfig& c = ia_->config();
    c.heuteYOffset = settings_.Form3.HeuteYOffset_Value;
    c.noteSymbolX = designs_.haupt.TagGenerell.I_NotizsymbolX;
    c.noteSymbolY = designs_.haupt.TagGenerell.I_NotizsymbolY;
    c.shown = [this](const TTermin& t) { return showThisT(filter_, t); };
}

bool TForm1::fillDayList() {
    const DayRange range = DayRange::forMonths(baseDate_, settings_.Form3.AnzeigeMonate_Value);
    if (!ia_ || ia_->range().halfRange != range.halfRange) {
        list_->setInteraction(nullptr);
        ia_ = std::make_unique<DayListInteraction>(kal_, range);
        list_->setInteraction(ia_.get());
    }
    updateInteractionConfig();
    perform(ia_->refill());
    perform(ia_->today());
    return true;
}

bool TForm1::focusDayList() {
    if (isVisible()) list_->setFocus();
    return true;
}

bool TForm1::layoutRows() {
    measure_.defaultRowHeight = setDarstellung(logicalDpiY()).defaultRowHeight;
    list_->rowsChanged();
    return true;
}

bool TForm1::autoBackup() {
    Form3Settings& f3 = settings_.Form3;
    AutoBackupSettings s;
    s.active = f3.AutoBackupActive_Checked;
    s.everyXDays = f3.AutoBackupEveryXDays_Value;
    s.lastBackupTag = f3.AutoBackupLastBackup_Tag;
    s.lastBackupCaption = f3.AutoBackupLastBackup_Caption;
    s.folderSetting = f3.autobackupPath_Text;
    auto done = runAutoBackup(s, paths_, *clock_);
    if (!done) {
        message(done.error());
        return true;
    }
    if (done->made) {
        f3.AutoBackupLastBackup_Tag = done->lastBackupTag;
        f3.AutoBackupLastBackup_Caption = done->lastBackupCaption;
        if (auto st = settingsStore_->write(SettingsSection::Form3, settings_); !st) message(st.error());
    }
    return true;
}

bool TForm1::goToToday() {
    // The mouse-edge watch stops here once it exists.
    if (ia_) perform(ia_->today());
    return true;
}

void TForm1::DataHasChanged() {
    // Synchronisation and the wallpaper's change mark join here once they exist.
    if (auto st = store_->TermineSpeichern(kal_); !st) message(st.error());
}

void TForm1::CneuFuellenClick() {
    if (ia_) perform(ia_->refill());
}

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers mods) {
    if (!ia_) return;
    KeyOutcome main = ia_->mainKey(key, mods, list_->hasFocus());
    perform(main.effects);
    if (main.consumed) return;
    KeyOutcome lk = ia_->listKey(key, mods);
    perform(lk.effects);
    if (!lk.consumed) list_->navigate(key, mods);
}

void TForm1::perform(const Effects& fx) {
    using K = Effect::Kind;
    for (const Effect& e : fx) {
        effectLog_.push_back(e);
        switch (e.kind) {
        case K::Repaint: list_->viewport()->update(); break;
        case K::SyncList: list_->syncFromInteraction(); break;
        case K::Refilled: list_->rowsChanged(); break; // the alarm list joins here once it exists
        case K::DataChanged: DataHasChanged(); break;
        case K::DragCursor: list_->viewport()->setCursor(Qt::DragMoveCursor); break;
        case K::NormalCursor: list_->viewport()->unsetCursor(); break;
        case K::ShowHint:
            QToolTip::showText(list_->viewport()->mapToGlobal(QPoint(e.x, e.y)), e.text, list_, {}, 3000);
            break;
        case K::ShowHintAtRow: {
            const auto r = list_->rowRect(e.index);
            const int top = r ? r->top() : 0;
            QToolTip::showText(list_->viewport()->mapToGlobal(QPoint(e.x, top + e.y)), e.text, list_, {}, 3000);
            break;
        }
        case K::HideHint: QToolTip::hideText(); break;
        case K::OpenUrl:
            if (!QDesktopServices::openUrl(QUrl::fromUserInput(e.text))) message(QStringLiteral("Fehler e5953"));
            break;
        case K::TodayLabel: {
            todayLabel_->setText(e.text);
            QPalette pal = todayLabel_->palette();
            pal.setColor(QPalette::WindowText, fromTColor(e.color));
            todayLabel_->setPalette(pal);
            break;
        }
        case K::DatePanel: datePanel_->setText(e.text); break;
        case K::FocusList:
            if (isVisible()) list_->setFocus();
            break;
        case K::CloseWindow: close(); break;
        // Not built yet, each waits for its window: the task lists (TaskListsRefresh), the year overview
        // (OpenYearOverview), the day notes (OpenDayNote), the entry and day menus (OpenEntryMenu, OpenDayMenu),
        // the entry editor (EditEntry, NewAppointment), the delete question (AskDelete), the month strip
        // (MonthStrip), the side panel's pages (ActivateCalendarPage) and the named commands (Command).
        case K::TaskListsRefresh:
        case K::OpenYearOverview:
        case K::OpenDayNote:
        case K::OpenEntryMenu:
        case K::OpenDayMenu:
        case K::EditEntry:
        case K::NewAppointment:
        case K::AskDelete:
        case K::MonthStrip:
        case K::ActivateCalendarPage:
        case K::Command: break;
        }
    }
}

} // namespace zf
