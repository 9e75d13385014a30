/*
 * Writes entries as plain text in two forms that share the time format and the flattening of line
 * breaks. entryLine builds one finished line and, apart from two kinds it leaves out, asks only
 * the category filter. markedDaysLines reads day numbers from row texts, looks the days up and
 * writes a block for each, passing entries through showThisT and then dayLine. In both forms an
 * empty string means that the entry is left out.
 */
#include "session/entrylines.h"

#include "core/ages.h"
#include "core/calendarnames.h"
#include "core/datetime.h"
#include "core/textlines.h"

namespace zf {

namespace {

QString hhnn(double dt) {
    const TimeOfDay t = decodeTime(dt);
    return QStringLiteral("%1:%2")
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'));
}

QString kindTag(int typ) {
    switch (typ) {
    case kJaehrlich: return QStringLiteral(" (JT)");
    case kMehrtaegig: return QStringLiteral(" (MT)");
    case kSerie: return QStringLiteral(" (ST)");
    case kAufgabe: return QStringLiteral(" (Aufgabe)");
    default: return {};
    }
}

// The day text's line of an entry; empty for the kinds the day text leaves out. One line per entry, so
// the lines of its text are joined.
QString dayLine(const TTermin& t) {
    const QString text = oneLineText(t.Text);
    // Midnight has the fraction 0 and so reads as an entry without a time; 9:05 puts "09:05 "
    // before the text.
    const auto timed = [&] {
        return timeFraction(t.DatumZeit) > 0 ? hhnn(t.DatumZeit) + QLatin1Char(' ') + text : text;
    };
    switch (t.Typ) {
    case kNormal: return QStringLiteral("  ") + timed();
    case kSerie: return QStringLiteral("   Serientermin: ") + timed();
    case kMehrtaegig: return QStringLiteral("   Mehrtägig: ") + text;
    case kJaehrlich: return QStringLiteral("   Jährlich: ") + text;
    default: return {};
    }
}

} // namespace

QString entryLineTime(const TTermin& t) {
    // A fraction this small is rounding noise of a stored date, not a time of day.
    return timeFraction(t.DatumZeit) > 1e-9 ? hhnn(t.DatumZeit) : QString();
}

// A series entry "Chor" at 9:05 becomes four spaces, "09:05 Chor (ST)", then whatever feedMark
// returns, then the line break.
QString entryLine(const TTermin& t, int year, const FilterState& filter) {
    if (t.Typ == kFeiertag || t.Typ == kTagesfarbe) return {};
    if (!KatAktiviert(filter, t.k)) return {};
    QString line = QStringLiteral("    ");
    if (const QString time = entryLineTime(t); !time.isEmpty()) line += time + QLatin1Char(' ');
    line += oneLineText(t.Typ == kJaehrlich ? CalcAge(t.Text, year) : t.Text);
    line += kindTag(t.Typ);
    line += feedMark(t);
    line += QLatin1Char('\n');
    return line;
}

void appendEntryLine(QString& text, const TTermin& t, int year, const FilterState& filter) {
    text += entryLine(t, year, filter);
}

QStringList markedDaysLines(Kalender& kal, const FilterState& filter, const QStringList& rowTexts) {
    QStringList lines;
    for (const QString& rowText : rowTexts) {
        bool ok = false;
        const int day = rowText.trimmed().toInt(&ok);
        // Rows whose text is not a plain day number, or whose number is no calendar date, drop out
        // without a header or separator.
        if (!ok || !isCalendarDate(day)) continue;
        const TTag* tag = kal.getDay(day);
        if (!tag) continue;
        lines << dateKey(day) + QLatin1Char(' ') + dayName(weekdayMonday1(day)) + QStringLiteral(" Tag:") +
                     QString::number(tag->jahrestag) + QStringLiteral(" KW:") +
                     QString::number(tag->kalenderwoche) + QLatin1Char(' ');
        for (const TTermin* t : tag->termine) {
            if (!showThisT(filter, *t)) continue;
            QString line = dayLine(*t);
            // Passing the filter is not enough: dayLine returns nothing for a task, for example.
            if (!line.isEmpty()) lines << std::move(line);
        }
        lines << (weekdayMonday1(day) == 7 ? kDaySeparatorSunday : kDaySeparator);
    }
    return lines;
}

QString markedDaysText(Kalender& kal, const FilterState& filter, const QStringList& rowTexts) {
    // CR LF stands between lines only, so the text does not end in a line break.
    return markedDaysLines(kal, filter, rowTexts).join(QStringLiteral("\r\n"));
}

} // namespace zf
