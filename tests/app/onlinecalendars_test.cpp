// Feeds and CalDAV in the window: the pages "CalDAV" and "Abonnements" of the settings window, the
// background refresh after the first paint, the read-only entries refused by the editor, the search over the
// feeds' entries, and the CalDAV page's setup and sync against a real Radicale on 127.0.0.1.
#include "app/caldavpage.h"
#include "app/feedspage.h"
#include "app/mainwindow.h"
#include "app/onlinecalendars.h"
#include "app/settingswindow.h"
#include "app/syncstatuspanel.h"
#include "caldav/caldavstate.h"
#include "editing/search.h"
#include "storage/ini.h"
#include "window_fixture.h"

#include "../caldav/davservers.h"
#include "../sync/httpserver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zf;
using namespace zf::test;

namespace {

// Runs the main window against a small HTTP server in the same process and a local Radicale,
// working the settings pages as a user would. A feed travels from `body` through the server and
// the feed controller into the calendar's feed entries, which are kept apart from its own entries.
// Fetches and syncs can end after the click that began them, so the helpers watch the controllers'
// signals. The CalDAV tests build on the feed fixture and share its window helper. The generated
// feed holds one all-day event on 16 December 2026, the day after the fixture's date; only its
// summary varies.
QByteArray feedCalendar(const QByteArray& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//DE\r\nBEGIN:VEVENT\r\nUID:feed-1\r\n"
           "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20261216\r\nSUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Gives the texts of all feed entries in their stored order, so comparing the whole list also
// catches a duplicate or an old entry left behind by a refresh.
QStringList feedTexts(const Kalender& kal) {
    QStringList out;
    for (const auto& t : kal.feedEntries()) out << t->Text;
    return out;
}

class OnlineCalendarsTest : public apptest::WindowTest {
protected:
    OnlineCalendarsTest() : WindowTest(QDate(2026, 12, 15)) {}

    // The server's socket needs the application, which SetUp would make too late.
    const bool appMade_ = (apptest::ensureApp(), true);
    // Declared before the server, whose handler reads it: members are built in this order and
    // destroyed in reverse, so the text outlives the server.
    QByteArray body = feedCalendar("Schulferien");
    // The handler reads `body` anew at each request, so a test changes the feed by assigning to it
    // before the next fetch. Any path but /feed.ics gets a 404, which the refusal test uses as a
    // feed that cannot be fetched.
    HttpServer http{[this](const HttpRequest& r) {
        if (r.url.path() != QLatin1String("/feed.ics")) return HttpResponse::status_(404, "Not Found");
        return HttpResponse::ok(body);
    }};
    QString feedUrl() const { return QStringLiteral("http://127.0.0.1:%1/feed.ics").arg(http.port()); }

    // Waits until the window is exposed, because the background refresh begins only after the
    // first paint and `subscribeOnPage` waits for that round.
    std::unique_ptr<MainWindow> shownWindow() {
        auto w = std::make_unique<MainWindow>(options());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Subscribes through the page as the user does and waits for the first fetch's end.
    bool subscribeOnPage(MainWindow& w, const QString& name) {
        FeedsPage* page = w.online()->feedsPage();
        // The round that begins after the first paint goes first.
        if (!QTest::qWaitFor(
                [&] { return w.online()->feeds().started() && !w.online()->feeds().refreshing(); }, 10000))
            return false;
        page->urlField()->setText(feedUrl());
        page->nameField()->setText(name);
        // The spy must exist before the click, or a signal sent during the click would be lost.
        QSignalSpy done(&w.online()->feeds(), &FeedController::subscribed);
        page->addButton()->click();
        // The count is looked at first, since `wait` notices only a signal that comes after it is
        // called. True means that the subscription ended, not that it succeeded; callers check the
        // entries or the page's list for that.
        return done.count() > 0 || done.wait(30000);
    }
};

TEST_F(OnlineCalendarsTest, ThePagesStandBesideSynchronisationAndTheStoredIndexNamesThePage) {
    auto w = shownWindow();
    SettingsWindow* s = w->settingsWindow();
    QStringList captions;
    for (int i = 0; i < s->pages()->count(); ++i) captions << s->pages()->tabText(i);
    const qsizetype sync = captions.indexOf(QStringLiteral("Synchronisation"));
    // A missing caption gives -1, and the slice below would then compare the wrong tabs.
    ASSERT_GE(sync, 0);
    EXPECT_EQ(captions.mid(sync, 4), (QStringList{QStringLiteral("Synchronisation"), QStringLiteral("CalDAV"),
                                                  QStringLiteral("Abonnements"), QStringLiteral("Wartung")}));
    // The stored index keeps its meaning for the nine pages; the new ones count after them.
    for (SettingsPage p : {SettingsPage::Abonnements, SettingsPage::CalDav, SettingsPage::Wartung}) {
        // Each page is opened, the window closed with `done`, and the stored number compared with
        // the enum value. The tab's position would not do: CalDAV and Abonnements stand before
        // Wartung but count after the nine older pages.
        s->showSettings(p, false);
        EXPECT_EQ(s->currentPage(), p);
        s->done(0);
        EXPECT_EQ(w->settings().Form3.JvPageControl1_TabIndex, static_cast<int>(p));
    }
}

TEST_F(OnlineCalendarsTest, TheRefreshBeginsOnlyAfterTheFirstPaintAndItsResultRefillsTheDays) {
    MainWindow w(options());
    ASSERT_NE(w.online(), nullptr);
    // Building the window alone must not start a fetch; only showing it does.
    EXPECT_FALSE(w.online()->feeds().started());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.online()->feeds().started(); }, 10000));
    // Every 6 hours by default.
    EXPECT_EQ(w.online()->feeds().refresher().timer().interval(), 6 * 3600 * 1000);
    // Lets the opening round end, so that it cannot be mistaken for the refresh asked for further
    // down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.online()->feeds().refreshing(); }, 10000));

