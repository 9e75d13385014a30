#pragma once
// Wall-clock times of iCalendar as moments (RFC 5545 §3.3.5) and as the system's local time. Internal to the
// exchange layer.
#include <QtGlobal>

#include <libical/ical.h>

namespace zf::ical {

// Seconds since 1970 (UTC) of the wall-clock fields of `t` in `zone` (nullptr: the system's zone). A time
// that the spring clock change skips counts with the offset before the gap, so 02:30 is 03:30; a time that
// the autumn change repeats is the first of the two.
qint64 momentOf(const icaltimetype& t, icaltimezone* zone);

// The system's local wall-clock time of a moment, as a date-time double.
double localOfMoment(qint64 secs);

// A local wall-clock date-time double as it really happens: one in the spring gap moves on by the gap.
double resolvedLocal(double wall);

} // namespace zf::ical
