#include "link/relayclient.h"

#include "base/jsonparse.h"

#include <boost/json/value.hpp>

#include <QAbstractSocket>
#include <QDebug>
#include <QRandomGenerator>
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

// The Pusher protocol's close and error codes: 4000-4099 the same connection will not succeed,
// 4100-4199 come back later, 4200-4299 come back at once.
bool refusesThisWay(int code)
{
    return code >= 4000 && code <= 4099;
}

bool asksToBackOff(int code)
{
    return code >= 4100 && code <= 4199;
}

// A relay's text in the log: one line, bounded.
QString logText(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.size() > 200 ? text.left(200) + QStringLiteral("...") : text;
}

QString secondsText(std::chrono::milliseconds wait)
{
    return wait.count() == 0 ? QStringLiteral("at once") : QStringLiteral("in %1 s").arg(double(wait.count()) / 1000.0, 0, 'f', 1);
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
    m_provenTimer.cancel();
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
    m_relayErrorCode = 0;
    connect(socket, &QWebSocket::connected, this, &RelayClient::onConnected);
    connect(socket, &QWebSocket::disconnected, this, [this] { onLost(); });
    connect(socket, socketErrorSignal(), this, [this] { onLost(); });
    connect(socket, &QWebSocket::textMessageReceived, this, &RelayClient::onText);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &RelayClient::binaryReceived);
    connect(socket, &QWebSocket::pong, this, [this] {
        m_pongDeadline.cancel();
        emit pongReceived();
    });
    m_connectDeadline = PendingTimer(m_scheduler, m_options.connectTimeout,
                                     [this] { onLost(QStringLiteral("no answer to the connection attempt in time")); });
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
    // Events are small and must reach the relay at once, not wait for the peer's delayed ack.
    if (auto *tcp = m_socket->findChild<QAbstractSocket *>())
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_provenTimer = PendingTimer(m_scheduler, m_options.provenAfter, [this] {
        m_backoffStep = 1;
        m_backoffDelay = m_options.initialBackoff;
        m_retryAtOnce = true;
    });
    armPing();
    logStateLine(QStringLiteral("relay: connected to %1").arg(m_url.toDisplayString()));
    setState(m_state == State::Reconnecting ? State::Reconnected : State::Connected);
}

void RelayClient::onLost(const QString &note)
{
    // Only the first sign of a loss counts: the socket is detached below, so a second signal
    // from it (an error followed by a disconnect) never starts a second reconnection.
    if (m_closed || !m_socket)
        return;
    const bool wasOpen = m_state == State::Connected || m_state == State::Reconnected;
    int code = m_socket->closeCode();
    QString why = note;
    if (why.isEmpty() && wasOpen) {
        why = QStringLiteral("closed with code %1").arg(code);
        if (!m_socket->closeReason().isEmpty())
            why += QStringLiteral(" \"%1\"").arg(logText(m_socket->closeReason()));
    } else if (why.isEmpty()) {
        why = logText(m_socket->errorString());
    }
    // A relay may name its reason in a "pusher:error" and then just drop the connection.
    if (!refusesThisWay(code) && !asksToBackOff(code) && m_relayErrorCode != 0)
        code = m_relayErrorCode;
    if (!wasOpen)
        code = 0; // no handshake, no close code
    if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        emit oversizedMessageDropped(m_socket->closeReason());
    dropSocket();
    const std::chrono::milliseconds wait = nextWait(code);
    logStateLine(QStringLiteral("relay: %1 %2; next attempt %3")
                     .arg(wasOpen ? QStringLiteral("connection lost,") : QStringLiteral("connection attempt failed:"), why,
                          secondsText(wait))
                 + (refusesThisWay(code) ? QStringLiteral(" (the relay refuses this connection: check the relay "
                                                          "address and the application key)")
                                         : QString()));
    setState(State::Disconnected);
    if (m_closed)
        return;
    if (wait.count() == 0) {
        // On the next turn of the event loop, so that the failing socket's own signal handling
        // has finished.
        QMetaObject::invokeMethod(this, &RelayClient::reconnect, Qt::QueuedConnection);
    } else {
        m_retryTimer = PendingTimer(m_scheduler, wait, [this] { reconnect(); });
    }
}

