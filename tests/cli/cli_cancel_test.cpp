// zeitfalter-cli import of an invitation's cancellation (METHOD:CANCEL), and the note on what a file's events
// carry that the entries have no place for.
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "testfiles.h"

using namespace zf;
using zf::test::Cli;
using zf::test::CliRun;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// METHOD stands once per calendar and applies to all events in it. Each result is a complete
// VCALENDAR, so two of them can be joined into one file.
QByteArray calendar(const char* method, const QByteArray& events) {
    return QByteArray("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//DE\nMETHOD:") + method + '\n' + events +
           "END:VCALENDAR\n";
}

// One single appointment with an alarm, and one weekly series on Mondays from 5 January 2026. The
// tests below cancel them by these identifiers.
const QByteArray kInvitations =
    "BEGIN:VEVENT\nUID:zahnarzt-20260310@praxis.example\nDTSTAMP:20251220T100000Z\nDTSTART:20260310T090000\n"
    "SUMMARY:Zahnarzt\nBEGIN:VALARM\nACTION:DISPLAY\nTRIGGER:-PT1H\nDESCRIPTION:x\nEND:VALARM\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:chor@verein.example\nDTSTAMP:20251220T100000Z\nDTSTART:20260105T180000\n"
    "RRULE:FREQ=WEEKLY;BYDAY=MO\nSUMMARY:Chor\nEND:VEVENT\n";

// Neither event has a DTSTART, so the identifier has to lead to the entry. The first calls off the
// whole appointment; the second has a RECURRENCE-ID and so calls off just the Monday of 19
// January.
const QByteArray kCancellations =
    "BEGIN:VEVENT\nUID:zahnarzt-20260310@praxis.example\nDTSTAMP:20260101T100000Z\nSEQUENCE:1\n"
    "SUMMARY:Zahnarzt\nSTATUS:CANCELLED\nEND:VEVENT\n"
    "BEGIN:VEVENT\nUID:chor@verein.example\nDTSTAMP:20260101T100000Z\nRECURRENCE-ID:20260119T180000\n"
    "SUMMARY:Chor\nSTATUS:CANCELLED\nEND:VEVENT\n";

} // namespace

class CliCancel : public Cli {
protected:
    QTemporaryDir files;
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString path = files.filePath(name);
        writeFile(path, bytes);
        return path;
    }
    // Finds deleted entries too, which the tests need for checking isDeleted(). The pointer leads
    // into kal, so the calendar must be a named variable that outlives it.
    const TTermin* byText(const Kalender& kal, const QString& text) {
        for (const auto& t : kal.termine())
            if (t->Text == text) return t.get();
        return nullptr;
    }
};

// Runs the same cancellation three times: without --yes, with it, and again when there is nothing
// left to cancel.
TEST_F(CliCancel, ACancellationIsListedThenDeletesWithYes) {
    CliRun r =
        run({"import", file(QStringLiteral("einladung.ics"), calendar("REQUEST", kInvitations)), "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The alarm the entry cannot keep is said.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Hinweis: 1 Erinnerung (VALARM) wurde nicht übernommen.")))
        << r.err.toStdString();
    ASSERT_EQ(loaded().count(), 2);
    const QString cancel = file(QStringLiteral("absage.ics"), calendar("CANCEL", kCancellations));
    // The bytes of the store are kept to show that a run without --yes writes nothing at all, not
    // even an equal calendar in another form.
    const QByteArray before = readFile(storePath());

    r = run({"import", cancel});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    {
        const Kalender kal = loaded();
        EXPECT_EQ(r.out, QStringLiteral("Abgesagt: ") + byText(kal, QStringLiteral("Zahnarzt"))->toString() +
                             QStringLiteral("\nAbgesagt am 19.01.2026: ") +
                             byText(kal, QStringLiteral("Chor"))->toString() + u'\n');
    }
    EXPECT_EQ(readFile(storePath()), before);

    r = run({"import", cancel, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\n2 Termine wurden abgesagt und gelöscht.\n")))
        << r.out.toStdString();
    // The file brings no event of its own, so no line about an import may appear.
    EXPECT_FALSE(r.out.contains(QStringLiteral("importiert"))) << r.out.toStdString();
    {
        const Kalender kal = loaded();
        // Still two: a cancelled entry stays in the store and is marked as deleted.
        ASSERT_EQ(kal.count(), 2);
        EXPECT_TRUE(byText(kal, QStringLiteral("Zahnarzt"))->isDeleted());
        const TTermin* chor = byText(kal, QStringLiteral("Chor"));
        EXPECT_FALSE(chor->isDeleted());
        // The series itself lives on; the cancelled Monday is recorded as an exception with a
        // leading minus.
        EXPECT_EQ(chor->STException, QStringLiteral("-2026.01.19"));
    }

    // Once more: nothing left to remove, said, and the store stays as it is.
    const QByteArray after = readFile(storePath());
    r = run({"import", cancel, "--yes"});
    // Finding nothing to cancel is not an error, so the exit code stays 0.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral(
                         "Der abgesagte Termin „Zahnarzt“ ist nicht im Kalender; es wurde nichts geändert.\n"
                         "Der abgesagte Termin „Chor“ am 19.01.2026 ist nicht im Kalender; es wurde "
                         "nichts geändert.\n"
                         "Kein abgesagter Termin ist im Kalender; es wurde nichts gelöscht.\n"));
    EXPECT_EQ(readFile(storePath()), after);
}

