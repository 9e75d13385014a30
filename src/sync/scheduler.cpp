/*
 * Answers with timer intervals worked out from the last noted activity. It starts no timer and
 * runs no exchange itself, so the caller must apply each answer.
 */
#include "sync/scheduler.h"

namespace zf {

SyncScheduler::SyncScheduler(SteadyMsecs steady) : steady_(std::move(steady)), lastActivity_(steady_()) {}

std::optional<int> SyncScheduler::firstShow(bool syncOn, std::optional<qint64> minutesSinceLast) const {
    if (!syncOn) return std::nullopt;
    // 30 minutes still gives the hour, 31 gives five seconds.
    if (!minutesSinceLast || *minutesSinceLast < 31) return kSyncHourMs;
    return kSyncSoonMs;
}

SyncScheduler::Tick SyncScheduler::timerFired(bool syncOn, bool closing, bool otherWindowOpen) const {
    if (!syncOn || closing) return {};
    // Activity 4999 ms ago means another five-second wait; from 5000 ms on the exchange runs
    // unless another window is open.
    if (steady_() - lastActivity_ >= kSyncSoonMs && !otherWindowOpen) return {true, kSyncHourMs};
    return {false, kSyncSoonMs};
}

std::optional<int> SyncScheduler::dataChanged(bool syncOn) const {
    if (!syncOn) return std::nullopt;
    return kSyncSoonMs;
}

} // namespace zf
