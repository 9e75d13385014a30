/*
 * Runs the egg timer's window: the user gives minutes or a clock time, and the field left last
 * decides which of them counts. The countdown itself lives in egg_; the QTimer merely asks it for
 * its state at each tick, and showState() copies that state to the label, the start button and the
 * owner's tool button. Start, stop and expiry go through start() and stop(), so the display and
 * the runningChanged hook follow each change. On expiry the timer is stopped first, then the
 * window is brought up, the sound starts and a message waits for the user.
 */
#include "app/eggtimerwindow.h"

#include "app/closerules.h"
#include "app/dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace zf {

// A small hourglass, drawn so that no picture file has to be shipped.
QPixmap eggTimerPicture() {
    QPixmap pm(40, 56);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(110, 70, 30), 3));
    p.drawLine(4, 3, 36, 3);
    p.drawLine(4, 53, 36, 53);
    QPainterPath glass;
    glass.moveTo(9, 5);
    glass.lineTo(31, 5);
    // The outline is symmetric about x = 20, with the mirrored x being 40 - x: the right edge at
    // 31 matches the left at 9, and the waist runs from 18 to 22. Change both sides together.
    glass.cubicTo(31, 20, 22, 24, 22, 28);
    glass.cubicTo(22, 32, 31, 36, 31, 51);
    glass.lineTo(9, 51);
    glass.cubicTo(9, 36, 18, 32, 18, 28);
    glass.cubicTo(18, 24, 9, 20, 9, 5);
    p.setPen(QPen(QColor(90, 110, 140), 1.5));
    p.setBrush(QColor(220, 235, 250));
    p.drawPath(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 190, 90));
    QPolygonF sandTop{QPointF(13, 14), QPointF(27, 14), QPointF(20, 26)};
    QPolygonF sandBottom{QPointF(11, 50), QPointF(29, 50), QPointF(20, 40)};
    p.drawPolygon(sandTop);
    p.drawPolygon(sandBottom);
    p.drawRect(QRectF(19.4, 26, 1.2, 14));
    return pm;
}

EggTimerWindow::EggTimerWindow(const SteadyClock& steady, const Clock& wall, EggTimerHooks hooks,
                               QWidget* parent)
    : QDialog(parent), egg_(steady, wall), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Eieruhr"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);

    Secs = new QSpinBox(this);
    Secs->setRange(kEggTimerMinMinutes, kEggTimerMaxMinutes);
    Secs->setValue(kEggTimerDefaultMinutes);
    TimeEdit = new QTimeEdit(eggTimerDefaultTime(), this);
    TimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    StartStopp = new QPushButton(this);
    StartStopp->setDefault(true);
    StartStopp->setAutoDefault(true);
    StartStopp->setToolTip(
        QStringLiteral("Startet den Timer gemäß der Minutenanzahl oder Uhrzeit - je nachdem, "
                       "was zuletzt den Eingabefokus hatte."));
    countdown = new QLabel(this);
    QFont big = countdown->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    countdown->setFont(big);
    countdown->setAlignment(Qt::AlignCenter);
    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    picture = new QLabel(this);
    picture->setPixmap(eggTimerPicture());
    picture->setToolTip(QStringLiteral("Ich bin die Eieruhr. Tick tack!"));

    auto* sentences = new QGridLayout;
    sentences->addWidget(new QLabel(QStringLiteral("in"), this), 0, 0);
    sentences->addWidget(Secs, 0, 1);
    sentences->addWidget(new QLabel(QStringLiteral("Minuten"), this), 0, 2);
    sentences->addWidget(new QLabel(QStringLiteral("oder"), this), 1, 0, 1, 3);
    sentences->addWidget(new QLabel(QStringLiteral("um"), this), 2, 0);
    sentences->addWidget(TimeEdit, 2, 1);
    sentences->addWidget(new QLabel(QStringLiteral("Uhr"), this), 2, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(sentences, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(StartStopp);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(countdown);
    main->addLayout(buttons);

    EierUhr = new QTimer(this);
    EierUhr->setInterval(kEggTimerTickMs);
    // The remaining time comes from the steady clock; a precise timer only keeps the display even.
    EierUhr->setTimerType(Qt::PreciseTimer);
    connect(EierUhr, &QTimer::timeout, this, [this] { tick(); });
    connect(StartStopp, &QPushButton::clicked, this, [this] { startOrStop(); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { accept(); });
    // The fields are watched from here instead of being subclassed; eventFilter() only notes the
    // loss of focus and passes the event on.
    Secs->installEventFilter(this);
    TimeEdit->installEventFilter(this);

    // Sets the first captions and already calls the toolButton hook, so that hook must work before
    // this constructor has returned.
    showState();
}

bool EggTimerWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusOut) {
        if (watched == Secs) leaveMinutesField();
        if (watched == TimeEdit) leaveClockTimeField();
    }
    return QDialog::eventFilter(watched, e);
}

