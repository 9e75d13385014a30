/*
 * Tests the writing and reading of iCalendar files in both directions. Tables of entries are
 * exported and read back field by field, and the exported bytes are also given to libical, whose
 * expansion of a recurrence has to name the same days as the program's own occurrence test.
 * Further tests read files in the form of other programs, damaged input and extreme years. Local
 * times depend on the zone of the process, which the fixture sets before each test and restores
 * afterwards; some tests switch it in between.
 */
#include "exchange/icalendar.h"

#include "core/series.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <ctime>
#include <set>

#include "testfiles.h"

using namespace zf;

namespace {

// The tests name local times of one zone; a zone with summer time shows conversion faults.
class Ics : public ::testing::Test {
protected:
    void SetUp() override { setZone("Europe/Berlin"); }
    // Restores the zone also after tests that switched it themselves. A null array means that TZ
    // was not set, so it is removed and not left empty.
    void TearDown() override {
        if (old_.isNull()) qunsetenv("TZ");
        else qputenv("TZ", old_);
        tzset();
    }
    // Changes the zone for the whole process, not just for this object. Whatever was computed from
    // local times before the call keeps its old zone, so a test sets the zone first and then
    // exports or reads.
    void setZone(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }
    // Centred on the day of kClock. The horizon in these options limits recurrences that have to
    // be written or read as single dates.
    IcsOptions options() const { return IcsOptions::around(QDate(2024, 6, 1), defaultCategories()); }

private:
    // Taken when the fixture is constructed, before SetUp puts Berlin in its place.
    QByteArray old_ = qgetenv("TZ");
};

// Same day as in options(), so the results do not move with the real date.
const FixedClock kClock(QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));

// A value at midnight stands for an all-day entry; the export writes it with VALUE=DATE.
double day(int y, int m, int d) { return toDouble(QDate(y, m, d)); }
// Date and time in local time of the zone set by the fixture. At 0:00 the result cannot be told
// from day() and reads as all-day.
double at(int y, int m, int d, int h, int min) { return toDouble(QDate(y, m, d), h, min); }

// Common base of the test entries, with a fixed identifier and time stamp, so that two exports of
// the same table can be compared byte by byte.
TTermin make(int typ, double start, const QString& text, const char* id) {
    TTermin t;
    t.Typ = static_cast<std::uint8_t>(typ);
    t.DatumZeit = start;
    t.Text = text;
    t.TUID = QString::fromLatin1(id);
    // The added fraction is twelve seconds. The stamp counts in UTC and not in local time:
    // 10:11:12 is expected in the file as 101112Z, although Berlin is an hour ahead on that day.
    t.Timestamp = at(2024, 3, 1, 10, 11) + 12.0 / 86400;
    return t;
}

// An end of 0 means a series without an end. The exceptions are a chain of signed days:
// "-2024.01.15+2024.01.16" takes out the 15th, written as EXDATE, and adds the 16th, written as
// RDATE.
TTermin series(double start, int code, int n, const char* id, double end = 0, const QString& ex = {}) {
    TTermin s = make(kSerie, start, QStringLiteral("Serie %1/%2").arg(code).arg(n), id);
    s.STconfi = code;
    s.STconfiNumber = n;
    // For a series this flag tells whether the end counts; expectSame compares DatumZeitEnde of a
    // series just when it is set.
    s.checkable = end != 0;
    s.DatumZeitEnde = end;
    s.STException = ex;
    return s;
}

// Series whose first day is an occurrence, one per rule family and detail the RRULE form covers.
std::vector<TTermin> seriesTable() {
    // Since each first day is an occurrence, DTSTART equals the entry's own start and the series
    // reads back unchanged. A start between two occurrences would come back as the first
    // occurrence, so such a series has no place in this table. Exceptions are mixed in for both
    // timed and all-day series.
    return {
        series(day(2024, 1, 1), 0, 3, "S0"),
        series(at(2024, 1, 1, 19, 0), 1, 2, "S1", day(2024, 6, 30), QStringLiteral("-2024.01.15+2024.01.16")),
        series(day(2024, 1, 31), 2, 1, "S2"),
        series(day(2024, 2, 29), 2, 12, "S2b"),
        series(at(2024, 1, 15, 8, 30), 1100, 3, "S1100"),
        series(day(2024, 3, 29), 1500, 5, "S1500"),
        series(day(2024, 1, 10), 1000, 10, "S1000", day(2025, 3, 10)),
        series(day(2024, 1, 31), 2000, 1, "S2000"),
        series(day(2024, 1, 21), 2700, 2, "S2700"),
        series(day(2024, 12, 24), 1012, 24, "S1012"),
        series(day(2024, 3, 29), 2503, 1, "S2503"),
        series(at(2024, 3, 4, 23, 30), 3000, 0, "S3000", 0,
               QStringLiteral("-2024.03.11-2024.04.01+2024.03.13")),
        series(at(2024, 1, 2, 8, 0), 3007, 0, "S3007", day(2024, 12, 20)),
        series(day(2024, 1, 6), 3008, 0, "S3008", 0, QStringLiteral("-2024.02.05+2024.02.06")),
    };
}

// One entry or more for each kind that iCalendar can hold, with the awkward contents among them:
// line breaks, characters that need escaping, umlauts, a file path as link and dates on both sides
// of a clock change. The tests rely on the order, as they compare what they read by position.
std::vector<TTermin> kindTable() {
    std::vector<TTermin> v;
    TTermin timed = make(kNormal, at(2024, 3, 5, 9, 30), QStringLiteral("Zahnarzt\nBohrer mitnehmen"), "N1");
    timed.k = 1;
    timed.Links = QStringLiteral("https://example.org/praxis?x=1");
    timed.checkable = true;
    timed.checked = true;
    v.push_back(timed);
    // 31 March 2024 is the day Berlin changes to summer time and has 23 hours. As an all-day event
    // it must still end on 1 April, which the file shows as DTEND;VALUE=DATE:20240401.
    TTermin allDay =
        make(kNormal, day(2024, 3, 31), QStringLiteral("Komma, Semikolon; Backslash \\ Ende"), "N2");
    // A path instead of a web address, with a space and an umlaut; expectSame wants it back letter
    // by letter.
    allDay.Links = QStringLiteral("/home/anna/Dokumente/Plan übersicht.pdf");
    allDay.k = 9; // no such category: the number travels alone
    v.push_back(allDay);
    // A quarter to midnight in summer: read two hours off, it would land on another day.
    v.push_back(make(kNormal, at(2024, 7, 1, 23, 45), QStringLiteral("spät"), "N3"));
    v.push_back(make(kJaehrlich, day(1980, 5, 17), QStringLiteral("Geburtstag Anna"), "J1"));
    TTermin spanEntry = make(kMehrtaegig, day(2024, 7, 22), QStringLiteral("Urlaub"), "M1");
    // The last day belongs to the span, while DTEND in iCalendar is the day after: 2 August is
    // written as 20240803 and has to become 2 August again.
    spanEntry.DatumZeitEnde = day(2024, 8, 2);
    // Written as COLOR:red. The span after it keeps the default, so both a set and an unset colour
    // make the round trip.
    spanEntry.TFcolor = 255;
    v.push_back(spanEntry);
    TTermin plainSpan = make(kMehrtaegig, day(2024, 9, 1), QStringLiteral("Messe"), "M2");
    plainSpan.DatumZeitEnde = day(2024, 9, 3);
    v.push_back(plainSpan);
    v.push_back(make(kFeiertag, day(2024, 6, 1), QStringLiteral("Stadtfest"), "F1"));
    TTermin colour = make(kTagesfarbe, day(2024, 3, 4), QStringLiteral("Prüfungswoche"), "T1");
    colour.DatumZeitEnde = day(2024, 3, 8);
    colour.TFcolor = 0x00FF8800;
    v.push_back(colour);
    // A finished task: its day is written as DUE, its state as STATUS:COMPLETED, and the time
    // stamp serves as COMPLETED. List and category have to survive as well.
    TTermin task = make(kAufgabe, day(2024, 7, 31), QStringLiteral("Steuer"), "A1");
    task.checkable = true;
    task.checked = true;
    task.Liste = QStringLiteral("Büro");
    task.k = 2;
    v.push_back(task);
    // The open counterpart, written as STATUS:NEEDS-ACTION.
    v.push_back(make(kAufgabe, day(2024, 2, 1), QStringLiteral("Fahrrad"), "A2"));
    for (TTermin& s : seriesTable()) v.push_back(s);
    return v;
}

