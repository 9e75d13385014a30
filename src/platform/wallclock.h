#pragma once
// A wake-up at a wall-clock time. Qt's timers count on the monotonic clock, which stands still while the
// machine sleeps: a 55-second timer may come nearly a minute after a resume. A timer on the real-time clock
// fires as soon as that time has passed, also right after a resume or when the clock is set.
#include <QDateTime>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace zf::platform {

class WallClockAlarm : public QObject {
public:
    explicit WallClockAlarm(QObject* parent = nullptr);
    ~WallClockAlarm() override;

    // Fires once at `at` (at once when it has passed), or earlier when the system clock is set. A later
    // call replaces the earlier time.
    void armAt(const QDateTime& at);
    void disarm();
    bool armed() const { return armed_; }
    // False where the real-time timer cannot be created; the program then relies on its ordinary timers.
    bool available() const { return fd_ >= 0; }

    std::function<void()> onFire;

private:
    void readable();

    int fd_ = -1;
    bool armed_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zf::platform
