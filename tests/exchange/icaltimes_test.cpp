// Days and hours of iCalendar files as other programs write them: zones, clock changes, series ends,
// exceptions, overrides and ends of events.
#include "exchange/icalendar.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

#include "icsdays.h"

using namespace zf;

namespace {

// The clock handed to parseIcs stands still at the start of 2026, so a result does not depend on
// the day the tests are run. It lies on the same day as the centre of the window in options().
const FixedClock kClock(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));

// The import window is fixed around the same day. It matters for a rule without COUNT or UNTIL,
// which has no end of its own. The export in the gap test uses these options too.
IcsOptions options() { return IcsOptions::around(QDate(2026, 1, 1)); }

// END:VCALENDAR is appended directly, so the body has to end with a line break. Several components
// can be joined with + before they are passed in.
QByteArray calendar(const QByteArray& body) {
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//Hand//DE\n" + body + "END:VCALENDAR\n";
}

// The lines need a line break after the last property, or END:VEVENT would run into it. Two events
// with the same uid belong together: one with a RECURRENCE-ID overrides occurrences of the other.
QByteArray vevent(const QByteArray& uid, const QByteArray& lines) {
    return "BEGIN:VEVENT\nUID:" + uid + "\nDTSTAMP:20251201T000000Z\n" + lines + "END:VEVENT\n";
}

// What one import gave: the entries, and the messages for the user about whatever could not be
// taken over as it was. After a failed parse the entries are empty, while the notes hold what was
// written up to then.
struct Read {
    std::vector<TTermin> entries;
    QStringList notes;
};

// A failed parse is recorded with EXPECT because ASSERT cannot be used in a function that returns
// a value. The test goes on with an empty list, so a test that indexes entries has to assert their
// number first.
Read read(const QByteArray& ics) {
    Read r;
    auto entries = parseIcs(ics, options(), kClock, &r.notes);
    EXPECT_TRUE(entries.ok()) << entries.error().toStdString();
    if (entries.ok()) r.entries = *entries;
    return r;
}

// Compares what a user would see on each day rather than the stored fields. An occurrence outside
// the range leaves no line, so with the defaults a stray entry in 2025 or 2027 goes unnoticed
// here.
QStringList lines(const Read& r, QDate from = QDate(2026, 1, 1), QDate to = QDate(2026, 12, 31)) {
    return test::icsDayLines(r.entries, from, to);
}

// One event and the day lines it has to give. The event is a complete VEVENT, as vevent() builds
// it, and the lines stand in day order because that is how they are collected.
struct Case {
    const char* name;
    QByteArray event;
    QStringList expected; // from 1 January to 31 December 2026
};

// Each case is parsed as a calendar of its own, so cases cannot influence each other through equal
// UIDs. The lines are joined into one string, which makes a missing, an extra and a misplaced line
// all count as a difference. Notes are printed on failure but not compared.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Read r = read(calendar(c.event));
        EXPECT_EQ(lines(r).join(u'\n').toStdString(), c.expected.join(u'\n').toStdString())
            << c.name << "\n"
            << r.notes.join(u'\n').toStdString();
    }
}

// The expected hours are Berlin's local hours unless a test changes the zone. Berlin is set after
// each test, which undoes such a change even if the test stopped at an ASSERT; the zone before the
// first test comes from the environment of the process.
class IcsTimes : public ::testing::Test {
protected:
    void TearDown() override { setZone("Europe/Berlin"); }
    static void setZone(const char* zone) {
        // Changing TZ is not enough by itself: tzset makes the C library take up the new value,
        // which localtime_r is not required to do on its own.
        qputenv("TZ", zone);
        tzset();
    }
};

} // namespace

