/*
 * Builds the tool bar in its constructor; the other methods change what its controls show or load
 * designs. A design choice goes from the box through chooseDesign() to
 * DisplaySession::setMainDesign(), and designChanged() then tells the window to rebuild its rows.
 * The reload timer takes the same route through designRefreshTick(), after comparing the file with
 * the stamp of the loaded design. Five buttons report their clicks as commandRequested(); the
 * others are reached through their accessors. Errors leave through say().
 */
#include "app/topbar.h"

#include "app/eggtimerwindow.h"
#include "app/trayicon.h"
#include "app/yearoverviewwindow.h"
#include "display/displaysession.h"
#include "editing/gotodate.h"
#include "editing/search.h"
#include "platform/shellopen.h"
#include "reminders/alarms.h"
#include "session/session.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace zf {

namespace {

// The style's 80-pixel minimum for text buttons would push the bell off a window of the default width.
void fitToText(QPushButton* b) {
    // The width is worked out once, from the text and font of this moment: a text 40 pixels wide
    // with margin 4 and frame 1 gives 40 + 2 * 5 + 6 = 56. A button whose text changes later has
    // to be fitted again.
    const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 2 * (margin + frame) + 6);
}

} // namespace

// The session and the display session are held by reference and must outlive the bar. The controls
// are children of the bar, so Qt deletes them with it.
TopBar::TopBar(Session& session, DisplaySession& display, QWidget* parent)
    : QToolBar(QStringLiteral("Zeitfalter"), parent), session_(session), display_(display) {
    // The style sheet in showAllFiltersOn() selects the bar by this name; renaming it here alone
    // would lose the gradient.
    setObjectName(QStringLiteral("topBar"));
    setMovable(false);
    designBox_ = new QComboBox(this);
    designBox_->setObjectName(QStringLiteral("CBDesign"));
    designBox_->setToolTip(QStringLiteral("Design der Tageszeilen [F2]"));
    designBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Without this policy a right click never becomes customContextMenuRequested, and the design
    // menu would not open.
    designBox_->setContextMenuPolicy(Qt::CustomContextMenu);
    designMenu_ = new QMenu(this);
    designMenu_->setObjectName(QStringLiteral("PopDesign"));
    connect(designMenu_->addAction(QStringLiteral("Aktuelles Design ändern")), &QAction::triggered, this,
            &TopBar::editCurrentDesign);
    designReloadAction_ = designMenu_->addAction(QStringLiteral("Design alle 3 Sekunden neu laden"));
    designReloadAction_->setCheckable(true);
    // triggered comes from a user's click or trigger(), not from setChecked(); code that only sets
    // the check mark leaves the timer as it was.
    connect(designReloadAction_, &QAction::triggered, this, &TopBar::toggleDesignAutoReload);
    // The signal's position is relative to the box, while popup() wants screen coordinates.
    connect(designBox_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { designMenu_->popup(designBox_->mapToGlobal(p)); });
    addWidget(designBox_);
    todayButton_ = new QPushButton(QStringLiteral(" Heute"), this);
    todayButton_->setObjectName(QStringLiteral("BtnHeute"));
    todayButton_->setToolTip(
        QStringLiteral("Markiert den heutigen Tag und scrollt im Kalender dorthin. [F5]"));
    addWidget(todayButton_);
    goToButton_ = new QPushButton(QStringLiteral("Gehe zu..."), this);
    goToButton_->setObjectName(QStringLiteral("BtnGeheZu"));
    goToButton_->setToolTip(gotodate_text::kButtonHint);
    // A right click becomes a signal of the button, for the holder of goToButton() to connect to.
    goToButton_->setContextMenuPolicy(Qt::CustomContextMenu);
    addWidget(goToButton_);
    searchButton_ = new QPushButton(search_text::kSearchButton, this);
    searchButton_->setObjectName(QStringLiteral("dxButton12"));
    searchButton_->setToolTip(search_text::kSearchButtonHint);
    addWidget(searchButton_);
    yearButton_ = new QPushButton(QStringLiteral("Jahr"), this);
    yearButton_->setObjectName(QStringLiteral("BtnJahresUebersicht"));
    yearButton_->setToolTip(QStringLiteral("Jahresübersicht [F12]"));
    addWidget(yearButton_);
    settingsButton_ = new QPushButton(QStringLiteral(" Einstellungen"), this);
    settingsButton_->setObjectName(QStringLiteral("BtnEinstellungen"));
    addWidget(settingsButton_);
    syncButton_ = new QPushButton(QStringLiteral("Synchronisieren ²"), this);
    syncButton_->setObjectName(QStringLiteral("BitBtn6"));
    addWidget(syncButton_);
    importExportButton_ = new QPushButton(QStringLiteral("Im-/Export"), this);
    importExportButton_->setObjectName(QStringLiteral("dxButton15"));
    importExportButton_->setToolTip(
        QStringLiteral("Termine mit anderen austauschen: ZEF6, CSV und iCalendar"));
    addWidget(importExportButton_);
    infoButton_ = new QPushButton(QStringLiteral(" Info"), this);
    infoButton_->setObjectName(QStringLiteral("BtnInfo"));
    infoButton_->setToolTip(QStringLiteral("Version, Ordner und Bibliotheken von Zeitfalter"));
    addWidget(infoButton_);
    eggButton_ = new QPushButton(this);
    eggButton_->setObjectName(QStringLiteral("dxButton20"));
    eggButton_->setToolTip(QStringLiteral("Eieruhr"));
    eggButton_->setIcon(QIcon(eggTimerPicture()));
    // A starting width for the bare picture; showEggTimer() replaces it, so the button is not in
    // the fitToText() list below.
    eggButton_->setFixedWidth(30);
    addWidget(eggButton_);
    weckerButton_ = new QToolButton(this);
    weckerButton_->setObjectName(QStringLiteral("WeckerActive"));
    weckerButton_->setCheckable(true);
    QIcon bell(weckerPicture(16));
    bell.addPixmap(weckerPicture(32)); // sharp at twice the size
    weckerButton_->setIcon(bell);
    // Small enough that the bell and its count fit the toggle's width. A tool button on a tool bar is drawn
    // at the bar's icon size, not its own.
    weckerButton_->setIconSize(QSize(16, 16));
    setIconSize(QSize(16, 16));
    weckerButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    weckerButton_->setFixedWidth(28);
    addWidget(weckerButton_);
    for (QPushButton* b :
         {todayButton_, goToButton_, searchButton_, yearButton_, settingsButton_, syncButton_, infoButton_})
        fitToText(b);
    // Each lambda keeps its own copy of the command, because the loop variable is gone when a
    // click arrives. A click on todayButton_ thus emits commandRequested(Command::Today).
    for (auto [button, command] :
         {std::pair{todayButton_, Command::Today}, std::pair{goToButton_, Command::GoToDate},
          std::pair{searchButton_, Command::NewSearch}, std::pair{settingsButton_, Command::Settings},
          std::pair{syncButton_, Command::SyncNow}})
        connect(button, &QPushButton::clicked, this, [this, c = command] { emit commandRequested(c); });
    // The interval is only set here; the timer stays idle until the menu item is checked.
    designRefreshTimer_.setInterval(kDesignReloadMs);
    connect(&designRefreshTimer_, &QTimer::timeout, this, &TopBar::designRefreshTick);
}

