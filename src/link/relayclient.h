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
        // A connection proves itself by staying open this long. Only then does the backoff start
        // again from its first step and the next loss retry at once: a relay that accepts and
        // closes at once (a wrong key, over quota, restarting) is retried at the backoff's pace.
        std::chrono::milliseconds provenAfter{30'000};
        // Every wait is lengthened by up to this share of itself, drawn anew each time, so that
        // displays that lost the relay together do not all come back at the same moment.
        double jitter = 0.25;
        // Where the jitter comes from: a number in [0, 1). Empty: the system's generator.
        std::function<double()> random;
        // State lines in the debug log: at most this many per minute; the rest are counted.
        int logLinesPerMinute = 10;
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
    // Lost and waiting for the next attempt.
    bool isWaitingToRetry() const { return m_retryTimer.isPending(); }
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
    // `note` says why when the socket itself cannot (a deadline passed).
    void onLost(const QString &note = QString());
    void onText(const QString &text);
    // How long to wait after this loss; zero retries on the next turn of the event loop.
    std::chrono::milliseconds nextWait(int closeCode);
    std::chrono::milliseconds jittered(std::chrono::milliseconds wait);
    void logStateLine(const QString &line);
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
    PendingTimer m_provenTimer;
    int m_backoffStep = 1;
    std::chrono::milliseconds m_backoffDelay;
    // The next loss may be retried at once: true at the start and after a proven connection.
    bool m_retryAtOnce = true;
    // The code of a "pusher:error" the relay sent on the current connection, 0 when none.
    int m_relayErrorCode = 0;
    qint64 m_logWindowStart = 0;
    int m_logLinesInWindow = 0;
    int m_logLinesSkipped = 0;
    std::vector<Listener> m_listeners;
    QString m_lastSendError;
};