// Compares what a round trip has to keep. It uses EXPECT throughout, so one run shows each field
// that differs, with the identifier of the entry beside it.
void expectSame(const TTermin& got, const TTermin& want) {
    const std::string id = want.TUID.toStdString();
    EXPECT_EQ(got.Typ, want.Typ) << id;
    EXPECT_EQ(got.TUID, want.TUID) << id;
    EXPECT_DOUBLE_EQ(got.DatumZeit, want.DatumZeit) << id;
    EXPECT_EQ(got.Text.toStdString(), want.Text.toStdString()) << id;
    EXPECT_EQ(got.k, want.k) << id;
    EXPECT_EQ(got.Links, want.Links) << id;
    EXPECT_EQ(got.checkable, want.checkable) << id;
    EXPECT_EQ(got.checked, want.checked) << id;
    EXPECT_EQ(got.Liste.toStdString(), want.Liste.toStdString()) << id;
    EXPECT_EQ(got.TFcolor, want.TFcolor) << id;
    EXPECT_EQ(got.STconfi, want.STconfi) << id;
    EXPECT_EQ(got.STconfiNumber, want.STconfiNumber) << id;
    EXPECT_EQ(got.STException, want.STException) << id;
    // The end is compared just for kinds where it means something, and by day: the time of day in
    // it is not part of the promise, as a timed series ends in the file at the hour of its last
    // possible occurrence.
    if (want.Typ == kMehrtaegig || want.Typ == kTagesfarbe || (want.Typ == kSerie && want.checkable)) {
        EXPECT_EQ(wholeDay(got.DatumZeitEnde), wholeDay(want.DatumZeitEnde)) << id;
    }
    EXPECT_DOUBLE_EQ(got.Timestamp, want.Timestamp) << id;
    // The revision is not carried over; an entry read from a file starts at 0.
    EXPECT_EQ(got.Rev, 0) << id;
}

// Lets a unique_ptr own a parsed calendar. Freeing the root also frees its subcomponents, so
// pointers taken from inside the calendar must not be used after it.
struct CompFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// The local days on which libical places the first VEVENT of a calendar text from `from` to `to`.
std::set<int> libicalDays(const QByteArray& ics, int from, int to) {
    std::unique_ptr<icalcomponent, CompFree> cal(icalparser_parse_string(ics.constData()));
    EXPECT_TRUE(cal);
    // EXPECT_TRUE reports a failed parse but goes on, so the function leaves here before it uses
    // the null pointer.
    if (!cal) return {};
    icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT);
    EXPECT_TRUE(ev);
    // The expansion below reads RDATE and EXDATE values without their TZID: EXDATEs get their zone, and the
    // days RDATEs add, which need no rule, are taken directly.
    std::set<int> added;
    for (icalproperty_kind kind : {ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY}) {
        // The properties are collected first, as the loop below removes some of them from the
        // component and would otherwise disturb libical's iteration over them.
        std::vector<icalproperty*> props;
        for (icalproperty* p = icalcomponent_get_first_property(ev, kind); p;
             p = icalcomponent_get_next_property(ev, kind))
            props.push_back(p);
        for (icalproperty* p : props) {
            icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
            icaltimezone* zone =
                tzid ? icalcomponent_get_timezone(cal.get(), icalparameter_get_tzid(tzid)) : nullptr;
            // A TZID in the property must belong to a zone the calendar itself describes; a
            // property without TZID needs none.
            EXPECT_TRUE(zone || !tzid);
            if (kind == ICAL_RDATE_PROPERTY) {
                const icaltimetype v = icalproperty_get_rdate(p).time;
                // RDATE values are written in local time, so their date is already the local day
                // and needs no conversion.
                added.insert(wholeDay(toDouble(QDate(v.year, v.month, v.day))));
                icalcomponent_remove_property(ev, p);
                // Once removed from its component the property belongs to the caller and has to be
                // freed here.
                icalproperty_free(p);
            } else if (zone) {
                icaltimetype v = icalproperty_get_exdate(p);
                // Without the zone the excluded time would not equal the time of the occurrence,
                // and the day would wrongly stay in the result.
                v.zone = zone;
                icalproperty_set_exdate(p, v);
            }
        }
    }
    const bool allDay = icalcomponent_get_dtstart(ev).is_date;
    // The callback is a plain C function pointer, so the lambda cannot capture anything; the kind
    // of event and the collected days reach it through the data pointer.
    struct Out {
        bool allDay;
        std::set<int> days;
    } out{allDay, {}};
    // Midnight UTC of a day number, as a limit for the expansion.
    auto edge = [](int d) {
        const Ymd y = decodeDate(d);
        icaltimetype t = icaltime_null_time();
        t.year = y.year;
        t.month = y.month;
        t.day = y.day;
        t.zone = icaltimezone_get_utc_timezone();
        return t;
    };
    // The limits are in UTC but the days wanted are local, so the range is widened: a day before,
    // and two after because the end day itself has to be covered. What is too much is cut off
    // below.
    icalcomponent_foreach_recurrence(
        ev, edge(from - 1), edge(to + 2),
        [](icalcomponent*, struct icaltime_span* span, void* data) {
            auto* o = static_cast<Out*>(data);
            // An all-day occurrence starts at midnight UTC and must be read as UTC, or a zone west
            // of it would move it to the day before. A timed one is a moment and belongs to the
            // local day on which it falls.
            const QDateTime dt = QDateTime::fromSecsSinceEpoch(
                span->start, o->allDay ? QTimeZone::utc() : QTimeZone::systemTimeZone());
            o->days.insert(wholeDay(toDouble(dt.date())));
        },
        &out);
    // Drops the days that came in through the widened limits, and added days outside the range as
    // well.
    std::set<int> inRange;
    out.days.insert(added.begin(), added.end());
    for (int d : out.days)
        if (d >= from && d <= to) inRange.insert(d);
    return inRange;
}

// Asks the program's own occurrence test day by day, with both limits included. This is the
// measure for what libical and a re-imported series give.
std::set<int> ourDays(const TTermin& s, int from, int to) {
    std::set<int> days;
    for (int d = from; d <= to; ++d)
        if (occursOn(s, d)) days.insert(d);
    return days;
}

} // namespace

// No notes may appear in either direction: a note would mean that something in the table was
// changed or left out. The sizes must agree before entries are compared by position.
TEST_F(Ics, EveryKindThatMapsReadsBackAsTheSameEntry) {
    const std::vector<TTermin> entries = kindTable();
    QStringList notes;
    auto bytes = icsBytes(entries, options(), &notes);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
    QStringList readNotes;
    auto back = parseIcs(*bytes, options(), kClock, &readNotes);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_TRUE(readNotes.isEmpty()) << readNotes.join(u'\n').toStdString();
    ASSERT_EQ(back->size(), entries.size()) << bytes->toStdString();
    for (std::size_t i = 0; i < entries.size(); ++i) expectSame((*back)[i], entries[i]);
    // The same identifiers at every export.
    EXPECT_EQ(*icsBytes(entries, options()), *bytes);
}

