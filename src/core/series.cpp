/*
 * Tests whether a series falls on a day and words its rule in German. A rule code splits into a
 * family (code / 1000) and a detail (code % 1000); the matching, the check for known codes and the
 * text each split it for themselves, so a new code has to be added to all three. occursOn lets the
 * exception list answer first, then the first and last day, then SeriesRule::matches; whoever
 * calls matches directly has to take the first two steps itself.
 */
#include "core/series.h"

#include "core/calendarnames.h"

#include <QStringView>
#include <algorithm>
#include <cstddef>
#include <optional>

namespace zf {

namespace {

// The day as "yyyy.mm.dd", the same digits as dotDateText, written without allocating.
void writeDotDate(int day, char16_t (&buf)[10]) {
    const Ymd d = decodeDate(day);
    // The sign is dropped and only the last four digits of the year are kept, so the text fills
    // the ten places exactly.
    const int y = d.year < 0 ? -d.year : d.year;
    buf[0] = static_cast<char16_t>(u'0' + (y / 1000) % 10);
    buf[1] = static_cast<char16_t>(u'0' + (y / 100) % 10);
    buf[2] = static_cast<char16_t>(u'0' + (y / 10) % 10);
    buf[3] = static_cast<char16_t>(u'0' + y % 10);
    buf[4] = u'.';
    buf[5] = static_cast<char16_t>(u'0' + d.month / 10);
    buf[6] = static_cast<char16_t>(u'0' + d.month % 10);
    buf[7] = u'.';
    buf[8] = static_cast<char16_t>(u'0' + d.day / 10);
    buf[9] = static_cast<char16_t>(u'0' + d.day % 10);
}

// true: added by "+", false: removed by "-", nullopt: the list says nothing about the day.
// A "+" anywhere wins over a "-" for the same day.
std::optional<bool> exceptionFor(QStringView list, int day) {
    char16_t buf[10];
    writeDotDate(day, buf);
    const QStringView date(buf, 10);
    bool removed = false;
    // A "-" is only remembered, because a "+" further on overrules it: in "-2024.05.01+2024.05.01"
    // the first hit sets removed and the second returns true.
    for (qsizetype pos = list.indexOf(date); pos >= 0; pos = list.indexOf(date, pos + 1)) {
        if (pos == 0) continue;
        const char16_t sign = list[pos - 1].unicode();
        if (sign == u'+') return true;
        if (sign == u'-') removed = true;
    }
    if (removed) return false;
    return std::nullopt;
}

// Indexed by the detail of family 0, so the order is fixed.
constexpr QStringView kIntervalWords[] = {u"Tage", u"Wochen", u"Monate"};

template <std::size_t K> QStringView word(const QStringView (&words)[K], int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= K) return {};
    return words[i];
}

// 0 "Tag", 1 "Montag" ... 7 "Sonntag".
QString dayWord(int i) { return i == 0 ? QStringLiteral("Tag") : dayName(i); }
// 0 "im Monat", 1 "im Januar" ... 12 "im Dezember".
QString monthWord(int i) {
    if (i == 0) return QStringLiteral("im Monat");
    // An empty month name stays empty, so that no lone "im " is left in the sentence.
    const QString m = monthName(i);
    return m.isEmpty() ? m : QStringLiteral("im ") + m;
}
// 0 "Montag" ... 6 "Sonntag", 7 and 8 the working days and the weekend.
QString everyWord(int i) {
    if (i == 7) return QStringLiteral("Werktag: Mo-Fr");
    if (i == 8) return QStringLiteral("Wochenende: Sa+So");
    return dayName(i + 1);
}

} // namespace

SeriesDay SeriesDay::of(int day) {
    SeriesDay x;
    x.day = day;
    x.date = decodeDate(day);
    x.weekday = weekdayMonday1(day);
    x.monthDays = daysInMonth(x.date.year, x.date.month);
    return x;
}

SeriesRule SeriesRule::of(const TTermin& s) {
    SeriesRule r;
    r.code = s.STconfi;
    r.n = s.STconfiNumber;
    r.start = wholeDay(s.DatumZeit);
    const Ymd d = decodeDate(r.start);
    r.startDayOfMonth = d.day;
    // Months counted through the years, so that a distance is a plain subtraction: November 2023
    // is 24287, February 2024 is 24290, three months apart.
    r.startMonths = qint64(d.year) * 12 + d.month;
    return r;
}

