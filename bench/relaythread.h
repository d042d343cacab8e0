#pragma once
// The reference relay on a thread of its own, as it would run in its own process, for the
// benchmarks that measure a display against it.

#include "relay/relayserver.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <chrono>

class RelayThread
{
public:
    RelayThread()
    {
        relay = new RelayServer(RelayOptions{});
        relay->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(relay, [this] { listening = relay->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~RelayThread()
    {
        QMetaObject::invokeMethod(relay, [this] { delete relay; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    RelayThread(const RelayThread &) = delete;
    RelayThread &operator=(const RelayThread &) = delete;

    // Publishes `text` on `channel` on the relay's thread; returns when the frame has been handed
    // to the socket, with the time taken just before. `handed`, when given, gets the time just
    // after: the relay's own work (turning the text into a frame) lies between the two.
    std::chrono::steady_clock::time_point publish(const QString &channel, const QByteArray &text,
                                                  std::chrono::steady_clock::time_point *handed = nullptr)
    {
        std::chrono::steady_clock::time_point sent;
        QMetaObject::invokeMethod(relay, [&] {
            sent = std::chrono::steady_clock::now();
            relay->publish(channel, text);
            if (handed)
                *handed = std::chrono::steady_clock::now();
        }, Qt::BlockingQueuedConnection);
        return sent;
    }

    QThread thread;
    RelayServer *relay = nullptr;
    bool listening = false;
};