// Checks the text of the file itself, since a round trip alone would also pass if writer and
// reader shared the same mistake.
TEST_F(Ics, TheFileCarriesTheStandardProperties) {
    auto bytes = icsBytes(kindTable(), options());
    ASSERT_TRUE(bytes.ok());
    const QString text = QString::fromUtf8(*bytes);
    // The lines are searched in the raw text, so each must be short enough not to be folded. Some
    // follow from the table by calculation: the fortnightly series at 19:00 ends on 30 June, which
    // in summer time is UNTIL 17:00Z.
    for (const char* line : {"BEGIN:VTIMEZONE",
                             "TZID:Europe/Berlin",
                             "DTSTART;TZID=Europe/Berlin:20240305T093000",
                             "DTSTART;VALUE=DATE:20240331",
                             "DTEND;VALUE=DATE:20240401",
                             "UID:N1",
                             "CATEGORIES:Rot",
                             "URL:https://example.org/praxis?x=1",
                             "RRULE:FREQ=YEARLY",
                             "DTEND;VALUE=DATE:20240803",
                             "COLOR:red",
                             "BEGIN:VTODO",
                             "DUE;VALUE=DATE:20240731",
                             "STATUS:COMPLETED",
                             "COMPLETED:20240301T101112Z",
                             "STATUS:NEEDS-ACTION",
                             "DTSTAMP:20240301T101112Z",
                             "LAST-MODIFIED:20240301T101112Z",
                             "RRULE:FREQ=WEEKLY;UNTIL=20240630T170000Z;INTERVAL=2",
                             "EXDATE;TZID=Europe/Berlin:20240115T190000",
                             "RDATE;TZID=Europe/Berlin:20240116T190000",
                             "RRULE:FREQ=MONTHLY;BYDAY=3MO",
                             "RRULE:FREQ=YEARLY;BYDAY=-1FR;BYMONTH=3",
                             "RRULE:FREQ=WEEKLY;BYDAY=SA,SU",
                             "EXDATE;VALUE=DATE:20240205",
                             "SUMMARY:Komma\\, Semikolon\\; Backslash \\\\ Ende"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    // libical's built-in zones carry a long TZID of their own that contains this word; the file
    // must name the zone as Europe/Berlin instead.
    EXPECT_FALSE(text.contains(QStringLiteral("freeassociation")));
}

// Compares three views of each series: the program's own occurrence test, libical's expansion of
// the exported rule, and the occurrence test on the series read back.
TEST_F(Ics, SeriesOccurOnTheSameDaysAsOurDayBuildingOverTwoYears) {
    // 2024 is a leap year and 2025 is not, so a yearly rhythm from 29 February meets both.
    const int from = wholeDay(day(2024, 1, 1)), to = wholeDay(day(2025, 12, 31));
    for (const TTermin& s : seriesTable()) {
        auto bytes = icsBytes({s}, options());
        ASSERT_TRUE(bytes.ok());
        const std::set<int> ours = ourDays(s, from, to);
        // Two empty sets would be equal and prove nothing.
        EXPECT_FALSE(ours.empty()) << s.TUID.toStdString();
        EXPECT_EQ(libicalDays(*bytes, from, to), ours) << s.TUID.toStdString() << "\n"
                                                       << bytes->toStdString();
        auto back = parseIcs(*bytes, options(), kClock);
        ASSERT_TRUE(back.ok());
        ASSERT_EQ(back->size(), 1u);
        EXPECT_EQ(ourDays(back->front(), from, to), ours) << s.TUID.toStdString();
    }
}

TEST_F(Ics, ASeriesThatStartsBetweenOccurrencesBeginsAtItsFirstOne) {
    // Third Monday of the month, first day a Wednesday: DTSTART must be an occurrence.
    const TTermin s = series(at(2024, 1, 3, 8, 0), 1100, 3, "late");
    auto bytes = icsBytes({s}, options());
    ASSERT_TRUE(bytes.ok());
    // 3 January 2024 is a Wednesday and the third Monday is the 15th. The start moves there with
    // its hour kept, because programs count DTSTART itself as an occurrence, whether the rule
    // names it or not.
    EXPECT_TRUE(bytes->contains("DTSTART;TZID=Europe/Berlin:20240115T080000")) << bytes->toStdString();
    const int from = wholeDay(day(2024, 1, 1)), to = wholeDay(day(2025, 12, 31));
    // Moving the start must not change the days: the first Wednesday was no occurrence before and
    // is none now.
    EXPECT_EQ(libicalDays(*bytes, from, to), ourDays(s, from, to));
}

TEST_F(Ics, RulesWithoutAnRruleFormAreWrittenAsDatesAndSaidSo) {
    // A negative interval still gives days by the occurrence test; iCalendar has no form for it.
    TTermin odd = series(day(2024, 5, 1), 0, -7, "odd");
    // An interval of 0 gives no day at all, so there is nothing to write as dates either; this
    // series is left out with its own note.
    TTermin never = series(day(2024, 5, 1), 0, 0, "never");
    TTermin plain = make(kNormal, day(2024, 5, 2), QStringLiteral("x"), "plain");
    QStringList notes;
    // The plain appointment goes along so that there is something to write. Without it the file
    // could be empty, which is an error, as the end of this test shows.
    auto bytes = icsBytes({odd, never, plain}, options(), &notes);
    ASSERT_TRUE(bytes.ok());
    // One note each for the two series and none for the appointment; the count is asserted because
    // the notes are then read by position.
    ASSERT_EQ(notes.size(), 2) << notes.join(u'\n').toStdString();
    EXPECT_TRUE(notes[0].contains(QStringLiteral("keine iCalendar-Form"))) << notes[0].toStdString();
    EXPECT_TRUE(notes[1].contains(QStringLiteral("nicht exportiert"))) << notes[1].toStdString();
    // An endless series written as dates has to stop somewhere: it is written from the first to
    // the last day of the horizon, and the comparison covers just this range.
    const int from = wholeDay(toDouble(options().horizonFrom)), to = wholeDay(toDouble(options().horizonTo));
    EXPECT_EQ(libicalDays(*bytes, from, to), ourDays(odd, from, to));
    EXPECT_FALSE(bytes->contains("UID:never"));

    // Read back, the dates are single appointments at the series' time, late enough in the evening that a
    // time read in the wrong zone would fall on the next day.
    TTermin evening = series(at(2024, 5, 1, 23, 30), 0, -7, "evening", 0, QStringLiteral("-2024.05.15"));
    auto written = icsBytes({evening}, options());
    ASSERT_TRUE(written.ok());
    QStringList readNotes;
    auto back = parseIcs(*written, options(), kClock, &readNotes);
    ASSERT_TRUE(back.ok());
    // One note for the recurrence as a whole, not one per appointment it became.
    ASSERT_EQ(readNotes.size(), 1);
    EXPECT_TRUE(readNotes[0].contains(QStringLiteral("einzelne Termine"))) << readNotes[0].toStdString();
    std::set<int> days;
    QSet<QString> ids;
    for (const TTermin& t : *back) {
        EXPECT_EQ(t.Typ, kNormal);
        // 23:30 as hours of the day. The tolerance takes up the rounding of a time held as a
        // fraction of a day.
        EXPECT_NEAR(timeFraction(t.DatumZeit) * 24, 23.5, 1e-6);
        days.insert(wholeDay(t.DatumZeit));
        ids.insert(t.TUID);
    }
    EXPECT_EQ(days, ourDays(evening, from, to));
    // The appointments come from one event with one UID, yet each needs an identifier of its own
    // in the calendar.
    EXPECT_EQ(ids.size(), qsizetype(back->size()));

    QStringList unknownNotes;
    // A kind the export does not know costs just that entry: the file is still written with the
    // other one, and the note names the text and the number.
    ASSERT_TRUE(
        icsBytes({make(7, day(2024, 5, 2), QStringLiteral("sieben"), "u7"), plain}, options(), &unknownNotes)
            .ok());
    EXPECT_EQ(unknownNotes,
              QStringList{QStringLiteral("„sieben“ hat die unbekannte Art 7 und wurde nicht exportiert.")});

    // Nothing that can be written is an error.
    EXPECT_FALSE(icsBytes({never}, options()).ok());
    // A deleted entry is not exported. Alone in the list it leaves nothing to write, which gives
    // the same error as an empty result.
    TTermin gone = plain;
    gone.del = 1;
    EXPECT_FALSE(icsBytes({gone}, options()).ok());
}

// Three events that name their time in different ways: in UTC, with a TZID that the file does not
// describe, and without a zone. The first two are moments and move with the local zone, the third
// keeps its hour wherever it is read.
TEST_F(Ics, TimesOfOtherZonesAreConvertedToLocalTime) {
    const QByteArray ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:utc\r\nDTSTAMP:"
        "20240101T000000Z\r\nDTSTART:20240701T220000Z\r\nSUMMARY:UTC\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:"
        "tokyo\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Asia/"
        "Tokyo:20240115T090000\r\nSUMMARY:Tokio\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:float\r\nDTSTAMP:"
        "20240101T000000Z\r\nDTSTART:20240115T090000\r\nSUMMARY:schwebend\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    auto r = parseIcs(ics, options(), kClock);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    ASSERT_EQ(r->size(), 3u);
    EXPECT_DOUBLE_EQ((*r)[0].DatumZeit, at(2024, 7, 2, 0, 0) + 0.0); // 22:00 UTC is midnight in summer
    EXPECT_FALSE(isTimed((*r)[0].DatumZeit));                        // and reads as all-day there
    // 09:00 in Tokyo is 00:00 UTC, and Berlin is an hour ahead of that in January.
    EXPECT_DOUBLE_EQ((*r)[1].DatumZeit, at(2024, 1, 15, 1, 0));
    EXPECT_DOUBLE_EQ((*r)[2].DatumZeit, at(2024, 1, 15, 9, 0));

    // The same bytes read in New York: 22:00Z is 18:00 there in summer, and midnight UTC in
    // January is 19:00 of the day before, so the date changes too. The fixture restores the zone
    // at the end.
    setZone("America/New_York");
    auto ny = parseIcs(ics, options(), kClock);
    ASSERT_TRUE(ny.ok());
    EXPECT_DOUBLE_EQ((*ny)[0].DatumZeit, at(2024, 7, 1, 18, 0));
    EXPECT_DOUBLE_EQ((*ny)[1].DatumZeit, at(2024, 1, 14, 19, 0));
}

// Midnight in Tokyo is 15:00 UTC of the day before, so an end of a series that lost its zone on
// the way would show as a shifted day. UTC covers the case in which local time and UTC are the
// same.
TEST_F(Ics, ExportInAZoneWithoutSummerTimeAndInUtc) {
    const std::vector<TTermin> entries{make(kNormal, at(2024, 7, 1, 9, 30), QStringLiteral("x"), "a"),
                                       series(at(2024, 1, 1, 19, 0), 1, 2, "b", day(2024, 6, 30))};
    for (const char* zone : {"UTC", "Asia/Tokyo"}) {
        // Set before the export, because writing and reading have to happen in the same zone for
        // the hours to agree.
        setZone(zone);
        auto bytes = icsBytes(entries, options());
        ASSERT_TRUE(bytes.ok()) << zone;
        auto back = parseIcs(*bytes, options(), kClock);
        ASSERT_TRUE(back.ok()) << zone;
        ASSERT_EQ(back->size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) expectSame((*back)[i], entries[i]);
    }
}

namespace {

struct Fixture {
    const char* file;
    std::size_t count;
};

} // namespace

// A rough check for all four files: they are read without an error, and each entry has a text and
// a short identifier. The tests after this one look at the entries in detail.
TEST_F(Ics, HandWrittenExportsOfOtherProgramsImport) {
    for (const char* file : {"rfc5545.ics", "google.ics", "thunderbird.ics", "outlook.ics"}) {
        QStringList notes;
        auto r = readIcs(QStringLiteral(ZF_TEST_DATA_DIR "/ics/") + QString::fromLatin1(file), options(),
                         kClock, &notes);
        ASSERT_TRUE(r.ok()) << file << ": " << r.error().toStdString();
        EXPECT_FALSE(r->empty()) << file;
        for (const TTermin& t : *r) {
            EXPECT_FALSE(t.Text.isEmpty()) << file;
            // Identifiers in such files can be far longer; the import has to bring them down to at
            // most eight characters, and not to none.
            EXPECT_LE(t.TUID.size(), 8) << file;
            EXPECT_FALSE(t.TUID.isEmpty()) << file;
        }
    }
}

// The entries are checked in the order of the file. One event can become a varying number of
// appointments, so from the fourth entry on an index walks along and each block moves it past its
// own entries.
TEST_F(Ics, Rfc5545Examples) {
    QStringList notes;
    auto r = readIcs(QStringLiteral(ZF_TEST_DATA_DIR "/ics/rfc5545.ics"), options(), kClock, &notes);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    const std::vector<TTermin>& v = *r;
    ASSERT_GE(v.size(), 6u);
    // A timed event over three days, to midnight of the fourth: a span over the three, its hours in the text.
    EXPECT_EQ(v[0].Typ, kMehrtaegig);
    EXPECT_DOUBLE_EQ(v[0].DatumZeit, day(2024, 9, 18));
    EXPECT_DOUBLE_EQ(v[0].DatumZeitEnde, day(2024, 9, 20));
    EXPECT_EQ(v[0].Text, QStringLiteral("Networld+Interop Conference and Exhibit (16:30 bis 00:00)\nAtlanta "
                                        "World Congress Center\nAtlanta, Georgia"));
    // DATE from 28 June to 9 July (exclusive): a span to 8 July.
    EXPECT_EQ(v[1].Typ, kMehrtaegig);
    EXPECT_DOUBLE_EQ(v[1].DatumZeit, day(2024, 6, 28));
    EXPECT_DOUBLE_EQ(v[1].DatumZeitEnde, day(2024, 7, 8));
    // A yearly all-day event: a yearly date with its first year.
    EXPECT_EQ(v[2].Typ, kJaehrlich);
    EXPECT_DOUBLE_EQ(v[2].DatumZeit, day(1997, 11, 2));
    // Every other week on three days has no series form: single appointments, said so.
    std::size_t i = 3;
    // Counts how many appointments the recurrence was split into; the total is checked after the
    // loop.
    int everyOther = 0;
    // 09:00 in New York is 15:00 here, but 14:00 in the week when only Europe has left summer time.
    EXPECT_DOUBLE_EQ(v[i].DatumZeit, at(2024, 9, 2, 15, 0));
    while (i < v.size() && v[i].Text.startsWith(QStringLiteral("Every other week"))) {
        EXPECT_EQ(v[i].Typ, kNormal);
        const double hour = timeFraction(v[i].DatumZeit) * 24;
        // Europe leaves summer time on 27 October 2024 and New York on 3 November. In the week
        // between, the distance is five hours instead of six, so 09:00 there is 14:00 here.
        const bool gap = v[i].DatumZeit > day(2024, 10, 27) && v[i].DatumZeit < day(2024, 11, 3);
        EXPECT_NEAR(hour, gap ? 14 : 15, 1e-6) << dateKey(v[i].DatumZeit).toStdString();
        ++everyOther;
        ++i;
    }
    // The weeks of 2 Sep, 16 Sep, ... 9 Dec with three days each, and Monday 23 December before UNTIL.
    EXPECT_EQ(everyOther, 25);
    EXPECT_TRUE(notes.join(u'\n').contains(QStringLiteral("Every other week")));
    // At least three more entries have to follow before the next blocks index into the list.
    ASSERT_LT(i + 3, v.size() + 1);
    // First Friday, ten times, at 09:00 in New York: 1 November falls into the week between the clock
    // changes, so there is no series at one local hour; single appointments, said so.
    const std::vector<double> firstFridays{
        at(2024, 9, 6, 15, 0), at(2024, 10, 4, 15, 0), at(2024, 11, 1, 14, 0), at(2024, 12, 6, 15, 0),
        at(2025, 1, 3, 15, 0), at(2025, 2, 7, 15, 0),  at(2025, 3, 7, 15, 0),  at(2025, 4, 4, 15, 0),
        at(2025, 5, 2, 15, 0), at(2025, 6, 6, 15, 0)};
    for (double want : firstFridays) {
        // Ends the test instead of reading past the end if fewer appointments came out.
        ASSERT_LT(i, v.size());
        EXPECT_EQ(v[i].Typ, kNormal);
        EXPECT_DOUBLE_EQ(v[i].DatumZeit, want) << dateKey(want).toStdString();
        ++i;
    }
    EXPECT_TRUE(notes.join(u'\n').contains(QStringLiteral("„Monthly on the first Friday")));
    // The last work day by BYSETPOS: single appointments.
    while (i < v.size() && v[i].Text.startsWith(QStringLiteral("The last work day"))) {
        // The number of these appointments is left open; the loop just requires that each is a
        // single one and then moves on.
        EXPECT_EQ(v[i].Typ, kNormal);
        ++i;
    }
    ASSERT_LT(i, v.size());
    EXPECT_EQ(v[i].Typ, kSerie);
    EXPECT_EQ(v[i].STconfi, 2000);
    EXPECT_EQ(v[i].STconfiNumber, 3);
    // DTSTART (24 September) is the first occurrence, though the rule does not name its day.
    EXPECT_EQ(v[i].STException, QStringLiteral("-2024.10.29+2024.09.24"));
    ++i;
    ASSERT_LT(i, v.size());
    EXPECT_EQ(v[i].Typ, kAufgabe);
    EXPECT_TRUE(v[i].checkable);
    EXPECT_DOUBLE_EQ(v[i].DatumZeit, day(2025, 4, 15));
    EXPECT_FALSE(v[i].checked);
    // The task is the last entry, so the index plus one is the size.
    EXPECT_EQ(i + 1,
              v.size()); // the journal and the free/busy time are not entries
}

TEST_F(Ics, GoogleExport) {
    auto r = readIcs(QStringLiteral(ZF_TEST_DATA_DIR "/ics/google.ics"), options(), kClock);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    const std::vector<TTermin>& v = *r;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].Text.toStdString(), "Zahnarzt\nOrt: Praxis Dr. Weber");
    EXPECT_DOUBLE_EQ(v[0].DatumZeit, at(2024, 3, 5, 9, 0));
    // The time stamp is taken over from the file in UTC, with its seconds, and not from the clock
    // of the import.
    EXPECT_DOUBLE_EQ(v[0].Timestamp, at(2024, 3, 1, 10, 10) + 10.0 / 86400);
    // The weekly series leaves out its deleted day and the days of its moved and cancelled occurrences; a
    // cancelled event is not taken.
    EXPECT_EQ(v[1].Typ, kSerie);
    EXPECT_EQ(v[1].STconfi, 3000); // every Monday
    EXPECT_DOUBLE_EQ(v[1].DatumZeit, at(2024, 1, 8, 18, 30));
    // Deleted on 22 January, moved on 29 January, cancelled on 5 February.
    EXPECT_EQ(v[1].STException, QStringLiteral("-2024.01.22-2024.01.29-2024.02.05"));
    EXPECT_EQ(v[2].Typ, kNormal);
    // The moved occurrence is an appointment of its own on 30 January, while its old day, the
    // 29th, is among the exceptions of the series. Without the exception the meeting would show
    // twice.
    EXPECT_DOUBLE_EQ(v[2].DatumZeit, at(2024, 1, 30, 19, 0));
    EXPECT_NE(v[1].TUID, QString());
    EXPECT_EQ(v[3].Typ, kJaehrlich);
    EXPECT_DOUBLE_EQ(v[3].DatumZeit, day(1980, 5, 17));
    EXPECT_EQ(v[4].Typ, kMehrtaegig);
    EXPECT_DOUBLE_EQ(v[4].DatumZeitEnde, day(2024, 8, 2));
    // Long identifiers give the same short one at every reading.
    auto again = readIcs(QStringLiteral(ZF_TEST_DATA_DIR "/ics/google.ics"), options(), kClock);
    ASSERT_TRUE(again.ok());
    // The short identifiers must follow from the file alone. A random or time-based one would
    // differ at the second reading.
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ((*again)[i].TUID, v[i].TUID);
}

