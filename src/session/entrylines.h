#pragma once
// Entries as plain text: the notice's line of one entry and the text of the marked days (clipboard and
// printout). Qt Core only, so that the command-line tool writes the same lines as the window.
#include "core/kalender.h"
#include "core/termin.h"
#include "session/filters.h"

#include <QString>
#include <QStringList>

namespace zf {

inline const QString kDaySeparatorSunday = QString(42, QLatin1Char('='));
inline const QString kDaySeparator = QString(42, QLatin1Char('-'));

// The time of day the notice's line shows, "hh:nn"; empty for an entry without one.
QString entryLineTime(const TTermin& t);
// The notice's line of an entry, for a day in `year`, ending in "\n"; empty for holiday entries, day colours
// and entries whose category is switched off.
QString entryLine(const TTermin& t, int year, const FilterState& filter);
// Appends entryLine to the text collected so far.
void appendEntryLine(QString& text, const TTermin& t, int year, const FilterState& filter);

// The lines of the marked days: per day a header, its shown entries and a separator. `rowTexts` are the
// item texts of the marked rows in list order; each holds the row's day number.
QStringList markedDaysLines(Kalender& kal, const FilterState& filter, const QStringList& rowTexts);
// The same lines joined with CR LF; empty without marked rows.
QString markedDaysText(Kalender& kal, const FilterState& filter, const QStringList& rowTexts);

} // namespace zf
