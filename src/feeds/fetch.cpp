/*
 * Checks the address of a feed and fetches it, over the network or from a local file, into one
 * FetchResult. feedUrl normalises the address text; FeedFetcher::start then queues a file read or
 * sends a request, whose end in onFinished gives a result or, for a redirect, the next request.
 * The deadline and the redirect count span the whole chain of requests. tooLarge_ and
 * overDeadline_ tell onFinished why a reply was aborted.
 */
#include "feeds/fetch.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace zf {

namespace {

bool isThisComputer(const QUrl& u) {
    const QString host = u.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

// The address for error texts, without the parts where a password or an access token may stand.
QString shown(const QUrl& u) { return u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery); }

// Whole MiB, rounded down: the default cap of 67108864 bytes reads as 64.
QString tooLargeText(qint64 max) {
    return QStringLiteral("Die Antwort ist größer als %1 MiB und wurde abgebrochen").arg(max / (1024 * 1024));
}

FetchResult failed(const QString& why) {
    FetchResult r;
    r.error = why;
    return r;
}

FetchResult readLocalFile(const FetchRequest& req) {
    const QString path = req.url.toLocalFile();
    QFile f(path);
    // isFile turns away folders, which have no content to read.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden").arg(path));
    // Read one byte beyond the cap to tell a file of exactly the cap from a larger one.
    QByteArray bytes = f.read(req.maxBytes + 1);
    if (bytes.size() > req.maxBytes) return failed(tooLargeText(req.maxBytes));
    FetchResult r;
    r.outcome = FetchResult::Outcome::Fetched;
    r.body = std::move(bytes);
    return r;
}

} // namespace

Result<QUrl> feedUrl(const QString& text) {
    QUrl u(text.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || scheme.isEmpty())
        return Error{QStringLiteral("„%1“ ist keine gültige Adresse.").arg(text)};
    // Calendar links use webcal for a subscription; the rest of the address stays as it is and
    // only the scheme changes.
    if (scheme == QLatin1String("webcal") || scheme == QLatin1String("webcals"))
        u.setScheme(QStringLiteral("https"));
    else u.setScheme(scheme);
    if (u.scheme() == QLatin1String("file")) {
        if (!u.host().isEmpty() && !isThisComputer(u))
            return Error{QStringLiteral("Eine Datei-Adresse muss auf diesem Rechner liegen.")};
        if (u.toLocalFile().isEmpty()) return Error{QStringLiteral("Die Datei-Adresse nennt keine Datei.")};
        return u;
    }
    if (u.host().isEmpty()) return Error{QStringLiteral("Die Adresse „%1“ nennt keinen Server.").arg(text)};
    if (u.scheme() == QLatin1String("https")) return u;
    if (u.scheme() == QLatin1String("http")) {
        if (isThisComputer(u)) return u;
        return Error{QStringLiteral("http:// ist nur für 127.0.0.1 und localhost erlaubt; bitte https:// "
                                    "verwenden.")};
    }
    return Error{
        QStringLiteral("Die Adresse muss mit https://, webcal://, file:// oder (nur auf diesem Rechner) "
                       "http:// beginnen.")};
}

// Looks at one hop only; onFinished calls it for each. An https address cannot lead back to plain
// http, unless both ends are this computer.
bool redirectAllowed(const QUrl& from, const QUrl& to) {
    const QString scheme = to.scheme().toLower();
    if (scheme == QLatin1String("https")) return !to.host().isEmpty();
    return scheme == QLatin1String("http") && isThisComputer(from) && isThisComputer(to);
}

FeedFetcher::FeedFetcher(QObject* parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // Set before abort(), which can emit finished at once: onFinished must already see why the
        // reply ended.
        overDeadline_ = true;
        if (reply_) reply_->abort();
    });
}

void FeedFetcher::start(const FetchRequest& request) {
    req_ = request;
    redirects_ = 0;
    tooLarge_ = overDeadline_ = false;
    body_.clear();
    if (req_.url.scheme() == QLatin1String("file")) {
        // Queued, so that a caller always hears it after start returned.
        QMetaObject::invokeMethod(
            this, [this] { finish(readLocalFile(req_)); }, Qt::QueuedConnection);
        return;
    }
    // Started once per fetch and not again in request(), so ten slow redirects share one time
    // span.
    deadline_.start(req_.timeoutMs);
    this->request(req_.url);
}