// BYDAY is judged in the zone of the start, and each occurrence is converted afterwards. Monday 5
// January 23:30 UTC therefore lands on Tuesday 00:30. On workdays, Friday 9 January 23:30 UTC
// lands on Saturday the 10th, and the next one on Tuesday the 13th. New York's 09:00 is 14:00 UTC
// on 2 March, so 15:00 here; on 9 March it is 13:00 UTC, so 14:00; from 30 March summer time here
// makes it 15:00 again.
TEST_F(IcsTimes, SeriesOfOtherZonesFallOnTheirLocalDaysAndHours) {
    expectCases({
        {"UTC, Monday 23:30 is Tuesday 00:30 here",
         vevent("utc", "DTSTART:20260105T233000Z\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=3\nSUMMARY:Spät\n"),
         {"2026-01-06 00:30 Spät", "2026-01-13 00:30 Spät", "2026-01-20 00:30 Spät"}},
        // The US leave winter time on 8 March, Europe on 29 March.
        {"New York, Monday 09:00 across both clock changes",
         vevent("ny", "DTSTART;TZID=America/New_York:20260302T090000\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=6\n"
                      "SUMMARY:Call\n"),
         {"2026-03-02 15:00 Call", "2026-03-09 14:00 Call", "2026-03-16 14:00 Call", "2026-03-23 14:00 Call",
          "2026-03-30 15:00 Call", "2026-04-06 15:00 Call"}},
        {"Kolkata keeps +05:30 all year",
         vevent("in",
                "DTSTART;TZID=Asia/Kolkata:20260327T090000\nRRULE:FREQ=DAILY;COUNT=4\nSUMMARY:Standup\n"),
         {"2026-03-27 04:30 Standup", "2026-03-28 04:30 Standup", "2026-03-29 05:30 Standup",
          "2026-03-30 05:30 Standup"}},
        {"UTC on workdays, shifted into the next day",
         vevent("wd", "DTSTART:20260108T233000Z\nRRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=3\n"
                      "SUMMARY:Nacht\n"),
         {"2026-01-09 00:30 Nacht", "2026-01-10 00:30 Nacht", "2026-01-13 00:30 Nacht"}},
        {"UTC in winter only: the same local hour, a series of its own",
         vevent("w", "DTSTART:20260105T080000Z\nRRULE:FREQ=WEEKLY;UNTIL=20260119T080000Z\nSUMMARY:Winter\n"),
         {"2026-01-05 09:00 Winter", "2026-01-12 09:00 Winter", "2026-01-19 09:00 Winter"}},
    });
}

TEST_F(IcsTimes, ASeriesThatKeepsItsLocalHourStaysASeriesAndOneThatDoesNotIsSaidSo) {
    // 08:00 UTC is 09:00 in Berlin on 5, 12 and 19 January alike, so a single series entry can
    // hold the event and there is nothing to tell the user.
    const Read winter = read(calendar(
        vevent("w", "DTSTART:20260105T080000Z\nRRULE:FREQ=WEEKLY;UNTIL=20260119T080000Z\nSUMMARY:Winter\n")));
    ASSERT_EQ(winter.entries.size(), 1u);
    EXPECT_EQ(winter.entries[0].Typ, kSerie);
    EXPECT_TRUE(winter.notes.isEmpty()) << winter.notes.join(u'\n').toStdString();

    // The local hour changes between 15:00 and 14:00, which one series entry cannot express, so
    // the occurrences become separate normal entries. The rule has no end, so their number follows
    // from the import window and the test asks just for more than one.
    const Read ny = read(calendar(vevent(
        "ny", "DTSTART;TZID=America/New_York:20260302T090000\nRRULE:FREQ=WEEKLY;BYDAY=MO\nSUMMARY:Call\n")));
    ASSERT_GT(ny.entries.size(), 1u);
    for (const TTermin& t : ny.entries) EXPECT_EQ(t.Typ, kNormal);
    // One note stands for the whole event, however many entries it was split into. The assertion
    // also protects the access to notes[0] below.
    ASSERT_EQ(ny.notes.size(), 1) << ny.notes.join(u'\n').toStdString();
    EXPECT_TRUE(ny.notes[0].contains(QStringLiteral("„Call“"))) << ny.notes[0].toStdString();
    EXPECT_TRUE(ny.notes[0].contains(QStringLiteral("einzelne Termine"))) << ny.notes[0].toStdString();
}

