#pragma once
// The notice of coming entries given at start and on each new day, and the midnight watch that notices the
// new day. Windows show the message box and the balloon, play the sound, and close or hide themselves as
// the decision says.
#include "core/kalender.h"
#include "session/filters.h"
#include "storage/settings.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace zf {

inline constexpr int kMaxNoticeDaysAhead = 14;
// The tray balloon of a notice.
inline const QString kNoticeBalloonTitle = QStringLiteral("Zeitfalter 6");
inline constexpr int kNoticeBalloonMs = 3000;
// A window that hides to the tray after the notice waits this long, so that pending messages run first.
inline constexpr int kNoticeHideDelayMs = 100;

// "Heute:", "Morgen:", "Übermorgen:", then "In k Tagen:".
QString noticeDayLabel(int k);

// What the notice takes from the settings.
struct NoticeSettings {
    bool meldung = false;           // Meldung_Checked: the message box
    bool balloon = true;            // ShowBallon_Checked
    bool sound = false;             // sound_Checked
    bool onlyOnce = false;          // NurEinmalTermineZeigen_Checked
    int onlyOnceDay = 0;            // NurEinmalTermineZeigen_Tag: the day number of the last notice
    bool hideMode = false;          // HideMode_Checked
    bool silentMode = false;        // SilentMode_Checked
    bool silentAlwaysClose = false; // SilentModeAlwaysClose_Checked
    int daysAhead = 1;              // AnzTageErinnern_Position, 0 to 14

    static NoticeSettings from(const SettingsRecord& s);
};

struct NoticeEntry {
    QString line; // the entry's notice line without its line break
    int kind = 0;
    QString tuid;
    QString time; // "hh:nn", empty for an entry without a time of day
};

struct NoticeDay {
    double date = 0;
    int k = 0; // days from today
    QString label;
    std::vector<NoticeEntry> entries;
};

// The days today + 0 ... today + daysAhead that give at least one line, with their lines in day order.
std::vector<NoticeDay> noticeDays(Kalender& kal, const FilterState& filter, double today, int daysAhead);
// The notice text: per day its label, a line feed, its lines (each ending in a line feed) and a line feed.
QString noticeText(const std::vector<NoticeDay>& days);
// The message box's text for a notice text.
QString noticeMessage(const QString& text);
// The balloon's text; also what "Termine?" shows for the last notice text (empty before any notice).
QString noticeBalloonText(const QString& text);

struct NoticeInput {
    NoticeSettings settings;
    int todayNumber = 0;
    QString text;          // noticeText of today's days
    bool rollover = false; // the midnight rollover runs: no message box
    bool ctrlHeld = false; // Ctrl held at that moment: neither close nor hide
    bool startedByAutostart = false;
};

struct NoticeOutcome {
    enum class After { Stay, Close, HideToTray };

    // False when no notice option is on: nothing happens and the notice stays pending.
    bool considered = false;
    bool show = false;
    bool playSound = false;   // the cuckoo and the speaker melody
    bool showMessage = false; // activate the window, bring the program to the front, show messageText
    bool showBalloon = false; // balloonText
    QString messageText;
    QString balloonText;
    // A notice was given: the last notice text becomes the input's text and the notice is no longer pending.
    bool clearPending = false;
    // The value NurEinmalTermineZeigen_Tag is to get.
    std::optional<int> storeOnceDay;
    // Close is the window's ordinary close; HideToTray hides it kNoticeHideDelayMs later.
    After after = After::Stay;
};

NoticeOutcome decideNotice(const NoticeInput& in);

// The whole local day number the midnight watch compares.
int localDayNumber(const Clock& clock);

// The day the program considers today, checked by the midnight timer.
class MidnightWatch {
public:
    static constexpr int kIntervalMs = 55000;

    explicit MidnightWatch(int todayNumber) : today_(todayNumber) {}
    // Any other day, later or earlier (a clock set back), is a new day.
    bool changed(int dayNumberNow) const { return dayNumberNow != today_; }
    // The rollover took the new day over.
    void rolled(int dayNumberNow) { today_ = dayNumberNow; }
    int today() const { return today_; }

private:
    int today_;
};

} // namespace zf