// Calling an empty std::function throws, so without a receiver the text is dropped.
void TopBar::say(const QString& text) {
    if (message) message(text);
}

// The choice is fetched before the box is touched, so a failure leaves the old list standing. True
// means that the list was filled; a design that then fails to load is reported but does not change
// the result.
bool TopBar::loadDesigns() {
    auto choice = display_.designChoice(session_.settings().Form1.CBDesign_Hint);
    if (!choice) {
        say(choice.error());
        return false;
    }
    // Refilling changes the current index, so the box emits currentIndexChanged along the way. Its
    // activated signal stays silent, as that one is for choices by the user.
    designBox_->clear();
    designBox_->addItems(choice->items);
    designBox_->setCurrentIndex(choice->index);
    // Both designs are tried independently: an error in the main one does not keep the year
    // overview's from loading. designChanged() is not emitted here, unlike in chooseDesign().
    if (auto st = display_.setMainDesign(choice->hint); !st) say(st.error());
    if (auto st = display_.setYearOverviewDesign(); !st) say(st.error());
    return true;
}

// With three designs the valid indexes are 0 to 2; the -1 of an empty box is refused. A design
// that fails to load is reported, and designChanged() still follows.
bool TopBar::chooseDesign(int index) {
    if (index < 0 || index >= designBox_->count()) return false;
    if (auto st = display_.setMainDesign(designBox_->itemText(index)); !st) say(st.error());
    emit designChanged();
    return true;
}

