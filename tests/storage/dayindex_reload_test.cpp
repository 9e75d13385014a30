// The days after the store changed under a running program: what the window's watcher reloads and merges,
// its own saves that merge first, and a change made on the file as it is now (the sync's way), each compared
// with the plain walk over the entry list.
#include "storage/storeguard.h"
#include "support/randomentries.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace zf;

namespace {

using zf::test::RandomEntries;
using zf::test::walkDay;

constexpr int kBase = 46000; // December 2025

struct Side {
    explicit Side(const QString& dir) : store(dir), guard(store) {}
    Kalender kal;
    TerminStore store;
    StoreGuard guard;
};

TTermin withId(Kalender& kal, TTermin t) {
    t.TUID = kal.ids().next();
    return t;
}

// Every stored change to an entry as another program or the server makes it.
void change(RandomEntries& r, Kalender& kal, int count) {
    for (int i = 0; i < count; ++i) {
        TTermin& t = kal.at(r.pick(0, kal.count() - 1));
        switch (r.pick(0, 3)) {
        case 0: t.DatumZeit += r.pick(-30, 30); break;
        case 1: t.STException += u'+' + dotDateText(kBase + r.pick(-20, 60)); break;
        case 2: t.del = 1; break;
        default: t.DatumZeitEnde += r.pick(-10, 90); break;
        }
        t.changed(kal.clock());
    }
    for (int i = 0; i < count / 2; ++i) kal.append(withId(kal, r.any()));
    kal.clearDays();
}

void expectSameDays(Kalender& kal, const char* when) {
    for (int d = kBase - 40; d < kBase + 120; ++d)
        ASSERT_EQ(kal.getDay(d)->termine, walkDay(kal, d)) << when << ", day " << d;
}

// The file's time stamps must tell the versions apart.
void nextTick() { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }

} // namespace

TEST(DayIndexAfterReload, MergedChangesOfOtherWritersShowOnTheirDays) {
    QTemporaryDir dir;
    RandomEntries r(4711, kBase);
    {
        Side writer(dir.path());
        for (int i = 0; i < 800; ++i) writer.kal.append(withId(writer.kal, r.any()));
        ASSERT_TRUE(writer.guard.TermineSpeichern(writer.kal).ok());
    }
    Side window(dir.path());
    ASSERT_TRUE(window.guard.TermineLaden(window.kal).ok());
    expectSameDays(window.kal, "loaded");

    for (int round = 0; round < 4; ++round) {
        nextTick();
        Side other(dir.path());
        ASSERT_TRUE(other.guard.TermineLaden(other.kal).ok());
        change(r, other.kal, 40);
        ASSERT_TRUE(other.guard.TermineSpeichern(other.kal).ok());

        // The watcher's reload.
        auto reloaded = window.guard.reloadIfChanged(window.kal);
        ASSERT_TRUE(reloaded.ok());
        EXPECT_TRUE(reloaded->merged);
        expectSameDays(window.kal, "after the reload");

        // Own changes, then another writer's, then the own save merges both.
        change(r, window.kal, 20);
        expectSameDays(window.kal, "after own changes");
        nextTick();
        Side third(dir.path());
        ASSERT_TRUE(third.guard.TermineLaden(third.kal).ok());
        change(r, third.kal, 20);
        ASSERT_TRUE(third.guard.TermineSpeichern(third.kal).ok());
        auto saved = window.guard.TermineSpeichern(window.kal);
        ASSERT_TRUE(saved.ok());
        EXPECT_TRUE(saved->merged);
        expectSameDays(window.kal, "after the merging save");

        // A change made on the file as it is now, as the server's answers are applied.
        auto applied = window.guard.changeOnDisk(window.kal, [&](Kalender& k) {
            change(r, k, 10);
            return true;
        });
        ASSERT_TRUE(applied.ok());
        expectSameDays(window.kal, "after a change on disk");
    }
}
