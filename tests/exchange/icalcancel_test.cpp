// Invitations called off (METHOD:CANCEL, RFC 5546): what a cancellation names in a calendar that imported
// the invitation before.
#include "exchange/icalendar.h"
#include "exchange/importing.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>

using namespace zf;

namespace {

// The parser and the calendar both take the time from this fixed clock, so no result depends on
// the day of the test run. It stands at 2 January 2026, before the first event of the invitations
// on 5 January.
const FixedClock kClock(QDateTime(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC));

// Pins the process to Berlin time, because the test data mixes local times with UTC times. An
// occurrence named as 17:00Z in January is the one at 18:00 here; in another zone the two would
// not meet, and the cancellation would find nothing.
class IcsCancel : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override {
        // A null array means the variable was not set at all. It is then removed again rather than
        // set to an empty value, since an empty TZ is a setting of its own and would change the
        // zone for tests that run later in the process.
        if (old_.isNull()) qunsetenv("TZ");
        else qputenv("TZ", old_);
        // The C library keeps the zone it read last, so a changed TZ reaches the local time
        // functions for certain after tzset.
        tzset();
    }
    // Built around the same day as kClock, so that the horizon and the clock agree.
    static IcsOptions options() { return IcsOptions::around(QDate(2026, 1, 2), defaultCategories()); }

private:
    // Read while the fixture is constructed, which is before SetUp overwrites the variable; this
    // is the value TearDown puts back.
    QByteArray old_ = qgetenv("TZ");
};

// Wraps components into one calendar. A null method leaves the METHOD line out. The body is joined
// directly to the END line, so it must end with a line break of its own.
QByteArray calendar(const char* method, const QByteArray& body) {
    QByteArray out = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//DE\n";
    // The explicit QByteArray makes the sum a string operation; two plain character pointers
    // cannot be added.
    if (method) out += QByteArray("METHOD:") + method + '\n';
    return out + body + "END:VCALENDAR\n";
}

// The lines must end with a line break, as END:VEVENT follows at once. The results can be
// concatenated, which is how the tests put several events into one calendar.
QByteArray vevent(const QByteArray& lines) {
    return "BEGIN:VEVENT\nDTSTAMP:20251220T100000Z\n" + lines + "END:VEVENT\n";
}

// Invitations as the calendar imported them.
const QByteArray kInvitations =
    vevent("UID:zahnarzt-20260310@praxis.example\nDTSTART:20260310T090000\nSUMMARY:Zahnarzt\n") +
    vevent("UID:chor@verein.example\nDTSTART:20260105T180000\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=10\n"
           "SUMMARY:Chor\n") +
    vevent("UID:chor@verein.example\nRECURRENCE-ID:20260112T180000\nDTSTART:20260113T190000\n"
           "SUMMARY:Chor verschoben\n") +
    // The last work day of the month has no series form: single appointments.
    vevent("UID:abschluss@firma.example\nDTSTART:20260130T170000\n"
           "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4\nSUMMARY:Monatsabschluss\n") +
    "BEGIN:VTODO\nUID:bericht@firma.example\nDTSTAMP:20251220T100000Z\nDUE;VALUE=DATE:20260220\n"
    "SUMMARY:Bericht\nEND:VTODO\n";

// One entry a cancellation removes, as text, day of the entry and the series day it takes out.
struct Removed {
    // Text of the entry as the calendar holds it, looked up through the index in the plan. For a
    // moved occurrence this is its own summary, not that of the series.
    QString text;
    QString on;         // dd.mm.yyyy of the entry
    // Filled from the optional day of a CancelTarget; a target without a day gives an empty
    // string.
    QString day;        // the series' day, empty for the whole entry
    bool later = false; // and every later day
    // Lets whole vectors be compared with EXPECT_EQ, so the order of the targets is part of what
    // is checked.
    friend bool operator==(const Removed&, const Removed&) = default;
};

// GoogleTest finds this operator through the type's namespace and prints readable entries when two
// lists differ, instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Removed& r) {
    return os << r.text.toStdString() << " " << r.on.toStdString() << " " << r.day.toStdString()
              << (r.later ? " and later" : "");
}

} // namespace

