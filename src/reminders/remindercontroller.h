#pragma once
// ReminderController: runs what reminds the user while the program is open: the alarm clock's timer and the
// repeated ring, the notice of coming entries, the midnight watch (timer and real-time clock) that tells the
// session of a new day, and the sounds of all of them. The window shows what it is asked to show.
#include "reminders/alarms.h"
#include "reminders/notice.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace zf {

class Session;
namespace platform {
class SoundPlayer;
class WallClockAlarm;
} // namespace platform

struct ReminderOptions {
    // False: nothing reaches the sound device.
    bool soundOutput = true;
    // Every sound asked for ("wecker.wav", "kuckuck.wav", "ticktack.wav", or "melodie" for the speaker
    // melody), whether or not a device plays it.
    std::function<void(const QString&)> soundRequested;
    // Whether the Ctrl key is held now; empty: never.
    std::function<bool()> ctrlHeld;
};

class ReminderController : public QObject {
    Q_OBJECT
public:
    static constexpr int kAlarmIntervalMs = 59000;

    ReminderController(Session& session, ReminderOptions options, QObject* parent = nullptr);
    ~ReminderController() override;

    AlarmClock& alarmClock() { return alarmClock_; }
    QTimer& alarmTimer() { return alarmTimer_; }
    QTimer& ringRepeatTimer() { return ringRepeatTimer_; }
    QTimer& midnightTimer() { return midnightTimer_; }

    // Rebuilds the alarm list for the day list's base date and runs the alarm timer exactly while the toggle
    // is down; then alarmsRefreshed.
    void refreshAlarms(double baseDate);
    // One tick of the alarm timer: rings what is due, each until its message is dismissed.
    void alarmTick();
    // The timers of a show: the midnight watch, the real-time clock's next minute, the alarm timer while the
    // toggle is down.
    void startTimers();
    // The program ends at once: nothing rings or rolls over any more.
    void stopAll();

    // One tick of the midnight timer: midnightChecked, then a new day goes to the session.
    void midnightTick();

    // The notice is given by the first show after the start or a rollover.
    bool noticePending() const { return noticePending_; }
    void noticeShown() { noticePending_ = false; }
    const QString& lastNoticeText() const { return lastNoticeText_; }
    // Gives the notice of today's and the coming days' entries as the settings ask; returns what the window
    // does afterwards.
    NoticeOutcome::After giveNotice(bool rollover, bool startedByAutostart);
    // The tray command "Termine?": the last notice again in the balloon.
    void showLastNotice();

    // The egg timer's ring and its end, counted like an alarm's.
    void ringEggTimer();
    void eggTimerRingEnded();
    void playSound(const QString& fileName);
    void playMelody();

signals:
    // The alarm list was rebuilt: the toggle shows alarmClock()'s hint and caption.
    void alarmsRefreshed();
    // An alarm or the egg timer rings, or a notice shows its message: the window comes to the front.
    void attentionWanted();
    // Shown until dismissed; the ring repeats meanwhile.
    void messageWanted(const QString& text);
    // The message of an alarm that rings: it belongs in front of every window while it is open.
    void ringMessageWanted(const QString& text);
    void balloonWanted(const QString& title, const QString& text);
    // Every tick of the midnight timer, before the day is looked at.
    void midnightChecked();

private:
    void ring(const AlarmRing& r);
    void startRingRepeat(const AlarmRing& r, int intervalMs);
    void endRingRepeat(const AlarmRing& r);
    void armWallAlarm();
    void checkDay();

    Session& session_;
    ReminderOptions opt_;
    AlarmClock alarmClock_;
    QTimer alarmTimer_;
    QTimer ringRepeatTimer_;
    RingRepeat ringRepeat_;
    QTimer midnightTimer_;
    MidnightWatch midnight_;
    std::unique_ptr<platform::WallClockAlarm> wallAlarm_;
    std::unique_ptr<platform::SoundPlayer> sound_;
    double baseDate_ = 0;
    AlarmRing eggRing_;
    bool noticePending_ = true;
    QString lastNoticeText_;
    bool started_ = false;
    bool stopped_ = false;
};

} // namespace zf