// UNTIL is compared with the start of each occurrence as a moment, not by its date. Midnight UTC
// on 16 March is 01:00 in Berlin, so the 09:00 of that day is out and the 15th is the last. 08:00
// UTC on 14 March is exactly 09:00, and the limit itself still counts. The floating 08:59:59 is
// one second too early for the 14th.
TEST_F(IcsTimes, AnUntilWithATimeEndsAtThatMoment) {
    expectCases({
        {"UTC midnight is before 09:00 on the 16th",
         vevent("u", "DTSTART;TZID=Europe/Berlin:20260312T090000\nRRULE:FREQ=DAILY;UNTIL=20260316T000000Z\n"
                     "SUMMARY:Kurs\n"),
         {"2026-03-12 09:00 Kurs", "2026-03-13 09:00 Kurs", "2026-03-14 09:00 Kurs",
          "2026-03-15 09:00 Kurs"}},
        {"09:00 Berlin itself is included",
         vevent("i", "DTSTART;TZID=Europe/Berlin:20260312T090000\nRRULE:FREQ=DAILY;UNTIL=20260314T080000Z\n"
                     "SUMMARY:Kurs\n"),
         {"2026-03-12 09:00 Kurs", "2026-03-13 09:00 Kurs", "2026-03-14 09:00 Kurs"}},
        {"floating UNTIL in the start's zone",
         vevent("f", "DTSTART:20260312T090000\nRRULE:FREQ=DAILY;UNTIL=20260314T085959\nSUMMARY:Kurs\n"),
         {"2026-03-12 09:00 Kurs", "2026-03-13 09:00 Kurs"}},
    });
}

// The override moves 19 January 10:00 to 20 January 11:30, and the same shift of one day and
// ninety minutes applies to what follows: 26 January becomes the 27th, 2 February the 3rd, 9
// February the 10th. COUNT=6 still covers both parts together, two occurrences before the change
// and four from it on.
TEST_F(IcsTimes, ThisAndFutureMovesEveryLaterOccurrence) {
    const QByteArray master = vevent("team", "DTSTART;TZID=Europe/Berlin:20260105T100000\n"
                                             "RRULE:FREQ=WEEKLY;COUNT=6\nSUMMARY:Teamrunde\n");
    // RECURRENCE-ID names the start the occurrence had under the rule, DTSTART the new one. The
    // shift is the difference of the two, so both are needed.
    const QByteArray future =
        vevent("team", "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20260119T100000\n"
                       "DTSTART;TZID=Europe/Berlin:20260120T113000\nSUMMARY:Teamrunde neu\n");
    const QStringList expected{"2026-01-05 10:00 Teamrunde",     "2026-01-12 10:00 Teamrunde",
                               "2026-01-20 11:30 Teamrunde neu", "2026-01-27 11:30 Teamrunde neu",
                               "2026-02-03 11:30 Teamrunde neu", "2026-02-10 11:30 Teamrunde neu"};
    // The override may come before its series.
    for (const QByteArray& body : {master + future, future + master}) {
        const Read r = read(calendar(body));
        EXPECT_EQ(lines(r), expected) << r.notes.join(u'\n').toStdString();
        // The events share the UID "team", yet each entry made from them needs a TUID of its own.
        // A duplicate would make the set smaller than the list.
        QSet<QString> ids;
        for (const TTermin& t : r.entries) ids.insert(t.TUID);
        EXPECT_EQ(ids.size(), qsizetype(r.entries.size()));
    }
    // A single moved occurrence after the range point stays where it was moved to.
    const QByteArray single = vevent("team", "RECURRENCE-ID;TZID=Europe/Berlin:20260202T100000\n"
                                             "DTSTART;TZID=Europe/Berlin:20260204T080000\nSUMMARY:Einmal\n");
    // The single override names the original start, 2 February 10:00. The range alone would put
    // that occurrence on 3 February at 11:30; its own override wins with 4 February 08:00, and the
    // following one is still shifted to the 10th.
    const Read r = read(calendar(master + future + single));
    EXPECT_EQ(lines(r), (QStringList{"2026-01-05 10:00 Teamrunde", "2026-01-12 10:00 Teamrunde",
                                     "2026-01-20 11:30 Teamrunde neu", "2026-01-27 11:30 Teamrunde neu",
                                     "2026-02-04 08:00 Einmal", "2026-02-10 11:30 Teamrunde neu"}));
    // Cancelled from one occurrence on: the series ends before it.
    const QByteArray cancelled =
        vevent("team", "RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:"
                       "20260119T100000\nDTSTART;TZID=Europe/Berlin:20260119T100000\n"
                       "STATUS:CANCELLED\nSUMMARY:Teamrunde\n");
    // The cancelled occurrence of 19 January and the ones after it are gone, which leaves the 5th
    // and the 12th of the six.
    EXPECT_EQ(lines(read(calendar(master + cancelled))),
              (QStringList{"2026-01-05 10:00 Teamrunde", "2026-01-12 10:00 Teamrunde"}));
}