void FeedFetcher::request(const QUrl& url) {
    current_ = url;
    // Drops the body that came with a redirect, so that it neither counts towards the cap nor ends
    // up in the feed.
    body_.clear();
    QNetworkRequest req(url);
    // Ends a transfer on which nothing moves for this long; deadline_ also ends one that keeps
    // trickling.
    req.setTransferTimeout(req_.timeoutMs);
    // Each redirect is checked here before it is followed.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The cap counts what arrives after decompression.
    req.setDecompressedSafetyCheckThreshold(-1);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    req.setSslConfiguration(tls);
    req.setRawHeader("Accept", "text/calendar, */*;q=0.5");
    // With these a server can answer 304 without a body when the copy is still current. They go
    // out again after each redirect.
    if (!req_.etag.isEmpty()) req.setRawHeader("If-None-Match", req_.etag.toLatin1());
    if (!req_.lastModified.isEmpty()) req.setRawHeader("If-Modified-Since", req_.lastModified.toLatin1());
    reply_ = net_->get(req);
    // The handlers hold their own reply, because reply_ is cleared in onFinished and points to
    // another one after a redirect.
    QNetworkReply* r = reply_;
    connect(r, &QNetworkReply::metaDataChanged, this, [this, r] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        // Refuses by the announced length before the body is loaded. The header may be missing, so
        // readyRead counts as well.
        if (length.isValid() && length.toLongLong() > req_.maxBytes) {
            tooLarge_ = true;
            r->abort();
        }
    });
    connect(r, &QNetworkReply::readyRead, this, [this, r] {
        if (tooLarge_) return;
        // Takes at most one byte more than the cap: with a cap of 100 and 60 held it reads up to
        // 41, and a total of 101 shows that the answer is too large.
        body_ += r->read(req_.maxBytes + 1 - body_.size());
        if (body_.size() > req_.maxBytes) {
            tooLarge_ = true;
            body_.clear();
            r->abort();
        }
    });
    connect(r, &QNetworkReply::finished, this, &FeedFetcher::onFinished);
}

void FeedFetcher::onFinished() {
    QNetworkReply* r = reply_;
    // Null once the reply has been dealt with, so a fetch gives one result.
    if (!r) return;
    // Deleted later because this runs inside a signal of the reply itself.
    r->deleteLater();
    reply_ = nullptr;
    // Both flags come before status and error: an aborted reply also carries an error and would
    // otherwise be reported as a lost connection.
    if (tooLarge_) return finish(failed(tooLargeText(req_.maxBytes)));
    if (overDeadline_)
        return finish(failed(QStringLiteral("Der Server hat nicht innerhalb von %1 Sekunden geantwortet")
                                 .arg(req_.timeoutMs / 1000.0)));
    // An aborted reply is closed and cannot be read. Otherwise this takes what arrived after the
    // last readyRead, under the same cap.
    if (r->isOpen()) {
        body_ += r->read(req_.maxBytes + 1 - body_.size());
        if (body_.size() > req_.maxBytes) return finish(failed(tooLargeText(req_.maxBytes)));
    }
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        const QByteArray location = r->rawHeader("Location");
        if (location.isEmpty()) return finish(failed(QStringLiteral("HTTP %1 ohne Ziel").arg(status)));
        // Location may be relative: "b.ics" seen from /a/feed.ics leads to /a/b.ics.
        const QUrl target = current_.resolved(QUrl::fromEncoded(location));
        if (!redirectAllowed(current_, target))
            return finish(failed(QStringLiteral("Die Weiterleitung auf %1 wurde abgelehnt: nur https:// ist "
                                                "erlaubt")
                                     .arg(shown(target))));
        // The tenth redirect is still followed, the eleventh fails.
        if (++redirects_ > kFeedMaxRedirects)
            return finish(failed(QStringLiteral("Mehr als %1 Weiterleitungen").arg(kFeedMaxRedirects)));
        request(target);
        return;
    }
    if (status == 304) {
        deadline_.stop();
        FetchResult res;
        res.outcome = FetchResult::Outcome::NotModified;
        res.etag = QString::fromLatin1(r->rawHeader("ETag"));
        res.lastModified = QString::fromLatin1(r->rawHeader("Last-Modified"));
        return finish(res);
    }
    // Status 0 means that no HTTP answer came, as with an unknown host or a failed TLS handshake.
    // Qt reports an error for a 404 too, but that has a status and is named by it below.
    if (r->error() != QNetworkReply::NoError && status == 0)
        return finish(
            failed(QStringLiteral("Keine Verbindung zu %1: %2").arg(shown(current_), r->errorString())));
    if (status != 200)
        return finish(failed(QStringLiteral("HTTP %1 %2")
                                 .arg(status)
                                 .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())));
    // A 200 whose transfer broke off: the headers came but the body may be cut short, so it must
    // not pass as a new copy.
    if (r->error() != QNetworkReply::NoError)
        return finish(
            failed(QStringLiteral("Die Antwort kam nicht vollständig an: %1").arg(r->errorString())));
    FetchResult res;
    res.outcome = FetchResult::Outcome::Fetched;
    res.body = std::move(body_);
    res.etag = QString::fromLatin1(r->rawHeader("ETag"));
    res.lastModified = QString::fromLatin1(r->rawHeader("Last-Modified"));
    finish(res);
}

// The common end of file and network fetches. The signal comes last, when the deadline is stopped
// and the body cleared, so a slot finds the fetcher ready for another start().
void FeedFetcher::finish(const FetchResult& r) {
    deadline_.stop();
    body_.clear();
    emit finished(r);
}

FetchResult fetchAndWait(const FetchRequest& request) {
    FeedFetcher fetcher;
    FetchResult result;
    QEventLoop loop;
    QObject::connect(&fetcher, &FeedFetcher::finished, &loop, [&](const FetchResult& r) {
        result = r;
        loop.quit();
    });
    // start() does not emit finished itself; if it did, quit() would come before exec() and the
    // loop would never end.
    fetcher.start(request);
    loop.exec();
    return result;
}

} // namespace zf
