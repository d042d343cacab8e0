#pragma once

#include "link/clientmessageevent.h"
#include "link/framedecoder.h"
#include "link/relayclient.h"

#include <boost/json/object.hpp>

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>

// The display's end of the real-time channel: subscription, connection status and POS events.
// It knows no display state: it hands each event and each status on to the sinks it is given.
class DisplayChannel : public QObject
{
    Q_OBJECT
public:
    // Takes every POS event object; it may throw, which costs the frame one log line.
    using EventSink = std::function<void(boost::json::object &&event)>;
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

    // The time frames may take in one turn of the event loop: half a frame at 60 Hz.
    static constexpr int kShareMs = 8;
    // Beyond this many characters waiting, frames are handled as they come again: the memory
    // of a backlog stays bounded, and none is ever dropped.
    static constexpr qsizetype kMaxWaitingChars = 8 * 1024 * 1024;
    // Frames waiting for a later turn.
    std::size_t waitingFrames() const { return m_waiting.size(); }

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

    std::string m_channelName;
    EventSink m_events;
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
};
