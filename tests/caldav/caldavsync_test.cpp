// One sync suite against both real servers: Radicale with its htpasswd login and Xandikos.
#include "caldav/caldavsync.h"
#include "caldav/davhttp.h"
#include "davservers.h"
#include "folder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace zf::test {
namespace {

using caldav::DavHttp;

// Gives each test a server of its own, while folder() makes as many separate data folders on it as
// the test needs, like several devices of one user.
class CalDavSuite : public ::testing::TestWithParam<DavKind> {
protected:
    std::unique_ptr<DavServer> server;

    void SetUp() override {
        ensureCoreApp();
        // These tests sync inside the test process, so the variable is set for the process itself,
        // before the first folder is made.
        qputenv("ZEITFALTER_KEYRING", "off");
        server = std::make_unique<DavServer>(GetParam());
        ASSERT_TRUE(server->start()) << davName(GetParam()) << " does not start";
    }
    void TearDown() override { server.reset(); }

    QString calendarUrl(const QString& root = {}) const {
        return (root.isEmpty() ? server->root() : root) + QString::fromUtf8(server->calendarPath().mid(1));
    }
    // Only the calendar address follows the given root; the server address stays the direct one.
    std::unique_ptr<Folder> folder(const QString& root = {}) {
        return std::make_unique<Folder>(server->root(), calendarUrl(root), server->user(),
                                        server->password());
    }
};

TEST_P(CalDavSuite, SetupFromTheRootFindsTheCalendar) {
    DavHttp http(QUrl(server->root()), server->user(), server->password());
    auto found = caldav::discover(http, QUrl(server->root()), QString());
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    EXPECT_EQ(found->chosen.url.toString(), calendarUrl());
    EXPECT_TRUE(found->chosen.tasks);
    // By the last path segment, whatever the display name.
    const QString segment = found->chosen.lastSegment();
    // Upper case is used on purpose: the name has to match whatever its case.
    auto named = caldav::discover(http, QUrl(server->root()), segment.toUpper());
    ASSERT_TRUE(named.ok()) << named.error().toStdString();
    EXPECT_EQ(named->chosen.url, found->chosen.url);
    // An unknown name is an error that repeats the name, not a silent choice of some other
    // calendar.
    auto missing = caldav::discover(http, QUrl(server->root()), QStringLiteral("gibt-es-nicht"));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().contains(QStringLiteral("gibt-es-nicht"))) << missing.error().toStdString();
    // From the calendar itself.
    auto direct = caldav::discover(http, QUrl(calendarUrl()), QString());
    ASSERT_TRUE(direct.ok()) << direct.error().toStdString();
    EXPECT_EQ(direct->chosen.url, found->chosen.url);
}

TEST_P(CalDavSuite, AnEventsOnlyCalendarKeepsTasksLocal) {
    ASSERT_EQ(server->makeCalendar(server->homePath() + "nurtermine/", {"VEVENT"}), 201);
    DavHttp http(QUrl(server->root()), server->user(), server->password());
    auto found = caldav::discover(http, QUrl(server->root()), QStringLiteral("nurtermine"));
    ASSERT_TRUE(found.ok()) << found.error().toStdString();
    // Without the restriction kept on the server, the calendar truly takes tasks and there is
    // nothing left to check.
    if (GetParam() == DavKind::Xandikos && found->chosen.tasks)
        GTEST_SKIP() << "Xandikos keeps no component set given to MKCALENDAR";
    EXPECT_FALSE(found->chosen.tasks);
    auto f = std::make_unique<Folder>(server->root(), found->chosen.url.toString(), server->user(),
                                      server->password());
    f->add(QStringLiteral("Termin"));
    f->add(QStringLiteral("Aufgabe"), 46400, 10);
    ASSERT_TRUE(f->sync().ok) << f->last.error.toStdString();
    // Two entries were added and one went up; the task was held back without making the sync fail.
    EXPECT_EQ(f->last.uploaded, 1);
    EXPECT_FALSE(f->settings.tasks);
    std::vector<TTermin> entries;
    for (const auto& t : f->kal().termine()) entries.push_back(*t);
    auto state = caldav::readState(f->session.dataDir());
    ASSERT_TRUE(state.ok());
    // The task is counted apart from the changes, so an entry that cannot go up does not show as
    // pending for good.
    const caldav::PendingCounts p = caldav::pendingCounts(entries, *state, f->settings.tasks);
    EXPECT_EQ(p.changed, 0);
    EXPECT_EQ(p.tasksLocal, 1);
}

