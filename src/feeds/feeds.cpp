/*
 * Subscribes to calendar feeds, refreshes them and removes them, keeping the feed list and each
 * feed's stored files in step. Fetching and parsing run first and without the lock, as they may
 * take long and touch no file. Then the lock is taken, the list is loaded afresh, the result is
 * recorded and the list is saved. The second load matters because another process may have changed
 * the list during the fetch. record writes the feed's files and updates its list item in memory,
 * but saving the list is left to the caller.
 */
#include "feeds/feeds.h"

#include "exchange/icalendar.h"
#include "storage/atomicfile.h"
#include "storage/store.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

namespace zf {

namespace {

// Ten seconds. Holders do only file work under the lock, never a fetch, so waiting this long is
// normally enough.
constexpr int kLockWaitMs = 10000;

QString entriesText(std::size_t n) {
    return n == 1 ? QStringLiteral("1 Termin") : QStringLiteral("%1 Termine").arg(n);
}

} // namespace

struct FeedListLock::Impl {
    QLockFile lock;
    QString path;
    // A lock file older than 60 seconds counts as stale and may be taken over by another process,
    // one more reason to keep network waits outside the lock.
    explicit Impl(const QString& p) : lock(p), path(p) { lock.setStaleLockTime(60000); }
};

// Only names the lock file; nothing is locked until acquire succeeds.
FeedListLock::FeedListLock(const QString& dataDir)
    : d_(std::make_unique<Impl>(QDir(dataDir).filePath(FeedList::fileName() + QStringLiteral(".lock")))) {}

FeedListLock::~FeedListLock() {
    if (d_->lock.isLocked()) d_->lock.unlock();
}

Status FeedListLock::acquire() {
    // Calling this again while the lock is held succeeds at once instead of waiting for itself.
    if (d_->lock.isLocked() || d_->lock.tryLock(kLockWaitMs)) return {};
    return Error{
        QStringLiteral("Die Abonnementliste ist gesperrt („%1“); bitte gleich noch einmal versuchen.")
            .arg(QDir::toNativeSeparators(d_->path))};
}

// The clock is kept as a pointer, so it has to outlive this object.
Feeds::Feeds(QString dataDir, const Clock& clock, FeedLimits limits)
    : dataDir_(std::move(dataDir)), clock_(&clock), limits_(limits) {}

// Changes neither the list nor any file, which lets it run without the lock. The entries of the
// result are set only when the outcome is Fetched, and they may then hold a parse error; callers
// check the outcome before they look at them.
Feeds::Fetched Feeds::fetchOne(const Abonnement& a, bool haveCopy) const {
    Fetched f;
    auto url = feedUrl(a.url);
    if (!url) {
        f.fetch.error = url.error();
        return f;
    }
    FetchRequest req;
    req.url = *url;
    // Without entries to keep, "unchanged" would leave the feed empty: ask for the whole answer.
    if (haveCopy) {
        req.etag = a.etag;
        req.lastModified = a.lastModified;
    }
    req.maxBytes = limits_.maxBytes;
    req.timeoutMs = limits_.timeoutMs;
    f.fetch = fetchAndWait(req);
    if (f.fetch.outcome == FetchResult::Outcome::Fetched) {
        auto entries = parseIcs(f.fetch.body, IcsOptions::around(clock_->today()), *clock_);
        if (!entries) {
            f.entries = Error{entries.error()};
        } else {
            TerminListe list;
            list.reserve(entries->size());
            for (TTermin& t : *entries) {
                t.Rev = 0;
                t.del = 0;
                t.k = 0; // the feed's category is given when the entries are read
                list.push_back(std::make_unique<TTermin>(std::move(t)));
            }
            f.entries = std::move(list);
        }
    }
    return f;
}

// The caller must hold the lock, pass an item of the list it will save, and save that list
// afterwards. The fetch time is set on failure too, so it tells of the last attempt, not the last
// success.
FeedRefreshed Feeds::record(Abonnement& a, Fetched& f, FeedList& list) {
    a.letzterAbruf = clock_->nowUtc();
    // Looked up before anything is written, so the sentence about a kept copy describes the state
    // before this fetch.
    const bool haveCopy = QFile::exists(list.entriesPath(a.name));
    const QString kept = haveCopy ? QStringLiteral(" Die letzte gute Kopie bleibt.")
                                  : QStringLiteral(" Es gibt noch keine Kopie.");
    // The validators are left alone: they still belong to the last good copy, so the next refresh
    // can ask whether that one has changed.
    auto failedWith = [&](const QString& why) {
        a.ok = false;
        a.ergebnis = QStringLiteral("Fehler: %1.%2").arg(why, kept);
    };
    switch (f.fetch.outcome) {
    case FetchResult::Outcome::Failed: failedWith(f.fetch.error); break;
    case FetchResult::Outcome::NotModified:
        a.ok = true;
        // A 304 answer may leave out validators, and the stored ones then stay valid for the
        // unchanged copy. A full answer is different: its validators are taken even when empty, as
        // old ones would not match the new content.
        if (!f.fetch.etag.isEmpty()) a.etag = f.fetch.etag;
        if (!f.fetch.lastModified.isEmpty()) a.lastModified = f.fetch.lastModified;
        a.ergebnis = QStringLiteral("Unverändert (HTTP 304).");
        break;
    case FetchResult::Outcome::Fetched: {
        Result<TerminListe>& entries = *f.entries;
        if (!entries) {
            failedWith(QStringLiteral("Die Antwort ist kein lesbarer Kalender (%1)").arg(entries.error()));
            break;
        }
        // The folder is made only when there is a readable answer to store in it.
        if (!makePrivateFolders(list.folder())) {
            failedWith(QStringLiteral("Der Ordner „%1“ kann nicht angelegt werden")
                           .arg(QDir::toNativeSeparators(list.folder())));
            break;
        }
        // Entries first, then the copy, then the list: a stop between them leaves validators that ask
        // for the whole answer again.
        if (auto st = writeFileAtomic(list.entriesPath(a.name), storeFileBytes(*entries)); !st) {
            failedWith(st.error());
            break;
        }
        if (auto st = writeFileAtomic(list.copyPath(a.name), f.fetch.body); !st) {
            failedWith(st.error());
            break;
        }
        // Reached only with both files written, so the new validators never describe content that
        // was not stored.
        a.ok = true;
        a.etag = f.fetch.etag;
        a.lastModified = f.fetch.lastModified;
        a.ergebnis = QStringLiteral("Abgerufen: %1.").arg(entriesText(entries->size()));
        break;
    }
    }
    return {a.name, a.ok, a.ergebnis};
}

Result<FeedRefreshed> Feeds::subscribe(const QString& url, const QString& name, int kategorie) {
    // Name, address and list are checked before the fetch, so a request that cannot succeed costs
    // no network access.
    if (auto problem = feedNameProblem(name)) return Error{*problem};
    if (auto u = feedUrl(url); !u) return Error{u.error()};
    FeedList list(dataDir_);
    auto before = list.load();
    if (!before) return Error{before.error()};
    // Used twice: before the fetch to refuse early, and again under the lock, because the name may
    // have been taken in the meantime.
    auto taken = [&](const std::vector<Abonnement>& l) -> std::optional<QString> {
        if (const Abonnement* other = findFeed(l, name))
            return QStringLiteral("Es gibt schon ein Abonnement „%1“.").arg(other->name);
        return std::nullopt;
    };
    if (auto why = taken(*before)) return Error{*why};

    Abonnement a;
    a.name = name;
    a.url = url.trimmed();
    a.kategorie = kategorie;
    // A new feed has no copy, so no validators are sent and the full calendar is asked for. Any
    // outcome other than Fetched, "not modified" included, ends the subscription.
    Fetched f = fetchOne(a, false);
    if (f.fetch.outcome != FetchResult::Outcome::Fetched)
        return Error{QStringLiteral("Das Abonnement wurde nicht angelegt: %1.").arg(f.fetch.error)};
    if (!*f.entries)
        return Error{QStringLiteral("Das Abonnement wurde nicht angelegt: Die Antwort ist kein lesbarer "
                                    "Kalender (%1).")
                         .arg(f.entries->error())};

    FeedListLock lock(dataDir_);
    if (auto st = lock.acquire(); !st) return Error{st.error()};
    // The new feed is added to this list, not to the earlier one; saving the earlier one would
    // undo changes made by others during the fetch.
    auto now = list.load();
    if (!now) return Error{now.error()};
    if (auto why = taken(*now)) return Error{*why};
    // Leftovers of an earlier feed of this name are no copy of this one.
    QFile::remove(list.entriesPath(name));
    QFile::remove(list.copyPath(name));
    const FeedRefreshed done = record(a, f, list);
    if (!done.ok) return Error{QStringLiteral("Das Abonnement wurde nicht angelegt: %1").arg(done.ergebnis)};
    now->push_back(a);
    // If the list cannot be saved, the files just written belong to no feed and are removed again.
    if (auto st = list.save(*now); !st) {
        QFile::remove(list.entriesPath(name));
        QFile::remove(list.copyPath(name));
        return Error{st.error()};
    }
    return done;
}

// Without a name all feeds are refreshed. A failed fetch is no error here but a result whose ok is
// false, and the remaining feeds still get their turn. Errors of the lock or the list end the run,
// while feeds handled before that are already saved.
Result<std::vector<FeedRefreshed>> Feeds::refresh(const std::optional<QString>& name) {
    FeedList list(dataDir_);
    auto feeds = list.load();
    if (!feeds) return Error{feeds.error()};
    std::vector<Abonnement> chosen;
    if (name) {
        const Abonnement* a = findFeed(*feeds, *name);
        if (!a) return Error{QStringLiteral("Es gibt kein Abonnement „%1“.").arg(*name)};
        chosen.push_back(*a);
    } else {
        chosen = *feeds;
    }
    std::vector<FeedRefreshed> out;
    for (const Abonnement& a : chosen) {
        Fetched f = fetchOne(a, QFile::exists(list.entriesPath(a.name)));
        // Lives for one round of the loop, so the lock is released before the next feed is
        // fetched.
        FeedListLock lock(dataDir_);
        if (auto st = lock.acquire(); !st) return Error{st.error()};
        auto now = list.load();
        if (!now) return Error{now.error()};
        // The fresh item is updated rather than the copy made at the start, so a category changed
        // during the fetch is kept.
        Abonnement* current = findFeed(*now, a.name);
        // Removed or given another address meanwhile: this answer belongs to no feed any more.
        if (!current || current->url != a.url) continue;
        out.push_back(record(*current, f, list));
        if (auto st = list.save(*now); !st) return Error{st.error()};
    }
    return out;
}

Status Feeds::unsubscribe(const QString& name) {
    FeedList list(dataDir_);
    FeedListLock lock(dataDir_);
    if (auto st = lock.acquire(); !st) return st;
    auto feeds = list.load();
    if (!feeds) return Error{feeds.error()};
    const Abonnement* a = findFeed(*feeds, name);
    if (!a) return Error{QStringLiteral("Es gibt kein Abonnement „%1“.").arg(name)};
    // The lookup ignores letter case, but the files carry the stored spelling: asked for "ferien",
    // it must remove "Ferien.dat". The name is copied because erasing makes the pointer invalid.
    const QString stored = a->name;
    std::erase_if(*feeds, [&](const Abonnement& x) { return x.name == stored; });
    // Saved before the files are removed: if saving fails, the feed stays listed with its files
    // untouched.
    if (auto st = list.save(*feeds); !st) return st;
    // The list no longer names them: what cannot be removed is shown nowhere.
    QFile::remove(list.entriesPath(stored));
    QFile::remove(list.copyPath(stored));
    return {};
}

} // namespace zf
