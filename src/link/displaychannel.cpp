#include "link/displaychannel.h"

#include <boost/json/serialize.hpp>

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace json = boost::json;

namespace {

// The debug log takes one line per dropped frame.
void logLine(QString line)
{
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    qInfo().noquote() << line;
}

} // namespace

DisplayChannel::DisplayChannel(std::string channelName, EventSink events, StatusSink status, const QUrl &relayUrl,
                               Scheduler &scheduler, RelayClient::Options options, QObject *parent)
    : QObject(parent)
    , m_channelName(std::move(channelName))
    , m_events(std::move(events))
    , m_status(std::move(status))
    , m_scheduler(scheduler)
    , m_socket(new RelayClient(relayUrl, scheduler, options, this))
{
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(0);
    connect(&m_drainTimer, &QTimer::timeout, this, &DisplayChannel::drain);
    m_socket->addStateListener([this](RelayClient::State s) { onState(s); });
    connect(m_socket, &RelayClient::textReceived, this, &DisplayChannel::onText);
    connect(m_socket, &RelayClient::binaryReceived, this, &DisplayChannel::onBinary);
    connect(m_socket, &RelayClient::oversizedMessageDropped, this, [](const QString &reason) {
        logLine(QStringLiteral("message over the size limit dropped unread: ") + reason);
    });
}

DisplayChannel::~DisplayChannel() = default;

void DisplayChannel::_emitSocketChannel(const std::string &channel)
{
    m_socket->sendText(QString::fromStdString(subscriptionMessage(channel)));
}

void DisplayChannel::sendMessage(const ClientMessageEvent &event)
{
    try {
        const QString text = QString::fromStdString(json::serialize(event.toJson()));
        if (m_socket->sendText(text) == RelayClient::SendResult::Failed)
            throw std::runtime_error(m_socket->lastSendError().toStdString());
    } catch (const std::exception &e) {
        logLine(QStringLiteral("sendMessage failed: ") + QString::fromUtf8(e.what()));
    }
}

void DisplayChannel::close()
{
    m_socket->close();
}

void DisplayChannel::onState(RelayClient::State state)
{
    switch (state) {
    case RelayClient::State::Connected:
    case RelayClient::State::Reconnected:
        _emitSocketChannel(m_channelName);
        if (m_status)
            m_status("connected");
        break;
    case RelayClient::State::Connecting:
    case RelayClient::State::Reconnecting:
    case RelayClient::State::Disconnected:
    case RelayClient::State::Disconnecting:
        if (m_status)
            m_status("reconnecting");
        break;
    }
}

void DisplayChannel::onText(const QString &text)
{
    if (!m_waiting.empty() || shareSpent()) {
        if (m_waitingChars + text.size() <= kMaxWaitingChars) {
            m_waiting.push_back(text);
            m_waitingChars += text.size();
            postDrain();
            return;
        }
        // Falling that far behind, the frames are handled as they come, the waiting ones first.
        drainAll();
    }
    startShare();
    take(text);
}

bool DisplayChannel::shareSpent() const
{
    return m_shareStartedMs >= 0 && m_scheduler.steadyMs() - m_shareStartedMs >= kShareMs;
}

void DisplayChannel::startShare()
{
    if (m_shareStartedMs >= 0)
        return;
    m_shareStartedMs = m_scheduler.steadyMs();
    if (m_shareEndPosted)
        return;
    // The share ends with this turn: the next one starts a new share.
    m_shareEndPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_shareEndPosted = false;
        m_shareStartedMs = -1;
    }, Qt::QueuedConnection);
}

void DisplayChannel::postDrain()
{
    // A timer, not a posted call: the event loop runs timers only once nothing else is ready, so
    // the screen's own timers (the next frame) come first, and a stream of posted calls could
    // keep them waiting for seconds.
    if (!m_drainTimer.isActive())
        m_drainTimer.start();
}

void DisplayChannel::drain()
{
    // Frames read from the socket earlier in this turn may have spent its share already (the
    // event loop may run a turn's due timers after its socket reads): a second share here would
    // hold the screen's next frame back for twice as long.
    startShare();
    const QPointer<DisplayChannel> alive(this);
    while (alive && !m_waiting.empty() && !shareSpent())
        takeFirstWaiting();
    if (alive && !m_waiting.empty())
        postDrain();
}

void DisplayChannel::drainAll()
{
    const QPointer<DisplayChannel> alive(this);
    while (alive && !m_waiting.empty())
        takeFirstWaiting();
}

void DisplayChannel::takeFirstWaiting()
{
    const QString text = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_waitingChars -= text.size();
    take(text);
}

void DisplayChannel::take(const QString &text)
{
    if (m_handlingFrame) {
        // An event loop run inside a sink: the frame still being handled keeps its memory.
        FrameDecoder own;
        handleFrame(own, text);
        return;
    }
    m_handlingFrame = true;
    const QPointer<DisplayChannel> alive(this);
    handleFrame(m_frames, text);
    if (alive) {
        m_frames.release();
        m_handlingFrame = false;
    }
}

void DisplayChannel::handleFrame(FrameDecoder &frames, const QString &text)
{
    try {
        json::object &object = frames.decode(text);
        if (const json::value *event = object.if_contains("event")) {
            // Protocol traffic: only the relay's ping asks for an answer.
            if (event->is_string() && event->get_string() == "pusher:ping")
                sendMessage(ClientMessageEvent::pong());
            return;
        }
        if (m_events)
            m_events(std::move(object));
    } catch (const std::exception &e) {
        logLine(QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(QStringLiteral("frame dropped: unknown error"));
    }
}

void DisplayChannel::giveBackKeptMemory()
{
    if (!m_handlingFrame)
        m_frames.giveBackKeptMemory();
}

void DisplayChannel::onBinary(const QByteArray &bytes)
{
    logLine(QStringLiteral("binary frame of %1 bytes dropped: events come as text").arg(bytes.size()));
}
