/*
 * Keeps the list of subscribed feeds as a JSON array and reads back the entries stored for each
 * feed. A FeedList remembers why its last load failed, and save refuses to write while that reason
 * stands, so a list that could not be understood is not overwritten. Callers therefore load before
 * they save, on the same object. Feed names double as file names, which is why they are checked
 * again on every load. loadFeedEntries goes through all of this once and gathers entries and
 * problems side by side.
 */
#include "feeds/feedlist.h"

#include "storage/atomicfile.h"
#include "storage/store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zf {

namespace {

// Counted in UTF-16 units, as QString::size does, so a character outside the basic plane counts
// twice.
constexpr qsizetype kMaxNameLength = 64;
// The list is small; a file beyond this is not the list.
constexpr qint64 kMaxListBytes = 16 * 1024 * 1024;

QString damaged(const QString& path, const QString& why) {
    return QStringLiteral("Die Abonnementliste „%1“ kann nicht gelesen werden (%2). Sie bleibt, wie sie ist; "
                          "es wird nichts daran geändert.")
        .arg(QDir::toNativeSeparators(path), why);
}

} // namespace

std::optional<QString> feedNameProblem(const QString& name) {
    // Has to come first: front() and back() below need a name that is not empty.
    if (name.isEmpty()) return QStringLiteral("Der Name des Abonnements ist leer.");
    if (name.size() > kMaxNameLength)
        return QStringLiteral("Der Name des Abonnements ist länger als %1 Zeichen.").arg(kMaxNameLength);
    if (name.front() == u'.' || name.front() == u' ' || name.back() == u' ')
        return QStringLiteral("Der Name des Abonnements darf nicht mit einem Punkt oder Leerzeichen beginnen "
                              "und nicht mit einem Leerzeichen enden.");
    // Names are compared and used as file names without normalising them, so only the composed
    // form is taken. Otherwise "ä" as one character and "a" with a combining mark would look alike
    // and yet be two feeds.
    if (name != name.normalized(QString::NormalizationForm_C))
        return QStringLiteral("Der Name des Abonnements enthält zerlegte Zeichen.");
    for (const QChar c : name) {
        const bool fine = c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_' || c == u'.';
        // Halves of a pair are letters or digits of another plane; they are taken as such.
        if (!fine && !c.isSurrogate())
            return QStringLiteral("Der Name des Abonnements darf nur Buchstaben, Ziffern, Leerzeichen und "
                                  "„-“, „_“, „.“ enthalten.");
    }
    return std::nullopt;
}

FeedList::FeedList(QString dataDir) : dataDir_(std::move(dataDir)) {}

QString FeedList::path() const { return QDir(dataDir_).filePath(fileName()); }
QString FeedList::folder() const { return QDir(dataDir_).filePath(folderName()); }
QString FeedList::copyPath(const QString& name) const {
    return folder() + u'/' + name + QStringLiteral(".ics");
}
QString FeedList::entriesPath(const QString& name) const {
    return folder() + u'/' + name + QStringLiteral(".dat");
}

