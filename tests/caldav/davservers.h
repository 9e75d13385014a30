/*
 * Gives CalDAV tests a real server to sync with, a direct line to it, and a way to disturb the
 * traffic. A test starts a server, points its client at the server's root or at the root of a
 * proxy built on the server's port, and makes changes of its own by requests that do not pass the
 * proxy. The port is chosen during start, so a proxy is built after that. Requests to the server
 * block until it closes the connection; the proxy takes its clients' data through Qt signals and
 * so needs a running event loop.
 */
#pragma once
// Radicale (htpasswd login) and Xandikos on 127.0.0.1, each in a temporary folder, started for a test and
// ended after it by its own pid; plain HTTP requests to them for what another client does; and a proxy
// between client and server that lets a test act when an answer passes, or cut it off as if the server went
// away at that moment. No sleeps: the order is the proxy's.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <sys/prctl.h>

#include <functional>
#include <optional>

namespace zf::test {

enum class DavKind { Radicale, Xandikos };

inline const char* davName(DavKind k) { return k == DavKind::Radicale ? "Radicale" : "Xandikos"; }

// Port 0 lets the system pick a free one. The listener closes on return, which leaves the number
// for the server to bind; 0 means that none was to be had.
inline quint16 freeDavPort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

// Status stays 0 when no connection came about, so a comparison with an expected code such as 201
// fails without a separate error path.
struct RawAnswer {
    int status = 0;
    QByteArray head, body;
};

// One HTTP/1.1 request on its own connection, read to the server's close.
inline RawAnswer rawRequest(quint16 port, const QByteArray& method, const QByteArray& path,
                            const QByteArray& body = {}, QList<QByteArray> headers = {},
                            const QByteArray& basicAuth = {}) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    RawAnswer out;
    if (!s.waitForConnected(10000)) return out;
    // Content-Length goes out even for an empty body, as 0, and "Connection: close" makes the
    // server's close the end of the answer, which the read loop below relies on.
    QByteArray req = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                     "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!basicAuth.isEmpty()) req += "Authorization: Basic " + basicAuth.toBase64() + "\r\n";
    for (const QByteArray& h : headers) req += h + "\r\n";
    req += "\r\n" + body;
    s.write(req);
    s.flush();
    QByteArray all;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(30000)) all += s.readAll();
    // Bytes that arrived together with the close are still in the socket's buffer after the loop
    // has ended.
    all += s.readAll();
    const qsizetype end = all.indexOf("\r\n\r\n");
    out.head = all.left(end);
    out.body = end < 0 ? QByteArray() : all.mid(end + 4);
    const QList<QByteArray> first = out.head.left(out.head.indexOf("\r\n")).split(' ');
    if (first.size() >= 2) out.status = first[1].toInt();
    // Chunked answers (Xandikos) are joined.
    if (out.head.toLower().contains("transfer-encoding: chunked")) {
        // Each chunk is a hexadecimal length, a line end, the data and another line end. With
        // "5\r\nhello\r\n0\r\n\r\n", eol is 1 and n is 5: five bytes from offset 3 are taken, rest
        // goes on at offset 10, and the 0 there ends the loop.
        QByteArray joined, rest = out.body;
        while (true) {
            const qsizetype eol = rest.indexOf("\r\n");
            if (eol < 0) break;
            const int n = rest.left(eol).trimmed().toInt(nullptr, 16);
            if (n == 0) break;
            joined += rest.mid(eol + 2, n);
            rest = rest.mid(eol + 2 + n + 2);
        }
        out.body = joined;
    }
    return out;
}

// The port, the folder and the record that the calendar exists outlast stop(), so a second start()
// brings the server back at the same address with the same data.
class DavServer {
public:
    explicit DavServer(DavKind kind) : kind_(kind) {}
    ~DavServer() { stop(); }

