/*
 * Turns the alarm clock, the midnight watch and the notice decision into timers, sounds and
 * signals. Each alarm tick asks AlarmClock what rings, refreshes the list, then plays and
 * announces the rings one by one. Day changes are noticed by two routes, the midnight timer and a
 * wall-clock alarm re-armed for each full minute, and both end in checkDay, which acts once per
 * new day. The message signals leave the display to their receivers, and giveNotice returns
 * whether to stay, close or hide for its caller to carry out.
 */
#include "reminders/remindercontroller.h"

#include "platform/sound.h"
#include "platform/wallclock.h"
#include "reminders/melody.h"
#include "session/session.h"

#include <QDateTime>

#include <algorithm>

namespace zf {

ReminderController::ReminderController(Session& session, ReminderOptions options, QObject* parent)
    : QObject(parent), session_(session), opt_(std::move(options)), alarmClock_(session),
      midnight_(localDayNumber(session.clock())) {
    // The session and the midnight watch start from the same day number, so the first checkDay
    // reports a change only if the day has really moved on.
    session_.setToday(midnight_.today());
    sound_ = std::make_unique<platform::SoundPlayer>(session_.paths().program,
                                                     opt_.soundOutput ? platform::SoundPlayer::Output::System
                                                                      : platform::SoundPlayer::Output::None);
    alarmTimer_.setInterval(kAlarmIntervalMs);
    connect(&alarmTimer_, &QTimer::timeout, this, &ReminderController::alarmTick);
    connect(&ringRepeatTimer_, &QTimer::timeout, this, [this] {
        playSound(QStringLiteral("wecker.wav"));
        if (alarmClock_.settings().speaker) playMelody();
    });
    midnightTimer_.setInterval(MidnightWatch::kIntervalMs);
    connect(&midnightTimer_, &QTimer::timeout, this, &ReminderController::midnightTick);
}

ReminderController::~ReminderController() = default;

void ReminderController::refreshAlarms(double baseDate) {
    baseDate_ = baseDate;
    alarmClock_.refresh(baseDate);
    if (alarmClock_.timerRuns()) {
        // Starting a running QTimer begins its interval anew, so frequent refreshes would keep
        // pushing the next alarm check back.
        if (!alarmTimer_.isActive()) alarmTimer_.start();
    } else {
        alarmTimer_.stop();
    }
    emit alarmsRefreshed();
}

void ReminderController::alarmTick() {
    if (stopped_) return;
    const std::vector<AlarmRing> rings = alarmClock_.tick();
    // An exact or missed ring refreshed the list: the timer and the toggle follow.
    if (!rings.empty()) refreshAlarms(baseDate_);
    // The rings carry their own copies of the texts, so the refresh above cannot invalidate them.
    // It comes first because a receiver may hold ring() up while its message is open.
    for (const AlarmRing& r : rings) ring(r);
}

void ReminderController::ring(const AlarmRing& r) {
    emit attentionWanted();
    playSound(QStringLiteral("wecker.wav"));
    if (r.melody) playMelody();
    startRingRepeat(r, alarmClock_.settings().repeatIntervalMs);
    // The repeat sound lasts only until this emit returns, so a receiver has to stay in its slot
    // until the message is dismissed. If another alarm rings meanwhile, RingRepeat's count keeps
    // the timer going for the message still open.
    emit ringMessageWanted(r.message);
    endRingRepeat(r);
}

void ReminderController::startRingRepeat(const AlarmRing& r, int intervalMs) {
    if (!ringRepeat_.opened(r)) return;
    // At least one second: 60000 stays as it is, while 0 becomes 1000, since a zero interval would
    // fire on every pass of the event loop.
    ringRepeatTimer_.setInterval(std::max(1000, intervalMs));
    if (!ringRepeatTimer_.isActive()) ringRepeatTimer_.start();
}

void ReminderController::endRingRepeat(const AlarmRing& r) {
    if (!ringRepeat_.closed(r)) ringRepeatTimer_.stop();
}

void ReminderController::ringEggTimer() {
    emit attentionWanted();
    const AlarmSettings a = AlarmSettings::from(session_.settings());
    playSound(QStringLiteral("wecker.wav"));
    if (a.speaker) playMelody();
    // Kept as a member so that eggTimerRingEnded closes with the same repeats flag that opened it,
    // even if the setting changes in between; otherwise the open count would drift.
    eggRing_ = AlarmRing{};
    eggRing_.repeats = a.repeatUntilClick;
    eggRing_.melody = a.speaker;
    startRingRepeat(eggRing_, a.repeatIntervalMs);
}

void ReminderController::eggTimerRingEnded() { endRingRepeat(eggRing_); }

void ReminderController::startTimers() {
    started_ = true;
    midnightTimer_.start();
    armWallAlarm();
    // Until refreshAlarms has run, the alarm clock is inactive and its ticks return nothing.
    if (session_.settings().Form1.WeckerActive_Down) alarmTimer_.start();
}

void ReminderController::stopAll() {
    stopped_ = true;
    midnightTimer_.stop();
    alarmTimer_.stop();
    ringRepeatTimer_.stop();
    if (wallAlarm_) wallAlarm_->disarm();
}

void ReminderController::midnightTick() {
    if (stopped_) return;
    emit midnightChecked();
    checkDay();
}

void ReminderController::checkDay() {
    const int now = localDayNumber(session_.clock());
    if (!midnight_.changed(now)) return;
    // Taken over before the session is told, so a call that comes back here during setToday finds
    // no change.
    midnight_.rolled(now);
    noticePending_ = true;
    session_.setToday(now);
}

void ReminderController::armWallAlarm() {
    if (!wallAlarm_) {
        wallAlarm_ = std::make_unique<platform::WallClockAlarm>();
        // A resume or a clock change is seen at once, not at the next tick of a timer.
        wallAlarm_->onFire = [this] {
            // Re-armed before the checks, because alarmTick can be held up by an open message and
            // the next minute must still be covered.
            armWallAlarm();
            if (stopped_ || !started_) return;
            checkDay();
            if (alarmTimer_.isActive()) alarmTick();
        };
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    // Seconds are cut off before the minute is added: 10:41:37 arms 10:42:00, and 23:59:20 arms
    // midnight of the next day.
    wallAlarm_->armAt(QDateTime(now.date(), QTime(t.hour(), t.minute())).addSecs(60));
}

NoticeOutcome::After ReminderController::giveNotice(bool rollover, bool startedByAutostart) {
    NoticeInput in;
    in.settings = NoticeSettings::from(session_.settings());
    in.todayNumber = midnight_.today();
    in.rollover = rollover;
    in.startedByAutostart = startedByAutostart;
    in.ctrlHeld = opt_.ctrlHeld && opt_.ctrlHeld();
    // Nothing is built when no output is on.
    const NoticeSettings& ns = in.settings;
    if (ns.hideMode || ns.silentMode || ns.meldung || ns.balloon || ns.sound)
        in.text =
            noticeText(noticeDays(session_.kalender(), session_.filter(), midnight_.today(), ns.daysAhead));
    const NoticeOutcome o = decideNotice(in);
    if (!o.considered) return NoticeOutcome::After::Stay;
    if (o.storeOnceDay) {
        session_.settings().Form3.NurEinmalTermineZeigen_Tag = *o.storeOnceDay;
        // A failed write is reported, but the notice goes on, and the day number stays set in
        // memory.
        if (auto st = session_.writeSettings(SettingsSection::Form3); !st) emit messageWanted(st.error());
    }
    if (o.playSound) {
        playSound(QStringLiteral("kuckuck.wav"));
        if (session_.settings().Form3.DoAkustikBeepPCSpeaker_Checked) playMelody();
    }
    if (o.showMessage) {
        emit attentionWanted();
        emit messageWanted(o.messageText);
    }
    if (o.showBalloon) emit balloonWanted(kNoticeBalloonTitle, o.balloonText);
    if (o.clearPending) {
        // Reached only after the message signals return, so while a receiver holds one up,
        // showLastNotice still gives the previous text.
        lastNoticeText_ = in.text;
        noticePending_ = false;
    }
    return o.after;
}

void ReminderController::showLastNotice() {
    emit balloonWanted(kNoticeBalloonTitle, noticeBalloonText(lastNoticeText_));
}

void ReminderController::playSound(const QString& fileName) {
    if (opt_.soundRequested) opt_.soundRequested(fileName);
    sound_->playFile(fileName);
}

void ReminderController::playMelody() {
    if (opt_.soundRequested) opt_.soundRequested(QStringLiteral("melodie"));
    // Read at every ring: the file may have been edited meanwhile.
    std::vector<platform::Tone> tones;
    for (const MelodyNote& n : loadMelody(session_.dataDir()))
        tones.push_back({n.frequency, n.durationMs, n.pauseMs});
    sound_->playTones(tones);
}

} // namespace zf
