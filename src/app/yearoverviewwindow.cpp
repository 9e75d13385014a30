/*
 * Paints a span of months into a cached picture, copies that picture to the screen and lays a
 * magnifier over it while a mouse button is down. Navigation by button, key, wheel or F5 ends in
 * setFirstMonth(), which clamps the month, tells the owner through a hook and drops the cached
 * picture through onShow(); paintEvent() then builds it anew. Data and design changes reach the
 * same onShow() through refresh() and reloadDesign(). Size and position are taken from the
 * settings at the first show and put back there at each close.
 */
#include "app/yearoverviewwindow.h"

#include "app/dialogs.h"
#include "app/placement.h"
#include "core/datetime.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

namespace zf {

namespace {
constexpr int kButtonWidth = 15;
// Qt counts wheel turns in eighths of a degree, so 120 is one step of 15 degrees.
constexpr int kWheelNotch = 120;
constexpr int kDefaultWidth = 1200, kDefaultHeight = 35 + 31 * 20;
// Twelve columns a few letters wide and 31 rows of a few pixels: every day stays in sight.
constexpr int kMinColumnWidth = 20, kMinRowHeight = 3;
} // namespace

YearOverviewWindow::YearOverviewWindow(DisplaySession& display, int storedFirstMonth, YearOverviewHooks hooks,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), display_(display), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("FormJahresUebersicht"));
    setWindowTitle(kYearOverviewCaption);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A hidden widget gets its resize event only before it is shown, so resizeEvent() does not
    // reach placeButtons() while the button pointers are still null.
    resize(kDefaultWidth, kDefaultHeight);
    firstMonth_ = storedFirstMonth > 0
                      ? clampFirstMonth(storedFirstMonth)
                      : defaultFirstMonth(display_.session().kalender().clock().nowLocalDouble());

    auto button = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // The arrow keys belong to the window.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    BtnZurueck = button(QStringLiteral("<"), "BtnZurueck");
    BtnVor = button(QStringLiteral(">"), "BtnVor");
    connect(BtnZurueck, &QPushButton::clicked, this, [this] { step(-1); });
    connect(BtnVor, &QPushButton::clicked, this, [this] { step(+1); });
    placeButtons();
    setMinimumSize(2 * buttonWidth() + 12 * kMinColumnWidth,
                   kYearHeaderHeight + kYearDayRows * kMinRowHeight);

    // The listener captures this, so the destructor must take it out again; otherwise the next
    // change would call into a destroyed window.
    listener_ = display_.addListener([this] { refresh(); });
}

YearOverviewWindow::~YearOverviewWindow() { display_.removeListener(listener_); }

void YearOverviewWindow::showBesideMainWindow() {
    show();
    raise();
    activateWindow();
}

// When the clamped value equals the current one, as at the end of the allowed range, neither the
// hook nor a repaint is triggered. Counters are year * 12 + month - 1: March 2024 is 24290, and
// step(-12) from there asks for 24278, March 2023.
void YearOverviewWindow::setFirstMonth(int counter) {
    const int next = clampFirstMonth(counter);
    if (next == firstMonth_) return;
    firstMonth_ = next;
    if (hooks_.firstMonthChanged) hooks_.firstMonthChanged(firstMonth_);
    onShow();
}

void YearOverviewWindow::step(int months) { setFirstMonth(firstMonth_ + months); }

void YearOverviewWindow::today() {
    setFirstMonth(defaultFirstMonth(display_.session().kalender().clock().nowLocalDouble()));
}

void YearOverviewWindow::reloadDesign() {
    const QString path = designPath(display_.session().paths().program, kJahresuebersichtDesign);
    // An unchanged file is not read again; a broken one keeps the last good design and is reported once.
    if (!designFileChanged(display_.designs().jahresuebersichtStamp, path)) return;
    // After a failure the file's stamp is noted here, so that the next periodic call leaves at the
    // check above until the file changes again. onShow() runs in either case.
    if (auto st = display_.setYearOverviewDesign(); !st) {
        display_.designs().jahresuebersichtStamp = designFileStamp(path);
        showMessage(this, hooks_.message, st.error());
    }
    onShow();
}

void YearOverviewWindow::refresh() { onShow(); }

// Only marks the picture as stale; the painting itself waits for paintEvent(), so several changes
// in a row cost one painting.
void YearOverviewWindow::onShow() {
    pictureValid_ = false;
    // The magnifier's rows are painted afresh at the next press.
    magnifier_.forget();
    magnifier_.hide();
    update();
}

YearOverviewGeometry YearOverviewWindow::geometryNow() const {
    return YearOverviewGeometry(width(), height(), firstMonth_, buttonWidth());
}

