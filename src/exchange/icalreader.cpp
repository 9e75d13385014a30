// Reading iCalendar files.
#include "exchange/icalendar.h"

#include "exchange/exchangefile.h"
#include "exchange/icalshared.h"
#include "exchange/icaltimes.h"

#include "core/series.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <utility>

namespace zf {

namespace {

using namespace ical;

// A file's recurrence read as single appointments gives at most this many.
constexpr int kMaxExpanded = 2000;
// A COUNT is followed this far at most.
constexpr int kMaxCount = 100000;
// Steps of libical's iterator for one recurrence read as single appointments.
constexpr int kMaxIterations = 200000;
// Occurrences gathered around the horizon before they are cut to kMaxExpanded.
constexpr int kMaxRaw = 4 * kMaxExpanded;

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

// A moment named by EXDATE or RECURRENCE-ID, as local time; a date stands for its day.
struct Moment {
    double local;
    bool isDate;
};

bool isThisAndFuture(icalproperty* rid) {
    icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
    return range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
}

// "hh:mm" of a local date-time.
QString clockText(double dt) {
    const TimeOfDay t = decodeTime(dt);
    return QStringLiteral("%1:%2").arg(t.hour, 2, 10, QChar(u'0')).arg(t.minute, 2, 10, QChar(u'0'));
}

// The text with `addition` at the end of its first line, which is what lists and bars show.
QString withinFirstLine(const QString& text, const QString& addition) {
    const qsizetype nl = text.indexOf(u'\n');
    return nl < 0 ? text + addition : text.left(nl) + addition + text.mid(nl);
}

// The identifier of one occurrence at this local time, as a recurrence read as single appointments gives
// it to all but its first; a moved occurrence (RECURRENCE-ID) gets the one of the occurrence it replaces.
QString occurrenceIdentifier(const QString& uid, double local) {
    return identifierOf(uid + u'/' + QString::number(local, 'f', 6));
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

    Result<IcsContent> run(icalcomponent* root) {
        // A file may hold several calendars.
        std::vector<icalcomponent*> calendars;
        if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) calendars.push_back(root);
        for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
        // Changed single occurrences (RECURRENCE-ID) are taken as appointments of their own; their series
        // leaves out the occurrence they replace. A change from one occurrence on (RANGE=THISANDFUTURE)
        // goes to its series, which reads it as a stretch of its own.
        std::vector<icalcomponent*> items, cancels;
        QHash<QString, std::vector<Moment>> replaced;
        QHash<QString, std::vector<icalcomponent*>> futures;
        QSet<QString> series;
        for (icalcomponent* cal : calendars)
            for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c;
                 c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT)) {
                const icalcomponent_kind kind = icalcomponent_isa(c);
                if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT) continue;
                // A cancellation need not repeat the meeting's times (RFC 5546 3.2.5).
                if (icalcomponent_get_method(cal) == ICAL_METHOD_CANCEL) {
                    cancels.push_back(c);
                    continue;
                }
                if (auto damage = damageOf(c)) return Error{*damage};
                items.push_back(c);
                const QString uid = fromUtf8(icalcomponent_get_uid(c));
                if (icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
                    if (isThisAndFuture(rid)) futures[uid].push_back(c);
                    else replaced[uid].push_back(namedMoment(c, rid));
                } else if (kind == ICAL_VEVENT_COMPONENT) {
                    series.insert(uid);
                }
            }
        for (icalcomponent* c : items) {
            const std::size_t before = out_.size();
            if (icalcomponent_isa(c) == ICAL_VTODO_COMPONENT) {
                out_.push_back(task(c));
                countDropped(c, out_[before].k);
                continue;
            }
            const QString uid = fromUtf8(icalcomponent_get_uid(c));
            icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY);
            // A change from one occurrence on is read with its series.
            if (rid && isThisAndFuture(rid) && series.contains(uid)) continue;
            // A cancelled event is none; a cancelled occurrence only leaves its day out of the series.
            if (icalcomponent_get_status(c) == ICAL_STATUS_CANCELLED) continue;
            if (rid) event(c, {});
            else event(c, replaced.value(uid), futures.value(uid));
            if (out_.size() == before) continue;
            // A moved occurrence keeps an identifier of its own, so that a later cancellation finds it.
            if (rid && !uid.isEmpty()) out_[before].TUID = occurrenceIdentifier(uid, localOf(timeOf(c, rid)));
            countDropped(c, out_[before].k);
        }
        summarise();
        IcsContent content;
        for (icalcomponent* c : cancels) content.cancelled.push_back(cancellation(c));
        if (!dropped_.empty()) note(droppedSentence(dropped_));
        content.entries = std::move(out_);
        content.dropped = dropped_;
        return content;
    }