// Parsing for entries alone must treat a pure cancellation as a readable file with an empty
// result, not as an error and not as appointments, even where a component looks like a complete
// event with a start and a summary.
TEST_F(IcsCancel, ACancelFileAddsNoEntry) {
    // STATUS:CANCELLED and DTSTART are optional in a cancellation.
    const QByteArray cancel = calendar(
        "CANCEL", vevent("UID:zahnarzt-20260310@praxis.example\nDTSTART:20260310T090000\n"
                         "SUMMARY:Zahnarzt\n") +
                      vevent("UID:chor@verein.example\nRECURRENCE-ID:20260119T180000\nSUMMARY:Chor\n"));
    auto entries = parseIcs(cancel, options(), kClock);
    ASSERT_TRUE(entries.ok()) << entries.error().toStdString();
    EXPECT_TRUE(entries->empty());
    // Another calendar of the same file still adds its events.
    auto both =
        parseIcs(cancel + calendar("PUBLISH", vevent("UID:x\nDTSTART:20260311T100000\nSUMMARY:Neu\n")),
                 options(), kClock);
    // The input is two VCALENDAR objects one after the other. METHOD counts for its own calendar
    // alone: the CANCEL of the first must not swallow the event of the second, and the PUBLISH of
    // the second must not turn the first one's events into entries.
    ASSERT_TRUE(both.ok()) << both.error().toStdString();
    ASSERT_EQ(both->size(), 1u);
    EXPECT_EQ((*both)[0].Text, QStringLiteral("Neu"));
}