    ASSERT_TRUE(subscribeOnPage(w, QStringLiteral("Ferien")));
    EXPECT_EQ(feedTexts(w.kalender()), QStringList{QStringLiteral("Schulferien")});
    const int day = wholeDay(toDouble(QDate(2026, 12, 16)));
    // Asking for the day here fills it with the old entry, so the check at the end shows that the
    // refresh renewed a day already in use. It also guards the later `front()`.
    ASSERT_FALSE(w.kalender().getDay(day)->termine.empty());

    // The UID stays feed-1 and only the summary changes, so the refresh has to replace the entry;
    // adding it would leave two texts in the list.
    body = feedCalendar("Weihnachtsferien");
    QSignalSpy reloaded(&w.online()->feeds(), &FeedController::feedsReloaded);
    w.online()->feedsPage()->refreshButton()->click();
    ASSERT_TRUE(reloaded.wait(30000));
    EXPECT_EQ(feedTexts(w.kalender()), QStringList{QStringLiteral("Weihnachtsferien")});
    EXPECT_EQ(w.kalender().getDay(day)->termine.front()->Text, QStringLiteral("Weihnachtsferien"));
}

TEST_F(OnlineCalendarsTest, TheFeedsPageListsAddsRefusesAndRemoves) {
    auto w = shownWindow();
    FeedsPage* page = w->online()->feedsPage();
    w->settingsWindow()->showSettings(SettingsPage::Abonnements, false);
    // This subscription takes the name "Ferien", which makes the third case below a duplicate.
    ASSERT_TRUE(subscribeOnPage(*w, QStringLiteral("Ferien")));
    ASSERT_EQ(page->list()->topLevelItemCount(), 1);
    EXPECT_EQ(page->list()->topLevelItem(0)->text(0), QStringLiteral("Ferien"));
    EXPECT_EQ(page->list()->topLevelItem(0)->text(1), feedUrl());
    // After a successful fetch the column must no longer say "nie", that is, never.
    EXPECT_NE(page->list()->topLevelItem(0)->text(3), QStringLiteral("nie"));

    // What the page refuses before anything is fetched; nothing is added.
    struct Case {
        QString url, name;
    };
    // In turn: plain http to a host other than this machine, a name that contains a path, a name
    // already taken, and an address that the server answers with 404.
    for (const Case& c :
         {Case{QStringLiteral("http://example.org/a.ics"), QStringLiteral("Fremd")},
          Case{feedUrl(), QStringLiteral("../weg")}, Case{feedUrl(), QStringLiteral("Ferien")},
          Case{QStringLiteral("http://127.0.0.1:%1/fehlt.ics").arg(http.port()), QStringLiteral("Fehlt")}}) {
        page->urlField()->setText(c.url);
        page->nameField()->setText(c.name);
        QSignalSpy done(&w->online()->feeds(), &FeedController::subscribed);
        page->addButton()->click();
        // A refusal may come at once or only after a fetch. Waiting makes sense only while a
        // subscription is running; without one there may be no signal at all, and then the status
        // text and the unchanged list have to prove the refusal.
        if (w->online()->feeds().subscribing()) {
            ASSERT_TRUE(done.wait(30000));
        }
        if (!done.isEmpty()) {
            EXPECT_FALSE(done.front().front().toBool()) << c.name.toStdString();
        }
        EXPECT_FALSE(page->statusLabel()->text().isEmpty());
        EXPECT_EQ(page->list()->topLevelItemCount(), 1) << c.name.toStdString();
    }

    // The interval: stored in the section [Abonnements], at most hourly.
    page->intervalBox()->setValue(0);
    EXPECT_EQ(page->intervalBox()->value(), 1);
    page->intervalBox()->setValue(12);
    // The file is read while the settings window is still open: a new interval has to be stored as
    // soon as it is set, not when the window closes.
    QFile file(w->session().paths().settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const IniDocument ini = IniDocument::parse(QString::fromUtf8(file.readAll()));
    EXPECT_EQ(ini.value(QStringLiteral("Abonnements"), QStringLiteral("Intervall")), QStringLiteral("12"));
    EXPECT_EQ(w->online()->feeds().intervalHours(), 12);

    answer = true;
    page->removeButton()->click();
    EXPECT_EQ(page->list()->topLevelItemCount(), 0);
    // Removing a feed takes its entries out of the calendar as well as its row out of the list.
    EXPECT_TRUE(w->kalender().feedEntries().empty());
    w->settingsWindow()->done(0);
}

TEST_F(OnlineCalendarsTest, TheEditorAndTheSearchKnowTheReadOnlyEntries) {
    auto w = shownWindow();
    ASSERT_TRUE(subscribeOnPage(*w, QStringLiteral("Ferien")));
    TTermin own = w->kalender().newTermin();
    // Adding 0.5 to the day number means noon, so this entry shares 16 December with the feed's
    // entry.
    own.DatumZeit = toDouble(QDate(2026, 12, 16)) + 0.5;
    own.Text = QStringLiteral("Schulferien vorbereiten");
    TTermin fromServer = own;
    // The copy needs a TUID of its own: the lookups below go by TUID, and only SRV1 is marked
    // read-only.
    fromServer.TUID = QStringLiteral("SRV1");
    fromServer.Text = QStringLiteral("Schicht");
    w->kalender().append(own);
    w->kalender().append(fromServer);
    w->kalender().setReadOnlyEntries({QStringLiteral("SRV1")});

    // `said` is the part of the message that names where the entry comes from: the feed by its
    // name, or CalDAV. It stays empty for the editable entry, which gets no refusal.
    struct Case {
        TTermin* entry;
        bool refused;
        QString said;
    };
    TTermin* feedEntry = w->kalender().feedEntries().front().get();
    const Case cases[] = {
        {feedEntry, true, QStringLiteral("Abonnement „Ferien“")},
        {w->kalender().findByTUID(QStringLiteral("SRV1")), true, QStringLiteral("CalDAV")},
        {w->kalender().findByTUID(own.TUID), false, QString()},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.entry, nullptr);
        TerminEditor ed(w->session());
        QStringList said;
        EditorUi ui;
        ui.message = [&](const QString& m) { said << m; };
        bool dialogShown = false;
        // No real dialog opens; the callback only notes that the editor got this far. For a
        // read-only entry the refusal must come before this point.
        ui.runDialog = [&] {
            dialogShown = true;
            return false;
        };
        ed.TerminAendern(*c.entry, QStringLiteral("Termin ändern"), ui);
        EXPECT_EQ(dialogShown, !c.refused) << c.entry->Text.toStdString();
        if (c.refused) {
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said.front().contains(c.said)) << said.front().toStdString();
        }
    }

    // The search finds the feed's entry beside the own one, by its feed key, and the rows mark it.
    SearchOptions o;
    // The search word is in lower case while both texts begin with a capital, so the match has to
    // ignore case.
    SearchJob job(w->kalender(), QStringLiteral("schulferien"), o);
    job.runToEnd();
    const std::vector<SearchHit> hits = job.results();
    ASSERT_EQ(hits.size(), 1u);
    // One hit carries both entries of 16 December: the own one by its index in the calendar, the
    // feed's by its feed key. "Schicht" lies on the same day but does not match.
    EXPECT_EQ(hits[0].entries, (std::vector<int>{w->kalender().indexOf(w->kalender().findByTUID(own.TUID)),
                                                 w->kalender().feedKeyOf(feedEntry)}));
    EXPECT_EQ(feedMark(*feedEntry), QStringLiteral(" [Abo Ferien]"));
}

