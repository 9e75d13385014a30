#pragma once
// EggTimerWindow "Eieruhr": the egg timer's window. The countdown is the reminders layer's; this window holds
// its one-second timer, shows the countdown, rings and reports the tool-bar button to its owner. The timer
// goes on while the window is closed.
#include "reminders/eggtimer.h"

#include <QDialog>
#include <QPixmap>

#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;

namespace zf {

struct EggTimerHooks {
    // Messages (waiting until dismissed) and Yes/No questions; empty: message boxes.
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;
    // The start sound ("ticktack.wav").
    std::function<void()> tickTack;
    // Expiry: the alarm sound and melody, and the repeat ring when that is on; ringEnd when the message is
    // dismissed.
    std::function<void()> ring;
    std::function<void()> ringEnd;
    // Expiry while this window is hidden: the owner clears the autostart mark and brings its window back.
    std::function<void()> showOwner;
    // The tool-bar button's text and width, at every start, tick and stop.
    std::function<void(const QString& text, int width)> toolButton;
    // Started or stopped (by "Stopp" or expiry).
    std::function<void(bool running)> runningChanged;
};

// The hourglass of the window and of the main window's button.
QPixmap eggTimerPicture();

class EggTimerWindow : public QDialog {
public:
    EggTimerWindow(const SteadyClock& steady, const Clock& wall, EggTimerHooks hooks,
                   QWidget* parent = nullptr);

    // "Start" or "Stopp", whichever the button shows.
    void startOrStop();
    // One tick of the one-second timer.
    void tick();
    // Leaving a field selects what "Start" counts.
    void leaveMinutesField() { egg_.setMode(EggTimerMode::Minutes); }
    void leaveClockTimeField() { egg_.setMode(EggTimerMode::ClockTime); }

    // The quit question while the timer runs; true: the program may end.
    bool quitAllowed();

    bool running() const { return egg_.running(); }
    const EggTimer& eggTimer() const { return egg_; }
    QSpinBox* minutesField() const { return Secs; }
    QTimeEdit* timeField() const { return TimeEdit; }
    QPushButton* startStopButton() const { return StartStopp; }
    QLabel* countdownLabel() const { return countdown; }
    QPushButton* okButton() const { return BtnOk; }
    QTimer* timer() const { return EierUhr; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void start();
    void stop();
    void expire();
    void showState();
    void message(const QString& text);
    bool ask(const QString& question);

    EggTimer egg_;
    EggTimerHooks hooks_;

    QSpinBox* Secs = nullptr;
    QTimeEdit* TimeEdit = nullptr;
    QPushButton* StartStopp = nullptr;
    QLabel* countdown = nullptr;
    QPushButton* BtnOk = nullptr;
    QLabel* picture = nullptr;
    QTimer* EierUhr = nullptr;
};

} // namespace zf
