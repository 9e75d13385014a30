#include "platform/wallclock.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/timerfd.h>
#include <unistd.h>

namespace zf::platform {

WallClockAlarm::WallClockAlarm(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
}

WallClockAlarm::~WallClockAlarm() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void WallClockAlarm::armAt(const QDateTime& at) {
    if (fd_ < 0) return;
    const qint64 ms = std::max<qint64>(at.toMSecsSinceEpoch(), 1);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    spec.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // CANCEL_ON_SET: a clock set by hand or by time synchronisation wakes the reader too.
    armed_ = ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void WallClockAlarm::disarm() {
    if (fd_ < 0) return;
    itimerspec spec{};
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    armed_ = false;
}

void WallClockAlarm::readable() {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
    // ECANCELED: the clock was set; the time is looked at again like at an expiry.
    if (n < 0 && errno != ECANCELED) return;
    armed_ = false;
    if (onFire) onFire();
}

} // namespace zf::platform