    DavKind kind() const { return kind_; }
    quint16 port() const { return port_; }
    QString user() const {
        return kind_ == DavKind::Radicale ? QStringLiteral("anna") : QStringLiteral("user");
    }
    QString password() const { return QStringLiteral("geheim-Ä1"); }
    // Name and password are joined first and then encoded as UTF-8. The password has a letter
    // outside ASCII, so the bytes under the Base64 differ from a Latin-1 encoding.
    QByteArray auth() const { return (user() + u':' + password()).toUtf8(); }
    QString root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }
    // The calendar every test syncs with, a path ending in "/".
    QByteArray calendarPath() const {
        return kind_ == DavKind::Radicale ? QByteArray("/anna/termine/")
                                          : QByteArray("/user/calendars/calendar/");
    }
    QByteArray homePath() const {
        return kind_ == DavKind::Radicale ? QByteArray("/anna/") : QByteArray("/user/calendars/");
    }

    bool start() {
        // Chosen once and kept, because clients and proxies hold on to the number across a
        // restart.
        if (port_ == 0) port_ = freeDavPort();
        if (port_ == 0) return false;
        const QString d = dir_.path();
        if (kind_ == DavKind::Radicale) {
            // The password file is written on the first start only; the configuration below is
            // written again each time, with the same port and folder.
            if (!QFile::exists(d + QStringLiteral("/users"))) {
                // bcrypt through python's passlib, as Radicale reads it.
                QProcess pw;
                pw.start(QStringLiteral("htpasswd"),
                         {QStringLiteral("-B"), QStringLiteral("-b"), QStringLiteral("-c"),
                          d + QStringLiteral("/users"), user(), password()});
                if (!pw.waitForFinished(30000) || pw.exitCode() != 0) return false;
            }
            QFile conf(d + QStringLiteral("/radicale.conf"));
            if (!conf.open(QIODevice::WriteOnly)) return false;
            conf.write(
                QStringLiteral(
                    "[server]\nhosts = 127.0.0.1:%1\n[auth]\ntype = htpasswd\nhtpasswd_filename = %2/users\n"
                    "htpasswd_encryption = bcrypt\n[storage]\nfilesystem_folder = %2/collections\n"
                    "[logging]\nlevel = warning\n")
                    .arg(port_)
                    .arg(d)
                    .toUtf8());
            conf.close();
            // The modifier runs in the child before the program is executed, so it has to be set
            // before start(). The kernel then sends SIGTERM to the server when the thread that
            // started it ends, even if the test crashes and the destructor never runs.
            proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            proc_.start(QStringLiteral("radicale"), {QStringLiteral("--config"), conf.fileName()});
        } else {
            proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            proc_.start(QStringLiteral("xandikos"),
                        {QStringLiteral("-d"), d + QStringLiteral("/xandikos"), QStringLiteral("--defaults"),
                         QStringLiteral("-l"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(port_)});
        }
        if (!proc_.waitForStarted(10000)) return false;
        if (!awaitListening()) return false;
        // Radicale begins without the calendar, so it is made by request once the port answers.
        // Xandikos gets its own from --defaults. On a restart created_ skips this, as the calendar
        // is still in the folder.
        if (kind_ == DavKind::Radicale && !created_) {
            created_ = true;
            return makeCalendar(calendarPath(), {"VEVENT", "VTODO"}) == 201;
        }
        return true;
    }
    // Does nothing when no process runs, so a test may stop the server itself and the destructor
    // may call this again. The process gets ten seconds to end on SIGTERM before it is killed; the
    // last wait collects it after the kill.
    void stop() {
        if (proc_.state() == QProcess::NotRunning || proc_.processId() <= 1) return;
        proc_.terminate();
        if (!proc_.waitForFinished(10000)) proc_.kill();
        proc_.waitForFinished(10000);
    }

    int makeCalendar(const QByteArray& path, const QList<QByteArray>& comps) {
        QByteArray body =
            "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
            "<D:set><D:prop><C:supported-calendar-component-set>";
        for (const QByteArray& c : comps) body += "<C:comp name=\"" + c + "\"/>";
        body += "</C:supported-calendar-component-set></D:prop></D:set></C:mkcalendar>";
        return request("MKCALENDAR", path, body, {"Content-Type: application/xml"}).status;
    }
    RawAnswer request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                      const QList<QByteArray>& headers = {}) const {
        return rawRequest(port_, method, path, body, headers, auth());
    }
    // What another client does to the calendar.
    int put(const QByteArray& name, const QByteArray& ics) const {
        return request("PUT", calendarPath() + name, ics, {"Content-Type: text/calendar; charset=utf-8"})
            .status;
    }
    int remove(const QByteArray& name) const { return request("DELETE", calendarPath() + name).status; }
    RawAnswer get(const QByteArray& name) const { return request("GET", calendarPath() + name); }
    int rename(const QString& displayName) const {
        const QByteArray body =
            "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><D:displayname>" +
            displayName.toUtf8() + "</D:displayname></D:prop></D:set></D:propertyupdate>";
        return request("PROPPATCH", calendarPath(), body, {"Content-Type: application/xml"}).status;
    }
    // The member names of the calendar.
    QList<QByteArray> members() const {
        // Depth 1 asks for the calendar and its direct members. The names are cut from the text of
        // the answer, not parsed as XML, so any percent-encoding stays in them.
        const RawAnswer a = request(
            "PROPFIND", calendarPath(),
            "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop></D:propfind>",
            {"Depth: 1", "Content-Type: application/xml"});
        QList<QByteArray> out;
        qsizetype at = 0;
        // Each hit runs to the next '<': "/anna/termine/a.ics</" yields "a.ics". The calendar's
        // own href is exactly as long as the path and is left out.
        while ((at = a.body.indexOf(calendarPath(), at)) >= 0) {
            const qsizetype end = a.body.indexOf('<', at);
            const QByteArray href = a.body.mid(at, end - at);
            at = end;
            if (href.size() > calendarPath().size()) out << href.mid(calendarPath().size());
        }
        return out;
    }