std::chrono::milliseconds RelayClient::nextWait(int closeCode)
{
    if (refusesThisWay(closeCode)) {
        // The same attempt will not succeed, and the display has no other way to come: it
        // comes back only at the slowest pace, in case the relay's mind changes.
        m_retryAtOnce = false;
        while (m_backoffStep < m_options.backoffSteps)
            takeBackoff();
        return jittered(takeBackoff());
    }
    if (m_retryAtOnce && !asksToBackOff(closeCode)) {
        m_retryAtOnce = false;
        return std::chrono::milliseconds(0);
    }
    m_retryAtOnce = false;
    return jittered(takeBackoff());
}

std::chrono::milliseconds RelayClient::jittered(std::chrono::milliseconds wait)
{
    const double draw = m_options.random ? m_options.random() : QRandomGenerator::global()->generateDouble();
    const double share = std::clamp(draw, 0.0, 1.0) * std::max(m_options.jitter, 0.0);
    return wait + std::chrono::milliseconds(qint64(double(wait.count()) * share));
}

void RelayClient::onText(const QString &text)
{
    // The relay's own errors say whether and when to come back; they are read here, before the
    // channel sees the frame. An error is a code and a line of text: a frame of more than 4 K
    // characters is a channel event (a cart), and scanning it would cost a 2,000-line cart
    // about a millisecond, and a flood of 40-line carts a fiftieth of the UI thread. (A UTF-16
    // needle: a Latin-1 one scans twice as slowly.)
    constexpr qsizetype kLongestError = 4 * 1024;
    if (text.size() <= kLongestError && text.contains(QStringView(u"pusher:error"))) {
        namespace json = boost::json;
        const QByteArray utf8 = text.toUtf8();
        std::error_code error;
        const json::value frame = parseJson(std::string_view(utf8.constData(), std::size_t(utf8.size())), error);
        const json::object *object = error ? nullptr : frame.if_object();
        const json::value *event = object ? object->if_contains("event") : nullptr;
        if (event && event->is_string() && event->get_string() == "pusher:error") {
            json::value data = object->contains("data") ? object->at("data") : json::value();
            if (data.is_string()) // the data of a channel event is a JSON text
                data = parseJson(data.get_string(), error);
            const json::object *fields = error ? nullptr : data.if_object();
            const json::value *code = fields ? fields->if_contains("code") : nullptr;
            const json::value *message = fields ? fields->if_contains("message") : nullptr;
            const std::int64_t number = code && code->is_int64() ? code->get_int64() : 0;
            if (number >= 4000 && number <= 4299)
                m_relayErrorCode = int(number);
            logStateLine(QStringLiteral("relay: error %1: %2")
                             .arg(number != 0 ? QString::number(number) : QStringLiteral("without a code"))
                             .arg(message && message->is_string()
                                      ? logText(QString::fromUtf8(message->get_string().data(),
                                                                  qsizetype(message->get_string().size())))
                                      : QStringLiteral("(no message)")));
        }
    }
    emit textReceived(text);
}

void RelayClient::logStateLine(const QString &line)
{
    const qint64 now = m_scheduler.steadyMs();
    if (m_logLinesInWindow == 0 || now - m_logWindowStart >= 60'000) {
        m_logWindowStart = now;
        m_logLinesInWindow = 0;
    }
    if (m_logLinesInWindow >= m_options.logLinesPerMinute) {
        ++m_logLinesSkipped;
        return;
    }
    ++m_logLinesInWindow;
    QString out = line;
    if (m_logLinesSkipped > 0)
        out += QStringLiteral(" (%1 lines skipped before)").arg(std::exchange(m_logLinesSkipped, 0));
    qInfo().noquote() << out;
}

void RelayClient::armPing()
{
    m_pingTimer = PendingTimer(m_scheduler, m_options.pingInterval, [this] {
        if (!m_socket)
            return;
        m_socket->ping();
        if (!m_pongDeadline.isPending())
            m_pongDeadline = PendingTimer(m_scheduler, m_options.pongTimeout,
                                          [this] { onLost(QStringLiteral("the relay stopped answering pings")); });
        armPing();
    });
}

void RelayClient::dropSocket()
{
    m_connectDeadline.cancel();
    m_provenTimer.cancel();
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