// A skipped time is read with the offset from before the change. Berlin's 02:30 at +01:00 is 01:30
// UTC, which the clock shows as 03:30. New York's 02:30 at -05:00 is 07:30 UTC, 08:30 here. A time
// that occurs twice is the earlier one: 01:30 at -04:00 is 05:30 UTC, 06:30 here, where the second
// would give 07:30.
TEST_F(IcsTimes, ATimeInTheSpringGapIsTheHourAfterAndAnAutumnTimeTheFirst) {
    expectCases({
        {"Berlin 02:30 on 29 March",
         vevent("g", "DTSTART;TZID=Europe/Berlin:20260329T023000\nSUMMARY:Lücke\n"),
         {"2026-03-29 03:30 Lücke"}},
        {"floating 02:30 on 29 March",
         vevent("f", "DTSTART:20260329T023000\nSUMMARY:Lücke\n"),
         {"2026-03-29 03:30 Lücke"}},
        {"New York 02:30 on 8 March is 03:30 EDT",
         vevent("n", "DTSTART;TZID=America/New_York:20260308T023000\nSUMMARY:Lücke\n"),
         {"2026-03-08 08:30 Lücke"}},
        {"New York 01:30 on 1 November, the first of the two",
         vevent("a", "DTSTART;TZID=America/New_York:20261101T013000\nSUMMARY:Doppelt\n"),
         {"2026-11-01 06:30 Doppelt"}},
    });
    // A series through the gap stays one series at its hour, as one typed in here: on 29 March its 02:30 is
    // the moment of 03:30. libical alone would carry the 03:30 on to the later days.
    for (const char* rule : {"DAILY", "WEEKLY"}) {
        // 22 March, 29 March and 5 April are Sundays, so the daily and the weekly rule both pass
        // through the gap and go on after it. UNTIL lies at noon UTC on 5 April, late enough to
        // include that day's 02:30.
        const Read r = read(calendar(vevent("s", QByteArray("DTSTART;TZID=Europe/Berlin:20260322T023000\n"
                                                            "RRULE:FREQ=") +
                                                     rule + ";UNTIL=20260405T120000Z\nSUMMARY:Früh\n")));
        ASSERT_EQ(r.entries.size(), 1u) << rule;
        EXPECT_EQ(r.entries[0].Typ, kSerie) << rule;
        const QStringList got = lines(r);
        ASSERT_FALSE(got.isEmpty()) << rule;
        // The day line prints the hour stored in the series entry, which is why it reads 02:30
        // even on the day that has no such hour.
        EXPECT_TRUE(got.contains(QStringLiteral("2026-03-29 02:30 Früh"))) << rule;
        EXPECT_EQ(got.last(), QStringLiteral("2026-04-05 02:30 Früh")) << rule;
    }
    // Read in New York, Berlin's 02:30 on 25 October is the first one, 00:30 UTC.
    setZone("America/New_York");
    // New York is at -04:00 on that day, so 00:30 UTC is 20:30 on the evening before. The second
    // 02:30 in Berlin would be 01:30 UTC and show as 21:30. TearDown puts Berlin back.
    const Read r =
        read(calendar(vevent("b", "DTSTART;TZID=Europe/Berlin:20261025T023000\nSUMMARY:Doppelt\n")));
    EXPECT_EQ(lines(r), QStringList{"2026-10-24 20:30 Doppelt"});
}

