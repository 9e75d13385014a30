/*
 * Tests how several programs sharing one data directory load, change and save the same entry file
 * without losing each other's work. Most tests run two instances in one process: both load, one
 * saves, and the other then saves or reloads, which makes its guard merge the file with its own
 * list by identifier. A third, fresh instance then rereads the file, so the checks see what was
 * really written and not what a list in memory holds. Further tests cover damaged files, failed
 * writes, the lock, real concurrent processes, and the fingerprint and merge functions called
 * directly.
 */
#include "storage/storeguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "testfiles.h"

using namespace zf;
using zf::test::readFile;
using zf::test::writeFile;

namespace {

// One running program: its entries, its store and the guard around it.
struct Instance {
    // Members are initialised in the order they are declared, so store has to stay above guard,
    // which is built from it.
    explicit Instance(const QString& dir) : store(dir), guard(store) {}
    Kalender kal;
    TerminStore store;
    StoreGuard guard;

    // Returns the entry as it sits in the list, not the local it was built from, so a test can
    // keep its address and check that a merge left the object in place.
    TTermin& add(const QString& text) {
        TTermin t = kal.newTermin();
        t.Text = text;
        t.DatumZeit = 45293.5;
        return kal.append(std::move(t));
    }
    // Gives the first entry with exactly this text, or nullptr. Several tests dereference the
    // result at once, so there the text must still be the one loaded or last set; after a rename
    // the old text finds nothing.
    TTermin* find(const QString& text) {
        for (int i = 0; i < kal.count(); ++i)
            if (kal.at(i).Text == text) return &kal.at(i);
        return nullptr;
    }
    bool has(const QString& text) { return find(text) != nullptr; }
};

// gtest builds a new fixture for every test, so each one starts in its own empty temporary
// directory, which is removed when the fixture is destroyed.
class StoreGuardTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file the store reads and writes inside the directory. Tests write to it directly to play
    // a foreign writer or to plant damaged content.
    QString path() const { return dir.filePath(QStringLiteral("termine.dat")); }
    // Loads the directory into a new instance that has no earlier state. It uses EXPECT because
    // gtest's ASSERT macros return without a value and do not compile in a function that returns
    // something.
    Instance reread() {
        Instance check(dir.path());
        EXPECT_TRUE(check.guard.TermineLaden(check.kal).ok());
        return check;
    }
};

} // namespace

TEST_F(StoreGuardTest, UnchangedFileSaves) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    EXPECT_FALSE(a.guard.changedOnDisk());
    a.add(QStringLiteral("Zahnarzt"));
    auto first = a.guard.TermineSpeichern(a.kal);
    ASSERT_TRUE(first.ok());
    // The file was still the one loaded, so the list went out without a merge.
    EXPECT_FALSE(first->merged);
    // Its own save is the new known state.
    EXPECT_FALSE(a.guard.changedOnDisk());
    a.add(QStringLiteral("Friseur"));
    ASSERT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
    Instance check = reread();
    // One loaded entry plus the two added ones. A second save that took the first for a foreign
    // change could show up here as a wrong count.
    EXPECT_EQ(check.kal.count(), 3);
    EXPECT_TRUE(check.has(QStringLiteral("Friseur")));
    // The lock file must be gone once the save is over.
    EXPECT_FALSE(QFile::exists(a.guard.lockPath()));
}

TEST_F(StoreGuardTest, SaveOverAnotherWritersChangeMergesByIdentifier) {
    // The entries are found by the texts "A" and "B" after loading, which is what the lookups
    // below rely on.
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"},)"
                      R"({"Typ":0,"Datum":45294,"Termin":"4200","TUID":"b"}])");
    Instance a(dir.path());
    Instance b(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    ASSERT_TRUE(b.guard.TermineLaden(b.kal).ok());
    // B adds one entry and changes "B"; A, unaware, adds its own and changes "A".
    b.add(QStringLiteral("von B"));
    b.find(QStringLiteral("B"))->Text = QStringLiteral("B geändert");
    ASSERT_TRUE(b.guard.TermineSpeichern(b.kal).ok());

    // Both addresses are taken before the merge and compared after it. The merge therefore has to
    // update the list in place; rebuilding it from the file would leave such pointers dangling.
    TTermin* own = &a.add(QStringLiteral("von A"));
    TTermin* changed = a.find(QStringLiteral("A"));
    changed->Text = QStringLiteral("A geändert");
    EXPECT_TRUE(a.guard.changedOnDisk());
    auto saved = a.guard.TermineSpeichern(a.kal);
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_TRUE(saved->merged);
    EXPECT_EQ(saved->stats.takenFromDisk, 2); // B's new entry and its change
    // A's objects are the same objects after the merge.
    EXPECT_EQ(a.find(QStringLiteral("von A")), own);
    EXPECT_EQ(a.find(QStringLiteral("A geändert")), changed);
    EXPECT_TRUE(a.has(QStringLiteral("B geändert")));

    Instance check = reread();
    // Two original entries plus one new one from either side. Five or more would mean that a
    // changed entry was added again instead of being matched by its identifier.
    EXPECT_EQ(check.kal.count(), 4);
    for (const char* text : {"A geändert", "B geändert", "von A", "von B"})
        EXPECT_TRUE(check.has(QString::fromUtf8(text))) << text;
}

