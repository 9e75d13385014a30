/*
 * Keeps the local entries and one CalDAV calendar in step. discover() finds the calendar for the
 * setup; syncOnce() makes a Run whose go() lists what changed on the server, fetches those bodies
 * and plans against a snapshot of the local entries. Uploads and deletions go out at once, while
 * changes for the local store gather in takes_ and acks_ until apply() writes them together. Rev 0
 * is a change the server has not seen, Rev 1 an entry in step. In a conflict the server's version
 * stands and the local one lives on as a copy.
 */
#include "caldav/caldavsync.h"

#include "caldav/davxml.h"
#include "core/textlines.h"
#include "exchange/icalendar.h"
#include "session/session.h"
#include "storage/storeguard.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <optional>

namespace zf::caldav {

namespace {

// Each multiget names at most this many resources: 450 changed ones go out as 200, 200 and 50.
constexpr int kMultigetBatch = 200;

const QByteArray kIcsType = "text/calendar; charset=utf-8";

// The fully encoded path without host or query is the key under which a resource appears in
// listed_, removed_, bodies_ and resources_, so an href from the server has to pass through here
// before a lookup.
QString hrefKey(const QUrl& u) { return QString::fromUtf8(u.path(QUrl::FullyEncoded).toUtf8()); }

// A direct member of the collection, never the collection itself.
bool inCollection(const QUrl& u, const QUrl& collection) {
    // With the base /cal/work/, the path /cal/work/a.ics is a member; /cal/work/ itself,
    // /cal/work/sub/b.ics and a resource of another origin are not. The base has to end in a
    // slash: with /cal/work as base, /cal/work2 would pass as a member.
    if (!sameOrigin(u, collection)) return false;
    const QString base = collection.path(QUrl::FullyEncoded);
    const QString path = u.path(QUrl::FullyEncoded);
    if (!path.startsWith(base) || path.size() == base.size()) return false;
    const QString rest = path.mid(base.size());
    return !rest.contains(u'/') && rest != QLatin1String("..") && rest != QLatin1String(".");
}

Result<Multistatus> multistatusOf(const Result<DavReply>& r, const QString& what) {
    if (!r) return Error{r.error()};
    if (r->status != 207) return Error{statusError(what, *r)};
    return parseMultistatus(r->body);
}

Result<Multistatus> propfind(DavHttp& http, const QUrl& url, int depth, const QByteArray& body) {
    return multistatusOf(http.send("PROPFIND", url, body, {{"Depth", QByteArray::number(depth)}}),
                         QStringLiteral("Abfrage von „%1“").arg(url.toDisplayString()));
}

bool takesEvents(const DavResponse& r) {
    return !r.components || r.components->contains(QStringLiteral("VEVENT"));
}
bool takesTasks(const DavResponse& r) {
    return !r.components || r.components->contains(QStringLiteral("VTODO"));
}

CalendarInfo infoOf(const QUrl& url, const DavResponse& r) {
    CalendarInfo c;
    c.url = asCollection(url);
    c.events = takesEvents(r);
    c.tasks = takesTasks(r);
    c.syncCollection = r.offersSyncCollection;
    c.name = r.displayName.isEmpty() ? c.lastSegment() : r.displayName;
    return c;
}

// The UID of the first VEVENT or VTODO of a calendar text (folded lines joined).
QString uidOf(const QByteArray& ics) {
    // Unfolding has to come first, since a long UID may run over several lines and the pattern
    // matches one line only. Parameters are passed over: UID;X=1:abc gives abc. Without a UID line
    // the result is empty.
    QString text = QString::fromUtf8(ics);
    text.replace(QStringLiteral("\r\n "), QString()).replace(QStringLiteral("\r\n\t"), QString());
    text.replace(QStringLiteral("\n "), QString()).replace(QStringLiteral("\n\t"), QString());
    static const QRegularExpression re(QStringLiteral("^UID(;[^:\\r\\n]*)?:([^\\r\\n]*)$"),
                                       QRegularExpression::MultilineOption);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(2).trimmed() : QString();
}

// A content line folded at 75 octets, never inside a UTF-8 sequence.
QByteArray folded(const QByteArray& line) {
    QByteArray out;
    int used = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const bool continuation = (uchar(line[i]) & 0xC0) == 0x80;
        if (used >= 74 && !continuation) {
            out += "\r\n ";
            used = 1;
        }
        out += line[i];
        ++used;
    }
    return out;
}

QByteArray escapedText(const QString& s) {
    // The backslash goes first; done last, it would double the ones the other replacements have
    // just put in, and a;b would become a\\;b instead of a\;b.
    QString e = s;
    e.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u';', QStringLiteral("\\;"))
        .replace(u',', QStringLiteral("\\,"));
    e.replace(u'\n', QStringLiteral("\\n"));
    return e.toUtf8();
}

// An entry that came from another program's resource keeps that resource's UID when it goes back.
QByteArray withUid(QByteArray ics, const QString& tuid, const QString& uid) {
    if (uid.isEmpty() || uid == tuid) return ics;
    const QByteArray mine = "\r\nUID:" + tuid.toUtf8() + "\r\n";
    const QByteArray theirs = "\r\n" + folded("UID:" + escapedText(uid)) + "\r\n";
    ics.replace(mine, theirs);
    return ics;
}

