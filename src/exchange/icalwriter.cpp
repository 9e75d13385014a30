// Writing iCalendar files.
#include "exchange/icalendar.h"

#include "core/series.h"
#include "exchange/icalshared.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <set>

namespace zf {

// One year back and two ahead of `today`. expandedSeries also takes its bounds from here when the
// caller's horizon dates are invalid.
IcsOptions IcsOptions::around(const QDate& today, KategorienListe categories) {
    IcsOptions o;
    o.categories = std::move(categories);
    o.horizonFrom = today.addYears(-1);
    o.horizonTo = today.addYears(2);
    return o;
}

namespace {

using namespace ical;

// Weeks-days in RRULE spelling, 1 Monday ... 7 Sunday.
constexpr std::array<const char*, 8> kDayNames = {"", "MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Nothing guarantees that a rule ever occurs; the first occurrence is looked for this far.
constexpr int kFirstOccurrenceScanDays = 400 * 366;
// libical writes no later year: it puts 00000000T000000 in place of such a time, which no program reads.
constexpr int kIcsLastYear = 3000;

// The system's zone as libical knows it; UTC for UTC, nullptr when libical has no such zone (times are then
// written floating, in local time without zone).
icaltimezone* systemZone() {
    // The TZID prefix and the error mode have to be set before the first zone is fetched. Writer's
    // constructor comes through here, so they are in place before it builds a component.
    useLocationTzids();
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty()) return nullptr;
    // All these names lead to the one UTC object of libical, because the rest of the code
    // recognises UTC by comparing that pointer.
    if (id == "UTC" || id == "Etc/UTC" || id == "Etc/GMT" || id == "GMT" || id == "Universal" || id == "Zulu")
        return icaltimezone_get_utc_timezone();
    return icaltimezone_get_builtin_timezone(id.constData());
}

// Turns a day number into a DATE value, which has no time and no zone; withZone therefore adds no
// TZID to it.
icaltimetype dateValue(int day) {
    const Ymd d = decodeDate(day);
    icaltimetype t = icaltime_null_date();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.is_date = 1;
    return t;
}

// Copies the fields as they are, so the argument must already be in UTC. An invalid date gives
// month 0, which writable() rejects. Fractions of a second are dropped.
icaltimetype utcValue(const QDateTime& utc) {
    icaltimetype t = icaltime_null_time();
    t.year = utc.date().year();
    t.month = utc.date().month();
    t.day = utc.date().day();
    t.hour = utc.time().hour();
    t.minute = utc.time().minute();
    t.second = utc.time().second();
    t.zone = icaltimezone_get_utc_timezone();
    return t;
}

// A local wall-clock time in the zone `zone` (see systemZone).
icaltimetype localValue(double dt, icaltimezone* zone) {
    const Ymd d = decodeDate(dt);
    const TimeOfDay tod = decodeTime(dt);
    // For UTC the value is converted and marked as UTC. For a named zone the wall-clock fields
    // stay untouched and only the zone is attached; with nullptr the time is floating.
    if (zone == icaltimezone_get_utc_timezone()) {
        const QDateTime local(QDate(d.year, d.month, d.day), QTime(tod.hour, tod.minute, tod.second),
                              QTimeZone::systemTimeZone());
        return utcValue(local.toUTC());
    }
    icaltimetype t = icaltime_null_time();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = tod.hour;
    t.minute = tod.minute;
    t.second = tod.second;
    t.zone = zone;
    return t;
}

// A null time (month 0) is not writable either.
bool writable(const icaltimetype& t) { return t.year >= 0 && t.year <= kIcsLastYear && t.month >= 1; }

// The double already holds UTC, so its fields are only relabelled and no offset is applied.
QDateTime utcOf(double utcDouble) {
    const Ymd d = decodeDate(utcDouble);
    const TimeOfDay tod = decodeTime(utcDouble);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(tod.hour, tod.minute, tod.second), Qt::UTC);
}

// The TZID of a built-in zone: its location, as other programs name zones, rather than libical's prefixed
// name.
QByteArray tzidOf(const icaltimezone* zone) {
    // Both the VTIMEZONE in run() and the TZID parameters take their name from here; they must be
    // identical, or a reader cannot match a time to its zone definition.
    return QByteArray(icaltimezone_get_location(const_cast<icaltimezone*>(zone)));
}

// A TZID parameter for a time of a named zone; UTC times carry "Z", floating ones nothing.
icalproperty* withZone(icalproperty* p, const icaltimetype& t) {
    // A property that already has a TZID keeps it, so that the parameter does not appear twice.
    if (!t.is_date && t.zone && t.zone != icaltimezone_get_utc_timezone() &&
        !icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        icalproperty_add_parameter(p, icalparameter_new_tzid(tzidOf(t.zone).constData()));
    return p;
}

// The component takes ownership of the property, so nothing is freed here. The name is set
// separately because icalproperty_new_x takes only the value.
void addX(icalcomponent* c, const char* name, const QString& value) {
    icalproperty* p = icalproperty_new_x(value.toUtf8().constData());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

// Writes the low byte first, since that is red: 0x0080FF becomes "#FF8000", which parseColour
// turns back into the same number.
QString rgbText(int colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour & 0xFF, 2, 16, QChar(u'0'))
        .arg((colour >> 8) & 0xFF, 2, 16, QChar(u'0'))
        .arg((colour >> 16) & 0xFF, 2, 16, QChar(u'0'))
        .toUpper();
}

// The exception tokens: the dates "+" adds and those "-" removes ("+" wins, as in the occurrence test).
struct Exceptions {
    // Day numbers. The sets drop repeated tokens and keep the days in ascending order, which is
    // also the order of the EXDATE and RDATE lines.
    std::set<int> added, removed;
};
Exceptions parseExceptions(const QString& text) {
    // Tokens are found anywhere in the text, whatever stands between them: "+2024.12.24
    // -2024.12.31" gives one added and one removed day.
    static const QRegularExpression re(QStringLiteral("([+-])(\\d{4})\\.(\\d{2})\\.(\\d{2})"));
    Exceptions e;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QDate d(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        // The pattern checks digits only, so 2023.02.30 gets this far and is skipped here.
        if (!d.isValid()) continue;
        (m.captured(1) == u'+' ? e.added : e.removed).insert(wholeDay(toDouble(d)));
    }
    for (int d : e.added) e.removed.erase(d);
    return e;
}

// The RRULE of a series rule, without its end; nullopt when iCalendar has no form for it.
std::optional<QString> rruleOf(std::int32_t code, std::int32_t n) {
    // The thousands choose the kind of rule and the rest its variant. Code 2503 with n = 1 gives f
    // = 2 and l = 503, hence weekday 5 and month 3 counted from the end:
    // "FREQ=YEARLY;BYMONTH=3;BYDAY=-1FR", the last Friday in March.
    const int f = code / 1000, l = code % 1000;
    // Division rounds towards zero, so a small negative code such as -500 would otherwise count as
    // kind 0.
    if (code < 0) return std::nullopt;
    switch (f) {
    case 0: {
        // Here n is the interval, at most the largest signed 16-bit number. An interval of 1 is
        // the default of RRULE and is left out below.
        if (n < 1 || n > 32767) return std::nullopt;
        const char* freq = l == 0 ? "DAILY" : l == 1 ? "WEEKLY" : l == 2 ? "MONTHLY" : nullptr;
        if (!freq) return std::nullopt;
        QString r = QStringLiteral("FREQ=%1").arg(QLatin1String(freq));
        if (n > 1) r += QStringLiteral(";INTERVAL=%1").arg(n);
        return r;
    }
    case 1:
    case 2: {
        // Weekday 0 means a day of the month, month 0 means every month: code 1000 with n = 15
        // gives "FREQ=MONTHLY;BYMONTHDAY=15". The check on w also keeps the index into kDayNames
        // within its eight entries.
        const int w = l / 100, m = l % 100;
        if (w > 7 || m > 12) return std::nullopt;
        const int sign = f == 1 ? 1 : -1;
        QString part;
        if (w == 0) {
            if (n < 1 || n > 31) return std::nullopt;
            part = QStringLiteral("BYMONTHDAY=%1").arg(sign * n);
        } else {
            // A fifth weekday is allowed although many months have none; RRULE simply skips those
            // months.
            if (n < 1 || n > 5) return std::nullopt;
            part = QStringLiteral("BYDAY=%1%2").arg(sign * n).arg(QLatin1String(kDayNames[w]));
        }
        if (m == 0) return QStringLiteral("FREQ=MONTHLY;") + part;
        return QStringLiteral("FREQ=YEARLY;BYMONTH=%1;").arg(m) + part;
    }
    case 3:
        // The variant counts from 0 for Monday, kDayNames from 1, hence the shift: code 3004 reads
        // entry 5, "FR".
        if (l <= 6) return QStringLiteral("FREQ=WEEKLY;BYDAY=%1").arg(QLatin1String(kDayNames[l + 1]));
        if (l == 7) return QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR");
        if (l == 8) return QStringLiteral("FREQ=WEEKLY;BYDAY=SA,SU");
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Builds one VCALENDAR from a list of entries. run() passes each entry to component(), which picks
// a builder by type; a builder returns a component that the caller then owns, or nullptr after
// leaving a note on why the entry is missing.
class Writer {
public:
    Writer(const IcsOptions& opt, QStringList* notes) : opt_(opt), notes_(notes), zone_(systemZone()) {}
    // The entries the last run wrote.
    int written() const { return written_; }

    Result<QByteArray> run(const std::vector<TTermin>& entries) {
        // The calendar owns every component added to it, so this one pointer frees the whole tree
        // on each way out, including the error return.
        CompPtr cal(icalcomponent_new_vcalendar());
        icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Zeitfalter//Zeitfalter 6//DE"));
        icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
        if (zone_ && zone_ != icaltimezone_get_utc_timezone()) {
            if (icalcomponent* vtz = icaltimezone_get_component(zone_)) {
                // The zone's own component belongs to libical's built-in data and must not be
                // changed, so the TZID is replaced in a clone. The name has to equal what withZone
                // writes on the times.
                icalcomponent* copy = icalcomponent_new_clone(vtz);
                if (icalproperty* id = icalcomponent_get_first_property(copy, ICAL_TZID_PROPERTY))
                    icalproperty_set_tzid(id, tzidOf(zone_).constData());
                icalcomponent_add_component(cal.get(), copy);
            }
        } else if (!zone_) {
            note(QStringLiteral("Die Zeitzone des Systems ist libical unbekannt: Uhrzeiten stehen ohne "
                                "Zeitzone (als Ortszeit) in der Datei."));
        }
        // Reset for each run; written() therefore reports 0 after a run that ends in the error
        // below.
        written_ = 0;
        for (const TTermin& t : entries)
            if (icalcomponent* c = component(t)) {
                icalcomponent_add_component(cal.get(), c);
                ++written_;
            }
        // An empty list ends here too, as does one whose entries were all skipped; the notes then
        // hold the reasons for the skipped ones.
        if (written_ == 0)
            return Error{QStringLiteral("Es gibt keine Termine, die exportiert werden können.")};
        // The _r variant hands over a buffer that the caller must free, so the text is copied into
        // the QByteArray first.
        char* text = icalcomponent_as_ical_string_r(cal.get());
        QByteArray bytes(text);
        std::free(text);
        return bytes;
    }

private:
    void note(const QString& s) {
        // Without a list the messages are dropped; the export itself runs the same.
        if (notes_) notes_->append(s);
    }
    static QString label(const TTermin& t) { return QStringLiteral("„%1“").arg(firstLine(t.Text)); }

    // The order of the checks matters: the years are tested before decodeDate and the builders
    // work on the dates. For nullptr the note has already been written.
    icalcomponent* component(const TTermin& t) {
        if (t.isDeleted()) {
            note(QStringLiteral("%1 ist gelöscht und wurde nicht exportiert.").arg(label(t)));
            return nullptr;
        }
        if (!t.hasCalendarDates()) {
            note(QStringLiteral("%1 liegt außerhalb der Jahre 1 bis 9999 und wurde nicht exportiert.")
                     .arg(label(t)));
            return nullptr;
        }
        // The end date in iCalendar is the day after the last one, so for these types that day
        // must be writable too: a span up to 31 December 3000 needs 1 January 3001 and is refused.
        // The maximum covers an end before the start.
        const bool spans = t.Typ == kMehrtaegig || t.Typ == kTagesfarbe;
        const int last =
            spans ? std::max(wholeDay(t.DatumZeit), wholeDay(t.DatumZeitEnde)) + 1 : wholeDay(t.DatumZeit);
        if (decodeDate(last).year > kIcsLastYear) return tooLate(t);
        switch (t.Typ) {
        case kNormal: return appointment(t);
        case kJaehrlich: return yearly(t);
        case kMehrtaegig:
        case kFeiertag:
        case kTagesfarbe: return span(t);
        case kSerie: return series(t);
        case kAufgabe: return task(t);
        default:
            note(QStringLiteral("%1 hat die unbekannte Art %2 und wurde nicht exportiert.")
                     .arg(label(t))
                     .arg(int(t.Typ)));
            return nullptr;
        }
    }

    icalcomponent* tooLate(const TTermin& t) {
        note(QStringLiteral(
                 "%1 liegt nach dem Jahr %2, das der iCalendar-Export nicht schreiben kann, und wurde "
                 "nicht exportiert.")
                 .arg(label(t))
                 .arg(kIcsLastYear));
        return nullptr;
    }
    icalcomponent* tooLate(const TTermin& t, icalcomponent* c) {
        // The component is not yet part of the calendar, so nothing else would free it.
        icalcomponent_free(c);
        return tooLate(t);
    }

    // The time of the last change; now when the entry's own one cannot be written.
    static icaltimetype stampOf(const TTermin& t) {
        const icaltimetype v = utcValue(utcOf(t.Timestamp));
        return writable(v) ? v : utcValue(QDateTime::currentDateTimeUtc());
    }

    void common(icalcomponent* c, const TTermin& t) {
        icalcomponent_add_property(c, icalproperty_new_uid(t.TUID.toUtf8().constData()));
        const icaltimetype stamp = stampOf(t);
        icalcomponent_add_property(c, icalproperty_new_dtstamp(stamp));
        icalcomponent_add_property(c, icalproperty_new_lastmodified(stamp));
        QString text = t.Text;
        // CRLF goes first, otherwise each one would become two line breaks. firstLine splits at \n
        // only, so without this a \r would end up in the summary.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        icalcomponent_add_property(c, icalproperty_new_summary(firstLine(text).toUtf8().constData()));
        // DESCRIPTION repeats the whole text, first line included: "A\nB" gives the summary "A"
        // and the description "A\nB". A single line needs no description.
        if (text.contains(u'\n'))
            icalcomponent_add_property(c, icalproperty_new_description(text.toUtf8().constData()));
        // 0 stands for no category. The number is written even when the list has no category for
        // it; only the name is then missing.
        if (t.k != 0) {
            if (const Kategorie* cat = categoryOf(opt_.categories, t.k))
                icalcomponent_add_property(c, icalproperty_new_categories(cat->name.toUtf8().constData()));
            addX(c, kXCategory, QString::number(t.k));
        }
        if (!t.Links.isEmpty()) {
            const QUrl url(t.Links, QUrl::StrictMode);
            // A path such as "C:/plan.txt" parses as a URL with the scheme "c". Asking for more
            // than one letter sends drive letters to the file branch.
            if (url.isValid() && url.scheme().size() > 1) {
                icalcomponent_add_property(c, icalproperty_new_url(t.Links.toUtf8().constData()));
            } else {
                const QByteArray file = QUrl::fromLocalFile(t.Links).toEncoded();
                icalattach* a = icalattach_new_from_url(file.constData());
                icalcomponent_add_property(c, icalproperty_new_attach(a));
                // Attachments are reference counted and the property holds its own reference, so
                // the one from the creation is given back here.
                icalattach_unref(a);
            }
        }
    }

    icalcomponent* event(const TTermin& t) {
        icalcomponent* c = icalcomponent_new_vevent();
        common(c, t);
        return c;
    }

    // DTSTART on the first day, DTEND after the last: days, not times.
    void days(icalcomponent* c, int first, int last) {
        icalcomponent_add_property(c, icalproperty_new_dtstart(dateValue(first)));
        // DTEND is exclusive: 3 to 5 May is written with 6 May. An end before the start counts as
        // a single day.
        icalcomponent_add_property(c, icalproperty_new_dtend(dateValue(std::max(last, first) + 1)));
    }

    // false: the time in UTC falls after the last year libical writes.
    bool start(icalcomponent* c, double dt) {
        // A timed entry gets DTSTART alone, which iCalendar reads as an event ending at the moment
        // it starts. On false nothing has been added, and the component still belongs to the
        // caller.
        if (isTimed(dt)) {
            const icaltimetype v = localValue(dt, zone_);
            if (!writable(v)) return false;
            icalcomponent_add_property(c, withZone(icalproperty_new_dtstart(v), v));
        } else {
            days(c, wholeDay(dt), wholeDay(dt));
        }
        return true;
    }

    icalcomponent* appointment(const TTermin& t) {
        icalcomponent* c = event(t);
        if (!start(c, t.DatumZeit)) return tooLate(t, c);
        // iCalendar has no completed status for events, so it goes into our own property. The
        // property is present only if the entry can be ticked off; its value says whether it is.
        if (t.checkable) addX(c, kXDone, t.checked ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return c;
    }

    icalcomponent* yearly(const TTermin& t) {
        icalcomponent* c = event(t);
        // Written as a whole day even if the entry has a time. The rule has no end, and
        // TRANSPARENT keeps the day from counting as busy.
        days(c, wholeDay(t.DatumZeit), wholeDay(t.DatumZeit));
        icalcomponent_add_property(c, icalproperty_new_rrule(icalrecurrencetype_from_string("FREQ=YEARLY")));
        icalcomponent_add_property(c, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        addX(c, kXKind, QString::number(t.Typ));
        addX(c, kXYear, QString::number(decodeDate(t.DatumZeit).year));
        return c;
    }

    icalcomponent* span(const TTermin& t) {
        icalcomponent* c = event(t);
        const int first = wholeDay(t.DatumZeit);
        // A kFeiertag entry covers its first day only; its end date is not looked at.
        days(c, first, t.Typ == kFeiertag ? first : wholeDay(t.DatumZeitEnde));
        // A kMehrtaegig entry has no TRANSP and so keeps iCalendar's default, which is to block
        // the time.
        if (t.Typ != kMehrtaegig)
            icalcomponent_add_property(c, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        // 0 means no colour. COLOR can hold only the nearest keyword, so the exact value goes
        // along in our own property.
        if (t.Typ != kFeiertag && t.TFcolor != 0) {
            icalcomponent_add_property(c, icalproperty_new_color(nearestCssName(t.TFcolor)));
            addX(c, kXColor, rgbText(t.TFcolor));
        }
        addX(c, kXKind, QString::number(t.Typ));
        return c;
    }

    // One occurrence of the series on `day` as DTSTART, RDATE or EXDATE would name it.
    icaltimetype occurrence(const TTermin& s, int day) {
        // DTSTART, UNTIL, EXDATE and RDATE of a series with a rule all come from here, so they
        // agree in value type and time of day. An EXDATE that differed from DTSTART in either
        // would cancel nothing.
        if (!isTimed(s.DatumZeit)) return dateValue(day);
        return localValue(day + timeFraction(s.DatumZeit), zone_);
    }

    // Looks for the first day the rule yields, writes DTSTART and RRULE from it and adds the
    // exceptions as EXDATE and RDATE. Without a rule or a first day, expandedSeries lists single
    // days instead.
    icalcomponent* series(const TTermin& s) {
        const std::optional<QString> rule = rruleOf(s.STconfi, s.STconfiNumber);
        const int from = wholeDay(s.DatumZeit);
        // For a series, `checkable` says that it has an end date. An open one is searched for
        // 146400 days, a little more than the 146097 days after which the Gregorian calendar
        // repeats.
        const int to = s.checkable ? wholeDay(s.DatumZeitEnde) : from + kFirstOccurrenceScanDays;
        // The rule alone, without the exception list: DTSTART must be an occurrence of the RRULE.
        TTermin bare = s;
        bare.STException.clear();
        int first = -1;
        if (rule)
            for (int d = from; d <= to && d <= kLastCalendarDay; ++d)
                if (occursOn(bare, d)) {
                    first = d;
                    break;
                }
        // This also catches a rule that exists but yields no day; days added by "+" may still give
        // the series dates, so it is expanded rather than dropped.
        if (first < 0) return expandedSeries(s, rule.has_value());

        const icaltimetype dtstart = occurrence(s, first);
        const icaltimetype dtend = dateValue(first + 1);
        // Checked before the component is created, so there is nothing to free on this way out.
        if (!writable(dtstart) || !writable(dtend)) return tooLate(s);
        icalcomponent* c = event(s);
        icalcomponent_add_property(c, withZone(icalproperty_new_dtstart(dtstart), dtstart));
        // Only whole-day series get a DTEND; a timed one has its start alone, like a single
        // appointment.
        if (!isTimed(s.DatumZeit)) icalcomponent_add_property(c, icalproperty_new_dtend(dtend));
        QString rrule = *rule;
        if (s.checkable) {
            // UNTIL is inclusive, so it names the last day at the time of the series and an
            // occurrence on that day still counts. For 09:00 in a zone one hour ahead of UTC it
            // ends in T080000Z.
            icaltimetype until = occurrence(s, wholeDay(s.DatumZeitEnde));
            // With a zone, UNTIL is a UTC time.
            if (!until.is_date && until.zone && until.zone != icaltimezone_get_utc_timezone())
                until = icaltime_convert_to_zone(until, icaltimezone_get_utc_timezone());
            if (writable(until)) {
                char* u = icaltime_as_ical_string_r(until);
                rrule += QStringLiteral(";UNTIL=") + QString::fromLatin1(u);
                std::free(u);
            } else {
                note(
                    QStringLiteral("Serientermin %1 endet nach dem Jahr %2 und steht ohne Ende in der Datei.")
                        .arg(label(s))
                        .arg(kIcsLastYear));
            }
        }
        icalcomponent_add_property(c,
                                   icalproperty_new_rrule(icalrecurrencetype_from_string(rrule.toLatin1())));
        const Exceptions ex = parseExceptions(s.STException);
        // A day that stands with both signs is no longer in `removed`, so it does not get an
        // EXDATE that would cancel its RDATE.
        for (int d : ex.removed) {
            const icaltimetype v = occurrence(s, d);
            // A day outside the calendar's years has no iCalendar form.
            if (!writable(v)) continue;
            icalcomponent_add_property(c, withZone(icalproperty_new_exdate(v), v));
        }
        for (int d : ex.added) {
            icaldatetimeperiodtype p;
            p.time = occurrence(s, d);
            if (!writable(p.time)) continue;
            // RDATE can hold a time or a period; the null period tells libical to write the time.
            p.period = icalperiodtype_null_period();
            icalcomponent_add_property(c, withZone(icalproperty_new_rdate(p), p.time));
        }
        return c;
    }

    // A rule without an RRULE form: its dates over the horizon, DTSTART the first, RDATE the others.
    icalcomponent* expandedSeries(const TTermin& s, bool hadRule) {
        // The days are tested against the entry with its exception list, so "+" and "-" are
        // already accounted for and no EXDATE is needed.
        std::vector<int> dates;
        const IcsOptions around = IcsOptions::around(systemClock().today());
        // Each bound is replaced on its own, so a caller may set just one of them. Both ends are
        // included in the scan.
        const int from =
            wholeDay(toDouble(opt_.horizonFrom.isValid() ? opt_.horizonFrom : around.horizonFrom));
        const int to = wholeDay(toDouble(opt_.horizonTo.isValid() ? opt_.horizonTo : around.horizonTo));
        for (int d = from; d <= to; ++d)
            if (occursOn(s, d)) dates.push_back(d);
        const QString rule = STregeltext(s);
        if (dates.empty()) {
            // `hadRule` only chooses the wording: the rule has an iCalendar form but yields no
            // day, or it has no such form.
            note(hadRule
                     ? QStringLiteral("Serientermin %1 („%2“) hat keinen Termin und wurde nicht exportiert.")
                           .arg(label(s), rule)
                     : QStringLiteral("Serientermin %1: die Regel „%2“ hat keine iCalendar-Form und keinen "
                                      "Termin vom %3 bis %4; er wurde nicht exportiert.")
                           .arg(label(s), rule, dateKey(from), dateKey(to)));
            return nullptr;
        }
        note((hadRule
                  ? QStringLiteral("Serientermin %1: die Regel „%2“ ergibt selbst keinen Termin; exportiert "
                                   "als %3 einzelne Tage vom %4 bis %5.")
                  : QStringLiteral("Serientermin %1: die Regel „%2“ hat keine iCalendar-Form; exportiert als "
                                   "%3 einzelne Tage vom %4 bis %5."))
                 .arg(label(s), rule)
                 .arg(dates.size())
                 .arg(dateKey(from), dateKey(to)));
        icalcomponent* c = event(s);
        const icaltimetype dtstart = occurrence(s, dates.front());
        icalcomponent_add_property(c, withZone(icalproperty_new_dtstart(dtstart), dtstart));
        if (!isTimed(s.DatumZeit))
            icalcomponent_add_property(c, icalproperty_new_dtend(dateValue(dates.front() + 1)));
        // Starts at the second day, because DTSTART already is the first occurrence. The list
        // cannot be empty here.
        for (std::size_t i = 1; i < dates.size(); ++i) {
            icaldatetimeperiodtype p;
            p.time = occurrence(s, dates[i]);
            p.period = icalperiodtype_null_period();
            icalcomponent_add_property(c, withZone(icalproperty_new_rdate(p), p.time));
        }
        return c;
    }

    // A task is written by its day only, without a time. `checkable` decides whether that day is
    // the due date or the start, while `checked` gives the status.
    icalcomponent* task(const TTermin& t) {
        icalcomponent* c = icalcomponent_new_vtodo();
        common(c, t);
        // DUE must lie after DTSTART: a task has only one of them.
        if (t.checkable)
            icalcomponent_add_property(c, icalproperty_new_due(dateValue(wholeDay(t.DatumZeit))));
        else icalcomponent_add_property(c, icalproperty_new_dtstart(dateValue(wholeDay(t.DatumZeit))));
        icalcomponent_add_property(
            c, icalproperty_new_status(t.checked ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
        // The entry's last change serves as the completion time. stampOf returns UTC, which
        // COMPLETED requires.
        if (t.checked) icalcomponent_add_property(c, icalproperty_new_completed(stampOf(t)));
        if (!t.Liste.isEmpty()) addX(c, kXList, t.Liste);
        return c;
    }

    // A reference, so the options must outlive the Writer.
    const IcsOptions& opt_;
    QStringList* notes_;
    // Owned by libical and not freed here; nullptr means that times are written floating.
    icaltimezone* zone_;
    int written_ = 0;
};

} // namespace

Result<QByteArray> icsBytes(const std::vector<TTermin>& entries, const IcsOptions& opt, QStringList* notes,
                            int* written) {
    Writer w(opt, notes);
    auto bytes = w.run(entries);
    // Set on failure as well, where it is 0, so the caller need not initialise it.
    if (written) *written = w.written();
    return bytes;
}

Status writeIcs(const std::vector<TTermin>& entries, const QString& path, const IcsOptions& opt,
                QStringList* notes, const WriteOptions& wopt, int* written) {
    auto bytes = icsBytes(entries, opt, notes, written);
    // Returns before the file is touched: an export without a single writable entry leaves
    // whatever is at `path` as it was.
    if (!bytes) return Error{bytes.error()};
    return writeFileAtomic(path, *bytes, wopt);
}

} // namespace zf
