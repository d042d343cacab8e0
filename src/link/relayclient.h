#pragma once

#include "link/pendingtimer.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <vector>

class QWebSocket;

// A WebSocket client that keeps one bounded connection to the relay alive, on injected time.
class RelayClient : public QObject
{
    Q_OBJECT
public:
    enum class State { Connecting, Connected, Disconnecting, Disconnected, Reconnecting, Reconnected };
    Q_ENUM(State)

    struct Options
    {
        std::chrono::milliseconds connectTimeout{60'000};
        std::chrono::milliseconds pingInterval{30'000};
        // A ping not answered within this is taken for a dead peer; kept below pingInterval.
        std::chrono::milliseconds pongTimeout{10'000};
        std::chrono::milliseconds initialBackoff{1'000};
        // The wait doubles for this many steps and then stays: 1, 2, 4, 8, 16, 32, 32 ... s.
        int backoffSteps = 6;
        quint64 maxIncomingMessageBytes = 8 * 1024 * 1024;
    };

    enum class SendResult { Sent, NotConnected, Failed };

    using StateListener = std::function<void(State)>;

    // The first connection attempt starts at once.
    RelayClient(const QUrl &url, Scheduler &scheduler, Options options, QObject *parent = nullptr);
    RelayClient(const QUrl &url, Scheduler &scheduler, QObject *parent = nullptr)
        : RelayClient(url, scheduler, Options(), parent)
    {
    }
    ~RelayClient() override;

    State state() const { return m_state; }
    QUrl url() const { return m_url; }
    bool isClosed() const { return m_closed; }
    const Options &options() const { return m_options; }

    // The listener gets the current state at once, then every change; never the same state
    // twice in a row. Listeners end when the client is closed.
    void addStateListener(StateListener listener);

    // One text frame. A client that is not connected drops it; nothing is queued.
    SendResult sendText(const QString &text);
    // Why the last send failed.
    QString lastSendError() const { return m_lastSendError; }

    // Cancels every timer and any pending retry, closes the connection and never reconnects:
    // reports Disconnecting, then Disconnected.
    void close();

signals:
    void stateChanged(RelayClient::State state);
    void textReceived(const QString &text);
    void binaryReceived(const QByteArray &bytes);
    // The peer answered a keep-alive ping.
    void pongReceived();
    // A message over the size bound was discarded unread; the socket closes the connection.
    void oversizedMessageDropped(const QString &reason);

private:
    struct Listener
    {
        StateListener deliver;
        State last;
    };

    void startAttempt();
    void reconnect();
    void onConnected();
    void onLost();
    void armPing();
    // Detaches the current socket from this client and ends it without a closing handshake.
    void dropSocket();
    void setState(State state);
    std::chrono::milliseconds takeBackoff();

    QUrl m_url;
    Scheduler &m_scheduler;
    Options m_options;
    State m_state = State::Connecting;
    bool m_closed = false;
    QWebSocket *m_socket = nullptr;
    PendingTimer m_connectDeadline;
    PendingTimer m_pingTimer;
    PendingTimer m_pongDeadline;
    PendingTimer m_retryTimer;
    int m_backoffStep = 1;
    std::chrono::milliseconds m_backoffDelay;
    std::vector<Listener> m_listeners;
    QString m_lastSendError;
};