// Both would read as the same entry, whatever their revision and time stamp.
bool sameContent(TTermin a, TTermin b) {
    // Works on copies. The TUID is not evened out here, so callers give the server's entry the
    // local TUID before they compare.
    a.Rev = b.Rev = 0;
    a.Timestamp = b.Timestamp = 0;
    a.del = b.del = 0;
    return sameStoredForm(a, b);
}

struct Remote {
    QString etag;
    QString uid;
    std::vector<TTermin> entries;
    bool readable = false;
};

// What the store gets under the lock, on the file as it is then.
struct Take {
    QStringList oldTuids;         // local entries the resource gave so far
    std::vector<TTermin> entries; // what it gives now (empty: the resource went)
    std::optional<double>
        expectedTs;             // the local entry as the plan saw it; another time stamp: edited meanwhile
    bool keepLocalCopy = false; // a conflict: the local one stays as a new entry
};
// A local entry whose change the server has accepted; apply() sets its Rev to 1 if the time stamp
// is still expectedTs.
struct Ack {
    QString tuid;
    double expectedTs = 0;
};

} // namespace

QString CalendarInfo::lastSegment() const {
    const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Walks from the address the user gave towards a list of calendars: the address itself, then the
// well-known one, then the principal, then the calendar home. It stops early when the address
// already is a calendar, and then wanted is not looked at.
Result<Discovery> discover(DavHttp& http, const QUrl& startIn, const QString& wanted) {
    if (auto st = checkServerUrl(startIn); !st) return Error{st.error()};
    const QUrl start = startIn;
    const QByteArray body = propfindDiscovery();
    auto first = propfind(http, start, 0, body);
    QString principal, home;
    if (first && !first->responses.empty()) {
        const DavResponse& r = first->responses.front();
        if (r.isCalendar) {
            if (!takesEvents(r))
                return Error{QStringLiteral("Der Kalender „%1“ nimmt keine Termine (VEVENT) auf.")
                                 .arg(start.toDisplayString())};
            Discovery d;
            d.chosen = infoOf(start, r);
            d.calendars.push_back(d.chosen);
            return d;
        }
        principal = r.principalHref;
        home = r.calendarHomeHref;
    }
    if (principal.isEmpty() && home.isEmpty()) {
        // RFC 6764: the well-known address leads to the principal.
        QUrl wk = start;
        wk.setPath(QStringLiteral("/.well-known/caldav"));
        auto known = propfind(http, wk, 0, body);
        if (known && !known->responses.empty()) principal = known->responses.front().principalHref;
        if (principal.isEmpty() && !first) return Error{first.error()};
    }
    QUrl homeUrl;
    if (home.isEmpty()) {
        if (principal.isEmpty())
            return Error{
                QStringLiteral("Unter „%1“ wurde kein CalDAV-Benutzer gefunden (current-user-principal).")
                    .arg(start.toDisplayString())};
        const auto pUrl = resolveHref(start, principal, start);
        if (!pUrl) return Error{QStringLiteral("Der Server nennt einen Benutzer auf einem anderen Rechner.")};
        auto p = propfind(http, *pUrl, 0, body);
        if (!p) return Error{p.error()};
        if (!p->responses.empty()) home = p->responses.front().calendarHomeHref;
        if (home.isEmpty())
            return Error{QStringLiteral("Der CalDAV-Server nennt für den Benutzer keine Kalender "
                                        "(calendar-home-set).")};
        homeUrl = [&] {
            const auto h = resolveHref(*pUrl, home, start);
            return h ? asCollection(*h) : QUrl();
        }();
    } else {
        const auto h = resolveHref(start, home, start);
        if (h) homeUrl = asCollection(*h);
    }
    if (homeUrl.isEmpty())
        return Error{QStringLiteral("Der Server nennt Kalender auf einem anderen Rechner.")};
    auto list = propfind(http, homeUrl, 1, body);
    if (!list) return Error{list.error()};
    Discovery d;
    for (const DavResponse& r : list->responses) {
        if (!r.isCalendar || !takesEvents(r)) continue;
        const auto url = resolveHref(homeUrl, r.href, start);
        if (!url) continue;
        d.calendars.push_back(infoOf(*url, r));
    }
    if (d.calendars.empty())
        return Error{QStringLiteral("Auf dem CalDAV-Server gibt es unter „%1“ keinen Kalender für Termine.")
                         .arg(homeUrl.toDisplayString())};
    // Without a wish the first calendar in the server's order is chosen. Otherwise display name
    // and last path segment both count, without regard to case, and the first hit wins; the error
    // names what there is.
    if (wanted.isEmpty()) {
        d.chosen = d.calendars.front();
        return d;
    }
    for (const CalendarInfo& c : d.calendars)
        if (c.name.compare(wanted, Qt::CaseInsensitive) == 0 ||
            c.lastSegment().compare(wanted, Qt::CaseInsensitive) == 0) {
            d.chosen = c;
            return d;
        }
    QStringList names;
    for (const CalendarInfo& c : d.calendars) names << QStringLiteral("„%1“").arg(c.name);
    return Error{QStringLiteral("Es gibt keinen Kalender „%1“. Vorhanden: %2.")
                     .arg(wanted, names.join(QStringLiteral(", ")))};
}

bool goesUp(const TTermin& t, bool tasks) {
    // Typ 10 is handled as a task and goes up only where the calendar takes tasks. Types not
    // listed stay local and are not planned as new uploads.
    switch (t.Typ) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return true;
    case 10: return tasks;
    default: return false;
    }
}

