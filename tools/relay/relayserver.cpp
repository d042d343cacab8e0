/*
 * Passes events from HTTP senders to WebSocket subscribers, both served from one event loop.
 * Accepted sockets that pass the host, path and protocol checks are kept in m_clients; m_channels
 * maps a channel to its sockets and Client::channels holds the same relation from the other side,
 * so the two must change together. A POST runs through handleHttp, publish, deliver and enqueue,
 * which writes to a subscriber or drops one too far behind. A timer closes clients that leave a
 * ping unanswered, and forget() removes a client once its socket disconnects.
 */
#include "relay/relayserver.h"

#include "relay/httpserver.h"
#include "relay/peercheck.h"
#include "relay/releasememory.h"
#include "relay/relayprotocol.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <QRandomGenerator>
#include <QAbstractSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

using relayhttp::HttpRequest;
using relayhttp::HttpResponse;
using relayhttp::HttpServer;

namespace {

// Time a refused or dropped client gets to finish the closing handshake.
constexpr int CloseGraceMs = 2000;

// IPv6 addresses get brackets so the port stays readable: "[::1]:5000" rather than "::1:5000".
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

// The media type of a Content-Type value, without parameters, in lower case.
QByteArray mediaType(const QByteArray &contentType)
{
    const qsizetype semicolon = contentType.indexOf(';');
    // "Application/JSON; charset=utf-8" becomes "application/json", so handleHttp can compare with
    // plain equality.
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

} // namespace

// Only sets things up: no port is opened and the ping timer does not run until listen(). Both
// servers and the timer are children of this object, so the callbacks that capture `this` go away
// with it.
RelayServer::RelayServer(RelayOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_webSockets(new QWebSocketServer(QStringLiteral("cd-relay"), QWebSocketServer::NonSecureMode, this))
    , m_pingTimer(new QTimer(this))
{
    HttpServer::Options httpOptions;
    httpOptions.limits.maxBodyBytes = m_options.maxEventBytes;
    httpOptions.requestTimeout = m_options.httpRequestTimeout;
    httpOptions.maxConnections = m_options.maxHttpConnections;
    m_http = new HttpServer(httpOptions, [this](const HttpRequest &request) { return handleHttp(request); }, this);

    // Socket ids are "<relay>.<connection>": digits on both sides, unique within this relay.
    m_socketIdPrefix = QString::number(QRandomGenerator::global()->bounded(100000, 1000000000));

    connect(m_webSockets, &QWebSocketServer::newConnection, this, &RelayServer::acceptClients);
    // A browser page is refused in the handshake itself, before it can subscribe.
    connect(m_webSockets, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) {
                const QString origin = authenticator->origin();
                const bool allowed = relayprotocol::isAllowedOrigin(origin, m_options.allowedOrigins);
                // The answer must be set before this slot returns, because the server reads it
                // right after the signal and completes or refuses the handshake accordingly.
                authenticator->setAllowed(allowed);
                if (!allowed)
                    emit logLine(QStringLiteral("refused a client from origin %1").arg(origin));
            });
    m_pingTimer->setInterval(m_options.pingInterval);
    connect(m_pingTimer, &QTimer::timeout, this, &RelayServer::pingRound);
}

RelayServer::~RelayServer()
{
    // Closing here, while the maps still exist, lets forget() run for the aborted sockets. Left to
    // QObject's destructor, the child sockets would go only after m_clients and m_channels were
    // destroyed.
    close();
}

// Opens both ports or neither. On failure it returns false with the reason in m_error, and the
// ping timer stays stopped.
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
    // The publishing side binds to loopback whatever `address` is; only the WebSocket side can be
    // reached from other machines.
    if (!m_http->listen(QHostAddress::LocalHost, httpPort)) {
        m_error = QStringLiteral("cannot listen for HTTP on 127.0.0.1:%1: %2").arg(httpPort).arg(m_http->errorString());
        // Undoes the first listen, so a caller that gets false is not left with half a relay
        // taking clients.
        m_webSockets->close();
        return false;
    }
    // Set after the port is open but still in time: connections are handed over by the event loop,
    // so acceptClients cannot run before this function returns.
    m_listening = address;
    m_pingTimer->start();
    return true;
}

void RelayServer::close()
{
    m_pingTimer->stop();
    m_webSockets->close();
    m_http->close();
    // A copy, because abort() can emit disconnected at once, and forget() then takes the entry out
    // of m_clients in the middle of the loop.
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
    // value() returns an empty set for an unknown channel without adding an entry, so the answer
    // is 0 and the map stays as it was.
    return int(m_channels.value(channel).size());
}

