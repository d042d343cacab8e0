#pragma once
// The reference relay: WebSocket clients subscribe to channels in the channel framing, and
// publishers post event objects over a loopback HTTP API that go to a channel's subscribers
// as they are. Runs as the `relay` tool and in-process in tests.

#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebSocketProtocol>

#include <chrono>
#include <memory>

class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace relayhttp {
class HttpServer;
struct HttpRequest;
struct HttpResponse;
} // namespace relayhttp

struct RelayOptions
{
    QString appKey = QStringLiteral("localdevrelaykey0001");
    // A client gets a ping this often and must have answered it by the next one.
    std::chrono::milliseconds pingInterval{30000};
    qint64 maxClientMessageBytes = 1024 * 1024;
    qsizetype maxEventBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds httpRequestTimeout{10000};
    int maxChannelsPerClient = 100;
    // A subscriber whose unsent frames would pass this is dropped: a consumer that stops
    // reading must not make the relay hold every event for it.
    qint64 maxQueuedBytesPerClient = 16 * 1024 * 1024;
    // Publish connections open at once; more are answered 503 at once.
    int maxHttpConnections = 16;
    // Host names clients may use besides the listening addresses (and "localhost" on loopback),
    // e.g. the name a reverse proxy forwards.
    QStringList allowedHosts;
    // Web origins allowed to connect or publish; a request from any other origin is refused.
    QStringList allowedOrigins;
    // Also log every ping round and pong (connections, subscriptions and publishes always are).
    bool logKeepAlive = false;
    // Not 0: every connection is closed with this code right after it is established (with a
    // "pusher:error" first for codes from 4000), as a relay over its quota or restarting does.
    int closeAtOnceCode = 0;
};

class RelayServer : public QObject
{
    Q_OBJECT
public:
    explicit RelayServer(RelayOptions options = {}, QObject *parent = nullptr);
    ~RelayServer() override;

    // WebSocket clients on `address`:`webSocketPort`, publishers on 127.0.0.1:`httpPort`;
    // port 0 picks a free one. False (and errorString()) when either cannot listen.
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 webSocketPort = 0,
                quint16 httpPort = 0);
    // Stops listening and drops every client.
    void close();
    QString errorString() const { return m_error; }

    const RelayOptions &options() const { return m_options; }
    quint16 webSocketPort() const;
    quint16 httpPort() const;
    // "ws://host:port", the form of the display's relay base address.
    QUrl baseUrl() const;
    // baseUrl() + "/app/" + key: where clients connect.
    QUrl appUrl() const;
    // "http://127.0.0.1:port".
    QUrl httpUrl() const;

    int clientCount() const { return int(m_clients.size()); }
    int subscriberCount(const QString &channel) const;
    // Channels with at least one subscriber, and how many.
    QMap<QString, int> channels() const;

    // Sends `text` to every subscriber of `channel` as one text frame, unchecked (tests use
    // this to send what a publisher over HTTP could not). Returns how many got it.
    int publish(const QString &channel, const QByteArray &text);
    // The same as one binary frame.
    int publishBinary(const QString &channel, const QByteArray &bytes);
    // The answer to one complete publishing request, as the HTTP side gives it.
    relayhttp::HttpResponse handleHttp(const relayhttp::HttpRequest &request);
    // Events in one application/x-ndjson request, at most.
    static constexpr int kMaxBatchEvents = 1000;
    // Sends a protocol ping to every client now, outside the regular rounds.
    void pingClients();
    // Closes every client connection, as a relay that goes away would.
    void disconnectClients(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeGoingAway,
                           const QString &reason = QStringLiteral("relay going away"));

signals:
    void clientConnected(const QString &socketId);
    void clientRefused(int closeCode, const QString &reason);
    void clientDisconnected(const QString &socketId);
    void subscribed(const QString &socketId, const QString &channel);
    void unsubscribed(const QString &socketId, const QString &channel);
    // Every text frame a client sends, before it is handled.
    void messageReceived(const QString &socketId, const QString &text);
    void pongReceived(const QString &socketId);
    void published(const QString &channel, int delivered);
    // One line for the log: connections, subscriptions, publishes; no event payloads.
    void logLine(const QString &line);

private:
    struct Client
    {
        QWebSocket *socket = nullptr;
        QString socketId;
        QString peer;
        QSet<QString> channels;
        bool awaitingPong = false;
        bool closing = false;
    };

    void acceptClients();
    void refuse(QWebSocket *socket, int code, const QString &reason);
    void handleText(Client &client, const QString &text);
    void subscribe(Client &client, const QString &channel);
    void unsubscribe(Client &client, const QString &channel);
    void dropSubscriptions(Client &client);
    void closeClient(Client &client, int code, const QString &reason);
    void forget(QWebSocket *socket);
    void pingRound();
    void send(Client &client, const QByteArray &message);
    // Queues one frame for `client` unless its unsent bytes would pass the limit, in which case
    // the client is dropped at once. True when the frame was queued.
    bool enqueue(Client &client, const QByteArray &bytes, bool binary);
    void dropSlowConsumer(Client &client, qint64 queued);
    int deliver(const QString &channel, const QByteArray &bytes, bool binary);
    // Publishes each line of an application/x-ndjson body as an event of its own, in order.
    relayhttp::HttpResponse publishLines(const QString &channel, const QByteArray &body);

    RelayOptions m_options;
    QWebSocketServer *m_webSockets;
    relayhttp::HttpServer *m_http;
    QTimer *m_pingTimer;
    QHostAddress m_listening;
    QString m_error;
    QString m_socketIdPrefix;
    quint64 m_nextSocketId = 1;
    QHash<QWebSocket *, std::shared_ptr<Client>> m_clients;
    QHash<QString, QSet<QWebSocket *>> m_channels;
};