private:
    bool awaitListening() {
        // Until the port answers; the process ending first is a failure.
        for (int i = 0; i < 600; ++i) {
            // The state is current here without an event loop, because the wait at the end of each
            // round processes the end of the child.
            if (proc_.state() == QProcess::NotRunning) return false;
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(100)) return true;
            // Also the pause between attempts, since a refused connection returns at once. One
            // round takes at most about 150 ms, so 600 rounds give up after some 90 seconds.
            proc_.waitForFinished(50);
        }
        return false;
    }

    DavKind kind_;
    // Declared before proc_ and so destroyed after it: the folder is removed only once the server
    // has ended.
    QTemporaryDir dir_;
    QProcess proc_;
    quint16 port_ = 0;
    bool created_ = false;
};

// Between the client and the server. For each answer, in order, `onAnswer` gets the request's number (from
// 1), the request and the answer; it may do what happens meanwhile, and returns false to cut the answer off
// as a server does that goes away.
class DavProxy : public QObject {
public:
    explicit DavProxy(quint16 serverPort) : serverPort_(serverPort) {
        listen_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listen_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* c = listen_.nextPendingConnection()) serve(c);
        });
    }
    QString root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(listen_.serverPort()); }
    // Called after the whole answer has come from the server and before the client gets any of it.
    // A put() on the DavServer in here thus changes the calendar between the server's answer and
    // the client's next step. Left empty, answers simply pass.
    std::function<bool(int n, const QByteArray& request, const QByteArray& answer)> onAnswer;
    int requests() const { return requests_; }
    // Filled when a request is complete, before it is forwarded, so it also holds requests whose
    // answer was cut off or whose server was not reachable.
    QList<QByteArray> methods;

private:
    // A request may arrive in pieces; it is whole once the head, the blank line and as many bytes
    // as Content-Length names are there. Without that header the body counts as empty.
    static bool complete(const QByteArray& data) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = data.left(end).toLower();
        qsizetype length = 0;
        if (const qsizetype at = head.indexOf("content-length:"); at >= 0) {
            const qsizetype eol = head.indexOf("\r\n", at);
            // 15 is the length of "content-length:". If it is the last header, no line end follows
            // within head, and -1 takes the rest.
            length = head.mid(at + 15, eol < 0 ? -1 : eol - at - 15).trimmed().toLongLong();
        }
        return data.size() >= end + 4 + length;
    }
    // Handles one client connection, which ends after a single answer, whether passed on or cut
    // off.
    void serve(QTcpSocket* client) {
        // Shared by both handlers and deleted on disconnect. abort() can run that handler at once,
        // so buffer must not be touched after it; the paths below return straight away.
        auto* buffer = new QByteArray;
        QObject::connect(client, &QTcpSocket::disconnected, client, [client, buffer] {
            delete buffer;
            client->deleteLater();
        });
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            buffer->append(client->readAll());
            if (!complete(*buffer)) return;
            const QByteArray request = *buffer;
            buffer->clear();
            const int n = ++requests_;
            methods << request.left(request.indexOf(' '));
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            QByteArray forwarded;
            // The client's Connection header would keep the server's side open, and its
            // Accept-Encoding could bring a compressed answer that onAnswer cannot search as text.
            // The other headers pass with their line ends rebuilt.
            for (const QByteArray& line : request.left(headEnd).split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("connection:") || l.toLower().startsWith("accept-encoding:"))
                    continue;
                forwarded += l + "\r\n";
            }
            forwarded += "Connection: close\r\n\r\n" + request.mid(headEnd + 4);
            // These calls block inside the slot without an event loop, so answers are finished one
            // after another and onAnswer sees them in the order of their numbers.
            QTcpSocket server;
            server.connectToHost(QHostAddress::LocalHost, serverPort_);
            if (!server.waitForConnected(10000)) {
                client->abort();
                return;
            }
            server.write(forwarded);
            server.flush();
            QByteArray answer;
            while (server.state() == QAbstractSocket::ConnectedState && server.waitForReadyRead(30000))
                answer += server.readAll();
            answer += server.readAll();
            // abort() drops the connection without sending any of the answer, although the server
            // has already carried out the request.
            if (onAnswer && !onAnswer(n, request, answer)) {
                client->abort();
                return;
            }
            client->write(answer);
            // Closes only after the written answer has gone out, unlike abort().
            client->disconnectFromHost();
        });
    }

    quint16 serverPort_;
    QTcpServer listen_;
    int requests_ = 0;
};

} // namespace zf::test