TEST_F(StoreGuardTest, BothChangedOneEntryTheLaterSaveWins) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    Instance a(dir.path());
    Instance b(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    ASSERT_TRUE(b.guard.TermineLaden(b.kal).ok());
    b.kal.at(0).Text = QStringLiteral("von B");
    ASSERT_TRUE(b.guard.TermineSpeichern(b.kal).ok());
    a.kal.at(0).Text = QStringLiteral("von A");
    // A's list and the file both differ from what A loaded for "a". The saving side's text is
    // kept, and the count of 1 below shows that the conflict does not leave two copies.
    ASSERT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
    Instance check = reread();
    ASSERT_EQ(check.kal.count(), 1);
    EXPECT_EQ(check.kal.at(0).Text, QStringLiteral("von A"));
}

TEST_F(StoreGuardTest, EntriesRemovedOnDiskStayRemovedUnlessChangedHere) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"},)"
                      R"({"Typ":0,"Datum":45294,"Termin":"4200","TUID":"b"},)"
                      R"({"Typ":0,"Datum":45295,"Termin":"4300","TUID":"c"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    // Another writer keeps only "b" (a purge of old entries, say).
    writeFile(path(), R"([{"Typ":0,"Datum":45294,"Termin":"4200","TUID":"b"}])");
    // "a" and "c" are both missing on disk now, but only "c" differs from what was loaded. So "a"
    // is dropped, giving removed == 1, while "c" is written back with its new text.
    a.find(QStringLiteral("C"))->Text = QStringLiteral("C geändert");
    auto saved = a.guard.TermineSpeichern(a.kal);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->stats.removed, 1);
    Instance check = reread();
    EXPECT_FALSE(check.has(QStringLiteral("A")));
    EXPECT_TRUE(check.has(QStringLiteral("B")));
    EXPECT_TRUE(check.has(QStringLiteral("C geändert")));
}

TEST_F(StoreGuardTest, MergeWhoseWriteFailsIsSavedNextTime) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    Instance a(dir.path());
    Instance b(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    ASSERT_TRUE(b.guard.TermineLaden(b.kal).ok());
    b.add(QStringLiteral("von B"));
    ASSERT_TRUE(b.guard.TermineSpeichern(b.kal).ok());
    // The bytes after B's save, to prove that A's failed write leaves the file exactly as it was.
    const QByteArray written = readFile(path());

    a.add(QStringLiteral("von A"));
    WriteOptions full;
    full.failAfterBytes = 10; // the disk is full
    EXPECT_FALSE(a.guard.TermineSpeichern(a.kal, full).ok());
    EXPECT_EQ(readFile(path()), written);
    // The merge has already reached A's list although the write failed. From here on "von B" must
    // count as known from disk and not as A's own change, or the next save would win over B's
    // newer text.
    EXPECT_TRUE(a.has(QStringLiteral("von B")));
    // B changes its entry again: A's next save must not put the old text back over it.
    b.find(QStringLiteral("von B"))->Text = QStringLiteral("von B, geändert");
    ASSERT_TRUE(b.guard.TermineSpeichern(b.kal).ok());
    auto again = a.guard.TermineSpeichern(a.kal);
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    Instance check = reread();
    // The loaded entry, "von A" and B's changed entry. "von A" must still count as unsaved after
    // the failed attempt, otherwise it would be missing here.
    EXPECT_EQ(check.kal.count(), 3);
    EXPECT_TRUE(check.has(QStringLiteral("von A")));
    EXPECT_TRUE(check.has(QStringLiteral("von B, geändert")));
}