TEST_F(CliCancel, OneCancelledEntryIsSaidInTheSingular) {
    ASSERT_EQ(
        run({"import", file(QStringLiteral("einladung.ics"), calendar("REQUEST", kInvitations)), "--yes"})
            .code,
        0);
    // The search starts at 10, past the first "BEGIN:VEVENT" at 0, and finds the second one; what
    // lies before it is the appointment's cancellation alone.
    const QByteArray only = kCancellations.left(kCancellations.indexOf("BEGIN:VEVENT", 10));
    CliRun r = run({"import", file(QStringLiteral("absage.ics"), calendar("CANCEL", only)), "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\n1 Termin wurde abgesagt und gelöscht.\n")))
        << r.out.toStdString();
}

// THISANDFUTURE calls off the occurrence of Monday, 2 March, and all later ones. The event has no
// STATUS, so METHOD:CANCEL alone must be enough.
TEST_F(CliCancel, ACancellationFromADayOnEndsTheSeriesTheDayBefore) {
    ASSERT_EQ(
        run({"import", file(QStringLiteral("einladung.ics"), calendar("REQUEST", kInvitations)), "--yes"})
            .code,
        0);
    const QString cancel =
        file(QStringLiteral("absage.ics"),
             calendar("CANCEL", "BEGIN:VEVENT\nUID:chor@verein.example\nDTSTAMP:20260101T100000Z\n"
                                "RECURRENCE-ID;RANGE=THISANDFUTURE:20260302T180000\n"
                                "SUMMARY:Chor\nEND:VEVENT\n"));
    CliRun r = run({"import", cancel});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Abgesagt ab dem 02.03.2026: "))) << r.out.toStdString();
    r = run({"import", cancel, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The count speaks of one deleted appointment, although the entry stays and only its series is
    // shortened, as the checks below show.
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\n1 Termin wurde abgesagt und gelöscht.\n")))
        << r.out.toStdString();
    const Kalender kal = loaded();
    const TTermin* chor = byText(kal, QStringLiteral("Chor"));
    ASSERT_TRUE(chor);
    EXPECT_FALSE(chor->isDeleted());
    // The Monday before stays; the cancelled one and the next are gone.
    QStringList withChor;
    // Collects the key of each returned day that lists the choir, so the check covers what a user
    // would see and not how the end of the series is stored.
    for (const QJsonValue& d : days({"2026-02-23", "2026-03-09"}))
        for (const QJsonValue& e : d.toObject().value(QStringLiteral("termine")).toArray())
            if (e.toObject().value(QStringLiteral("Text")).toString() == QStringLiteral("Chor"))
                withChor << d.toObject().value(QStringLiteral("key")).toString();
    EXPECT_EQ(withChor, QStringList{QStringLiteral("23.02.2026")});
}

// The cancelling part names both identifiers, and the bringing part uses both again. So the
// identifier alone cannot decide: the stored appointment goes, while the two entries from the same
// file stay.
TEST_F(CliCancel, AFileThatBringsAndCancelsDoesBoth) {
    ASSERT_EQ(
        run({"import", file(QStringLiteral("einladung.ics"), calendar("REQUEST", kInvitations)), "--yes"})
            .code,
        0);
    // The meeting moves: the old invitation is called off and a new one comes, with an identifier of its own.
    const QByteArray moved =
        calendar("CANCEL", "BEGIN:VEVENT\nUID:zahnarzt-20260310@praxis.example\nSUMMARY:Zahnarzt\n"
                           "END:VEVENT\nBEGIN:VEVENT\nUID:zahnarzt-20260317@praxis.example\n"
                           "SUMMARY:Zahnarzt neu\nEND:VEVENT\n") +
        calendar("REQUEST", "BEGIN:VEVENT\nUID:zahnarzt-20260317@praxis.example\n"
                            "DTSTART:20260317T090000\nSUMMARY:Zahnarzt neu\nEND:VEVENT\n"
                            "BEGIN:VEVENT\nUID:zahnarzt-20260310@praxis.example\n"
                            "DTSTART:20260310T100000\nSUMMARY:Zahnarzt später\nEND:VEVENT\n");
    CliRun r = run({"import", file(QStringLiteral("verlegt.ics"), moved), "--yes"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Two imported, one cancelled: the cancellation of the new identifier hits nothing, as no
    // entry with it was in the store before.
    EXPECT_TRUE(r.out.endsWith(
        QStringLiteral("2 Termine wurden importiert.\n1 Termin wurde abgesagt und gelöscht.\n")))
        << r.out.toStdString();
    const Kalender kal = loaded();
    EXPECT_TRUE(byText(kal, QStringLiteral("Zahnarzt"))->isDeleted());
    // What the file brings is never what it calls off.
    EXPECT_FALSE(byText(kal, QStringLiteral("Zahnarzt neu"))->isDeleted());
    // Has the identifier of the deleted appointment and is still kept, because it came with this
    // file.
    EXPECT_FALSE(byText(kal, QStringLiteral("Zahnarzt später"))->isDeleted());
}
