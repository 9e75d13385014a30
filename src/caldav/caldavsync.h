#pragma once
// Finding the calendar and the two-way sync of the entries with it.
//
// One sync: the collection's changes since the stored sync token (RFC 6578), or every ETag by a
// calendar-query where the server offers no token or the token was refused; the changed resources by
// calendar-multiget; then the local changes up with PUT (If-Match, If-None-Match: * for new ones) and
// DELETE, and last, under the store's lock, on the file as it is then, what came down. The lock is never
// held during a request. An entry changed on both sides is a conflict: the server's copy is taken and the
// local one kept as a new entry marked " (Konflikt)", which goes up at the next sync.
//
// Everything blocks the calling thread with a local event loop; a window runs it on a worker thread with a
// session of its own on the same folder and reloads its store afterwards.
#include "caldav/caldavstate.h"
#include "caldav/davhttp.h"
#include "core/result.h"
#include "core/termin.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace zf {
class Session;
}

namespace zf::caldav {

struct CalendarInfo {
    QUrl url;
    QString name; // display name, else the last path segment
    bool events = true, tasks = true;
    bool syncCollection = false;
    QString lastSegment() const;
};

struct Discovery {
    CalendarInfo chosen;
    std::vector<CalendarInfo> calendars; // those that take VEVENT
};

// From the server's root, a principal or a calendar to the calendars of the user's home; `wanted` (display
// name or last path segment, empty for the first) chooses one.
Result<Discovery> discover(DavHttp& http, const QUrl& start, const QString& wanted);

struct SyncResult {
    bool ok = false;
    QString error;
    int uploaded = 0;      // changed or new entries put on the server
    int deletedRemote = 0; // resources deleted on the server
    int downloaded = 0;    // entries new or changed from the server
    int deletedLocal = 0;  // entries deleted because the server's resource went
    int conflicts = 0;
    int requests = 0;
    QStringList messages; // conflicts and restored entries, for the user
    QString summary() const;
};

// The kinds that go up; tasks only where the calendar takes VTODO.
bool goesUp(const TTermin& t, bool tasks);
// The text with " (Konflikt)" at the end of its first line.
QString conflictText(const QString& text);

// What is waiting for the next sync, for the status.
struct PendingCounts {
    int changed = 0;    // new or changed entries that go up
    int deleted = 0;    // deletions that go up
    int tasksLocal = 0; // tasks that stay here because the calendar takes none
    int readOnly = 0;   // entries of resources that are never written back
};
PendingCounts pendingCounts(const std::vector<TTermin>& entries, const CalDavState& state, bool tasks);

class CalDavSync {
public:
    CalDavSync(Session& session, CalDavSettings settings, QString password, DavLimits limits = {});
    // Loads the entries when the session has not yet, syncs once, writes caldav.dat.
    SyncResult syncOnce();
    const CalDavSettings& settings() const { return settings_; }

private:
    Session& session_;
    CalDavSettings settings_;
    QString password_;
    DavLimits limits_;
};

} // namespace zf::caldav