// CalDAV through the page against Radicale.
class CalDavPageTest : public OnlineCalendarsTest {
protected:
    // Without Radicale on the machine the tests are skipped; if it is installed but does not
    // start, they fail.
    void SetUp() override {
        OnlineCalendarsTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("radicale")).isEmpty())
            GTEST_SKIP() << "radicale is not installed";
        ASSERT_TRUE(dav.start()) << "Radicale does not start";
    }
    bool setUpOnPage(MainWindow& w) {
        CalDavPage* page = w.online()->caldavPage();
        page->urlField()->setText(dav.root());
        page->userField()->setText(dav.user());
        page->passwordField()->setText(dav.password());
        page->calendarField()->setText(QStringLiteral("termine"));
        QSignalSpy done(&w.online()->caldav(), &CalDavController::setUpDone);
        page->setUpButton()->click();
        // The signal may already have come during the click, and `wait` would then run into its
        // time limit. The result is the signal's first argument, so a refused setup gives false
        // just as a timeout does.
        if (done.isEmpty() && !done.wait(30000)) return false;
        return done.front().front().toBool();
    }
    bool syncOnPage(MainWindow& w) {
        QSignalSpy done(&w.online()->caldav(), &CalDavController::syncDone);
        w.online()->caldavPage()->syncButton()->click();
        if (done.isEmpty() && !done.wait(60000)) return false;
        // The signal carries a whole SyncResult, of which only `ok` counts here. A timeout after
        // 60 seconds also gives false.
        return done.front().front().value<caldav::SyncResult>().ok;
    }
    DavServer dav{DavKind::Radicale};
};

