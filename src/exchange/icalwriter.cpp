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
    useLocationTzids();
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty()) return nullptr;
    if (id == "UTC" || id == "Etc/UTC" || id == "Etc/GMT" || id == "GMT" || id == "Universal" || id == "Zulu")
        return icaltimezone_get_utc_timezone();
    return icaltimezone_get_builtin_timezone(id.constData());
}

icaltimetype dateValue(int day) {
    const Ymd d = decodeDate(day);
    icaltimetype t = icaltime_null_date();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.is_date = 1;
    return t;
}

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

// The TZID of a built-in zone: its location, as other programs name zones, rather than libical's prefixed
// name.
QByteArray tzidOf(const icaltimezone* zone) {
    return QByteArray(icaltimezone_get_location(const_cast<icaltimezone*>(zone)));
}

// Content lines as RFC 5545 §3.1 has them, written straight into the text: CRLF after each, folded with a
// space after 75 octets, never inside a UTF-8 character. Building libical components and turning them into
// text at the end cost more than all else of an export.
class Lines {
public:
    explicit Lines(qsizetype reserve) { out_.reserve(reserve); }
    QByteArray take() { return std::move(out_); }
    qsizetype size() const { return out_.size(); }
    void truncate(qsizetype size) { out_.truncate(size); }
    void appendRaw(const QByteArray& text) { out_ += text; }

    // A line is opened with its name, takes parameters and then its value, and is closed by end().
    Lines& open(const char* name) {
        mark_ = out_.size();
        out_ += name;
        return *this;
    }
    Lines& param(const char* name, const QByteArray& value) {
        out_ += ';';
        out_ += name;
        out_ += '=';
        // A parameter value with a separator in it is quoted (RFC 5545 §3.2).
        const bool quote = value.contains(':') || value.contains(';') || value.contains(',');
        if (quote) out_ += '"';
        out_ += value;
        if (quote) out_ += '"';
        return *this;
    }
    Lines& colon() {
        out_ += ':';
        return *this;
    }
    Lines& raw(const char* text) {
        out_ += text;
        return *this;
    }
    Lines& raw(const QByteArray& text) {
        out_ += text;
        return *this;
    }
    Lines& number(int n) {
        out_ += QByteArray::number(n);
        return *this;
    }
    // A TEXT value (RFC 5545 §3.3.11): backslash, semicolon and comma escaped, a line break as \n; other
    // control characters have no place in a content line and are left out.
    Lines& text(QStringView s) {
        const char16_t* p = s.utf16();
        const char16_t* const e = p + s.size();
        while (p < e) {
            char32_t c = *p++;
            if (c < 0x80) {
                switch (c) {
                case u'\\': out_ += "\\\\"; break;
                case u';': out_ += "\\;"; break;
                case u',': out_ += "\\,"; break;
                case u'\n': out_ += "\\n"; break;
                case u'\t': out_ += '\t'; break;
                default:
                    if (c >= 0x20 && c != 0x7F) out_ += char(c);
                    break;
                }
                continue;
            }
            if (QChar::isHighSurrogate(c) && p < e && QChar::isLowSurrogate(*p)) {
                c = QChar::surrogateToUcs4(char16_t(c), *p++);
            } else if (QChar::isSurrogate(c)) {
                c = 0xFFFD; // a lone surrogate has no UTF-8 form
            }
            utf8(c);
        }
        return *this;
    }
    // DATE, DATE-TIME in UTC ("Z"), in a zone (TZID) or floating.
    Lines& time(const icaltimetype& t) {
        digits(t.year, 4);
        digits(t.month, 2);
        digits(t.day, 2);
        if (t.is_date) return *this;
        out_ += 'T';
        digits(t.hour, 2);
        digits(t.minute, 2);
        digits(t.second, 2);
        if (t.zone == icaltimezone_get_utc_timezone()) out_ += 'Z';
        return *this;
    }

    void end() {
        if (out_.size() - mark_ > kMaxOctets) fold();
        out_ += "\r\n";
    }

