#pragma once
// The subscribed calendar feeds as the data folder keeps them: the list in abonnements.dat and, per feed,
// the last good copy (abonnements/NAME.ics) with the entries read from it (abonnements/NAME.dat, in the
// entry store's form, so that tools without an iCalendar reader show them). Qt Core only.
#include "core/kalender.h"
#include "core/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zf {

struct Abonnement {
    QString name;
    QString url; // as the user gave it (webcal:// stays webcal://)
    int kategorie = 0;
    QString etag, lastModified; // validators of the last good copy
    QDateTime letzterAbruf;     // last fetch, UTC; invalid: never fetched
    QString ergebnis;           // what the last fetch gave, one German sentence
    bool ok = false;            // the last fetch gave or kept a copy it could read
    friend bool operator==(const Abonnement&, const Abonnement&) = default;
};

// Why a feed's name cannot be one (German), or nothing. The name is the feed's file name as it is, so only
// letters, digits, blanks and "-", "_", "." are taken, not first a "." or a blank, at most 64 characters:
// nothing it holds can leave the folder or name another file.
std::optional<QString> feedNameProblem(const QString& name);

class FeedList {
public:
    explicit FeedList(QString dataDir);

    static QString fileName() { return QStringLiteral("abonnements.dat"); }
    static QString folderName() { return QStringLiteral("abonnements"); }
    QString path() const;
    QString folder() const;
    // Only for names feedNameProblem takes.
    QString copyPath(const QString& name) const;
    QString entriesPath(const QString& name) const;

    // A missing file is the empty list. A file that cannot be read (not the list's JSON, a name that is no
    // name, two feeds of one name) is an error, and every later save is refused, so it stays as it is.
    Result<std::vector<Abonnement>> load();
    Status save(const std::vector<Abonnement>& list);

    // The entries of a feed as last read; none when it was never fetched.
    Result<TerminListe> loadEntries(const Abonnement& feed) const;

private:
    QString dataDir_;
    QString blockReason_;
};

// Two names are one feed when they differ in letter case only.
const Abonnement* findFeed(const std::vector<Abonnement>& list, const QString& name);
Abonnement* findFeed(std::vector<Abonnement>& list, const QString& name);

// Every feed's entries, with the feed's category and name; what cannot be read is said in `problems`.
struct LoadedFeeds {
    TerminListe entries;
    QStringList problems;
};
LoadedFeeds loadFeedEntries(const QString& dataDir);

} // namespace zf