QString conflictText(const QString& text) {
    const QString mark = QStringLiteral(" (Konflikt)");
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n]"));
    // The mark goes to the end of the first line: Zahnarzt, line break, Raum 3 becomes Zahnarzt
    // (Konflikt), line break, Raum 3. A copy that gets into another conflict is marked a second
    // time.
    const qsizetype lineEnd = text.indexOf(lineBreak);
    if (lineEnd < 0) return text + mark;
    return text.left(lineEnd) + mark + text.mid(lineEnd);
}

QString SyncResult::summary() const {
    if (!ok) return error;
    return QStringLiteral("Hochgeladen: %1, auf dem Server gelöscht: %2, übernommen: %3, hier gelöscht: %4, "
                          "Konflikte: %5.")
        .arg(uploaded)
        .arg(deletedRemote)
        .arg(downloaded)
        .arg(deletedLocal)
        .arg(conflicts);
}

// Foretells from the stored state what plan() would send, without asking the server. A mapped
// entry that is missing here or deleted with Rev 0 counts as a deletion still to go up, one with
// Rev 0 as a change, and an unmapped entry as a change when its type goes up. Entries of read-only
// resources are only counted.
PendingCounts pendingCounts(const std::vector<TTermin>& entries, const CalDavState& state, bool tasks) {
    PendingCounts c;
    QHash<QString, const TTermin*> byTuid;
    for (const TTermin& t : entries) byTuid.insert(t.TUID, &t);
    QSet<QString> mapped;
    for (const Resource& r : state.resources) {
        for (const QString& t : r.tuids) mapped.insert(t);
        if (r.readOnly) {
            c.readOnly += int(r.tuids.size());
            continue;
        }
        const TTermin* t = byTuid.value(r.tuids.value(0));
        if (!t || t->isDeleted()) {
            if (!t || t->Rev == 0) ++c.deleted;
        } else if (t->Rev == 0) {
            ++c.changed;
        }
    }
    for (const TTermin& t : entries) {
        if (t.isDeleted() || mapped.contains(t.TUID)) continue;
        if (goesUp(t, tasks)) ++c.changed;
        else if (t.Typ == 10) ++c.tasksLocal;
    }
    return c;
}

CalDavSync::CalDavSync(Session& session, CalDavSettings settings, QString password, DavLimits limits)
    : session_(session), settings_(std::move(settings)), password_(std::move(password)), limits_(limits) {}

namespace {

// One pass of the synchronisation; it gathers its findings in members, so one object serves for a
// single go(). cal_ is declared before http_ because http_ is built from it. settings_ is a
// reference, so what examineCalendar() learns reaches the CalDavSync object.
class Run {
public:
    Run(Session& session, CalDavSettings& settings, const QString& password, DavLimits limits)
        : session_(session), settings_(settings), cal_(asCollection(QUrl(settings.calendar))),
          http_(cal_, settings.user, password, limits),
          opt_(IcsOptions::around(session.clock().today(), session.categories())) {}

    SyncResult go();

private:
    Status examineCalendar();
    Status listChanges();
    Status fetchBodies(const QStringList& hrefs);
    Remote readRemote(const QByteArray& body, const QString& etag) const;
    void plan();
    void upload(const TTermin& t, const QString& href, const QString& etag, const QString& uid);
    void remove(const TTermin& t, const QString& href, const QString& etag);
    Status serverCopyWins(const TTermin& local, const QString& href, bool restoredDeletion);
    Status apply();
    std::optional<QString> etagOf(const QUrl& url);
    QUrl urlOf(const QString& href) const {
        QUrl u = cal_;
        u.setPath(href, QUrl::TolerantMode);
        return u;
    }
    Resource* mapped(const QString& href) {
        auto it = resources_.find(href);
        return it == resources_.end() ? nullptr : &it->second;
    }
    void note(const QString& m) { res_.messages << m; }
    // The first network failure stops every further request; what was done so far is kept.
    bool stopped() const { return !failure_.isEmpty(); }
    void stop(const QString& why) {
        if (failure_.isEmpty()) failure_ = why;
    }
    static QString shown(const TTermin& t) { return oneLineText(t.Text).left(80); }

