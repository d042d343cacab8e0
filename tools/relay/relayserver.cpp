#include "relay/relayserver.h"

#include "relay/httpserver.h"
#include "relay/relayprotocol.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <QRandomGenerator>
#include <QAbstractSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

using relayhttp::HttpRequest;
using relayhttp::HttpResponse;
using relayhttp::HttpServer;

namespace {

// Time a refused or dropped client gets to finish the closing handshake.
constexpr int CloseGraceMs = 2000;

QString peerOf(const QWebSocket *socket)
{
    const QHostAddress address = socket->peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(socket->peerPort());
}

QString subscribersText(int count)
{
    return count == 1 ? QStringLiteral("1 subscriber") : QStringLiteral("%1 subscribers").arg(count);
}

QByteArray serialized(const boost::json::object &object)
{
    return QByteArray::fromStdString(boost::json::serialize(object));
}

// The "data" of a client message as an object; clients send it either as an object or as
// JSON text holding one.
std::optional<boost::json::object> dataObject(const boost::json::object &message)
{
    const boost::json::value *data = message.if_contains("data");
    if (!data)
        return std::nullopt;
    if (data->is_object())
        return data->as_object();
    if (data->is_string()) {
        const boost::json::string &text = data->as_string();
        return relayprotocol::parseObject(QByteArrayView(text.data(), qsizetype(text.size())));
    }
    return std::nullopt;
}

} // namespace

RelayServer::RelayServer(RelayOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_webSockets(new QWebSocketServer(QStringLiteral("cd-relay"), QWebSocketServer::NonSecureMode, this))
    , m_pingTimer(new QTimer(this))
{
    HttpServer::Options httpOptions;
    httpOptions.limits.maxBodyBytes = m_options.maxEventBytes;
    httpOptions.requestTimeout = m_options.httpRequestTimeout;
    m_http = new HttpServer(httpOptions, [this](const HttpRequest &request) { return handleHttp(request); }, this);

    // Socket ids are "<relay>.<connection>": digits on both sides, unique within this relay.
    m_socketIdPrefix = QString::number(QRandomGenerator::global()->bounded(100000, 1000000000));

    connect(m_webSockets, &QWebSocketServer::newConnection, this, &RelayServer::acceptClients);
    m_pingTimer->setInterval(m_options.pingInterval);
    connect(m_pingTimer, &QTimer::timeout, this, &RelayServer::pingRound);
}

RelayServer::~RelayServer()
{
    close();
}

bool RelayServer::listen(const QHostAddress &address, quint16 webSocketPort, quint16 httpPort)
{
    m_error.clear();
    if (!m_webSockets->listen(address, webSocketPort)) {
        m_error = QStringLiteral("cannot listen for WebSocket clients on %1:%2: %3")
                      .arg(address.toString())
                      .arg(webSocketPort)
                      .arg(m_webSockets->errorString());
        return false;
    }
    if (!m_http->listen(QHostAddress::LocalHost, httpPort)) {
        m_error = QStringLiteral("cannot listen for HTTP on 127.0.0.1:%1: %2").arg(httpPort).arg(m_http->errorString());
        m_webSockets->close();
        return false;
    }
    m_pingTimer->start();
    return true;
}

void RelayServer::close()
{
    m_pingTimer->stop();
    m_webSockets->close();
    m_http->close();
    const auto clients = m_clients;
    for (const auto &client : clients)
        client->socket->abort();
    m_clients.clear();
    m_channels.clear();
}

quint16 RelayServer::webSocketPort() const
{
    return m_webSockets->serverPort();
}

quint16 RelayServer::httpPort() const
{
    return m_http->serverPort();
}

QUrl RelayServer::baseUrl() const
{
    QHostAddress host = m_webSockets->serverAddress();
    if (host == QHostAddress::Any || host == QHostAddress::AnyIPv4)
        host = QHostAddress::LocalHost;
    else if (host == QHostAddress::AnyIPv6)
        host = QHostAddress::LocalHostIPv6;
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(host.toString());
    url.setPort(webSocketPort());
    return url;
}

QUrl RelayServer::appUrl() const
{
    QUrl url = baseUrl();
    url.setPath(QStringLiteral("/app/") + m_options.appKey);
    return url;
}

QUrl RelayServer::httpUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(httpPort()));
}