private:
    // The entries a cancelled meeting was read as. A cancellation that repeats the meeting's times and rule
    // is read as the meeting would be, for the identifiers of its single appointments.
    IcsCancellation cancellation(icalcomponent* c) {
        IcsCancellation k;
        k.text = fromUtf8(icalcomponent_get_summary(c));
        const QString uid = fromUtf8(icalcomponent_get_uid(c));
        if (uid.isEmpty()) return k;
        if (icalproperty* rid = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)) {
            const icaltimetype t = timeOf(c, rid);
            if (icaltime_is_null_time(t) || !QDate(t.year, t.month, t.day).isValid()) return k;
            k.occurrence = localOf(t);
            k.identifiers << occurrenceIdentifier(uid, *k.occurrence);
            k.series = identifierOf(uid);
            icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
            k.andLater = range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE;
            return k;
        }
        k.identifiers << identifierOf(uid);
        if (icalcomponent_isa(c) != ICAL_VEVENT_COMPONENT || damageOf(c)) return k;
        std::vector<TTermin> kept = std::exchange(out_, {});
        QStringList* notes = std::exchange(notes_, nullptr);
        // Read as single appointments, for the identifiers of every occurrence over the horizon (the first
        // one's is the series'); moved occurrences have identifiers of their own.
        singlesOnly_ = true;
        event(c, {});
        singlesOnly_ = false;
        notes_ = notes;
        QSet<QString> seen(k.identifiers.begin(), k.identifiers.end());
        for (const TTermin& t : out_)
            for (const QString& id : {t.TUID, occurrenceIdentifier(uid, t.DatumZeit)})
                if (!seen.contains(id)) {
                    seen.insert(id);
                    k.identifiers << id;
                }
        out_ = std::move(kept);
        return k;
    }

    // What the entry of this component has no place for; `category` is the one it was given.
    void countDropped(icalcomponent* c, int category) {
        auto count = [c](icalproperty_kind kind) {
            int n = 0;
            for (icalproperty* p = icalcomponent_get_first_property(c, kind); p;
                 p = icalcomponent_get_next_property(c, kind))
                ++n;
            return n;
        };
        dropped_[IcsDropped::Alarms] += icalcomponent_count_components(c, ICAL_VALARM_COMPONENT);
        if (count(ICAL_ORGANIZER_PROPERTY) || count(ICAL_ATTENDEE_PROPERTY))
            ++dropped_[IcsDropped::Attendees];
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PRIORITY_PROPERTY)) {
            const int priority = icalproperty_get_priority(p);
            if (priority >= 1 && priority <= 9) ++dropped_[IcsDropped::Priorities];
        }
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CLASS_PROPERTY)) {
            if (icalproperty_get_class(p) != ICAL_CLASS_PUBLIC) ++dropped_[IcsDropped::Classes];
        }
        if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT &&
            icalcomponent_get_status(c) == ICAL_STATUS_TENTATIVE)
            ++dropped_[IcsDropped::Tentative];
        if (count(ICAL_GEO_PROPERTY)) ++dropped_[IcsDropped::Geo];
        if (count(ICAL_RESOURCES_PROPERTY)) ++dropped_[IcsDropped::Resources];
        dropped_[IcsDropped::Contacts] += count(ICAL_CONTACT_PROPERTY);
        dropped_[IcsDropped::Comments] += count(ICAL_COMMENT_PROPERTY);
        // The link is URL, or else the first ATTACH when it is an address.
        int attachments = count(ICAL_ATTACH_PROPERTY);
        if (attachments > 0 && !icalcomponent_get_first_property(c, ICAL_URL_PROPERTY)) {
            icalattach* a =
                icalproperty_get_attach(icalcomponent_get_first_property(c, ICAL_ATTACH_PROPERTY));
            if (a && icalattach_get_is_url(a)) --attachments;
        }
        dropped_[IcsDropped::Attachments] += attachments;
        // Our own files name the category by number; its name may differ from one calendar to the next.
        if (xValue(c, kXCategory).isEmpty()) {
            const QString own = category >= 1 && std::size_t(category) <= opt_.categories.size()
                                    ? opt_.categories[std::size_t(category) - 1].name
                                    : QString();
            for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_CATEGORIES_PROPERTY); p;
                 p = icalcomponent_get_next_property(c, ICAL_CATEGORIES_PROPERTY))
                for (const QString& name : fromUtf8(icalproperty_get_categories(p)).split(u','))
                    if (!name.trimmed().isEmpty() && name.trimmed().compare(own, Qt::CaseInsensitive) != 0)
                        ++dropped_[IcsDropped::Categories];
        }
        if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_PERCENTCOMPLETE_PROPERTY)) {
            const int percent = icalproperty_get_percentcomplete(p);
            if (percent > 0 && percent < 100) ++dropped_[IcsDropped::Progress];
        }
    }

    void note(const QString& s) {
        if (notes_) notes_->append(s);
    }

    // What the store cannot hold of the times, counted over the whole file.
    void summarise() {
        if (atMidnight_ == 1) note(QStringLiteral("1 Termin um 00:00 wurde als ganztägig übernommen."));
        else if (atMidnight_ > 1)
            note(QStringLiteral("%1 Termine um 00:00 wurden als ganztägig übernommen.").arg(atMidnight_));
        if (endsDropped_ == 1)
            note(QStringLiteral("Bei 1 Termin wurde die Endzeit nicht übernommen; gespeichert wird nur der "
                                "Beginn."));
        else if (endsDropped_ > 1)
            note(
                QStringLiteral("Bei %1 Terminen wurde die Endzeit nicht übernommen; gespeichert wird nur der "
                               "Beginn.")
                    .arg(endsDropped_));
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

    // Local wall-clock time of a time; a date is its day. A floating time is one of the system's zone.
    static double localOf(const icaltimetype& t) {
        // A day no calendar has (a month 80) is the day before the calendar, which names no day.
        if (t.is_date || !QDate(t.year, t.month, t.day).isValid())
            return toDouble(QDate(t.year, t.month, t.day));
        return localOfMoment(momentOfTime(t));
    }

    static qint64 momentOfTime(const icaltimetype& t) {
        return ical::momentOf(t, const_cast<icaltimezone*>(t.zone));
    }

    Moment namedMoment(icalcomponent* c, icalproperty* p) {
        const icaltimetype t = timeOf(c, p);
        return Moment{localOf(t), bool(t.is_date)};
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
        else if (summary.isEmpty() || description.startsWith(summary)) t.Text = description;
        else t.Text = summary + u'\n' + description;
        // The location is the last line: a line break inside it would end that line.
        static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
        QString location = fromUtf8(icalcomponent_get_location(c)).trimmed();
        if (!location.isEmpty()) {
            location.replace(lineBreaks, QStringLiteral(", "));
            if (!t.Text.isEmpty()) t.Text += u'\n';
            t.Text += QStringView(kLocationPrefix);
            t.Text += location;
        }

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
        const QString name = QStringLiteral("„%1“").arg(firstLine(t.Text));
        t.Typ = kAufgabe;
        if (auto due = propertyTime(c, ICAL_DUE_PROPERTY)) {
            t.checkable = true;
            t.DatumZeit = wholeDay(*due);
            // A task is due on a day; the hour stays in its text.
            if (isTimed(*due))
                t.Text = withinFirstLine(t.Text, QStringLiteral(" (fällig um %1)").arg(clockText(*due)));
        } else if (auto start = propertyTime(c, ICAL_DTSTART_PROPERTY)) {
            t.DatumZeit = wholeDay(*start);
        } else {
            t.DatumZeit = toDouble(clock_.today());
        }
        t.checked = icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED ||
                    icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY) != nullptr;
        t.Liste = xValue(c, kXList);
        if (icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY)) {
            note(t.checkable
                     ? QStringLiteral("Die Aufgabe %1 wiederholt sich (RRULE); übernommen wurde sie einmal, "
                                      "fällig am %2.")
                           .arg(name, dateKey(t.DatumZeit))
                     : QStringLiteral("Die Aufgabe %1 wiederholt sich (RRULE); übernommen wurde sie einmal.")
                           .arg(name));
        }
        return t;
    }

    // The series rule of an RRULE on a local start day, as code and number; nullopt when no rule has its
    // form. The rule's days are those of its own zone, `dayShift` days before the local ones.
    static std::optional<std::pair<int, int>> ruleOf(const icalrecurrencetype& r, double start,
                                                     int dayShift) {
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
        const int sourceDay = wholeDay(start) - dayShift;
        const Ymd ymd = decodeDate(sourceDay), local = decodeDate(start);
        const int startWeekday = weekdayMonday1(sourceDay);
        // Our weekday (1 Monday ... 7 Sunday) and position of by_day[i].
        auto dayAt = [&](int i) {
            const int wd = icalrecurrencetype_day_day_of_week(r.by_day[i]); // 1 Sunday ... 7 Saturday
            return std::pair{wd == 1 ? 7 : wd - 1, icalrecurrencetype_day_position(r.by_day[i])};
        };
        // A weekday of the rule's zone as a local one.
        auto localWeekday = [&](int wd) { return ((wd - 1 + dayShift) % 7 + 7) % 7 + 1; };
        std::set<int> plainDays;
        bool positioned = false;
        for (int i = 0; i < nDays; ++i) {
            const auto [wd, pos] = dayAt(i);
            if (pos != 0) positioned = true;
            plainDays.insert(localWeekday(wd));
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
            if (nDays == 1 && !positioned && *plainDays.begin() == localWeekday(startWeekday))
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
                return std::pair{1000 + local.month, local.day};
            }
            // Days of the month and positions in it do not move with the day.
            if (interval != 1 || dayShift != 0) return std::nullopt;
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

    void event(icalcomponent* c, const std::vector<Moment>& replaced,
               const std::vector<icalcomponent*>& futures = {}) {
        const TTermin base = common(c);
        icalproperty* startProp = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
        const icaltimetype dtstart = timeOf(c, startProp);
        const bool allDay = dtstart.is_date;
        const double start =
            allDay ? toDouble(QDate(dtstart.year, dtstart.month, dtstart.day)) : localOf(dtstart);
        // The last day: DTEND is exclusive for dates, and for a time at midnight.
        int lastDay = wholeDay(start);
        std::optional<double> end;
        if (icalproperty* e = icalcomponent_get_first_property(c, ICAL_DTEND_PROPERTY)) {
            const icaltimetype t = timeOf(c, e);
            if (!icaltime_is_null_time(t)) end = localOf(t);
        } else if (icalproperty* d = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY)) {
            const qint64 secs = icaldurationtype_as_int(icalproperty_get_duration(d));
            const qint64 wholeDays = secs / 86400; // an all-day event lasts whole days
            if (allDay) end = start + double(wholeDays);
            else end = localOfMoment(momentOfTime(dtstart) + secs);
        }
        if (end && *end > start) {
            const bool exclusive = allDay || !isTimed(*end);
            lastDay = std::max(lastDay, wholeDay(*end) - (exclusive ? 1 : 0));
        }
        bool kindOk = false;
        const int xKind = xValue(c, kXKind).toInt(&kindOk);

        int rrules = 0;
        icalproperty* rruleProp = nullptr;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY), ++rrules)
            rruleProp = p;
        // Excluded occurrences as local moments, added ones as written (a later range may shift them).
        std::vector<Moment> exTimes;
        std::vector<icaltimetype> rTimes;
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
            // A date libical could not read (a month 80) names no occurrence.
            const icaltimetype t = icalproperty_get_exdate(p);
            if (icaltime_is_null_time(t) || !QDate(t.year, t.month, t.day).isValid()) continue;
            exTimes.push_back(Moment{localOf(timeOf(c, p)), bool(t.is_date)});
        }
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype v = icalproperty_get_rdate(p);
            icaltimetype t = icaltime_is_null_time(v.time) ? v.period.start : v.time;
            if (icaltime_is_null_time(t) || !QDate(t.year, t.month, t.day).isValid()) continue;
            if (!t.is_date && !icaltime_is_utc(t)) t.zone = zoneOf(c, p);
            rTimes.push_back(t);
        }

        if (rrules == 1) {
            const icalrecurrencetype r = icalproperty_get_rrule(rruleProp);
            const bool plainYearly =
                r.freq == ICAL_YEARLY_RECURRENCE && std::max<int>(r.interval, 1) == 1 && r.count == 0 &&
                icaltime_is_null_time(r.until) && r.by_day[0] == ICAL_RECURRENCE_ARRAY_MAX &&
                r.by_month_day[0] == ICAL_RECURRENCE_ARRAY_MAX && r.by_month[0] == ICAL_RECURRENCE_ARRAY_MAX;
            const bool plain = replaced.empty() && futures.empty() && exTimes.empty() && rTimes.empty();
            if ((kindOk && xKind == kJaehrlich) || (!kindOk && plainYearly && allDay && plain)) {
                TTermin t = base;
                t.Typ = kJaehrlich;
                bool yearOk = false;
                const int year = xValue(c, kXYear).toInt(&yearOk);
                const QDate d(yearOk ? year : dtstart.year, dtstart.month, dtstart.day);
                t.DatumZeit = toDouble(d.isValid() ? d : QDate(dtstart.year, dtstart.month, dtstart.day));
                out_.push_back(std::move(t));
                return;
            }
        }
        if (rrules > 0 || !rTimes.empty()) {
            recurrence(c, base, dtstart, rrules == 1 ? rruleProp : nullptr, exTimes, rTimes, replaced,
                       futures);
            return;
        }
        // Changes from one occurrence on of an event that does not recur stand alone.
        for (icalcomponent* f : futures)
            if (icalcomponent_get_status(f) != ICAL_STATUS_CANCELLED) event(f, {});

        TTermin t = base;
        // A timed event that reaches into further days is a span over them; its text keeps the hours.
        const bool timedSpan = !kindOk && !allDay && lastDay > wholeDay(start);
        const int kind = kindOk ? xKind : (lastDay > wholeDay(start) ? int(kMehrtaegig) : int(kNormal));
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
            if (timedSpan)
                t.Text = withinFirstLine(
                    t.Text, QStringLiteral(" (%1 bis %2)").arg(clockText(start), clockText(*end)));
            break;
        }
        default:
            t.Typ = kNormal;
            t.DatumZeit = start;
            if (const QString done = xValue(c, kXDone); !done.isEmpty()) {
                t.checkable = true;
                t.checked = done.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0;
            }
            if (!allDay && end && *end > start) ++endsDropped_;
            if (!allDay && !isTimed(start)) ++atMidnight_;
            break;
        }
        out_.push_back(std::move(t));
    }

    // One stretch of a recurrence: the series itself up to its first change from one occurrence on
    // (RECURRENCE-ID with RANGE=THISANDFUTURE), then each such change, whose shift of time and text hold for
    // every later occurrence.
    struct Stretch {
        TTermin base;
        double from = -std::numeric_limits<double>::infinity(); // original local moments [from, to)
        double to = std::numeric_limits<double>::infinity();
        qint64 shift = 0;  // wall-clock seconds in the start's zone
        int sourceDay = 0; // the first occurrence's day in the start's zone, before the shift
        double start = 0;  // its local time, after the shift
        bool cancelled = false;
        bool hasDtstart = false;
    };

    struct Occurrence {
        icaltimetype time; // in its own zone
        double local;
    };

    // The wall-clock time of a moment in a zone (nullptr: the system's), as libical fields.
    static icaltimetype wallIn(qint64 moment, icaltimezone* zone) {
        if (zone) return icaltime_from_timet_with_zone(static_cast<time_t>(moment), 0, zone);
        const QDateTime local = QDateTime::fromSecsSinceEpoch(moment, QTimeZone::systemTimeZone());
        icaltimetype t = icaltime_null_time();
        t.year = local.date().year();
        t.month = local.date().month();
        t.day = local.date().day();
        t.hour = local.time().hour();
        t.minute = local.time().minute();
        t.second = local.time().second();
        return t;
    }

    static qint64 wallSecondsOf(const icaltimetype& t) {
        if (!QDate(t.year, t.month, t.day).isValid()) return 0;
        return (QDate(t.year, t.month, t.day).toJulianDay() - 2440588) * 86400 + t.hour * 3600 +
               t.minute * 60 + t.second;
    }

    static icaltimetype shifted(icaltimetype t, qint64 shift) {
        if (shift == 0) return t;
        icaltimezone* zone = const_cast<icaltimezone*>(t.zone);
        // Whole days and the rest, so that no part leaves int.
        const int days = static_cast<int>(std::clamp<qint64>(shift / 86400, -4000000, 4000000));
        if (t.is_date) icaltime_adjust(&t, days, 0, 0, 0);
        else icaltime_adjust(&t, days, 0, 0, static_cast<int>(shift % 86400));
        t.zone = zone;
        return t;
    }

    // An iterator over the rule's wall-clock times in DTSTART's zone, with UNTIL in the same wall clock:
    // given the zone, libical carries a time moved out of the spring gap on to later occurrences.
    static icalrecur_iterator* wallIterator(icalrecurrencetype rule, icaltimetype dtstart) {
        if (!dtstart.is_date && !icaltime_is_null_time(rule.until) && !rule.until.is_date) {
            icaltimetype until = rule.until;
            // A floating UNTIL is already a time of the start's zone.
            if (icaltime_is_utc(until))
                until = wallIn(momentOfTime(until), const_cast<icaltimezone*>(dtstart.zone));
            until.zone = nullptr;
            rule.until = until;
        }
        dtstart.zone = nullptr;
        return icalrecur_iterator_new(rule, dtstart);
    }

    static int dayOf(const icaltimetype& t) { return wholeDay(toDouble(QDate(t.year, t.month, t.day))); }

    static int floorDay(double dt) { return static_cast<int>(std::floor(dt)); }

    void recurrence(icalcomponent* c, const TTermin& base, const icaltimetype& dtstart,
                    icalproperty* rruleProp, const std::vector<Moment>& exTimes,
                    const std::vector<icaltimetype>& rTimes, const std::vector<Moment>& replaced,
                    const std::vector<icalcomponent*>& futures) {
        const QString uid = fromUtf8(icalcomponent_get_uid(c));
        icaltimezone* sourceZone = const_cast<icaltimezone*>(dtstart.zone);
        auto localOfOccurrence = [&](icaltimetype t) {
            t.zone = dtstart.zone;
            return localOf(t);
        };
        std::vector<Stretch> stretches(1);
        stretches[0].base = base;
        stretches[0].start = localOf(dtstart);
        stretches[0].sourceDay = dayOf(dtstart);
        for (icalcomponent* f : futures) {
            icalproperty* ridProp = icalcomponent_get_first_property(f, ICAL_RECURRENCEID_PROPERTY);
            const icaltimetype rid = timeOf(f, ridProp);
            Stretch s;
            s.base = common(f);
            s.base.TUID = identifierOf(uid + u'/' + fromUtf8(icalproperty_get_value_as_string(ridProp)));
            s.cancelled = icalcomponent_get_status(f) == ICAL_STATUS_CANCELLED;
            s.from = localOf(rid);
            const icaltimetype ridWall =
                dtstart.is_date || rid.is_date ? rid : wallIn(momentOfTime(rid), sourceZone);
            s.sourceDay = dayOf(ridWall);
            icaltimetype newStart = rid;
            if (icalproperty* p = icalcomponent_get_first_property(f, ICAL_DTSTART_PROPERTY)) {
                newStart = timeOf(f, p);
                s.hasDtstart = true;
            }
            const icaltimetype newWall =
                dtstart.is_date || newStart.is_date ? newStart : wallIn(momentOfTime(newStart), sourceZone);
            s.shift = dtstart.is_date ? qint64(dayOf(newWall) - dayOf(ridWall)) * 86400
                                      : wallSecondsOf(newWall) - wallSecondsOf(ridWall);
            icaltimetype moved = shifted(ridWall, s.shift);
            s.start = dtstart.is_date ? toDouble(QDate(moved.year, moved.month, moved.day))
                                      : localOfOccurrence(moved);
            stretches.push_back(std::move(s));
        }
        std::sort(stretches.begin() + 1, stretches.end(),
                  [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
        for (std::size_t i = 0; i + 1 < stretches.size(); ++i) stretches[i].to = stretches[i + 1].from;

        // The file's occurrences around the horizon, before any shift, without the excluded ones.
        const double from = toDouble(horizonFrom_), to = toDouble(horizonTo_) + 1;
        qint64 widest = 0;
        for (const Stretch& s : stretches) widest = std::max(widest, s.shift < 0 ? -s.shift : s.shift);
        const qint64 widestDays = widest / 86400;
        const double margin = 2 + double(widestDays);
        const double lo = from - margin, hi = to + margin;
        auto excluded = [&](double local, bool isDate) {
            for (const Moment& ex : exTimes)
                if (ex.isDate ? isDate && floorDay(ex.local) == floorDay(local) : sameMoment(ex.local, local))
                    return true;
            for (const Moment& rid : replaced)
                if (rid.isDate || isDate ? floorDay(rid.local) == floorDay(local)
                                         : sameMoment(rid.local, local))
                    return true;
            return false;
        };
        std::vector<Occurrence> raw;
        bool cut = false;
        auto take = [&](const icaltimetype& t, double local) {
            if (local >= lo && local < hi && !excluded(local, t.is_date)) raw.push_back({t, local});
        };
        take(dtstart, localOfOccurrence(dtstart));
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY)) {
            const icalrecurrencetype rule = icalproperty_get_rrule(p);
            icalrecur_iterator* it = wallIterator(rule, dtstart);
            // A rule that began long ago starts before the horizon, so the cap on iterations does not end it
            // before then. A COUNT must be counted from the start.
            if (it && rule.count == 0) {
                const QDate early = toDate(lo).addDays(-1);
                icaltimetype wallStart = dtstart;
                wallStart.zone = nullptr;
                icaltimetype at = wallStart;
                at.year = early.year();
                at.month = early.month();
                at.day = early.day();
                at.hour = at.minute = at.second = 0;
                if (icaltime_compare(at, wallStart) > 0) icalrecur_iterator_set_start(it, at);
            }
            for (int n = 0; it && n < kMaxIterations; ++n) {
                if (raw.size() >= std::size_t(kMaxRaw)) {
                    cut = true;
                    break;
                }
                icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next)) break;
                next.zone = dtstart.zone;
                const double local = localOfOccurrence(next);
                if (local >= hi) break;
                take(next, local);
            }
            if (it) icalrecur_iterator_free(it);
        }
        for (const icaltimetype& t : rTimes) take(t, localOf(t));
        std::sort(raw.begin(), raw.end(),
                  [](const Occurrence& a, const Occurrence& b) { return a.local < b.local; });
        raw.erase(std::unique(
                      raw.begin(), raw.end(),
                      [](const Occurrence& a, const Occurrence& b) { return sameMoment(a.local, b.local); }),
                  raw.end());

        const std::optional<icalrecurrencetype> rule =
            rruleProp ? std::optional(icalproperty_get_rrule(rruleProp)) : std::nullopt;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const Stretch& s = stretches[i];
            if (s.cancelled) continue;
            std::vector<double> starts;
            for (const Occurrence& o : raw) {
                if (o.local < s.from || o.local >= s.to) continue;
                const double local = s.shift == 0 ? o.local : localOf(shifted(o.time, s.shift));
                if (local >= from && local < to) starts.push_back(local);
            }
            std::sort(starts.begin(), starts.end());
            bool hasForm = false;
            if (rule && !singlesOnly_) {
                if (auto native = nativeSeries(*rule, s, stretches[0], dtstart, exTimes, rTimes, replaced)) {
                    hasForm = true;
                    if (sameStarts(*native, starts, from, to)) {
                        if (!native->checkable ||
                            wholeDay(native->DatumZeitEnde) >= wholeDay(native->DatumZeit)) {
                            if (!dtstart.is_date && !isTimed(native->DatumZeit)) ++atMidnight_;
                            out_.push_back(std::move(*native));
                        } else if (i == 0 && stretches.size() == 1) {
                            // Later stretches may replace the first from its start on; nothing else may.
                            note(QStringLiteral("Der Termin „%1“ endet vor seinem Beginn und wurde nicht "
                                                "übernommen.")
                                     .arg(firstLine(s.base.Text)));
                        }
                        continue;
                    }
                }
            }
            singles(uid, s.base, starts, hasForm, cut || starts.size() > std::size_t(kMaxExpanded),
                    !dtstart.is_date);
        }
    }

    static bool sameMoment(double a, double b) { return std::abs(a - b) < 0.5 / 86400; }

    // The series of one stretch, in local time, when a rule code has the RRULE's form there; whether it
    // falls on the file's days and hours is checked by the caller.
    std::optional<TTermin> nativeSeries(const icalrecurrencetype& r, const Stretch& s, const Stretch& first,
                                        const icaltimetype& dtstart, const std::vector<Moment>& exTimes,
                                        const std::vector<icaltimetype>& rTimes,
                                        const std::vector<Moment>& replaced) {
        const int localShift = wholeDay(s.start) - s.sourceDay;
        const auto code = ruleOf(r, s.start, localShift);
        if (!code) return std::nullopt;
        TTermin t = s.base;
        t.Typ = kSerie;
        t.DatumZeit = s.start;
        t.STconfi = code->first;
        t.STconfiNumber = code->second;
        const bool allDay = dtstart.is_date;
        // Occurrences keep one local time: the one of the stretch's start before its shift.
        const double originalTime = std::isinf(s.from) ? timeFraction(first.start) : timeFraction(s.from);
        const int dayMove = std::isinf(s.from) ? 0 : wholeDay(s.start) - floorDay(s.from);
        std::optional<int> last;
        if (!icaltime_is_null_time(r.until)) {
            icaltimetype until = r.until;
            if (!until.is_date && !icaltime_is_utc(until)) until.zone = dtstart.zone;
            // The last occurrence at or before UNTIL; a date UNTIL includes its day.
            const double untilLocal = until.is_date ? localOf(until) + 86399.0 / 86400 : localOf(until);
            last = floorDay(untilLocal - timeFraction(first.start) + 0.5 / 86400);
        } else if (r.count > 0) {
            last = wholeDay(first.start);
            icalrecur_iterator* it = wallIterator(r, dtstart);
            for (int i = 0; it && i < std::min(r.count, kMaxCount); ++i) {
                icaltimetype next = icalrecur_iterator_next(it);
                if (icaltime_is_null_time(next)) break;
                next.zone = dtstart.zone;
                last = wholeDay(localOf(next));
            }
            if (it) icalrecur_iterator_free(it);
        }
        if (last) *last += dayMove;
        // A later stretch ends this one before its first occurrence.
        if (!std::isinf(s.to)) {
            const int before = floorDay(s.to - originalTime - 0.5 / 86400) + dayMove;
            last = last ? std::min(*last, before) : before;
        }
        if (last) {
            t.checkable = true;
            t.DatumZeitEnde = *last;
        }
        // Exceptions that name an occurrence of the rule; one at another hour names none.
        auto inStretch = [&](double local) { return local >= s.from && local < s.to; };
        auto onRule = [&](double local, bool isDate) {
            if (allDay || isDate) return allDay && isDate;
            return sameMoment(resolvedLocal(floorDay(local) + originalTime), local);
        };
        std::vector<int> removed, added;
        for (const Moment& ex : exTimes)
            if (inStretch(ex.local) && onRule(ex.local, ex.isDate))
                removed.push_back(floorDay(ex.local) + dayMove);
        for (const Moment& rid : replaced)
            if (inStretch(rid.local) && (rid.isDate || allDay || onRule(rid.local, false)))
                removed.push_back(floorDay(rid.local) + dayMove);
        for (const icaltimetype& rt : rTimes) {
            const double local = localOf(rt);
            if (inStretch(local) && onRule(local, rt.is_date)) added.push_back(floorDay(local) + dayMove);
        }
        // DTSTART is always the first occurrence, whether the rule names its day or not.
        TTermin bare = t;
        if (!occursOn(bare, t.DatumZeit)) added.push_back(wholeDay(t.DatumZeit));
        std::sort(removed.begin(), removed.end());
        removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
        std::sort(added.begin(), added.end());
        added.erase(std::unique(added.begin(), added.end()), added.end());
        QString tokens;
        for (int d : removed)
            if (!std::binary_search(added.begin(), added.end(), d)) tokens += u'-' + dotDateText(d);
        for (int d : added) tokens += u'+' + dotDateText(d);
        t.STException = tokens;
        return t;
    }

    // Whether a series falls on exactly these local moments over the horizon [from, to).
    static bool sameStarts(const TTermin& series, const std::vector<double>& starts, double from, double to) {
        const double time = timeFraction(series.DatumZeit);
        // Only the series' own days and those its exceptions add can hold an occurrence.
        int first = wholeDay(series.DatumZeit);
        int last = series.checkable ? wholeDay(series.DatumZeitEnde) : wholeDay(to);
        for (qsizetype i = series.STException.indexOf(u'+'); i >= 0;
             i = series.STException.indexOf(u'+', i + 1)) {
            const QDate added =
                QDate::fromString(series.STException.mid(i + 1, 10), QStringLiteral("yyyy.MM.dd"));
            if (!added.isValid()) continue;
            first = std::min(first, wholeDay(toDouble(added)));
            last = std::max(last, wholeDay(toDouble(added)));
        }
        std::size_t n = 0;
        for (int d = std::max(first, wholeDay(from)); d < wholeDay(to) && d <= last; ++d) {
            if (!occursOn(series, d)) continue;
            if (n >= starts.size() || !sameMoment(resolvedLocal(d + time), starts[n])) return false;
            ++n;
        }
        return n == starts.size();
    }

    // A recurrence without a series form in local time: its occurrences over the horizon as single
    // appointments.
    void singles(const QString& uid, const TTermin& base, std::vector<double> starts, bool hasForm, bool cut,
                 bool timed) {
        const double from = toDouble(horizonFrom_), to = toDouble(horizonTo_) + 1;
        const QString text = QStringLiteral("„%1“").arg(firstLine(base.Text));
        if (starts.size() > std::size_t(kMaxExpanded)) starts.resize(kMaxExpanded);
        const QString why = hasForm ? QStringLiteral("fällt in Ortszeit nicht immer auf dieselbe Uhrzeit und "
                                                     "dieselben Tage einer Serie")
                                    : QStringLiteral("wiederholt sich nach einer Regel ohne Serienform");
        if (starts.empty()) {
            note(QStringLiteral("Der Termin %1 %2 und hat vom %3 bis %4 keinen Termin; er wurde nicht "
                                "übernommen.")
                     .arg(text, why, dateKey(from), dateKey(to - 1)));
            return;
        }
        note(QStringLiteral("Der Termin %1 %2: übernommen als %3 einzelne Termine vom %4 bis %5.")
                 .arg(text, why)
                 .arg(starts.size())
                 .arg(dateKey(starts.front()), dateKey(starts.back())));
        if (cut)
            note(QStringLiteral("Die Wiederholungen von %1 wurden nach %2 Terminen abgeschnitten.")
                     .arg(text)
                     .arg(kMaxExpanded));
        bool first = true;
        for (double start : starts) {
            TTermin t = base;
            t.Typ = kNormal;
            t.DatumZeit = start;
            if (timed && !isTimed(start)) ++atMidnight_;
            // One identifier per occurrence, the same at every reading.
            if (!first) t.TUID = identifierOf(uid + u'/' + QString::number(start, 'f', 6));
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
    // Timed events at 00:00 local, which the store holds as all-day; timed ends on the start day.
    int atMidnight_ = 0;
    int endsDropped_ = 0;
    // A cancellation's meeting is read as single appointments whatever its rule.
    bool singlesOnly_ = false;
    IcsDroppedCounts dropped_;
};

} // namespace