void EggTimerWindow::startOrStop() {
    if (egg_.running()) stop();
    else start();
}

void EggTimerWindow::start() {
    // Enter in a field starts without leaving it: the field that has the focus is the one used last.
    if (Secs->hasFocus()) leaveMinutesField();
    if (TimeEdit->hasFocus()) leaveClockTimeField();
    // Typed digits may not be committed yet; without this, value() and time() could still give the
    // earlier entry.
    Secs->interpretText();
    TimeEdit->interpretText();
    egg_.start(Secs->value(), TimeEdit->time());
    EierUhr->start();
    showState();
    if (hooks_.runningChanged) hooks_.runningChanged(true);
    if (hooks_.tickTack) hooks_.tickTack();
    // Moves the focus away from the button that now reads as stop, so that another Enter closes
    // the window and leaves the countdown running.
    if (isVisible()) BtnOk->setFocus();
}

void EggTimerWindow::stop() {
    egg_.stop();
    EierUhr->stop();
    showState();
    if (hooks_.runningChanged) hooks_.runningChanged(false);
}

void EggTimerWindow::tick() {
    // Stopped means that a timeout arrived although the countdown no longer runs; just the QTimer
    // has to be ended then, with no display change or hook call.
    switch (egg_.tick()) {
    case EggTimer::Tick::Stopped: EierUhr->stop(); return;
    case EggTimer::Tick::Running: showState(); return;
    case EggTimer::Tick::Expired: expire(); return;
    }
}

void EggTimerWindow::expire() {
    // Stopping comes before the message, whose event loop would otherwise go on delivering ticks
    // while the user has not answered.
    stop();
    try {
        if (!isVisible()) {
            // The owner comes back first, so that this window is shown after it and can then be
            // raised in front.
            if (hooks_.showOwner) hooks_.showOwner();
            show();
        }
        raise();
        activateWindow();
        if (hooks_.ring) hooks_.ring();
        // Returns when the user has dismissed the message; ringEnd therefore ends the repeated
        // ring at that moment and not earlier.
        message(eggTimerExpiredMessage());
        if (hooks_.ringEnd) hooks_.ringEnd();
    } catch (const std::exception&) {
        // A failing sound or window must not take the program down; the timer has stopped already.
    }
}

// The one place where the countdown's state reaches the screen. It only reads egg_, so it may be
// called at any time; call it after each change of egg_.
void EggTimerWindow::showState() {
    countdown->setText(egg_.windowText());
    StartStopp->setText(egg_.startStopCaption());
    QPalette pal = StartStopp->palette();
    pal.setColor(QPalette::ButtonText, egg_.running() ? QColor(Qt::red) : QColor(0, 128, 0));
    StartStopp->setPalette(pal);
    if (hooks_.toolButton) hooks_.toolButton(egg_.buttonText(), egg_.buttonWidth());
}

// The question is asked only while the countdown runs; otherwise the short circuit gives true
// without a box.
bool EggTimerWindow::quitAllowed() { return !egg_.running() || ask(eggTimerCloseQuestion()); }

void EggTimerWindow::message(const QString& text) {
    if (hooks_.message) {
        DialogOwner owner(this);
        hooks_.message(text);
        return;
    }
    // Without a hook the box belongs to this window directly, which expire() has made visible
    // before.
    QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool EggTimerWindow::ask(const QString& question) { return askYesNo(this, hooks_.ask, question); }

} // namespace zf