int RelayServer::subscriberCount(const QString &channel) const
{
    return int(m_channels.value(channel).size());
}

QMap<QString, int> RelayServer::channels() const
{
    QMap<QString, int> result;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
        result.insert(it.key(), int(it.value().size()));
    return result;
}

void RelayServer::acceptClients()
{
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        socket->setParent(this);
        // Events are small and must go out at once, not wait for the peer's delayed ack. The
        // TCP socket under an accepted WebSocket stays inside the WebSocket server.
        for (QAbstractSocket *tcp : m_webSockets->findChildren<QAbstractSocket *>()) {
            if (tcp->peerPort() == socket->peerPort() && tcp->peerAddress() == socket->peerAddress())
                tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        }
        socket->setMaxAllowedIncomingFrameSize(quint64(m_options.maxClientMessageBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxClientMessageBytes));

        const QUrl url = socket->requestUrl();
        const QString path = url.path(QUrl::FullyEncoded);
        const QString protocol = QUrlQuery(url).queryItemValue(QStringLiteral("protocol"));
        if (!path.startsWith(QLatin1String("/app/"))) {
            refuse(socket, relayprotocol::PathNotFound, QStringLiteral("path not found"));
            continue;
        }
        if (path != QLatin1String("/app/") + m_options.appKey) {
            refuse(socket, relayprotocol::ApplicationDoesNotExist, QStringLiteral("application does not exist"));
            continue;
        }
        if (!protocol.isEmpty() && protocol != QLatin1String("7") && protocol != QLatin1String("6")
            && protocol != QLatin1String("5")) {
            refuse(socket, relayprotocol::UnsupportedProtocolVersion, QStringLiteral("unsupported protocol version"));
            continue;
        }

        auto client = std::make_shared<Client>();
        client->socket = socket;
        client->socketId = m_socketIdPrefix + QLatin1Char('.') + QString::number(m_nextSocketId++);
        client->peer = peerOf(socket);
        m_clients.insert(socket, client);

        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            if (const auto client = m_clients.value(socket))
                handleText(*client, text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &) {
            if (const auto client = m_clients.value(socket))
                send(*client, relayprotocol::error(QStringLiteral("binary frames are not accepted"), std::nullopt));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });

        emit logLine(QStringLiteral("connected %1 from %2").arg(client->socketId, client->peer));
        send(*client, relayprotocol::connectionEstablished(client->socketId));
        emit clientConnected(client->socketId);
        if (const int code = m_options.closeAtOnceCode) {
            const QString reason = QStringLiteral("closing every connection at once");
            if (code >= 4000)
                send(*client, relayprotocol::error(reason, code));
            closeClient(*client, code, reason);
        }
    }
}

void RelayServer::refuse(QWebSocket *socket, int code, const QString &reason)
{
    emit logLine(QStringLiteral("refused %1 (%2): %3").arg(peerOf(socket)).arg(code).arg(reason));
    socket->sendTextMessage(QString::fromUtf8(relayprotocol::error(reason, code)));
    socket->close(QWebSocketProtocol::CloseCode(code), reason);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(CloseGraceMs, socket, [socket] { socket->abort(); });
    emit clientRefused(code, reason);
}

void RelayServer::send(Client &client, const QByteArray &message)
{
    client.socket->sendTextMessage(QString::fromUtf8(message));
}