// Moves the selection and returns it; loading the design is left to chooseDesign(). With three
// designs, index 2 leads to (2 + 1) % 3 = 0. The early return also keeps an empty box from causing
// a division by zero.
std::optional<int> TopBar::nextDesignIndex() {
    if (designBox_->count() <= 1) return std::nullopt;
    const int next = (designBox_->currentIndex() + 1) % designBox_->count();
    designBox_->setCurrentIndex(next);
    return next;
}

void TopBar::editCurrentDesign() {
    // The path comes from the stored design name, not from the text shown in the box. If no such
    // file exists, nothing happens and no message appears.
    const QString path = designPath(session_.paths().program, session_.settings().Form1.CBDesign_Hint);
    if (!QFileInfo::exists(path)) return;
    // A text editor for the design's JSON; the desktop's default for .des files may be none.
    if (const Status st = platform::openFile(path, &QDesktopServices::openUrl); !st.ok()) say(st.error());
}

// The check mark has already flipped when this slot runs, so it tells the wanted state.
void TopBar::toggleDesignAutoReload() {
    if (designReloadAction_->isChecked()) designRefreshTimer_.start();
    else designRefreshTimer_.stop();
}

void TopBar::designRefreshTick() {
    // A visible year overview takes the whole tick; the main design is not looked at until it is
    // closed or hidden.
    if (yearOverview_ && yearOverview_->isVisible()) {
        yearOverview_->reloadDesign();
        return;
    }
    // An unchanged file is not read again: reloading it would only reset the list to the same picture every
    // three seconds.
    const QString path = designPath(session_.paths().program, session_.settings().Form1.CBDesign_Hint);
    // After a broken save the stamp taken below matches the file, so the following ticks end here
    // until the file is saved again.
    if (!designFileChanged(display_.designs().hauptStamp, path)) return;
    if (auto st = display_.setMainDesign(session_.settings().Form1.CBDesign_Hint); !st) {
        // Editing by hand passes through broken states; the last good design stays and we say so once.
        display_.designs().hauptStamp = designFileStamp(path);
        say(st.error());
    }
    emit designChanged();
}

void TopBar::showAllFiltersOn(bool allOn) {
    // 0x00BBGGRR: 0xE1A277 to 0xAD5C27 all on, 0x7ABFFE to 0x0246D2 all off.
    const QString from = allOn ? QStringLiteral("#77a2e1") : QStringLiteral("#febf7a");
    // The byte order is turned round for the style sheet: 0x0246D2 is blue 02, green 46, red D2,
    // hence #d24602.
    const QString to = allOn ? QStringLiteral("#275cad") : QStringLiteral("#d24602");
    // The name in the selector keeps the gradient on the bar and off its buttons. Each call
    // replaces the bar's whole style sheet, so further rules for the bar would have to go into
    // this string.
    setStyleSheet(QStringLiteral("QToolBar#topBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                 "stop:0 %1, stop:1 %2); }")
                      .arg(from, to));
}

void TopBar::showAlarmState(const AlarmClock& alarms, bool down) {
    // setChecked() does not emit clicked, so showing the state cannot look like a click by the
    // user; toggled is emitted when the state differs.
    weckerButton_->setChecked(down);
    weckerButton_->setToolTip(alarms.hint());
    const WeckerCaption c = alarms.caption();
    weckerButton_->setText(c.text);
    weckerButton_->setToolButtonStyle(c.text.isEmpty() ? Qt::ToolButtonIconOnly
                                                       : Qt::ToolButtonTextBesideIcon);
    // The toggle's own width holds a one-digit count; a longer count or a larger font gets the room it needs
    // (the bell, the style's gap of 4 and the frame), so that the count is never cut.
    int width = c.width;
    // A count 14 pixels wide beside the 16-pixel bell with frame 1 needs 16 + 4 + 14 + 2 + 2 = 38,
    // which wins when the caption's own width is smaller.
    if (!c.text.isEmpty()) {
        const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, weckerButton_);
        width = std::max(width, iconSize().width() + 4 +
                                    weckerButton_->fontMetrics().horizontalAdvance(c.text) + 2 * frame + 2);
    }
    // Set at every call, so the toggle also shrinks again when the count gets shorter or
    // disappears.
    weckerButton_->setFixedWidth(width);
}

// Picture and countdown exclude each other: a null icon makes room for the text. The width is used
// as given, so the caller has to match it to the text.
void TopBar::showEggTimer(const QString& text, int width) {
    eggButton_->setText(text);
    eggButton_->setIcon(text.isEmpty() ? QIcon(eggTimerPicture()) : QIcon());
    eggButton_->setFixedWidth(width);
}

} // namespace zf
