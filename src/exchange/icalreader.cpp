// Reading iCalendar files.
#include "exchange/icalendar.h"

#include "exchange/exchangefile.h"
#include "exchange/icalshared.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

namespace zf {

namespace {

using namespace ical;

// A file's recurrence read as single appointments gives at most this many.
constexpr int kMaxExpanded = 2000;
// A COUNT is followed this far at most.
constexpr int kMaxCount = 100000;
// Steps of libical's iterator for one recurrence read as single appointments.
constexpr int kMaxIterations = 200000;

// Every BEGIN has its END, the outermost is a VCALENDAR and the nesting stays within the cap; unfolded lines
// only, so a folded line never counts.
std::optional<QString> checkStructure(const QByteArray& bytes) {
    int depth = 0, calendars = 0;
    std::vector<QByteArray> open;
    qsizetype pos = 0;
    int lineNo = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0) end = bytes.size();
        QByteArray line = bytes.mid(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.endsWith('\r')) line.chop(1);
        if (lineNo == 1 && line.startsWith("\xEF\xBB\xBF")) line = line.mid(3);
        if (line.isEmpty() || line.startsWith(' ') || line.startsWith('\t')) continue;
        const QByteArray upper = line.toUpper();
        if (upper.startsWith("BEGIN:")) {
            const QByteArray name = upper.mid(6).trimmed();
            if (depth == 0) {
                if (name != "VCALENDAR")
                    return QStringLiteral("Sie beginnt nicht mit BEGIN:VCALENDAR (Zeile %1).").arg(lineNo);
                ++calendars;
            }
            if (++depth > kIcsMaxDepth)
                return QStringLiteral("Sie ist tiefer als %1 Ebenen verschachtelt.").arg(kIcsMaxDepth);
            open.push_back(name);
        } else if (upper.startsWith("END:")) {
            if (open.empty() || open.back() != upper.mid(4).trimmed())
                return QStringLiteral("Zeile %1 schließt einen Abschnitt, der nicht geöffnet ist.")
                    .arg(lineNo);
            open.pop_back();
            --depth;
        } else if (depth == 0) {
            return QStringLiteral("Zeile %1 steht außerhalb eines Kalenders.").arg(lineNo);
        }
    }
    if (calendars == 0) return QStringLiteral("Sie enthält keinen Kalender (BEGIN:VCALENDAR).");
    if (depth != 0)
        return QStringLiteral("Sie ist abgeschnitten: END:%1 fehlt.").arg(QString::fromLatin1(open.back()));
    return std::nullopt;
}

// An identifier of at most 8 characters: the UID itself when short enough, else one derived from it.
QString identifierOf(const QString& uid) {
    if (uid.size() <= 8) return uid;
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const QByteArray h = QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256);
    QString id;
    for (int i = 0; i < 8; ++i) id += QChar(kAlphabet[static_cast<unsigned char>(h[i]) % 62]);
    return id;
}

struct ParsedEvent {
    TTermin t;
    QString uid;
};

class Reader {
public:
    Reader(const IcsOptions& opt, const Clock& clock, QStringList* notes)
        : opt_(opt), clock_(clock), notes_(notes) {
        useLocationTzids();
        const IcsOptions around = IcsOptions::around(clock.today());
        horizonFrom_ = opt.horizonFrom.isValid() ? opt.horizonFrom : around.horizonFrom;
        horizonTo_ = opt.horizonTo.isValid() ? opt.horizonTo : around.horizonTo;
    }