QString droppedSentence(const IcsDroppedCounts& counts) {
    struct Words {
        IcsDropped kind;
        const char* one;
        const char* many;
    };
    static const Words kWords[] = {
        {IcsDropped::Alarms, "Erinnerung (VALARM)", "Erinnerungen (VALARM)"},
        {IcsDropped::Attendees, "Teilnehmerliste", "Teilnehmerlisten"},
        {IcsDropped::Priorities, "Priorität (PRIORITY)", "Prioritäten (PRIORITY)"},
        {IcsDropped::Classes, "Vertraulichkeitsangabe (CLASS)", "Vertraulichkeitsangaben (CLASS)"},
        {IcsDropped::Tentative, "Vorbehalt (STATUS:TENTATIVE)", "Vorbehalte (STATUS:TENTATIVE)"},
        {IcsDropped::Geo, "Geoposition (GEO)", "Geopositionen (GEO)"},
        {IcsDropped::Resources, "Ressourcenliste (RESOURCES)", "Ressourcenlisten (RESOURCES)"},
        {IcsDropped::Contacts, "Kontaktangabe (CONTACT)", "Kontaktangaben (CONTACT)"},
        {IcsDropped::Comments, "Kommentar (COMMENT)", "Kommentare (COMMENT)"},
        {IcsDropped::Attachments, "Anhang (ATTACH)", "Anhänge (ATTACH)"},
        {IcsDropped::Categories, "Kategorie (CATEGORIES)", "Kategorien (CATEGORIES)"},
        {IcsDropped::Progress, "Fortschrittsangabe (PERCENT-COMPLETE)",
         "Fortschrittsangaben (PERCENT-COMPLETE)"},
    };
    static_assert(std::size(kWords) == std::size_t(kIcsDroppedKinds));
    QStringList parts;
    int total = 0;
    for (const Words& w : kWords) {
        const int n = counts[w.kind];
        if (n <= 0) continue;
        parts << QString::number(n) + u' ' + QString::fromUtf8(n == 1 ? w.one : w.many);
        total += n;
    }
    if (parts.isEmpty()) return {};
    QString list = parts.takeLast();
    if (!parts.isEmpty()) list = parts.join(QStringLiteral(", ")) + QStringLiteral(" und ") + list;
    return list + (total == 1 ? QStringLiteral(" wurde nicht übernommen.")
                              : QStringLiteral(" wurden nicht übernommen."));
}