TEST_F(StoreGuardTest, ReloadTakesTheDiskAndKeepsUnsavedChanges) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    // With nothing new on disk the call succeeds and merged stays false, so success alone does not
    // tell a caller that the list was refreshed.
    auto none = a.guard.reloadIfChanged(a.kal);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->merged);

    // A change A could not save yet stays; B's entry comes in.
    a.kal.at(0).Text = QStringLiteral("ungespeichert");
    Instance b(dir.path());
    ASSERT_TRUE(b.guard.TermineLaden(b.kal).ok());
    b.add(QStringLiteral("von B"));
    ASSERT_TRUE(b.guard.TermineSpeichern(b.kal).ok());
    auto r = a.guard.reloadIfChanged(a.kal);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->merged);
    EXPECT_TRUE(a.has(QStringLiteral("von B")));
    EXPECT_TRUE(a.has(QStringLiteral("ungespeichert")));
    // Still a change of A's: the next save writes it.
    ASSERT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
    EXPECT_TRUE(reread().has(QStringLiteral("ungespeichert")));
}

TEST_F(StoreGuardTest, UnreadableChangeOnDiskIsNeverOverwritten) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    // Cut off in the middle of a number, as a half-written file would be.
    const QByteArray damaged = "[{\"Typ\":0,\"Datum\":45";
    writeFile(path(), damaged);
    // Reported once per state of the file; the list stays.
    auto first = a.guard.reloadIfChanged(a.kal);
    EXPECT_FALSE(first.ok());
    // This succeeds although the file is still damaged, because this state was already reported.
    // The save below must refuse all the same, so it cannot depend on the last reload's result.
    auto again = a.guard.reloadIfChanged(a.kal);
    EXPECT_TRUE(again.ok());
    EXPECT_EQ(a.kal.count(), 1);
    a.add(QStringLiteral("neu"));
    EXPECT_FALSE(a.guard.TermineSpeichern(a.kal).ok());
    EXPECT_EQ(readFile(path()), damaged);
}

TEST_F(StoreGuardTest, BlockedStoreStaysBlockedUntilTheFileIsReadable) {
    // Starts with the UTF-8 byte order mark and breaks off inside a string. The escape \xBF ends
    // before the bracket, since "[" is not a hex digit.
    const QByteArray damaged = "\xEF\xBB\xBF[{\"Typ\":0,\"Datum\":45293,\"TUID\":\"abc";
    writeFile(path(), damaged);
    Instance a(dir.path());
    EXPECT_FALSE(a.guard.TermineLaden(a.kal).ok());
    // The list is empty because loading failed. Saving it would replace the damaged but perhaps
    // recoverable file with nothing, so the save has to fail.
    EXPECT_FALSE(a.guard.TermineSpeichern(a.kal).ok());
    EXPECT_EQ(readFile(path()), damaged);
    // Repaired by hand: the next look loads it.
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"Termin":"4100","TUID":"a"}])");
    auto r = a.guard.reloadIfChanged(a.kal);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_TRUE(r->merged);
    EXPECT_EQ(a.kal.count(), 1);
    a.add(QStringLiteral("neu"));
    EXPECT_TRUE(a.guard.TermineSpeichern(a.kal).ok());
}

TEST_F(StoreGuardTest, SameBytesWrittenAgainCountAsUnchanged) {
    writeFile(path(), R"([{"Typ":0,"Datum":45293,"TUID":"a"}])");
    Instance a(dir.path());
    ASSERT_TRUE(a.guard.TermineLaden(a.kal).ok());
    const QByteArray bytes = readFile(path());
    // Removing the file first makes the next write create a new one, so only the content can show
    // that nothing changed.
    QFile::remove(path());
    writeFile(path(), bytes);
    EXPECT_FALSE(a.guard.changedOnDisk());
}

