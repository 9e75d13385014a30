/*
 * Converts calendar entries to iCalendar text and back, using libical for the format itself. For
 * export, one component is built per entry and attached to a calendar that is then printed; what
 * iCalendar cannot express goes into X- properties or into notes for the user. For import, the
 * text passes a size check and a structure check before libical parses it, and the resulting tree
 * is walked twice: first to collect the entries and the days replaced by changed occurrences, then
 * to build the entries. Recurrences become series rules where a matching code exists, else single
 * dates. Both directions share the rule codes, the colour byte order and the X- names, so a change
 * on one side needs its counterpart on the other.
 */
#include "exchange/icalendar.h"

#include "core/series.h"
#include "exchange/exchangefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <libical/ical.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace zf {

// The horizon reaches from one year before today to two years after it. It bounds the recurrences
// that have to be written out or read as single dates.
IcsOptions IcsOptions::around(const QDate& today, KategorienListe categories) {
    IcsOptions o;
    o.categories = std::move(categories);
    o.horizonFrom = today.addYears(-1);
    o.horizonTo = today.addYears(2);
    return o;
}

namespace {

// Properties of our own, for what iCalendar has no place for.
constexpr char kXKind[] = "X-ZEITFALTER-KIND";
// Carries the year of a yearly entry; on reading it takes precedence over the year in DTSTART.
constexpr char kXYear[] = "X-ZEITFALTER-YEAR";
constexpr char kXColor[] = "X-ZEITFALTER-COLOR";
// Carries the category number, which on reading wins over the names in CATEGORIES.
constexpr char kXCategory[] = "X-ZEITFALTER-CATEGORY";
constexpr char kXList[] = "X-ZEITFALTER-LIST";
// Its mere presence makes an appointment checkable when read; the value TRUE makes it checked.
constexpr char kXDone[] = "X-ZEITFALTER-DONE";

// Weeks-days in RRULE spelling, 1 Monday ... 7 Sunday.
constexpr std::array<const char*, 8> kDayNames = {"", "MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Nothing guarantees that a rule ever occurs; the first occurrence is looked for this far.
constexpr int kFirstOccurrenceScanDays = 400 * 366;
// libical writes no later year: it puts 00000000T000000 in place of such a time, which no program reads.
constexpr int kIcsLastYear = 3000;
// A file's recurrence read as single appointments gives at most this many.
constexpr int kMaxExpanded = 2000;
// A COUNT is followed this far at most.
constexpr int kMaxCount = 100000;
// Steps of libical's iterator for one recurrence read as single appointments.
constexpr int kMaxIterations = 200000;

// Lets a unique_ptr own a component tree. Freeing a component also frees the properties and
// components added to it, so only the root may be held this way.
struct CompFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using CompPtr = std::unique_ptr<icalcomponent, CompFree>;

// libical returns a null pointer for a property that is not there; it becomes an empty string
// here.
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Built-in zones are named by their location, as other programs name them.
void useLocationTzids() {
    // The static initialiser runs once per process. Both settings are global to libical; with
    // fatal errors switched off, a bad value leads to an error result instead of ending the
    // program.
    static const bool once = [] {
        icaltimezone_set_tzid_prefix("");
        icalerror_set_errors_are_fatal(0);
        return true;
    }();
    (void)once;
}

// The system's zone as libical knows it; UTC for UTC, nullptr when libical has no such zone (times are then
// written floating, in local time without zone).
icaltimezone* systemZone() {
    // The prefix has to be set before libical hands out a built-in zone, because it becomes part
    // of the zone's TZID.
    useLocationTzids();
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty()) return nullptr;
    // The various names of UTC all map to libical's one UTC zone object, because the code below
    // recognises UTC by comparing pointers.
    if (id == "UTC" || id == "Etc/UTC" || id == "Etc/GMT" || id == "GMT" || id == "Universal" || id == "Zulu")
        return icaltimezone_get_utc_timezone();
    return icaltimezone_get_builtin_timezone(id.constData());
}

// Builds a date without a time. The flag is_date is what makes libical write VALUE=DATE forms and
// what the other functions here test.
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
// month 0, which writable() refuses.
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
    // For UTC the time is converted and written with "Z"; for another zone the wall-clock fields
    // stay as they are and the zone goes along with them.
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
    // A null zone leaves the time floating, and withZone() then adds no TZID.
    t.zone = zone;
    return t;
}

// A null time (month 0) is not writable either.
bool writable(const icaltimetype& t) { return t.year >= 0 && t.year <= kIcsLastYear && t.month >= 1; }

// The counterpart of utcValue() on the side of the day numbers: the fields are taken as UTC,
// without any shift.
QDateTime utcOf(double utcDouble) {
    const Ymd d = decodeDate(utcDouble);
    const TimeOfDay tod = decodeTime(utcDouble);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(tod.hour, tod.minute, tod.second), Qt::UTC);
}

// The TZID of a built-in zone: its location, as other programs name zones, rather than libical's prefixed
// name.
QByteArray tzidOf(const icaltimezone* zone) {
    // The cast is needed because libical's getter takes a non-const pointer. The name must equal
    // the TZID in the exported VTIMEZONE, which Writer::run sets from this same function.
    return QByteArray(icaltimezone_get_location(const_cast<icaltimezone*>(zone)));
}

// A TZID parameter for a time of a named zone; UTC times carry "Z", floating ones nothing.
icalproperty* withZone(icalproperty* p, const icaltimetype& t) {
    // A date takes no TZID, and a property that already has one keeps it, so there are never two.
    // The property itself is returned so that the call can stand inside
    // icalcomponent_add_property.
    if (!t.is_date && t.zone && t.zone != icaltimezone_get_utc_timezone() &&
        !icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
        icalproperty_add_parameter(p, icalparameter_new_tzid(tzidOf(t.zone).constData()));
    return p;
}

// The component takes over the property, so nothing is freed here.
void addX(icalcomponent* c, const char* name, const QString& value) {
    icalproperty* p = icalproperty_new_x(value.toUtf8().constData());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

// Colours of entries hold red in the lowest byte, the reverse of the text form: 0x336699 is split
// into 99, 66 and 33 and gives "#996633". parseColour() undoes this.
QString rgbText(int colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour & 0xFF, 2, 16, QChar(u'0'))
        .arg((colour >> 8) & 0xFF, 2, 16, QChar(u'0'))
        .arg((colour >> 16) & 0xFF, 2, 16, QChar(u'0'))
        .toUpper();
}

// The colour keywords of CSS 2.1; COLOR takes a CSS name, the exact value travels in X-ZEITFALTER-COLOR.
struct NamedColour {
    const char* name;
    int rgb; // 0xRRGGBB
};
// These values are in text order, red highest, and must be turned round before they are stored in
// an entry.
constexpr NamedColour kCssColours[] = {{"black", 0x000000},  {"silver", 0xC0C0C0},  {"gray", 0x808080},
                                       {"white", 0xFFFFFF},  {"maroon", 0x800000},  {"red", 0xFF0000},
                                       {"purple", 0x800080}, {"fuchsia", 0xFF00FF}, {"green", 0x008000},
                                       {"lime", 0x00FF00},   {"olive", 0x808000},   {"yellow", 0xFFFF00},
                                       {"navy", 0x000080},   {"blue", 0x0000FF},    {"teal", 0x008080},
                                       {"aqua", 0x00FFFF},   {"orange", 0xFFA500}};

// Picks the name with the smallest sum of squared differences in red, green and blue. For
// 0x0000F0, that is red 240, "red" wins with 15 * 15 = 225, while "maroon" is at 112 * 112 =
// 12544. On a tie the earlier table row stays.
const char* nearestCssName(int colour) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const char* best = "black";
    // -1 stands for "nothing compared yet", so the first row is always taken.
    long bestDistance = -1;
    for (const NamedColour& c : kCssColours) {
        const long dr = ((c.rgb >> 16) & 0xFF) - r, dg = ((c.rgb >> 8) & 0xFF) - g, db = (c.rgb & 0xFF) - b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = c.name;
        }
    }
    return best;
}

