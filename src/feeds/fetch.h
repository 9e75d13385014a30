#pragma once
// Fetching a feed: https (webcal:// read as https://), http only on this computer, or a local file; TLS
// verified, redirects only to https (or from this computer to itself), ETag and Last-Modified sent back,
// answers capped in size and time. Qt Core and Qt Network.
#include "core/result.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace zf {

inline constexpr qint64 kFeedMaxBytes = qint64(64) * 1024 * 1024;
inline constexpr int kFeedTimeoutMs = 60000;
inline constexpr int kFeedMaxRedirects = 10;

// The address a feed is fetched from, or why it cannot be one (German).
Result<QUrl> feedUrl(const QString& text);
// A redirect from `from` may go to `to`: https anywhere, http only from this computer to itself.
bool redirectAllowed(const QUrl& from, const QUrl& to);

struct FetchRequest {
    QUrl url; // as feedUrl gives it
    QString etag, lastModified;
    qint64 maxBytes = kFeedMaxBytes;
    int timeoutMs = kFeedTimeoutMs;
};

struct FetchResult {
    enum class Outcome { Fetched, NotModified, Failed };
    Outcome outcome = Outcome::Failed;
    QByteArray body;
    QString etag, lastModified; // of the answer
    QString error;              // German, for Failed
};

class FeedFetcher : public QObject {
    Q_OBJECT
public:
    explicit FeedFetcher(QObject* parent = nullptr);
    // One fetch at a time; `finished` follows, also for a file or an address that fails at once.
    void start(const FetchRequest& request);

signals:
    void finished(const zf::FetchResult& result);

private:
    void request(const QUrl& url);
    void onFinished();
    void finish(const FetchResult& r);

    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    FetchRequest req_;
    QUrl current_;
    QByteArray body_;
    int redirects_ = 0;
    bool tooLarge_ = false, overDeadline_ = false;
};

// Runs one fetch to its end in a loop of its own.
FetchResult fetchAndWait(const FetchRequest& request);

} // namespace zf
