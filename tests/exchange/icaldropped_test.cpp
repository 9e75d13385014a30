// What an iCalendar file's events carry that the entries have no place for is counted, by property, in one
// sentence of the import's notes.
#include "exchange/icalendar.h"

#include <gtest/gtest.h>

using namespace zf;

namespace {

// Fixed so that the reading does not depend on the day of the test run; the day is the one
// options() is built around.
const FixedClock kClock(QDateTime(QDate(2026, 1, 2), QTime(12, 0), Qt::UTC));

// With the default categories, so that a name such as "Rot" is known and is not counted as
// dropped, while "Arbeit" and "Sport" are.
IcsOptions options() { return IcsOptions::around(QDate(2026, 1, 2), defaultCategories()); }

// An event that loses nothing by itself: whatever the notes count comes from the extra lines.
// These must end with a line break, because END:VEVENT follows directly. Tests with several events
// pass a different uid for each.
QByteArray event(const QByteArray& lines, const QByteArray& uid = "e1") {
    return "BEGIN:VEVENT\nUID:" + uid +
           "\nDTSTAMP:20251220T100000Z\nDTSTART:20260310T090000\nSUMMARY:Termin\n" + lines + "END:VEVENT\n";
}

// Leaves METHOD out, so the events are read as plain entries.
QByteArray calendar(const QByteArray& body) {
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//DE\n" + body + "END:VCALENDAR\n";
}

// A complete component that can be repeated by concatenation: kAlarm + kAlarm inside an event
// counts as two alarms.
const QByteArray kAlarm =
    "BEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT15M\nDESCRIPTION:Erinnerung\nEND:VALARM\n";

// The notes of reading the file; the sentence is the last of them.
QStringList notesOf(const QByteArray& ics, std::size_t* entries = nullptr) {
    QStringList notes;
    auto r = parseIcs(ics, options(), kClock, &notes);
    // A failed reading is reported here without ending the helper, so the caller still gets the
    // notes there are and an entry count of 0.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().toStdString());
    if (entries) *entries = r.ok() ? r->size() : 0;
    return notes;
}

} // namespace

// Counting follows the property. Attendees count once per event, so an organizer with two
// attendees is one list, while comments and unknown categories count one by one: "Rot,Arbeit"
// loses one, "Arbeit" and "Sport" lose two. Values that say no more than their absence, such as
// PRIORITY:0, CLASS:PUBLIC or STATUS:CONFIRMED, are not counted.
TEST(IcsDroppedProperties, EachPropertyIsCountedAndWhatIsTakenIsNot) {
    struct Case {
        QByteArray body;
        QString sentence; // empty: nothing was dropped
    };
    // The expected sentences also fix the grammar: singular and plural of noun and verb, and for
    // several properties a list with commas and "und" before the last.
    const std::vector<Case> cases = {
        {event(kAlarm), "1 Erinnerung (VALARM) wurde nicht übernommen."},
        {event(kAlarm + kAlarm), "2 Erinnerungen (VALARM) wurden nicht übernommen."},
        {event("ORGANIZER:mailto:chef@example.org\nATTENDEE:mailto:a@example.org\n"
               "ATTENDEE:mailto:b@example.org\n"),
         "1 Teilnehmerliste wurde nicht übernommen."},
        {event("ATTENDEE:mailto:a@example.org\n"), "1 Teilnehmerliste wurde nicht übernommen."},
        {event("PRIORITY:1\n"), "1 Priorität (PRIORITY) wurde nicht übernommen."},
        {event("PRIORITY:0\n"), {}}, // undefined
        {event("CLASS:PRIVATE\n"), "1 Vertraulichkeitsangabe (CLASS) wurde nicht übernommen."},
        {event("CLASS:PUBLIC\n"), {}},
        {event("STATUS:TENTATIVE\n"), "1 Vorbehalt (STATUS:TENTATIVE) wurde nicht übernommen."},
        {event("STATUS:CONFIRMED\n"), {}},
        {event("GEO:52.52;13.40\n"), "1 Geoposition (GEO) wurde nicht übernommen."},
        {event("RESOURCES:Beamer,Flipchart\n"), "1 Ressourcenliste (RESOURCES) wurde nicht übernommen."},
        {event("CONTACT:Frau Meier\\, 030 1234\n"), "1 Kontaktangabe (CONTACT) wurde nicht übernommen."},
        {event("COMMENT:eins\nCOMMENT:zwei\n"), "2 Kommentare (COMMENT) wurden nicht übernommen."},
        // The first address is the entry's link.
        {event("ATTACH:https://example.org/agenda.pdf\n"), {}},
        {event("ATTACH:https://example.org/agenda.pdf\nATTACH:https://example.org/plan.pdf\n"),
         "1 Anhang (ATTACH) wurde nicht übernommen."},
        {event("URL:https://example.org/\nATTACH:https://example.org/agenda.pdf\n"),
         "1 Anhang (ATTACH) wurde nicht übernommen."},
        {event("ATTACH;ENCODING=BASE64;VALUE=BINARY:SGFsbG8=\n"),
         "1 Anhang (ATTACH) wurde nicht übernommen."},
        {event("CATEGORIES:Rot\n"), {}},
        {event("CATEGORIES:Rot,Arbeit\n"), "1 Kategorie (CATEGORIES) wurde nicht übernommen."},
        {event("CATEGORIES:Arbeit\nCATEGORIES:Sport\n"),
         "2 Kategorien (CATEGORIES) wurden nicht übernommen."},
        {"BEGIN:VTODO\nUID:t1\nSUMMARY:Bericht\nPERCENT-COMPLETE:40\nEND:VTODO\n",
         "1 Fortschrittsangabe (PERCENT-COMPLETE) wurde nicht übernommen."},
        {"BEGIN:VTODO\nUID:t1\nSUMMARY:Bericht\nPERCENT-COMPLETE:100\nSTATUS:COMPLETED\nEND:VTODO\n", {}},
        {"BEGIN:VTODO\nUID:t1\nSUMMARY:Bericht\n" + kAlarm + "END:VTODO\n",
         "1 Erinnerung (VALARM) wurde nicht übernommen."},
        // A cancelled event is not taken, so nothing of it is dropped.
        {event("STATUS:CANCELLED\n" + kAlarm), {}},
        // A recurrence taken as single appointments lost its alarm once, not once per appointment.
        {event("RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=4\n" + kAlarm),
         "1 Erinnerung (VALARM) wurde nicht übernommen."},
        {event("PRIORITY:5\nGEO:1;2\nCOMMENT:x\n"),
         "1 Priorität (PRIORITY), 1 Geoposition (GEO) und 1 Kommentar (COMMENT) wurden nicht übernommen."},
    };
    for (const Case& c : cases) {
        // The body names the case in a failure message, since the cases have no names of their
        // own.
        SCOPED_TRACE(c.body.toStdString());
        const QStringList notes = notesOf(calendar(c.body));
        if (c.sentence.isEmpty()) {
            // Looks for the wording instead of an empty list, because a file may give notes of
            // another kind.
            EXPECT_TRUE(notes.filter(QStringLiteral("nicht übernommen")).isEmpty())
                << notes.join(u'\n').toStdString();
        } else {
            // Stops the test before last(), which must not be called on an empty list.
            ASSERT_FALSE(notes.isEmpty());
            // The last note, as others may come before it, such as the one for a recurrence that
            // is split into single appointments.
            EXPECT_EQ(notes.last().toStdString(), c.sentence.toStdString());
        }
    }
}

