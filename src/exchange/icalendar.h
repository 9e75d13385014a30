#pragma once
// iCalendar (RFC 5545) files: written line by line (libical gives the VTIMEZONE), read with libical.
//
// Appointments are VEVENTs in local time with the system zone's VTIMEZONE, timed ones with DURATION:PT0S
// (they last no time), all-day ones as DATE. A text's first line is the SUMMARY, a text of several lines also
// the DESCRIPTION; a last line "Ort: ..." is the LOCATION, and a file's LOCATION becomes that line. Yearly
// dates recur yearly on their date. Spans, day colours and holidays are DATE events over their days with
// COLOR (RFC 7986). Series carry an RRULE where one expresses their rule, with the end as UNTIL and the
// exceptions as EXDATE and RDATE; other rules are written as their dates over a bounded horizon. Tasks are
// VTODOs with DUE, STATUS and COMPLETED. What iCalendar has no property for travels in X-ZEITFALTER-*
// properties, so that an export reads back as the same entries.
#include "core/datetime.h"
#include "core/result.h"
#include "core/termin.h"
#include "storage/atomicfile.h"
#include "storage/categories.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace zf {

struct IcsOptions {
    // The category names written as CATEGORIES (and matched when reading).
    KategorienListe categories;
    // The days over which a series whose rule has no RRULE form is written as dates, and over which a file's
    // recurrence without a series form is read as single appointments.
    QDate horizonFrom, horizonTo;
    // A year back and two years ahead of today.
    static IcsOptions around(const QDate& today, KategorienListe categories = {});
};

// The calendar text. `notes`, when given, receives what the file does not carry as it is (a series written as
// dates, entries left out); `written` the number of entries in it. An entry list with nothing to write is an
// error.
Result<QByteArray> icsBytes(const std::vector<TTermin>& entries, const IcsOptions& opt,
                            QStringList* notes = nullptr, int* written = nullptr);
Status writeIcs(const std::vector<TTermin>& entries, const QString& path, const IcsOptions& opt,
                QStringList* notes = nullptr, const WriteOptions& wopt = exportWriteOptions(),
                int* written = nullptr);

// The VEVENTs and VTODOs of a calendar text as new entries, in file order; time zones converted to local
// time, unknown properties and components ignored. A text that is not iCalendar, nested too deep or too
// large, is an error, and nothing of it is taken. Entries keep the file's UID where it has at most 8
// characters; a longer one gives an identifier derived from it, the same at every reading.
Result<std::vector<TTermin>> parseIcs(const QByteArray& bytes, const IcsOptions& opt, const Clock& clock,
                                      QStringList* notes = nullptr);
// A missing file gives the empty list; errors name the file.
Result<std::vector<TTermin>> readIcs(const QString& path, const IcsOptions& opt,
                                     const Clock& clock = systemClock(), QStringList* notes = nullptr);
Result<std::vector<TTermin>> readIcs(const QString& path);

// The nesting of components a reader accepts (VCALENDAR > VEVENT > VALARM is 3).
inline constexpr int kIcsMaxDepth = 16;

} // namespace zf
