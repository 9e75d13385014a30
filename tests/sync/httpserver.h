/*
 * Turns the bytes arriving on each connection into requests, records them and writes back what the
 * handler returns. All of it runs from socket signals, so the owning thread has to run an event
 * loop. Bytes gather per socket in buffers_ until a head and its whole body are there. One pass
 * answers as many complete requests as the buffer holds; a stalled, raw or cut answer ends the
 * pass.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the client's tests: every request goes to a handler that
// answers it, or stalls, or cuts the connection.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace zf::test {

struct HttpRequest {
    QByteArray method;
    QUrl url;                              // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct HttpResponse {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool stall = false; // never answer
    bool cut = false;   // close the connection without an answer
    // Writes the answer itself, bytes as they come: a broken or hostile server.
    std::function<void(QTcpSocket*)> raw;
    // The braces fill the fields by position, so a new or moved field in HttpResponse has to be
    // matched here and in status_.
    static HttpResponse ok(const QByteArray& body) { return {200, "OK", body, {}, false, false, {}}; }
    static HttpResponse status_(int s, const QByteArray& reason, const QByteArray& body = {}) {
        return {s, reason, body, {}, false, false, {}};
    }
    static HttpResponse writing(std::function<void(QTcpSocket*)> write) {
        HttpResponse r;
        r.raw = std::move(write);
        return r;
    }
};

class HttpServer : public QObject {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // port 0: any free one.
    explicit HttpServer(Handler handler, quint16 port = 0) : handler_(std::move(handler)) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Starts from an empty buffer even if a new socket gets the address of an earlier
                // one.
                buffers_.insert(s, {});
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        server_.listen(QHostAddress::LocalHost, port);
    }
    bool listening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    void setHandler(Handler h) { handler_ = std::move(h); }
    const QList<HttpRequest>& requests() const { return requests_; }

private:
    void onData(QTcpSocket* s) {
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        for (;;) {
            const qsizetype end = buf.indexOf("\r\n\r\n");
            if (end < 0) return;
            HttpRequest req;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.url = QUrl::fromEncoded(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
            // A missing or unreadable length counts as 0, a request without a body.
            const qsizetype length = req.headers.value("content-length", "0").toLongLong();
            // With the blank line at 50 and a length of 10, the request is whole at 64 bytes.
            if (buf.size() < end + 4 + length) return;
            req.body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            // Recorded before the handler runs, so stalled and cut requests show in requests()
            // too.
            requests_.append(req);
            const HttpResponse r = handler_(req);
            if (r.stall) return;
            if (r.raw) {
                r.raw(s);
                return;
            }
            if (r.cut) {
                s->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
            // The connection stays open after the answer, so the client needs this length to find
            // the end of the body.
            out += "Content-Type: text/html; charset=utf-8\r\nContent-Length: " +
                   QByteArray::number(r.body.size()) + "\r\n";
            for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
            out += "\r\n" + r.body;
            s->write(out);
        }
    }

    Handler handler_;
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<HttpRequest> requests_;
};

} // namespace zf::test