    Result<std::vector<TTermin>> run(icalcomponent* root) {
        // A file may hold several calendars.
        std::vector<icalcomponent*> calendars;
        if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) calendars.push_back(root);
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
        // Changed single occurrences (RECURRENCE-ID) are taken as appointments of their own; their series
        // leaves out the day they replace.
        std::vector<icalcomponent*> items;
        QHash<QString, std::vector<int>> replacedDays;
        for (icalcomponent* cal : calendars)
            for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c;
                 c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT)) {
                const icalcomponent_kind kind = icalcomponent_isa(c);
                if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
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
            const bool isOverride = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            event(c,
                  isOverride ? std::vector<int>{} : replacedDays.value(fromUtf8(icalcomponent_get_uid(c))));
        }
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
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
            const QString why = fromUtf8(icalproperty_get_xlicerror(p));
            if (why.contains(placing))
                return QStringLiteral("Ein Eintrag enthält einen ungültigen Wert: %1").arg(why);
        }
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
        for (icalcomponent* k = c; k && !zone; k = icalcomponent_get_parent(k))
            zone = icalcomponent_get_timezone(k, id);
        if (!zone) zone = icaltimezone_get_builtin_timezone_from_tzid(id);
        if (!zone) zone = icaltimezone_get_builtin_timezone(id);
        if (!zone) {
            const QString name = fromUtf8(id);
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
        if (!t.zone) return toDouble(QDate(t.year, t.month, t.day), t.hour, t.minute, t.second);
        const time_t secs = icaltime_as_timet_with_zone(t, t.zone);
        return toDouble(
            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secs), QTimeZone::systemTimeZone()));
    }

    double utcDoubleOf(const icaltimetype& t) {
        if (!t.zone || t.is_date) return localOf(t);
        const time_t secs = icaltime_as_timet_with_zone(t, t.zone);
        return toDouble(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(secs), Qt::UTC));
    }

    std::optional<double> propertyTime(icalcomponent* c, icalproperty_kind kind) {
        icalproperty* p = icalcomponent_get_first_property(c, kind);
        if (!p) return std::nullopt;
        const icaltimetype t = timeOf(c, p);
        if (icaltime_is_null_time(t)) return std::nullopt;
        return localOf(t);
    }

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
        t.Timestamp = clock_.nowUtcDouble();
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
        if (description.isEmpty()) t.Text = summary;
        else if (description.startsWith(summary) && !summary.isEmpty()) t.Text = description;
        else if (summary.isEmpty()) t.Text = description;
        else t.Text = summary + u'\n' + description;

        bool ok = false;
        const int k = xValue(c, kXCategory).toInt(&ok);
        if (ok) {
            t.k = k;
        } else {
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p && !t.k;
                 p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY))
                for (const QString& name : fromUtf8(icalproperty_get_categories(p)).split(u','))
                    for (std::size_t i = 0; i < opt_.categories.size() && !t.k; ++i)
                        if (opt_.categories[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                            t.k = static_cast<int>(i) + 1;
        }
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_URL_PROPERTY)) {
            t.Links = fromUtf8(icalproperty_get_url(p));
        } else if (icalproperty* a = icalcomponent_get_first_property(c, ICAL_ATTACH_PROPERTY)) {
            icalattach* att = icalproperty_get_attach(a);
            if (att && icalattach_get_is_url(att)) {
                const QUrl url = QUrl::fromEncoded(QByteArray(icalattach_get_url(att)));
                t.Links = url.isLocalFile() ? url.toLocalFile() : url.toString();
            }
        }
        return t;
    }

    TTermin task(icalcomponent* c) {
        TTermin t = common(c);
        t.Typ = kAufgabe;
        if (auto due = propertyTime(c, ICAL_DUE_PROPERTY)) {
            t.checkable = true;
            t.DatumZeit = wholeDay(*due);
        } else if (auto start = propertyTime(c, ICAL_DTSTART_PROPERTY)) {
            t.DatumZeit = wholeDay(*start);
        } else {
            t.DatumZeit = toDouble(clock_.today());
        }
        t.checked = icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED ||
                    icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) != nullptr;
        t.Liste = xValue(c, kXList);
        return t;
    }

    // The series rule of an RRULE on a start day, as code and number; nullopt when no rule has its form.
    static std::optional<std::pair<int, int>> ruleOf(const icalrecurrencetype& r, double start) {
        auto count = [](const short* a, int size) {
            int n = 0;
            while (n < size && a[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
            return n;
        };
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
            const int wd = icalrecurrencetype_day_day_of_week(r.by_day[i]); // 1 Sunday ... 7 Saturday
            return std::pair{wd == 1 ? 7 : wd - 1, icalrecurrencetype_day_position(r.by_day[i])};
        };
        std::set<int> plainDays;
        bool positioned = false;
        for (int i = 0; i < nDays; ++i) {
            const auto [wd, pos] = dayAt(i);
            if (pos != 0) positioned = true;
            plainDays.insert(wd);
        }
        const std::set<int> workdays{1, 2, 3, 4, 5}, weekend{6, 7};
        // Every given weekday, every week.
        auto weekdayRule = [&]() -> std::optional<std::pair<int, int>> {
            if (positioned || interval != 1) return std::nullopt;
            if (plainDays == workdays) return std::pair{3007, 0};
            if (plainDays == weekend) return std::pair{3008, 0};
            if (plainDays.size() == 1) return std::pair{3000 + *plainDays.begin() - 1, 0};
            return std::nullopt;
        };
        switch (r.freq) {
        case ICAL_DAILY_RECURRENCE:
            if (nMonths || nMonthDays) return std::nullopt;
            if (nDays == 0) return std::pair{0, interval};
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
                if (interval != 1 || month != ymd.month) return std::nullopt;
                return std::pair{1000 + month, ymd.day};
            }
            if (interval != 1) return std::nullopt;
            if (nMonthDays == 1 && nDays == 0) {
                const int n = r.by_month_day[0];
                return std::pair{(n > 0 ? 1000 : 2000) + month, std::abs(n)};
            }
            if (nDays == 1 && nMonthDays == 0) {
                const auto [wd, pos] = dayAt(0);
                if (pos == 0) return yearly ? std::nullopt : weekdayRule();
                return std::pair{(pos > 0 ? 1000 : 2000) + wd * 100 + month, std::abs(pos)};
            }
            return std::nullopt;
        }
        default: return std::nullopt;
        }
    }

    void event(icalcomponent* c, const std::vector<int>& replaced) {
        const TTermin base = common(c);
        icalproperty* startProp = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
        const icaltimetype dtstart = timeOf(c, startProp);
        const bool allDay = dtstart.is_date;
        const double start =
            allDay ? toDouble(QDate(dtstart.year, dtstart.month, dtstart.day)) : localOf(dtstart);
        // The last day: DTEND is exclusive for dates.
        int lastDay = wholeDay(start);
        if (auto end = propertyTime(c, ICAL_DTEND_PROPERTY)) {
            lastDay = std::max(lastDay, allDay ? wholeDay(*end) - 1 : wholeDay(*end));
        } else if (icalproperty* d = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype dur = icalproperty_get_duration(d);
            const int days = static_cast<int>(icaldurationtype_as_int(dur) / 86400);
            if (allDay) lastDay = std::max(lastDay, wholeDay(start) + days - 1);
        }
        bool kindOk = false;
        const int xKind = xValue(c, kXKind).toInt(&kindOk);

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
            icaltimetype t = icaltime_is_null_time(v.time) ? v.period.start : v.time;
            if (icaltime_is_null_time(t) || !QDate(t.year, t.month, t.day).isValid()) continue;
            if (!t.is_date && !icaltime_is_utc(t)) t.zone = zoneOf(c, p);
            rTimes.push_back(localOf(t));
        }
        std::vector<int> exdates = replaced, rdates;
        for (double t : exTimes) exdates.push_back(wholeDay(t));
        for (double t : rTimes) rdates.push_back(wholeDay(t));

        if (rrules == 1) {
            const icalrecurrencetype r = icalproperty_get_rrule(rruleProp);
            const bool plainYearly =
                r.freq == ICAL_YEARLY_RECURRENCE && std::max<int>(r.interval, 1) == 1 && r.count == 0 &&
                icaltime_is_null_time(r.until) && r.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX &&
                r.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX && r.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX;
            if ((kindOk && xKind == kJaehrlich) ||
                (!kindOk && plainYearly && allDay && exdates.empty() && rdates.empty())) {
                TTermin t = base;
                t.Typ = kJaehrlich;
                bool yearOk = false;
                const int year = xValue(c, kXYear).toInt(&yearOk);
                const QDate d(yearOk ? year : dtstart.year, dtstart.month, dtstart.day);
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
                    if (!until.is_date && !icaltime_is_utc(until)) until.zone = dtstart.zone;
                    t.checkable = true;
                    t.DatumZeitEnde = wholeDay(localOf(until));
                } else if (r.count > 0) {
                    t.checkable = true;
                    t.DatumZeitEnde = wholeDay(start);
                    icalrecur_iterator* it = icalrecur_iterator_new(r, dtstart);
                    for (int i = 0; it && i < std::min(r.count, kMaxCount); ++i) {
                        const icaltimetype next = icalrecur_iterator_next(it);
                        if (icaltime_is_null_time(next)) break;
                        icaltimetype zoned = next;
                        zoned.zone = dtstart.zone;
                        t.DatumZeitEnde = wholeDay(localOf(zoned));
                    }
                    if (it) icalrecur_iterator_free(it);
                }
                QString tokens;
                std::sort(rdates.begin(), rdates.end());
                std::sort(exdates.begin(), exdates.end());
                for (int d : exdates)
                    if (!std::binary_search(rdates.begin(), rdates.end(), d)) tokens += u'-' + dotDateText(d);
                for (int d : rdates) tokens += u'+' + dotDateText(d);
                t.STException = tokens;
                out_.push_back(std::move(t));
                return;
            }
        }
        if (rrules > 0 || !rdates.empty()) {
            expand(c, base, dtstart, exTimes, rTimes, replaced);
            return;
        }

        TTermin t = base;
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
                std::optional<int> colour = parseColour(xValue(c, kXColor));
                if (!colour)
                    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_COLOR_PROPERTY))
                        colour = parseColour(fromUtf8(icalproperty_get_color(p)));
                t.TFcolor = colour.value_or(0);
            }
            break;
        }
        default:
            t.Typ = kNormal;
            t.DatumZeit = start;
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
        const double from = toDouble(horizonFrom_), to = toDouble(horizonTo_) + 1;
        auto excluded = [&](double local) {
            if (std::find(replaced.begin(), replaced.end(), wholeDay(local)) != replaced.end()) return true;
            for (double ex : exTimes)
                if (std::abs(ex - local) < 0.5 / 86400 ||
                    (dtstart.is_date && !isTimed(ex) && wholeDay(ex) == wholeDay(local)))
                    return true;
            return false;
        };
        std::set<double> starts;
        auto take = [&](double local) {
            if (local >= from && local < to && !excluded(local)) starts.insert(local);
        };
        auto localOfOccurrence = [&](icaltimetype t) {
            t.zone = dtstart.zone;
            return t.is_date ? toDouble(QDate(t.year, t.month, t.day)) : localOf(t);
        };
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
                if (icaltime_compare(at, dtstart) > 0) icalrecur_iterator_set_start(it, at);
            }
            for (int n = 0; it && n < kMaxIterations && starts.size() < std::size_t(kMaxExpanded); ++n) {
                const icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next)) break;
                const double local = localOfOccurrence(next);
                if (local >= to) break;
                take(local);
            }
            if (it) icalrecur_iterator_free(it);
        }
        for (double t : rTimes) take(t);
        const QString text = QStringLiteral("„%1“").arg(firstLine(base.Text));
        if (starts.empty()) {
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
    QSet<QString> unknownZones_;
    QDate horizonFrom_, horizonTo_;
    std::vector<TTermin> out_;
};

} // namespace