// The counts are summed over the file and not reported per event: four events with three alarms
// each give 12, and the three with an attendee give 3 lists.
TEST(IcsDroppedProperties, OneSentenceForTheWholeFile) {
    // Twelve alarms over four events, three of them with attendees.
    QByteArray body;
    for (int i = 0; i < 4; ++i) {
        QByteArray lines = kAlarm + kAlarm + kAlarm;
        if (i < 3) lines += "ATTENDEE:mailto:a@example.org\n";
        // Identifiers e0 to e3 keep the events apart, so that four entries come back.
        body += event(lines, "e" + QByteArray::number(i));
    }
    std::size_t entries = 0;
    const QStringList notes = notesOf(calendar(body), &entries);
    EXPECT_EQ(entries, 4u);
    // Compares the complete notes, so a second sentence or a repetition per event would fail.
    EXPECT_EQ(notes.join(u'\n').toStdString(),
              "12 Erinnerungen (VALARM) und 3 Teilnehmerlisten wurden nicht übernommen.");
    // The same counts are open to callers as numbers, by kind of property, and are filled without
    // a list for notes being passed.
    auto content = parseIcsContent(calendar(body), options(), kClock);
    ASSERT_TRUE(content.ok());
    EXPECT_EQ(content->dropped[IcsDropped::Alarms], 12);
    EXPECT_EQ(content->dropped[IcsDropped::Attendees], 3);
}

// What the program writes itself must come back without a note about losses, including the
// category and the link.
TEST(IcsDroppedProperties, OurOwnExportDropsNothing) {
    TTermin t;
    t.TUID = QStringLiteral("AbCdEfGh");
    t.DatumZeit = toDouble(QDate(2026, 3, 10), 9, 0);
    t.Text = QStringLiteral("Termin");
    t.k = 5; // "Derzeit Ausgeblendet"
    t.Links = QStringLiteral("https://example.org/");
    auto bytes = icsBytes({t}, options());
    ASSERT_TRUE(bytes.ok());
    // Read into a calendar whose categories have other names: the number decides, nothing is lost.
    QStringList notes;
    // Index 4 holds category number 5. With its name changed, the name in the file no longer fits,
    // so the entry can keep its 5 solely through the number that the export wrote beside it.
    IcsOptions other = options();
    other.categories[4].name = QStringLiteral("Privat");
    auto back = parseIcs(*bytes, other, kClock, &notes);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0].k, 5);
}
