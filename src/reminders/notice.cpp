/*
 * Collects the entries of the coming days, builds the notice texts from them and decides what a
 * notice does. noticeDays gives the days that have lines, noticeText joins them, and that text
 * goes into decideNotice together with the settings and the circumstances of the start. The
 * decision only fills in an outcome; storing the day, showing and closing are left to the caller.
 */
#include "reminders/notice.h"

#include "core/calendarnames.h"
#include "core/datetime.h"
#include "session/entrylines.h"

namespace zf {

QString noticeDayLabel(int k) {
    switch (k) {
    case 0: return QStringLiteral("Heute:");
    case 1: return QStringLiteral("Morgen:");
    case 2: return QStringLiteral("Übermorgen:");
    default: return QStringLiteral("In %1 Tagen:").arg(k);
    }
}

NoticeSettings NoticeSettings::from(const SettingsRecord& s) {
    const Form3Settings& f = s.Form3;
    NoticeSettings n;
    n.meldung = f.Meldung_Checked;
    n.balloon = f.ShowBallon_Checked;
    n.sound = f.sound_Checked;
    n.onlyOnce = f.NurEinmalTermineZeigen_Checked;
    n.onlyOnceDay = f.NurEinmalTermineZeigen_Tag;
    n.hideMode = f.HideMode_Checked;
    n.silentMode = f.SilentMode_Checked;
    n.silentAlwaysClose = f.SilentModeAlwaysClose_Checked;
    n.daysAhead = f.AnzTageErinnern_Position;
    return n;
}

std::vector<NoticeDay> noticeDays(Kalender& kal, const FilterState& filter, double today, int daysAhead) {
    std::vector<NoticeDay> days;
    const int first = wholeDay(today);
    for (int k = 0; k <= daysAhead; ++k) {
        const int date = first + k;
        // Ends the walk at the first day outside the calendar, while a day without data is only
        // passed over.
        if (!isCalendarDate(date)) break;
        const TTag* tag = kal.getDay(date);
        if (!tag) continue;
        // Taken anew for each day, so that across New Year a yearly entry is worked out with the
        // year of its own day.
        const int year = decodeDate(date).year;
        NoticeDay day{static_cast<double>(date), k, noticeDayLabel(k), {}};
        for (const TTermin* t : tag->termine) {
            QString line = entryLine(*t, year, filter);
            if (line.isEmpty()) continue;
            line.chop(1); // the line break
            day.entries.push_back({std::move(line), t->Typ, t->TUID, entryLineTime(*t)});
        }
        if (!day.entries.empty()) days.push_back(std::move(day));
    }
    return days;
}

QString noticeText(const std::vector<NoticeDay>& days) {
    QString text;
    for (const NoticeDay& d : days) {
        text += d.label + QLatin1Char('\n');
        for (const NoticeEntry& e : d.entries) text += e.line + QLatin1Char('\n');
        text += QLatin1Char('\n');
    }
    return text;
}

QString noticeMessage(const QString& text) {
    // Line feed before carriage return, as the message has always had it.
    return QStringLiteral("Die nächsten Termine:\n\r\n\r") + text;
}

QString noticeBalloonText(const QString& text) { return QLatin1Char('\n') + text; }

NoticeOutcome decideNotice(const NoticeInput& in) {
    const NoticeSettings& s = in.settings;
    NoticeOutcome out;
    // With all five options off the outcome keeps its defaults, so no day is stored either.
    if (!s.hideMode && !s.silentMode && !s.meldung && !s.balloon && !s.sound) return out;
    out.considered = true;
    bool show = !(s.onlyOnce && s.onlyOnceDay == in.todayNumber);
    // Set whether or not something is shown: once stored, a check that found no entries also
    // counts as this day's notice under onlyOnce.
    out.storeOnceDay = in.todayNumber;
    if (in.text.isEmpty()) show = false;
    out.show = show;
    const bool autostart = in.startedByAutostart && !in.ctrlHeld;
    if (show) {
        out.playSound = s.sound;
        // At the midnight rollover the message box is left out, but the sound and the balloon
        // still come.
        out.showMessage = s.meldung && !in.rollover;
        if (out.showMessage) out.messageText = noticeMessage(in.text);
        out.showBalloon = s.balloon;
        if (out.showBalloon) out.balloonText = noticeBalloonText(in.text);
        out.clearPending = true;
        // After a shown notice the window closes only if silentAlwaysClose is on too, and hideMode
        // has no effect; without a notice, silentMode alone is enough to close.
        if (autostart && s.silentMode && s.silentAlwaysClose) out.after = NoticeOutcome::After::Close;
        return out;
    }
    // Closing wins over hiding: a closed window has nothing left to hide.
    if (autostart && s.silentMode) out.after = NoticeOutcome::After::Close;
    else if (autostart && s.hideMode) out.after = NoticeOutcome::After::HideToTray;
    return out;
}

int localDayNumber(const Clock& clock) { return wholeDay(toDouble(clock.today())); }

} // namespace zf
