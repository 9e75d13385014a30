#pragma once
// What CalDAV keeps: the account in the section [CalDAV] of settings41.ini, and in caldav.dat the
// resources of the collection as this folder last saw them (href, ETag, UID, the entries they gave) with the
// collection's sync token.
#include "core/result.h"
#include "storage/settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace zf {
class Session;
class SecretBackend;
} // namespace zf

namespace zf::caldav {

inline QString settingsSection() { return QStringLiteral("CalDAV"); }
inline QString stateFileName() { return QStringLiteral("caldav.dat"); }

inline constexpr int kDefaultIntervalMinutes = 15;

struct CalDavSettings {
    QString url; // as set up: the server's root, a principal or a calendar
    QString user;
    QString calendar; // the chosen calendar's address
    QString calendarName;
    QString password; // the stored value: the keyring's marker or the enciphered text
    bool active = false;
    int intervalMinutes = kDefaultIntervalMinutes;
    bool tasks = false;          // the calendar takes VTODO: tasks go up
    bool syncCollection = false; // the calendar offers the sync-collection report

    bool configured() const { return !calendar.isEmpty() && !user.isEmpty(); }
};

// The section as it is in the file; an unreadable file is an error.
Result<CalDavSettings> readCalDavSettings(Session& session);
// Writes the section and leaves every other key as it is.
Status writeCalDavSettings(Session& session, const CalDavSettings& s);

// The password at rest: into the keyring when it takes it, else enciphered under the settings file's own
// pass phrase of the account password (which is written first when it was still a shared one).
Status storeCalDavPassword(Session& session, SecretBackend* backend, CalDavSettings& s, const QString& clear);
// nullopt when none is stored or the keyring does not answer.
std::optional<QString> loadCalDavPassword(Session& session, SecretBackend* backend, const CalDavSettings& s);

// True when the own server's account is set up in this folder's settings.
bool ownServerAccountSet(const Form3Settings& s);

struct Resource {
    QString href; // path on the server, percent-encoded
    QString etag;
    QString uid;           // the UID inside
    QStringList tuids;     // the entries it gave
    bool readOnly = false; // expanded into several entries: never written back
};

struct CalDavState {
    QString calendar; // the collection the resources belong to
    QString syncToken;
    QDateTime lastSync; // UTC, invalid before the first
    QString lastResult; // what the last sync said, one line
    std::vector<Resource> resources;
    // Set on reading when the file was put in place by something other than this program's own write (a
    // restore): the token no longer matches the entries, so every ETag is compared.
    bool restored = false;
};

// A missing file is an empty state; a damaged one is an error, and the file stays as it is.
Result<CalDavState> readState(const QString& dataDir);
// Atomically, mode 0600.
Status writeState(const QString& dataDir, const CalDavState& state);

} // namespace zf::caldav