TEST_P(CalDavSuite, FirstSyncOfAThousandEntriesReachesAnotherFolder) {
    auto a = folder();
    // Five kinds in turn, so each makes up 200 of the 1000 entries.
    const int kinds[] = {0, 1, 2, 4, 5};
    for (int i = 0; i < 1000; ++i) {
        TTermin t = a->kal().newTermin();
        t.Typ = std::uint8_t(kinds[i % 5]);
        t.Text = QStringLiteral("Eintrag %1").arg(i);
        // The whole part is the day, spread over 300 days, and the fraction is the time: 0.375 of
        // 24 hours is 9 o'clock. It goes to entries of kind 0 with an odd number, such as 5 and
        // 15.
        t.DatumZeit = 46380 + i % 300 + (t.Typ == 0 && i % 2 ? 0.375 : 0);
        // These two kinds span a period, so they also need an end, here two days later.
        if (t.Typ == 2 || t.Typ == 5) t.DatumZeitEnde = t.DatumZeit + 2;
        if (t.Typ == 4) t.STconfiNumber = 1; // daily
        a->kal().append(std::move(t));
    }
    // Saved once after the loop, not a thousand times inside it.
    a->save();
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    EXPECT_EQ(a->last.uploaded, 1000) << a->last.messages.mid(0, 3).join(u'\n').toStdString();
    EXPECT_EQ(server->members().size(), 1000);
    // Nothing more to do.
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    // None of the three counts can be negative, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(a->last.uploaded + a->last.downloaded + a->last.conflicts, 0);

    auto b = folder();
    ASSERT_TRUE(b->sync().ok) << b->last.error.toStdString();
    EXPECT_EQ(b->live(), 1000);
    // The first five entries cover the five kinds, and 999 is the last one written.
    for (int i : {0, 1, 2, 3, 4, 999}) {
        const QString text = QStringLiteral("Eintrag %1").arg(i);
        const TTermin* there = b->byText(text);
        ASSERT_NE(there, nullptr) << text.toStdString();
        const TTermin* here = a->byText(text);
        EXPECT_EQ(there->TUID, here->TUID);
        EXPECT_EQ(int(there->Typ), int(here->Typ)) << text.toStdString();
        // The doubles are compared exactly. That works because 0.375 has an exact binary form, and
        // it shows that the way through the server loses no part of the time.
        EXPECT_EQ(there->DatumZeit, here->DatumZeit) << text.toStdString();
    }
}

