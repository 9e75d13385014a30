#include "reminders/alarms.h"

#include "core/kalender.h"
#include "session/session.h"

#include <algorithm>

namespace zf {

AlarmSettings AlarmSettings::from(const SettingsRecord& s) {
    AlarmSettings a;
    a.active = s.Form1.WeckerActive_Down;
    a.leadMinutes = s.Form3.WeckerMinuten_Value;
    a.exact = s.Form3.WeckerZumGenauenTermin_Checked;
    a.repeatUntilClick = s.Form3.KlingelbisKlick_Checked;
    a.speaker = s.Form3.DoAkustikBeepPCSpeaker_Checked;
    a.series = s.Form3.ShowST_Down;
    a.categories = {s.Form3.ShowN_Down, s.Form3.ShowR_Down, s.Form3.ShowG_Down, s.Form3.ShowB_Down,
                    s.Form3.ShowY_Down};
    a.repeatIntervalMs = s.Form1.MinuetlichKlingeln_Interval;
    return a;
}

namespace {

constexpr qint64 kMsPerDay = 86400000;

qint64 localMs(const QDateTime& local) {
    return wholeDay(toDouble(local.date())) * kMsPerDay + local.time().msecsSinceStartOfDay();
}

qint64 msOfDay(const TimeOfDay& t) { return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.msec; }

QString hhnn(const TimeOfDay& t) {
    return QStringLiteral("%1:%2")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'));
}

bool categoryRings(const AlarmSettings& s, const FilterState& f, const TTermin& t) {
    if (t.k <= 0) return t.Typ == kSerie || s.categories.ShowN;
    return KatAktiviertWecker(s.categories, f, t.k);
}

} // namespace

qint64 localMinute(const QDateTime& local) {
    const QTime t = local.time();
    return wholeDay(toDouble(local.date())) * 1440LL + t.hour() * 60 + t.minute();
}

QString missedAlarmMessage(const QString& alarmText) { return QStringLiteral("Verpasst: ") + alarmText; }

QString weckerHint(bool down, const QStringList& alarmTexts, int leadMinutes) {
    if (!down) return QStringLiteral("Aktiviert / deaktiviert den Wecker. Derzeit deaktiviert.");
    // Line feed before carriage return, as the hint has always had it.
    const QString nl = QStringLiteral("\n\r");
    QString h = QStringLiteral("Aktiviert / deaktiviert den Wecker. Derzeit ") +
                QString::number(alarmTexts.size()) + QStringLiteral(" aktive Termine:");
    for (const QString& a : alarmTexts) h += nl + QStringLiteral("    ") + a;
    if (alarmTexts.isEmpty()) h += nl + QStringLiteral("     -keine-");
    h += nl + QStringLiteral("Vorweckzeit: ") + QString::number(leadMinutes) + QStringLiteral(" Minuten.");
    return h;
}

WeckerCaption weckerCaption(bool down, int alarmCount) {
    if (down && alarmCount > 0) return {QString::number(alarmCount), 34};
    return {QString(), 28};
}

AlarmClock::AlarmClock(Session& session) : session_(&session) {}

QStringList AlarmClock::texts() const {
    QStringList l;
    l.reserve(static_cast<qsizetype>(alarms_.size()));
    for (const Alarm& a : alarms_) l.append(a.text);
    return l;
}

bool AlarmClock::rung(const Alarm& a, qint64 minute) const {
    return rung_.count({minute, a.tuid, a.text}) > 0;
}

void AlarmClock::markRung(const Alarm& a, qint64 minute) { rung_.insert({minute, a.tuid, a.text}); }

qint64 AlarmClock::uncheckedFrom(qint64 now) const {
    // After the clock went back only the present minute counts; the rung moments keep it from ringing twice.
    if (!checkedThrough_ || *checkedThrough_ >= now) return now;
    return *checkedThrough_ + 1;
}

bool AlarmClock::hasUnrungMoment(const Alarm& a, qint64 from, qint64 to) const {
    auto open = [&](qint64 m) { return m >= from && m <= to && !rung(a, m); };
    return open(a.minute - settings_.leadMinutes) || (settings_.exact && open(a.minute));
}

void AlarmClock::refresh(double baseDate) {
    baseDate_ = baseDate;
    settings_ = AlarmSettings::from(session_->settings());
    active_ = settings_.active;
    if (!active_) {
        // Alarms passed while the toggle was up were switched off, not missed.
        checkedThrough_.reset();
        carried_.clear();
        return;
    }
    const QDateTime nowLocal = session_->clock().nowLocal();
    const qint64 nowMs = localMs(nowLocal);
    const qint64 nowMin = localMinute(nowLocal);
    if (!checkedThrough_) checkedThrough_ = nowMin - 1;

    std::vector<Alarm> old = std::move(alarms_);
    alarms_.clear();
    Kalender& kal = session_->kalender();
    const FilterState& filter = session_->filter();
    const int today = wholeDay(baseDate);

    auto offer = [&](const TTermin& t, int day, bool tomorrow) {
        if (!isTimed(t.DatumZeit) || t.Text.isEmpty()) return;
        if (!categoryRings(settings_, filter, t)) return;
        const TimeOfDay tod = decodeTime(t.DatumZeit);
        Alarm a;
        a.text = hhnn(tod) + u' ' + t.Text;
        a.entry = &t;
        a.tuid = t.TUID;
        a.minute = day * 1440LL + tod.hour * 60 + tod.minute;
        a.tomorrow = tomorrow;
        a.series = t.Typ == kSerie;
        // Only when the lead alarm falls before midnight.
        if (tomorrow && !(settings_.leadMinutes * 60000LL > msOfDay(tod))) return;
        // A refresh within the appointment's minute, before the tick, must not take its exact ring away.
        if (!(nowMs < day * kMsPerDay + msOfDay(tod)) &&
            !(settings_.exact && a.minute == nowMin && !rung(a, a.minute)))
            return;
        alarms_.push_back(std::move(a));
    };

    if (TTag* d = kal.getDay(today))
        for (const TTermin* t : d->termine)
            if (t->Typ == kNormal || (t->Typ == kSerie && settings_.series)) offer(*t, today, false);
    if (TTag* d = kal.getDay(today + 1))
        for (const TTermin* t : d->termine)
            if (t->Typ == kNormal) offer(*t, today + 1, true);

    // Text order, which the time at the front makes time order.
    std::stable_sort(alarms_.begin(), alarms_.end(), [](const Alarm& a, const Alarm& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });

    // An alarm that leaves the list with a moment no tick has looked at yet is reported by the next tick.
    const qint64 from = uncheckedFrom(nowMin);
    for (Alarm& a : old) {
        const bool kept = std::any_of(alarms_.begin(), alarms_.end(), [&](const Alarm& b) {
            return b.tuid == a.tuid && b.text == a.text && b.minute == a.minute;
        });
        if (!kept && hasUnrungMoment(a, from, nowMin)) {
            a.entry = nullptr;
            carried_.push_back(std::move(a));
        }
    }
}

std::vector<AlarmRing> AlarmClock::tick() {
    if (!active_) return {};
    const qint64 now = localMinute(session_->clock().nowLocal());
    const qint64 from = uncheckedFrom(now);
    std::vector<AlarmRing> missed, lead, exact;

    auto ring = [&](RingKind kind, const Alarm& a) {
        AlarmRing r;
        r.kind = kind;
        r.text = a.text;
        r.message = kind == RingKind::Missed ? missedAlarmMessage(a.text) : a.text;
        r.tuid = a.tuid;
        // A missed alarm is read by someone who is back at the machine; one sound is enough.
        r.repeats = settings_.repeatUntilClick && kind != RingKind::Missed;
        r.melody = settings_.speaker;
        (kind == RingKind::Missed ? missed : kind == RingKind::Lead ? lead : exact).push_back(std::move(r));
    };

    auto check = [&](const Alarm& a) {
        const qint64 leadAt = a.minute - settings_.leadMinutes;
        auto due = [&](qint64 m) { return m >= from && m <= now && !rung(a, m); };
        auto late = [&](qint64 m) { return now - m > kLateMinutes; };
        const bool leadDue = due(leadAt);
        const bool exactDue = settings_.exact && due(a.minute);
        if (exactDue) {
            // The exact ring stands for a lead ring that fell into the same gap.
            ring(late(a.minute) ? RingKind::Missed : RingKind::Exact, a);
            markRung(a, a.minute);
            markRung(a, leadAt);
        } else if (leadDue) {
            // A lead ring that comes late still warns while the appointment lies ahead.
            ring(!late(leadAt) || a.minute > now ? RingKind::Lead : RingKind::Missed, a);
            markRung(a, leadAt);
        }
    };

    for (const Alarm& a : carried_) check(a);
    carried_.clear();
    for (const Alarm& a : alarms_) check(a);

    checkedThrough_ = now;
    // Moments a day old cannot come round again unless the clock goes back that far.
    rung_.erase(rung_.begin(), rung_.lower_bound(RungKey{now - 1440, QString(), QString()}));

    // What has rung at or after its time leaves the list.
    const bool passed = !missed.empty() || !exact.empty();
    std::vector<AlarmRing> out = std::move(missed);
    for (auto* v : {&lead, &exact})
        for (AlarmRing& r : *v) out.push_back(std::move(r));
    if (passed) refresh(baseDate_);
    return out;
}

bool RingRepeat::opened(const AlarmRing& r) {
    if (r.repeats) ++open_;
    return running();
}

bool RingRepeat::closed(const AlarmRing& r) {
    if (r.repeats && open_ > 0) --open_;
    return running();
}

} // namespace zf
