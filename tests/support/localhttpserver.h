#pragma once
// A tiny HTTP/1.1 server on loopback for tests: each path answers with a fixed status, content
// type and body, or never answers at all. Runs on the test's own event loop.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class LocalHttpServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        // Reads the request and then says nothing, holding the connection open.
        bool stall = false;
        // Without a Content-Length the body ends when the connection closes.
        bool declareLength = true;
    };

    LocalHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~LocalHttpServer() override
    {
        for (const QPointer<QTcpSocket> &socket : m_sockets)
            if (socket)
                socket->abort();
    }

    bool listening() const { return m_server.isListening(); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void route(const QByteArray &path, Route route) { m_routes.insert(path, std::move(route)); }
    int requests() const { return m_requests; }

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &pending = m_buffers[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        ++m_requests;
        const QList<QByteArray> requestLine = pending.left(pending.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const auto found = m_routes.constFind(requestLine.value(1));
        Route route = found == m_routes.constEnd() ? Route{404, "text/plain", "not found"} : *found;
        if (route.stall)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nContent-Type: " + route.contentType;
        if (route.declareLength)
            head += "\r\nContent-Length: " + QByteArray::number(route.body.size());
        socket->write(head + "\r\nConnection: close\r\n\r\n");
        socket->write(route.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_sockets;
    int m_requests = 0;
};