void RelayServer::handleText(Client &client, const QString &text)
{
    emit messageReceived(client.socketId, text);
    QString why;
    const auto message = relayprotocol::parseObject(text.toUtf8(), &why);
    if (!message) {
        send(client, relayprotocol::error(QStringLiteral("message is ") + why, std::nullopt));
        return;
    }
    const boost::json::value *event = message->if_contains("event");
    if (!event || !event->is_string()) {
        send(client, relayprotocol::error(QStringLiteral("message has no event name"), std::nullopt));
        return;
    }
    const std::string_view name = event->as_string();
    if (name == "pusher:pong") {
        client.awaitingPong = false;
        if (m_options.logKeepAlive)
            emit logLine(QStringLiteral("pong from %1").arg(client.socketId));
        emit pongReceived(client.socketId);
    } else if (name == "pusher:ping") {
        send(client, relayprotocol::pong());
    } else if (name == "pusher:subscribe" || name == "pusher:unsubscribe") {
        const auto data = dataObject(*message);
        const boost::json::value *channel = data ? data->if_contains("channel") : nullptr;
        if (!channel || !channel->is_string()) {
            send(client, relayprotocol::error(QStringLiteral("%1 needs a channel name in its data")
                                                  .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))),
                                              std::nullopt));
            return;
        }
        const boost::json::string &channelName = channel->as_string();
        const QString channelText = QString::fromUtf8(channelName.data(), qsizetype(channelName.size()));
        if (name == "pusher:subscribe")
            subscribe(client, channelText);
        else
            unsubscribe(client, channelText);
    } else if (name.starts_with("client-")) {
        send(client, relayprotocol::error(QStringLiteral("client events are not accepted"), std::nullopt));
    }
    // Anything else is protocol traffic this relay has no use for.
}

void RelayServer::subscribe(Client &client, const QString &channel)
{
    if (!relayprotocol::isValidChannelName(channel)) {
        send(client, relayprotocol::error(QStringLiteral("invalid channel name"), std::nullopt));
        return;
    }
    if (relayprotocol::needsAuthorisation(channel)) {
        send(client, relayprotocol::error(
                         QStringLiteral("private and presence channels are not available on this relay"),
                         relayprotocol::Unauthorized));
        return;
    }
    if (!client.channels.contains(channel)) {
        if (client.channels.size() >= m_options.maxChannelsPerClient) {
            send(client, relayprotocol::error(QStringLiteral("too many channels on one connection"), std::nullopt));
            return;
        }
        client.channels.insert(channel);
        m_channels[channel].insert(client.socket);
        emit logLine(QStringLiteral("subscribed %1 to %2 (%3)")
                         .arg(client.socketId, channel, subscribersText(subscriberCount(channel))));
    }
    send(client, relayprotocol::subscriptionSucceeded(channel));
    emit subscribed(client.socketId, channel);
}

void RelayServer::unsubscribe(Client &client, const QString &channel)
{
    if (!client.channels.remove(channel))
        return;
    auto it = m_channels.find(channel);
    if (it != m_channels.end()) {
        it->remove(client.socket);
        if (it->isEmpty())
            m_channels.erase(it);
    }
    emit logLine(QStringLiteral("unsubscribed %1 from %2").arg(client.socketId, channel));
    emit unsubscribed(client.socketId, channel);
}

void RelayServer::dropSubscriptions(Client &client)
{
    for (const QString &channel : std::as_const(client.channels)) {
        auto it = m_channels.find(channel);
        if (it == m_channels.end())
            continue;
        it->remove(client.socket);
        if (it->isEmpty())
            m_channels.erase(it);
    }
    client.channels.clear();
}