TEST_F(IcsTimes, OurOwnExportOfATimeInTheGapReadsBackAsTheHourAfter) {
    TTermin t;
    t.Typ = kNormal;
    // The stored number is a plain day and hour without a zone, so it can hold 02:30 on a day
    // whose clock skips that hour. The export has to write it in a form the import can settle.
    t.DatumZeit = toDouble(QDate(2026, 3, 29), 2, 30);
    t.Text = QStringLiteral("Nachtzug");
    t.TUID = QStringLiteral("gap1");
    auto bytes = icsBytes({t}, options());
    ASSERT_TRUE(bytes.ok());
    const Read r = read(*bytes);
    EXPECT_EQ(lines(r), QStringList{"2026-03-29 03:30 Nachtzug"}) << bytes->toStdString();
}

// An EXDATE is matched as a moment, whatever zone it is written in. The occurrence on 12 January
// at 09:00 in Berlin is 08:00 UTC and 03:00 in New York, so each of these removes it, while 10:00
// on the same day removes nothing.
TEST_F(IcsTimes, AnExdateRemovesOnlyTheOccurrenceItNames) {
    // Ends with a line break, so a case can append its EXDATE line and still have a well-formed
    // event.
    const QByteArray weekly = "DTSTART;TZID=Europe/Berlin:20260105T090000\nRRULE:FREQ=WEEKLY;COUNT=3\n"
                              "SUMMARY:Kurs\n";
    const QStringList all{"2026-01-05 09:00 Kurs", "2026-01-12 09:00 Kurs", "2026-01-19 09:00 Kurs"};
    const QStringList without12{"2026-01-05 09:00 Kurs", "2026-01-19 09:00 Kurs"};
    // A series whose local hour changes, 15:00 on 2 March and 14:00 afterwards. Its 09:00 on 9
    // March is 13:00 UTC, the moment the last case excludes, so exceptions are checked for such
    // series as well.
    const QByteArray nyWeekly = "DTSTART;TZID=America/New_York:20260302T090000\nRRULE:FREQ=WEEKLY;COUNT=3\n"
                                "SUMMARY:Call\n";
    expectCases({
        {"another hour", vevent("h", weekly + "EXDATE;TZID=Europe/Berlin:20260112T100000\n"), all},
        {"the same instant in UTC", vevent("u", weekly + "EXDATE:20260112T080000Z\n"), without12},
        {"the same instant in New York",
         vevent("n", weekly + "EXDATE;TZID=America/New_York:20260112T030000\n"), without12},
        {"the occurrence itself", vevent("o", weekly + "EXDATE;TZID=Europe/Berlin:20260112T090000\n"),
         without12},
        {"a date in a date series",
         vevent("d", "DTSTART;VALUE=DATE:20260105\nRRULE:FREQ=WEEKLY;COUNT=3\nEXDATE;VALUE=DATE:20260112\n"
                     "SUMMARY:Kurs\n"),
         {"2026-01-05 - Kurs", "2026-01-19 - Kurs"}},
        {"another hour in a zone series",
         vevent("z", nyWeekly + "EXDATE;TZID=America/New_York:20260309T100000\n"),
         {"2026-03-02 15:00 Call", "2026-03-09 14:00 Call", "2026-03-16 14:00 Call"}},
        {"the instant in a zone series",
         vevent("y", nyWeekly + "EXDATE:20260309T130000Z\n"),
         {"2026-03-02 15:00 Call", "2026-03-16 14:00 Call"}},
    });
}