TEST_F(Ics, ThunderbirdExport) {
    auto r = readIcs(QStringLiteral(ZF_TEST_DATA_DIR "/ics/thunderbird.ics"), options(), kClock);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    const std::vector<TTermin>& v = *r;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].Typ, kSerie);
    EXPECT_EQ(v[0].Text,
              QStringLiteral(
                  "Teamrunde im großen Besprechungsraum mit allen Kolleginnen und Kollegen der Abteilung"));
    EXPECT_EQ(v[0].STconfi, 2500);
    EXPECT_EQ(v[0].STconfiNumber, 1);
    EXPECT_DOUBLE_EQ(v[0].DatumZeitEnde, day(2024, 6, 28));
    EXPECT_EQ(v[0].k, 1); // "Rot"
    EXPECT_EQ(v[1].STconfi, 1);
    // On a series this flag says that the end in the next line counts.
    EXPECT_TRUE(v[1].checkable);
    // In Berlin this is 23:59:59, since summer time began that morning. Taking the UTC value with
    // the winter offset would give the same day, but an hour more would not.
    EXPECT_DOUBLE_EQ(v[1].DatumZeitEnde, day(2024, 3, 31)); // 21:59:59 UTC is the last second of 31 March
    EXPECT_EQ(v[1].Links, QStringLiteral("https://example.org/abfuhr"));
    EXPECT_EQ(v[2].Typ, kAufgabe);
    EXPECT_TRUE(v[2].checked);
    EXPECT_TRUE(v[2].checkable);
    EXPECT_EQ(v[2].k, 3); // "Blau"
    EXPECT_EQ(v[3].Typ, kAufgabe);
    EXPECT_FALSE(v[3].checkable);
    EXPECT_FALSE(v[3].checked);
}