    Session& session_;
    CalDavSettings& settings_;
    QUrl cal_;
    DavHttp http_;
    IcsOptions opt_;
    CalDavState state_;
    std::map<QString, Resource> resources_; // by href
    QString newToken_;
    bool full_ = false;              // the listing names every resource
    QHash<QString, QString> listed_; // href -> ETag, changed or (full) all
    QSet<QString> removed_;
    QHash<QString, Remote> bodies_;
    bool complete_ = true; // every listed change was fetched
    bool outsideSaid_ = false;
    // The local entries as they were before planning. takes_ and acks_ carry time stamps from it,
    // by which apply() recognises an edit made since.
    std::vector<TTermin> snapshot_;
    std::vector<Take> takes_;
    std::vector<Ack> acks_;
    QString failure_;
    SyncResult res_;
    TUIDGenerator ids_;
};

// Asks anew at each run what the calendar is called and can do, so a rename or a new ability on
// the server is followed without another setup. A path that no longer is a calendar ends the run
// before any entry is compared.
Status Run::examineCalendar() {
    auto st = propfind(http_, cal_, 0, propfindDiscovery());
    if (!st) {
        return Error{
            QStringLiteral("Der Kalender „%1“ ist auf dem Server nicht erreichbar: %2 Wurde er "
                           "umbenannt oder gelöscht? Dann bitte mit „zeitfalter-cli caldav setup“ neu "
                           "wählen.")
                .arg(settings_.calendarName, st.error())};
    }
    if (st->responses.empty() || !st->responses.front().isCalendar)
        return Error{
            QStringLiteral("Unter „%1“ liegt kein Kalender mehr. Bitte mit „zeitfalter-cli caldav setup“ "
                           "neu wählen.")
                .arg(cal_.toDisplayString())};
    const DavResponse& r = st->responses.front();
    CalendarInfo here;
    here.url = cal_;
    const QString name = r.displayName.isEmpty() ? here.lastSegment() : r.displayName;
    if (name != settings_.calendarName) {
        if (!settings_.calendarName.isEmpty())
            note(QStringLiteral("Der Kalender heißt auf dem Server nun „%1“ (bisher „%2“).")
                     .arg(name, settings_.calendarName));
        settings_.calendarName = name;
    }
    settings_.tasks = takesTasks(r);
    settings_.syncCollection = r.offersSyncCollection;
    // Fetched before the listing: if listChanges() gets no newer token, a change made in between
    // is named again next time and not missed.
    newToken_ = r.syncToken;
    return {};
}

// Fills listed_ and removed_ in one of three ways: changes since the stored token, a
// sync-collection report with an empty token, or a query for all ETags. full_ records whether
// everything was listed, and plan() depends on it: in a full listing a missing path means deleted,
// in a partial one it means unchanged.
Status Run::listChanges() {
    auto take = [&](const Multistatus& ms) {
        for (const DavResponse& r : ms.responses) {
            const auto url = resolveHref(cal_, r.href, cal_);
            if (!url || !inCollection(*url, cal_)) {
                if (url && hrefKey(*url) == hrefKey(cal_)) continue;
                if (!outsideSaid_)
                    note(QStringLiteral("Der Server nennt Einträge außerhalb des Kalenders; sie bleiben "
                                        "unberücksichtigt."));
                outsideSaid_ = true;
                continue;
            }
            const QString key = hrefKey(*url);
            if (r.status == 404) removed_.insert(key);
            else listed_.insert(key, r.etag);
        }
    };
    if (settings_.syncCollection) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A first sync has an empty token at once, so a refusal then leaves the loop for the
            // query below; a refused stored token gets one more attempt with the empty one.
            const QString token = attempt == 0 ? state_.syncToken : QString();
            auto r = http_.send("REPORT", cal_, syncCollection(token), {{"Depth", "0"}});
            if (!r) return Error{r.error()};
            if (r->status != 207 && !token.isEmpty()) continue; // the token is refused: everything anew
            if (r->status != 207) break;
            auto ms = parseMultistatus(r->body);
            if (!ms) return Error{ms.error()};
            full_ = token.isEmpty();
            take(*ms);
            if (!ms->syncToken.isEmpty()) newToken_ = ms->syncToken;
            return {};
        }
    }
    // The ETags of all, compared with those seen last.
    auto ms = multistatusOf(http_.send("REPORT", cal_, calendarQueryEtags(), {{"Depth", "1"}}),
                            QStringLiteral("Abfrage der Termine"));
    if (!ms) return Error{ms.error()};
    full_ = true;
    take(*ms);
    return {};
}

Remote Run::readRemote(const QByteArray& body, const QString& etag) const {
    Remote rm;
    rm.etag = etag;
    rm.uid = uidOf(body);
    auto parsed = parseIcs(body, opt_, session_.clock());
    if (!parsed) return rm;
    rm.readable = true;
    rm.entries = std::move(*parsed);
    for (TTermin& t : rm.entries) {
        // What comes from the server is in step with it, hence Rev 1; with 0 the next run would
        // take it for a local change and send it back.
        t.Rev = 1;
        t.del = 0;
    }
    return rm;
}

// Reads the bodies in batches into bodies_. A path answered with 404 moves from listed_ to
// removed_, so that plan() sees it as gone after both kinds of listing. One that gets no usable
// answer clears complete_, which keeps the old sync token and so has the server name the change
// again.
Status Run::fetchBodies(const QStringList& hrefs) {
    for (qsizetype at = 0; at < hrefs.size(); at += kMultigetBatch) {
        const QStringList batch = hrefs.mid(at, kMultigetBatch);
        auto ms = multistatusOf(http_.send("REPORT", cal_, calendarMultiget(batch), {{"Depth", "1"}}),
                                QStringLiteral("Abruf der Termine"));
        if (!ms) return Error{ms.error()};
        QSet<QString> got;
        for (const DavResponse& r : ms->responses) {
            const auto url = resolveHref(cal_, r.href, cal_);
            if (!url || !inCollection(*url, cal_)) continue;
            const QString key = hrefKey(*url);
            if (r.status == 404) {
                removed_.insert(key);
                listed_.remove(key);
                got.insert(key);
                continue;
            }
            if (!r.calendarData) continue;
            bodies_.insert(key, readRemote(*r.calendarData, r.etag.isEmpty() ? listed_.value(key) : r.etag));
            got.insert(key);
        }
        for (const QString& h : batch)
            if (!got.contains(h)) complete_ = false;
    }
    return {};
}

