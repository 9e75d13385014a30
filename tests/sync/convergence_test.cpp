// Three installations of one account make random changes and synchronise in random order; some answers are
// held while the installation changes the very entries the exchange carries, and halfway through the
// server's database is put back from an older copy. At the end all three hold the same calendar, and every
// change survives unless a conflict was reported for it.
//
// ZF_CONVERGENCE_SEED and ZF_CONVERGENCE_ROUNDS choose another run (the failure message names the seed).
#include "holdingproxy.h"
#include "installation.h"
#include "realserver.h"

#include <QMap>

#include <random>

using namespace zf;
using zf::test::HoldingProxy;
using zf::test::Installation;

namespace {

struct State {
    QString text;
    bool deleted = false;
    bool operator==(const State&) const = default;
};

QMap<QString, State> calendarOf(Installation& i) {
    QMap<QString, State> out;
    for (const auto& t : i.kal().termine()) out.insert(t->TUID, {t->Text, t->del == 1});
    return out;
}

unsigned fromEnvironment(const char* name, unsigned fallback) {
    bool ok = false;
    const unsigned v = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? v : fallback;
}

using Convergence = zf::test::RealServer;

TEST_F(Convergence, RandomChangesDuringSyncsAndARestoreLoseNothing) {
    const unsigned seed = fromEnvironment("ZF_CONVERGENCE_SEED", 20270102);
    const unsigned rounds = fromEnvironment("ZF_CONVERGENCE_ROUNDS", 160);
    SCOPED_TRACE("ZF_CONVERGENCE_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };

    HoldingProxy proxy(port);
    std::vector<std::unique_ptr<Installation>> all;
    for (const char* user : {"anna", "bert", "anna"}) {
        all.push_back(install(QString::fromLatin1(user)));
        all.back()->session.settings().Form3.SyncServer_Text = proxy.host();
    }
    QHash<QString, State> lastWrite; // the newest change of every entry, made anywhere
    QStringList conflicts;
    int writes = 0, held = 0, syncs = 0;
    QDateTime now(QDate(2027, 1, 2), QTime(8, 0), Qt::UTC);

    // One change as the window makes it: saved at once.
    auto change = [&](Installation& i) {
        now = now.addSecs(1);
        i.clock.set(now);
        const QString text = QStringLiteral("T%1").arg(++writes);
        std::vector<TTermin*> live;
        for (const auto& t : i.kal().termine())
            if (t->del == 0) live.push_back(t.get());
        if (live.empty() || chance(35)) {
            TTermin t = i.kal().newTermin();
            t.Text = text;
            t.DatumZeit = 46390;
            lastWrite.insert(t.TUID, {text, false});
            i.kal().append(std::move(t));
        } else {
            TTermin* t = live[rng() % live.size()];
            if (chance(30)) {
                t->del = 1;
                lastWrite.insert(t->TUID, {t->Text, true});
            } else {
                t->Text = text;
                lastWrite.insert(t->TUID, {text, false});
            }
            t->changed(i.clock);
        }
        ASSERT_TRUE(i.session.guard().TermineSpeichern(i.kal()).ok());
    };
    auto sync = [&](Installation& i) {
        ++syncs;
        ASSERT_EQ(i.run(), true) << i.messages.join(u'\n').toStdString();
        for (const QString& m : i.messages)
            if (m.startsWith(QStringLiteral("Konflikt"))) conflicts << m;
    };

    QString copy;
    for (unsigned round = 0; round < rounds; ++round) {
        Installation& i = *all[rng() % all.size()];
        if (round == rounds / 4) {
            stopServer(true);
            copy = copyDatabase(QStringLiteral("alt"));
            startServer();
        }
        if (round == rounds / 2) {
            stopServer(true);
            restoreDatabase(copy);
            startServer();
        }
        if (chance(45)) {
            change(i);
        } else {
            if (chance(50)) {
                ++held;
                const int n = 1 + int(rng() % 3);
                proxy.holdNext([&, n](const QByteArray&) {
                    for (int k = 0; k < n; ++k) change(i);
                });
            }
            sync(i);
        }
    }
    // Quiet rounds: everybody sends and takes in until nothing moves.
    for (int pass = 0; pass < 6; ++pass)
        for (auto& i : all) sync(*i);

    const QMap<QString, State> first = calendarOf(*all[0]);
    for (auto& i : all) {
        EXPECT_EQ(i->pending(), 0);
        EXPECT_EQ(calendarOf(*i), first);
    }
    int lostWithoutNotice = 0, lostWithNotice = 0;
    for (auto it = lastWrite.cbegin(); it != lastWrite.cend(); ++it) {
        ASSERT_TRUE(first.contains(it.key())) << "entry gone: " << it.key().toStdString();
        if (first.value(it.key()) == *it) continue;
        const QString notice = conflictText(it->text);
        if (conflicts.contains(notice)) {
            ++lostWithNotice;
            continue;
        }
        ++lostWithoutNotice;
        ADD_FAILURE() << "change lost without a conflict: " << it.key().toStdString() << " "
                      << it->text.toStdString() << (it->deleted ? " (deleted)" : "") << ", now "
                      << first.value(it.key()).text.toStdString()
                      << (first.value(it.key()).deleted ? " (deleted)" : "");
    }
    std::printf("Konvergenz: %d Änderungen, %d Synchronisationen, %d davon mit Änderungen während der "
                "Antwort, %d Konflikte gemeldet, %d Änderungen nach einem Konflikt ersetzt, %d ohne Meldung "
                "verloren, %lld Termine\n",
                writes, syncs, held, int(conflicts.size()), lostWithNotice, lostWithoutNotice,
                static_cast<long long>(first.size()));
}

} // namespace