// Besides the rules, this shows how a description and a place join the summary: description below
// it with its own empty line kept, the place as last line.
TEST_F(Ics, OutlookExport) {
    auto r = readIcs(QStringLiteral(ZF_TEST_DATA_DIR "/ics/outlook.ics"), options(), kClock);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    const std::vector<TTermin>& v = *r;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_DOUBLE_EQ(v[0].DatumZeit, at(2024, 4, 10, 10, 0));
    EXPECT_EQ(v[0].Text.toStdString(), "Projektbesprechung\nBitte Unterlagen mitbringen.\n\nOrt: Raum 4.12");
    EXPECT_EQ(v[1].STconfi, 1200);
    EXPECT_EQ(v[1].STconfiNumber, 2);
    EXPECT_EQ(v[2].STconfi, 1005);
    EXPECT_EQ(v[2].STconfiNumber, 1);
    EXPECT_EQ(v[3].STconfi, 3007);
    EXPECT_DOUBLE_EQ(v[3].DatumZeitEnde, day(2024, 4, 26));
    // The Outlook identifiers share their first characters; the derived ones do not.
    EXPECT_NE(v[0].TUID, v[1].TUID);
    EXPECT_NE(v[2].TUID, v[3].TUID);
}

// Each input has to end in an error, never in a partial list: a file cut in half, plain text, no
// bytes, deep nesting, a start that is no date, an event without a start, and an END that does not
// fit its BEGIN.
TEST_F(Ics, DamagedFilesGiveAGermanErrorAndNothing) {
    QByteArray good = *icsBytes(kindTable(), options());
    // Forty levels, each one properly closed, so this input is not refused for being cut off.
    QByteArray deep = "BEGIN:VCALENDAR\r\n";
    for (int i = 0; i < 40; ++i) deep += "BEGIN:X-DEEP\r\n";
    for (int i = 0; i < 40; ++i) deep += "END:X-DEEP\r\n";
    deep += "END:VCALENDAR\r\n";
    const QByteArray cases[] = {
        good.left(good.size() / 2),
        "Das ist kein Kalender.\r\n",
        QByteArray(),
        deep,
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nDTSTART:gestern\r\nSUMMARY:y\r\nEND:VEVENT\r\nEND:"
        "VCALENDAR\r\n",
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:x\r\nSUMMARY:ohne Beginn\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
    };
    for (const QByteArray& b : cases) {
        auto r = parseIcs(b, options(), kClock);
        EXPECT_FALSE(r.ok()) << b.left(60).toStdString();
    }
    QTemporaryDir dir;
    // Through a file the message also has to name it, exactly as spelled here, so the user knows
    // which file was meant.
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Kaputt.ICS"));
    test::writeFile(path, good.left(good.size() / 2));
    auto r = readIcs(path, options(), kClock);
    // The error text is read in the next lines and exists just when the reading failed.
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("Kaputt.ICS"))) << r.error().toStdString();
    EXPECT_TRUE(r.error().contains(QStringLiteral("abgeschnitten"))) << r.error().toStdString();
}

