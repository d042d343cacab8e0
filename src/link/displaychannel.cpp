#include "link/displaychannel.h"

#include "base/threadpolicy.h"

#include <boost/json/serialize.hpp>

#include <QDebug>
#include <QPointer>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace json = boost::json;

namespace {

// The debug log takes one line per dropped frame.
void logLine(QString line)
{
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    qInfo().noquote() << line;
}

// A sink does all its work as it reads the event, and leaves nothing to do after.
DisplayChannel::EventReader readerOf(DisplayChannel::EventSink sink)
{
    if (!sink)
        return {};
    return [sink = std::move(sink)](json::object &&event) {
        sink(std::move(event));
        return DisplayChannel::EventApply();
    };
}

} // namespace

// The thread that reads frames ahead, and the two queues it shares with the channel's thread.
class DisplayChannel::Reader
{
public:
    Reader(DisplayChannel *channel, Readers read)
        : m_channel(channel), m_read(std::move(read)), m_thread([this] { run(); })
    {
    }
    ~Reader()
    {
        {
            const std::lock_guard lock(mutex);
            m_stop = true;
        }
        changed.notify_all();
        m_thread.join();
    }

    std::mutex mutex;
    // Signalled when a frame comes or goes, and when the reader is asked to stop.
    std::condition_variable changed;
    std::deque<QString> frames;  // not read yet
    std::deque<Outcome> read;    // read, waiting for the channel's thread
    // Characters of the frames given to the reader and not applied yet.
    qsizetype heldChars = 0;
    bool applyPosted = false;
    bool giveBack = false;

private:
    void run()
    {
        // Where the reader and the screen share a core, the screen goes first: the reader
        // takes what the screen leaves.
        runAsBackgroundWork(kReaderNice);
        FrameDecoder decoder;
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return m_stop || !frames.empty() || giveBack; });
            if (m_stop)
                return;
            if (frames.empty()) {
                giveBack = false;
                lock.unlock();
                decoder.giveBackKeptMemory();
                lock.lock();
                continue;
            }
            QString text = std::move(frames.front());
            frames.pop_front();
            lock.unlock();
            Outcome outcome = readFrame(decoder, text, m_read);
            decoder.release();
            outcome.chars = text.size();
            text = QString();
            lock.lock();
            read.push_back(std::move(outcome));
            if (!applyPosted) {
                applyPosted = true;
                QMetaObject::invokeMethod(m_channel, [channel = m_channel] { channel->applyRead(); },
                                          Qt::QueuedConnection);
            }
            // A socket waiting for room may apply this one now.
            changed.notify_all();
        }
    }

    static constexpr int kReaderNice = 10;
    DisplayChannel *const m_channel;
    const Readers m_read;
    bool m_stop = false;
    std::thread m_thread; // last: it starts once the rest is in place
};

DisplayChannel::DisplayChannel(std::string channelName, EventSink events, StatusSink status, const QUrl &relayUrl,
                               Scheduler &scheduler, RelayClient::Options options, QObject *parent)
    : QObject(parent)
    , m_channelName(std::move(channelName))
    , m_read{readerOf(std::move(events)), {}}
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

// The reader stops before anything it may reach goes.
DisplayChannel::~DisplayChannel()
{
    m_reader.reset();
}

void DisplayChannel::readAhead(EventReader reader, TextReader textReader)
{
    // Frames already waiting here are handled here first.
    drainAll();
    m_reader.reset();
    if (!reader)
        return;
    // Frames handled here are read with it too, and what it returns is done at once.
    m_read = Readers{std::move(reader), std::move(textReader)};
    m_reader = std::make_unique<Reader>(this, m_read);
}

std::size_t DisplayChannel::waitingFrames() const
{
    if (!m_reader)
        return m_waiting.size();
    const std::lock_guard lock(m_reader->mutex);
    return m_reader->frames.size() + m_reader->read.size();
}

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
    if (m_reader) {
        // A frame that finds the channel idle is handled at once: reading ahead only pays when
        // frames come faster than they are handled, and a hand-over to the reader and back
        // costs the lone update a turn. Once a frame has had this turn, or the reader holds
        // frames, the next ones go to the reader, after those, in order.
        if (m_shareStartedMs >= 0 || readerHolds()) {
            giveToReader(text);
            return;
        }
        startShare();
        take(text);
        return;
    }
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