Result<IcsContent> parseIcsContent(const QByteArray& bytes, const IcsOptions& opt, const Clock& clock,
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

Result<std::vector<TTermin>> parseIcs(const QByteArray& bytes, const IcsOptions& opt, const Clock& clock,
                                      QStringList* notes) {
    auto content = parseIcsContent(bytes, opt, clock, notes);
    if (!content) return Error{content.error()};
    return std::move(content->entries);
}

Result<IcsContent> readIcsContent(const QString& path, const IcsOptions& opt, const Clock& clock,
                                  QStringList* notes) {
    if (!QFile::exists(path)) return IcsContent{};
    auto bytes = readExchangeFile(path);
    if (!bytes) return Error{bytes.error()};
    auto content = parseIcsContent(*bytes, opt, clock, notes);
    if (!content) return damagedFileError(path, content.error());
    return content;
}

Result<std::vector<TTermin>> readIcs(const QString& path, const IcsOptions& opt, const Clock& clock,
                                     QStringList* notes) {
    auto content = readIcsContent(path, opt, clock, notes);
    if (!content) return Error{content.error()};
    return std::move(content->entries);
}

Result<std::vector<TTermin>> readIcs(const QString& path) {
    return readIcs(path, IcsOptions::around(systemClock().today()));
}

} // namespace zf