    // A property whose value is a TEXT.
    void textLine(const char* name, QStringView value) { open(name).colon().text(value).end(); }
    // A property whose value is written as it is.
    void rawLine(const char* name, const char* value) { open(name).colon().raw(value).end(); }

private:
    static constexpr qsizetype kMaxOctets = 75;

    void digits(int n, int width) {
        char buf[8];
        for (int i = width - 1; i >= 0; --i) {
            buf[i] = char('0' + n % 10);
            n /= 10;
        }
        out_.append(buf, width);
    }
    void utf8(char32_t c) {
        if (c < 0x800) {
            out_ += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            out_ += char(0xE0 | (c >> 12));
            out_ += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            out_ += char(0xF0 | (c >> 18));
            out_ += char(0x80 | ((c >> 12) & 0x3F));
            out_ += char(0x80 | ((c >> 6) & 0x3F));
        }
        out_ += char(0x80 | (c & 0x3F));
    }
    // The open line, longer than 75 octets, as folded lines: the first of 75 octets, each further one a space
    // and at most 74; a cut falls before the first octet of a character.
    void fold() {
        scratch_ = out_.sliced(mark_);
        out_.truncate(mark_);
        const qsizetype n = scratch_.size();
        qsizetype pos = 0;
        while (true) {
            const qsizetype room = pos == 0 ? kMaxOctets : kMaxOctets - 1;
            qsizetype cut = pos + room;
            if (cut >= n) break;
            while (cut > pos + 1 && (static_cast<unsigned char>(scratch_[cut]) & 0xC0) == 0x80) --cut;
            if (pos > 0) out_ += ' ';
            out_.append(scratch_.constData() + pos, cut - pos);
            out_ += "\r\n";
            pos = cut;
        }
        if (pos > 0) out_ += ' ';
        out_.append(scratch_.constData() + pos, n - pos);
    }

    QByteArray out_, scratch_;
    qsizetype mark_ = 0;
};

QString rgbText(int colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour & 0xFF, 2, 16, QChar(u'0'))
        .arg((colour >> 8) & 0xFF, 2, 16, QChar(u'0'))
        .arg((colour >> 16) & 0xFF, 2, 16, QChar(u'0'))
        .toUpper();
}

// The exception tokens: the dates "+" adds and those "-" removes ("+" wins, as in the occurrence test).
struct Exceptions {
    std::set<int> added, removed;
};
Exceptions parseExceptions(const QString& text) {
    static const QRegularExpression re(QStringLiteral("([+-])(\\d{4})\\.(\\d{2})\\.(\\d{2})"));
    Exceptions e;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QDate d(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (!d.isValid()) continue;
        (m.captured(1) == u'+' ? e.added : e.removed).insert(wholeDay(toDouble(d)));
    }
    for (int d : e.added) e.removed.erase(d);
    return e;
}

// An RRULE in the order libical and most programs write its parts: FREQ, UNTIL, INTERVAL, then BYDAY,
// BYMONTHDAY and BYMONTH.
struct Rrule {
    const char* freq;
    int interval = 1;
    QByteArray by; // ";BYDAY=..." and the like
};

