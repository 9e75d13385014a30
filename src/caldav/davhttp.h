#pragma once
// Requests to a CalDAV server over Qt Network, each awaited in a local event loop, so that the class works
// in whichever thread creates it (the tool's main thread, a window's worker). TLS is verified by Qt's
// defaults; http is taken only for the machine itself. Redirects are followed only within the origin of the
// address set up, answers are capped in size and time, and the password goes out only to that origin.
#include "core/result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zf::caldav {

// An error when the address is neither https:// nor http:// to 127.0.0.1 or localhost.
Status checkServerUrl(const QUrl& url);
// True when both name the same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);
// An href of an answer, resolved against the address it came from; nullopt when it leaves `origin`.
std::optional<QUrl> resolveHref(const QUrl& base, const QString& href, const QUrl& origin);
// A collection's address always ends with "/".
QUrl asCollection(QUrl url);

struct DavLimits {
    qint64 answerBytes = qint64(64) * 1024 * 1024;
    int requestMs = 60000; // the longest one request may take, however steadily it trickles in
};

struct DavReply {
    int status = 0;
    QByteArray body;
    QByteArray etag;
    QUrl url; // where the answer came from, after redirects
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

class DavHttp {
public:
    DavHttp(QUrl origin, const QString& user, const QString& password, DavLimits limits = {});
    ~DavHttp();
    DavHttp(const DavHttp&) = delete;
    DavHttp& operator=(const DavHttp&) = delete;

    // Any HTTP status is an answer; a failed connection, a time-out, an answer beyond the cap or a redirect
    // away from the origin is a German error.
    Result<DavReply> send(const QByteArray& method, const QUrl& url, const QByteArray& body = {},
                          const Headers& headers = {});
    int requests() const { return requests_; }
    const QUrl& origin() const { return origin_; }

private:
    QUrl origin_;
    QByteArray authorization_;
    DavLimits limits_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    int requests_ = 0;
};

// "Fehler 404 (Not Found)" style text for a status the caller did not expect.
QString statusError(const QString& what, const DavReply& r);

} // namespace zf::caldav