Result<std::vector<TTermin>> parseIcs(const QByteArray& bytes, const IcsOptions& opt, const Clock& clock,
                                      QStringList* notes) {
    if (bytes.size() > kExchangeMaxBytes)
        return Error{QStringLiteral("Sie ist größer als die erlaubten %1 MB.").arg(kExchangeMaxBytes >> 20)};
    if (auto damage = checkStructure(bytes)) return Error{*damage};
    useLocationTzids();
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    CompPtr root(icalparser_parse_string(text.constData()));
    if (!root) return Error{QStringLiteral("Sie ist keine lesbare iCalendar-Datei.")};
    return Reader(opt, clock, notes).run(root.get());
}

Result<std::vector<TTermin>> readIcs(const QString& path, const IcsOptions& opt, const Clock& clock,
                                     QStringList* notes) {
    if (!QFile::exists(path)) return std::vector<TTermin>{};
    auto bytes = readExchangeFile(path);
    if (!bytes) return Error{bytes.error()};
    auto entries = parseIcs(*bytes, opt, clock, notes);
    if (!entries) return damagedFileError(path, entries.error());
    return entries;
}

Result<std::vector<TTermin>> readIcs(const QString& path) {
    return readIcs(path, IcsOptions::around(systemClock().today()));
}

} // namespace zf
