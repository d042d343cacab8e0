#pragma once

#include "link/clientmessageevent.h"
#include "link/framedecoder.h"
#include "link/relayclient.h"

#include <boost/json/object.hpp>

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The display's end of the real-time channel: subscription, connection status and POS events.
// It knows no display state: it hands each event and each status on to the sinks it is given.
class DisplayChannel : public QObject
{
    Q_OBJECT
public:
    // Takes every POS event object; it may throw, which costs the frame one log line.
    using EventSink = std::function<void(boost::json::object &&event)>;
    // What a frame read ahead asks of the channel's thread.
    using EventApply = std::function<void()>;
    // Reads one POS event on the reader thread and returns what to do with it on the channel's
    // thread. It may only read the event and what never changes; it may throw, which costs the
    // frame one log line.
    using EventReader = std::function<EventApply(boost::json::object &&event)>;
    // Reads one frame's text (UTF-8) before it is parsed, under the same terms; nothing when it
    // leaves the frame to be parsed and read by the EventReader.
    using TextReader = std::function<std::optional<EventApply>(std::string_view text)>;
    // Takes "connected" or "reconnecting" on every change of the connection.
    using StatusSink = std::function<void(const std::string &status)>;

    // Creates the client (its first attempt starts at once) and attaches the connection-state
    // listener, then the message listener. Every (re)connection subscribes to `channelName`.
    DisplayChannel(std::string channelName, EventSink events, StatusSink status, const QUrl &relayUrl,
                   Scheduler &scheduler, RelayClient::Options options = RelayClient::Options(),
                   QObject *parent = nullptr);
    ~DisplayChannel() override;

    RelayClient &socket() { return *m_socket; }
    const RelayClient &socket() const { return *m_socket; }

    // Sends the subscription for `channel`; dropped while not connected.
    void _emitSocketChannel(const std::string &channel);
    // Sends `event` as one text frame; a failure is logged as "sendMessage failed: <why>".
    void sendMessage(const ClientMessageEvent &event);
    // Closes the client for good.
    void close();
    // Gives back the memory kept for the next big frame (while no frame is being handled).
    void giveBackKeptMemory();

    // From now on frames that come while others are handled are decoded and read by `reader` on
    // a thread of the channel's own, one after another in the order they came, while this thread
    // draws; what each asks is done here in that order, in the same shares of a turn as frames
    // handled here. A frame that finds the channel idle is still handled here at once, through
    // `reader` and what it returns. The event sink given at construction is no longer called.
    // When `textReader` is given, each frame's text goes to it first.
    void readAhead(EventReader reader, TextReader textReader = {});

    // The time frames may take in one turn of the event loop: half a frame at 60 Hz.
    static constexpr int kShareMs = 8;
    // Beyond this many characters waiting, frames are handled as they come again: the memory
    // of a backlog stays bounded, and none is ever dropped.
    static constexpr qsizetype kMaxWaitingChars = 8 * 1024 * 1024;
    // Frames waiting for a later turn (read ahead or not).
    std::size_t waitingFrames() const;

private:
    void onState(RelayClient::State state);
    // A frame that cannot be handled costs one log line and is dropped; the connection stays.
    void onText(const QString &text);
    // Handles one frame now.
    void take(const QString &text);
    void handleFrame(FrameDecoder &frames, const QString &text);
    void onBinary(const QByteArray &bytes);

    // Frames are handled as they come until they have had their share of a turn of the event
    // loop; those that come after it wait, in order, for the next turns, so the screen draws in
    // between however fast they come.
    bool shareSpent() const;
    void startShare();
    void postDrain();
    void drain();
    void drainAll();
    void takeFirstWaiting();

    // Reading ahead: the frames go to the reader, and what it read comes back in order.
    struct Outcome
    {
        EventApply apply;   // what the event asks, if it was one
        bool ping = false;  // the relay's ping, to be answered
        std::optional<QString> logLine; // why the frame was dropped, if it was
        qsizetype chars = 0;
    };
    struct Readers
    {
        EventReader event;
        TextReader text;
    };
    // Reads the frame's text with the text reader if there is one; if that leaves it, decodes
    // the frame and, unless it is protocol traffic, reads the event with the event reader. On
    // either thread.
    static Outcome readFrame(FrameDecoder &frames, const QString &text, const Readers &read);
    class Reader;
    bool readerHolds() const;
    void giveToReader(const QString &text);
    void applyRead();
    // Does what the oldest frame read asks; false when none waits.
    bool applyFirstRead();
    void applyOutcome(Outcome &outcome);

    std::string m_channelName;
    // How events are read; a sink given at construction does all its work in it.
    Readers m_read;
    StatusSink m_status;
    Scheduler &m_scheduler;
    RelayClient *m_socket;
    FrameDecoder m_frames;
    bool m_handlingFrame = false;
    std::deque<QString> m_waiting;
    qsizetype m_waitingChars = 0;
    qint64 m_shareStartedMs = -1;
    bool m_shareEndPosted = false;
    QTimer m_drainTimer;
    std::unique_ptr<Reader> m_reader;
};