// A write that breaks off must leave the earlier file as it was, byte for byte.
TEST_F(Ics, WriteIsAtomic) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("a.ics"));
    const std::vector<TTermin> list = kindTable();
    ASSERT_TRUE(writeIcs(list, path, options()).ok());
    const QByteArray first = test::readFile(path);
    EXPECT_TRUE(first.startsWith("BEGIN:VCALENDAR\r\n"));
    WriteOptions failing;
    // Makes the write fail after 100 bytes, which is in the middle of the calendar.
    failing.failAfterBytes = 100;
    // Writes a shorter list over the full one, so the comparison below would notice both a
    // truncated file and a completed replacement.
    EXPECT_FALSE(writeIcs({list[0]}, path, options(), nullptr, failing).ok());
    EXPECT_EQ(test::readFile(path), first);
}

// An exception date libical reads but no calendar has (4048-02-44, from fuzzing) names no occurrence: the
// import skips it, and the export of what was read reads back.
TEST_F(Ics, AnImpossibleExceptionDateIsSkippedAndTheExportReadsBack) {
    auto r = readIcs(QStringLiteral(ZF_TEST_DATA_DIR "/fuzz/icalendar/export-does-not-read-back.ics"),
                     options(), kClock);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    ASSERT_FALSE(r->empty());
    auto bytes = icsBytes(*r, options(), nullptr);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    // This is how libical writes a date it cannot represent; in the file it would be unreadable
    // for any program.
    EXPECT_FALSE(bytes->contains("00000000T000000"));
    auto back = parseIcs(*bytes, options(), kClock);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    // Same number of entries on both ways: skipping the date must not cost the entry that carried
    // it.
    EXPECT_EQ(back->size(), r->size());
}

// libical writes no year after 3000 (a series in 4048, from fuzzing, was written as DTSTART 00000000T000000,
// which no program reads): such entries are left out and said so, what can be written reads back.
TEST_F(Ics, EntriesAfterTheYear3000AreLeftOutAndTheRestReadsBack) {
    // UTC and a zone on either side of it, as the limit must hold for local times as well as for
    // the UTC times in the file.
    for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin"}) {
        setZone(zone);
        // 3000 is the last year that is written and 3001 the first that is left out, so the limit
        // is tested from both sides.
        for (int year : {1900, 2100, 2500, 3000, 3001, 4048, 9998}) {
            SCOPED_TRACE(testing::Message() << zone << " " << year);
            std::vector<TTermin> list{make(kNormal, at(year, 8, 18, 9, 0), QStringLiteral("Termin"), "N1"),
                                      series(at(year, 8, 18, 9, 0), 1, 1, "S1"),
                                      series(day(year, 8, 18), 1, 1, "S2"),
                                      make(kJaehrlich, day(year, 8, 18), QStringLiteral("Jährlich"), "J1"),
                                      make(kAufgabe, day(year, 8, 18), QStringLiteral("Aufgabe"), "A1")};
            // Stands last and lies in 2024 with a stamp from the tested year. It must be kept even
            // when the stamp is past the limit, and it makes sure that the file is not empty when
            // the other entries are left out.
            list.push_back(make(kNormal, at(2024, 5, 1, 9, 0), QStringLiteral("Heute"), "N0"));
            list.back().Timestamp = at(year, 1, 1, 0, 0);
            QStringList notes;
            auto bytes = icsBytes(list, options(), &notes);
            ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
            EXPECT_FALSE(bytes->contains("00000000T000000")) << bytes->toStdString();
            auto back = parseIcs(*bytes, options(), kClock);
            ASSERT_TRUE(back.ok()) << back.error().toStdString();
            // Up to the year 3000 all six entries stay, after it just the last.
            const std::size_t kept = year <= 3000 ? list.size() : 1;
            ASSERT_EQ(back->size(), kept) << bytes->toStdString();
            // One note for each entry left out, so five or none.
            EXPECT_EQ(notes.filter(QStringLiteral("nach dem Jahr 3000")).size(), int(list.size() - kept));
            // libical has no summer time in the year 3000, so times that far may move by an hour; the day
            // holds.
            for (std::size_t i = 0; i + 1 < kept; ++i) {
                // Up to 2500 the value has to be exactly the same, hour included. The last entry
                // is not part of this comparison, and when it alone was kept the loop does not
                // run.
                if (year <= 2500) EXPECT_EQ((*back)[i].DatumZeit, list[i].DatumZeit) << i;
                else EXPECT_EQ(wholeDay((*back)[i].DatumZeit), wholeDay(list[i].DatumZeit)) << i;
            }
        }
    }
}

// The end of a series after the year 3000 cannot be written: the series stands without an end.
TEST_F(Ics, ASeriesEndingAfterTheYear3000StandsWithoutAnEnd) {
    // Both the end and two of the exceptions lie past the limit; just 8 January 2024 can be
    // written.
    std::vector<TTermin> list{series(day(2024, 1, 1), 1, 1, "S1", day(3500, 1, 1),
                                     QStringLiteral("-3200.01.01+3200.01.02-2024.01.08"))};
    QStringList notes;
    auto bytes = icsBytes(list, options(), &notes);
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    // The line break right after WEEKLY proves that neither an UNTIL nor another part follows.
    EXPECT_TRUE(bytes->contains("RRULE:FREQ=WEEKLY\r\n")) << bytes->toStdString();
    // Neither the day taken out nor the day added in the year 3200 may appear, in whatever form.
    EXPECT_FALSE(bytes->contains("32000101")) << bytes->toStdString();
    EXPECT_TRUE(bytes->contains("EXDATE;VALUE=DATE:20240108")) << bytes->toStdString();
    EXPECT_EQ(notes.filter(QStringLiteral("ohne Ende")).size(), 1) << notes.join(u'\n').toStdString();
    auto back = parseIcs(*bytes, options(), kClock);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    ASSERT_EQ(back->size(), 1u);
    // Mondays from 1 January 2024: the 15th still occurs, the 8th stays excluded.
    EXPECT_TRUE(occursOn((*back)[0], day(2024, 1, 15)));
    EXPECT_FALSE(occursOn((*back)[0], day(2024, 1, 8)));
}