// "#RRGGBB" or a CSS name to 0x00BBGGRR; nullopt for anything else.
std::optional<int> parseColour(QString text) {
    text = text.trimmed().toLower();
    if (text.size() == 7 && text.startsWith(u'#')) {
        bool ok = false;
        // "#996633" is read as 0x996633; red moves to the lowest byte, green stays, blue moves up,
        // which gives 0x336699.
        const int rgb = text.mid(1).toInt(&ok, 16);
        if (ok) return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    // Text with "#" that is no valid number also arrives here, but no name in the table begins
    // with "#", so it ends as nullopt.
    for (const NamedColour& c : kCssColours)
        if (text == QLatin1String(c.name))
            return ((c.rgb >> 16) & 0xFF) | (c.rgb & 0xFF00) | ((c.rgb & 0xFF) << 16);
    return std::nullopt;
}

// The exception tokens: the dates "+" adds and those "-" removes ("+" wins, as in the occurrence test).
struct Exceptions {
    // Whole day numbers. As sets they drop duplicates and are walked in ascending order, so the
    // exported dates come out sorted.
    std::set<int> added, removed;
};
// Finds the tokens wherever they stand in the text and passes over everything between them.
Exceptions parseExceptions(const QString& text) {
    static const QRegularExpression re(QStringLiteral("([+-])(\\d{4})\\.(\\d{2})\\.(\\d{2})"));
    Exceptions e;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QDate d(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        // The pattern also accepts dates that do not exist, such as 30 February; those are
        // dropped.
        if (!d.isValid()) continue;
        (m.captured(1) == u'+' ? e.added : e.removed).insert(wholeDay(toDouble(d)));
    }
    // A day named with both signs remains only as an added one.
    for (int d : e.added) e.removed.erase(d);
    return e;
}

// The RRULE of a series rule, without its end; nullopt when iCalendar has no form for it.
std::optional<QString> rruleOf(std::int32_t code, std::int32_t n) {
    // The thousands of the code give the family, the last three digits the details. In families 1
    // and 2 the hundreds are the weekday and the last two digits the month: 1205 with n = 2 is the
    // second Tuesday in May, "FREQ=YEARLY;BYMONTH=5;BYDAY=2TU". ruleOf() in Reader builds the same
    // codes, so both must change together.
    const int f = code / 1000, l = code % 1000;
    if (code < 0) return std::nullopt;
    switch (f) {
    case 0: {
        // The interval has to fit a signed 16-bit number.
        if (n < 1 || n > 32767) return std::nullopt;
        const char* freq = l == 0 ? "DAILY" : l == 1 ? "WEEKLY" : l == 2 ? "MONTHLY" : nullptr;
        if (!freq) return std::nullopt;
        QString r = QStringLiteral("FREQ=%1").arg(QLatin1String(freq));
        // An interval of 1 is the default in iCalendar and is left out.
        if (n > 1) r += QStringLiteral(";INTERVAL=%1").arg(n);
        return r;
    }
    case 1:
    case 2: {
        const int w = l / 100, m = l % 100;
        if (w > 7 || m > 12) return std::nullopt;
        // Family 2 counts from the end of the month: code 2000 with n = 1 gives "BYMONTHDAY=-1",
        // the last day of every month.
        const int sign = f == 1 ? 1 : -1;
        QString part;
        if (w == 0) {
            if (n < 1 || n > 31) return std::nullopt;
            part = QStringLiteral("BYMONTHDAY=%1").arg(sign * n);
        } else {
            // No weekday falls more than five times in one month.
            if (n < 1 || n > 5) return std::nullopt;
            part = QStringLiteral("BYDAY=%1%2").arg(sign * n).arg(QLatin1String(kDayNames[w]));
        }
        // Month 0 stands for every month, so the rule becomes monthly instead of yearly.
        if (m == 0) return QStringLiteral("FREQ=MONTHLY;") + part;
        return QStringLiteral("FREQ=YEARLY;BYMONTH=%1;").arg(m) + part;
    }
    case 3:
        // Here the digits 0 to 6 run from Monday to Sunday, one less than the index into
        // kDayNames: 3001 gives "TU". 3007 and 3008 are the working days and the weekend.
        if (l <= 6) return QStringLiteral("FREQ=WEEKLY;BYDAY=%1").arg(QLatin1String(kDayNames[l + 1]));
        if (l == 7) return QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR");
        if (l == 8) return QStringLiteral("FREQ=WEEKLY;BYDAY=SA,SU");
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Looks for "\n" only, so a caller with other line ends has to convert them first, as common() in
// Writer does.
QString firstLine(const QString& text) {
    const qsizetype nl = text.indexOf(u'\n');
    return nl < 0 ? text : text.left(nl);
}

// Builds one calendar from a list of entries. The options are held by reference and must outlive
// the object; the list of notes may be null, and then the notes are dropped.
class Writer {
public:
    Writer(const IcsOptions& opt, QStringList* notes) : opt_(opt), notes_(notes), zone_(systemZone()) {}
    // The entries the last run wrote.
    int written() const { return written_; }

    // Entries that cannot be written are left out with a note; the run fails only if nothing
    // remains.
    Result<QByteArray> run(const std::vector<TTermin>& entries) {
        CompPtr cal(icalcomponent_new_vcalendar());
        icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Zeitfalter//Zeitfalter 6//DE"));
        icalcomponent_add_property(cal.get(), icalproperty_new_calscale("GREGORIAN"));
        if (zone_ && zone_ != icaltimezone_get_utc_timezone()) {
            // Times with a TZID need the matching VTIMEZONE in the same file, so the zone's
            // definition is put in ahead of the entries.
            if (icalcomponent* vtz = icaltimezone_get_component(zone_)) {
                // The definition belongs to libical's built-in zone. A clone is changed and added,
                // since the calendar frees whatever it holds.
                icalcomponent* copy = icalcomponent_new_clone(vtz);
                if (icalproperty* id = icalcomponent_get_first_property(copy, ICAL_TZID_PROPERTY))
                    icalproperty_set_tzid(id, tzidOf(zone_).constData());
                icalcomponent_add_component(cal.get(), copy);
            }
        } else if (!zone_) {
            note(QStringLiteral("Die Zeitzone des Systems ist libical unbekannt: Uhrzeiten stehen ohne "
                                "Zeitzone (als Ortszeit) in der Datei."));
        }
        // Reset here, so that written() counts one run and not several.
        written_ = 0;
        for (const TTermin& t : entries)
            if (icalcomponent* c = component(t)) {
                // From here on the calendar owns the component and frees it with itself.
                icalcomponent_add_component(cal.get(), c);
                ++written_;
            }
        if (written_ == 0)
            return Error{QStringLiteral("Es gibt keine Termine, die exportiert werden können.")};
        // The _r variant returns a buffer that belongs to the caller. It is copied into the byte
        // array and then freed.
        char* text = icalcomponent_as_ical_string_r(cal.get());
        QByteArray bytes(text);
        std::free(text);
        return bytes;
    }

private:
    void note(const QString& s) {
        if (notes_) notes_->append(s);
    }
    static QString label(const TTermin& t) { return QStringLiteral("„%1“").arg(firstLine(t.Text)); }

    // Checks whether the entry can be exported at all and passes it on by kind. A null result
    // means "left out", with the reason already noted, so run() simply goes on. The checks on the
    // dates come first because the builders convert them without testing again.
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
        const bool spans = t.Typ == kMehrtaegig || t.Typ == kTagesfarbe;
        // For the kinds with an end, the day that counts is the one after the last, because DTEND
        // names that day. An end before the start is treated as the start. A span that ends on the
        // last day of the year 3000 would need a DTEND in 3001 and is refused.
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
    // For a component that was already begun: nothing owns it yet, so it has to be freed here
    // before the entry is given up.
    icalcomponent* tooLate(const TTermin& t, icalcomponent* c) {
        icalcomponent_free(c);
        return tooLate(t);
    }

    // The time of the last change; now when the entry's own one cannot be written.
    static icaltimetype stampOf(const TTermin& t) {
        const icaltimetype v = utcValue(utcOf(t.Timestamp));
        return writable(v) ? v : utcValue(QDateTime::currentDateTimeUtc());
    }

    // Adds what every kind carries. Reader::common reads the same properties back, so the split
    // into summary and description and the two forms of category and link have to match there.
    void common(icalcomponent* c, const TTermin& t) {
        icalcomponent_add_property(c, icalproperty_new_uid(t.TUID.toUtf8().constData()));
        const icaltimetype stamp = stampOf(t);
        icalcomponent_add_property(c, icalproperty_new_dtstamp(stamp));
        icalcomponent_add_property(c, icalproperty_new_lastmodified(stamp));
        QString text = t.Text;
        // The pairs have to be replaced first; otherwise each "\r\n" would turn into two line
        // ends.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        // SUMMARY gets the first line only. With several lines, DESCRIPTION holds the whole text
        // including the first, so a reader can take it alone without losing anything.
        icalcomponent_add_property(c, icalproperty_new_summary(firstLine(text).toUtf8().constData()));
        if (text.contains(u'\n'))
            icalcomponent_add_property(c, icalproperty_new_description(text.toUtf8().constData()));
        // The name is for other programs, the number for reading the file back. A number that has
        // no category any more is still written as the X- property.
        if (t.k != 0) {
            if (const Kategorie* cat = categoryOf(opt_.categories, t.k))
                icalcomponent_add_property(c, icalproperty_new_categories(cat->name.toUtf8().constData()));
            addX(c, kXCategory, QString::number(t.k));
        }
        if (!t.Links.isEmpty()) {
            const QUrl url(t.Links, QUrl::StrictMode);
            // A scheme of one letter is a drive letter: "C:\a.txt" is a path and not an address.
            // Everything that is not a complete URL goes out as an attached file URL.
            if (url.isValid() && url.scheme().size() > 1) {
                icalcomponent_add_property(c, icalproperty_new_url(t.Links.toUtf8().constData()));
            } else {
                const QByteArray file = QUrl::fromLocalFile(t.Links).toEncoded();
                icalattach* a = icalattach_new_from_url(file.constData());
                icalcomponent_add_property(c, icalproperty_new_attach(a));
                // The attachment is reference-counted and the property holds its own reference, so
                // the one from the creation is given back.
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
        // DTEND is exclusive: a single day 100 gets DTEND 101. The maximum keeps an end before the
        // start from giving a negative span.
        icalcomponent_add_property(c, icalproperty_new_dtend(dateValue(std::max(last, first) + 1)));
    }

    // false: the time in UTC falls after the last year libical writes.
    bool start(icalcomponent* c, double dt) {
        // A timed entry gets a DTSTART and no DTEND, a point in time; one without a time covers
        // its whole day.
        if (isTimed(dt)) {
            const icaltimetype v = localValue(dt, zone_);
            // The year was checked in local time, but the shift to UTC can still push the time
            // past the limit.
            if (!writable(v)) return false;
            icalcomponent_add_property(c, withZone(icalproperty_new_dtstart(v), v));
        } else {
            days(c, wholeDay(dt), wholeDay(dt));
        }
        return true;
    }

    icalcomponent* appointment(const TTermin& t) {
        icalcomponent* c = event(t);
        // This form of tooLate() frees the component, which the calendar does not own yet.
        if (!start(c, t.DatumZeit)) return tooLate(t, c);
        // Written for both states, because its presence alone tells Reader that the appointment is
        // checkable.
        if (t.checkable) addX(c, kXDone, t.checked ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        return c;
    }

    // An all-day event with a plain yearly rule. The kind is stored as well, so that Reader
    // recognises it without having to judge the rule.
    icalcomponent* yearly(const TTermin& t) {
        icalcomponent* c = event(t);
        days(c, wholeDay(t.DatumZeit), wholeDay(t.DatumZeit));
        icalcomponent_add_property(c, icalproperty_new_rrule(icalrecurrencetype_from_string("FREQ=YEARLY")));
        icalcomponent_add_property(c, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        addX(c, kXKind, QString::number(t.Typ));
        addX(c, kXYear, QString::number(decodeDate(t.DatumZeit).year));
        return c;
    }

    // Covers the kinds that occupy whole days without repeating. A kFeiertag is always one day,
    // whatever its end date says.
    icalcomponent* span(const TTermin& t) {
        icalcomponent* c = event(t);
        const int first = wholeDay(t.DatumZeit);
        days(c, first, t.Typ == kFeiertag ? first : wholeDay(t.DatumZeitEnde));
        // TRANSPARENT means that the day does not count as busy time in other programs.
        if (t.Typ != kMehrtaegig)
            icalcomponent_add_property(c, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        // 0 means no colour, and nothing is written for it; Reader falls back to the same 0.
        if (t.Typ != kFeiertag && t.TFcolor != 0) {
            icalcomponent_add_property(c, icalproperty_new_color(nearestCssName(t.TFcolor)));
            addX(c, kXColor, rgbText(t.TFcolor));
        }
        addX(c, kXKind, QString::number(t.Typ));
        return c;
    }

    // One occurrence of the series on `day` as DTSTART, RDATE or EXDATE would name it.
    icaltimetype occurrence(const TTermin& s, int day) {
        // DTSTART, RDATE, EXDATE and UNTIL must all be dates or all be times for the exceptions to
        // hit their occurrences, so they all go through this one choice.
        if (!isTimed(s.DatumZeit)) return dateValue(day);
        // The day number plus the start's fraction of a day: day 100 with a start at 06:00 gives
        // 100.25.
        return localValue(day + timeFraction(s.DatumZeit), zone_);
    }

    // Writes the series as one event with an RRULE if the rule has such a form and occurs at least
    // once, else as a list of dates through expandedSeries().
    icalcomponent* series(const TTermin& s) {
        const std::optional<QString> rule = rruleOf(s.STconfi, s.STconfiNumber);
        const int from = wholeDay(s.DatumZeit);
        // Without an end the search is limited to kFirstOccurrenceScanDays, 400 * 366 = 146400
        // days, because a rule may never occur.
        const int to = s.checkable ? wholeDay(s.DatumZeitEnde) : from + kFirstOccurrenceScanDays;
        // The rule alone, without the exception list: DTSTART must be an occurrence of the RRULE.
        TTermin bare = s;
        // With the list left in, an added day could be found first and become a DTSTART that the
        // RRULE does not produce.
        bare.STException.clear();
        int first = -1;
        // The start of a series need not be an occurrence: for a Monday rule that begins on a
        // Wednesday, the Monday five days later becomes DTSTART.
        if (rule)
            for (int d = from; d <= to && d <= kLastCalendarDay; ++d)
                if (occursOn(bare, d)) {
                    first = d;
                    break;
                }
        if (first < 0) return expandedSeries(s, rule.has_value());

        const icaltimetype dtstart = occurrence(s, first);
        const icaltimetype dtend = dateValue(first + 1);
        // Tested before the component is created, so nothing has to be freed on this way out.
        if (!writable(dtstart) || !writable(dtend)) return tooLate(s);
        icalcomponent* c = event(s);
        icalcomponent_add_property(c, withZone(icalproperty_new_dtstart(dtstart), dtstart));
        // Only an all-day series gets a DTEND, the day after its first day; a timed one stays a
        // point in time like a single appointment.
        if (!isTimed(s.DatumZeit)) icalcomponent_add_property(c, icalproperty_new_dtend(dtend));
        QString rrule = *rule;
        if (s.checkable) {
            // The end takes the series' time of day on its last day, so an occurrence on that day
            // still belongs to the rule.
            icaltimetype until = occurrence(s, wholeDay(s.DatumZeitEnde));
            // With a zone, UNTIL is a UTC time.
            if (!until.is_date && until.zone && until.zone != icaltimezone_get_utc_timezone())
                until = icaltime_convert_to_zone(until, icaltimezone_get_utc_timezone());
            if (writable(until)) {
                // Again a buffer that belongs to the caller and is freed after copying.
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
        // An EXDATE has to name the exact time of the occurrence it removes, which is why
        // occurrence() adds the time of day.
        for (int d : ex.removed) {
            const icaltimetype v = occurrence(s, d);
            // A day outside the calendar's years has no iCalendar form.
            if (!writable(v)) continue;
            icalcomponent_add_property(c, withZone(icalproperty_new_exdate(v), v));
        }
        // Days that the rule does not give but the exception list adds.
        for (int d : ex.added) {
            icaldatetimeperiodtype p;
            p.time = occurrence(s, d);
            if (!writable(p.time)) continue;
            // An RDATE can hold a time or a period; the null period leaves it a plain time.
            p.period = icalperiodtype_null_period();
            icalcomponent_add_property(c, withZone(icalproperty_new_rdate(p), p.time));
        }
        return c;
    }

    // A rule without an RRULE form: its dates over the horizon, DTSTART the first, RDATE the others.
    icalcomponent* expandedSeries(const TTermin& s, bool hadRule) {
        // The exception list is part of the test with occursOn here, so added and removed days are
        // already accounted for and no EXDATE is needed. Both ends of the horizon are included.
        std::vector<int> dates;
        const IcsOptions around = IcsOptions::around(systemClock().today());
        // Each missing limit is replaced on its own by the default around today, so giving only
        // one of the two works.
        const int from =
            wholeDay(toDouble(opt_.horizonFrom.isValid() ? opt_.horizonFrom : around.horizonFrom));
        const int to = wholeDay(toDouble(opt_.horizonTo.isValid() ? opt_.horizonTo : around.horizonTo));
        for (int d = from; d <= to; ++d)
            if (occursOn(s, d)) dates.push_back(d);
        const QString rule = STregeltext(s);
        // An event needs a DTSTART, so a series without a single date in the horizon cannot be
        // written. The two texts tell a rule that never occurs from one that has no RRULE form.
        if (dates.empty()) {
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
        // Starts at 1 because the first date is already the DTSTART.
        for (std::size_t i = 1; i < dates.size(); ++i) {
            icaldatetimeperiodtype p;
            p.time = occurrence(s, dates[i]);
            p.period = icalperiodtype_null_period();
            icalcomponent_add_property(c, withZone(icalproperty_new_rdate(p), p.time));
        }
        return c;
    }

    // The choice between DUE and DTSTART carries the checkable flag: Reader::task sets it exactly
    // when it finds a DUE.
    icalcomponent* task(const TTermin& t) {
        icalcomponent* c = icalcomponent_new_vtodo();
        common(c, t);
        // DUE must lie after DTSTART: a task has only one of them.
        if (t.checkable)
            icalcomponent_add_property(c, icalproperty_new_due(dateValue(wholeDay(t.DatumZeit))));
        else icalcomponent_add_property(c, icalproperty_new_dtstart(dateValue(wholeDay(t.DatumZeit))));
        icalcomponent_add_property(
            c, icalproperty_new_status(t.checked ? ICAL_STATUS_COMPLETED : ICAL_STATUS_NEEDSACTION));
        // COMPLETED takes the time of the last change, the same stamp as in common().
        if (t.checked) icalcomponent_add_property(c, icalproperty_new_completed(stampOf(t)));
        if (!t.Liste.isEmpty()) addX(c, kXList, t.Liste);
        return c;
    }

    const IcsOptions& opt_;
    QStringList* notes_;
    // Null when libical does not know the system's zone; times are then written floating. The zone
    // belongs to libical and is not freed.
    icaltimezone* zone_;
    int written_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Reading

// Every BEGIN has its END, the outermost is a VCALENDAR and the nesting stays within the cap; unfolded lines
// only, so a folded line never counts.
std::optional<QString> checkStructure(const QByteArray& bytes) {
    // Walks the raw lines once and keeps a stack of the open sections. It runs before libical sees
    // the text, so that truncated or wrongly nested input is reported with a German reason, where
    // possible with its line.
    int depth = 0, calendars = 0;
    std::vector<QByteArray> open;
    qsizetype pos = 0;
    int lineNo = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        // The last line may lack its line end.
        if (end < 0) end = bytes.size();
        QByteArray line = bytes.mid(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.endsWith('\r')) line.chop(1);
        // A byte-order mark would otherwise hide the BEGIN in the first line.
        if (lineNo == 1 && line.startsWith("\xEF\xBB\xBF")) line = line.mid(3);
        // A line that begins with a blank or tab continues the one before it, so a "BEGIN:" within
        // a long text is not taken for a section.
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t')) continue;
        // Names are compared in capitals because iCalendar ignores their case.
        const QByteArray upper = line.toUpper();
        if (upper.startsWith("BEGIN:")) {
            const QByteArray name = upper.mid(6).trimmed();
            // Only the outermost level is tied to VCALENDAR. Several calendars one after another
            // are allowed and counted.
            if (depth == 0) {
                if (name != "VCALENDAR")
                    return QStringLiteral("Sie beginnt nicht mit BEGIN:VCALENDAR (Zeile %1).").arg(lineNo);
                ++calendars;
            }
            // Counted before the comparison, so exactly kIcsMaxDepth levels are accepted and the
            // next one is refused.
            if (++depth > kIcsMaxDepth)
                return QStringLiteral("Sie ist tiefer als %1 Ebenen verschachtelt.").arg(kIcsMaxDepth);
            open.push_back(name);
        } else if (upper.startsWith("END:")) {
            // An END has to match the innermost open section; one without any open section fails
            // as well.
            if (open.empty() || open.back() != upper.mid(4).trimmed())
                return QStringLiteral("Zeile %1 schließt einen Abschnitt, der nicht geöffnet ist.")
                    .arg(lineNo);
            open.pop_back();
            --depth;
        } else if (depth == 0) {
            return QStringLiteral("Zeile %1 steht außerhalb eines Kalenders.").arg(lineNo);
        }
    }
    // Empty input passes the loop without an error and is caught here.
    if (calendars == 0) return QStringLiteral("Sie enthält keinen Kalender (BEGIN:VCALENDAR).");
    if (depth != 0)
        return QStringLiteral("Sie ist abgeschnitten: END:%1 fehlt.").arg(QString::fromLatin1(open.back()));
    // Nothing to report: every section is closed and there is at least one calendar.
    return std::nullopt;
}

// An identifier of at most 8 characters: the UID itself when short enough, else one derived from it.
QString identifierOf(const QString& uid) {
    // A short identifier is kept as it is, so identifiers of up to 8 characters survive export and
    // import.
    if (uid.size() <= 8) return uid;
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The hash makes the result depend on the UID alone: reading the same file again gives the
    // same identifiers.
    const QByteArray h = QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256);
    QString id;
    // Each of the first eight bytes picks one of the 62 characters: 200 % 62 = 14 gives "E". The
    // cast matters because char may be signed, and a negative remainder would index before the
    // table.
    for (int i = 0; i < 8; ++i) id += QChar(kAlphabet[static_cast<unsigned char>(h[i]) % 62]);
    return id;
}

struct ParsedEvent {
    TTermin t;
    QString uid;
};

// Turns a parsed tree into entries and collects them in out_. It is meant for a single run, since
// run() moves the collected entries away. The options and the clock are held by reference and must
// outlive it.
class Reader {
public:
    Reader(const IcsOptions& opt, const Clock& clock, QStringList* notes)
        : opt_(opt), clock_(clock), notes_(notes) {
        // Needed before the first zone lookup, as in systemZone().
        useLocationTzids();
        const IcsOptions around = IcsOptions::around(clock.today());
        // Missing limits are filled in one by one, so the horizon is valid from here on.
        horizonFrom_ = opt.horizonFrom.isValid() ? opt.horizonFrom : around.horizonFrom;
        horizonTo_ = opt.horizonTo.isValid() ? opt.horizonTo : around.horizonTo;
    }

    Result<std::vector<TTermin>> run(icalcomponent* root) {
        // A file may hold several calendars.
        std::vector<icalcomponent*> calendars;
        // With a single calendar the root is that calendar; with several, libical puts them under
        // a common root, and the loop below finds them.
        if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) calendars.push_back(root);
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
        // Changed single occurrences (RECURRENCE-ID) are taken as appointments of their own; their series
        // leaves out the day they replace.
        std::vector<icalcomponent*> items;
        // Keyed by UID, which a changed occurrence shares with its series. The list must be
        // complete before any event is built, because the changed occurrence may stand before or
        // after the series in the file.
        QHash<QString, std::vector<int>> replacedDays;
        for (icalcomponent* cal : calendars)
            for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c;
                 c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT)) {
                const icalcomponent_kind kind = icalcomponent_isa(c);
                // Other components, such as VTIMEZONE, give no entries; zoneOf() looks zones up
                // when it needs them.
                if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
                // One damaged entry refuses the whole file, so there is no partial result.
                if (auto damage = damageOf(c)) return Error{*damage};
                items.push_back(c);
                if (icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
                    replacedDays[fromUtf8(icalcomponent_get_uid(c))].push_back(
                        wholeDay(localOf(timeOf(c, rid))));
            }
        for (icalcomponent* c : items) {
            if (icalcomponent_isa(c) == ICAL_VTODO_COMPONENT) {
                out_.push_back(task(c));
                continue;
            }
            // A cancelled event is none; a cancelled occurrence only leaves its day out of the series.
            if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED) continue;
            // The changed occurrence must not be given the list: the day it replaces could be its
            // own, and it would exclude itself.
            const bool isOverride = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            event(c,
                  isOverride ? std::vector<int>{} : replacedDays.value(fromUtf8(icalcomponent_get_uid(c))));
        }
        // out_ is a member, so without the explicit move the entries would be copied.
        return std::move(out_);
    }

private:
    void note(const QString& s) {
        if (notes_) notes_->append(s);
    }

    // A value libical could not read in a property that places the entry is damage; other oddities (an empty
    // DESCRIPTION, an unknown parameter value) are ignored.
    std::optional<QString> damageOf(icalcomponent* c) {
        static const QRegularExpression placing(
            QStringLiteral("\\b(DTSTART|DTEND|DUE|DURATION|RRULE|EXDATE|RDATE|RECURRENCE-ID)\\b"));
        // While parsing, libical keeps going after a bad value and leaves an X-LIC-ERROR property
        // in the component. The message is searched for the names of the properties that decide
        // when the entry takes place.
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
            const QString why = fromUtf8(icalproperty_get_xlicerror(p));
            if (why.contains(placing))
                return QStringLiteral("Ein Eintrag enthält einen ungültigen Wert: %1").arg(why);
        }
        // Only events must have a start; a task without any date is taken as due to no day and
        // handled in task().
        if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT &&
            icaltime_is_null_time(icalcomponent_get_dtstart(c)))
            return QStringLiteral("Der Termin „%1“ hat keinen gültigen Beginn (DTSTART).")
                .arg(fromUtf8(icalcomponent_get_summary(c)));
        return std::nullopt;
    }

    // The time of a date-time property, with the zone its TZID names (the file's VTIMEZONE first, then
    // libical's built-in zones); an unknown zone reads as local time.
    icaltimetype timeOf(icalcomponent* c, icalproperty* p) {
        icaltimetype t = icalvalue_get_datetimedate(icalproperty_get_value(p));
        // A date has no zone and a UTC time already has its own, so the TZID matters only for the
        // rest.
        if (t.is_date || icaltime_is_utc(t)) return t;
        t.zone = zoneOf(c, p);
        return t;
    }

    // The zone a property's TZID names; nullptr (local time) for none or an unknown one.
    icaltimezone* zoneOf(icalcomponent* c, icalproperty* p) {
        icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
        if (!tzid) return nullptr;
        const char* id = icalparameter_get_tzid(tzid);
        icaltimezone* zone = nullptr;
        // Searches the component and then its parents, so that the VTIMEZONE of the enclosing
        // calendar is found.
        for (icalcomponent* k = c; k && !zone; k = icalcomponent_get_parent(k))
            zone = icalcomponent_get_timezone(k, id);
        if (!zone) zone = icaltimezone_get_builtin_timezone_from_tzid(id);
        // The name is tried first as a full TZID, then as a plain location such as
        // "Europe/Berlin".
        if (!zone) zone = icaltimezone_get_builtin_timezone(id);
        if (!zone) {
            const QString name = fromUtf8(id);
            // Every unknown name is reported once, however many times refer to it.
            if (!unknownZones_.contains(name)) {
                unknownZones_.insert(name);
                note(QStringLiteral("Die Zeitzone „%1“ ist unbekannt; ihre Zeiten gelten als Ortszeit.")
                         .arg(name));
            }
        }
        return zone;
    }

    // Local wall-clock time of a time; a date is its day.
    double localOf(const icaltimetype& t) {
        if (t.is_date) return toDouble(QDate(t.year, t.month, t.day));
        // Without a zone the fields already are wall-clock time and are taken over unchanged.
        if (!t.zone) return toDouble(QDate(t.year, t.month, t.day), t.hour, t.minute, t.second);
        // With a zone the time goes through seconds since the epoch, which name the same instant
        // everywhere, and from there into the system's zone. The day can change on the way.
        const time_t secs = icaltime_as_timet_with_zone(t, t.zone);
        return toDouble(
            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secs), QTimeZone::systemTimeZone()));
    }

    double utcDoubleOf(const icaltimetype& t) {
        if (!t.zone || t.is_date) return localOf(t);
        const time_t secs = icaltime_as_timet_with_zone(t, t.zone);
        return toDouble(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secs), Qt::UTC));
    }

    // Looks at the first property of that kind only. A missing property and an unreadable value
    // both give nullopt, so callers need just one test.
    std::optional<double> propertyTime(icalcomponent* c, icalproperty_kind kind) {
        icalproperty* p = icalcomponent_get_first_property(c, kind);
        if (!p) return std::nullopt;
        const icaltimetype t = timeOf(c, p);
        if (icaltime_is_null_time(t)) return std::nullopt;
        return localOf(t);
    }

    // The names are compared without regard to case. A missing property gives an empty string,
    // whose toInt() reports failure; callers use this to tell "not there" from a number.
    QString xValue(icalcomponent* c, const char* name) {
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY))
            if (qstricmp(icalproperty_get_x_name(p), name) == 0) return fromUtf8(icalproperty_get_x(p));
        return {};
    }

    // What every kind shares: identifier, time stamp, text, category, link.
    TTermin common(icalcomponent* c) {
        TTermin t;
        const QString uid = fromUtf8(icalcomponent_get_uid(c));
        t.TUID = identifierOf(uid);
        // The current time is the fallback when the file has no usable stamp.
        t.Timestamp = clock_.nowUtcDouble();
        // The order matters: the first usable value ends the loop, so LAST-MODIFIED goes before
        // DTSTAMP.
        for (icalproperty_kind kind : {ICAL_LASTMODIFIED_PROPERTY, ICAL_DTSTAMP_PROPERTY})
            if (icalproperty* p = icalcomponent_get_first_property(c, kind)) {
                const icaltimetype v = timeOf(c, p);
                if (!icaltime_is_null_time(v)) {
                    t.Timestamp = utcDoubleOf(v);
                    break;
                }
            }
        const QString summary = fromUtf8(icalcomponent_get_summary(c));
        const QString description = fromUtf8(icalcomponent_get_description(c));
        // A description that begins with the summary already holds the whole text, which is how
        // Writer writes texts of several lines. Otherwise both are kept, with the summary as the
        // first line.
        if (description.isEmpty()) t.Text = summary;
        else if (description.startsWith(summary) && !summary.isEmpty()) t.Text = description;
        else if (summary.isEmpty()) t.Text = description;
        else t.Text = summary + u'\n' + description;

        bool ok = false;
        // The number is taken as it stands, without looking it up in the category list.
        const int k = xValue(c, kXCategory).toInt(&ok);
        if (ok) {
            t.k = k;
        } else {
            // Without a number the names decide. The category number is the position in the list
            // counted from 1, so a match with the third category gives 3. The first match ends the
            // search, and no match leaves 0.
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p && !t.k;
                 p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY))
                for (const QString& name : fromUtf8(icalproperty_get_categories(p)).split(u','))
                    for (std::size_t i = 0; i < opt_.categories.size() && !t.k; ++i)
                        if (opt_.categories[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                            t.k = static_cast<int>(i) + 1;
        }
        // An address in URL goes before an attachment, matching the two ways Writer stores a link.
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_URL_PROPERTY)) {
            t.Links = fromUtf8(icalproperty_get_url(p));
        } else if (icalproperty* a = icalcomponent_get_first_property(c, ICAL_ATTACH_PROPERTY)) {
            icalattach* att = icalproperty_get_attach(a);
            // Attachments that carry their data inside the file are passed over.
            if (att && icalattach_get_is_url(att)) {
                const QUrl url = QUrl::fromEncoded(QByteArray(icalattach_get_url(att)));
                // A file URL becomes a local path again, as it was before export.
                t.Links = url.isLocalFile() ? url.toLocalFile() : url.toString();
            }
        }
        return t;
    }

    TTermin task(icalcomponent* c) {
        TTermin t = common(c);
        t.Typ = kAufgabe;
        // A DUE makes the task checkable; a DTSTART only gives it a day. With neither, the task is
        // put on today. The time of day is dropped in each case.
        if (auto due = propertyTime(c, ICAL_DUE_PROPERTY)) {
            t.checkable = true;
            t.DatumZeit = wholeDay(*due);
        } else if (auto start = propertyTime(c, ICAL_DTSTART_PROPERTY)) {
            t.DatumZeit = wholeDay(*start);
        } else {
            t.DatumZeit = toDouble(clock_.today());
        }
        // Some files have only one of the two signs of completion, so either is enough.
        t.checked = icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED ||
                    icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) != nullptr;
        t.Liste = xValue(c, kXList);
        return t;
    }

    // The series rule of an RRULE on a start day, as code and number; nullopt when no rule has its form.
    static std::optional<std::pair<int, int>> ruleOf(const icalrecurrencetype& r, double start) {
        // libical fills its rule arrays up to a sentinel value. The bound on the size comes first,
        // so that a full array without a sentinel is not read past its end.
        auto count = [](const short* a, int size) {
            int n = 0;
            while (n < size && a[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
            return n;
        };
        // The series codes have no place for these parts. A rule that uses one gets nullopt and is
        // read as single dates instead of being simplified to something else.
        if (count(r.by_second, ICAL_BY_SECOND_SIZE) || count(r.by_minute, ICAL_BY_MINUTE_SIZE) ||
            count(r.by_hour, ICAL_BY_HOUR_SIZE) || count(r.by_year_day, ICAL_BY_YEARDAY_SIZE) ||
            count(r.by_week_no, ICAL_BY_WEEKNO_SIZE) || count(r.by_set_pos, ICAL_BY_SETPOS_SIZE) ||
            (r.rscale && *r.rscale))
            return std::nullopt;
        const int nDays = count(r.by_day, ICAL_BY_DAY_SIZE),
                  nMonthDays = count(r.by_month_day, ICAL_BY_MONTHDAY_SIZE),
                  nMonths = count(r.by_month, ICAL_BY_MONTH_SIZE);
        const int interval = std::max<int>(r.interval, 1);
        const Ymd ymd = decodeDate(start);
        const int startWeekday = weekdayMonday1(start);
        // Our weekday (1 Monday ... 7 Sunday) and position of by_day[i].
        auto dayAt = [&](int i) {
            // libical packs weekday and position into one number. Its weekdays start on Sunday, so
            // 1 becomes 7 and 2 becomes 1.
            const int wd = icalrecurrencetype_day_day_of_week(r.by_day[i]); // 1 Sunday ... 7 Saturday
            return std::pair{wd == 1 ? 7 : wd - 1, icalrecurrencetype_day_position(r.by_day[i])};
        };
        std::set<int> plainDays;
        // A position such as the 2 in "2TU" selects one weekday of a month; a rule for every week
        // must not have one.
        bool positioned = false;
        for (int i = 0; i < nDays; ++i) {
            const auto [wd, pos] = dayAt(i);
            if (pos != 0) positioned = true;
            plainDays.insert(wd);
        }
        const std::set<int> workdays{1, 2, 3, 4, 5}, weekend{6, 7};
        // Every given weekday, every week.
        auto weekdayRule = [&]() -> std::optional<std::pair<int, int>> {
            // "TU" alone gives the set {2} and so 3000 + 2 - 1 = 3001. Other combinations, such as
            // Monday with Wednesday, have no code.
            if (positioned || interval != 1) return std::nullopt;
            if (plainDays == workdays) return std::pair{3007, 0};
            if (plainDays == weekend) return std::pair{3008, 0};
            if (plainDays.size() == 1) return std::pair{3000 + *plainDays.begin() - 1, 0};
            return std::nullopt;
        };
        switch (r.freq) {
        case ICAL_DAILY_RECURRENCE:
            if (nMonths || nMonthDays) return std::nullopt;
            // Code 0 with the interval as number: every third day is {0, 3}.
            if (nDays == 0) return std::pair{0, interval};
            // A daily rule limited to weekdays is the same as a weekly one on those days.
            return weekdayRule();
        case ICAL_WEEKLY_RECURRENCE:
            if (nMonths || nMonthDays) return std::nullopt;
            if (nDays == 0) return std::pair{1, interval};
            if (auto rule = weekdayRule()) return rule;
            // Every N weeks on the start's weekday.
            if (nDays == 1 && !positioned && *plainDays.begin() == startWeekday)
                return std::pair{1, interval};
            return std::nullopt;
        case ICAL_MONTHLY_RECURRENCE:
        case ICAL_YEARLY_RECURRENCE: {
            const bool yearly = r.freq == ICAL_YEARLY_RECURRENCE;
            // Stays 0 for a monthly rule, which in the codes means every month.
            int month = 0;
            if (yearly) {
                if (nMonths > 1) return std::nullopt;
                month = nMonths == 1 ? r.by_month[0] : ymd.month;
                if (month < 1 || month > 12) return std::nullopt;
            } else if (nMonths) {
                return std::nullopt;
            }
            if (nDays == 0 && nMonthDays == 0) {
                if (!yearly) return std::pair{2, interval};
                // Code 1000 + month has neither an interval nor a second month to name, so only
                // the plain case fits. A start on 24 December gives {1012, 24}.
                if (interval != 1 || month != ymd.month) return std::nullopt;
                return std::pair{1000 + month, ymd.day};
            }
            if (interval != 1) return std::nullopt;
            if (nMonthDays == 1 && nDays == 0) {
                // A negative day counts from the end of the month: -1 in a monthly rule gives
                // {2000, 1}, its last day.
                const int n = r.by_month_day[0];
                return std::pair{(n > 0 ? 1000 : 2000) + month, std::abs(n)};
            }
            if (nDays == 1 && nMonthDays == 0) {
                // "-1FR" in a monthly rule gives 2000 + 5 * 100 + 0 = 2500 with number 1; "2SU"
                // with BYMONTH=5 in a yearly one gives 1705 with number 2.
                const auto [wd, pos] = dayAt(0);
                // Without a position a monthly rule means every such weekday, which is a weekly
                // rule.
                if (pos == 0) return yearly ? std::nullopt : weekdayRule();
                return std::pair{(pos > 0 ? 1000 : 2000) + wd * 100 + month, std::abs(pos)};
            }
            return std::nullopt;
        }
        default: return std::nullopt;
        }
    }

    void event(icalcomponent* c, const std::vector<int>& replaced) {
        // Each branch below copies this base and adds its own fields. The order of the tests
        // decides the kind: a yearly entry first, then a series, then single dates, and last an
        // event without recurrence.
        const TTermin base = common(c);
        icalproperty* startProp = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
        const icaltimetype dtstart = timeOf(c, startProp);
        const bool allDay = dtstart.is_date;
        const double start =
            allDay ? toDouble(QDate(dtstart.year, dtstart.month, dtstart.day)) : localOf(dtstart);
        // The last day: DTEND is exclusive for dates.
        int lastDay = wholeDay(start);
        if (auto end = propertyTime(c, ICAL_DTEND_PROPERTY)) {
            // With DTSTART on day 100 and DTEND on day 103 the last day is 102. The maximum covers
            // files whose DTEND equals DTSTART.
            lastDay = std::max(lastDay, allDay ? wholeDay(*end) - 1 : wholeDay(*end));
        } else if (icalproperty* d = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype dur = icalproperty_get_duration(d);
            // Whole days of the duration: three days are 259200 / 86400 = 3, and the last day is
            // the start + 3 - 1.
            const int days = static_cast<int>(icaldurationtype_as_int(dur) / 86400);
            if (allDay) lastDay = std::max(lastDay, wholeDay(start) + days - 1);
        }
        bool kindOk = false;
        const int xKind = xValue(c, kXKind).toInt(&kindOk);

        // The number of rules matters, since only an event with exactly one can become a yearly
        // entry or a series.
        int rrules = 0;
        icalproperty* rruleProp = nullptr;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY), ++rrules)
            rruleProp = p;
        // Excluded and added occurrences as local times; a date stands for its whole day.
        std::vector<double> exTimes, rTimes;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
            // A date libical could not read (a month 80) names no occurrence.
            const icaltimetype t = icalproperty_get_exdate(p);
            if (icaltime_is_null_time(t) || !QDate(t.year, t.month, t.day).isValid()) continue;
            exTimes.push_back(localOf(timeOf(c, p)));
        }
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype v = icalproperty_get_rdate(p);
            // An RDATE may hold a period; then its start is the occurrence.
            icaltimetype t = icaltime_is_null_time(v.time) ? v.period.start : v.time;
            if (icaltime_is_null_time(t) || !QDate(t.year, t.month, t.day).isValid()) continue;
            // The zone is set here by hand because timeOf() reads a plain date-time and not the
            // two-part value of an RDATE.
            if (!t.is_date && !icaltime_is_utc(t)) t.zone = zoneOf(c, p);
            rTimes.push_back(localOf(t));
        }
        // For a series the days that changed occurrences replace count as excluded days. expand()
        // is given them separately, because it compares excluded times exactly.
        std::vector<int> exdates = replaced, rdates;
        for (double t : exTimes) exdates.push_back(wholeDay(t));
        for (double t : rTimes) rdates.push_back(wholeDay(t));

        if (rrules == 1) {
            const icalrecurrencetype r = icalproperty_get_rrule(rruleProp);
            // A yearly repetition of the start day alone, without an end, a count or any of the
            // day and month parts tested here.
            const bool plainYearly =
                r.freq == ICAL_YEARLY_RECURRENCE && std::max<int>(r.interval, 1) == 1 && r.count == 0 &&
                icaltime_is_null_time(r.until) && r.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX &&
                r.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX && r.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX;
            // A stored kind decides on its own. In files without one, an all-day event with a
            // plain yearly rule counts as yearly only if no exceptions would be lost.
            if ((kindOk && xKind == kJaehrlich) ||
                (!kindOk && plainYearly && allDay && exdates.empty() && rdates.empty())) {
                TTermin t = base;
                t.Typ = kJaehrlich;
                bool yearOk = false;
                const int year = xValue(c, kXYear).toInt(&yearOk);
                const QDate d(yearOk ? year : dtstart.year, dtstart.month, dtstart.day);
                // A 29 February combined with a stored year that is no leap year does not exist;
                // then the date from DTSTART is used.
                t.DatumZeit = toDouble(d.isValid() ? d : QDate(dtstart.year, dtstart.month, dtstart.day));
                out_.push_back(std::move(t));
                return;
            }
            if (const auto rule = ruleOf(r, start)) {
                TTermin t = base;
                t.Typ = kSerie;
                t.DatumZeit = start;
                t.STconfi = rule->first;
                t.STconfiNumber = rule->second;
                if (!icaltime_is_null_time(r.until)) {
                    icaltimetype until = r.until;
                    // An end without a zone of its own is read in the zone of DTSTART.
                    if (!until.is_date && !icaltime_is_utc(until)) until.zone = dtstart.zone;
                    t.checkable = true;
                    t.DatumZeitEnde = wholeDay(localOf(until));
                } else if (r.count > 0) {
                    // A series stores an end day and no count, so the occurrences are stepped
                    // through and the day of the last one becomes the end. With a weekly rule and
                    // COUNT=3 that is 14 days after the start.
                    t.checkable = true;
                    t.DatumZeitEnde = wholeDay(start);
                    icalrecur_iterator* it = icalrecur_iterator_new(r, dtstart);
                    for (int i = 0; it && i < std::min(r.count, kMaxCount); ++i) {
                        const icaltimetype next = icalrecur_iterator_next(it);
                        if (icaltime_is_null_time(next)) break;
                        icaltimetype zoned = next;
                        // The zone has to be set before the conversion, because the local day can
                        // differ from the day in the event's zone.
                        zoned.zone = dtstart.zone;
                        t.DatumZeitEnde = wholeDay(localOf(zoned));
                    }
                    if (it) icalrecur_iterator_free(it);
                }
                QString tokens;
                // Sorted for the binary search below, which needs ordered input, and for tokens in
                // date order.
                std::sort(rdates.begin(), rdates.end());
                std::sort(exdates.begin(), exdates.end());
                // A day that is both excluded and added gets only its "+" token, the same
                // precedence as in parseExceptions().
                for (int d : exdates)
                    if (!std::binary_search(rdates.begin(), rdates.end(), d)) tokens += u'-' + dotDateText(d);
                for (int d : rdates) tokens += u'+' + dotDateText(d);
                t.STException = tokens;
                out_.push_back(std::move(t));
                return;
            }
        }
        // Reached with several rules, with one that has no series code, or with RDATEs alone.
        if (rrules > 0 || !rdates.empty()) {
            expand(c, base, dtstart, exTimes, rTimes, replaced);
            return;
        }

        TTermin t = base;
        // Without a stored kind the dates decide: an all-day event over more than one day is
        // kMehrtaegig, everything else kNormal.
        const int kind =
            kindOk ? xKind : (allDay && lastDay > wholeDay(start) ? int(kMehrtaegig) : int(kNormal));
        switch (kind) {
        case kMehrtaegig:
        case kTagesfarbe:
        case kFeiertag: {
            t.Typ = static_cast<std::uint8_t>(kind);
            t.DatumZeit = wholeDay(start);
            if (kind != kFeiertag) t.DatumZeitEnde = lastDay;
            if (kind != kFeiertag) {
                // The X- property holds the exact colour and COLOR only the nearest name, so the
                // name is used only when the exact value is missing or unreadable.
                std::optional<int> colour = parseColour(xValue(c, kXColor));
                if (!colour)
                    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_COLOR_PROPERTY))
                        colour = parseColour(fromUtf8(icalproperty_get_color(p)));
                t.TFcolor = colour.value_or(0);
            }
            break;
        }
        // Also takes stored kinds that have no case above.
        default:
            t.Typ = kNormal;
            t.DatumZeit = start;
            // An empty value means that the property is not there, and the appointment stays
            // without a check mark.
            if (const QString done = xValue(c, kXDone); !done.isEmpty()) {
                t.checkable = true;
                t.checked = done.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
            }
            break;
        }
        out_.push_back(std::move(t));
    }

    // A recurrence without a series form: its occurrences over the horizon as single appointments.
    // libical's iterator gives the RRULE's times in DTSTART's zone; RDATE and EXDATE are applied here, each
    // in its own zone.
    void expand(icalcomponent* c, const TTermin& base, const icaltimetype& dtstart,
                const std::vector<double>& exTimes, const std::vector<double>& rTimes,
                const std::vector<int>& replaced) {
        // One day is added to the upper limit because the comparison excludes it; the last day of
        // the horizon is thus covered in full.
        const double from = toDouble(horizonFrom_), to = toDouble(horizonTo_) + 1;
        auto excluded = [&](double local) {
            // A changed occurrence replaces a whole day, whatever the time.
            if (std::find(replaced.begin(), replaced.end(), wholeDay(local)) != replaced.end()) return true;
            for (double ex : exTimes)
                if (std::abs(ex - local) < 0.5 / 86400 ||
                    (dtstart.is_date && !isTimed(ex) && wholeDay(ex) == wholeDay(local)))
                    return true;
            return false;
        };
        // The set sorts the starts and drops a date that both a rule and an RDATE give.
        std::set<double> starts;
        auto take = [&](double local) {
            // Every occurrence passes this one filter, whether it comes from DTSTART, a rule or an
            // RDATE.
            if (local >= from && local < to && !excluded(local)) starts.insert(local);
        };
        auto localOfOccurrence = [&](icaltimetype t) {
            t.zone = dtstart.zone;
            return t.is_date ? toDouble(QDate(t.year, t.month, t.day)) : localOf(t);
        };
        // DTSTART is an occurrence even if the rule does not produce it.
        take(localOfOccurrence(dtstart));
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
            // A rule that began long ago starts at the horizon (a day early, for the zones), so the cap
            // on iterations does not end it before then. A COUNT must be counted from the start.
            if (it && rule.count == 0) {
                const QDate early = horizonFrom_.addDays(-1);
                icaltimetype at = dtstart;
                at.year = early.year();
                at.month = early.month();
                at.day = early.day();
                at.hour = at.minute = at.second = 0;
                // The start is only ever moved forward; a rule that begins within the horizon
                // keeps its own DTSTART.
                if (icaltime_compare(at, dtstart) > 0) icalrecur_iterator_set_start(it, at);
            }
            // Three limits end the loop besides a finished rule: the number of steps, the number
            // of starts found and the end of the horizon. The steps matter for rules whose
            // occurrences are all filtered out.
            for (int n = 0; it && n < kMaxIterations && starts.size() < std::size_t(kMaxExpanded); ++n) {
                const icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next)) break;
                const double local = localOfOccurrence(next);
                // The iterator runs forward in time, so nothing after this point can fall within
                // the horizon.
                if (local >= to) break;
                take(local);
            }
            if (it) icalrecur_iterator_free(it);
        }
        for (double t : rTimes) take(t);
        const QString text = QStringLiteral("„%1“").arg(firstLine(base.Text));
        if (starts.empty()) {
            // The 1 added to the upper limit is taken off again, so the note names the last day
            // that was searched.
            note(QStringLiteral("Der Termin %1 wiederholt sich nach einer Regel ohne Serienform und hat vom "
                                "%2 bis %3 keinen Termin; er wurde nicht übernommen.")
                     .arg(text, dateKey(from), dateKey(to - 1)));
            return;
        }
        note(QStringLiteral("Der Termin %1 wiederholt sich nach einer Regel ohne Serienform: übernommen als "
                            "%2 einzelne Termine vom %3 bis %4.")
                 .arg(text)
                 .arg(starts.size())
                 .arg(dateKey(*starts.begin()), dateKey(*starts.rbegin())));
        // The first appointment keeps the identifier of the event; each later one gets its own
        // from the UID and its start time, since entries with the same identifier could not be
        // told apart.
        bool first = true;
        for (double start : starts) {
            TTermin t = base;
            t.Typ = kNormal;
            t.DatumZeit = start;
            // One identifier per occurrence, the same at every reading.
            if (!first)
                t.TUID =
                    identifierOf(fromUtf8(icalcomponent_get_uid(c)) + u'/' + QString::number(start, 'f', 6));
            first = false;
            out_.push_back(std::move(t));
        }
    }

