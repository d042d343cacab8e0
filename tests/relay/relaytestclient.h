#pragma once
// A WebSocket client for tests against the relay: connects, subscribes, answers pings like the
// display does, and records every frame and the close.

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include <optional>

class RelayTestClient : public QObject
{
public:
    // The pong the display sends, byte for byte.
    static constexpr const char *DisplayPong =
        R"({"event":"pusher:pong","data":null,"owner":null,"room":null,"request_time":null})";

    explicit RelayTestClient(bool answerPings = true) : m_answerPings(answerPings)
    {
        m_clock.start();
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            texts.append(text);
            const auto object = parse(text);
            if (!object || !object->contains("event")) {
                events.append(text);
                eventMs.append(m_clock.elapsed());
            }
            if (m_answerPings && eventName(text) == "pusher:ping")
                socket.sendTextMessage(QString::fromLatin1(DisplayPong));
        });
        connect(&socket, &QWebSocket::binaryMessageReceived, this,
                [this](const QByteArray &bytes) { binaries.append(bytes); });
        connect(&socket, &QWebSocket::disconnected, this, [this] {
            closed = true;
            closeCode = int(socket.closeCode());
        });
    }

    // Opens the connection and waits for the relay's first frame (or the close).
    bool open(const QUrl &url, int timeoutMs = 5000)
    {
        socket.open(url);
        return QTest::qWaitFor([this] { return !texts.isEmpty() || closed; }, timeoutMs) && !closed;
    }

    void send(const QByteArray &text) { socket.sendTextMessage(QString::fromUtf8(text)); }

    // Subscribes and waits for the relay's confirmation.
    bool subscribe(const QString &channel, int timeoutMs = 5000)
    {
        const qsizetype from = texts.size();
        send(QStringLiteral(R"({"event":"pusher:subscribe","data":{"channel":"%1"}})").arg(channel).toUtf8());
        return QTest::qWaitFor(
            [&] {
                const auto index = indexOf("pusher_internal:subscription_succeeded", from);
                return index >= 0 && field(texts[index], "channel") == channel.toStdString();
            },
            timeoutMs);
    }

    // The "event" of a text frame; empty for a frame without one (a POS event) or non-JSON.
    static std::string eventName(const QString &text) { return field(text, "event"); }

    static std::string field(const QString &text, const char *key)
    {
        const auto object = parse(text);
        if (!object)
            return {};
        const boost::json::value *value = object->if_contains(key);
        return value && value->is_string() ? std::string(value->as_string()) : std::string();
    }

    static std::optional<boost::json::object> parse(const QString &text)
    {
        boost::json::error_code ec;
        boost::json::value value = boost::json::parse(text.toStdString(), ec);
        if (ec || !value.is_object())
            return std::nullopt;
        return value.as_object();
    }

    // Index of the first frame from `from` on whose "event" is `name`, or -1.
    qsizetype indexOf(const std::string &name, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < texts.size(); ++i) {
            if (eventName(texts[i]) == name)
                return i;
        }
        return -1;
    }

    qsizetype count(const std::string &name) const
    {
        qsizetype n = 0;
        for (const QString &text : texts)
            n += eventName(text) == name ? 1 : 0;
        return n;
    }

    bool waitForEvents(qsizetype n, int timeoutMs = 5000)
    {
        return QTest::qWaitFor([&] { return events.size() >= n; }, timeoutMs);
    }

    bool waitForClose(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return closed; }, timeoutMs);
    }

    QWebSocket socket;
    QStringList texts;  // every text frame
    QStringList events; // those the display would hand to event handling: no "event" key
    QList<qint64> eventMs; // when each of `events` arrived
    QList<QByteArray> binaries;
    bool closed = false;
    int closeCode = 0;

private:
    bool m_answerPings;
    QElapsedTimer m_clock;
};