// Found by fuzzing: a rule without a series form that began centuries ago ran out of iterations before the
// horizon (no appointments, and seconds per event); it now starts at the horizon. A COUNT is counted from
// DTSTART.
TEST_F(Ics, OldRulesWithoutASeriesFormReachTheHorizon) {
    // Builds an event at a Berlin time. The rules are inserted as complete lines, each with its
    // own line break, so an event can carry two of them; that combination has no series form. The
    // uid also serves as summary, by which the entries are told apart later.
    auto event = [](const char* uid, const char* start, const char* rules) {
        return QByteArray("BEGIN:VEVENT\r\nUID:") + uid +
               "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;TZID=" + "Europe/Berlin:" + start + "\r\n" + rules +
               "SUMMARY:" + uid + "\r\nEND:VEVENT\r\n";
    };
    // The first event starts in the year 1012 and its daily rule alone covers each day of the
    // horizon. The second has a COUNT, which can be cut short only by counting from its real
    // start.
    const QByteArray ics =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n" +
        event("old", "10120204T090000", "RRULE:FREQ=DAILY\r\nRRULE:FREQ=MONTHLY;BYDAY=2TU\r\n") +
        event("counted", "20000103T090000",
              "RRULE:FREQ=WEEKLY;COUNT=1300\r\nRRULE:FREQ=MONTHLY;BYDAY=2TU;COUNT=1\r\n") +
        "END:VCALENDAR\r\n";
    auto r = parseIcs(ics, options(), kClock);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    const int from = wholeDay(toDouble(options().horizonFrom)), to = wholeDay(toDouble(options().horizonTo));
    std::map<QString, std::set<int>> days;
    for (const TTermin& t : *r) {
        EXPECT_EQ(t.Typ, kNormal);
        // The hour stays 09:00 also across the clock changes within the horizon.
        EXPECT_DOUBLE_EQ(timeFraction(t.DatumZeit), 9.0 / 24) << t.Text.toStdString();
        // Collected by event in sets, so a day that both rules of an event name counts once.
        days[t.Text].insert(wholeDay(t.DatumZeit));
    }
    // Every day of the horizon, from its first.
    ASSERT_EQ(days[QStringLiteral("old")].size(), std::size_t(to - from + 1));
    // The appointments begin on the first day of the horizon itself, with no gap before the rule
    // sets in.
    EXPECT_EQ(*days[QStringLiteral("old")].begin(), from);
    // 1300 Mondays from 3 January 2000: the last on 25 November 2024.
    ASSERT_FALSE(days[QStringLiteral("counted")].empty());
    // If the 1300 weeks were counted from the horizon instead of from the start, the series would
    // run on past this day.
    EXPECT_EQ(*days[QStringLiteral("counted")].rbegin(), wholeDay(day(2024, 11, 25)));
}

namespace {

using CompPtr = std::unique_ptr<icalcomponent, CompFree>;

// Gives the events and tasks in the order of the file and passes over the rest, such as VTIMEZONE.
// The pointers belong to the calendar and are valid as long as it lives.
std::vector<icalcomponent*> componentsOf(icalcomponent* cal) {
    std::vector<icalcomponent*> out;
    for (icalcomponent* c = icalcomponent_get_first_component(cal, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(cal, ICAL_ANY_COMPONENT))
        if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT || icalcomponent_isa(c) == ICAL_VTODO_COMPONENT)
            out.push_back(c);
    return out;
}

// Gives the unescaped text of the first property of this kind. An absent property and an empty one
// both come out as an empty string, so the tables below use "" for none.
QString propertyText(icalcomponent* c, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(c, kind);
    if (!p) return {};
    return QString::fromUtf8(icalvalue_get_text(icalproperty_get_value(p)));
}

} // namespace

// Without DTEND or DURATION other programs give a timed event an hour of their own (khal then lists a 23:30
// appointment on the next day too); an all-day event ends after its day.
TEST_F(Ics, EveryEventSaysWhereItEnds) {
    const std::vector<TTermin> entries{
        make(kNormal, at(2024, 7, 1, 23, 30), QStringLiteral("spät"), "N1"),
        make(kNormal, day(2024, 3, 31), QStringLiteral("ganztägig"), "N2"),
        series(at(2024, 1, 1, 19, 0), 1, 2, "S1", day(2024, 6, 30)),
        series(day(2024, 1, 1), 0, 3, "S2"),
        series(at(2024, 5, 1, 23, 30), 0, -7, "S3"), // no RRULE form: written as dates
        make(kJaehrlich, day(1980, 5, 17), QStringLiteral("Geburtstag"), "J1"),
    };
    auto bytes = icsBytes(entries, options());
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    // A timed entry has a start but no length, which is written as a duration of zero.
    EXPECT_TRUE(bytes->contains("DURATION:PT0S\r\n")) << bytes->toStdString();
    CompPtr cal(icalparser_parse_string(bytes->constData()));
    ASSERT_TRUE(cal);
    const std::vector<icalcomponent*> events = componentsOf(cal.get());
    // Also the series without an RRULE form is one event with a list of dates, so events and
    // entries match in number.
    ASSERT_EQ(events.size(), entries.size());
    for (icalcomponent* ev : events) {
        const std::string uid = icalcomponent_get_uid(ev);
        const icaltimetype start = icalcomponent_get_dtstart(ev);
        icalproperty* dtend = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY);
        icalproperty* duration = icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY);
        // Exactly one of the two: with neither, readers assume a length of their own, and RFC 5545
        // does not allow both in one event.
        ASSERT_TRUE((dtend != nullptr) != (duration != nullptr)) << uid << "\n" << bytes->toStdString();
        if (start.is_date) {
            ASSERT_TRUE(dtend) << uid;
            const icaltimetype end = icalproperty_get_dtend(dtend);
            EXPECT_TRUE(end.is_date) << uid;
            // DTEND is the day after the last one, so for an all-day event it has to lie after the
            // start and not on it.
            EXPECT_GT(icaltime_compare_date_only(end, start), 0) << uid;
        } else {
            ASSERT_TRUE(duration) << uid;
            EXPECT_EQ(icaldurationtype_as_int(icalproperty_get_duration(duration)), 0) << uid;
        }
    }
    // And the entries read back as they were.
    auto back = parseIcs(*bytes, options(), kClock);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    // The series written as dates comes back as several appointments, so the total is not fixed.
    // Just the four entries before it keep their positions and can be compared one to one.
    ASSERT_GE(back->size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) expectSame((*back)[i], entries[i]);
}

