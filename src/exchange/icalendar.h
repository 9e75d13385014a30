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

#include <algorithm>
#include <array>
#include <optional>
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

// A meeting that a calendar of METHOD:CANCEL (RFC 5546) calls off. It names the entries a reading of the
// event gives, so that they can be found in the entry list.
struct IcsCancellation {
    QString text; // SUMMARY, for the messages
    // Without RECURRENCE-ID: every entry the event is read as (a series, or its occurrences taken as single
    // appointments). With it: the entry of that one occurrence (a moved occurrence, or one taken as a
    // single appointment).
    QStringList identifiers;
    // RECURRENCE-ID in local time: only this occurrence is called off, and `series` names the entry of the
    // whole event, a series that then leaves out this day.
    std::optional<double> occurrence;
    QString series;
    // RANGE=THISANDFUTURE: the occurrence and every later one; the series then ends the day before.
    bool andLater = false;
};

// What the entries have no place for, counted by property over the entries a file gives.
enum class IcsDropped {
    Alarms,      // VALARM components
    Attendees,   // events with ORGANIZER or ATTENDEE
    Priorities,  // PRIORITY 1 to 9
    Classes,     // CLASS other than PUBLIC
    Tentative,   // STATUS:TENTATIVE
    Geo,         // GEO
    Resources,   // RESOURCES
    Contacts,    // CONTACT
    Comments,    // COMMENT
    Attachments, // ATTACH beyond the one taken as the link
    Categories,  // CATEGORIES names that are not the entry's category
    Progress,    // PERCENT-COMPLETE of a task in progress
};
inline constexpr int kIcsDroppedKinds = int(IcsDropped::Progress) + 1;

struct IcsDroppedCounts {
    std::array<int, kIcsDroppedKinds> n{};
    int& operator[](IcsDropped d) { return n[std::size_t(d)]; }
    int operator[](IcsDropped d) const { return n[std::size_t(d)]; }
    bool empty() const {
        return std::all_of(n.begin(), n.end(), [](int v) { return v == 0; });
    }
};

// One German sentence, "12 Erinnerungen (VALARM) und 3 Teilnehmerlisten wurden nicht übernommen."; empty
// when nothing was dropped.
QString droppedSentence(const IcsDroppedCounts& counts);

struct IcsContent {
    std::vector<TTermin> entries;
    std::vector<IcsCancellation> cancelled;
    IcsDroppedCounts dropped;
};

// The VEVENTs and VTODOs of a calendar text as new entries, in file order; time zones converted to local
// time, unknown properties and components ignored. A text that is not iCalendar, nested too deep or too
// large, is an error, and nothing of it is taken. Entries keep the file's UID where it has at most 8
// characters; a longer one gives an identifier derived from it, the same at every reading. The events of a
// calendar of METHOD:CANCEL are no entries but cancellations. `notes` receives what the file did not carry
// as it is, the dropped properties as one sentence at the end.
Result<IcsContent> parseIcsContent(const QByteArray& bytes, const IcsOptions& opt, const Clock& clock,
                                   QStringList* notes = nullptr);
// The entries of parseIcsContent alone.
Result<std::vector<TTermin>> parseIcs(const QByteArray& bytes, const IcsOptions& opt, const Clock& clock,
                                      QStringList* notes = nullptr);
// A missing file gives nothing; errors name the file.
Result<IcsContent> readIcsContent(const QString& path, const IcsOptions& opt,
                                  const Clock& clock = systemClock(), QStringList* notes = nullptr);
Result<std::vector<TTermin>> readIcs(const QString& path, const IcsOptions& opt,
                                     const Clock& clock = systemClock(), QStringList* notes = nullptr);
Result<std::vector<TTermin>> readIcs(const QString& path);

// The nesting of components a reader accepts (VCALENDAR > VEVENT > VALARM is 3).
inline constexpr int kIcsMaxDepth = 16;

} // namespace zf
