#include "reminders/steadyclock.h"

#include <time.h>

namespace zf {

namespace {
// CLOCK_BOOTTIME counts the time a machine was suspended too; a resume past a span's end ends it at once.
qint64 bootTimeMs() {
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return -1;
    return static_cast<qint64>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
} // namespace

SystemSteadyClock::SystemSteadyClock() { timer_.start(); }

qint64 SystemSteadyClock::msecs() const {
    const qint64 boot = bootTimeMs();
    return boot >= 0 ? boot : timer_.elapsed();
}

const SteadyClock& systemSteadyClock() {
    static const SystemSteadyClock clock;
    return clock;
}

} // namespace zf
