#pragma once
// The WebDAV XML of the requests this client sends and the multistatus answers it reads. Answers are read
// with QXmlStreamReader; a document with a DTD is refused, so no entity is ever declared or expanded.
#include "core/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zf::caldav {

// One <response> of a multistatus, with the properties that came with status 200.
struct DavResponse {
    QString href;
    int status = 200; // the response's own status (RFC 6578: 404 for a removed member), else 200
    bool isCollection = false, isCalendar = false, isPrincipal = false;
    QString displayName;
    QString etag;
    QString syncToken;
    QString principalHref, calendarHomeHref;
    // Names of supported-calendar-component-set; nullopt when the server did not name the set (any).
    std::optional<QStringList> components;
    bool offersSyncCollection = false; // supported-report-set names sync-collection
    std::optional<QByteArray> calendarData;
};

struct Multistatus {
    std::vector<DavResponse> responses;
    QString syncToken; // the top-level token of a sync-collection answer
};

// A German error for an answer that is no multistatus document, or one with a DTD.
Result<Multistatus> parseMultistatus(const QByteArray& xml);

// Request bodies.
QByteArray propfindDiscovery(); // principal, home set, type, name, components, token, reports
QByteArray propfindEtag();      // getetag alone
QByteArray syncCollection(const QString& token);
QByteArray calendarQueryEtags(); // every VEVENT and VTODO, getetag alone
QByteArray calendarMultiget(const QStringList& hrefs);
QByteArray proppatchDisplayName(const QString& name);

} // namespace zf::caldav
