#include "link/relayclient.h"
#include "relay/relayserver.h"

#include "link/linktestsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAbstractSocket>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using State = RelayClient::State;

// Every state a client reports to one listener.
class StateLog
{
public:
    explicit StateLog(RelayClient &client)
    {
        client.addStateListener([this](State state) { seen.push_back(state); });
    }
    int count(State state) const { return int(std::count(seen.begin(), seen.end(), state)); }
    bool repeatsAState() const { return std::adjacent_find(seen.begin(), seen.end()) != seen.end(); }
    std::vector<State> seen;
};

// Options whose jitter draws are always `draw`.
RelayClient::Options drawing(double draw)
{
    RelayClient::Options options;
    options.random = [draw] { return draw; };
    return options;
}

TEST(RelayClientBackoff, RetriesAtOnceThenWaitsDoublingToThirtyTwoSecondsUntilClosed)
{
    // With a draw of 0 the waits are the plain backoff; with a higher draw each is lengthened by
    // up to a quarter of itself.
    for (const double draw : {0.0, 0.5, 0.999}) {
        SCOPED_TRACE("jitter draw " + std::to_string(draw));
        ManualScheduler clock;
        RelayClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/key").arg(closedPort())), clock, drawing(draw));
        StateLog log(client);
        ASSERT_EQ(log.seen, std::vector<State>{State::Connecting});

        std::vector<qint64> waitsMs{0, 1000, 2000, 4000, 8000, 16000, 32000, 32000, 32000};
        for (qint64 &wait : waitsMs)
            wait += qint64(double(wait) * 0.25 * draw);
        for (std::size_t i = 0; i < waitsMs.size(); ++i) {
            SCOPED_TRACE("wait " + std::to_string(i + 1) + " of " + std::to_string(waitsMs[i]) + " ms");
            ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == State::Disconnected; }, 5000));
            if (waitsMs[i] == 0) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == State::Reconnecting; }, 5000));
                continue;
            }
            clock.advance(waitsMs[i] - 1);
            QCoreApplication::processEvents();
            EXPECT_EQ(client.state(), State::Disconnected) << "retried before its wait was over";
            clock.advance(1);
            EXPECT_EQ(client.state(), State::Reconnecting);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == State::Disconnected; }, 5000));
        // One attempt per wait: no failure started a second reconnection beside the first.
        EXPECT_EQ(log.count(State::Reconnecting), int(waitsMs.size()));

        // Closing during a backoff wait stops every retry.
        client.close();
        clock.advance(3'600'000);
        QTest::qWait(20);
        EXPECT_EQ(client.state(), State::Disconnected);
        EXPECT_EQ(log.count(State::Reconnecting), int(waitsMs.size()));
        ASSERT_GE(log.seen.size(), 2u);
        EXPECT_EQ(log.seen[log.seen.size() - 2], State::Disconnecting);
        EXPECT_EQ(log.seen.back(), State::Disconnected);
        EXPECT_FALSE(log.repeatsAState());
        EXPECT_EQ(client.sendText(QStringLiteral("{}")), RelayClient::SendResult::NotConnected);
    }
}