// LOCATION is the text's last line, after the DESCRIPTION's lines.
TEST_F(Ics, ALocationIsReadAsTheLastLineOfTheText) {
    // Component name, the property lines in the order they stand in the file, and the text of the
    // resulting entry.
    struct Case {
        const char* component;
        const char* properties;
        const char* text;
    };
    // The place comes last even when the file names it first. A description that begins with the
    // summary does not repeat it in the text. An empty LOCATION adds no line, and a line break
    // inside one becomes a comma, so the place stays a single line.
    const Case cases[] = {
        {"VEVENT", "SUMMARY:Zahnarzt\r\nLOCATION:Praxis Dr. Weber\r\n", "Zahnarzt\nOrt: Praxis Dr. Weber"},
        {"VEVENT", "SUMMARY:Projekt\r\nDESCRIPTION:Projekt\\nUnterlagen mitbringen\r\nLOCATION:Raum 4.12\r\n",
         "Projekt\nUnterlagen mitbringen\nOrt: Raum 4.12"},
        {"VEVENT", "LOCATION:Raum 4\\, Haus B\\; Süd\r\nSUMMARY:Projekt\r\nDESCRIPTION:Unterlagen\r\n",
         "Projekt\nUnterlagen\nOrt: Raum 4, Haus B; Süd"},
        {"VEVENT", "LOCATION:Berlin\r\n", "Ort: Berlin"},
        {"VEVENT", "SUMMARY:Treffen\r\nLOCATION:\r\n", "Treffen"},
        {"VEVENT", "SUMMARY:Treffen\r\nLOCATION:Haus A\\nRaum 2\r\n", "Treffen\nOrt: Haus A, Raum 2"},
        {"VTODO", "SUMMARY:Schlüssel abholen\r\nLOCATION:Rathaus\r\n", "Schlüssel abholen\nOrt: Rathaus"},
    };
    for (const Case& c : cases) {
        // The component name is used for BEGIN and END, so events and tasks run through the same
        // frame.
        const QByteArray ics = QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:") +
                               c.component +
                               "\r\nUID:loc\r\nDTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240310\r\n" +
                               c.properties + "END:" + c.component + "\r\nEND:VCALENDAR\r\n";
        auto r = parseIcs(ics, options(), kClock);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        ASSERT_EQ(r->size(), 1u) << c.properties;
        EXPECT_EQ(r->front().Text.toStdString(), c.text) << c.properties;
    }
}

// A last line "Ort: " is written as LOCATION and left out of SUMMARY and DESCRIPTION; read back, the text is
// the same.
TEST_F(Ics, ALastLineOrtIsWrittenAsTheLocation) {
    // Gives the entry's text and the three properties it has to be split into.
    struct Case {
        const char* text;
        const char* summary;
        const char* description; // "" when there is none
        const char* location;    // "" when there is none
    };
    // A description is written just when the text has more than its first line left once the place
    // is gone; it then repeats the first line. In the third case the empty line before the place
    // survives as the line break at the end of "Projekt".
    const Case cases[] = {
        {"Zahnarzt\nOrt: Praxis Dr. Weber", "Zahnarzt", "", "Praxis Dr. Weber"},
        {"Projekt\nUnterlagen\nOrt: Raum 4, Haus B; Eingang \\ Süd", "Projekt", "Projekt\nUnterlagen",
         "Raum 4, Haus B; Eingang \\ Süd"},
        {"Projekt\n\nOrt: Raum 4", "Projekt", "Projekt\n", "Raum 4"},
        // The only line is the summary.
        {"Ort: Berlin", "Ort: Berlin", "", ""},
        {"\nOrt: Berlin", "", "\nOrt: Berlin", ""},
        // Not the last line, not "Ort: ", or a space a reader would cut off: text.
        {"Treffen\nOrt: Berlin\nmit Anna", "Treffen", "Treffen\nOrt: Berlin\nmit Anna", ""},
        {"Treffen\nOrt:Berlin", "Treffen", "Treffen\nOrt:Berlin", ""},
        {"Treffen\nOrt:  Berlin", "Treffen", "Treffen\nOrt:  Berlin", ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // Appointments and tasks are written as different components, but their texts have to be
        // split in the same way.
        for (int typ : {int(kNormal), int(kAufgabe)}) {
            SCOPED_TRACE(testing::Message() << c.text << " kind " << typ);
            const TTermin t = make(typ, day(2024, 3, 10), text, "loc");
            auto bytes = icsBytes({t}, options());
            ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
            CompPtr cal(icalparser_parse_string(bytes->constData()));
            ASSERT_TRUE(cal);
            const std::vector<icalcomponent*> items = componentsOf(cal.get());
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(propertyText(items[0], ICAL_SUMMARY_PROPERTY).toStdString(), c.summary);
            EXPECT_EQ(propertyText(items[0], ICAL_DESCRIPTION_PROPERTY).toStdString(), c.description);
            EXPECT_EQ(propertyText(items[0], ICAL_LOCATION_PROPERTY).toStdString(), c.location);
            auto back = parseIcs(*bytes, options(), kClock);
            ASSERT_TRUE(back.ok()) << back.error().toStdString();
            ASSERT_EQ(back->size(), 1u);
            // The reader must undo the split exactly, including an empty line or a second space
            // that would be lost if the parts were trimmed.
            EXPECT_EQ(back->front().Text.toStdString(), c.text);
        }
    }
    // Line breaks are LF, whatever the text had.
    auto bytes = icsBytes({make(kNormal, day(2024, 3, 10), QStringLiteral("Treffen\r\nOrt: Berlin"), "crlf")},
                          options());
    ASSERT_TRUE(bytes.ok());
    // The CR of the input must not stay behind at the end of the first line, nor keep "Ort: " from
    // being found as a last line.
    EXPECT_TRUE(bytes->contains("LOCATION:Berlin\r\n")) << bytes->toStdString();
    auto back = parseIcs(*bytes, options(), kClock);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->front().Text, QStringLiteral("Treffen\nOrt: Berlin"));
}

// RFC 5545 §3.1: lines of at most 75 octets, ended by CRLF, folded with a space; a fold never splits a UTF-8
// character, so every physical line is valid UTF-8 by itself.
TEST_F(Ics, LinesAreFoldedAt75OctetsBetweenCharacters) {
    // Characters of two, three and four octets alternate with escapes of two. One repetition takes
    // 17 octets in the file, and the growing run of x in front shifts it, so the fold at 75 meets
    // different places in the pattern.
    std::vector<TTermin> entries;
    // Multi-octet characters and escapes at every offset against the fold.
    for (int offset = 0; offset < 8; ++offset) {
        TTermin t = make(kNormal, at(2024, 3, 5, 9, 30),
                         QString(offset, u'x') + QStringLiteral("ü€😀,;\\\n").repeated(30) +
                             QStringLiteral("\nOrt: ") + QStringLiteral("Straße 😀;").repeated(12),
                         "F");
        // Gives the entries F0 to F7, as they would otherwise share one identifier.
        t.TUID += QString::number(offset);
        entries.push_back(t);
    }
    TTermin task = make(kAufgabe, day(2024, 7, 31), QStringLiteral("Einkauf"), "T1");
    // The name of the list is written to another property than the text, and has to be escaped and
    // folded there too.
    task.Liste = QStringLiteral("Büro, Haus; Garten \\ ").repeated(10) + QStringLiteral("Ende");
    entries.push_back(task);
    auto bytes = icsBytes(entries, options());
    ASSERT_TRUE(bytes.ok()) << bytes.error().toStdString();
    ASSERT_TRUE(bytes->endsWith("END:VCALENDAR\r\n"));
    // With as many LF as CRLF, and as many CR, no line break stands alone in the file.
    EXPECT_EQ(bytes->count('\n'), bytes->count("\r\n"));
    EXPECT_EQ(bytes->count('\r'), bytes->count("\r\n"));
    int folded = 0;
    for (const QByteArray& line : bytes->split('\n')) {
        if (line.isEmpty()) continue;
        // Splitting at LF leaves the CR on each line; it belongs to the line break and does not
        // count towards the 75 octets.
        const QByteArray content = line.chopped(1);
        EXPECT_LE(content.size(), 75) << content.toStdString();
        // A new decoder for each line, so it cannot finish a character begun on the line before:
        // octets left over from a split character are an error at the start of the next line.
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)QString(utf8(content));
        EXPECT_FALSE(utf8.hasError()) << content.toStdString();
        if (content.startsWith(' ')) ++folded;
    }
    // Guards the test itself: without enough folded lines the checks above would pass without
    // having tested a fold.
    EXPECT_GT(folded, 40);
    auto back = parseIcs(*bytes, options(), kClock);
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    ASSERT_EQ(back->size(), entries.size());
    // The folds and escapes have to vanish again when the file is read, so the long texts come
    // back letter by letter.
    for (std::size_t i = 0; i < entries.size(); ++i) expectSame((*back)[i], entries[i]);
}
