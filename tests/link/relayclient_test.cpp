#include "link/relayclient.h"
#include "relay/relayserver.h"

#include "link/linktestsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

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

TEST(RelayClientBackoff, RetriesAtOnceThenWaitsDoublingToThirtyTwoSecondsUntilClosed)
{
    ManualScheduler clock;
    RelayClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/key").arg(closedPort())), clock);
    StateLog log(client);
    ASSERT_EQ(log.seen, std::vector<State>{State::Connecting});

    const std::vector<qint64> waitsMs{0, 1000, 2000, 4000, 8000, 16000, 32000, 32000, 32000};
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

} // namespace