// An entry over several days has no time of its own, so the hours go into its text. 17:00 UTC plus
// 40 hours is 09:00 UTC two days later, hence 18:00 to 10:00. 22:00 to 23:30 UTC stays within one
// day there but is 23:00 to 00:30 here, so it covers two. An end at 00:00 adds no further day,
// because the end is not part of the event.
TEST_F(IcsTimes, ATimedEventOverSeveralDaysShowsOnEveryDayWithItsHours) {
    expectCases({
        {"Friday evening to Sunday morning",
         vevent("k", "DTSTART;TZID=Europe/Berlin:20260306T180000\nDTEND;TZID=Europe/Berlin:20260308T100000\n"
                     "SUMMARY:Konferenz\nDESCRIPTION:Konferenz\\nHalle 3\n"),
         {"2026-03-06 - Konferenz (18:00 bis 10:00)", "2026-03-07 - Konferenz (18:00 bis 10:00)",
          "2026-03-08 - Konferenz (18:00 bis 10:00)"}},
        {"by DURATION",
         vevent("d", "DTSTART:20260306T170000Z\nDURATION:PT40H\nSUMMARY:Messe\n"),
         {"2026-03-06 - Messe (18:00 bis 10:00)", "2026-03-07 - Messe (18:00 bis 10:00)",
          "2026-03-08 - Messe (18:00 bis 10:00)"}},
        {"past midnight in local time only",
         vevent("m", "DTSTART:20260110T220000Z\nDTEND:20260110T233000Z\nSUMMARY:Party\n"),
         {"2026-01-10 - Party (23:00 bis 00:30)", "2026-01-11 - Party (23:00 bis 00:30)"}},
        {"ending at midnight stays on its day",
         vevent("e", "DTSTART;TZID=Europe/Berlin:20260306T200000\nDTEND;TZID=Europe/Berlin:20260307T000000\n"
                     "SUMMARY:Abend\n"),
         {"2026-03-06 20:00 Abend"}},
    });
    // The rest of the text stays.
    const Read r = read(calendar(
        vevent("k", "DTSTART;TZID=Europe/Berlin:20260306T180000\nDTEND;TZID=Europe/Berlin:20260308T100000\n"
                    "SUMMARY:Konferenz\nDESCRIPTION:Halle 3\n")));
    // The three days come from one entry that spans them, not from three entries.
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].Typ, kMehrtaegig);
    // The hours are added to the first line, the one a day shows, and the description follows
    // below it unchanged.
    EXPECT_EQ(r.entries[0].Text, QStringLiteral("Konferenz (18:00 bis 10:00)\nHalle 3"));
}

// Events a and b lose an end that differs from their start. A duration of zero ends where it
// begins and d names no end, so neither has anything to lose and the note counts 2 of the 4.
TEST_F(IcsTimes, TheEndOfAnEventOnItsStartDayIsCounted) {
    const Read r = read(calendar(
        vevent("a", "DTSTART;TZID=Europe/Berlin:20260306T090000\nDTEND;TZID=Europe/Berlin:20260306T100000\n"
                    "SUMMARY:A\n") +
        vevent("b", "DTSTART;TZID=Europe/Berlin:20260307T090000\nDURATION:PT30M\nSUMMARY:B\n") +
        vevent("c", "DTSTART;TZID=Europe/Berlin:20260308T090000\nDURATION:PT0S\nSUMMARY:C\n") +
        vevent("d", "DTSTART;TZID=Europe/Berlin:20260309T090000\nSUMMARY:D\n")));
    EXPECT_EQ(r.entries.size(), 4u);
    EXPECT_EQ(
        r.notes.filter(QStringLiteral("Endzeit")),
        QStringList{QStringLiteral("Bei 2 Terminen wurde die Endzeit nicht übernommen; gespeichert wird "
                                   "nur der Beginn.")});
}

