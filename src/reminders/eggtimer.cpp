/*
 * Turns spans of seconds into countdown texts and runs one countdown against an end point on the
 * steady clock. Both ways of starting meet in begin, which fixes that end point once. Each tick
 * measures the distance to it anew instead of counting down, so late or lost ticks add up to no
 * error. The wall clock is asked only at a start that aims at a time of day.
 */
#include "reminders/eggtimer.h"

#include <algorithm>

namespace zf {

namespace {

struct Parts {
    qint64 h, m, s;
};

// Truncating division, as the texts have always been built.
Parts parts(qint64 r) { return {r / 3600, (r / 60) % 60, r % 60}; }

// Pads 0 to 9 only. A start 61 seconds past its clock time gives the parts 0, -1 and -1, shown as
// "0h -1m -1s" until the first tick.
QString two(qint64 v) {
    return v >= 0 && v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v);
}

} // namespace

QString eggTimerStartText(qint64 r) {
    const Parts p = parts(r);
    return QStringLiteral("%1h %2m %3s").arg(p.h).arg(p.m).arg(two(p.s));
}

QString eggTimerTickText(qint64 r) {
    const Parts p = parts(r);
    return QStringLiteral("%1h %2m %3s").arg(p.h).arg(two(p.m), two(p.s));
}

QString eggTimerButtonText(qint64 r) {
    const Parts p = parts(r);
    return QStringLiteral("%1h%2m%3s").arg(p.h).arg(two(p.m), two(p.s));
}

void EggTimer::start(int minutes, QTime at) {
    if (mode_ == EggTimerMode::Minutes) startMinutes(minutes);
    else startUntil(at);
}

void EggTimer::startMinutes(int minutes) {
    begin(qint64(std::clamp(minutes, kEggTimerMinMinutes, kEggTimerMaxMinutes)) * 60);
}

void EggTimer::startUntil(QTime at) {
    const QDateTime now = wall_.nowLocal();
    const QDateTime target(now.date(), at);
    begin(now.secsTo(target));
}

void EggTimer::begin(qint64 seconds) {
    running_ = true;
    ticked_ = false;
    remaining_ = seconds;
    endMs_ = steady_.msecs() + seconds * 1000;
}

void EggTimer::stop() {
    running_ = false;
    ticked_ = false;
    remaining_ = 0;
}

qint64 EggTimer::remainingNow() const {
    // To the nearest second, so a tick a few milliseconds early or late shows the second it stands for.
    const qint64 ms = endMs_ - steady_.msecs();
    // Division truncates towards zero, so each sign needs its own offset; a half rounds up on both
    // sides: 500 ms gives 1, 499 and -500 give 0, -501 gives -1.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
}

EggTimer::Tick EggTimer::tick() {
    if (!running_) return Tick::Stopped;
    remaining_ = remainingNow();
    ticked_ = true;
    if (remaining_ > 0) return Tick::Running;
    // Clears the running flag before returning, so the next tick reports Stopped and the expiry is
    // announced once.
    stop();
    return Tick::Expired;
}

QString EggTimer::windowText() const {
    if (!running_) return eggTimerStoppedText();
    return ticked_ ? eggTimerTickText(remaining_) : eggTimerStartText(remaining_);
}

} // namespace zf
