#pragma once
// The egg timer: counts down a number of minutes or the time until a clock time, and tells when it has run
// out. The remaining time is measured against a steady clock, so a late tick or a suspended laptop never
// makes it late: the first tick after the end expires it.
#include "core/datetime.h"
#include "reminders/steadyclock.h"

#include <QString>
#include <QTime>

namespace zf {

inline constexpr int kEggTimerTickMs = 1000;
inline constexpr int kEggTimerMinMinutes = 1;
inline constexpr int kEggTimerMaxMinutes = 10000;
inline constexpr int kEggTimerDefaultMinutes = 5;
inline QTime eggTimerDefaultTime() { return QTime(20, 15); }
// Width of the main window's tool-bar button while the timer runs and while it is stopped.
inline constexpr int kEggTimerButtonWidthRunning = 90;
inline constexpr int kEggTimerButtonWidthStopped = 30;

inline QString eggTimerStoppedText() { return QStringLiteral("0:00"); }
inline QString eggTimerExpiredMessage() { return QStringLiteral("Timer abgelaufen!"); }

// The texts for r remaining seconds: at start "0h 5m 00s", at each tick "0h 04m 59s", on the tool-bar
// button "0h04m59s". Hours, minutes and seconds are truncated parts of r, so a negative r gives negative
// parts without a leading "0".
QString eggTimerStartText(qint64 r);
QString eggTimerTickText(qint64 r);
QString eggTimerButtonText(qint64 r);

// Which field the user left last decides what "Start" counts down.
enum class EggTimerMode { Minutes, ClockTime };

class EggTimer {
public:
    EggTimer(const SteadyClock& steady, const Clock& wall) : steady_(steady), wall_(wall) {}

    EggTimerMode mode() const { return mode_; }
    void setMode(EggTimerMode m) { mode_ = m; }

    // Starts in the current mode: minutes (kept within 1 to 10000) × 60 seconds, or the whole seconds from
    // now to that time of day today (negative when it has passed: the first tick expires it).
    void start(int minutes, QTime at);
    void startMinutes(int minutes);
    void startUntil(QTime at);
    void stop();

    enum class Tick { Stopped, Running, Expired };
    // One tick of the one-second timer. Expired is returned once; the timer is stopped by then.
    Tick tick();

    bool running() const { return running_; }
    // Remaining seconds as of the last start or tick; 0 while stopped.
    qint64 remaining() const { return remaining_; }

    // What the window's countdown shows: the start text right after a start, the tick text after a tick,
    // "0:00" while stopped.
    QString windowText() const;
    // The tool-bar button: the remaining time while running, nothing while stopped.
    QString buttonText() const { return running_ ? eggTimerButtonText(remaining_) : QString(); }
    int buttonWidth() const { return running_ ? kEggTimerButtonWidthRunning : kEggTimerButtonWidthStopped; }
    // The start/stop button's caption.
    QString startStopCaption() const { return running_ ? QStringLiteral("Stopp") : QStringLiteral("Start"); }

private:
    void begin(qint64 seconds);
    qint64 remainingNow() const;

    const SteadyClock& steady_;
    const Clock& wall_;
    EggTimerMode mode_ = EggTimerMode::Minutes;
    bool running_ = false;
    bool ticked_ = false;
    qint64 endMs_ = 0;
    qint64 remaining_ = 0;
};

} // namespace zf
