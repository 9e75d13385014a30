#include "exchange/icaltimes.h"

#include "core/datetime.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace zf::ical {

namespace {

constexpr qint64 kUnixEpochJulianDay = 2440588;

// A day no calendar has counts as the epoch's, so that nothing overflows; callers name no day by it.
qint64 wallSeconds(int year, int month, int day, int hour, int minute, int second) {
    if (!QDate(year, month, day).isValid()) return 0;
    return (QDate(year, month, day).toJulianDay() - kUnixEpochJulianDay) * 86400 + hour * 3600 + minute * 60 +
           second;
}

// The moment whose local time in a zone is `wall`, given the zone's offset at a moment. The offsets a day
// before and after are the two a clock change can be between; both may fit (autumn: the earlier wins) or
// neither (spring: the offset before the gap).
template <class OffsetAt> qint64 resolve(qint64 wall, OffsetAt offsetAt) {
    const int before = offsetAt(wall - 86400), after = offsetAt(wall + 86400);
    // No clock change near: the one offset there is.
    if (before == after) return wall - before;
    std::optional<qint64> first;
    for (int offset : {before, after}) {
        const qint64 moment = wall - offset;
        if (offsetAt(moment) == offset && (!first || moment < *first)) first = moment;
    }
    return first ? *first : wall - before;
}

qint64 inSystemZone(qint64 wall) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return resolve(wall, [&](qint64 moment) {
        return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(moment, QTimeZone::utc()));
    });
}

} // namespace

qint64 momentOf(const icaltimetype& t, icaltimezone* zone) {
    const qint64 wall = wallSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    if (zone == utc) return wall;
    if (!zone) return inSystemZone(wall);
    return resolve(wall, [&](qint64 moment) {
        icaltimetype u = icaltime_from_timet_with_zone(static_cast<time_t>(moment), 0, utc);
        int daylight = 0;
        return icaltimezone_get_utc_offset_of_utc_time(zone, &u, &daylight);
    });
}

double localOfMoment(qint64 secs) {
    return toDouble(QDateTime::fromSecsSinceEpoch(secs, QTimeZone::systemTimeZone()));
}

double resolvedLocal(double wall) {
    const Ymd d = decodeDate(wall);
    const TimeOfDay tod = decodeTime(wall);
    const qint64 secs = wallSeconds(d.year, d.month, d.day, tod.hour, tod.minute, tod.second);
    const qint64 moment = inSystemZone(secs);
    // Most times exist as they are; only a moved one is converted, so that milliseconds stay.
    if (moment == secs - QTimeZone::systemTimeZone().offsetFromUtc(
                             QDateTime::fromSecsSinceEpoch(moment, QTimeZone::utc())))
        return wall;
    return localOfMoment(moment);
}

} // namespace zf::ical
