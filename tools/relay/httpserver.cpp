/*
 * Serves one request per TCP connection and answers with JSON. The server accepts sockets up to a
 * limit and gives each to a connection object, which feeds arriving bytes to an HttpRequestReader,
 * calls the handler once the request is complete, writes the answer and closes. A refused request
 * may first have the rest of its body read and discarded. Connection objects delete themselves
 * when their socket disconnects, and that frees their place in the server's count.
 */
#include "relay/httpserver.h"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace relayhttp {

namespace {

// A failed request may still be sending its body; reading it before closing keeps the
// client from getting a reset instead of the answer. Beyond this much it is dropped.
constexpr qint64 MaxDrainBytes = 64 * 1024 * 1024;
// Also limits how long a client turned away with 503 may keep its socket open.
constexpr int DrainTimeoutMs = 5000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

// Content-Length is the body's size in bytes, and Connection: close tells the client not to send a
// second request, which would not be read.
QByteArray serialize(const HttpResponse &response)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(response.body.size())
        + "\r\nConnection: close\r\nCache-Control: no-store\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    return out;
}

// One client connection: reads one request, answers it, and closes.
class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket, const HttpServer::Options &options, const HttpServer::Handler &handler,
                   QObject *parent)
        : QObject(parent), m_socket(socket), m_reader(options.limits), m_handler(handler)
    {
        // Makes the socket go away together with this object, whether through a disconnect or
        // because the server is destroyed.
        m_socket->setParent(this);
        // Bounds what Qt buffers ahead of the reader, which checks its own limits per chunk.
        m_socket->setReadBufferSize(64 * 1024);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_deadline.setSingleShot(true);
        // One timer serves two phases. Before an answer it limits the time for the whole request
        // and leads to a 408; afterwards it cuts off a client that is slow to finish or to take
        // the answer.
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            if (m_answered)
                m_socket->abort();
            else
                answerAndDrain(HttpResponse::error(408, QStringLiteral("the request was not received in time")));
        });
        m_deadline.start(options.requestTimeout);
        // Bytes may have arrived before readyRead was connected, and no new signal would announce
        // them.
        read();
    }

private:
    void read()
    {
        const QByteArray data = m_socket->readAll();
        // Once answered, input is only counted and thrown away; it must not reach the reader or
        // the handler again.
        if (m_answered) {
            m_drainLeft -= data.size();
            if (m_drainLeft <= 0)
                m_socket->disconnectFromHost();
            return;
        }
        switch (m_reader.feed(data)) {
        case HttpRequestReader::State::ReadingHead:
            break;
        case HttpRequestReader::State::ReadingBody:
            // The flag keeps the interim answer to one, since this state is seen again for each
            // chunk of the body.
            if (m_reader.expectsContinue() && !m_continued) {
                m_continued = true;
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            break;
        case HttpRequestReader::State::Complete:
            answer(m_handler(m_reader.request()));
            // Pending output is still sent before the socket closes, so the answer is not cut
            // short.
            m_socket->disconnectFromHost();
            break;
        case HttpRequestReader::State::Failed:
            answerAndDrain(HttpResponse::error(m_reader.errorStatus(), m_reader.errorMessage()));
            break;
        }
    }

    void answer(const HttpResponse &response)
    {
        m_answered = true;
        m_socket->write(serialize(response));
    }

    void answerAndDrain(const HttpResponse &response)
    {
        answer(response);
        // Only a body the client announced and has not sent yet is worth waiting for.
        const qint64 announced = m_reader.contentLength();
        const qint64 received = m_reader.bodyBytesReceived();
        // Of the reader's failures, only an oversized Content-Length leaves a positive length
        // behind. With 10,000,000 announced and 15,000 received, 9,985,000 bytes are left to
        // discard; other refusals and the 408 close at once.
        m_drainLeft = (announced > 0 && announced <= MaxDrainBytes && m_reader.state() == HttpRequestReader::State::Failed)
            ? announced - received
            : 0;
        // A client still waiting for 100 Continue is holding its body back, so there is nothing to
        // drain.
        if (m_drainLeft <= 0 || (m_reader.expectsContinue() && !m_continued)) {
            m_socket->disconnectFromHost();
            return;
        }
        // Restarted once, not per chunk, so a trickle of bytes cannot extend the drain.
        m_deadline.start(DrainTimeoutMs);
    }

    QTcpSocket *m_socket;
    HttpRequestReader m_reader;
    const HttpServer::Handler &m_handler;
    QTimer m_deadline;
    bool m_answered = false;
    bool m_continued = false;
    qint64 m_drainLeft = 0;
};

} // namespace

HttpResponse HttpResponse::error(int status, const QString &message)
{
    // Serializing through the JSON library escapes quotes and control characters in the message.
    // The "error" key is the one pos-send looks for in a refusal.
    const boost::json::object body{{"error", message.toStdString()}};
    return {status, QByteArray::fromStdString(boost::json::serialize(body)), {}};
}

HttpServer::HttpServer(Options options, Handler handler, QObject *parent)
    : QObject(parent), m_options(options), m_handler(std::move(handler)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    // With port 0 the system picks a free port, which serverPort() then reports.
    return m_server->listen(address, port);
}

void HttpServer::close()
{
    // Stops new connections only; those already accepted run to their end.
    m_server->close();
}

quint16 HttpServer::serverPort() const
{
    return m_server->serverPort();
}

QString HttpServer::errorString() const
{
    return m_server->errorString();
}

void HttpServer::accept()
{
    // One signal can stand for several waiting sockets, so the queue is emptied each time.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_connections >= m_options.maxConnections) {
            // Each served connection may hold a whole body; a flood of them must not add up.
            HttpResponse busy = HttpResponse::error(503, QStringLiteral("too many requests at once; try again"));
            busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
            socket->setParent(this);
            socket->setReadBufferSize(4096);
            socket->write(serialize(busy));
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            // The socket is the timer's context, so the abort is dropped if the socket is deleted
            // first.
            QTimer::singleShot(DrainTimeoutMs, socket, [socket] { socket->abort(); });
            continue;
        }
        ++m_connections;
        auto *connection = new HttpConnection(socket, m_options, m_handler, this);
        // The place is freed on destruction, not on answering, so a connection that is still
        // draining counts towards maxConnections. Deletion goes through deleteLater, so this hook
        // is in place even if the constructor has already answered.
        connect(connection, &QObject::destroyed, this, [this] { --m_connections; });
    }
}

} // namespace relayhttp