private:
    const IcsOptions& opt_;
    const Clock& clock_;
    QStringList* notes_;
    // Names of the zones already reported, for the lifetime of this reader.
    QSet<QString> unknownZones_;
    QDate horizonFrom_, horizonTo_;
    // Filled by run(), event() and expand() in the order of the file.
    std::vector<TTermin> out_;
};

} // namespace

Result<QByteArray> icsBytes(const std::vector<TTermin>& entries, const IcsOptions& opt, QStringList* notes,
                            int* written) {
    Writer w(opt, notes);
    auto bytes = w.run(entries);
    // Set before the result is returned, so the caller gets a count of 0 when the run fails
    // because nothing could be exported.
    if (written) *written = w.written();
    return bytes;
}

Status writeIcs(const std::vector<TTermin>& entries, const QString& path, const IcsOptions& opt,
                QStringList* notes, const WriteOptions& wopt, int* written) {
    auto bytes = icsBytes(entries, opt, notes, written);
    // Without any text the function stops before the write, so a file already at that path is left
    // as it is.
    if (!bytes) return Error{bytes.error()};
    return writeFileAtomic(path, *bytes, wopt);
}

Result<std::vector<TTermin>> parseIcs(const QByteArray& bytes, const IcsOptions& opt, const Clock& clock,
                                      QStringList* notes) {
    // Checked here as well, because the bytes need not come from readExchangeFile().
    if (bytes.size() > kExchangeMaxBytes)
        return Error{QStringLiteral("Sie ist größer als die erlaubten %1 MB.").arg(kExchangeMaxBytes >> 20)};
    // Must come before the parser, which repairs or skips much of what is refused here.
    if (auto damage = checkStructure(bytes)) return Error{*damage};
    useLocationTzids();
    // The mark is cut off because the parser expects the text to begin with BEGIN.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    CompPtr root(icalparser_parse_string(text.constData()));
    if (!root) return Error{QStringLiteral("Sie ist keine lesbare iCalendar-Datei.")};
    // The finished entries hold their own copies of all texts, so the tree may be freed when root
    // goes out of scope.
    return Reader(opt, clock, notes).run(root.get());
}

Result<std::vector<TTermin>> readIcs(const QString& path, const IcsOptions& opt, const Clock& clock,
                                     QStringList* notes) {
    // A file that does not exist counts as an empty calendar and not as an error.
    if (!QFile::exists(path)) return std::vector<TTermin>{};
    auto bytes = readExchangeFile(path);
    // This message already names the file and is passed on as it is. Those from parseIcs() give
    // only the reason, so the name is put around them below.
    if (!bytes) return Error{bytes.error()};
    auto entries = parseIcs(*bytes, opt, clock, notes);
    if (!entries) return damagedFileError(path, entries.error());
    return entries;
}

Result<std::vector<TTermin>> readIcs(const QString& path) {
    // For callers without options of their own: the horizon lies around today, and no notes are
    // collected.
    return readIcs(path, IcsOptions::around(systemClock().today()));
}

} // namespace zf