// The RRULE of a series rule, without its end; nullopt when iCalendar has no form for it.
std::optional<Rrule> rruleOf(std::int32_t code, std::int32_t n) {
    const int f = code / 1000, l = code % 1000;
    if (code < 0) return std::nullopt;
    switch (f) {
    case 0: {
        if (n < 1 || n > 32767) return std::nullopt;
        const char* freq = l == 0 ? "DAILY" : l == 1 ? "WEEKLY" : l == 2 ? "MONTHLY" : nullptr;
        if (!freq) return std::nullopt;
        return Rrule{freq, n, {}};
    }
    case 1:
    case 2: {
        const int w = l / 100, m = l % 100;
        if (w > 7 || m > 12) return std::nullopt;
        const int sign = f == 1 ? 1 : -1;
        QByteArray by;
        if (w == 0) {
            if (n < 1 || n > 31) return std::nullopt;
            by = ";BYMONTHDAY=" + QByteArray::number(sign * n);
        } else {
            if (n < 1 || n > 5) return std::nullopt;
            by = ";BYDAY=" + QByteArray::number(sign * n) + kDayNames[w];
        }
        if (m == 0) return Rrule{"MONTHLY", 1, by};
        return Rrule{"YEARLY", 1, by + ";BYMONTH=" + QByteArray::number(m)};
    }
    case 3:
        if (l <= 6) return Rrule{"WEEKLY", 1, QByteArray(";BYDAY=") + kDayNames[l + 1]};
        if (l == 7) return Rrule{"WEEKLY", 1, ";BYDAY=MO,TU,WE,TH,FR"};
        if (l == 8) return Rrule{"WEEKLY", 1, ";BYDAY=SA,SU"};
        return std::nullopt;
    default: return std::nullopt;
    }
}

class Writer {
public:
    Writer(const IcsOptions& opt, QStringList* notes) : opt_(opt), notes_(notes), zone_(systemZone()) {
        if (zone_ && zone_ != icaltimezone_get_utc_timezone()) tzid_ = tzidOf(zone_);
    }
    // The entries the last run wrote.
    int written() const { return written_; }

    Result<QByteArray> run(const std::vector<TTermin>& entries) {
        // About what an entry takes, so that the text grows seldom.
        Lines lines(qsizetype(entries.size()) * 320 + 8192);
        out_ = &lines;
        lines.rawLine("BEGIN", "VCALENDAR");
        lines.rawLine("VERSION", "2.0");
        lines.rawLine("PRODID", "-//Zeitfalter//Zeitfalter 6//DE");
        lines.rawLine("CALSCALE", "GREGORIAN");
        if (zone_ && zone_ != icaltimezone_get_utc_timezone()) {
            if (icalcomponent* vtz = icaltimezone_get_component(zone_)) {
                CompPtr copy(icalcomponent_new_clone(vtz));
                if (icalproperty* id = icalcomponent_get_first_property(copy.get(), ICAL_TZID_PROPERTY))
                    icalproperty_set_tzid(id, tzid_.constData());
                char* text = icalcomponent_as_ical_string_r(copy.get());
                lines.appendRaw(QByteArray(text));
                std::free(text);
            }
        } else if (!zone_) {
            note(QStringLiteral("Die Zeitzone des Systems ist libical unbekannt: Uhrzeiten stehen ohne "
                                "Zeitzone (als Ortszeit) in der Datei."));
        }
        written_ = 0;
        for (const TTermin& t : entries) {
            const qsizetype mark = lines.size();
            if (component(t)) ++written_;
            else lines.truncate(mark);
        }
        out_ = nullptr;
        if (written_ == 0)
            return Error{QStringLiteral("Es gibt keine Termine, die exportiert werden können.")};
        lines.rawLine("END", "VCALENDAR");
        return lines.take();
    }

private:
    void note(const QString& s) {
        if (notes_) notes_->append(s);
    }
    static QString label(const TTermin& t) { return QStringLiteral("„%1“").arg(firstLine(t.Text)); }