// Channels are erased with their last subscriber, so the counts start at 1 and a channel nobody
// listens to is absent.
QMap<QString, int> RelayServer::channels() const
{
    QMap<QString, int> result;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
        result.insert(it.key(), int(it.value().size()));
    return result;
}

void RelayServer::acceptClients()
{
    // Takes whatever is waiting, so a later signal for a connection already handled finds an empty
    // queue and does nothing.
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        // Makes the relay the owner, so a socket's life no longer depends on the WebSocket server.
        socket->setParent(this);
        // Events are small and must go out at once, not wait for the peer's delayed ack. The
        // TCP socket under an accepted WebSocket stays inside the WebSocket server.
        for (QAbstractSocket *tcp : m_webSockets->findChildren<QAbstractSocket *>()) {
            // Peer address and port together identify one connection on a listening port, so just
            // this client's TCP socket is changed.
            if (tcp->peerPort() == socket->peerPort() && tcp->peerAddress() == socket->peerAddress())
                tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        }
        socket->setMaxAllowedIncomingFrameSize(quint64(m_options.maxClientMessageBytes));
        socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxClientMessageBytes));
        // A message goes out as one frame, as relays in service send them, not cut into Qt's
        // default 512 KiB pieces that the display would have to join again.
        socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());

        const QUrl url = socket->requestUrl();
        const QString path = url.path(QUrl::FullyEncoded);
        const QString protocol = QUrlQuery(url).queryItemValue(QStringLiteral("protocol"));
        // Checked before path and key, so a request under a foreign host name gets the same answer
        // whether or not its key exists.
        if (!relayprotocol::isAllowedHost(url.host(), m_listening, m_options.allowedHosts)) {
            refuse(socket, relayprotocol::Unauthorized, QStringLiteral("host not served here"));
            continue;
        }
        // Kept apart from the key check so that "/other" is answered with 4005 and "/app/wrong"
        // with 4001.
        if (!path.startsWith(QLatin1String("/app/"))) {
            refuse(socket, relayprotocol::PathNotFound, QStringLiteral("path not found"));
            continue;
        }
        // The path is compared in encoded form with the key as given, so the key must consist of
        // characters that need no encoding. A trailing slash does not match either.
        if (path != QLatin1String("/app/") + m_options.appKey) {
            refuse(socket, relayprotocol::ApplicationDoesNotExist, QStringLiteral("application does not exist"));
            continue;
        }
        // The version is optional: a client that names none is accepted, while one asking for "4"
        // or "8" is refused.
        if (!protocol.isEmpty() && protocol != QLatin1String("7") && protocol != QLatin1String("6")
            && protocol != QLatin1String("5")) {
            refuse(socket, relayprotocol::UnsupportedProtocolVersion, QStringLiteral("unsupported protocol version"));
            continue;
        }

        auto client = std::make_shared<Client>();
        client->socket = socket;
        client->socketId = m_socketIdPrefix + QLatin1Char('.') + QString::number(m_nextSocketId++);
        client->peer = peerOf(socket);
        // Registered before the first message goes out, because sending may abort the socket, and
        // forget() must then find the entry.
        m_clients.insert(socket, client);

        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            // Looked up by socket rather than captured, so a message arriving after forget() is
            // ignored. The local shared pointer keeps the Client alive even if handling the
            // message removes it from the map.
            if (const auto client = m_clients.value(socket))
                handleText(*client, text);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &) {
            if (const auto client = m_clients.value(socket))
                send(*client, relayprotocol::error(QStringLiteral("binary frames are not accepted"), std::nullopt));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });

        emit logLine(QStringLiteral("connected %1 from %2").arg(client->socketId, client->peer));
        // Sent before clientConnected is emitted, so anything a slot sends to this client follows
        // the greeting that carries its socket id.
        send(*client, relayprotocol::connectionEstablished(client->socketId));
        emit clientConnected(client->socketId);
        // Zero means the option is off.
        if (const int code = m_options.closeAtOnceCode) {
            const QString reason = QStringLiteral("closing every connection at once");
            // Codes from 4000 up are also announced in a pusher:error message; a code such as 1001
            // travels only in the close frame.
            if (code >= 4000)
                send(*client, relayprotocol::error(reason, code));
            closeClient(*client, code, reason);
        }
    }
}