// Every way out sets or clears blockReason_, so a later successful load lifts the block again.
// Parsing stops at the first bad item and returns no partial list, since saving a partial one
// would lose the rest.
Result<std::vector<Abonnement>> FeedList::load() {
    std::vector<Abonnement> list;
    QFile f(path());
    if (!f.exists()) {
        blockReason_.clear();
        return list;
    }
    auto fail = [&](const QString& why) -> Result<std::vector<Abonnement>> {
        blockReason_ = damaged(path(), why);
        return Error{blockReason_};
    };
    // Checked before reading, so an oversized file is not pulled into memory.
    if (f.size() > kMaxListBytes) return fail(QStringLiteral("zu groß"));
    auto bytes = readFileBytes(path());
    if (!bytes) {
        blockReason_ = bytes.error();
        return Error{blockReason_};
    }
    // A file of nothing but white space counts as an empty list, just like a missing one, and does
    // not block saving.
    if (bytes->trimmed().isEmpty()) {
        blockReason_.clear();
        return list;
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return fail(QStringLiteral("kein JSON-Feld"));
    const QJsonArray items = doc.array();
    for (const auto& v : items) {
        if (!v.isObject()) return fail(QStringLiteral("ein Eintrag ist kein Objekt"));
        const QJsonObject o = v.toObject();
        Abonnement a;
        a.name = o.value(QStringLiteral("Name")).toString();
        // A missing "Name" reads as an empty string and is refused here. Other missing or mistyped
        // fields do not fail the load; they fall back to empty text, 0 or false.
        if (auto problem = feedNameProblem(a.name)) return fail(*problem);
        // Looks through the items read so far, ignoring letter case: "Ferien" followed by "ferien"
        // makes the list unreadable.
        if (findFeed(list, a.name)) return fail(QStringLiteral("„%1“ steht zweimal darin").arg(a.name));
        a.url = o.value(QStringLiteral("URL")).toString();
        a.kategorie = o.value(QStringLiteral("Kategorie")).toInt();
        a.etag = o.value(QStringLiteral("ETag")).toString();
        a.lastModified = o.value(QStringLiteral("Last-Modified")).toString();
        a.letzterAbruf =
            QDateTime::fromString(o.value(QStringLiteral("LetzterAbruf")).toString(), Qt::ISODate);
        a.ergebnis = o.value(QStringLiteral("Ergebnis")).toString();
        a.ok = o.value(QStringLiteral("OK")).toBool();
        list.push_back(std::move(a));
    }
    blockReason_.clear();
    return list;
}

// Replaces the whole file with the given list, so a feed left out of it is gone from the file.
Status FeedList::save(const std::vector<Abonnement>& list) {
    if (!blockReason_.isEmpty()) return Error{blockReason_};
    QJsonArray arr;
    for (const Abonnement& a : list) {
        QJsonObject o;
        o.insert(QStringLiteral("Name"), a.name);
        o.insert(QStringLiteral("URL"), a.url);
        o.insert(QStringLiteral("Kategorie"), a.kategorie);
        o.insert(QStringLiteral("ETag"), a.etag);
        o.insert(QStringLiteral("Last-Modified"), a.lastModified);
        // A feed never fetched is written as empty text, which load turns back into an invalid
        // time. This format has no milliseconds, so a time read back is cut to whole seconds.
        o.insert(QStringLiteral("LetzterAbruf"),
                 a.letzterAbruf.isValid() ? a.letzterAbruf.toUTC().toString(Qt::ISODate) : QString());
        o.insert(QStringLiteral("Ergebnis"), a.ergebnis);
        o.insert(QStringLiteral("OK"), a.ok);
        arr.append(o);
    }
    return writeFileAtomic(path(), QJsonDocument(arr).toJson(QJsonDocument::Indented));
}

Result<TerminListe> FeedList::loadEntries(const Abonnement& feed) const {
    const QString file = entriesPath(feed.name);
    if (!QFile::exists(file)) return TerminListe{};
    auto bytes = readStoreFile(file);
    if (!bytes) return Error{bytes.error()};
    auto parsed = parseStore(*bytes);
    if (!parsed)
        return Error{QStringLiteral("Die Termine des Abonnements „%1“ können nicht gelesen werden: %2")
                         .arg(feed.name, parsed.error())};
    // Category and feed name come from the list, not from the stored entries, so a changed
    // category takes effect without rewriting the entries file. Revision and deletion mark are
    // reset whatever the file says.
    for (auto& t : parsed->termine) {
        t->k = feed.kategorie;
        t->feed = feed.name;
        t->Rev = 0;
        t->del = 0;
    }
    return std::move(parsed->termine);
}

// The result points into the vector and is no longer valid once items are added or erased.
const Abonnement* findFeed(const std::vector<Abonnement>& list, const QString& name) {
    for (const Abonnement& a : list)
        if (a.name.compare(name, Qt::CaseInsensitive) == 0) return &a;
    return nullptr;
}

Abonnement* findFeed(std::vector<Abonnement>& list, const QString& name) {
    // std::as_const picks the const overload; without it this function would call itself without
    // end. Casting the const away is allowed because the caller's list is not const.
    return const_cast<Abonnement*>(findFeed(std::as_const(list), name));
}

LoadedFeeds loadFeedEntries(const QString& dataDir) {
    LoadedFeeds out;
    FeedList feeds(dataDir);
    auto list = feeds.load();
    if (!list) {
        out.problems << list.error();
        return out;
    }
    // A feed whose entries cannot be read adds a problem and is passed over, so the other feeds
    // still appear. Only an unreadable list ends the work early.
    for (const Abonnement& a : *list) {
        auto entries = feeds.loadEntries(a);
        if (!entries) {
            out.problems << entries.error();
            continue;
        }
        for (auto& t : *entries) out.entries.push_back(std::move(t));
    }
    return out;
}

} // namespace zf
