// The store watch: another writer's save reaches the session as a change from outside, merged with this
// side's unsaved entries; a change found while the window must wait is looked at again; an unreadable file
// is reported and changes nothing in memory.
#include "session/storewatcher.h"

#include "session/session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/entries.h"
#include "testfiles.h"

using namespace zf;

namespace {

// Qt allows one application object per process, so the first call creates it and later calls
// return early. It is never deleted and therefore lasts until the process ends.
void ensureApp() {
    if (QCoreApplication::instance()) return;
    // QCoreApplication keeps references to argc and argv for its whole life, so both are static
    // instead of locals that would die with this call.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs the event loop until `done` or a generous bound; the bound only guards against a hang.
template <class F> void spinUntil(F done) {
    // When the bound runs out the loop just ends without reporting anything, so each caller has to
    // check the outcome itself afterwards.
    QDeadlineTimer bound(10000);
    while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// What a listener has noted so far: how many changes from outside arrived, and the selection
// passed with the latest one.
struct Outside {
    int count = 0;
    QString selected;
};

// Sessions opened through options() share one data folder below tmp, so two Session objects in one
// test act as two writers of the same store. tmp belongs to the fixture and outlives the sessions,
// which are locals of the test body.
class StoreWatcherTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    FixedClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC)};

    void SetUp() override { ensureApp(); }
    SessionOptions options() {
        SessionOptions o;
        o.binaryDir = tmp.path();
        o.programDir = QStringLiteral(ZF_SHIPPED_DATA_DIR);
        o.dataDir = tmp.path() + QStringLiteral("/daten/");
        return o;
    }
    // A failed ASSERT_ returns from this helper only; the calling test carries on.
    void open(Session& s) {
        ASSERT_TRUE(s.open(options()).ok());
        ASSERT_TRUE(s.loadEntries().ok());
    }
    // The connection holds a reference to seen, so seen has to stay alive for as long as the
    // session can emit.
    static void listen(Session& s, Outside& seen) {
        QObject::connect(&s, &Session::entriesChanged, [&seen](EntriesChange c, const QString& selected) {
            if (c != EntriesChange::Outside) return;
            ++seen.count;
            seen.selected = selected;
        });
    }
    static bool holds(Session& s, const QString& text) {
        for (int i = 0; i < s.kalender().count(); ++i)
            if (s.kalender().at(i).Text == text) return true;
        return false;
    }
};

TEST_F(StoreWatcherTest, AnotherWritersSaveIsMergedAndToldAsAChangeFromOutside) {
    Session mine(clock), theirs(clock);
    open(mine);
    open(theirs);
    test::addEntry(mine.kalender(), 0, toDouble(QDate(2026, 3, 11)), QStringLiteral("meins"));
    ASSERT_TRUE(mine.commitEntries().ok());
    // theirs was opened before this commit, so it first takes up "meins"; its own save further
    // down then starts from the current file.
    ASSERT_TRUE(theirs.guard().reloadIfChanged(theirs.kalender()).ok());
    // Unsaved here: the merge must keep it.
    test::addEntry(mine.kalender(), 0, toDouble(QDate(2026, 3, 12)), QStringLiteral("ungespeichert"));
    mine.setSelectedEntrySource([] { return QStringLiteral("tuid-vorher"); });
    Outside seen;
    listen(mine, seen);
    StoreWatcher watcher(mine);

    // A first look without a foreign save shows that the watcher does not report the state it
    // started from.
    watcher.checkNow();
    EXPECT_EQ(seen.count, 0) << "nothing changed on disk yet";

    test::addEntry(theirs.kalender(), 0, toDouble(QDate(2026, 3, 13)), QStringLiteral("deins"));
    ASSERT_TRUE(theirs.commitEntries().ok());
    watcher.checkNow();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.selected, QStringLiteral("tuid-vorher"));
    // Three origins must survive the merge: the other writer's entry, the one saved by both, and
    // the one that exists only in this session's memory.
    EXPECT_TRUE(holds(mine, QStringLiteral("deins")));
    EXPECT_TRUE(holds(mine, QStringLiteral("meins")));
    EXPECT_TRUE(holds(mine, QStringLiteral("ungespeichert")));

    watcher.checkNow();
    EXPECT_EQ(seen.count, 1) << "the same file is not merged twice";
}

TEST_F(StoreWatcherTest, TheWatchFindsASaveWithoutBeingAsked) {
    Session mine(clock), theirs(clock);
    open(mine);
    ASSERT_TRUE(mine.commitEntries().ok()); // the file exists, so the watch covers it
    open(theirs);
    Outside seen;
    listen(mine, seen);
    StoreWatcher watcher(mine);
    watcher.start();
    EXPECT_TRUE(watcher.watching());
    EXPECT_TRUE(watcher.pollTimer().isActive());

    test::addEntry(theirs.kalender(), 0, toDouble(QDate(2026, 3, 13)), QStringLiteral("deins"));
    ASSERT_TRUE(theirs.commitEntries().ok());
    // checkNow() is not called here, so the signal can only come from what start() set going while
    // the event loop runs.
    spinUntil([&] { return seen.count > 0; });
    EXPECT_EQ(seen.count, 1);
    EXPECT_TRUE(holds(mine, QStringLiteral("deins")));

    watcher.stop();
    EXPECT_FALSE(watcher.pollTimer().isActive());
    EXPECT_FALSE(watcher.settleTimer().isActive());
}

TEST_F(StoreWatcherTest, AChangeFoundWhileTheWindowMustWaitIsLookedAtAgainLater) {
    Session mine(clock), theirs(clock);
    open(mine);
    open(theirs);
    Outside seen;
    listen(mine, seen);
    StoreWatcher watcher(mine);
    // The callback reads this variable by reference; setting it to false later is what lets the
    // postponed look go through.
    bool busy = true;
    watcher.setMustWait([&busy] { return busy; });
    test::addEntry(theirs.kalender(), 0, toDouble(QDate(2026, 3, 13)), QStringLiteral("deins"));
    ASSERT_TRUE(theirs.commitEntries().ok());

    watcher.checkNow();
    EXPECT_EQ(seen.count, 0);
    EXPECT_FALSE(holds(mine, QStringLiteral("deins"))) << "entries are not replaced under a dialog";
    EXPECT_TRUE(watcher.settleTimer().isActive());
    EXPECT_EQ(watcher.settleTimer().interval(), StoreWatcher::kRetryMs);

    busy = false;
    // No second checkNow(): the retry has to come from the watcher's own timer.
    spinUntil([&] { return seen.count > 0; });
    EXPECT_EQ(seen.count, 1);
    EXPECT_TRUE(holds(mine, QStringLiteral("deins")));
}

TEST_F(StoreWatcherTest, AnUnreadableFileIsReportedAndTheEntriesStay) {
    Session mine(clock);
    open(mine);
    test::addEntry(mine.kalender(), 0, toDouble(QDate(2026, 3, 11)), QStringLiteral("meins"));
    ASSERT_TRUE(mine.commitEntries().ok());
    Outside seen;
    listen(mine, seen);
    QStringList failures;
    StoreWatcher watcher(mine);
    QObject::connect(&watcher, &StoreWatcher::failed, [&failures](const QString& m) { failures << m; });
    // The JSON breaks off inside a string, like a file caught half written.
    test::writeFile(mine.store().path(), "[{\"Typ\":0,\"Text\":\"halb");

    watcher.checkNow();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(failures.value(0).isEmpty());
    EXPECT_EQ(seen.count, 0);
    EXPECT_TRUE(holds(mine, QStringLiteral("meins")));
}

} // namespace