TEST_P(CalDavSuite, ChangesAndDeletionsTravelBothWays) {
    // Two folders on one calendar; a change made in a reaches b only after a has synced and then
    // b.
    auto a = folder();
    auto b = folder();
    a->add(QStringLiteral("Zahnarzt"));
    a->add(QStringLiteral("Friseur"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    ASSERT_TRUE(b->sync().ok) << b->last.error.toStdString();
    ASSERT_NE(b->byText(QStringLiteral("Zahnarzt")), nullptr);

    // Here to there.
    a->edit(QStringLiteral("Zahnarzt"), QStringLiteral("Zahnarzt 10 Uhr"));
    a->erase(QStringLiteral("Friseur"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    // The edit and the deletion are counted apart: one upload and one removal on the server.
    EXPECT_EQ(a->last.uploaded, 1);
    EXPECT_EQ(a->last.deletedRemote, 1);
    ASSERT_TRUE(b->sync().ok) << b->last.error.toStdString();
    EXPECT_NE(b->byText(QStringLiteral("Zahnarzt 10 Uhr")), nullptr);
    EXPECT_EQ(b->byText(QStringLiteral("Friseur")), nullptr);
    EXPECT_EQ(b->last.deletedLocal, 1);

    // Another client's plain requests.
    ASSERT_EQ(server->put("telefon.ics", eventIcs("telefon-1@example.org", "Vom Telefon")) / 100, 2);
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    TTermin* phone = a->byText(QStringLiteral("Vom Telefon"));
    ASSERT_NE(phone, nullptr);
    // A revision other than 0 marks an entry as known to the server; 0 would have it go up again
    // as new.
    EXPECT_NE(phone->Rev, 0) << "taken from the server, nothing pending";
    // iCalendar text writes a comma as a backslash and a comma. The entry has to come back with
    // the plain comma, as the lookup further down expects, and the event also moves to another
    // day.
    ASSERT_EQ(server->put("telefon.ics",
                          eventIcs("telefon-1@example.org", "Vom Telefon\\, verschoben", "20270108")) /
                  100,
              2);
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    EXPECT_EQ(a->byText(QStringLiteral("Vom Telefon")), nullptr)
        << a->last.summary().toStdString() << a->last.messages.join(u'\n').toStdString();
    ASSERT_NE(a->byText(QStringLiteral("Vom Telefon, verschoben")), nullptr);
    // An edit here keeps the other client's UID.
    a->edit(QStringLiteral("Vom Telefon, verschoben"), QStringLiteral("Vom Telefon, hier geändert"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    const RawAnswer got = server->get("telefon.ics");
    EXPECT_TRUE(got.body.contains("UID:telefon-1@example.org")) << got.body.toStdString();
    // Only the part before the umlaut is compared, so the check does not depend on how that letter
    // is written in the file.
    EXPECT_TRUE(got.body.contains("hier ge")) << got.body.toStdString();
    ASSERT_EQ(server->remove("telefon.ics") / 100, 2);
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    EXPECT_EQ(a->byText(QStringLiteral("Vom Telefon, hier geändert")), nullptr);
}

// Each way an edit meets another change; none loses an edit.
struct ConflictCase {
    const char* name;
    bool editHere, deleteHere, editThere, deleteThere;
    // What the folder holds afterwards (live texts) and what the server holds.
    QStringList here;
    // Counted after one more sync, which gives a conflict copy made in the first one the chance to
    // go up.
    int onServerAfterNextSync;
};

TEST_P(CalDavSuite, ConflictCasesKeepEveryEdit) {
    // When both sides were edited, the server's version keeps the entry and the local one becomes
    // a copy marked "(Konflikt)", so two remain on each side. An edit against a deletion wins,
    // whichever side made it.
    const ConflictCase cases[] = {
        {"both edited", true, false, true, false, {"Fassung Server", "Fassung hier (Konflikt)"}, 2},
        {"edited here, deleted there", true, false, false, true, {"Fassung hier"}, 1},
        {"deleted here, edited there", false, true, true, false, {"Fassung Server"}, 1},
    };
    int n = 0;
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file name and UID per case keep one case from being matched with an earlier one.
        const QByteArray name = "konflikt" + QByteArray::number(++n) + ".ics";
        const QByteArray uid = "konflikt-" + QByteArray::number(n) + "@example.org";
        ASSERT_EQ(server->put(name, eventIcs(uid, "Original")) / 100, 2);
        auto a = folder();
        ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
        ASSERT_NE(a->byText(QStringLiteral("Original")), nullptr);
        if (c.editHere) a->edit(QStringLiteral("Original"), QStringLiteral("Fassung hier"));
        if (c.deleteHere) a->erase(QStringLiteral("Original"));
        if (c.editThere) {
            ASSERT_EQ(server->put(name, eventIcs(uid, "Fassung Server")) / 100, 2);
        }
        if (c.deleteThere) {
            ASSERT_EQ(server->remove(name) / 100, 2);
        }
        // By now both sides have changed since the last sync, so this one call has to see and
        // settle the conflict.
        ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
        EXPECT_FALSE(a->last.messages.isEmpty()) << "the user is told";
        QStringList live;
        // Deleted entries stay in the list with a mark, so they are left out before comparing.
        for (const auto& t : a->kal().termine())
            if (!t->isDeleted()) live << t->Text;
        // The order of the entries does not matter, so both lists are sorted.
        live.sort();
        QStringList want = c.here;
        want.sort();
        EXPECT_EQ(live, want);
        ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
        EXPECT_EQ(server->members().size(), c.onServerAfterNextSync);
        ASSERT_TRUE(a->sync().ok);
        EXPECT_EQ(a->last.uploaded + a->last.downloaded + a->last.conflicts, 0) << "settled";
        // The cases share one server; leftovers would reach the next case's folder and spoil its
        // counts.
        for (const QByteArray& m : server->members()) server->remove(m);
    }
}

TEST_P(CalDavSuite, FirstSyncWithEntriesOnBothSidesMatchesByUid) {
    auto a = folder();
    a->add(QStringLiteral("Gleich"));
    a->add(QStringLiteral("Verschieden"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    // A second folder that holds the same entries, one of them changed, before it ever synced.
    auto b = folder();
    // The copies keep their TUID, by which the sync pairs them with the server's entries. Setting
    // Rev to 0 makes them look never synced.
    for (const auto& t : a->kal().termine()) {
        TTermin copy = *t;
        copy.Rev = 0;
        if (copy.Text == QStringLiteral("Verschieden")) copy.Text = QStringLiteral("Verschieden hier");
        b->kal().append(copy);
    }
    b->save();
    ASSERT_TRUE(b->sync().ok) << b->last.error.toStdString();
    // The identical entry is paired silently. Only the changed one conflicts, which gives three
    // live entries: the equal one, the server's version and the marked copy.
    EXPECT_EQ(b->last.conflicts, 1);
    EXPECT_NE(b->byText(QStringLiteral("Gleich")), nullptr);
    EXPECT_NE(b->byText(QStringLiteral("Verschieden")), nullptr);
    EXPECT_NE(b->byText(QStringLiteral("Verschieden hier (Konflikt)")), nullptr);
    EXPECT_EQ(b->live(), 3);
}

TEST_P(CalDavSuite, AStaleEtagIsAConflictNotAnOverwrite) {
    auto a = folder();
    a->add(QStringLiteral("Besprechung"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    // The TUID is also the file name on the server, which lets the test overwrite exactly this
    // entry later.
    const QString tuid = a->byText(QStringLiteral("Besprechung"))->TUID;
    a->edit(QStringLiteral("Besprechung"), QStringLiteral("Besprechung hier"));
    // The other client's change lands after the listing passed and before the PUT.
    DavProxy proxy(server->port());
    bool changed = false;
    // Called when the server has answered but the client has not yet got the answer. The listing
    // therefore still carries the old etag while the server already holds the other text; the flag
    // limits this to the first REPORT.
    proxy.onAnswer = [&](int, const QByteArray& request, const QByteArray&) {
        if (!changed && request.startsWith("REPORT")) {
            changed = true;
            EXPECT_EQ(server->put(tuid.toUtf8() + ".ics", eventIcs(tuid.toUtf8(), "Besprechung dort")) / 100,
                      2);
        }
        return true;
    };
    a->settings.calendar = calendarUrl(proxy.root());
    // The same calendar through the proxy: the mapping stays.
    auto state = caldav::readState(a->session.dataDir());
    ASSERT_TRUE(state.ok());
    // The saved state names the calendar it belongs to. It has to name the proxy address too, or
    // the sync would not take the known entries as those of this calendar.
    state->calendar = a->settings.calendar;
    ASSERT_TRUE(caldav::writeState(a->session.dataDir(), *state).ok());
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    // A PUT must have been tried; otherwise the conflict would have been found in the listing and
    // the late change not tested.
    EXPECT_TRUE(proxy.methods.contains("PUT"));
    EXPECT_EQ(a->last.conflicts, 1);
    EXPECT_NE(a->byText(QStringLiteral("Besprechung dort")), nullptr);
    EXPECT_NE(a->byText(QStringLiteral("Besprechung hier (Konflikt)")), nullptr);
    // The server still holds the other client's text: the upload was refused and did not replace
    // it.
    EXPECT_TRUE(server->get(tuid.toUtf8() + ".ics").body.contains("Besprechung dort"));
}

TEST_P(CalDavSuite, AServerThatGoesAwayInTheMiddleLosesNothing) {
    auto a = folder();
    for (int i = 0; i < 10; ++i) a->add(QStringLiteral("Neu %1").arg(i));
    DavProxy proxy(server->port());
    int puts = 0;
    proxy.onAnswer = [&](int, const QByteArray& request, const QByteArray&) {
        // Requests other than PUT pass untouched, so the sync gets as far as uploading.
        if (!request.startsWith("PUT")) return true;
        // The fifth PUT reaches the server, its answer never comes back, and the server is gone.
        if (++puts == 5) {
            server->stop();
            return false;
        }
        return true;
    };
    a->settings.calendar = calendarUrl(proxy.root());
    const caldav::SyncResult& r = a->sync();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    // At the break four uploads are confirmed, the fifth is stored but unconfirmed and the rest
    // never went out; the folder keeps all ten.
    EXPECT_EQ(a->live(), 10);
    // The broken sync must leave a state file that can be read, since the next one builds on it.
    ASSERT_TRUE(caldav::readState(a->session.dataDir()).ok());
    // The proxy goes on using the port it was given, so the restarted server has to listen there
    // again.
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    EXPECT_EQ(a->live(), 10) << "no conflict copies of what already arrived";
    // Ten and not eleven: the unconfirmed fifth entry is recognised and not stored a second time.
    EXPECT_EQ(server->members().size(), 10);
    ASSERT_TRUE(a->sync().ok);
    EXPECT_EQ(a->last.uploaded + a->last.downloaded + a->last.conflicts, 0);
}

TEST_P(CalDavSuite, ARenamedCalendarGoesOnSyncing) {
    auto a = folder();
    a->add(QStringLiteral("Vorher"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    // Only the display name changes. The address stays, so the sync finds the calendar, takes over
    // the new name and tells the user.
    ASSERT_EQ(server->rename(QStringLiteral("Familie")) / 100, 2);
    a->add(QStringLiteral("Nachher"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    EXPECT_EQ(a->settings.calendarName, QStringLiteral("Familie"));
    EXPECT_TRUE(a->last.messages.join(u'\n').contains(QStringLiteral("Familie")));
    EXPECT_EQ(server->members().size(), 2);
    // Gone from the server: a clear error, and nothing here is lost.
    a->settings.calendar = server->root() + QStringLiteral("nicht/da/");
    EXPECT_FALSE(a->sync().ok);
    EXPECT_EQ(a->live(), 2);
}

TEST_P(CalDavSuite, AnUnreadableStateFileIsNeverOverwritten) {
    auto a = folder();
    a->add(QStringLiteral("Termin"));
    const QString path = a->session.dataDir() + QStringLiteral("/caldav.dat");
    {
        // The block closes the file, so its content is on disk before the sync reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{kaputt");
    }
    EXPECT_FALSE(a->sync().ok);
    EXPECT_TRUE(a->last.error.contains(QStringLiteral("caldav.dat")));
    // The damaged file stays byte for byte as it was, and nothing was uploaded without knowing
    // what had been synced before.
    EXPECT_EQ(a->stateFile(), QByteArray("{kaputt"));
    EXPECT_TRUE(server->members().isEmpty());
}

TEST_P(CalDavSuite, TheStateFileIsTheOwnersAlone) {
    auto a = folder();
    a->add(QStringLiteral("Termin"));
    ASSERT_TRUE(a->sync().ok) << a->last.error.toStdString();
    const QFileInfo fi(a->session.dataDir() + QStringLiteral("/caldav.dat"));
    ASSERT_TRUE(fi.exists());
    // The mask leaves just the read and write rights of group and others; one of them set makes
    // the result nonzero.
    EXPECT_EQ(
        fi.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
}

TEST_P(CalDavSuite, AnAnswerBeyondTheCapStopsTheSync) {
    auto a = folder();
    for (int i = 0; i < 20; ++i) a->add(QStringLiteral("Termin %1").arg(i));
    ASSERT_TRUE(a->sync().ok);
    auto b = folder();
    caldav::DavLimits tiny;
    // 512 bytes are too few for an answer about twenty entries, so the cap takes effect during the
    // sync.
    tiny.answerBytes = 512;
    EXPECT_FALSE(b->sync(tiny).ok);
    // The sync stops without taking in part of the entries, and the same folder then gets all
    // twenty with the usual limits.
    EXPECT_EQ(b->live(), 0);
    ASSERT_TRUE(b->sync().ok) << b->last.error.toStdString();
    EXPECT_EQ(b->live(), 20);
}

INSTANTIATE_TEST_SUITE_P(Servers, CalDavSuite, ::testing::Values(DavKind::Radicale, DavKind::Xandikos),
                         [](const ::testing::TestParamInfo<DavKind>& p) {
                             return std::string(davName(p.param));
                         });

} // namespace
} // namespace zf::test
