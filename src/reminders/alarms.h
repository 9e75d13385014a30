#pragma once
// The alarm clock's logic: the alarm list built from today's and tomorrow's Days, the minute check that says
// what rings, and the texts of the alarm toggle. Windows show the message and play the sounds.
#include "core/datetime.h"
#include "core/termin.h"
#include "session/filters.h"
#include "storage/settings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace zf {

class Session;

// What the alarm clock takes from the settings.
struct AlarmSettings {
    bool active = true;            // WeckerActive_Down: the main window's alarm toggle
    int leadMinutes = 15;          // WeckerMinuten_Value
    bool exact = true;             // WeckerZumGenauenTermin_Checked
    bool repeatUntilClick = false; // KlingelbisKlick_Checked
    bool speaker = false;          // DoAkustikBeepPCSpeaker_Checked
    bool series = true;            // the settings window's ShowST_Down
    WeckerFilter categories;       // the settings window's ShowN_Down ... ShowY_Down
    int repeatIntervalMs = 60000;  // MinuetlichKlingeln_Interval

    static AlarmSettings from(const SettingsRecord& s);
};

// Local wall-clock minutes since day 0: day * 1440 + hour * 60 + minute.
qint64 localMinute(const QDateTime& local);

struct Alarm {
    QString text;                   // "HH:nn Text"
    const TTermin* entry = nullptr; // valid until the entry list changes; the next refresh replaces it
    QString tuid;
    qint64 minute = 0; // the appointment's local minute
    bool tomorrow = false;
    bool series = false;
};

enum class RingKind {
    Lead,   // the lead time before the appointment
    Exact,  // the appointment's own time
    Missed, // its time passed while the clock jumped (a laptop asleep)
};

struct AlarmRing {
    RingKind kind = RingKind::Lead;
    QString text;    // the alarm text
    QString message; // what the message shows
    QString tuid;
    bool repeats = false; // the sound repeats until the message is dismissed
    bool melody = false;  // the speaker melody plays too
};

// The message of a missed alarm.
QString missedAlarmMessage(const QString& alarmText);

// The alarm toggle's hint and caption.
QString weckerHint(bool down, const QStringList& alarmTexts, int leadMinutes);
struct WeckerCaption {
    QString text;
    int width = 28;
    friend bool operator==(const WeckerCaption&, const WeckerCaption&) = default;
};
WeckerCaption weckerCaption(bool down, int alarmCount);

class AlarmClock {
public:
    // A tick that comes this many minutes late (a busy machine) still rings as usual; a longer gap is a jump.
    static constexpr int kLateMinutes = 1;

    // Reads entries, settings and the clock from the session, which outlives it.
    explicit AlarmClock(Session& session);

    // Rebuilds the list for the base date of the day list (a toggle click, a refill, an applied edit, the
    // show sequence, a closed settings window). With the toggle up the list stays as it was, without effect.
    void refresh(double baseDate);

    // The minute check: what rings now, in order (missed, lead, exact). Call it from the alarm timer; it may
    // run more than once a minute. After an exact or missed ring the list is refreshed.
    std::vector<AlarmRing> tick();

    // The alarm timer runs exactly while this holds.
    bool timerRuns() const { return active_; }
    const std::vector<Alarm>& alarms() const { return alarms_; }
    QStringList texts() const;
    const AlarmSettings& settings() const { return settings_; }

    QString hint() const { return weckerHint(active_, texts(), settings_.leadMinutes); }
    WeckerCaption caption() const { return weckerCaption(active_, static_cast<int>(alarms_.size())); }

private:
    using RungKey = std::tuple<qint64, QString, QString>; // minute, identifier, text
    bool rung(const Alarm& a, qint64 minute) const;
    void markRung(const Alarm& a, qint64 minute);
    // The minutes since the last check that a tick has not looked at yet, up to now.
    qint64 uncheckedFrom(qint64 now) const;
    bool hasUnrungMoment(const Alarm& a, qint64 from, qint64 to) const;

    Session* session_;
    AlarmSettings settings_;
    double baseDate_ = 0;
    bool active_ = false;
    std::vector<Alarm> alarms_;
    // Alarms a refresh dropped whose moments passed unchecked: the next tick reports them.
    std::vector<Alarm> carried_;
    // The last minute a tick looked at; unset while the toggle is up.
    std::optional<qint64> checkedThrough_;
    std::set<RungKey> rung_;
};

// The repeat timer of the ring: it runs while at least one repeating alarm message is open, so that closing
// one of two open messages does not silence the other.
class RingRepeat {
public:
    // Returns whether the repeat timer runs afterwards.
    bool opened(const AlarmRing& r);
    bool closed(const AlarmRing& r);
    // Each tick of the repeat timer plays the sound again exactly while this holds.
    bool running() const { return open_ > 0; }

private:
    int open_ = 0;
};

} // namespace zf