int YearOverviewWindow::buttonWidth() const {
    // The buttons keep a strip of their own at either edge, so that they cover no month.
    return std::max(kButtonWidth, fontMetrics().horizontalAdvance(u'<') + 6);
}

YearPaintInput YearOverviewWindow::input() const {
    Session& s = display_.session();
    return YearPaintInput{s.kalender(),   display_.designs(), display_.paintSettings(),
                          s.categories(), s.filter(),         std::nullopt};
}

void YearOverviewWindow::paintPicture() {
    const double ratio = devicePixelRatioF();
    picture_ = yearOverviewPicture(geometryNow(), input(), ratio, &hits_, &fonts_);
    pictureValid_ = true;
}

void YearOverviewWindow::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    // The picture is held in device pixels, so moving to a screen with another ratio also makes it
    // stale: a width of 1200 at ratio 1.5 needs 1800 pixels.
    if (!pictureValid_ || picture_.devicePixelRatio() != ratio ||
        picture_.size() != QSize(static_cast<int>(std::lround(width() * ratio)),
                                 static_cast<int>(std::lround(height() * ratio))))
        paintPicture();
    QPainter p(this);
    p.drawImage(QPoint(0, 0), picture_);
    if (magnifier_.visible() && !magnifier_.picture().isNull())
        p.drawImage(magnifier_.topLeft(), magnifier_.picture());
}

void YearOverviewWindow::placeButtons() {
    const int w = buttonWidth();
    BtnZurueck->setGeometry(0, 1, w, kYearHeaderHeight - 2);
    BtnVor->setGeometry(width() - w, 1, w, kYearHeaderHeight - 2);
}

void YearOverviewWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeButtons();
    onShow();
}

// The body runs once, so a later show keeps the place the user gave the window. The size is set
// first, and moveWithinScreens() then works on a window that already has it.
void YearOverviewWindow::applyPlacement() {
    if (placed_) return;
    placed_ = true;
    const WindowPlacement& pl = display_.session().settings().FormJahresUebersicht.Placement;
    if (pl.hasSize()) resizeWithinScreen(*this, pl.Width, pl.Height);
    if (pl.hasPosition()) moveWithinScreens(*this, pl.Left, pl.Top);
}

void YearOverviewWindow::showEvent(QShowEvent* e) {
    applyPlacement();
    QWidget::showEvent(e);
    onShow();
}

void YearOverviewWindow::closeEvent(QCloseEvent* e) {
    WindowPlacement& pl = display_.session().settings().FormJahresUebersicht.Placement;
    pl.Left = x();
    pl.Top = y();
    pl.Width = width();
    pl.Height = height();
    pl.WindowState = WindowPlacement::kNormal;
    if (hooks_.writeSettings) hooks_.writeSettings(SettingsSection::FormJahresUebersicht);
    magnifier_.hide();
    QWidget::closeEvent(e);
}

void YearOverviewWindow::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Escape: close(); break;
    case Qt::Key_F5: today(); break;
    case Qt::Key_PageUp: step(-12); break;
    case Qt::Key_PageDown: step(+12); break;
    case Qt::Key_Left: step(-1); break;
    case Qt::Key_Right: step(+1); break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void YearOverviewWindow::wheelEvent(QWheelEvent* e) {
    // One month per notch; fine-grained wheels and touch pads send parts of a notch.
    wheelRest_ += e->angleDelta().y();
    // Two events of 80 make 160, hence one notch with 40 left over. Integer division cuts towards
    // zero, so the other direction works alike: -160 gives -1 with -40 left. A positive turn goes
    // back in time, hence the minus sign below.
    const int notches = wheelRest_ / kWheelNotch;
    wheelRest_ -= notches * kWheelNotch;
    if (notches != 0) step(-notches);
    e->accept();
}

void YearOverviewWindow::magnify(QPoint pos) {
    if (magnifier_.follow(pos.x(), pos.y(), geometryNow(), input(), devicePixelRatioF())) update();
}

void YearOverviewWindow::mousePressEvent(QMouseEvent* e) {
    magnify(e->position().toPoint());
    e->accept();
}

void YearOverviewWindow::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() != Qt::NoButton) magnify(e->position().toPoint());
    e->accept();
}

void YearOverviewWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (magnifier_.visible()) {
        magnifier_.hide();
        update();
    }
    e->accept();
}

void YearOverviewWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    e->accept();
    // Qt delivers a press and a release before the double click, so the magnifier is already
    // hidden here and the day is the one it showed last; 0 means there is no day to go to.
    const int day = magnifier_.lastDay();
    if (day == 0) return;
    magnifier_.hide();
    if (hooks_.jumpToDate) hooks_.jumpToDate(day);
    close();
}

} // namespace zf
