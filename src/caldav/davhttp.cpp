/*
 * Sends HTTP requests to one origin, one at a time, and waits for each answer in a local event
 * loop. Every address, the caller's and each redirect's, is compared with the origin before the
 * Authorization header goes on a request. The free functions decide what counts as the same origin
 * and turn an href into an absolute address; send() uses them for redirects too. A failed
 * transport, an exceeded limit and a 401 come back as an Error, while other final statuses are
 * handed to the caller in a DavReply.
 */
#include "caldav/davhttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace zf::caldav {

namespace {

// The loop in send() runs from hop 0 to 5 inclusive, so at most six requests go out: the first and
// five redirects.
constexpr int kRedirectsMax = 5;

bool isLocalHost(const QString& host) {
    return host == QLatin1String("127.0.0.1") ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1");
}

int portOf(const QUrl& u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); }

} // namespace

Status checkServerUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() &&
        (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLocalHost(url.host()))))
        return {};
    // The user info is taken out of the shown address, because an address that contains a password
    // also ends here and the message must not repeat it.
    return Error{QStringLiteral("Die Adresse „%1“ wird nicht verwendet: sie muss mit https:// beginnen "
                                "(http:// nur für 127.0.0.1 und localhost) und darf keinen Benutzernamen "
                                "enthalten.")
                     .arg(url.toDisplayString(QUrl::RemoveUserInfo))};
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

std::optional<QUrl> resolveHref(const QUrl& base, const QString& href, const QUrl& origin) {
    const QUrl ref(href.trimmed(), QUrl::StrictMode);
    // An empty reference would resolve to the base itself, so a redirect without a Location would
    // look like one to the same address.
    if (href.trimmed().isEmpty() || !ref.isValid()) return std::nullopt;
    QUrl out = base.resolved(ref);
    out.setFragment(QString());
    out.setQuery(QString());
    // Checked after resolving, since a relative reference such as "//other/x" changes the host as
    // well.
    if (!out.userInfo().isEmpty() || !sameOrigin(out, origin)) return std::nullopt;
    return out;
}

QUrl asCollection(QUrl url) {
    QString path = url.path();
    // Without the slash the last segment counts as a file: "1.ics" resolved against /cal/work
    // gives /cal/1.ics instead of /cal/work/1.ics.
    if (!path.endsWith(u'/')) url.setPath(path + u'/');
    return url;
}

DavHttp::DavHttp(QUrl origin, const QString& user, const QString& password, DavLimits limits)
    : origin_(std::move(origin)), limits_(limits), nam_(std::make_unique<QNetworkAccessManager>()) {
    authorization_ = "Basic " + (user + u':' + password).toUtf8().toBase64();
    // Qt must not follow redirects by itself, or the origin check in send() would be passed over.
    nam_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // No disk cache, no cookies across requests: nothing of an answer outlives it.
    nam_->setCookieJar(nullptr);
}

DavHttp::~DavHttp() = default;

