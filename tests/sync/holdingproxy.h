#pragma once
// A proxy between the client and the server that can hold one answer: the request reaches the server,
// the server answers, and before the answer goes on to the client the test runs what it wants to happen
// meanwhile (another writer saving, an edit in the window). No sleeps: the order is the proxy's.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace zf::test {

class HoldingProxy : public QObject {
public:
    explicit HoldingProxy(quint16 serverPort) : serverPort_(serverPort) {
        listen_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&listen_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* c = listen_.nextPendingConnection()) serve(c);
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(listen_.serverPort()); }

    // The next answer is held while `meanwhile` runs; it gets the request as the client sent it.
    void holdNext(std::function<void(const QByteArray& request)> meanwhile) {
        meanwhile_ = std::move(meanwhile);
    }
    int held() const { return held_; }
    int requests() const { return requests_; }

private:
    // The head and, by its Content-Length, the body of one request.
    static bool complete(const QByteArray& data) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray head = data.left(end).toLower();
        qsizetype length = 0;
        if (const qsizetype at = head.indexOf("content-length:"); at >= 0) {
            const qsizetype eol = head.indexOf("\r\n", at);
            length = head.mid(at + 15, eol < 0 ? -1 : eol - at - 15).trimmed().toLongLong();
        }
        return data.size() >= end + 4 + length;
    }

    void serve(QTcpSocket* client) {
        auto* buffer = new QByteArray;
        QObject::connect(client, &QTcpSocket::disconnected, client, [client, buffer] {
            delete buffer;
            client->deleteLater();
        });
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            buffer->append(client->readAll());
            if (!complete(*buffer)) return;
            QByteArray request = *buffer;
            buffer->clear();
            ++requests_;
            // One request per upstream connection: the server's close ends its answer.
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            QByteArray head = request.left(headEnd);
            QByteArray forwarded;
            for (const QByteArray& line : head.split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("connection:") || l.toLower().startsWith("accept-encoding:"))
                    continue;
                forwarded += l + "\r\n";
            }
            forwarded += "Connection: close\r\n\r\n" + request.mid(headEnd + 4);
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
            if (meanwhile_) {
                auto run = std::move(meanwhile_);
                meanwhile_ = nullptr;
                ++held_;
                run(request);
            }
            client->write(answer);
            client->disconnectFromHost();
        });
    }

    quint16 serverPort_;
    QTcpServer listen_;
    std::function<void(const QByteArray&)> meanwhile_;
    int held_ = 0;
    int requests_ = 0;
};

} // namespace zf::test