// A refused socket never enters m_clients, so forget() does not handle it and its deletion is
// arranged here. The reason is sent twice, as a pusher:error message and in the close frame.
void RelayServer::refuse(QWebSocket *socket, int code, const QString &reason)
{
    emit logLine(QStringLiteral("refused %1 (%2): %3").arg(peerOf(socket)).arg(code).arg(reason));
    socket->sendTextMessage(QString::fromUtf8(relayprotocol::error(reason, code)));
    socket->close(QWebSocketProtocol::CloseCode(code), reason);
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // With the socket as context, the timer lapses if the socket is deleted sooner. Otherwise
    // abort() ends a handshake the peer never completes, which leads to disconnected and the
    // deletion above.
    QTimer::singleShot(CloseGraceMs, socket, [socket] { socket->abort(); });
    emit clientRefused(code, reason);
}

void RelayServer::send(Client &client, const QByteArray &message)
{
    enqueue(client, message, false);
}

// Returns true when the socket took the message, which does not mean the peer has read it. It may
// drop the client and, through forget(), remove it from m_clients, so callers hold a shared
// pointer and must not be iterating the live maps.
bool RelayServer::enqueue(Client &client, const QByteArray &bytes, bool binary)
{
    QWebSocket *socket = client.socket;
    if (client.closing || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const qint64 queued = socket->bytesToWrite();
    // With a limit of 1000 and 900 bytes queued, 100 more are taken and 101 drop the client. A
    // message above the limit drops even an idle client, so the limit has to stay above the
    // largest event.
    if (queued + bytes.size() > m_options.maxQueuedBytesPerClient) {
        dropSlowConsumer(client, queued);
        return false;
    }
    const qint64 sent = binary ? socket->sendBinaryMessage(bytes) : socket->sendTextMessage(QString::fromUtf8(bytes));
    // Written now, as far as the system's buffers take it: left to the event loop, the socket
    // writes only when the loop gets back to it, so a relay busy with publishes queues frames
    // that a peer reading as fast as they come would take, and drops it as if it had fallen
    // behind. What stays queued is then only what the peer has not read.
    socket->flush();
    return sent >= 0;
}

void RelayServer::dropSlowConsumer(Client &client, qint64 queued)
{
    emit logLine(QStringLiteral("dropping %1: it fell behind with %2 bytes unsent").arg(client.socketId).arg(queued));
    // Set before the abort, so a send made from a slot in between is turned away by enqueue.
    client.closing = true;
    dropSubscriptions(client);
    // A close frame would wait behind everything it did not read; aborting frees the queue now.
    client.socket->abort();
    // A zero timer runs from the event loop, so the call waits until a delivery in progress has
    // gone through its remaining subscribers.
    QTimer::singleShot(0, this, &releaseFreedMemory);
}

void RelayServer::handleText(Client &client, const QString &text)
{
    // Emitted before parsing, so listeners also see messages that turn out to be invalid.
    emit messageReceived(client.socketId, text);
    using Kind = relayprotocol::ClientMessage::Kind;
    const relayprotocol::ClientMessage message = relayprotocol::readClientMessage(text.toUtf8());
    switch (message.kind) {
    case Kind::Invalid:
        send(client, relayprotocol::error(message.error, std::nullopt));
        break;
    case Kind::Pong:
        // Only a pong clears the flag; a client that sends pings or subscriptions but no pong is
        // still closed in the next ping round.
        client.awaitingPong = false;
        if (m_options.logKeepAlive)
            emit logLine(QStringLiteral("pong from %1").arg(client.socketId));
        emit pongReceived(client.socketId);
        break;
    case Kind::Ping:
        send(client, relayprotocol::pong());
        break;
    case Kind::Subscribe:
        subscribe(client, message.channel);
        break;
    case Kind::Unsubscribe:
        unsubscribe(client, message.channel);
        break;
    case Kind::ClientEvent:
        send(client, relayprotocol::error(QStringLiteral("client events are not accepted"), std::nullopt));
        break;
    case Kind::Other:
        // Protocol traffic this relay has no use for.
        break;
    }
}

// Refusals are answered with an error and leave the connection open. Repeating a subscription adds
// nothing to the maps and is not held against the channel limit, but it is confirmed and signalled
// again.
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
        // Tested before inserting, so a client can hold exactly maxChannelsPerClient channels and
        // the next new one is refused.
        if (client.channels.size() >= m_options.maxChannelsPerClient) {
            send(client, relayprotocol::error(QStringLiteral("too many channels on one connection"), std::nullopt));
            return;
        }
        // Both sides of the relation are updated together: this set is what dropSubscriptions
        // walks later, and a channel missing from it would keep a stale socket in m_channels.
        client.channels.insert(channel);
        m_channels[channel].insert(client.socket);
        emit logLine(QStringLiteral("subscribed %1 to %2 (%3)")
                         .arg(client.socketId, channel, subscribersText(subscriberCount(channel))));
    }
    // Sent after registration, so once a client reads the confirmation, later events on the
    // channel are addressed to it.
    send(client, relayprotocol::subscriptionSucceeded(channel));
    emit subscribed(client.socketId, channel);
}