    // false: nothing of the entry is written (what was begun is dropped by the caller).
    bool component(const TTermin& t) {
        if (t.isDeleted()) {
            note(QStringLiteral("%1 ist gelöscht und wurde nicht exportiert.").arg(label(t)));
            return false;
        }
        if (!t.hasCalendarDates()) {
            note(QStringLiteral("%1 liegt außerhalb der Jahre 1 bis 9999 und wurde nicht exportiert.")
                     .arg(label(t)));
            return false;
        }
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
            return false;
        }
    }

    bool tooLate(const TTermin& t) {
        note(QStringLiteral(
                 "%1 liegt nach dem Jahr %2, das der iCalendar-Export nicht schreiben kann, und wurde "
                 "nicht exportiert.")
                 .arg(label(t))
                 .arg(kIcsLastYear));
        return false;
    }

    // The time of the last change; now when the entry's own one cannot be written.
    static icaltimetype stampOf(const TTermin& t) {
        const Ymd d = decodeDate(t.Timestamp);
        const TimeOfDay tod = decodeTime(t.Timestamp);
        icaltimetype v = icaltime_null_time();
        v.year = d.year;
        v.month = d.month;
        v.day = d.day;
        v.hour = tod.hour;
        v.minute = tod.minute;
        v.second = tod.second;
        v.zone = icaltimezone_get_utc_timezone();
        return writable(v) ? v : utcValue(QDateTime::currentDateTimeUtc());
    }

    // A date-time property with its zone: DATE values say so, times of the system's zone name it, UTC times
    // carry "Z", floating ones nothing.
    void timeLine(const char* name, const icaltimetype& v) {
        Lines& l = out_->open(name);
        if (v.is_date) l.raw(";VALUE=DATE");
        else if (v.zone && v.zone != icaltimezone_get_utc_timezone())
            l.param("TZID", v.zone == zone_ ? tzid_ : tzidOf(v.zone));
        l.colon().time(v).end();
    }
    void xLine(const char* name, QStringView value) { out_->textLine(name, value); }

    void begin(const char* kind, const TTermin& t) {
        out_->rawLine("BEGIN", kind);
        common(t);
    }
    bool end(const char* kind) {
        out_->rawLine("END", kind);
        return true;
    }

    void common(const TTermin& t) {
        Lines& l = *out_;
        l.textLine("UID", t.TUID);
        const icaltimetype stamp = stampOf(t);
        l.open("DTSTAMP").colon().time(stamp).end();
        l.open("LAST-MODIFIED").colon().time(stamp).end();
        QString text = t.Text;
        if (text.contains(u'\r')) {
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(u'\r', u'\n');
        }
        // A last line "Ort: " is the location, when a reader gives it back as it is: not the only line, and
        // with something after the prefix that has no spaces at its ends.
        QStringView body = text, location;
        const qsizetype lastBreak = text.lastIndexOf(u'\n');
        if (lastBreak > 0) {
            const QStringView lastLine = QStringView(text).sliced(lastBreak + 1);
            const QStringView prefix(kLocationPrefix);
            if (lastLine.startsWith(prefix) && lastLine.size() > prefix.size()) {
                const QStringView rest = lastLine.sliced(prefix.size());
                if (rest.trimmed().size() == rest.size()) {
                    location = rest;
                    body = QStringView(text).first(lastBreak);
                }
            }
        }
        const qsizetype firstBreak = body.indexOf(u'\n');
        l.textLine("SUMMARY", firstBreak < 0 ? body : body.first(firstBreak));
        if (firstBreak >= 0) l.textLine("DESCRIPTION", body);
        if (!location.isEmpty()) l.textLine("LOCATION", location);
        if (t.k != 0) {
            if (const Kategorie* cat = categoryOf(opt_.categories, t.k)) l.textLine("CATEGORIES", cat->name);
            xLine(kXCategory, QString::number(t.k));
        }
        if (!t.Links.isEmpty()) {
            const QUrl url(t.Links, QUrl::StrictMode);
            if (url.isValid() && url.scheme().size() > 1) {
                l.open("URL").colon().raw(t.Links.toUtf8()).end();
            } else {
                l.open("ATTACH").colon().raw(QUrl::fromLocalFile(t.Links).toEncoded()).end();
            }
        }
    }

    // DTSTART on the first day, DTEND after the last: days, not times.
    void days(int first, int last) {
        timeLine("DTSTART", dateValue(first));
        timeLine("DTEND", dateValue(std::max(last, first) + 1));
    }

    // A timed event lasts no time: without DURATION, other programs give it an hour of their own.
    void instant(const icaltimetype& start) {
        timeLine("DTSTART", start);
        out_->rawLine("DURATION", "PT0S");
    }

    bool appointment(const TTermin& t) {
        if (isTimed(t.DatumZeit)) {
            const icaltimetype v = localValue(t.DatumZeit, zone_);
            if (!writable(v)) return tooLate(t);
            begin("VEVENT", t);
            instant(v);
        } else {
            begin("VEVENT", t);
            days(wholeDay(t.DatumZeit), wholeDay(t.DatumZeit));
        }
        if (t.checkable) xLine(kXDone, t.checked ? u"TRUE" : u"FALSE");
        return end("VEVENT");
    }

    bool yearly(const TTermin& t) {
        begin("VEVENT", t);
        days(wholeDay(t.DatumZeit), wholeDay(t.DatumZeit));
        out_->rawLine("RRULE", "FREQ=YEARLY");
        out_->rawLine("TRANSP", "TRANSPARENT");
        xLine(kXKind, QString::number(t.Typ));
        xLine(kXYear, QString::number(decodeDate(t.DatumZeit).year));
        return end("VEVENT");
    }

    bool span(const TTermin& t) {
        begin("VEVENT", t);
        const int first = wholeDay(t.DatumZeit);
        days(first, t.Typ == kFeiertag ? first : wholeDay(t.DatumZeitEnde));
        if (t.Typ != kMehrtaegig) out_->rawLine("TRANSP", "TRANSPARENT");
        if (t.Typ != kFeiertag && t.TFcolor != 0) {
            out_->rawLine("COLOR", nearestCssName(t.TFcolor));
            xLine(kXColor, rgbText(t.TFcolor));
        }
        xLine(kXKind, QString::number(t.Typ));
        return end("VEVENT");
    }

    // One occurrence of the series on `day` as DTSTART, RDATE or EXDATE would name it.
    icaltimetype occurrence(const TTermin& s, int day) {
        if (!isTimed(s.DatumZeit)) return dateValue(day);
        return localValue(day + timeFraction(s.DatumZeit), zone_);
    }

    // DTSTART of a series and its end: the first day for a day series, no time for a timed one.
    void seriesStart(const TTermin& s, const icaltimetype& dtstart, int firstDay) {
        if (isTimed(s.DatumZeit)) {
            instant(dtstart);
        } else {
            timeLine("DTSTART", dtstart);
            timeLine("DTEND", dateValue(firstDay + 1));
        }
    }

    bool series(const TTermin& s) {
        const std::optional<Rrule> rule = rruleOf(s.STconfi, s.STconfiNumber);
        const int from = wholeDay(s.DatumZeit);
        const int to = s.checkable ? wholeDay(s.DatumZeitEnde) : from + kFirstOccurrenceScanDays;
        // The rule alone, without the exception list: DTSTART must be an occurrence of the RRULE.
        int first = -1;
        if (rule) {
            TTermin bare = s;
            bare.STException.clear();
            for (int d = from; d <= to && d <= kLastCalendarDay; ++d)
                if (occursOn(bare, d)) {
                    first = d;
                    break;
                }
        }
        if (first < 0) return expandedSeries(s, rule.has_value());

        const icaltimetype dtstart = occurrence(s, first);
        if (!writable(dtstart) || !writable(dateValue(first + 1))) return tooLate(s);
        begin("VEVENT", s);
        seriesStart(s, dtstart, first);
        Lines& l = out_->open("RRULE").colon().raw("FREQ=").raw(rule->freq);
        if (s.checkable) {
            icaltimetype until = occurrence(s, wholeDay(s.DatumZeitEnde));
            // With a zone, UNTIL is a UTC time.
            if (!until.is_date && until.zone && until.zone != icaltimezone_get_utc_timezone())
                until = icaltime_convert_to_zone(until, icaltimezone_get_utc_timezone());
            if (writable(until)) {
                l.raw(";UNTIL=").time(until);
            } else {
                note(
                    QStringLiteral("Serientermin %1 endet nach dem Jahr %2 und steht ohne Ende in der Datei.")
                        .arg(label(s))
                        .arg(kIcsLastYear));
            }
        }
        if (rule->interval > 1) l.raw(";INTERVAL=").number(rule->interval);
        l.raw(rule->by).end();
        const Exceptions ex = parseExceptions(s.STException);
        for (int d : ex.removed) {
            const icaltimetype v = occurrence(s, d);
            // A day outside the calendar's years has no iCalendar form.
            if (writable(v)) timeLine("EXDATE", v);
        }
        for (int d : ex.added) {
            const icaltimetype v = occurrence(s, d);
            if (writable(v)) timeLine("RDATE", v);
        }
        return end("VEVENT");
    }

    // A rule without an RRULE form: its dates over the horizon, DTSTART the first, RDATE the others.
    bool expandedSeries(const TTermin& s, bool hadRule) {
        std::vector<int> dates;
        const IcsOptions around = IcsOptions::around(systemClock().today());
        const int from =
            wholeDay(toDouble(opt_.horizonFrom.isValid() ? opt_.horizonFrom : around.horizonFrom));
        const int to = wholeDay(toDouble(opt_.horizonTo.isValid() ? opt_.horizonTo : around.horizonTo));
        for (int d = from; d <= to; ++d)
            if (occursOn(s, d)) dates.push_back(d);
        const QString rule = STregeltext(s);
        if (dates.empty()) {
            note(hadRule
                     ? QStringLiteral("Serientermin %1 („%2“) hat keinen Termin und wurde nicht exportiert.")
                           .arg(label(s), rule)
                     : QStringLiteral("Serientermin %1: die Regel „%2“ hat keine iCalendar-Form und keinen "
                                      "Termin vom %3 bis %4; er wurde nicht exportiert.")
                           .arg(label(s), rule, dateKey(from), dateKey(to)));
            return false;
        }
        note((hadRule
                  ? QStringLiteral("Serientermin %1: die Regel „%2“ ergibt selbst keinen Termin; exportiert "
                                   "als %3 einzelne Tage vom %4 bis %5.")
                  : QStringLiteral("Serientermin %1: die Regel „%2“ hat keine iCalendar-Form; exportiert als "
                                   "%3 einzelne Tage vom %4 bis %5."))
                 .arg(label(s), rule)
                 .arg(dates.size())
                 .arg(dateKey(from), dateKey(to)));
        begin("VEVENT", s);
        seriesStart(s, occurrence(s, dates.front()), dates.front());
        for (std::size_t i = 1; i < dates.size(); ++i) timeLine("RDATE", occurrence(s, dates[i]));
        return end("VEVENT");
    }

    bool task(const TTermin& t) {
        begin("VTODO", t);
        // DUE must lie after DTSTART: a task has only one of them.
        timeLine(t.checkable ? "DUE" : "DTSTART", dateValue(wholeDay(t.DatumZeit)));
        out_->rawLine("STATUS", t.checked ? "COMPLETED" : "NEEDS-ACTION");
        if (t.checked) out_->open("COMPLETED").colon().time(stampOf(t)).end();
        if (!t.Liste.isEmpty()) xLine(kXList, t.Liste);
        return end("VTODO");
    }

    const IcsOptions& opt_;
    QStringList* notes_;
    icaltimezone* zone_;
    QByteArray tzid_;
    Lines* out_ = nullptr;
    int written_ = 0;
};

} // namespace

Result<QByteArray> icsBytes(const std::vector<TTermin>& entries, const IcsOptions& opt, QStringList* notes,
                            int* written) {
    Writer w(opt, notes);
    auto bytes = w.run(entries);
    if (written) *written = w.written();
    return bytes;
}

Status writeIcs(const std::vector<TTermin>& entries, const QString& path, const IcsOptions& opt,
                QStringList* notes, const WriteOptions& wopt, int* written) {
    auto bytes = icsBytes(entries, opt, notes, written);
    if (!bytes) return Error{bytes.error()};
    return writeFileAtomic(path, *bytes, wopt);
}

} // namespace zf
