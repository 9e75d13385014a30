#pragma once
// The days, hours and texts an import puts into the calendar, built by the calendar itself.
#include "core/kalender.h"
#include "exchange/icalendar.h"

#include <QStringList>
#include <vector>

namespace zf::test {

// One line per entry and day it shows on, from `from` to `to`: "2026-01-06 00:30 text", with "-" for an
// entry without time; the first line of the text only. In day order.
inline QStringList icsDayLines(const std::vector<TTermin>& entries, const QDate& from, const QDate& to) {
    Kalender kal;
    for (const TTermin& t : entries) kal.append(t);
    QStringList lines;
    for (QDate d = from; d <= to; d = d.addDays(1))
        for (const TTermin* t : kal.getDay(toDouble(d))->termine) {
            const bool timed = (t->Typ == kNormal || t->Typ == kSerie) && isTimed(t->DatumZeit);
            const TimeOfDay tod = decodeTime(t->DatumZeit);
            const QString time = timed ? QStringLiteral("%1:%2")
                                             .arg(tod.hour, 2, 10, QChar(u'0'))
                                             .arg(tod.minute, 2, 10, QChar(u'0'))
                                       : QStringLiteral("-");
            const qsizetype nl = t->Text.indexOf(u'\n');
            lines << d.toString(Qt::ISODate) + u' ' + time + u' ' + (nl < 0 ? t->Text : t->Text.left(nl));
        }
    return lines;
}

} // namespace zf::test