void RelayServer::unsubscribe(Client &client, const QString &channel)
{
    // Clients may name a channel they never joined; that ends here without an answer, a log line
    // or a signal, which is why the name needs no check.
    if (!client.channels.remove(channel))
        return;
    auto it = m_channels.find(channel);
    if (it != m_channels.end()) {
        it->remove(client.socket);
        // Without this, channel names chosen by clients would pile up and GET /channels would list
        // them with a count of 0.
        if (it->isEmpty())
            m_channels.erase(it);
    }
    emit logLine(QStringLiteral("unsubscribed %1 from %2").arg(client.socketId, channel));
    emit unsubscribed(client.socketId, channel);
}

// Can be called repeatedly: a client closed by the relay passes here once when closing and again
// in forget(), where its set is already empty. It emits no unsubscribed signals.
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

// Starts the closing handshake but leaves the client in m_clients; forget() removes it when the
// socket reports disconnected, after CloseGraceMs by force if the peer does not answer.
void RelayServer::closeClient(Client &client, int code, const QString &reason)
{
    // Keeps a second call from starting another timer or replacing the code already sent.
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
    // Taking the entry makes a repeated call harmless, and the local shared pointer keeps the
    // Client valid for the log line and signal below.
    const auto client = m_clients.take(socket);
    if (!client)
        return;
    dropSubscriptions(*client);
    emit logLine(QStringLiteral("disconnected %1 (close code %2)").arg(client->socketId).arg(int(socket->closeCode())));
    // Deferred, because this runs inside a signal of the socket itself; deleting it directly would
    // destroy an object still on the call stack.
    socket->deleteLater();
    emit clientDisconnected(client->socketId);
}

// One timer both sends pings and checks the previous ones. With a 30 s interval, a client pinged
// at 30 s that has sent no pong by 60 s is closed then with code 4201.
void RelayServer::pingRound()
{
    // values() gives a separate list of shared pointers, so a client that gets dropped while being
    // pinged neither upsets the loop nor disappears during its turn.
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

// Pings outside the regular round and leaves awaitingPong alone, so a missing answer to one of
// these does not by itself close the client.
void RelayServer::pingClients()
{
    const auto clients = m_clients.values();
    for (const auto &client : clients) {
        if (!client->closing)
            send(*client, relayprotocol::ping());
    }
}

// Returns before the sockets are gone; clients already closing keep their first code.
void RelayServer::disconnectClients(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    const auto clients = m_clients.values();
    for (const auto &client : clients)
        closeClient(*client, int(code), reason);
}

// Sends the text as it is, without checking it for JSON; the HTTP paths do that before they call
// here. Returns how many subscribers took it.
int RelayServer::publish(const QString &channel, const QByteArray &text)
{
    return deliver(channel, text, false);
}

int RelayServer::publishBinary(const QString &channel, const QByteArray &bytes)
{
    return deliver(channel, bytes, true);
}

int RelayServer::deliver(const QString &channel, const QByteArray &bytes, bool binary)
{
    // A copy of the set, because enqueue may drop a slow client and dropSubscriptions then changes
    // m_channels, even erasing this channel.
    const auto subscribers = m_channels.value(channel);
    int delivered = 0;
    for (QWebSocket *socket : subscribers) {
        const auto client = m_clients.value(socket);
        // Closing and dropped clients are not counted, so the number can be lower than the
        // subscriber count before the call.
        if (client && enqueue(*client, bytes, binary))
            ++delivered;
    }
    emit logLine(QStringLiteral("published %1 %2bytes to %3 (%4)")
                     .arg(bytes.size())
                     .arg(binary ? QStringLiteral("binary ") : QString())
                     .arg(channel, subscribersText(delivered)));
    emit published(channel, delivered);
    return delivered;
}

// The views in `events` point into `body`, which must stay unchanged until the last one is
// published. For "{}\r\n\n{}" the loop finds three lines, skips the empty second one and publishes
// two events.
HttpResponse RelayServer::publishLines(const QString &channel, const QByteArray &body)
{
    // Every line is checked before any is published: a batch goes whole or not at all.
    QList<QByteArrayView> events;
    const QByteArrayView text(body);
    qsizetype start = 0;
    int lineNumber = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        // The last line may lack a newline; `start` then moves one past the end, which stops the
        // loop.
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        // Blank lines are counted too, so the number in an error matches what the sender sees in
        // an editor.
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // Tested only for a line that holds something, so exactly kMaxBatchEvents events pass,
        // with or without blank lines after them.
        if (events.size() == kMaxBatchEvents)
            return HttpResponse::error(400, QStringLiteral("more than %1 events in one request").arg(kMaxBatchEvents));
        QString why;
        if (!relayprotocol::parseObject(line, &why))
            return HttpResponse::error(400, QStringLiteral("line %1 is %2; each line must be one JSON object").arg(lineNumber).arg(why));
        events.append(line);
    }
    if (events.isEmpty())
        return HttpResponse::error(400, QStringLiteral("no event: send one JSON object a line"));
    int delivered = 0;
    // Overwritten on each turn, not summed: three events to two steady subscribers answer with
    // subscribers 2 and events 3.
    for (const QByteArrayView event : events)
        delivered = publish(channel, event.toByteArray());
    return {200, serialized({{"subscribers", delivered}, {"events", events.size()}}), {}};
}

