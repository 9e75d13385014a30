#pragma once
// Dates and times as day counts since 30 December 1899 with the time of day as fraction.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cmath>
#include <optional>

namespace zf {

// Julian day number of 30 December 1899, day 0 of the date-time doubles.
inline constexpr qint64 kEpochJulianDay = 2415019;

// The days of the calendar: 1 January 1 to 31 December 9999. Entries dated outside them fall on no day.
inline constexpr int kFirstCalendarDay = -693593;
inline constexpr int kLastCalendarDay = 2958465;
// True when the whole day of dt is a day of the calendar (false for NaN).
inline bool isCalendarDate(double dt) { return dt > kFirstCalendarDay - 1.0 && dt < kLastCalendarDay + 1.0; }

// Day numbers beyond this stand for no day; wholeDay clamps to it so that no conversion overflows and day
// arithmetic on the result (offsets of a few million) stays within int.
inline constexpr int kDayNumberLimit = 100000000;

// Whole-day part; the fraction of a negative value counts forward from its day, as the stored format has it.
inline int wholeDay(double dt) {
    if (!(dt > -kDayNumberLimit)) return -kDayNumberLimit; // NaN too
    if (!(dt < kDayNumberLimit)) return kDayNumberLimit;
    return static_cast<int>(dt);
}
inline double timeFraction(double dt) {
    if (!std::isfinite(dt)) return 0.0;
    const double f = dt - std::trunc(dt); // exact for every double, however large
    return f < 0 ? -f : f;
}
// An entry whose start has a fraction of exactly 0 is all-day.
inline bool isTimed(double dt) { return timeFraction(dt) != 0.0; }

QDate toDate(double dt);
// An invalid date gives the day before the calendar, which no entry or row stands for.
double toDouble(const QDate& d);
double toDouble(const QDate& d, int hour, int minute, int second = 0, int msec = 0);
// Local wall-clock fields of a date-time, without time-zone conversion.
double toDouble(const QDateTime& dt);
QDateTime toDateTime(double dt);

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0, msec = 0;
};
// The fraction rounded to the nearest millisecond, so that a stored 00:59 never reads as 00:58.
TimeOfDay decodeTime(double dt);

struct Ymd {
    int year, month, day;
};
Ymd decodeDate(double dt);
int weekdayMonday1(double dt); // 1 Monday ... 7 Sunday
int daysInMonth(int year, int month);
bool isLeapYear(int year);

// The three fixed date text forms.
QString dateKey(double dt);     // dd.mm.yyyy: day index keys, shown dates
QString isoDateText(double dt); // yyyy-mm-dd: note files, backup names
QString dotDateText(double dt); // yyyy.mm.dd: series exceptions

// Dates of the calendar's years only (1 to 9999).
std::optional<QDate> parseDateKey(const QString& text); // dd.mm.yyyy
std::optional<QDate> parseIsoDate(const QString& text); // yyyy-mm-dd

int isoWeek(double dt);
int dayOfYear(double dt);

// The one clock that core, display and reminders ask for "now".
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const = 0;
    // Local date and time.
    QDateTime nowLocal() const { return nowUtc().toLocalTime(); }
    double nowUtcDouble() const;
    double nowLocalDouble() const;
    QDate today() const { return nowLocal().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock standing at a chosen moment, for tests and the command line's --today.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime utc) : utc_(std::move(utc)) {}
    QDateTime nowUtc() const override { return utc_; }
    void set(QDateTime utc) { utc_ = std::move(utc); }

private:
    QDateTime utc_;
};

const Clock& systemClock();

} // namespace zf