std::optional<QString> Run::etagOf(const QUrl& url) {
    auto ms = propfind(http_, url, 0, propfindEtag());
    if (!ms || ms->responses.empty()) return std::nullopt;
    return ms->responses.front().etag;
}

// Sends one entry and records it in resources_ and acks_ only when the server took it. Without an
// ETag the PUT may only create (If-None-Match: *), with one it may only replace exactly that
// version (If-Match); a 412 means the server's copy is another one and leads to serverCopyWins().
// An entry refused with another status keeps its Rev and is tried again in the next run.
void Run::upload(const TTermin& t, const QString& href, const QString& etag, const QString& uid) {
    if (stopped()) return;
    QStringList notes;
    auto bytes = icsBytes({t}, opt_, &notes);
    if (!bytes) {
        note(QStringLiteral("„%1“ kann nicht als iCalendar geschrieben werden: %2")
                 .arg(shown(t), bytes.error()));
        return;
    }
    const QByteArray body = withUid(*bytes, t.TUID, uid);
    Headers h{{"Content-Type", kIcsType}};
    if (etag.isEmpty()) h.append(qMakePair(QByteArray("If-None-Match"), QByteArray("*")));
    else h.append(qMakePair(QByteArray("If-Match"), etag.toUtf8()));
    const QUrl url = urlOf(href);
    auto r = http_.send("PUT", url, body, h);
    if (!r) return stop(r.error());
    if (r->status == 412) {
        if (auto st = serverCopyWins(t, href, false); !st) stop(st.error());
        return;
    }
    if (r->status / 100 != 2) {
        note(QStringLiteral("„%1“ wurde vom CalDAV-Server nicht angenommen (Status %2).")
                 .arg(shown(t))
                 .arg(r->status));
        return;
    }
    QString newEtag = QString::fromUtf8(r->etag);
    if (newEtag.isEmpty()) newEtag = etagOf(url).value_or(QString());
    Resource& res = resources_[href];
    res.href = href;
    res.etag = newEtag;
    // The UID on the server may differ from the TUID when another program made the resource; it is
    // kept for withUid() at the next upload.
    res.uid = uid.isEmpty() ? t.TUID : uid;
    res.tuids = QStringList{t.TUID};
    res.readOnly = false;
    acks_.push_back({t.TUID, t.Timestamp});
    ++res_.uploaded;
}

// A 404 counts as done, since the resource is gone either way. When the local entry no longer
// exists at all, plan() passes one that carries just the TUID; apply() finds no match for its Ack
// and goes past it.
void Run::remove(const TTermin& t, const QString& href, const QString& etag) {
    if (stopped()) return;
    Headers h;
    if (!etag.isEmpty()) h.append(qMakePair(QByteArray("If-Match"), etag.toUtf8()));
    auto r = http_.send("DELETE", urlOf(href), {}, h);
    if (!r) return stop(r.error());
    if (r->status == 412) {
        if (auto st = serverCopyWins(t, href, true); !st) stop(st.error());
        return;
    }
    if (r->status / 100 != 2 && r->status != 404) {
        note(QStringLiteral("„%1“ konnte auf dem CalDAV-Server nicht gelöscht werden (Status %2).")
                 .arg(shown(t))
                 .arg(r->status));
        return;
    }
    resources_.erase(href);
    acks_.push_back({t.TUID, t.Timestamp});
    ++res_.deletedRemote;
}

// A 412: the server's copy changed meanwhile. It is taken; the local one is kept as a conflict copy, or,
// for a deletion, the server's copy simply comes back.
Status Run::serverCopyWins(const TTermin& local, const QString& href, bool restoredDeletion) {
    auto r = http_.send("GET", urlOf(href));
    if (!r) return Error{r.error()};
    if (r->status == 404) {
        if (restoredDeletion) {
            resources_.erase(href);
            acks_.push_back({local.TUID, local.Timestamp});
            return {};
        }
        // The server's copy went away in the meantime, so there is nothing to conflict with; the
        // entry is offered as a new one, with the old UID if the resource is still mapped.
        upload(local, href, QString(), mapped(href) ? mapped(href)->uid : QString());
        return {};
    }
    if (r->status != 200) return Error{statusError(QStringLiteral("Abruf von „%1“").arg(href), *r)};
    QString etag = QString::fromUtf8(r->etag);
    if (etag.isEmpty()) etag = etagOf(urlOf(href)).value_or(QString());
    Remote rm = readRemote(r->body, etag);
    if (!rm.readable || rm.entries.empty()) {
        note(QStringLiteral(
                 "Der Eintrag „%1“ des Servers ist kein lesbares iCalendar; „%2“ bleibt hier wie es ist.")
                 .arg(href, shown(local)));
        return {};
    }
    Take take;
    take.oldTuids = {local.TUID};
    take.expectedTs = local.Timestamp;
    const bool single = rm.entries.size() == 1;
    // Under the local TUID the server's version lands in the same local entry in apply(). With
    // several entries that is not possible: the local one is marked deleted there, unless its TUID
    // is among them, and the new ones are added.
    if (single) rm.entries.front().TUID = local.TUID;
    if (restoredDeletion) {
        note(QStringLiteral(
                 "„%1“ wurde hier gelöscht, auf dem Server aber geändert; der Termin ist wieder da.")
                 .arg(shown(rm.entries.front())));
    } else if (!single || !sameContent(local, rm.entries.front())) {
        take.keepLocalCopy = true;
        ++res_.conflicts;
        note(QStringLiteral("Konflikt: „%1“ wurde hier und auf dem Server geändert. Es gilt die Fassung des "
                            "Servers; Ihre Fassung bleibt als „%2“ erhalten und wird bei der nächsten "
                            "Synchronisation hochgeladen.")
                 .arg(shown(local), oneLineText(conflictText(local.Text)).left(80)));
    }
    Resource& res = resources_[href];
    res.href = href;
    res.etag = rm.etag;
    res.uid = rm.uid;
    res.readOnly = !single;
    res.tuids.clear();
    for (const TTermin& t : rm.entries) res.tuids << t.TUID;
    take.entries = std::move(rm.entries);
    takes_.push_back(std::move(take));
    ++res_.downloaded;
    return {};
}

