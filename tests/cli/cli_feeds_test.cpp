// Subscribed feeds through the real tool, served by a small HTTP server of the test on 127.0.0.1.
#include "cli_fixture.h"

#include "../sync/httpserver.h"
#include "support/serverrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>
#include <sys/stat.h>

using namespace zf;
using namespace zf::test;

namespace {

// One all-day event with a fixed UID. A second version made with another summary or date is
// therefore the same event changed, and the UID is what the search output shows in brackets.
QByteArray calendar(const QByteArray& summary, const QByteArray& date = "20240610") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//DE\r\nBEGIN:VEVENT\r\nUID:feed-1\r\n"
           "DTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:" +
           date + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A file that cannot be opened reads as empty, so comparing with content that is not empty also
// proves that the file is there.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the nine permission bits. If the file is missing the result is -1, which equals no mode.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// 64 MiB and one more, 68157440 bytes: just above the limit the tool names in its message.
constexpr qint64 kHuge = qint64(64) * 1024 * 1024 + (1 << 20);

// An answer of `size` bytes, with or without announcing its length.
HttpResponse hugeAnswer(qint64 size, bool announced) {
    // Written by hand to the socket so that the length can be left out. With it the client can
    // refuse by the header alone; without it the client has to count what arrives, and the closed
    // connection marks the end.
    return HttpResponse::writing([size, announced](QTcpSocket* s) {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\nConnection: close\r\n";
        if (announced) head += "Content-Length: " + QByteArray::number(size) + "\r\n";
        s->write(head + "\r\n");
        const QByteArray block(1 << 20, 'x');
        // Whole blocks of 1 MiB, so the sum matches the announced length only if size is a
        // multiple of that, as kHuge is with 65 blocks.
        for (qint64 sent = 0; sent < size; sent += block.size()) s->write(block);
        // Closes only after the waiting data has been written, so the answer is not cut short from
        // this side.
        s->disconnectFromHost();
    });
}

// The feed server runs inside the test process while the tool runs as a process of its own.
// Commands that fetch go through served(), which keeps the event loop turning meanwhile.
class CliFeeds : public Cli {
protected:
    static void SetUpTestSuite() {
        // Sockets, timers and event loops need an application object, and a process may have only
        // one. It is kept until the process ends, so a later suite finds it.
        if (!QCoreApplication::instance()) {
            // Static, because QCoreApplication keeps a reference to argc and the pointer to argv
            // for as long as it lives.
            static int argc = 1;
            static char name[] = "test_cli";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }
    // What the server answers for the feed; the test changes it between the calls.
    QByteArray body = calendar("Sommerfest");
    QByteArray etag = "\"v1\"";
    // Declared after body and etag, so it is destroyed before them and its handler never reads
    // members that are gone. The handler looks at them on each request, so a change takes effect
    // with the next call.
    HttpServer http{[this](const HttpRequest& r) { return answer(r); }};

    HttpResponse answer(const HttpRequest& r) {
        if (r.url.path() != QLatin1String("/feed.ics")) return HttpResponse::status_(404, "Not Found");
        // A request with the current tag gets 304 and no content. A test that wants new content
        // delivered therefore has to change etag together with body.
        if (r.headers.value("if-none-match") == etag) return HttpResponse::status_(304, "Not Modified");
        HttpResponse ok = HttpResponse::ok(body);
        ok.headers = {{"ETag", etag}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}};
        return ok;
    }
    QString feedUrl(const QString& path = QStringLiteral("/feed.ics")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(http.port()).arg(path);
    }
    // Runs the tool like run(), but waits in an event loop and not in a blocking call, so the
    // sockets of this thread go on being served while the tool waits for its answer.
    CliRun served(QStringList args) {
        // Prepended in reverse order: the folder first, then --data before it.
        args.prepend(dir.path());
        args.prepend(QStringLiteral("--data"));
        QProcess p;
        QEventLoop loop;
        // Connected before the start, so a quick end of the process cannot be missed.
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        p.start(QStringLiteral(ZF_CLI_PATH), args);
        // Ends the wait after two minutes if the tool hangs. The timer belongs to the loop and
        // goes with it when the tool is done earlier.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    CliRun subscribe(const QString& url, const QString& name, QStringList more = {}) {
        return served(QStringList{QStringLiteral("subscribe"), url, QStringLiteral("--name"), name} + more);
    }
    QString listPath() const { return dir.filePath(QStringLiteral("abonnements.dat")); }
    QString copyPath(const QString& name) const {
        return dir.filePath(QStringLiteral("abonnements/") + name + QStringLiteral(".ics"));
    }
    QString dayText(const QString& date = QStringLiteral("2024-06-10")) {
        return run({QStringLiteral("days"), date}).out;
    }
};

TEST_F(CliFeeds, AFeedShowsInDaysAgendaAndSearchWithItsMarkAndIsNeverStored) {
    const CliRun sub =
        subscribe(feedUrl(), QStringLiteral("Schule"), {QStringLiteral("--category"), QStringLiteral("3")});
    ASSERT_EQ(sub.code, 0) << sub.err.toStdString();
    EXPECT_TRUE(sub.out.contains(QStringLiteral("1 Termin"))) << sub.out.toStdString();

    // The this-> is needed: in its own initializer the new variable already hides the method of
    // the same name.
    const QJsonArray days = this->days({QStringLiteral("2024-06-10")});
    ASSERT_EQ(days.size(), 1);
    const QJsonArray entries = days[0].toObject().value(QStringLiteral("termine")).toArray();
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject e = entries[0].toObject();
    EXPECT_EQ(e.value(QStringLiteral("Text")).toString(), QStringLiteral("Sommerfest"));
    EXPECT_EQ(e.value(QStringLiteral("feed")).toString(), QStringLiteral("Schule"));
    EXPECT_EQ(e.value(QStringLiteral("k")).toInt(), 3);
    // An entry of a feed has no place in the store, which -1 says. Its category comes from the
    // subscription, not from the calendar.
    EXPECT_EQ(e.value(QStringLiteral("index")).toInt(), -1);
    EXPECT_TRUE(dayText().contains(QStringLiteral("Sommerfest  (Kategorie 3) [Abo Schule]")));

    // Zero days ahead still covers today itself.
    const CliRun agenda = run({QStringLiteral("agenda"), QStringLiteral("--today"),
                               QStringLiteral("2024-06-10"), QStringLiteral("--days"), QStringLiteral("0")});
    EXPECT_TRUE(agenda.out.contains(QStringLiteral("Sommerfest [Abo Schule]"))) << agenda.out.toStdString();
    // Searched in small letters, found with a capital: the search ignores case and reaches the
    // feeds too.
    const CliRun search = run({QStringLiteral("search"), QStringLiteral("sommer")});
    EXPECT_TRUE(search.out.contains(QStringLiteral("10.06.2024"))) << search.out.toStdString();
    EXPECT_TRUE(search.out.contains(QStringLiteral("Sommerfest  [feed-1] [Abo Schule]")));

    // A save of the own entries writes none of the feed's.
    add({QStringLiteral("--date"), QStringLiteral("2024-06-10"), QStringLiteral("--text"),
         QStringLiteral("Eigener Termin")});
    const QByteArray store = fileBytes(storePath());
    EXPECT_FALSE(store.contains("Sommerfest"));
    EXPECT_FALSE(store.contains("536F6D6D6572666573")); // the text as the store's hex form
    // Two entries show on that day, but only the own one is in the store.
    EXPECT_EQ(loaded().count(), 1);
    EXPECT_TRUE(dayText().contains(QStringLiteral("Eigener Termin")));
    EXPECT_TRUE(dayText().contains(QStringLiteral("Sommerfest")));

    // Only their owner reads the list and the copy.
    EXPECT_EQ(modeOf(listPath()), 0600);
    EXPECT_EQ(modeOf(copyPath(QStringLiteral("Schule"))), 0600);
    // The copy is the answer byte for byte, not a calendar written anew.
    EXPECT_EQ(fileBytes(copyPath(QStringLiteral("Schule"))), body);

    const CliRun list = run({QStringLiteral("subscriptions")});
    EXPECT_TRUE(
        list.out.contains(QStringLiteral("Schule  ") + feedUrl() + QStringLiteral("  (Kategorie 3)")));
    EXPECT_TRUE(list.out.contains(QStringLiteral("Abgerufen: 1 Termin.")));

    // The name is found without regard to case. Afterwards both the entries and the copy are gone,
    // while the own entry stays, and a second attempt fails.
    const CliRun gone = run({QStringLiteral("unsubscribe"), QStringLiteral("schule")});
    ASSERT_EQ(gone.code, 0) << gone.err.toStdString();
    EXPECT_FALSE(dayText().contains(QStringLiteral("Sommerfest")));
    EXPECT_TRUE(dayText().contains(QStringLiteral("Eigener Termin")));
    EXPECT_FALSE(QFile::exists(copyPath(QStringLiteral("Schule"))));
    EXPECT_EQ(run({QStringLiteral("subscriptions")}).out, QStringLiteral("Keine Abonnements.\n"));
    EXPECT_EQ(run({QStringLiteral("unsubscribe"), QStringLiteral("Schule")}).code, 1);
}

TEST_F(CliFeeds, RefreshSendsTheValidatorsAndKeepsTheCopyOnNotModified) {
    ASSERT_EQ(subscribe(feedUrl(), QStringLiteral("Spiele")).code, 0);
    const QByteArray first = fileBytes(copyPath(QStringLiteral("Spiele")));

    // The subscription has already made requests, so only the increase is checked: one refresh is
    // exactly one request.
    const qsizetype before = http.requests().size();
    const CliRun same = served({QStringLiteral("refresh"), QStringLiteral("Spiele")});
    ASSERT_EQ(same.code, 0) << same.err.toStdString();
    ASSERT_EQ(http.requests().size(), before + 1);
    const HttpRequest& asked = http.requests().last();
    // Both values come from the headers of the first answer. The refresh is another process, so
    // they have to be kept on disk in between.
    EXPECT_EQ(asked.headers.value("if-none-match"), etag);
    EXPECT_EQ(asked.headers.value("if-modified-since"), QByteArray("Mon, 01 Jan 2024 00:00:00 GMT"));
    EXPECT_TRUE(same.out.contains(QStringLiteral("Unverändert (HTTP 304)"))) << same.out.toStdString();
    EXPECT_EQ(fileBytes(copyPath(QStringLiteral("Spiele"))), first);
    EXPECT_TRUE(dayText().contains(QStringLiteral("Sommerfest")));

    // A new version replaces the old entries; refresh without a name fetches every feed.
    body = calendar("Herbstfest", "20241010");
    // With the old tag the server would go on answering 304 and the new body would never be sent.
    etag = "\"v2\"";
    const CliRun changed = served({QStringLiteral("refresh")});
    ASSERT_EQ(changed.code, 0) << changed.err.toStdString();
    EXPECT_TRUE(changed.out.contains(QStringLiteral("Spiele: Abgerufen: 1 Termin.")));
    EXPECT_FALSE(dayText().contains(QStringLiteral("Sommerfest")));
    EXPECT_TRUE(dayText(QStringLiteral("2024-10-10")).contains(QStringLiteral("Herbstfest [Abo Spiele]")));
    // The new tag is stored for the next refresh. Its own quotes are escaped in the JSON of the
    // list, so the file holds a backslash before each one.
    EXPECT_TRUE(fileBytes(listPath()).contains("\\\"v2\\\""));
}

// Whatever the server does, a failed fetch keeps the last good copy and its entries, and says so.
TEST_F(CliFeeds, AFailedRefreshKeepsTheLastGoodCopy) {
    // A port on which nothing listens, for the redirect that may be followed but cannot connect.
    const quint16 closed = freePort();
    struct Case {
        const char* what;
        std::function<HttpResponse()> answer;
        const char* said;
    };
    // Each case pairs an answer with a piece of the message the user must see: unreadable content,
    // an error status, a broken connection, too much data and two kinds of redirect.
    const std::vector<Case> cases = {
        {"not iCalendar", [] { return HttpResponse::ok("<html>Wartungsarbeiten</html>"); },
         "kein lesbarer Kalender"},
        {"broken iCalendar",
         [] { return HttpResponse::ok("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:kaputt\r\n"); },
         "kein lesbarer Kalender"},
        {"server error", [] { return HttpResponse::status_(500, "Internal Server Error"); }, "HTTP 500"},
        {"cut",
         [] {
             HttpResponse r;
             // The connection breaks off in the middle, so no status is there to report and only
             // the general error word is checked.
             r.cut = true;
             return r;
         },
         "Fehler:"},
        {"huge, announced", [] { return hugeAnswer(kHuge, true); }, "größer als 64 MiB"},
        {"huge, not announced", [] { return hugeAnswer(kHuge, false); }, "größer als 64 MiB"},
        {"redirect to http elsewhere",
         [] {
             HttpResponse r = HttpResponse::status_(302, "Found");
             // Plain http to another computer is refused before any fetch, and the message names
             // the target.
             r.headers = {{"Location", "http://example.org/feed.ics"}};
             return r;
         },
         "Weiterleitung auf http://example.org/feed.ics wurde abgelehnt"},
        {"redirect to https",
         [closed] {
             HttpResponse r = HttpResponse::status_(302, "Found");
             // https is an allowed target. The failed connection in the message shows that the
             // redirect was followed and not refused.
             r.headers = {{"Location", "https://127.0.0.1:" + QByteArray::number(closed) + "/feed.ics"}};
             return r;
         },
         "Keine Verbindung zu https://127.0.0.1"},
    };
    // Subscribed while the server still answers properly, so that there is a good copy to keep.
    ASSERT_EQ(subscribe(feedUrl(), QStringLiteral("Liga")).code, 0);
    const QByteArray good = fileBytes(copyPath(QStringLiteral("Liga")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the usual handler. It refers to the case of this round, which is enough because
        // the next round sets a new one before it fetches.
        http.setHandler([&](const HttpRequest&) { return c.answer(); });
        const CliRun r = served({QStringLiteral("refresh"), QStringLiteral("Liga")});
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.said))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Die letzte gute Kopie bleibt."))) << r.out.toStdString();
        EXPECT_EQ(fileBytes(copyPath(QStringLiteral("Liga"))), good);
        // The entries of the old copy still show with their mark after the failure.
        EXPECT_TRUE(dayText().contains(QStringLiteral("Sommerfest [Abo Liga]")));
        // Another process lists the subscription, so the reason of the failure must have been
        // saved with it.
        const CliRun list = run({QStringLiteral("subscriptions")});
        EXPECT_TRUE(list.out.contains(QString::fromUtf8(c.said))) << list.out.toStdString();
    }
}

