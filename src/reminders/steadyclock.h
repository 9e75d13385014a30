#pragma once
// A clock that only moves forward at the pace of real time, whatever the wall clock does (changed by hand,
// adjusted by the network). Timers that measure a span (the egg timer, "at least n seconds since") ask it;
// tests move a manual one.
#include <QElapsedTimer>
#include <QtGlobal>

namespace zf {

class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    // Milliseconds since some fixed start; never goes back.
    virtual qint64 msecs() const = 0;
};

// The system's monotonic clock. It goes on while a laptop sleeps (CLOCK_MONOTONIC does not; this uses
// CLOCK_BOOTTIME where Qt offers it), so a span that ended during sleep counts as ended at the resume.
class SystemSteadyClock final : public SteadyClock {
public:
    SystemSteadyClock();
    qint64 msecs() const override;

private:
    QElapsedTimer timer_;
};

const SteadyClock& systemSteadyClock();

class ManualSteadyClock final : public SteadyClock {
public:
    qint64 msecs() const override { return now_; }
    void advance(qint64 ms) { now_ += ms; }

private:
    qint64 now_ = 0;
};

} // namespace zf