// A peer that stops answering is dropped at its deadline and tried again; one that answers
// pings is kept. Manual time moves; the sockets are real.
TEST(RelayClientLiveness, SilentPeersAreDroppedAtTheirDeadlineAnsweringOnesAreKept)
{
    struct Case
    {
        const char *name;
        enum Peer { NoHandshake, SilentAfterHandshake, Relay } peer;
        State waitingIn;     // the state the deadline runs in
        qint64 deadlineMs;   // from the attempt (Connecting) or from the ping (Connected)
        bool dropped;
    };
    const std::vector<Case> cases{
        {"accepts TCP, never completes the handshake", Case::NoHandshake, State::Connecting, 60'000, true},
        {"completes the handshake, then ignores pings", Case::SilentAfterHandshake, State::Connected, 10'000, true},
        {"the relay, which answers pings", Case::Relay, State::Connected, 10'000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler clock;
        std::unique_ptr<SilentPeer> silent;
        std::unique_ptr<RelayServer> relay;
        int relayConnections = 0;
        QUrl url;
        if (c.peer == Case::Relay) {
            RelayOptions options;
            options.pingInterval = std::chrono::hours(1);
            relay = std::make_unique<RelayServer>(options);
            ASSERT_TRUE(relay->listen());
            QObject::connect(relay.get(), &RelayServer::clientConnected, relay.get(), [&] { ++relayConnections; });
            url = relay->appUrl();
        } else {
            silent = std::make_unique<SilentPeer>(c.peer == Case::SilentAfterHandshake);
            url = silent->url();
        }
        const auto connections = [&] { return silent ? silent->connections : relayConnections; };

        RelayClient client(url, clock);
        int pongs = 0;
        QObject::connect(&client, &RelayClient::pongReceived, &client, [&] { ++pongs; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == c.waitingIn && connections() == 1; }, 5000));

        for (int round = 0; round < (c.dropped ? 1 : 2); ++round) {
            if (c.waitingIn == State::Connected) {
                // Pings go every 30 s; the deadline of the round before took part of that.
                clock.advance(round == 0 ? 29'999 : 30'000 - c.deadlineMs - 1);
                QCoreApplication::processEvents();
                EXPECT_EQ(pongs, round) << "pinged too early";
                clock.advance(1);
                // Give an answer time to arrive; only the relay sends one.
                const bool answered = QTest::qWaitFor([&] { return pongs > round; }, c.dropped ? 50 : 5000);
                EXPECT_EQ(answered, !c.dropped);
            }
            clock.advance(c.deadlineMs - 1);
            QCoreApplication::processEvents();
            EXPECT_EQ(client.state(), c.waitingIn) << "dropped before the deadline";
            clock.advance(1);
            EXPECT_EQ(client.state(), c.dropped ? State::Disconnected : c.waitingIn);
        }
        if (c.dropped)
            EXPECT_TRUE(QTest::qWaitFor([&] { return connections() == 2; }, 5000)) << "not re-established";
        else
            EXPECT_EQ(connections(), 1);
        client.close();
    }
}

// Runs `ms` of manual time in steps, letting the real sockets finish each attempt before time
// moves on; returns how many connections the relay saw.
int runFor(ManualScheduler &clock, RelayClient &client, const int &connections, qint64 ms)
{
    for (qint64 passed = 0; passed < ms; passed += 250) {
        // An attempt under way ends (the relay closes at once) before time moves on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.isWaitingToRetry(); }, 5000))
            << "state " << int(client.state()) << " at " << passed << " ms";
        clock.advance(250);
    }
    return connections;
}

// A relay that accepts the WebSocket and closes it at once, with one close code or another: the
// attempts in a minute stay few, each kind of code is followed, and a wrong key shows in the
// log. Time is manual (no jitter here); the sockets and the relay are real.
TEST(RelayClientStorm, ARelayThatClosesAtOnceIsRetriedAtTheBackoffsPace)
{
    struct Case
    {
        const char *name;
        int closeCode;
        int attemptsInAMinute; // the first attempt included
        const char *logged;
    } cases[] = {
        // Attempts at 0, at once, then after 1, 2, 4, 8 and 16 s; the next is 32 s later.
        {"a plain close", 1000, 7, "closed with code 1000"},
        {"reconnect at once (4200)", 4200, 7, "closed with code 4200"},
        // No attempt at once: 0, then after 1, 2, 4, 8, 16 s.
        {"back off (4100)", 4100, 6, "closed with code 4100"},
        // The same connection will not succeed: only the slowest pace, 0 and after 32 s.
        {"refused, as for a wrong key (4001)", 4001, 2, "the relay refuses this connection"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RelayOptions relayOptions;
        relayOptions.closeAtOnceCode = c.closeCode;
        RelayServer relay(relayOptions);
        ASSERT_TRUE(relay.listen());
        int connections = 0;
        QObject::connect(&relay, &RelayServer::clientConnected, &relay, [&] { ++connections; });

        InfoLog log;
        ManualScheduler clock;
        RelayClient client(relay.appUrl(), clock, drawing(0));
        EXPECT_EQ(runFor(clock, client, connections, 60'000), c.attemptsInAMinute);
        EXPECT_LE(log.lines.size(), 10) << log.lines.join(QLatin1Char('\n')).toStdString();
        ASSERT_FALSE(log.lines.isEmpty());
        EXPECT_TRUE(log.lines.first().startsWith(QLatin1String("relay: connected to ")));
        EXPECT_TRUE(log.lines.join(QLatin1Char('\n')).contains(QLatin1String(c.logged)))
            << log.lines.join(QLatin1Char('\n')).toStdString();

        // Over an hour the pace holds: at most one attempt per 32 s after the first minute.
        const int afterAMinute = connections;
        runFor(clock, client, connections, 3'600'000);
        EXPECT_LE(connections - afterAMinute, 3'600'000 / 32'000 + 1);
        EXPECT_LE(log.lines.size(), 10 * 61);
        client.close();
    }
}

// A wrong application key: the reference relay answers with a "pusher:error" and closes with
// 4001, the same as a relay told to close at once with that code.
TEST(RelayClientStorm, AWrongKeyIsLoggedAndRetriedOnlyAtTheSlowestPace)
{
    RelayServer relay;
    ASSERT_TRUE(relay.listen());
    QUrl url = relay.appUrl();
    url.setPath(QStringLiteral("/app/wrongkey"));
    InfoLog log;
    ManualScheduler clock;
    RelayClient client(url, clock, drawing(0));
    int attempts = 0;
    QObject::connect(&relay, &RelayServer::clientRefused, &relay, [&] { ++attempts; });
    runFor(clock, client, attempts, 65'000);
    EXPECT_EQ(attempts, 3); // 0, 32 and 64 s
    const QString all = log.lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QLatin1String("relay: error 4001: application does not exist"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String("check the relay address and the application key"))) << all.toStdString();
    client.close();
}

// The backoff starts again only after a connection has stayed up for 30 s; a "pusher:error" on
// an open connection decides how a later plain close is followed.
TEST(RelayClientStorm, OnlyAProvenConnectionResetsTheBackoff)
{
    RelayOptions relayOptions;
    relayOptions.pingInterval = std::chrono::hours(1);
    RelayServer relay(relayOptions);
    ASSERT_TRUE(relay.listen());
    ManualScheduler clock;
    RelayClient client(relay.appUrl(), clock, drawing(0));
    const auto connected = [&] {
        return QTest::qWaitFor([&] { return client.state() == State::Connected || client.state() == State::Reconnected; },
                               5000);
    };
    // How the client goes on after the relay drops it `upMs` into a connection: the wait before
    // its next attempt, 0 for at once.
    const auto dropAfter = [&](qint64 upMs) -> qint64 {
        EXPECT_TRUE(connected());
        clock.advance(upMs);
        relay.disconnectClients(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("bye"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == State::Reconnecting || client.isWaitingToRetry(); },
                                    5000));
        qint64 waited = 0;
        while (client.state() != State::Reconnecting && waited < 60'000) {
            clock.advance(100);
            waited += 100;
        }
        return waited;
    };
    EXPECT_EQ(dropAfter(29'000), 0) << "the first loss is retried at once";
    EXPECT_EQ(dropAfter(29'000), 1000) << "a connection that did not last does not reset the backoff";
    EXPECT_EQ(dropAfter(5'000), 2000);
    EXPECT_EQ(dropAfter(30'000), 0) << "30 s up proves the connection";
    EXPECT_EQ(dropAfter(1'000), 1000) << "and the backoff starts again from 1 s";

    // The relay names a refusal on the open connection, then closes plainly: no retry at once.
    ASSERT_TRUE(connected());
    clock.advance(30'000);
    ASSERT_EQ(client.sendText(QStringLiteral(R"({"event":"pusher:subscribe","data":{"channel":"c"}})")),
              RelayClient::SendResult::Sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay.subscriberCount(QStringLiteral("c")) == 1; }, 5000));
    InfoLog log;
    relay.publish(QStringLiteral("c"), R"({"event":"pusher:error","data":{"code":4009,"message":"over quota"}})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines.isEmpty(); }, 5000));
    EXPECT_EQ(log.lines.first(), QStringLiteral("relay: error 4009: over quota"));
    EXPECT_EQ(dropAfter(0), 32'000);
    client.close();
}

TEST(RelayClientFrames, ATextFrameThatIsNotUtf8ClosesTheConnectionWithOneLogLine)
{
    // A final text frame, unmasked as a server sends it, holding two bytes that are no UTF-8.
    SilentPeer peer(true, QByteArray("\x81\x02\xff\xfe", 4));
    InfoLog log;
    ManualScheduler clock;
    RelayClient client(peer.url(), clock, drawing(0));
    int texts = 0;
    QObject::connect(&client, &RelayClient::textReceived, &client, [&] { ++texts; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == State::Reconnecting || client.isWaitingToRetry(); },
                                5000));
    EXPECT_EQ(texts, 0);
    ASSERT_EQ(log.lines.size(), 2) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.lines[1].startsWith(QLatin1String("relay: connection lost, closed with code 1007")))
        << log.lines[1].toStdString();
    client.close();
}

TEST(RelayClientFrames, BothEndsSendWithoutDelay)
{
    RelayServer relay;
    ASSERT_TRUE(relay.listen());
    ManualScheduler clock;
    RelayClient client(relay.appUrl(), clock, drawing(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == State::Connected && relay.clientCount() == 1; }, 5000));
    auto *clientSocket = client.findChild<QWebSocket *>();
    ASSERT_NE(clientSocket, nullptr);
    auto *clientTcp = clientSocket->findChild<QAbstractSocket *>();
    ASSERT_NE(clientTcp, nullptr);
    EXPECT_EQ(clientTcp->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    // The relay's end: the socket whose peer is the client's end.
    int relayEnds = 0;
    for (QAbstractSocket *tcp : relay.findChildren<QAbstractSocket *>()) {
        if (tcp->peerPort() != clientTcp->localPort())
            continue;
        ++relayEnds;
        EXPECT_EQ(tcp->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    }
    EXPECT_EQ(relayEnds, 1);
    client.close();
}

} // namespace
