#pragma once
// Raw HTTP over loopback for tests: sends bytes as given and reads the answer until the
// server closes, so malformed requests can be sent too.

#include <QByteArray>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <optional>

struct RawHttpReply
{
    int status = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
    QByteArray all;

    std::optional<boost::json::object> json() const
    {
        boost::json::error_code ec;
        boost::json::value value = boost::json::parse(body.toStdString(), ec);
        if (ec || !value.is_object())
            return std::nullopt;
        return value.as_object();
    }

    // The "error" text of an error answer, or empty.
    std::string error() const
    {
        const auto object = json();
        const boost::json::value *error = object ? object->if_contains("error") : nullptr;
        return error && error->is_string() ? std::string(error->as_string()) : std::string();
    }
};

// Sends `request` to 127.0.0.1:`port` and waits for the server to close the connection.
inline RawHttpReply rawHttp(quint16 port, const QByteArray &request, int timeoutMs = 10000)
{
    QTcpSocket socket;
    RawHttpReply reply;
    // A plain event loop rather than a polling wait: large bodies move at full speed.
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { reply.all += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&] {
        if (socket.state() != QAbstractSocket::ConnectedState)
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    socket.connectToHost(QHostAddress::LocalHost, port);
    loop.exec();
    reply.all += socket.readAll();
    socket.abort();
    // Skip interim 1xx answers.
    QByteArray rest = reply.all;
    while (rest.startsWith("HTTP/1.1 1")) {
        const qsizetype end = rest.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        rest = rest.mid(end + 4);
    }
    const qsizetype end = rest.indexOf("\r\n\r\n");
    if (!rest.startsWith("HTTP/1.1 ") || end < 0)
        return reply;
    reply.head = rest.left(end);
    reply.body = rest.mid(end + 4);
    reply.status = rest.mid(9, 3).toInt();
    return reply;
}

// The opening handshake of a WebSocket client, with the Host and any further header lines given.
inline QByteArray webSocketUpgrade(const QByteArray &path, const QByteArray &host, const QByteArray &moreHeaders = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + host
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
          "Sec-WebSocket-Version: 13\r\n"
        + moreHeaders + "\r\n";
}

// One masked client text frame (a zero mask leaves the payload as it is).
inline QByteArray clientTextFrame(const QByteArray &payload)
{
    QByteArray frame("\x81", 1);
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else {
        frame += char(0x80 | 126);
        frame += char((payload.size() >> 8) & 0xff);
        frame += char(payload.size() & 0xff);
    }
    return frame + QByteArray(4, '\0') + payload;
}

// A well-formed request with a body.
inline QByteArray httpRequest(const QByteArray &method, const QByteArray &target, const QByteArray &body = {})
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.isEmpty() || method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}