// Sorts each resource and entry by two questions, whether the server changed and whether this side
// did. It fills takes_ with what comes in and collects what goes out in puts and dels, which are
// sent only at the end. Resources seen before come first, then those new to this folder, then
// entries new to the server; mappedTuids grows on the way, so an entry dealt with earlier is not
// uploaded as new.
void Run::plan() {
    QHash<QString, const TTermin*> byTuid;
    for (const TTermin& t : snapshot_) byTuid.insert(t.TUID, &t);
    QSet<QString> mappedTuids;
    for (const auto& [href, r] : resources_)
        for (const QString& t : r.tuids) mappedTuids.insert(t);
    const bool tasks = settings_.tasks;

    struct Put {
        TTermin entry;
        QString href, etag, uid;
    };
    struct Del {
        TTermin entry;
        QString href, etag;
    };
    std::vector<Put> puts;
    std::vector<Del> dels;

    // Resources seen before.
    std::vector<QString> hrefs;
    // A list of its own, because the loop below erases from resources_.
    for (const auto& [href, r] : resources_) hrefs.push_back(href);
    for (const QString& href : hrefs) {
        Resource r = resources_.at(href);
        // With the stored paths a and b and only b in listed_, a is gone after a full listing;
        // after a partial one it is gone only if removed_ names it.
        const bool remoteGone = full_ ? !listed_.contains(href) : removed_.contains(href);
        // A changed resource whose body did not arrive or could not be read counts as unchanged
        // here. A local edit then goes up with the old ETag, which the server answers with 412.
        const bool remoteChanged = !remoteGone && listed_.contains(href) && listed_.value(href) != r.etag &&
                                   bodies_.contains(href) && bodies_.value(href).readable;
        // Nothing is sent for a resource that gave several entries: the server's state replaces
        // all of them. expectedTs stays unset, so apply() compares no time stamps for them.
        if (r.readOnly) {
            if (remoteGone) {
                Take t;
                t.oldTuids = r.tuids;
                takes_.push_back(std::move(t));
                res_.deletedLocal += int(r.tuids.size());
                resources_.erase(href);
            } else if (remoteChanged) {
                Remote rm = bodies_.value(href);
                Take t;
                t.oldTuids = r.tuids;
                Resource& now = resources_.at(href);
                now.etag = rm.etag;
                now.tuids.clear();
                for (const TTermin& e : rm.entries) now.tuids << e.TUID;
                now.readOnly = rm.entries.size() != 1;
                res_.downloaded += int(rm.entries.size());
                t.entries = std::move(rm.entries);
                takes_.push_back(std::move(t));
            }
            continue;
        }
        const QString tuid = r.tuids.value(0);
        const TTermin* local = byTuid.value(tuid);
        // Rev 0 and not deleted is a pending change; deleted with Rev 0, or missing altogether, is
        // a pending deletion; deleted with Rev 1 is already settled and leads to no request.
        const bool localDeleted = !local || local->isDeleted();
        const bool localChanged = local && !local->isDeleted() && local->Rev == 0;
        const bool localPendingDelete = localDeleted && (!local || local->Rev == 0);
        if (remoteChanged) {
            Remote rm = bodies_.value(href);
            const bool single = rm.entries.size() == 1;
            // The server's entry may carry an identifier of its own, so the local TUID is put in
            // before comparing and storing; otherwise the content would land beside the old entry
            // and not in it.
            if (single) rm.entries.front().TUID = tuid;
            Take t;
            t.oldTuids = r.tuids;
            if (local) t.expectedTs = local->Timestamp;
            if (localChanged && !(single && sameContent(*local, rm.entries.front()))) {
                t.keepLocalCopy = true;
                ++res_.conflicts;
                note(QStringLiteral(
                         "Konflikt: „%1“ wurde hier und auf dem Server geändert. Es gilt die Fassung "
                         "des Servers; Ihre Fassung bleibt als „%2“ erhalten und wird bei der nächsten "
                         "Synchronisation hochgeladen.")
                         .arg(shown(*local), oneLineText(conflictText(local->Text)).left(80)));
            } else if (localPendingDelete && local) {
                note(QStringLiteral(
                         "„%1“ wurde hier gelöscht, auf dem Server aber geändert; der Termin ist wieder "
                         "da.")
                         .arg(shown(rm.entries.front())));
            }
            Resource& now = resources_.at(href);
            now.etag = rm.etag;
            now.uid = rm.uid;
            now.readOnly = !single;
            now.tuids.clear();
            for (const TTermin& e : rm.entries) now.tuids << e.TUID;
            res_.downloaded += int(rm.entries.size());
            t.entries = std::move(rm.entries);
            takes_.push_back(std::move(t));
        } else if (remoteGone) {
            resources_.erase(href);
            if (localChanged) {
                note(QStringLiteral("„%1“ wurde auf dem Server gelöscht, hier aber geändert; der Termin wird "
                                    "wieder hochgeladen.")
                         .arg(shown(*local)));
                // No ETag goes along, because the old resource is gone and the path has to be
                // created anew; the UID is kept.
                puts.push_back({*local, href, QString(), r.uid});
            } else if (local && !local->isDeleted()) {
                Take t;
                t.oldTuids = r.tuids;
                t.expectedTs = local->Timestamp;
                takes_.push_back(std::move(t));
                ++res_.deletedLocal;
            } else if (local) {
                acks_.push_back({tuid, local->Timestamp});
            }
        } else if (localChanged) {
            puts.push_back({*local, href, r.etag, r.uid});
        } else if (localPendingDelete) {
            TTermin gone;
            gone.TUID = tuid;
            if (local) gone = *local;
            dels.push_back({gone, href, r.etag});
        }
    }

    // Resources new to this folder.
    QSet<QString> matched;
    for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
        const QString& href = it.key();
        if (resources_.count(href) || removed_.contains(href) || !bodies_.contains(href)) continue;
        Remote rm = bodies_.value(href);
        if (!rm.readable) {
            note(QStringLiteral("Der Eintrag „%1“ des Servers ist kein lesbares iCalendar und bleibt "
                                "unberücksichtigt.")
                     .arg(href));
            continue;
        }
        if (rm.entries.empty()) continue;
        const bool onlyTasks =
            std::all_of(rm.entries.begin(), rm.entries.end(), [](const TTermin& t) { return t.Typ == 10; });
        if (onlyTasks && !tasks) continue;
        const bool single = rm.entries.size() == 1;
        Take t;
        if (single) {
            // A single entry has three outcomes: an unmapped local one with the same TUID is
            // joined to it, a TUID that is free stays, and one used by a mapped or deleted entry
            // is replaced by a fresh one. Without the last, apply() would overwrite that other
            // entry.
            const TTermin* local = byTuid.value(rm.entries.front().TUID);
            if (local && !mappedTuids.contains(local->TUID) && !local->isDeleted()) {
                // The same entry on both sides at the first meeting.
                matched.insert(local->TUID);
                t.oldTuids = {local->TUID};
                t.expectedTs = local->Timestamp;
                if (!sameContent(*local, rm.entries.front())) {
                    t.keepLocalCopy = true;
                    ++res_.conflicts;
                    note(QStringLiteral(
                             "Konflikt: „%1“ gibt es hier und auf dem Server in verschiedenen Fassungen. "
                             "Es gilt die des Servers; Ihre bleibt als „%2“ erhalten.")
                             .arg(shown(*local), oneLineText(conflictText(local->Text)).left(80)));
                }
            } else if (local || mappedTuids.contains(rm.entries.front().TUID)) {
                // The identifier is taken here by another entry.
                rm.entries.front().TUID = ids_.next();
            }
        }
        Resource res;
        res.href = href;
        res.etag = rm.etag;
        res.uid = rm.uid;
        res.readOnly = !single;
        for (const TTermin& e : rm.entries) res.tuids << e.TUID;
        for (const QString& tu : res.tuids) mappedTuids.insert(tu);
        resources_[href] = res;
        res_.downloaded += int(rm.entries.size());
        t.entries = std::move(rm.entries);
        takes_.push_back(std::move(t));
    }

    // Entries new to the server.
    QSet<QString> usedHrefs;
    for (const auto& [href, r] : resources_) usedHrefs.insert(href);
    for (const TTermin& t : snapshot_) {
        if (t.isDeleted() || !goesUp(t, tasks) || mappedTuids.contains(t.TUID) || matched.contains(t.TUID))
            continue;
        // The name comes from the TUID: A1 in /cal/work/ gives /cal/work/A1.ics. If that path is
        // taken, a fresh identifier names the file while the entry keeps its TUID.
        QString href = cal_.path(QUrl::FullyEncoded) + QString::fromLatin1(QUrl::toPercentEncoding(t.TUID)) +
                       QStringLiteral(".ics");
        if (usedHrefs.contains(href))
            href = cal_.path(QUrl::FullyEncoded) + ids_.next() + QStringLiteral(".ics");
        usedHrefs.insert(href);
        puts.push_back({t, href, QString(), QString()});
    }

    // Sent only now, because upload() and remove() change resources_ and takes_, which the loops
    // above read and fill. After a network failure the remaining calls return at once, and their
    // changes stay pending for the next run.
    for (const Put& p : puts) upload(p.entry, p.href, p.etag, p.uid);
    for (const Del& d : dels) remove(d.entry, d.href, d.etag);
}