bool DisplayChannel::readerHolds() const
{
    const std::lock_guard lock(m_reader->mutex);
    return m_reader->heldChars > 0;
}

void DisplayChannel::giveToReader(const QString &text)
{
    const QPointer<DisplayChannel> alive(this);
    std::unique_lock lock(m_reader->mutex);
    // Falling that far behind, what is read is applied at once and the socket waits for the
    // reader: the memory of a backlog stays bounded, and no frame is ever dropped.
    while (m_reader->heldChars > 0 && m_reader->heldChars + text.size() > kMaxWaitingChars) {
        if (m_reader->read.empty()) {
            m_reader->changed.wait(lock);
            continue;
        }
        lock.unlock();
        while (alive && m_reader && applyFirstRead()) {
        }
        if (!alive || !m_reader)
            return;
        lock.lock();
    }
    m_reader->frames.push_back(text);
    m_reader->heldChars += text.size();
    lock.unlock();
    m_reader->changed.notify_all();
}

void DisplayChannel::applyRead()
{
    {
        const std::lock_guard lock(m_reader->mutex);
        m_reader->applyPosted = false;
    }
    startShare();
    const QPointer<DisplayChannel> alive(this);
    while (alive && m_reader && !shareSpent() && applyFirstRead()) {
    }
    if (!alive || !m_reader)
        return;
    // What is read and left over waits for the next turn; the reader posts for what it reads next.
    bool leftOver = false;
    {
        const std::lock_guard lock(m_reader->mutex);
        leftOver = !m_reader->read.empty();
    }
    if (leftOver)
        postDrain();
}

bool DisplayChannel::applyFirstRead()
{
    Outcome outcome;
    {
        const std::lock_guard lock(m_reader->mutex);
        if (m_reader->read.empty())
            return false;
        outcome = std::move(m_reader->read.front());
        m_reader->read.pop_front();
        m_reader->heldChars -= outcome.chars;
    }
    m_reader->changed.notify_all();
    applyOutcome(outcome);
    return true;
}

void DisplayChannel::applyOutcome(Outcome &outcome)
{
    if (outcome.ping) {
        sendMessage(ClientMessageEvent::pong());
        return;
    }
    if (outcome.logLine) {
        logLine(*outcome.logLine);
        return;
    }
    if (!outcome.apply)
        return;
    try {
        outcome.apply();
    } catch (const std::exception &e) {
        logLine(QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(QStringLiteral("frame dropped: unknown error"));
    }
}

void DisplayChannel::drain()
{
    if (m_reader) {
        applyRead();
        return;
    }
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

DisplayChannel::Outcome DisplayChannel::readFrame(FrameDecoder &frames, const QString &text, const Readers &read)
{
    Outcome outcome;
    try {
        const std::string_view bytes = frames.text(text);
        if (read.text) {
            if (std::optional<EventApply> apply = read.text(bytes)) {
                outcome.apply = std::move(*apply);
                return outcome;
            }
        }
        json::object &object = frames.parse();
        // Protocol traffic: only the relay's ping asks for an answer.
        if (const json::value *event = object.if_contains("event"))
            outcome.ping = event->is_string() && event->get_string() == "pusher:ping";
        else if (read.event)
            outcome.apply = read.event(std::move(object));
    } catch (const std::exception &e) {
        outcome.logLine = QString::fromUtf8(e.what());
    } catch (...) {
        outcome.logLine = QStringLiteral("frame dropped: unknown error");
    }
    return outcome;
}

void DisplayChannel::handleFrame(FrameDecoder &frames, const QString &text)
{
    Outcome outcome = readFrame(frames, text, m_read);
    applyOutcome(outcome);
}

void DisplayChannel::giveBackKeptMemory()
{
    if (m_reader) {
        {
            const std::lock_guard lock(m_reader->mutex);
            m_reader->giveBack = true;
        }
        m_reader->changed.notify_all();
    }
    if (!m_handlingFrame)
        m_frames.giveBackKeptMemory();
}

void DisplayChannel::onBinary(const QByteArray &bytes)
{
    logLine(QStringLiteral("binary frame of %1 bytes dropped: events come as text").arg(bytes.size()));
}
