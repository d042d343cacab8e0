#pragma once
// What the link tests share: a display state over recording fakes and manual time, a capture of
// the debug log, an HTTP publisher for the relay and peers that accept a socket and then stay
// silent.

#include "state/displaystate.h"
#include "base/settingsstore.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

// A display state that is attached (initialised) with fakes for every side effect.
class DisplayFixture
{
public:
    DisplayFixture()
        : settings(dir.path())
        , dialogs(log)
        , images(log)
    {
        settings.load();
    }

    // Created on demand so that a test can put settings in place first.
    DisplayState &state()
    {
        if (!m_state) {
            m_state = std::make_unique<DisplayState>(
                DisplayState::Services{&settings, &dialogs, &images, nullptr, &clock});
            m_state->initState();
        }
        return *m_state;
    }

    QTemporaryDir dir;
    SettingsStore settings;
    CallLog log;
    RecordingDialogHost dialogs;
    RecordingImageLoader images;
    ManualScheduler clock;

private:
    std::unique_ptr<DisplayState> m_state;
};

// Collects the lines written with qInfo while it lives.
class InfoLog
{
public:
    InfoLog()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler(&InfoLog::handle);
    }
    ~InfoLog()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    InfoLog(const InfoLog &) = delete;
    InfoLog &operator=(const InfoLog &) = delete;

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtInfoMsg && s_lines)
            s_lines->append(message);
    }
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// POSTs one event to a channel of the relay's HTTP side and waits for the answer.
inline int publishOverHttp(const QUrl &relayHttp, const QString &channel, const QByteArray &event)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(relayHttp.toString() + QStringLiteral("/channels/") + channel + QStringLiteral("/events")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, event);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// A loopback port that nothing listens on.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// A peer that accepts TCP connections and then says nothing; with `handshake` it first completes
// the WebSocket opening handshake by hand, so the client counts as connected, and then ignores
// every frame, pings included. `afterHandshake` is written, raw, right after the handshake.
class SilentPeer : public QObject
{
public:
    explicit SilentPeer(bool handshake, QByteArray afterHandshake = {})
        : m_handshake(handshake), m_afterHandshake(std::move(afterHandshake))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
                if (m_handshake)
                    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answerHandshake(socket); });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/app/key").arg(m_server.serverPort())); }

    int connections = 0;

private:
    void answerHandshake(QTcpSocket *socket)
    {
        if (socket->property("upgraded").toBool()) {
            socket->readAll(); // frames, pings included, go unanswered
            return;
        }
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        static const QRegularExpression keyLine(QStringLiteral("Sec-WebSocket-Key:\\s*(\\S+)"),
                                                QRegularExpression::CaseInsensitiveOption);
        const QByteArray key = keyLine.match(QString::fromLatin1(request)).captured(1).toLatin1();
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
        socket->write(m_afterHandshake);
        socket->setProperty("upgraded", true);
    }

    bool m_handshake;
    QByteArray m_afterHandshake;
    QTcpServer m_server;
};
