#include "link/relayclient.h"

#include <QWebSocket>

#include <algorithm>
#include <utility>

namespace {

// The socket's error signal was renamed in Qt 6.5.
auto socketErrorSignal()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return &QWebSocket::errorOccurred;
#else
    return qOverload<QAbstractSocket::SocketError>(&QWebSocket::error);
#endif
}

} // namespace

RelayClient::RelayClient(const QUrl &url, Scheduler &scheduler, Options options, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_scheduler(scheduler)
    , m_options(options)
    , m_backoffDelay(options.initialBackoff)
{
    // A pong deadline as long as the ping interval would be pushed back by every ping.
    m_options.pongTimeout = std::min(m_options.pongTimeout, m_options.pingInterval);
    startAttempt();
}

RelayClient::~RelayClient()
{
    m_closed = true;
    if (m_socket)
        dropSocket();
}

void RelayClient::addStateListener(StateListener listener)
{
    if (m_closed)
        return;
    m_listeners.push_back({listener, m_state});
    listener(m_state);
}

RelayClient::SendResult RelayClient::sendText(const QString &text)
{
    if (!m_socket || (m_state != State::Connected && m_state != State::Reconnected))
        return SendResult::NotConnected;
    if (m_socket->sendTextMessage(text) < 0) {
        m_lastSendError = m_socket->errorString();
        return SendResult::Failed;
    }
    return SendResult::Sent;
}

void RelayClient::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_retryTimer.cancel();
    m_connectDeadline.cancel();
    m_pingTimer.cancel();
    m_pongDeadline.cancel();
    setState(State::Disconnecting);
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            // Let the closing handshake finish before the socket goes.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close();
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    setState(State::Disconnected);
    m_listeners.clear();
}

void RelayClient::startAttempt()
{
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    socket->setMaxAllowedIncomingFrameSize(m_options.maxIncomingMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(m_options.maxIncomingMessageBytes);
    connect(socket, &QWebSocket::connected, this, &RelayClient::onConnected);
    connect(socket, &QWebSocket::disconnected, this, &RelayClient::onLost);
    connect(socket, socketErrorSignal(), this, &RelayClient::onLost);
    connect(socket, &QWebSocket::textMessageReceived, this, &RelayClient::textReceived);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &RelayClient::binaryReceived);
    connect(socket, &QWebSocket::pong, this, [this] {
        m_pongDeadline.cancel();
        emit pongReceived();
    });
    m_connectDeadline = PendingTimer(m_scheduler, m_options.connectTimeout, [this] { onLost(); });
    socket->open(m_url);
}

void RelayClient::reconnect()
{
    if (m_closed || m_socket)
        return;
    setState(State::Reconnecting);
    if (!m_closed)
        startAttempt();
}

void RelayClient::onConnected()
{
    m_connectDeadline.cancel();
    m_backoffStep = 1;
    m_backoffDelay = m_options.initialBackoff;
    armPing();
    setState(m_state == State::Reconnecting ? State::Reconnected : State::Connected);
}

void RelayClient::onLost()
{
    // Only the first sign of a loss counts: the socket is detached below, so a second signal
    // from it (an error followed by a disconnect) never starts a second reconnection.
    if (m_closed || !m_socket)
        return;
    const bool wasRetrying = m_state == State::Reconnecting;
    if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        emit oversizedMessageDropped(m_socket->closeReason());
    dropSocket();
    setState(State::Disconnected);
    if (m_closed)
        return;
    if (!wasRetrying) {
        // The first retry after a loss goes at once, on the next turn of the event loop so that
        // the failing socket's own signal handling has finished.
        QMetaObject::invokeMethod(this, &RelayClient::reconnect, Qt::QueuedConnection);
    } else {
        m_retryTimer = PendingTimer(m_scheduler, takeBackoff(), [this] { reconnect(); });
    }
}

void RelayClient::armPing()
{
    m_pingTimer = PendingTimer(m_scheduler, m_options.pingInterval, [this] {
        if (!m_socket)
            return;
        m_socket->ping();
        if (!m_pongDeadline.isPending())
            m_pongDeadline = PendingTimer(m_scheduler, m_options.pongTimeout, [this] { onLost(); });
        armPing();
    });
}

void RelayClient::dropSocket()
{
    m_connectDeadline.cancel();
    m_pingTimer.cancel();
    m_pongDeadline.cancel();
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void RelayClient::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
    // A listener may change the state again (by closing the client); the later state is then
    // delivered by that nested call and this older one is not handed to the rest.
    for (std::size_t i = 0; i < m_listeners.size() && m_state == state; ++i) {
        if (m_listeners[i].last == state)
            continue;
        m_listeners[i].last = state;
        const StateListener deliver = m_listeners[i].deliver;
        deliver(state);
    }
}

std::chrono::milliseconds RelayClient::takeBackoff()
{
    const std::chrono::milliseconds delay = m_backoffDelay;
    if (m_backoffStep < m_options.backoffSteps)
        m_backoffDelay *= 2;
    ++m_backoffStep;
    return delay;
}
