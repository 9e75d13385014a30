/*
 * Keeps the CalDAV account in a section of the settings file and the last seen state of the
 * collection in a JSON file of its own. The password takes a path apart from the rest:
 * storeCalDavPassword() only puts a marker or an enciphered text into the settings struct, and
 * that reaches the disk when writeCalDavSettings() is called afterwards. readState() is strict,
 * because a state read by halves would make known resources look new; it also notices a file
 * copied into place and then drops the sync token.
 */
#include "caldav/caldavstate.h"

#include "session/session.h"
#include "storage/atomicfile.h"
#include "sync/cipher.h"
#include "sync/secrets.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

namespace zf::caldav {

namespace {

// Far beyond what 30,000 entries need.
constexpr qint64 kStateMaxBytes = qint64(256) * 1024 * 1024;
// A file written by this program carries its own write time; one whose time on disk lies further from it was
// copied into place.
constexpr qint64 kOwnWriteSlackMs = 5 * 60 * 1000;

QString key(const QString& name) { return name; }

// The path of the settings file is part of the key, so two data folders with the same account hold
// separate keyring entries. The address and the user belong to it as well: after either changes,
// loadCalDavPassword() no longer looks under the old key and the password has to be stored again.
QString keyringKey(Session& session, const CalDavSettings& s) {
    return QFileInfo(session.settingsStore().path()).absoluteFilePath() + QStringLiteral("|CalDAV|") + s.url +
           u'|' + s.user;
}

} // namespace

// Keys absent from the section yield empty texts, false flags and the default interval, so a
// folder without CalDAV gives a struct whose configured() is false and not an error.
Result<CalDavSettings> readCalDavSettings(Session& session) {
    auto doc = session.settingsStore().file().readDocument();
    if (!doc) return Error{doc.error()};
    const QString sec = settingsSection();
    CalDavSettings s;
    s.url = doc->value(sec, key(QStringLiteral("URL")), QString());
    s.user = doc->value(sec, key(QStringLiteral("Benutzer")), QString());
    s.calendar = doc->value(sec, key(QStringLiteral("Kalender")), QString());
    s.calendarName = doc->value(sec, key(QStringLiteral("Kalendername")), QString());
    s.password = doc->value(sec, key(QStringLiteral("Passwort")), QString());
    s.active = doc->value(sec, key(QStringLiteral("Aktiv")), QStringLiteral("0")) == QLatin1String("1");
    bool ok = false;
    // Text that is no number, 0 and negative values all fall back to the default: "0" gives 15,
    // "5" stays 5.
    const int minutes = doc->value(sec, key(QStringLiteral("Intervall")), QString()).toInt(&ok);
    s.intervalMinutes = ok && minutes >= 1 ? minutes : kDefaultIntervalMinutes;
    s.tasks = doc->value(sec, key(QStringLiteral("Aufgaben")), QStringLiteral("0")) == QLatin1String("1");
    s.syncCollection =
        doc->value(sec, key(QStringLiteral("SyncCollection")), QStringLiteral("0")) == QLatin1String("1");
    return s;
}

Status writeCalDavSettings(Session& session, const CalDavSettings& s) {
    if (session.settingsKeptDamaged())
        return Error{QStringLiteral("Die Einstellungsdatei ist beschädigt und bleibt unverändert.")};
    const QString sec = settingsSection();
    auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    return session.settingsStore().file().change([&](IniDocument& d) {
        d.setValue(sec, QStringLiteral("URL"), s.url);
        d.setValue(sec, QStringLiteral("Benutzer"), s.user);
        d.setValue(sec, QStringLiteral("Kalender"), s.calendar);
        d.setValue(sec, QStringLiteral("Kalendername"), s.calendarName);
        d.setValue(sec, QStringLiteral("Passwort"), s.password);
        d.setValue(sec, QStringLiteral("Aktiv"), flag(s.active));
        d.setValue(sec, QStringLiteral("Intervall"), QString::number(s.intervalMinutes));
        d.setValue(sec, QStringLiteral("Aufgaben"), flag(s.tasks));
        d.setValue(sec, QStringLiteral("SyncCollection"), flag(s.syncCollection));
    });
}

Status storeCalDavPassword(Session& session, SecretBackend* backend, CalDavSettings& s,
                           const QString& clear) {
    // Both a missing backend and a failed write lead on to the enciphered form below. The key is
    // built from s.url and s.user, so both must be final before this call.
    if (backend && backend->write(keyringKey(session, s), clear)) {
        s.password = keyringMarker();
        return {};
    }
    Form3Settings& f = session.settings().Form3;
    // A phrase that still equals the default of Form3Settings counts like an empty one and is
    // replaced.
    if (sealedUnderSharedPhrase(f) || f.SyncKontoPassphrase_Text.isEmpty() ||
        f.SyncKontoPassphrase_Text == Form3Settings{}.SyncKontoPassphrase_Text) {
        // The phrase of this file, written before anything is sealed under it.
        Form3Settings next = f;
        adoptOwnPassPhrases(next);
        SettingsRecord rec = session.settings();
        rec.Form3 = next;
        session.applySettings(rec);
        if (auto st = session.writeSettings(SettingsSection::Form3); !st) return st;
    }
    // Read again from the session, since applySettings() above may have put in a new phrase.
    const Form3Settings& now = session.settings().Form3;
    s.password = sealPasswordHex(clear, now.SyncKontoPassphrase_Text, now.SyncCipherSalt_Text);
    return {};
}

// The stored value itself tells the way back: the marker leads to the keyring under the same key
// as on storing, anything else is deciphered with the phrase from Form3. A value that deciphers to
// nothing is reported as nullopt, like a missing one.
std::optional<QString> loadCalDavPassword(Session& session, SecretBackend* backend, const CalDavSettings& s) {
    if (s.password.isEmpty()) return std::nullopt;
    if (s.password == keyringMarker()) {
        if (!backend) return std::nullopt;
        return backend->read(keyringKey(session, s));
    }
    const QString clear = openPasswordHex(s.password, session.settings().Form3.SyncKontoPassphrase_Text);
    if (clear.isEmpty()) return std::nullopt;
    return clear;
}

bool ownServerAccountSet(const Form3Settings& s) {
    return !s.ServerURL_Text.trimmed().isEmpty() && !s.SyncServer_Text.trimmed().isEmpty();
}

Result<CalDavState> readState(const QString& dataDir) {
    const QString path = dataDir + u'/' + stateFileName();
    CalDavState st;
    QFile f(path);
    if (!f.exists()) return st;
    auto damaged = [&](const QString& why) {
        return Error{
            QStringLiteral("Die Datei „%1“ mit dem Stand der CalDAV-Synchronisation ist nicht lesbar "
                           "(%2). Sie bleibt unverändert; es wird nicht synchronisiert.")
                .arg(QFileInfo(path).absoluteFilePath(), why)};
    };
    if (!QFileInfo(path).isFile()) return damaged(QStringLiteral("keine Datei"));
    if (f.size() > kStateMaxBytes) return damaged(QStringLiteral("zu groß"));
    if (!f.open(QIODevice::ReadOnly)) return damaged(f.errorString());
    const QByteArray bytes = f.read(kStateMaxBytes + 1);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return damaged(err.errorString());
    const QJsonObject o = doc.object();
    st.calendar = o.value(QLatin1String("Kalender")).toString();
    st.syncToken = o.value(QLatin1String("SyncToken")).toString();
    st.lastSync =
        QDateTime::fromString(o.value(QLatin1String("LetzteSynchronisation")).toString(), Qt::ISODate);
    st.lastResult = o.value(QLatin1String("Ergebnis")).toString();
    const QJsonValue list = o.value(QLatin1String("Ressourcen"));
    if (!list.isArray()) return damaged(QStringLiteral("keine Liste der Ressourcen"));
    const QJsonArray items = list.toArray();
    for (const auto& v : items) {
        if (!v.isObject()) return damaged(QStringLiteral("ein Eintrag ist kein Objekt"));
        const QJsonObject r = v.toObject();
        Resource res;
        res.href = r.value(QLatin1String("href")).toString();
        res.etag = r.value(QLatin1String("ETag")).toString();
        res.uid = r.value(QLatin1String("UID")).toString();
        const QJsonArray tuids = r.value(QLatin1String("TUID")).toArray();
        for (const auto& t : tuids) res.tuids << t.toString();
        res.readOnly = r.value(QLatin1String("nurLesen")).toBool();
        // An entry without href or without a TUID cannot be matched to both sides, so it condemns
        // the whole file instead of being skipped; a skipped one would later count as new to this
        // folder.
        if (res.href.isEmpty() || res.tuids.isEmpty())
            return damaged(QStringLiteral("ein Eintrag ohne href"));
        st.resources.push_back(std::move(res));
    }
    // A missing write time reads as 0 and lies outside the slack, which counts as copied. With a
    // stamp of 12:00:00, a file time of 12:00:01 is this program's own write; 12:10:00 is 600000
    // ms off against 300000 allowed and clears the token, so the next listing asks for the whole
    // collection.
    const qint64 written = qint64(o.value(QLatin1String("Geschrieben")).toDouble());
    const qint64 onDisk = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    st.restored = std::llabs(onDisk - written) > kOwnWriteSlackMs;
    if (st.restored) st.syncToken.clear();
    return st;
}

// Each Resource has to carry an href and at least one TUID here, because readState() rejects the
// whole file otherwise.
Status writeState(const QString& dataDir, const CalDavState& state) {
    QJsonObject o;
    o.insert(QLatin1String("Kalender"), state.calendar);
    o.insert(QLatin1String("SyncToken"), state.syncToken);
    if (state.lastSync.isValid())
        o.insert(QLatin1String("LetzteSynchronisation"), state.lastSync.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QLatin1String("Ergebnis"), state.lastResult);
    QJsonArray list;
    for (const Resource& r : state.resources) {
        QJsonObject j;
        j.insert(QLatin1String("href"), r.href);
        j.insert(QLatin1String("ETag"), r.etag);
        j.insert(QLatin1String("UID"), r.uid);
        j.insert(QLatin1String("TUID"), QJsonArray::fromStringList(r.tuids));
        if (r.readOnly) j.insert(QLatin1String("nurLesen"), true);
        list.append(j);
    }
    o.insert(QLatin1String("Ressourcen"), list);
    // Milliseconds since 1970 stay exact in a double, and readState() compares this value with the
    // file's own time to recognise a copy.
    o.insert(QLatin1String("Geschrieben"), double(QDateTime::currentMSecsSinceEpoch()));
    WriteOptions opt;
    opt.mode = 0600;
    return writeFileAtomic(dataDir + u'/' + stateFileName(), QJsonDocument(o).toJson(QJsonDocument::Compact),
                           opt);
}

} // namespace zf::caldav