Result<DavReply> DavHttp::send(const QByteArray& method, const QUrl& first, const QByteArray& body,
                               const Headers& headers) {
    QUrl url = first;
    for (int hop = 0; hop <= kRedirectsMax; ++hop) {
        // A redirect's target has already gone through resolveHref(), so this check matters for
        // the address the caller passes in.
        if (!sameOrigin(url, origin_))
            return Error{QStringLiteral("Der CalDAV-Server verweist auf „%1“, eine andere Adresse als die "
                                        "eingerichtete; die Anfrage wird dort nicht gestellt.")
                             .arg(url.toDisplayString(QUrl::RemoveUserInfo))};
        QNetworkRequest req(url);
        req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        req.setRawHeader("Authorization", authorization_);
        req.setRawHeader("User-Agent", "Zeitfalter");
        // Set after the class's own headers, so a caller's header of the same name replaces them.
        // The XML content type below is only a default for a body that came without one.
        for (const auto& [k, v] : headers) req.setRawHeader(k, v);
        if (!body.isEmpty() && !req.hasRawHeader("Content-Type"))
            req.setRawHeader("Content-Type", "application/xml; charset=utf-8");
        req.setTransferTimeout(limits_.requestMs);
        ++requests_;
        QNetworkReply* reply = nam_->sendCustomRequest(req, method, body);
        QEventLoop loop;
        bool tooLarge = false, tooSlow = false;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        auto onProgress = [&](qint64 received, qint64 total) {
            // The total is -1 while the length is unknown, so the received bytes are checked as
            // well; a total that is known lets the request stop before the body is read.
            if (received > limits_.answerBytes || total > limits_.answerBytes) {
                tooLarge = true;
                reply->abort();
            }
        };
        // The transfer timeout above starts anew whenever bytes arrive, so a slow trickle could go
        // on without end. This timer limits the whole hop; a redirect starts it afresh.
        QTimer deadline;
        deadline.setSingleShot(true);
        auto onDeadline = [&] {
            tooSlow = true;
            reply->abort();
        };
        // The loop is the context: both connections end with it, before the captured locals go.
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                         onProgress);                                     // clazy:exclude=lambda-in-connect
        QObject::connect(&deadline, &QTimer::timeout, &loop, onDeadline); // clazy:exclude=lambda-in-connect
        deadline.start(limits_.requestMs);
        // If the reply has already finished, its signal is gone and the loop would wait until the
        // deadline.
        if (!reply->isFinished()) loop.exec();
        deadline.stop();
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
            reply, [](QNetworkReply* r) { r->deleteLater(); });
        const QString where = url.toDisplayString(QUrl::RemoveUserInfo);
        // Asked before the reply's error: abort() leaves OperationCanceledError, which the next
        // test would report as a time-out.
        if (tooLarge)
            return Error{
                QStringLiteral("Die Antwort des CalDAV-Servers auf „%1“ ist größer als %2 MiB und wird "
                               "nicht gelesen.")
                    .arg(where)
                    .arg(limits_.answerBytes / (1024 * 1024))};
        if (tooSlow || reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError)
            return Error{
                QStringLiteral("Der CalDAV-Server „%1“ hat nicht rechtzeitig geantwortet.").arg(where)};
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer arrived at all. A 404 also sets the reply's error, which
        // is why the status decides here and not error().
        if (!statusAttr.isValid())
            return Error{QStringLiteral("Keine Verbindung zum CalDAV-Server „%1“: %2")
                             .arg(where, reply->errorString())};
        DavReply out;
        out.status = statusAttr.toInt();
        out.body = reply->readAll();
        // The progress signal need not report every piece that arrives, so the size is checked
        // once more on what was read.
        if (out.body.size() > limits_.answerBytes)
            return Error{QStringLiteral("Die Antwort des CalDAV-Servers auf „%1“ ist zu groß.").arg(where)};
        out.etag = reply->rawHeader("ETag");
        out.url = url;
        if (out.status == 401)
            return Error{QStringLiteral("Der CalDAV-Server hat Benutzername oder Passwort abgelehnt (401).")};
        const bool redirect = out.status == 301 || out.status == 302 || out.status == 303 ||
                              out.status == 307 || out.status == 308;
        if (!redirect) return out;
        const QString location = QString::fromUtf8(reply->rawHeader("Location"));
        const std::optional<QUrl> next = resolveHref(url, location, origin_);
        if (!next)
            return Error{QStringLiteral("Der CalDAV-Server leitet von „%1“ auf eine andere Adresse um (%2); "
                                        "dorthin wird nicht gefolgt.")
                             .arg(where, location.left(200))};
        // The next hop repeats method, body and headers unchanged; a PROPFIND or REPORT turned
        // into a GET would ask for something else.
        url = *next;
    }
    return Error{QStringLiteral("Der CalDAV-Server leitet zu oft um.")};
}

QString statusError(const QString& what, const DavReply& r) {
    return QStringLiteral("%1: Der CalDAV-Server antwortet mit Status %2 (%3).")
        .arg(what)
        .arg(r.status)
        .arg(r.url.toDisplayString(QUrl::RemoveUserInfo));
}

} // namespace zf::caldav