// Host and Origin are checked before routing, so a refused caller cannot tell which paths exist.
// After that the path selects the listing or a publish, and a known path with the wrong method
// gets 405 with an Allow header.
HttpResponse RelayServer::handleHttp(const HttpRequest &request)
{
    const QByteArray hostHeader = request.header("host");
    // HTTP/1.0 requests may come without a Host header. For other versions a missing one reaches
    // hostOfHeader as empty text, which yields nothing and ends in 421.
    if (!hostHeader.isEmpty() || request.version != "HTTP/1.0") {
        const auto host = relayprotocol::hostOfHeader(hostHeader);
        // The empty list is deliberate in effect: names from allowedHosts count for WebSocket
        // clients only, and this side answers to loopback names alone.
        if (!host || !relayprotocol::isAllowedHost(*host, QHostAddress::LocalHost, {}))
            return HttpResponse::error(421, QStringLiteral("this relay is reached as 127.0.0.1 or localhost"));
    }
    if (!relayprotocol::isAllowedOrigin(QString::fromLatin1(request.header("origin")), m_options.allowedOrigins))
        return HttpResponse::error(403, QStringLiteral("requests from web pages are not accepted"));
    // The split is exact, so "/channels/" has three segments and falls through to the 404 at the
    // end.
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
        // Decoded only after the split, so an encoded slash stays inside its segment and is
        // refused as part of the name instead of changing the route.
        const QByteArray rawChannel = QByteArray::fromPercentEncoding(segments[2]);
        const QString channel = QString::fromUtf8(rawChannel);
        // Converting back catches names whose bytes changed in decoding, such as a leading UTF-8
        // byte order mark, which fromUtf8 drops.
        if (!relayprotocol::isValidChannelName(channel) || channel.toUtf8() != rawChannel)
            return HttpResponse::error(400, QStringLiteral("invalid channel name; use 1 to 164 of A-Z a-z 0-9 _ - = @ , . ;"));
        const QByteArray type = mediaType(request.header("content-type"));
        if (type == "application/x-ndjson")
            return publishLines(channel, request.body);
        if (type != "application/json")
            return HttpResponse::error(415, QStringLiteral("send the event with Content-Type: application/json "
                                                           "(or several, one a line, as application/x-ndjson)"));
        QString why;
        // Parsed only to check it; the sender's original bytes are published, so spacing, key
        // order and number spelling reach the displays unchanged.
        if (!relayprotocol::parseObject(request.body, &why))
            return HttpResponse::error(400, QStringLiteral("the event body is ") + why + QStringLiteral("; it must be one JSON object"));
        // A channel without subscribers is no error: the sender gets 200 with a count of 0, and
        // the event is not kept for later.
        const int delivered = publish(channel, request.body);
        return {200, serialized({{"subscribers", delivered}}), {}};
    }
    return HttpResponse::error(404, QStringLiteral("not found; use POST /channels/<channel>/events or GET /channels"));
}