// Each case imports the same invitations into a new calendar, reads one cancellation, plans it and
// translates the plan back into texts and days. The plan is compared but not carried out, so the
// calendar keeps its entries throughout.
TEST_F(IcsCancel, ACancellationNamesTheEntriesOfTheInvitation) {
    struct Case {
        const char* name;
        // Exactly one component, because the loop asserts that it yields exactly one cancellation.
        QByteArray cancel;
        // Compared in order, so the entries have to stand here in the order in which the plan
        // names them.
        std::vector<Removed> removed;
        // Number of sentences about cancellations that matched nothing. Where a case removes
        // something this is 0, otherwise 1.
        int missing;
    };
    // Stands for a target without a day: the entry goes as a whole.
    const QString whole;
    // The choir meets on ten Mondays, 5 January to 9 March 2026, with the one of 12 January moved
    // to the 13th. So 20 January, a Tuesday, and 16 March, a week past the end, match nothing.
    // From 5 January on nothing of the series is left, so the whole entry is named instead of a
    // day; the moved occurrence is an entry of its own and stays in that case. The last work days
    // are 30 January, 27 February, 31 March and 30 April.
    const std::vector<Case> cases = {
        {"a single meeting",
         vevent("UID:zahnarzt-20260310@praxis.example\nDTSTART:20260310T090000\nSUMMARY:Zahnarzt\n"),
         {{"Zahnarzt", "10.03.2026", whole}},
         0},
        {"without DTSTART, which RFC 5546 allows",
         vevent("UID:zahnarzt-20260310@praxis.example\nSUMMARY:Zahnarzt\n"),
         {{"Zahnarzt", "10.03.2026", whole}},
         0},
        {"a whole series with its moved occurrence",
         vevent("UID:chor@verein.example\nDTSTART:20260105T180000\nRRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=10\n"
                "SUMMARY:Chor\n"),
         {{"Chor", "05.01.2026", whole}, {"Chor verschoben", "13.01.2026", whole}},
         0},
        {"one occurrence of a series",
         vevent("UID:chor@verein.example\nRECURRENCE-ID:20260119T180000\nSUMMARY:Chor\n"),
         {{"Chor", "05.01.2026", "19.01.2026"}},
         0},
        {"the moved occurrence, by the time it replaced",
         vevent("UID:chor@verein.example\nRECURRENCE-ID:20260112T180000\nSUMMARY:Chor\n"),
         {{"Chor verschoben", "13.01.2026", whole}},
         0},
        {"an occurrence and every later one",
         vevent("UID:chor@verein.example\nRECURRENCE-ID;RANGE=THISANDFUTURE:20260119T180000\nSUMMARY:Chor\n"),
         {{"Chor", "05.01.2026", "19.01.2026", true}},
         0},
        {"every occurrence from the first on",
         vevent("UID:chor@verein.example\nRECURRENCE-ID;RANGE=THISANDFUTURE:20260105T180000\nSUMMARY:Chor\n"),
         {{"Chor", "05.01.2026", whole}},
         0},
        {"from a day after the series' end",
         vevent("UID:chor@verein.example\nRECURRENCE-ID;RANGE=THISANDFUTURE:20260316T180000\nSUMMARY:Chor\n"),
         {},
         1},
        {"a day the series has no occurrence on",
         vevent("UID:chor@verein.example\nRECURRENCE-ID:20260120T180000\nSUMMARY:Chor\n"),
         {},
         1},
        {"a recurrence taken as single appointments",
         vevent("UID:abschluss@firma.example\nDTSTART:20260130T170000\n"
                "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4\nSUMMARY:Monatsabschluss\n"),
         {{"Monatsabschluss", "30.01.2026", whole},
          {"Monatsabschluss", "27.02.2026", whole},
          {"Monatsabschluss", "31.03.2026", whole},
          {"Monatsabschluss", "30.04.2026", whole}},
         0},
        {"one of those single appointments",
         vevent("UID:abschluss@firma.example\nRECURRENCE-ID:20260331T170000\nSUMMARY:Monatsabschluss\n"),
         {{"Monatsabschluss", "31.03.2026", whole}},
         0},
        {"the first of them, which carries the meeting's own identifier",
         vevent("UID:abschluss@firma.example\nRECURRENCE-ID:20260130T170000\nSUMMARY:Monatsabschluss\n"),
         {{"Monatsabschluss", "30.01.2026", whole}},
         0},
        {"a task",
         "BEGIN:VTODO\nUID:bericht@firma.example\nSUMMARY:Bericht\nEND:VTODO\n",
         {{"Bericht", "20.02.2026", whole}},
         0},
        {"a meeting the calendar never had", vevent("UID:fremd@example.org\nSUMMARY:Fremd\n"), {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new calendar per case, so that no case can see what another one left behind.
        Kalender kal(kClock);
        auto invitations = parseIcs(calendar("REQUEST", kInvitations), options(), kClock);
        ASSERT_TRUE(invitations.ok()) << invitations.error().toStdString();
        // The invitations go through prepareForImport with the calendar's entries and ids, so the
        // cancellation has to find them by what that step leaves in an entry. The loop is the last
        // use of the prepared entries, hence the move.
        for (TTermin& t : prepareForImport(*invitations, kal.termine(), kal.ids())) kal.append(std::move(t));
        // An entry of the user's own with the same text is never taken for the invitation.
        TTermin own = kal.newTermin();
        own.Text = QStringLiteral("Zahnarzt");
        // Same text, day and hour as the invited appointment; just the identifier tells them
        // apart. A match by text or time would add a second target to the dentist cases.
        own.DatumZeit = toDouble(QDate(2026, 3, 10), 9, 0);
        kal.append(std::move(own));

        // Unlike parseIcs, this keeps the cancellations beside the entries instead of giving the
        // entries alone.
        auto content = parseIcsContent(calendar("CANCEL", c.cancel), options(), kClock);
        ASSERT_TRUE(content.ok()) << content.error().toStdString();
        EXPECT_TRUE(content->entries.empty());
        // One component is one cancellation, however many entries it will hit: the month-end
        // recurrence later becomes four targets.
        ASSERT_EQ(content->cancelled.size(), 1u);
        const CancelPlan plan = planCancellations(kal, content->cancelled);
        std::vector<Removed> removed;
        // Targets hold an index into the calendar, so they are resolved here while the calendar is
        // still as it was when the plan was made.
        for (const CancelTarget& t : plan.targets)
            removed.push_back({kal.at(t.index).Text, dateKey(kal.at(t.index).DatumZeit),
                               t.day ? dateKey(*t.day) : QString(), t.andLater});
        EXPECT_EQ(removed, c.removed);
        // Prints the sentences on failure, which tell which cancellation found no entry.
        EXPECT_EQ(plan.missing.size(), c.missing) << plan.missing.join(u'\n').toStdString();
    }
}

// Planned against an empty calendar, so both cancellations miss. The sentence names a day just
// where the cancellation has a RECURRENCE-ID; the first one names the whole meeting and gets none.
TEST_F(IcsCancel, WhatIsNotInTheCalendarIsSaidWithItsTitleAndDay) {
    const QByteArray cancel = calendar(
        "CANCEL", vevent("UID:fremd@example.org\nSUMMARY:Teamrunde\n") +
                      vevent("UID:chor@verein.example\nRECURRENCE-ID:20260119T180000\nSUMMARY:Chor\n"));
    auto content = parseIcsContent(cancel, options(), kClock);
    ASSERT_TRUE(content.ok()) << content.error().toStdString();
    Kalender kal(kClock);
    const CancelPlan plan = planCancellations(kal, content->cancelled);
    EXPECT_TRUE(plan.targets.empty());
    EXPECT_EQ(
        plan.missing,
        QStringList({QStringLiteral("Der abgesagte Termin „Teamrunde“ ist nicht im Kalender; es wurde nichts "
                                    "geändert."),
                     QStringLiteral("Der abgesagte Termin „Chor“ am 19.01.2026 ist nicht im Kalender; es "
                                    "wurde nichts geändert.")}));
}

// An entry with its deletion mark set stays in the calendar but no longer counts as a match: the
// same cancellation finds it once and then reports it as missing.
TEST_F(IcsCancel, ADeletedEntryIsNotCancelledAgain) {
    Kalender kal(kClock);
    auto invitations = parseIcs(calendar("REQUEST", kInvitations), options(), kClock);
    ASSERT_TRUE(invitations.ok());
    for (TTermin& t : prepareForImport(*invitations, kal.termine(), kal.ids())) kal.append(std::move(t));
    auto content = parseIcsContent(
        calendar("CANCEL", vevent("UID:zahnarzt-20260310@praxis.example\nSUMMARY:Zahnarzt\n")), options(),
        kClock);
    ASSERT_TRUE(content.ok());
    CancelPlan plan = planCancellations(kal, content->cancelled);
    ASSERT_EQ(plan.targets.size(), 1u);
    // Sets the mark instead of removing the entry, which is what leaves an entry for the second
    // plan to pass over.
    kal.at(plan.targets[0].index).del = 1;
    plan = planCancellations(kal, content->cancelled);
    EXPECT_TRUE(plan.targets.empty());
    EXPECT_EQ(plan.missing.size(), 1);
}

// Overlapping cancellations of one series must be merged. Four components become two targets: the
// day named twice counts once, and 9 March falls into the range that starts on 2 March.
TEST_F(IcsCancel, SeveralCancellationsOfOneSeriesInOneFile) {
    Kalender kal(kClock);
    auto invitations = parseIcs(calendar("REQUEST", kInvitations), options(), kClock);
    ASSERT_TRUE(invitations.ok());
    for (TTermin& t : prepareForImport(*invitations, kal.termine(), kal.ids())) kal.append(std::move(t));
    // A day, the same day again in UTC, and every Monday from 2 March on; then the whole series.
    const QByteArray days =
        vevent("UID:chor@verein.example\nRECURRENCE-ID;TZID=Europe/Berlin:20260119T180000\nSUMMARY:Chor\n") +
        vevent("UID:chor@verein.example\nRECURRENCE-ID:20260119T170000Z\nSUMMARY:Chor\n") +
        vevent(
            "UID:chor@verein.example\nRECURRENCE-ID;RANGE=THISANDFUTURE:20260302T170000Z\nSUMMARY:Chor\n") +
        vevent("UID:chor@verein.example\nRECURRENCE-ID:20260309T180000\nSUMMARY:Chor\n");
    auto content = parseIcsContent(calendar("CANCEL", days), options(), kClock);
    ASSERT_TRUE(content.ok()) << content.error().toStdString();
    // 17:00Z is 18:00 in Berlin both on 19 January and on 2 March, as summer time starts at the
    // end of March. The UTC forms therefore name the same occurrences as the local ones.
    const CancelPlan plan = planCancellations(kal, content->cancelled);
    ASSERT_EQ(plan.targets.size(), 2u);
    EXPECT_EQ(kal.at(plan.targets[0].index).Text, QStringLiteral("Chor"));
    EXPECT_EQ(dateKey(*plan.targets[0].day), QStringLiteral("19.01.2026"));
    // A single day and an open range differ by this flag alone, so both values are checked.
    EXPECT_FALSE(plan.targets[0].andLater);
    EXPECT_EQ(dateKey(*plan.targets[1].day), QStringLiteral("02.03.2026"));
    EXPECT_TRUE(plan.targets[1].andLater);

    // The cancellation of the whole series comes last in the file, after the single days. The
    // order must not matter: the two day targets give way to the one for the whole entry.
    auto whole = parseIcsContent(
        calendar("CANCEL", days + vevent("UID:chor@verein.example\nDTSTART:20260105T180000\n"
                                         "RRULE:FREQ=WEEKLY;BYDAY=MO;COUNT=10\nSUMMARY:Chor\n")),
        options(), kClock);
    ASSERT_TRUE(whole.ok());
    const CancelPlan all = planCancellations(kal, whole->cancelled);
    // The whole series and its moved occurrence.
    ASSERT_EQ(all.targets.size(), 2u);
    // Without a day a target stands for the complete entry, so no leftover of the single days
    // remains in the plan.
    EXPECT_FALSE(all.targets[0].day);
    EXPECT_FALSE(all.targets[1].day);
}

// Reads from a file instead of bytes and asks for the notes as well. The four cancellations must
// arrive as such, with no entry beside them.
TEST_F(IcsCancel, TheCancellationFixtureReadsAsCancellationsOnly) {
    QStringList notes;
    auto content =
        readIcsContent(QStringLiteral(ZF_TEST_DATA_DIR "/ics/cancel.ics"), options(), kClock, &notes);
    ASSERT_TRUE(content.ok()) << content.error().toStdString();
    EXPECT_TRUE(content->entries.empty());
    EXPECT_EQ(content->cancelled.size(), 4u);
    // Nothing is taken, so nothing is dropped either.
    EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
}
