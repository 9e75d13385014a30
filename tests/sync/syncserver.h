/*
 * Answers HTTP requests from memory the way the sync server would, so client tests need no real
 * one. A request passes the path, the Basic credentials and the password hash before update.php
 * reads entries or commit.php changes them. Both draw on the same entry map and revision counter,
 * so what one commit stores shows up in later updates. Tests set and inspect the public fields
 * directly.
 */
#pragma once
// The server side of the exchange, as far as the client's tests need it, behind the test HTTP server:
// one account, users with passwords, a revision counter, conflicts against the client's mark.
#include "httpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrlQuery>

namespace zf::test {

// The underscore must go first, because the later steps add underscores of their own: "a_%"
// becomes "a_e%", then "a_e_p". With the percent sign first, its "_p" would turn into "_ep".
inline QByteArray escapeLikeTheClient(QByteArray s) {
    s.replace("_", "_e");
    s.replace("%", "_p");
    s.replace("+", "_q");
    s.replace("&", "_u");
    return s;
}

// Undoes "_e" last: a literal "_p" arrives as "_ep", and restoring the underscore earlier would
// turn it into "%".
inline QByteArray unescapeLikeTheServer(QByteArray s) {
    s.replace("_p", "%");
    s.replace("_q", "+");
    s.replace("_u", "&");
    s.replace("_e", "_");
    return s;
}

class FakeSyncServer {
public:
    QString key = QStringLiteral("KEY1");
    QHash<QString, QString> users;
    QString pwh; // fixed at the first commit
    int revision = 0;
    QMap<QString, QJsonObject> entries;
    int maxAnswer = 30001;
    // Counts commit requests that pass the checks, even those with no entries or only conflicts.
    int commits = 0;

    HttpResponse handle(const HttpRequest& req) {
        const QStringList parts = req.url.path().split(u'/', Qt::SkipEmptyParts);
        if (parts.size() != 3 || parts[0] != QLatin1String("ZefOnline") || parts[1] != key)
            return HttpResponse::status_(404, "Not Found");
        const QByteArray auth = req.headers.value("authorization");
        const QString credentials = QString::fromUtf8(QByteArray::fromBase64(auth.mid(6)));
        const QString user = credentials.section(u':', 0, 0);
        // The password is everything after the first colon, so it may contain colons itself.
        if (!auth.startsWith("Basic ") || !users.contains(user) ||
            users.value(user) != credentials.section(u':', 1))
            return HttpResponse::status_(401, "Unauthorized");
        const QUrlQuery q(req.url);
        const QString hash = q.queryItemValue(QStringLiteral("pwh"));
        if (!pwh.isEmpty() && hash != pwh)
            return HttpResponse::status_(403, "Forbidden",
                                         QStringLiteral("#Das Datenverschlüsselungspasswort passt nicht zu "
                                                        "diesem Konto.#")
                                             .toUtf8());
        if (parts[2] == QLatin1String("update.php")) {
            QJsonArray out;
            // A missing or non-numeric mark reads as 0 and gives the entries with Rev above 0.
            for (const QJsonObject& o : byRevision(q.queryItemValue(QStringLiteral("data")).toInt(), {}))
                out.append(o);
            return HttpResponse::ok(QJsonDocument(out).toJson(QJsonDocument::Compact));
        }
        if (parts[2] != QLatin1String("commit.php") || req.method != "POST")
            return HttpResponse::status_(404, "Not Found");
        if (user.startsWith(QLatin1String("R_")))
            return HttpResponse::status_(403, "Forbidden", "#Nur lesen#");
        if (pwh.isEmpty()) pwh = hash;
        ++commits;
        const int r = q.queryItemValue(QStringLiteral("r")).toInt();
        const QByteArray body = unescapeLikeTheServer(req.body.mid(5));
        QJsonArray answer;
        QSet<QString> sent;
        for (const QJsonValue v : QJsonDocument::fromJson(body).array()) {
            QJsonObject o = v.toObject();
            const QString tuid = o.value(QStringLiteral("TUID")).toString();
            sent.insert(tuid);
            // With r = 5, a stored Rev of 7 is a conflict and stays unchanged, while a stored Rev
            // of 5 is overwritten.
            if (entries.contains(tuid) && entries[tuid].value(QStringLiteral("Rev")).toInt() > r) {
                QJsonObject conflict = entries[tuid];
                conflict.insert(QStringLiteral("del"), 17);
                answer.append(conflict);
                continue;
            }
            o.insert(QStringLiteral("Rev"), ++revision);
            entries.insert(tuid, o);
            answer.append(o);
        }
        // Leaves out the sent entries, which are already answered above.
        for (const QJsonObject& o : byRevision(r, sent)) answer.append(o);
        return HttpResponse::ok(escapeLikeTheClient(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
    }

private:
    QList<QJsonObject> byRevision(int above, const QSet<QString>& except) const {
        // Keyed by Rev, so entries need distinct revisions; cutting at maxAnswer keeps the lowest
        // ones.
        QMap<int, QJsonObject> sorted;
        for (const QJsonObject& o : entries) {
            const int rev = o.value(QStringLiteral("Rev")).toInt();
            if (rev > above && !except.contains(o.value(QStringLiteral("TUID")).toString()))
                sorted.insert(rev, o);
        }
        QList<QJsonObject> out = sorted.values();
        if (out.size() > maxAnswer) out.resize(maxAnswer);
        return out;
    }
};

} // namespace zf::test