// Carries takes_ and acks_ into the store, working on the entries as changeOnDisk() hands them
// over and not on the snapshot. releaseAll() takes the entries out of the calendar, so
// replaceAll() has to give them all back.
Status Run::apply() {
    if (takes_.empty() && acks_.empty()) return {};
    const Clock& clock = session_.clock();
    auto outcome = session_.guard().changeOnDisk(session_.kalender(), [&](Kalender& kal) {
        TerminListe list = kal.releaseAll();
        // Holds positions, so list must not grow or be reordered while at is in use; new entries
        // wait in added until the loops are through.
        QHash<QString, std::size_t> at;
        for (std::size_t i = 0; i < list.size(); ++i) at.insert(list[i]->TUID, i);
        TerminListe added;
        for (Take& take : takes_) {
            QSet<QString> kept;
            for (const TTermin& e : take.entries) kept.insert(e.TUID);
            for (const QString& old : take.oldTuids) {
                const auto found = at.find(old);
                if (found == at.end()) continue;
                TTermin& d = *list[*found];
                // If the plan saw time stamp 5.0 and the entry now has 6.0, it was edited during
                // the requests. It is copied before the server's version overwrites it further
                // down; if the plan had already found a conflict, the same copy serves and is not
                // counted twice.
                const bool editedMeanwhile =
                    take.expectedTs && d.Timestamp != *take.expectedTs && !d.isDeleted();
                if ((take.keepLocalCopy || editedMeanwhile) && !d.isDeleted()) {
                    TTermin copy = d;
                    // A fresh TUID leaves the copy without a resource, so the next run treats it
                    // as new to the server.
                    copy.TUID = kal.ids().next();
                    copy.Text = conflictText(d.Text);
                    copy.changed(clock);
                    added.push_back(std::make_unique<TTermin>(std::move(copy)));
                    if (editedMeanwhile && !take.keepLocalCopy) {
                        ++res_.conflicts;
                        note(QStringLiteral("Konflikt: „%1“ wurde während der Synchronisation geändert; Ihre "
                                            "Fassung bleibt als Kopie mit „(Konflikt)“ erhalten.")
                                 .arg(shown(d)));
                    }
                }
                if (!kept.contains(old)) {
                    d.del = 1;
                    d.Rev = 1;
                }
            }
            for (TTermin& e : take.entries) {
                const auto found = at.find(e.TUID);
                if (found != at.end()) *list[*found] = e;
                else added.push_back(std::make_unique<TTermin>(e));
            }
        }
        for (const Ack& a : acks_) {
            const auto found = at.find(a.tuid);
            if (found == at.end()) continue;
            TTermin& d = *list[*found];
            // Edited while its old form went up: it stays pending and goes up again.
            if (d.Timestamp == a.expectedTs) d.Rev = 1;
        }
        for (auto& e : added) list.push_back(std::move(e));
        kal.replaceAll(std::move(list));
        return true;
    });
    if (!outcome) return Error{outcome.error()};
    return {};
}