TEST_F(CalDavPageTest, SetUpSyncBothWaysAndTheExpandedResourceStaysReadOnly) {
    auto w = shownWindow();
    w->settingsWindow()->showSettings(SettingsPage::CalDav, false);
    ASSERT_TRUE(setUpOnPage(*w)) << w->online()->caldavPage()->statusLabel()->text().toStdString();
    CalDavPage* page = w->online()->caldavPage();
    // The password is never shown again.
    EXPECT_EQ(page->passwordField()->text(), QStringLiteral("**********"));
    EXPECT_TRUE(page->activeBox()->isChecked());
    auto stored = caldav::readCalDavSettings(w->session());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->calendarName.endsWith(QStringLiteral("termine")))
        << stored->calendarName.toStdString();
    // The password must not stand in the settings as it was typed.
    EXPECT_NE(stored->password, dav.password());

    TTermin t = w->kalender().newTermin();
    t.DatumZeit = toDouble(QDate(2026, 12, 17)) + 0.5;
    t.Text = QStringLiteral("Zahnarzt");
    // Copied before the entry is moved into the calendar, because the moved-from object can no
    // longer be relied on for its TUID.
    const QString tuid = t.TUID;
    w->kalender().append(std::move(t));
    w->DataHasChanged();
    ASSERT_TRUE(syncOnPage(*w)) << page->statusLabel()->text().toStdString();
    // The resource on the server is named after the entry's TUID, so the list of members proves
    // the upload.
    EXPECT_TRUE(dav.members().contains((tuid + QStringLiteral(".ics")).toUtf8()));
    EXPECT_TRUE(w->syncPanel()->statusLabel()->text().startsWith(QStringLiteral("CalDAV: ")));

    // From another client: a plain event, and an hourly rule the calendar can show only as single entries.
    auto event = [](const QByteArray& uid, const QByteArray& summary, const QByteArray& rule) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//DE\r\nBEGIN:VEVENT\r\nUID:" + uid +
               "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20261218T090000Z\r\nDTEND:20261218T093000Z\r\n" +
               rule + "SUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // 201 is the HTTP answer for a newly created resource, so neither name existed on the server
    // before.
    ASSERT_EQ(dav.put("telefon.ics", event("telefon", "Telefonat", "")), 201);
    ASSERT_EQ(dav.put("stunden.ics", event("stunden", "Stundenweise", "RRULE:FREQ=HOURLY;COUNT=3\r\n")), 201);
    ASSERT_TRUE(syncOnPage(*w)) << page->statusLabel()->text().toStdString();
    // The window's store takes what the sync saved once no dialog refers to entries by position.
    w->settingsWindow()->done(0);
    // The entries arrive some time after the dialog closes, hence the polling for up to ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            int found = 0;
            for (const auto& e : w->kalender().termine())
                found += e->Text == QLatin1String("Telefonat") || e->Text == QLatin1String("Stundenweise");
            return found >= 2;
        },
        10000));
    QStringList readOnlyTexts, editableTexts;
    for (const auto& e : w->kalender().termine())
        (w->kalender().isReadOnly(*e) ? readOnlyTexts : editableTexts) << e->Text;
    EXPECT_TRUE(editableTexts.contains(QStringLiteral("Telefonat")));
    EXPECT_TRUE(editableTexts.contains(QStringLiteral("Zahnarzt")));
    EXPECT_FALSE(readOnlyTexts.isEmpty());
    // Only the entries expanded from the hourly rule may be read-only; the plain event from the
    // same server stays editable.
    for (const QString& text : readOnlyTexts) EXPECT_EQ(text, QStringLiteral("Stundenweise"));
}

