// The synchronisation as the running program does it, against zeitfalter-server on 127.0.0.1: an edit makes
// the exchange come soon, a tick waits while the user is busy or another window is open, a merged answer
// reaches the session as a change from outside, and the last exchange at the end sends what waits.
#include "sync/synccontroller.h"

#include "realserver.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace zf::test {
namespace {

// Adds to the real server a controller whose view of time and of other windows is steered by the
// two fields below, so no test has to wait for real minutes to pass.
class SyncControllerTest : public RealServer {
protected:
    // Moves only when a test adds to it; until then no time has passed for the controller.
    qint64 steadyNow = 0;
    bool otherWindow = false;

    // The controller works on the installation's session and its options read this fixture, so
    // both must outlive it. Tests declare the installation first, which makes the controller go
    // first at the end.
    std::unique_ptr<SyncController> controllerOf(Installation& i) {
        i.session.settings().Form3.SynchronisationAktiv_Checked = true;
        SyncControllerOptions o;
        o.steadyMsecs = [this] { return steadyNow; };
        o.otherWindowOpen = [this] { return otherWindow; };
        o.pauseAfterFailedLastExchange = false;
        auto c = std::make_unique<SyncController>(i.session, o);
        c->client()->setPasswords({kAccountPw, kDataPw, std::nullopt});
        return c;
    }
    // Returns at once when nothing runs. After the time limit the loop ends too, and the check for
    // busy then turns a hang into a failure.
    static void waitFor(SyncController& c) {
        if (!c.client()->busy()) return;
        QEventLoop loop;
        QObject::connect(c.client(), &SyncClient::finished, &loop, &QEventLoop::quit);
        // The bound only guards against a hang.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_FALSE(c.client()->busy());
    }
    // Only appends to the calendar; the controller learns of the entry when the test calls
    // commitEntries().
    static void addEntry(Installation& i, const QString& text) {
        TTermin t = i.kal().newTermin();
        t.Text = text;
        t.DatumZeit = 46377;
        i.kal().append(std::move(t));
    }
};

TEST_F(SyncControllerTest, AnEditMakesTheExchangeComeSoonAndMarksItPending) {
    auto a = install();
    auto c = controllerOf(*a);
    // Creating the controller starts no timer, so the running one seen later comes from the edit.
    EXPECT_FALSE(c->timer().isActive());
    addEntry(*a, QStringLiteral("Zahnarzt"));
    ASSERT_TRUE(a->session.commitEntries().ok());
    EXPECT_TRUE(c->pending());
    EXPECT_TRUE(c->timer().isActive());
    EXPECT_EQ(c->timer().interval(), kSyncSoonMs);

    // Synchronisation off: an edit leaves the timer alone.
    auto b = install(QStringLiteral("bert"));
    auto off = controllerOf(*b);
    // Switched off after controllerOf() switched it on: the setting has to be read when the edit
    // happens, not when the controller is made.
    b->session.settings().Form3.SynchronisationAktiv_Checked = false;
    addEntry(*b, QStringLiteral("Friseur"));
    ASSERT_TRUE(b->session.commitEntries().ok());
    EXPECT_FALSE(off->timer().isActive());
    EXPECT_FALSE(off->pending());
}

TEST_F(SyncControllerTest, ATickWaitsForTheUserAndOtherWindowsThenMergesWhatTheServerHas) {
    // Sends an entry first, so the server has something to merge into the other installation.
    auto other = install(QStringLiteral("bert"));
    other->add(QStringLiteral("von Bert"));
    ASSERT_EQ(other->run(), std::optional<bool>(true));

    auto a = install();
    auto c = controllerOf(*a);
    a->session.setSelectedEntrySource([] { return QStringLiteral("gewaehlt"); });
    QStringList outside;
    QObject::connect(&a->session, &Session::entriesChanged, [&outside](EntriesChange ch, const QString& sel) {
        if (ch == EntriesChange::Outside) outside << sel;
    });

    // The user was active just now: the tick looks again in five seconds.
    c->noteActivity();
    // Called directly instead of waiting for the timer. No time has passed since noteActivity(),
    // so the tick must put itself off.
    c->timerFired();
    EXPECT_FALSE(c->client()->busy());
    EXPECT_EQ(c->timer().interval(), kSyncSoonMs);

    // Now the activity is long enough ago, and the open window alone holds the exchange back.
    steadyNow += kSyncSoonMs;
    otherWindow = true;
    c->timerFired();
    EXPECT_FALSE(c->client()->busy()) << "another window of the program is open";

    otherWindow = false;
    // With both obstacles gone the exchange starts, and the timer is set to the hourly interval
    // while it still runs.
    c->timerFired();
    EXPECT_TRUE(c->client()->busy());
    EXPECT_TRUE(c->timer().isActive());
    EXPECT_EQ(c->timer().interval(), kSyncHourMs);
    waitFor(*c);
    EXPECT_NE(a->byText(QStringLiteral("von Bert")), nullptr);
    // Exactly one element: the merge is reported once, with the selection the source returned.
    EXPECT_EQ(outside, QStringList{QStringLiteral("gewaehlt")});
}

TEST_F(SyncControllerTest, TheLastExchangeSendsWhatWaitsAndNoTickFollows) {
    auto a = install();
    auto c = controllerOf(*a);
    addEntry(*a, QStringLiteral("Zahnarzt"));
    ASSERT_TRUE(a->session.commitEntries().ok());
    // Comes back only when the exchange is over, which is why no waitFor() follows.
    c->synchroniseAtEnd();
    EXPECT_FALSE(c->client()->busy());
    EXPECT_FALSE(c->pending());

    // A full hour passes, so recent activity cannot be what keeps the tick from starting an
    // exchange.
    steadyNow += kSyncHourMs;
    c->timerFired();
    EXPECT_FALSE(c->client()->busy()) << "the program ends: no periodic exchange";

    auto other = install(QStringLiteral("bert"));
    // A second installation fetching the entry shows that the server really took it.
    ASSERT_EQ(other->run(), std::optional<bool>(true));
    EXPECT_NE(other->byText(QStringLiteral("Zahnarzt")), nullptr);
}

TEST_F(SyncControllerTest, TheFirstShowStartsTheTimerSoonerWhenTheLastExchangeIsLongAgo) {
    auto a = install();
    auto c = controllerOf(*a);
    // This text holds the time of the last exchange; empty means that none is recorded.
    a->session.settings().Form1.PanelSyncStatusLabel_Hint.clear();
    c->startTimer();
    EXPECT_EQ(c->timer().interval(), kSyncHourMs) << "no exchange recorded";

    // The stamp counts minutes, so 60 less is one hour ago and the next exchange is already due.
    a->session.settings().Form1.PanelSyncStatusLabel_Hint =
        QString::number(minuteStamp(a->clock.nowLocal()) - 60);
    c->startTimer();
    EXPECT_TRUE(c->timer().isActive());
    EXPECT_EQ(c->timer().interval(), kSyncSoonMs) << "an hour ago";

    c->startStatusRefresh();
    EXPECT_TRUE(c->statusTimer().isActive());
    EXPECT_EQ(c->statusTimer().interval(), SyncController::kStatusRefreshMs);
    c->stop();
    EXPECT_FALSE(c->timer().isActive());
    EXPECT_FALSE(c->statusTimer().isActive());
}

TEST_F(SyncControllerTest, ATypedPasswordReachesTheClientAndTheRecord) {
    auto a = install();
    auto c = controllerOf(*a);
    // A copy of the session's settings: storePassword() puts the sealed value into the record it
    // is given.
    Form3Settings f3 = a->session.settings().Form3;
    c->storePassword(SecretKind::Data, QStringLiteral("neues-daten-pw"), f3);
    EXPECT_EQ(c->client()->passwords().data, QStringLiteral("neues-daten-pw"));
    EXPECT_EQ(c->client()->passwords().account, kAccountPw);
    // Loaded without a backend, so the password has to lie sealed in the record itself.
    EXPECT_EQ(SecretStore(nullptr, a->session.paths().settingsFile()).load(f3).data,
              QStringLiteral("neues-daten-pw"));
}

TEST_F(SyncControllerTest, AResetMakesEveryEntryPendingAndTheViewsFollow) {
    auto a = install();
    auto c = controllerOf(*a);
    addEntry(*a, QStringLiteral("Zahnarzt"));
    ASSERT_TRUE(a->session.commitEntries().ok());
    c->synchroniseNow();
    waitFor(*c);
    // Must be zero first, so that the one pending entry further down can only come from the reset.
    ASSERT_EQ(a->pending(), 0);
    a->session.setSelectedEntrySource([] { return QStringLiteral("gewaehlt"); });
    QStringList outside;
    // Connected after the exchange, so the list holds just the change that the reset reports.
    QObject::connect(&a->session, &Session::entriesChanged, [&outside](EntriesChange ch, const QString& sel) {
        if (ch == EntriesChange::Outside) outside << sel;
    });
    ASSERT_TRUE(c->resetSyncInformation().ok());
    EXPECT_EQ(a->pending(), 1);
    EXPECT_EQ(outside, QStringList{QStringLiteral("gewaehlt")});
}

} // namespace
} // namespace zf::test
