#pragma once
// A small HTTP/1.1 server for JSON APIs: one bounded request per connection, answered by a
// handler and closed.

#include "relay/httprequestreader.h"

#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <functional>

class QTcpServer;

namespace relayhttp {

struct HttpResponse
{
    int status = 200;
    QByteArray body; // JSON
    QList<QPair<QByteArray, QByteArray>> headers;

    // {"error":message} with `status`.
    static HttpResponse error(int status, const QString &message);
};

class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    struct Options
    {
        HttpRequestReader::Limits limits;
        // Time a client has to send its whole request.
        std::chrono::milliseconds requestTimeout{10000};
        // Connections served at once; further ones get 503 and are closed.
        int maxConnections = 16;
    };

    HttpServer(Options options, Handler handler, QObject *parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    void close();
    quint16 serverPort() const;
    QString errorString() const;

private:
    void accept();

    Options m_options;
    Handler m_handler;
    QTcpServer *m_server;
    int m_connections = 0;
};

} // namespace relayhttp