// A redirect within this computer is followed.
TEST_F(CliFeeds, ARedirectOnThisComputerIsFollowed) {
    // Only the old address redirects. Any other path goes to the usual answer, or the redirected
    // request would not find the feed.
    http.setHandler([this](const HttpRequest& r) {
        if (r.url.path() != QLatin1String("/old.ics")) return answer(r);
        HttpResponse moved = HttpResponse::status_(301, "Moved Permanently");
        // A location without host, to be resolved against the address that was asked: /old.ics
        // becomes /feed.ics on the same port.
        moved.headers = {{"Location", "/feed.ics"}};
        return moved;
    });
    const CliRun r = subscribe(feedUrl(QStringLiteral("/old.ics")), QStringLiteral("Umgezogen"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(dayText().contains(QStringLiteral("Sommerfest [Abo Umgezogen]")));
}

// A subscription whose first fetch, address or name fails adds nothing, and no file leaves the folder.
TEST_F(CliFeeds, AFailedSubscriptionAddsNothing) {
    struct Case {
        QString url, name;
        const char* said;
    };
    // The first four rows fail by their address, the others by their name while the address is
    // good. A name becomes part of a file name, so path separators, a leading dot and line breaks
    // are refused. The last row has 65 letters, one more than allowed.
    const std::vector<Case> cases = {
        {feedUrl(QStringLiteral("/missing.ics")), QStringLiteral("Fehlt"), "HTTP 404"},
        {QStringLiteral("http://example.org/feed.ics"), QStringLiteral("Fremd"),
         "nur für 127.0.0.1 und localhost"},
        {QStringLiteral("ftp://example.org/feed.ics"), QStringLiteral("Ftp"), "https://"},
        {QStringLiteral("file:///nirgends/feed.ics"), QStringLiteral("Datei"), "kann nicht gelesen werden"},
        {feedUrl(), QStringLiteral("../draußen"), "Punkt"},
        {feedUrl(), QStringLiteral("a/../../b"), "nur Buchstaben"},
        {feedUrl(), QStringLiteral("a\\b"), "nur Buchstaben"},
        {feedUrl(), QStringLiteral(".versteckt"), "Punkt"},
        {feedUrl(), QStringLiteral("Zeile\nUmbruch"), "nur Buchstaben"},
        {feedUrl(), QStringLiteral(""), "leer"},
        {feedUrl(), QString(65, u'x'), "länger als 64"},
    };
    // All cases share one data folder, so a list left behind by any of them would show at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + c.url.toStdString());
        const CliRun r = subscribe(c.url, c.name);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.said))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(listPath()));
    }
    // Not a file was written beside the data folder or inside it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("../draußen.ics"))));
    // Only the two category files may be there: no list of subscriptions, no calendar and no
    // store.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.ics"), QStringLiteral("*.dat")}, QDir::Files),
              (QStringList{QStringLiteral("Kategorien.dat"), QStringLiteral("KategorienFarben.dat")}));
    // Hidden files count too, so a temporary file left over from a fetch would be noticed.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("abonnements"))).isEmpty(QDir::Files | QDir::Hidden));

    ASSERT_EQ(subscribe(feedUrl(), QStringLiteral("Schule")).code, 0);
    // Names that differ only in case are the same subscription. The message gives the name as it
    // was first stored.
    const CliRun twice = subscribe(feedUrl(), QStringLiteral("SCHULE"));
    EXPECT_EQ(twice.code, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("Es gibt schon ein Abonnement „Schule“.")));
}