// Runs the steps in the order they build on each other: state, calendar check, listing, bodies,
// plan, store, state again. A failure up to the fetching returns through failed() before any entry
// or the state file is touched; from plan() on, the run goes through to writing the state.
SyncResult Run::go() {
    auto failed = [&](const QString& why) {
        res_.ok = false;
        res_.error = why;
        res_.requests = http_.requests();
        return res_;
    };
    if (auto st = checkServerUrl(cal_); !st) return failed(st.error());
    auto state = readState(session_.dataDir());
    if (!state) return failed(state.error());
    state_ = std::move(*state);
    // Held against another calendar's listing, the old resources would look deleted on the server,
    // and plan() would delete their local entries.
    if (state_.calendar != cal_.toString()) {
        // Another calendar knows none of these resources.
        state_ = CalDavState{};
        state_.calendar = cal_.toString();
    }
    for (const Resource& r : state_.resources) resources_[r.href] = r;
    if (auto st = examineCalendar(); !st) return failed(st.error());
    if (auto st = listChanges(); !st) return failed(st.error());
    QStringList wanted;
    for (auto it = listed_.cbegin(); it != listed_.cend(); ++it) {
        const Resource* r = mapped(it.key());
        // An unknown path, a different ETag or an empty ETag needs its body; a resource listed
        // with the ETag already stored is not fetched.
        if (!r || r->etag != it.value() || it.value().isEmpty()) wanted << it.key();
    }
    if (auto st = fetchBodies(wanted); !st) return failed(st.error());
    snapshot_.clear();
    snapshot_.reserve(session_.kalender().termine().size());
    for (const auto& t : session_.kalender().termine()) snapshot_.push_back(*t);
    plan();
    // What was done stays done, even when the server went away in the middle.
    const Status applied = apply();
    state_.resources.clear();
    for (auto& [href, r] : resources_) state_.resources.push_back(r);
    // The new token would tell the server that everything up to it is known here. After an
    // incomplete run the old one stays, and the same changes are named again; what did get through
    // is then recognised by its ETag.
    if (!stopped() && complete_ && applied) state_.syncToken = newToken_;
    res_.ok = applied && !stopped();
    res_.error = !applied ? applied.error() : failure_;
    if (res_.ok) state_.lastSync = session_.clock().nowUtc();
    state_.lastResult = res_.summary();
    if (auto st = writeState(session_.dataDir(), state_); !st) {
        res_.ok = false;
        res_.error = st.error();
    }
    res_.requests = http_.requests();
    return res_;
}

} // namespace

SyncResult CalDavSync::syncOnce() {
    if (!settings_.configured()) {
        SyncResult r;
        r.error = QStringLiteral("CalDAV ist nicht eingerichtet (zeitfalter-cli caldav setup).");
        return r;
    }
    // Each call gets a Run of its own, so only the session, the settings and the state file carry
    // over from one call to the next.
    Run run(session_, settings_, password_, limits_);
    return run.go();
}

} // namespace zf::caldav
