#pragma once
// When the periodic synchronisation runs: the interval at the first show, the decision at each tick of the
// timer, and the restart after a change. The window owns the QTimer and does what the answers say.
#include <QtGlobal>

#include <functional>
#include <optional>

namespace zf {

inline constexpr int kSyncSoonMs = 5000;
inline constexpr int kSyncHourMs = 3600000;

class SyncScheduler {
public:
    // Milliseconds of a clock that never goes back (the window hands in its steady clock).
    using SteadyMsecs = std::function<qint64()>;
    explicit SyncScheduler(SteadyMsecs steady);

    // The main window's first show: the interval to start the timer with; nullopt: synchronisation is off.
    // `minutesSinceLast` is nullopt when no exchange is recorded.
    std::optional<int> firstShow(bool syncOn, std::optional<qint64> minutesSinceLast) const;

    // A paint of the day list, a click on it or a key in the main window.
    void noteActivity() { lastActivity_ = steady_(); }

    struct Tick {
        bool runNow = false;         // stop the timer, synchronise, start it again with `interval`
        std::optional<int> interval; // the new interval; nullopt: leave the timer as it is
    };
    Tick timerFired(bool syncOn, bool closing, bool otherWindowOpen) const;

    // The data-changed step: with synchronisation on the exchange is due in 5 seconds (and the client's
    // pending flag is to be set).
    std::optional<int> dataChanged(bool syncOn) const;

private:
    SteadyMsecs steady_;
    qint64 lastActivity_;
};

} // namespace zf