// A list that cannot be read stays as it is: nothing writes over it, and the own entries still show.
TEST_F(CliFeeds, ADamagedListStaysAsItIs) {
    add({QStringLiteral("--date"), QStringLiteral("2024-06-10"), QStringLiteral("--text"),
         QStringLiteral("Eigen")});
    // JSON that breaks off before the value of the address.
    const QByteArray damaged = "[{\"Name\":\"Schule\",\"URL\":";
    {
        // The inner block closes the file, so its content is on disk before the tool starts.
        QFile f(listPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    // Three commands that would change the list and one that only reads it. The new subscription
    // has a good address and name, so only the damaged list can make it fail.
    for (const QStringList& args : {QStringList{QStringLiteral("subscribe"), feedUrl(),
                                                QStringLiteral("--name"), QStringLiteral("Neu")},
                                    QStringList{QStringLiteral("refresh")},
                                    QStringList{QStringLiteral("unsubscribe"), QStringLiteral("Schule")},
                                    QStringList{QStringLiteral("subscriptions")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun r = served(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("kann nicht gelesen werden"))) << r.err.toStdString();
        // Byte for byte the same, so the damaged file is still there to be mended by hand.
        EXPECT_EQ(fileBytes(listPath()), damaged);
    }
    EXPECT_TRUE(dayText().contains(QStringLiteral("Eigen")));
}

} // namespace
