#pragma once
// Publishes events to one channel through the relay's HTTP side and reports the answer.

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <chrono>

class EventPublisher
{
public:
    struct Result
    {
        bool ok = false;
        int subscribers = -1; // as reported by the relay; -1 when it did not say
        QString error;        // one line, for a failure
    };

    // `relay` is the relay's HTTP address, e.g. http://127.0.0.1:6002.
    EventPublisher(const QUrl &relay, const QString &channel, std::chrono::milliseconds timeout);

    // Sends one event and runs the event loop until the relay answers or the time is up.
    Result publish(const QByteArray &event);

    QUrl endpoint() const { return m_endpoint; }

private:
    QNetworkAccessManager m_network;
    QUrl m_relay;
    QUrl m_endpoint;
    std::chrono::milliseconds m_timeout;
};
