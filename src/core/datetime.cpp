/*
 * Converts between day-count doubles, Qt dates and fixed-width texts. A double splits into a whole
 * day and an unsigned time fraction, and both directions treat the two parts separately, so a
 * negative value keeps its time of day. The text formatters take their calendar fields from
 * decodeDate, while the parsers go through QDate and refuse years outside 1 to 9999. The clock's
 * doubles take the same path as any other date-time.
 */
#include "core/datetime.h"

#include <cmath>

namespace zf {

QDate toDate(double dt) { return QDate::fromJulianDay(kEpochJulianDay + wholeDay(dt)); }

double toDouble(const QDate& d) {
    // An invalid date's Julian day is the smallest qint64; subtracting from it would overflow.
    if (!d.isValid()) return kFirstCalendarDay - 1.0;
    return static_cast<double>(d.toJulianDay() - kEpochJulianDay);
}

double toDouble(const QDate& d, int hour, int minute, int second, int msec) {
    const double day = toDouble(d);
    const double frac = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
    // The fraction moves away from zero, since timeFraction drops the sign: day -2 at 06:00 is
    // -2.25, not -1.75.
    return day >= 0 ? day + frac : day - frac;
}

double toDouble(const QDateTime& dt) {
    const QTime t = dt.time();
    return toDouble(dt.date(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime toDateTime(double dt) {
    const TimeOfDay t = decodeTime(dt);
    return QDateTime(toDate(dt), QTime(t.hour, t.minute, t.second, t.msec));
}

TimeOfDay decodeTime(double dt) {
    long long ms = std::llround(timeFraction(dt) * 86400000.0);
    // A fraction such as 0.999999999 rounds up to 86400000, which would read as hour 24 and make
    // an invalid QTime.
    if (ms >= 86400000) ms = 86400000 - 1; // stays on its own day
    TimeOfDay t;
    t.msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.second = static_cast<int>(ms % 60);
    ms /= 60;
    t.minute = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    return t;
}

Ymd decodeDate(double dt) {
    const int day = wholeDay(dt);
    // Years 1 to 9999 by plain arithmetic (proleptic Gregorian, as QDate); this runs for every entry of every
    // built day. -693593 is 1 January 1, 2958465 is 31 December 9999.
    if (day >= -693593 && day <= 2958465) {
        // Years run from March here, so the leap day comes last and shifts no month. For day
        // -693593, z is 306, era and yoe are 0, doy is 306 and mp is 10, which gives d = 1, m = 1
        // and y = 1.
        const int z = day + 693899; // days since 1 March of year 0
        const int era = z / 146097;
        const int doe = z - era * 146097;
        // Takes out the leap days before dividing by 365; the last term keeps the final day of the
        // 400-year era in year 399.
        const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const int mp = (5 * doy + 2) / 153;
        const int d = doy - (153 * mp + 2) / 5 + 1;
        const int m = mp < 10 ? mp + 3 : mp - 9;
        const int y = yoe + era * 400 + (m <= 2 ? 1 : 0);
        return {y, m, d};
    }
    int y, m, d;
    toDate(dt).getDate(&y, &m, &d);
    return {y, m, d};
}

int weekdayMonday1(double dt) {
    // Day 0 (30.12.1899) was a Saturday.
    int w = (wholeDay(dt) + 5) % 7;
    // C++ keeps the dividend's sign: day -6 gives -1, which becomes 6 and so Sunday.
    if (w < 0) w += 7;
    return w + 1;
}

bool isLeapYear(int year) { return QDate::isLeapYear(year); }

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

namespace {

inline void put2(QChar*& p, int v) {
    *p++ = QChar(u'0' + v / 10);
    *p++ = QChar(u'0' + v % 10);
}
inline void put4(QChar*& p, int v) {
    if (v < 0) v = -v;
    *p++ = QChar(u'0' + (v / 1000) % 10);
    *p++ = QChar(u'0' + (v / 100) % 10);
    *p++ = QChar(u'0' + (v / 10) % 10);
    *p++ = QChar(u'0' + v % 10);
}

QString formatDate(double dt, bool dayFirst, QChar sep) {
    const Ymd d = decodeDate(dt);
    // Both orders write exactly these ten characters; put4 writes four digits for any year, so
    // nothing runs past the end.
    QString s(10, Qt::Uninitialized);
    QChar* p = s.data();
    if (dayFirst) {
        put2(p, d.day);
        *p++ = sep;
        put2(p, d.month);
        *p++ = sep;
        put4(p, d.year);
    } else {
        put4(p, d.year);
        *p++ = sep;
        put2(p, d.month);
        *p++ = sep;
        put2(p, d.day);
    }
    return s;
}

} // namespace

QString dateKey(double dt) { return formatDate(dt, true, u'.'); }
QString isoDateText(double dt) { return formatDate(dt, false, u'-'); }
QString dotDateText(double dt) { return formatDate(dt, false, u'.'); }

namespace {

// Qt reads "yyyy" with a sign too ("-0001"); years before 1 are no days of the calendar.
std::optional<QDate> calendarDate(const QDate& d) {
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return std::nullopt;
    return d;
}

} // namespace

std::optional<QDate> parseDateKey(const QString& text) {
    return calendarDate(QDate::fromString(text, QStringLiteral("dd.MM.yyyy")));
}

std::optional<QDate> parseIsoDate(const QString& text) {
    return calendarDate(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
}

// ISO weeks can belong to the neighbouring year: 1 January 2021 gives 53.
int isoWeek(double dt) { return toDate(dt).weekNumber(); }

int dayOfYear(double dt) { return toDate(dt).dayOfYear(); }

double Clock::nowUtcDouble() const { return toDouble(nowUtc()); }
double Clock::nowLocalDouble() const { return toDouble(nowLocal()); }

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

} // namespace zf