// 64-bit throughout: N is a free 32-bit field and 7 * N or dim - N + 1 must not overflow.
bool SeriesRule::matches(const SeriesDay& x) const {
    const int family = code / 1000;
    const int detail = code % 1000;
    switch (family) {
    case 0: {
        // N is a divisor below; a rule with 0 matches no day.
        if (n == 0) return false;
        const qint64 diff = qint64(x.day) - start;
        if (detail == 0) return diff % n == 0;
        if (detail == 1) return diff % (7 * n) == 0;
        if (detail != 2) return false;
        // The day of the month must exist: every 3 months from 31 January passes over April and
        // falls on 31 July.
        if (x.date.day != startDayOfMonth) return false;
        const qint64 months = (qint64(x.date.year) * 12 + x.date.month) - startMonths;
        return months % n == 0;
    }
    case 1: {
        // The detail is W * 100 + M, where 0 leaves the weekday or the month open. Code 1203 with
        // N = 2 is the second Tuesday in March: days 8 to 14 all give (day - 1) / 7 + 1 = 2.
        const int w = detail / 100;
        const int m = detail % 100;
        if (m > 0 && x.date.month != m) return false;
        if (w == 0) return x.date.day == n;
        return x.weekday == w && (x.date.day - 1) / 7 + 1 == n;
    }
    case 2: {
        const int w = detail / 100;
        const int m = detail % 100;
        if (m != 0 && x.date.month != m) return false;
        // N counts back from the month's end: with 30 days, N = 1 is the 30th and N = 3 the 28th.
        if (w == 0) return x.date.day == x.monthDays - n + 1;
        // Weekday W falls on d, d+7, ... up to the month's end: (dim - day) / 7 + 1 times.
        return x.weekday == w && (x.monthDays - x.date.day) / 7 + 1 == n;
    }
    case 3: {
        // The detail counts Monday as 0, the weekday counts it as 1; N plays no part in this
        // family.
        if (detail >= 0 && detail <= 6) return x.weekday == detail + 1;
        if (detail == 7) return x.weekday <= 5;
        if (detail == 8) return x.weekday >= 6;
        return false;
    }
    default: return false;
    }
}

bool occursOn(const TTermin& s, double date) {
    if (!s.hasCalendarDates()) return false;
    const int day = wholeDay(date);
    if (!s.STException.isEmpty()) {
        // Answered before the limits below, so a "+" can add a day before the first or after the
        // last one.
        if (const std::optional<bool> ex = exceptionFor(s.STException, day)) return *ex;
    }
    const int start = wholeDay(s.DatumZeit);
    if (day < start) return false;
    // For a series, checkable tells that the end date counts; the end day itself still belongs to
    // the series.
    if (s.checkable && day > wholeDay(s.DatumZeitEnde)) return false;
    return SeriesRule::of(s).matches(SeriesDay::of(day));
}

std::vector<std::pair<int, bool>> exceptionDays(QStringView list) {
    std::vector<std::pair<int, bool>> out;
    // Leaves a partial value when it meets another character, so value may be used only after
    // true. The caller's loop guarantees the ten characters it reads from.
    auto digits = [&](qsizetype from, int count, int& value) {
        value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = list[i].unicode();
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c - u'0');
        }
        return true;
    };
    // A date matches where its text follows a sign: every such place is a token, overlapping or not.
    for (qsizetype pos = 1; pos + 10 <= list.size(); ++pos) {
        const char16_t sign = list[pos - 1].unicode();
        if (sign != u'+' && sign != u'-') continue;
        if (list[pos + 4] != u'.' || list[pos + 7] != u'.') continue;
        int y = 0, m = 0, d = 0;
        if (!digits(pos, 4, y) || !digits(pos + 5, 2, m) || !digits(pos + 8, 2, d)) continue;
        // The month is checked before daysInMonth is asked about it.
        if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) continue;
        out.emplace_back(wholeDay(toDouble(QDate(y, m, d))), sign == u'+');
    }
    // Per day: a "+" anywhere wins.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    // unique keeps the first entry of each day, and the sort has put true before false there.
    out.erase(
        std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        out.end());
    return out;
}

bool isKnownRuleCode(std::int32_t code) {
    // Division rounds towards zero, so -5 would otherwise count as family 0 with a detail below 2.
    if (code < 0) return false;
    const int family = code / 1000;
    const int detail = code % 1000;
    switch (family) {
    case 0: return detail <= 2;
    case 1:
    // Both parts are checked: 1712 is known, 1713 and 1800 are not.
    case 2: return detail / 100 <= 7 && detail % 100 <= 12;
    case 3: return detail <= 8;
    default: return false;
    }
}

// Code 1 with number 2 gives "alle 2 Wochen"; code 2500 with number 1 gives "am 1. letzten Freitag
// im Monat".
QString STregeltext(std::int32_t code, std::int32_t number) {
    const int family = code / 1000;
    const int detail = code % 1000;
    const QString n = QString::number(number);
    QString r;
    switch (family) {
    case 0:
        r = QStringLiteral("alle ") + n + u' ';
        r += word(kIntervalWords, detail);
        break;
    case 1:
    case 2:
        r = QStringLiteral("am ") + n;
        r += family == 1 ? QStringView(u". ") : QStringView(u". letzten ");
        r += dayWord(detail / 100);
        r += u' ';
        r += monthWord(detail % 100);
        break;
    case 3:
        r = QStringLiteral("jeden ");
        r += everyWord(detail);
        break;
    default: break;
    }
    return r;
}

QString STregeltext(const TTermin& s) { return STregeltext(s.STconfi, s.STconfiNumber); }

} // namespace zf