void RelayServer::closeClient(Client &client, int code, const QString &reason)
{
    if (client.closing)
        return;
    client.closing = true;
    // A closing client gets no more events, so it stops counting as a subscriber at once.
    dropSubscriptions(client);
    QWebSocket *socket = client.socket;
    QTimer::singleShot(CloseGraceMs, socket, [socket] { socket->abort(); });
    socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void RelayServer::forget(QWebSocket *socket)
{
    const auto client = m_clients.take(socket);
    if (!client)
        return;
    dropSubscriptions(*client);
    emit logLine(QStringLiteral("disconnected %1 (close code %2)").arg(client->socketId).arg(int(socket->closeCode())));
    socket->deleteLater();
    emit clientDisconnected(client->socketId);
}

void RelayServer::pingRound()
{
    const auto clients = m_clients.values();
    int pinged = 0;
    for (const auto &client : clients) {
        if (client->closing)
            continue;
        if (client->awaitingPong) {
            emit logLine(QStringLiteral("closing %1: no pong within %2 ms")
                             .arg(client->socketId)
                             .arg(m_options.pingInterval.count()));
            closeClient(*client, relayprotocol::PongNotReceived, QStringLiteral("pong reply not received"));
            continue;
        }
        client->awaitingPong = true;
        send(*client, relayprotocol::ping());
        ++pinged;
    }
    if (m_options.logKeepAlive && pinged > 0)
        emit logLine(QStringLiteral("pinged %1 client(s)").arg(pinged));
}

void RelayServer::pingClients()
{
    const auto clients = m_clients.values();
    for (const auto &client : clients) {
        if (!client->closing)
            send(*client, relayprotocol::ping());
    }
}

void RelayServer::disconnectClients(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    const auto clients = m_clients.values();
    for (const auto &client : clients)
        closeClient(*client, int(code), reason);
}

int RelayServer::publish(const QString &channel, const QByteArray &text)
{
    const auto subscribers = m_channels.value(channel);
    const QString frame = QString::fromUtf8(text);
    int delivered = 0;
    for (QWebSocket *socket : subscribers) {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->sendTextMessage(frame) >= 0)
            ++delivered;
    }
    emit logLine(QStringLiteral("published %1 bytes to %2 (%3)").arg(text.size()).arg(channel, subscribersText(delivered)));
    emit published(channel, delivered);
    return delivered;
}

int RelayServer::publishBinary(const QString &channel, const QByteArray &bytes)
{
    const auto subscribers = m_channels.value(channel);
    int delivered = 0;
    for (QWebSocket *socket : subscribers) {
        if (socket->state() == QAbstractSocket::ConnectedState && socket->sendBinaryMessage(bytes) >= 0)
            ++delivered;
    }
    emit logLine(QStringLiteral("published %1 binary bytes to %2 (%3)")
                     .arg(bytes.size())
                     .arg(channel, subscribersText(delivered)));
    emit published(channel, delivered);
    return delivered;
}

HttpResponse RelayServer::handleHttp(const HttpRequest &request)
{
    const QList<QByteArray> segments = request.path.split('/');
    // "/channels" splits into {"", "channels"}; "/channels/x/events" into {"", "channels", "x", "events"}.
    if (segments.size() == 2 && segments[1] == "channels") {
        if (request.method != "GET") {
            HttpResponse response = HttpResponse::error(405, QStringLiteral("use GET for /channels"));
            response.headers.append(qMakePair(QByteArray("Allow"), QByteArray("GET")));
            return response;
        }
        boost::json::object list;
        const QMap<QString, int> counts = channels();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            list[it.key().toStdString()] = boost::json::object{{"subscription_count", it.value()}};
        return {200, serialized({{"channels", std::move(list)}}), {}};
    }
    if (segments.size() == 4 && segments[1] == "channels" && segments[3] == "events") {
        if (request.method != "POST") {
            HttpResponse response = HttpResponse::error(405, QStringLiteral("use POST to publish an event"));
            response.headers.append(qMakePair(QByteArray("Allow"), QByteArray("POST")));
            return response;
        }
        const QByteArray rawChannel = QByteArray::fromPercentEncoding(segments[2]);
        const QString channel = QString::fromUtf8(rawChannel);
        if (!relayprotocol::isValidChannelName(channel) || channel.toUtf8() != rawChannel)
            return HttpResponse::error(400, QStringLiteral("invalid channel name; use 1 to 164 of A-Z a-z 0-9 _ - = @ , . ;"));
        QString why;
        if (!relayprotocol::parseObject(request.body, &why))
            return HttpResponse::error(400, QStringLiteral("the event body is ") + why + QStringLiteral("; it must be one JSON object"));
        const int delivered = publish(channel, request.body);
        return {200, serialized({{"subscribers", delivered}}), {}};
    }
    return HttpResponse::error(404, QStringLiteral("not found; use POST /channels/<channel>/events or GET /channels"));
}