TEST_F(StoreGuardTest, UpdateHoldsTheLockFromReadToWrite) {
    Kalender kal;
    TerminStore store(dir.path());
    StoreGuard guard(store);
    bool lockedInside = false;
    // The list is not loaded beforehand and no file exists yet; update has to cope with both.
    const Status st = guard.update(kal, [&](Kalender& k) -> Result<bool> {
        // A second writer cannot get the lock meanwhile.
        StoreLock other(dir.path());
        // The second lock is tried from the same process, so the lock must also exclude other
        // holders within one process, not just other processes.
        lockedInside = !other.acquire(50).ok();
        TTermin t = k.newTermin();
        t.Text = QStringLiteral("x");
        k.append(std::move(t));
        return true;
    });
    ASSERT_TRUE(st.ok());
    EXPECT_TRUE(lockedInside);
    EXPECT_TRUE(reread().has(QStringLiteral("x")));
    // A refused change leaves the file alone.
    const QByteArray before = readFile(path());
    // An error returned by the callback becomes the result of update, and nothing is written.
    const Status refused =
        guard.update(kal, [](Kalender&) -> Result<bool> { return Error{QStringLiteral("nein")}; });
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(StoreGuardTest, ALockHeldByAnotherWriterIsReportedAsBusyAndNothingElse) {
    StoreLock held(dir.path());
    ASSERT_TRUE(held.acquire(0).ok());
    // Listed while the lock is held, so the lock file is part of the expected names. Hidden
    // entries are included so that a leftover probe file would be noticed too.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    StoreLock other(dir.path());
    const Status st = other.acquire(30);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(
        st.error(),
        QStringLiteral("Die Termine wurden nicht gespeichert, weil ein anderes Zeitfalter gerade denselben "
                       "Datenordner benutzt (Sperrdatei „%1“). Bitte versuchen Sie es gleich noch einmal.")
            .arg(QDir::toNativeSeparators(dir.filePath(StoreLock::fileName()))));
    // Finding out why leaves nothing behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

TEST_F(StoreGuardTest, SeveralProcessesAddingAtOnceLoseNothing) {
    // Each child adds its entries one process step at a time, as the tool does.
    constexpr int kChildren = 4, kEach = 40;
    std::vector<pid_t> kids;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A failed gtest check in a child would not reach the parent, so failures are counted
            // and passed on as the exit code. The child must leave through _exit: returning would
            // run the fixture's destructor and delete the directory the other processes still use.
            int bad = 0;
            for (int i = 0; i < kEach; ++i) {
                // A new list, store and guard on every round, so each addition starts from what is
                // on disk and competes for the lock again.
                Kalender kal;
                TerminStore store(dir.path());
                StoreGuard guard(store);
                const Status st = guard.update(kal, [&](Kalender& k) -> Result<bool> {
                    TTermin t = k.newTermin();
                    t.Text = QStringLiteral("%1-%2").arg(c).arg(i);
                    k.append(std::move(t));
                    return true;
                });
                if (!st) ++bad;
            }
            ::_exit(bad == 0 ? 0 : 1);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WEXITSTATUS only means something if the child exited normally, so a child killed by a
        // signal fails here as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Instance check = reread();
    // 4 children with 40 entries make 160. Two updates that read the same state and wrote one
    // after the other would lose an entry and lower the count.
    EXPECT_EQ(check.kal.count(), kChildren * kEach);
}

TEST(FileFingerprint, StatAndContent) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("x"));
    // A missing file is a valid state, not an error: the result is ok and exists is false.
    auto none = fingerprintFile(p);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->exists);
    writeFile(p, "abc");
    auto one = fingerprintFile(p);
    // Same length as "abc", so the size cannot tell the two apart and the hash has to.
    writeFile(p, "abd");
    auto two = fingerprintFile(p);
    ASSERT_TRUE(one.ok() && two.ok());
    EXPECT_TRUE(one->exists);
    EXPECT_NE(one->hash, two->hash);
    writeFile(p, "abc");
    EXPECT_EQ(fingerprintFile(p)->hash, one->hash);
}

TEST(MergeByIdentifier, RepeatedIdentifiersArePairedInOrder) {
    // A damaged store may hold one identifier twice; each copy is matched once.
    auto make = [](const char* tuid, const char* text) {
        auto t = std::make_unique<TTermin>();
        t->TUID = QString::fromLatin1(tuid);
        t->Text = QString::fromUtf8(text);
        return t;
    };
    TerminListe mine;
    mine.push_back(make("d", "eins"));
    mine.push_back(make("d", "zwei"));
    StoreBase base;
    // Records the list as the last known state; mine itself stays in use and is merged below.
    base.take(mine);
    TerminListe theirs;
    theirs.push_back(make("d", "eins"));
    theirs.push_back(make("d", "zwei neu"));
    theirs.push_back(make("d", "drei"));
    // The first "d" pairs with the first and is equal. The second pairs with the second, where
    // mine still matches the base, so the disk's "zwei neu" is taken. The third has no partner
    // left and comes in as new, which makes takenFromDisk 2.
    const MergeStats stats = mergeByIdentifier(base, mine, std::move(theirs));
    ASSERT_EQ(mine.size(), 3u);
    EXPECT_EQ(mine[0]->Text, QStringLiteral("eins"));
    EXPECT_EQ(mine[1]->Text, QStringLiteral("zwei neu"));
    EXPECT_EQ(mine[2]->Text, QStringLiteral("drei"));
    EXPECT_EQ(stats.takenFromDisk, 2);
}