TEST_F(CalDavPageTest, OneFolderSyncsWithOneKindOfServer) {
    auto w = shownWindow();
    SettingsWindow* s = w->settingsWindow();
    // With the own server's account set, the CalDAV page refuses to set up.
    SettingsRecord rec = w->settings();
    rec.Form3.ServerURL_Text = QStringLiteral("SCHLUESSEL");
    rec.Form3.SyncServer_Text = QStringLiteral("127.0.0.1:1");
    w->session().applySettings(rec);
    // The settings window is handed the changed record explicitly, so that its pages work with the
    // account just set.
    s->setProgramState(w->settings(), w->session().categories());
    s->showSettings(SettingsPage::CalDav, false);
    CalDavPage* page = w->online()->caldavPage();
    page->urlField()->setText(dav.root());
    page->userField()->setText(dav.user());
    page->passwordField()->setText(dav.password());
    // Clicked directly and not through `setUpOnPage`, because the refusal comes as a message
    // during the click and there is no result to wait for.
    page->setUpButton()->click();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.back().contains(QStringLiteral("eigenen Server")));
    EXPECT_FALSE(w->online()->caldav().configured());
    s->done(0);

    // Without it CalDAV is set up; then the own server's switch refuses.
    rec = w->settings();
    // Both fields of the own server's account are emptied, since otherwise the CalDAV page would
    // refuse again.
    rec.Form3.ServerURL_Text.clear();
    rec.Form3.SyncServer_Text.clear();
    w->session().applySettings(rec);
    s->setProgramState(w->settings(), w->session().categories());
    s->showSettings(SettingsPage::CalDav, false);
    ASSERT_TRUE(setUpOnPage(*w));
    s->showSettings(SettingsPage::Synchronisation, false);
    // Cleared so that the message examined below can only come from the switch.
    messages.clear();
    auto* active = qobject_cast<QCheckBox*>(s->control(QStringLiteral("SynchronisationAktiv_Checked")));
    ASSERT_NE(active, nullptr);
    active->click();
    // The click would have ticked the box; the refusal has to leave it unticked, so that the page
    // does not show a sync as active that was turned down.
    EXPECT_FALSE(active->isChecked());
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.back().contains(QStringLiteral("CalDAV-Kalender"))) << messages.back().toStdString();
    s->done(0);
}

} // namespace
