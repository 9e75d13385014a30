#pragma once
// Subscribing, refreshing and removing feeds: a fetch runs without any lock; its outcome is written under
// the list's lock into the list as it is then. A fetch that fails or does not read as iCalendar keeps the
// last good copy and its entries, and the list says so.
#include "core/datetime.h"
#include "core/result.h"
#include "feeds/feedlist.h"
#include "feeds/fetch.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zf {

struct FeedLimits {
    qint64 maxBytes = kFeedMaxBytes;
    int timeoutMs = kFeedTimeoutMs;
};

// What one feed's fetch did.
struct FeedRefreshed {
    QString name;
    bool ok = false;
    QString ergebnis; // as the list keeps it
};

class Feeds {
public:
    Feeds(QString dataDir, const Clock& clock = systemClock(), FeedLimits limits = {});

    // Adds a feed and fetches it at once; a first fetch that fails or does not read adds nothing.
    Result<FeedRefreshed> subscribe(const QString& url, const QString& name, int kategorie);
    // Fetches one feed, or every feed without a name; a feed that fails does not stop the others.
    Result<std::vector<FeedRefreshed>> refresh(const std::optional<QString>& name = std::nullopt);
    // Removes a feed with its copy and entries.
    Status unsubscribe(const QString& name);

private:
    struct Fetched {
        FetchResult fetch;
        std::optional<Result<TerminListe>> entries; // for a fetched answer: what it reads as
    };
    Fetched fetchOne(const Abonnement& a, bool haveCopy) const;
    // Writes the outcome into the feed's record and, for a good answer, its copy and entries.
    FeedRefreshed record(Abonnement& a, Fetched& f, FeedList& list);

    QString dataDir_;
    const Clock* clock_;
    FeedLimits limits_;
};

// The list's lock, held while the list and the copies are written; waits up to ten seconds.
class FeedListLock {
public:
    explicit FeedListLock(const QString& dataDir);
    ~FeedListLock();
    FeedListLock(const FeedListLock&) = delete;
    FeedListLock& operator=(const FeedListLock&) = delete;
    Status acquire();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace zf