// A task is stored with its day and no time, so the due time moves into the text. A description
// that begins with the summary is not written twice: "Steuer" stands once, and "Belege" follows.
TEST_F(IcsTimes, ATasksDueTimeAndRuleAreNotLostSilently) {
    const Read r = read(
        calendar("BEGIN:VTODO\nUID:t1\nDTSTAMP:20251201T000000Z\nDUE;TZID=Europe/Berlin:20260310T170000\n"
                 "SUMMARY:Steuer\nDESCRIPTION:Steuer\\nBelege\nEND:VTODO\n"
                 "BEGIN:VTODO\nUID:t2\nDTSTAMP:20251201T000000Z\nDTSTART;VALUE=DATE:20260105\nDUE;VALUE=DATE:"
                 "20260106\n"
                 "RRULE:FREQ=WEEKLY;BYDAY=TU\nSUMMARY:Müll\nEND:VTODO\n"));
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].Typ, kAufgabe);
    EXPECT_TRUE(r.entries[0].checkable);
    EXPECT_EQ(r.entries[0].DatumZeit, toDouble(QDate(2026, 3, 10)));
    EXPECT_EQ(r.entries[0].Text, QStringLiteral("Steuer (fällig um 17:00)\nBelege"));
    // The day is taken from DUE, 6 January, and not from DTSTART, 5 January. The repetition is
    // dropped, and the note tells which single date was kept.
    EXPECT_EQ(r.entries[1].DatumZeit, toDouble(QDate(2026, 1, 6)));
    EXPECT_EQ(r.notes.filter(QStringLiteral("„Müll“")),
              QStringList{QStringLiteral("Die Aufgabe „Müll“ wiederholt sich (RRULE); übernommen wurde sie "
                                         "einmal, fällig am 06.01.2026.")});
}

// The local time decides: 23:00 UTC on 5 January is 00:00 on the 6th, so a counts like b. Event c
// is a plain date, all-day from the beginning, and is not counted.
TEST_F(IcsTimes, TimesAtMidnightAreAllDayAndCounted) {
    const Read r = read(calendar(vevent("a", "DTSTART:20260105T230000Z\nSUMMARY:A\n") +
                                 vevent("b", "DTSTART;TZID=Europe/Berlin:20260107T000000\nSUMMARY:B\n") +
                                 vevent("c", "DTSTART;VALUE=DATE:20260108\nSUMMARY:C\n")));
    EXPECT_EQ(lines(r), (QStringList{"2026-01-06 - A", "2026-01-07 - B", "2026-01-08 - C"}));
    EXPECT_EQ(r.notes, QStringList{QStringLiteral("2 Termine um 00:00 wurden als ganztägig übernommen.")});
    // The same note in the singular, which has its own wording for noun and verb.
    const Read one = read(calendar(vevent("b", "DTSTART;TZID=Europe/Berlin:20260107T000000\nSUMMARY:B\n")));
    EXPECT_EQ(one.notes, QStringList{QStringLiteral("1 Termin um 00:00 wurde als ganztägig übernommen.")});
}

TEST_F(IcsTimes, TheExpansionCapIsNamed) {
    // Three occurrences a day without an end use up 2000 entries in the 667th day, so the rule
    // runs into the cap.
    const Read r = read(calendar(vevent(
        "h", "DTSTART;TZID=Europe/Berlin:20250101T080000\nRRULE:FREQ=DAILY;BYHOUR=8,9,10\nSUMMARY:Oft\n")));
    EXPECT_EQ(r.entries.size(), 2000u);
    ASSERT_FALSE(r.notes.isEmpty());
    // The message about the cap is looked for at the end of the list, since other notes may stand
    // before it.
    EXPECT_TRUE(r.notes.last().endsWith(QStringLiteral("nach 2000 Terminen abgeschnitten.")))
        << r.notes.join(u'\n').toStdString();
}

TEST_F(IcsTimes, ASeriesThatEndsBeforeItBeginsIsNamed) {
    // UNTIL is 08:00 in Berlin, one hour before the first start at 09:00 on the same day. Not even
    // the first occurrence remains, so the event is named in a note instead of vanishing.
    const Read r = read(calendar(
        vevent("x", "DTSTART;TZID=Europe/"
                    "Berlin:20260312T090000\nRRULE:FREQ=DAILY;UNTIL=20260312T070000Z\nSUMMARY:Nie\n")));
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(r.notes, QStringList{QStringLiteral("Der Termin „Nie“ endet vor seinem Beginn und wurde nicht "
                                                  "übernommen.")});
}
