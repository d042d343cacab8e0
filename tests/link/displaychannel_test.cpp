#include "link/displaychannel.h"
#include "app/displaywiring.h"
#include "relay/relayserver.h"

#include "link/linktestsupport.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <memory>
#include <mutex>
#include <map>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace {

using State = RelayClient::State;

constexpr const char *Code = "4242";
constexpr const char *Pong = R"({"event":"pusher:pong","data":null,"owner":null,"room":null,"request_time":null})";
constexpr const char *Subscription = R"({"event":"pusher:subscribe","data":{"channel":"4242"}})";

QByteArray lunchCart()
{
    QFile file(QStringLiteral(CD_TEST_DATA_DIR "/cart_lunch.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::size_t lunchCartLines()
{
    return boost::json::parse(lunchCart().toStdString()).at("orders").as_array().size();
}

// The display's channel against the reference relay on loopback.
class ChannelOnRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RelayOptions options;
        options.pingInterval = std::chrono::hours(1); // the test sends the relay's pings itself
        relay = std::make_unique<RelayServer>(options);
        ASSERT_TRUE(relay->listen()) << relay->errorString().toStdString();
        QObject::connect(relay.get(), &RelayServer::messageReceived, relay.get(),
                         [this](const QString &, const QString &text) { received.append(text); });
        QObject::connect(relay.get(), &RelayServer::clientConnected, relay.get(), [this] { ++connections; });

        DisplayState &state = display.state();
        QObject::connect(&state, &DisplayState::rebuildRequested, &state, [this] {
            const QString status = QString::fromStdString(display.state().fields().connectionStatus);
            if (statuses.isEmpty() || statuses.last() != status)
                statuses.append(status);
        });
        const PairingPorts ports = displayPorts(state);
        RelayClient::Options clientOptions;
        clientOptions.random = [] { return 0.0; }; // waits without jitter, to the millisecond
        channel = std::make_unique<DisplayChannel>(Code, ports.events, ports.status, relay->appUrl(), display.clock,
                                                   clientOptions);
        QObject::connect(&channel->socket(), &RelayClient::stateChanged, relay.get(),
                         [this](State s) { states.push_back(s); });
        ASSERT_TRUE(subscribed());
    }

    bool subscribed()
    {
        return QTest::qWaitFor(
            [this] { return relay->subscriberCount(Code) == 1 && display.state().fields().connectionStatus == "connected"; },
            5000);
    }

    // Frames published before it have been handled once the display answered the relay's ping
    // that follows them.
    bool barrier()
    {
        const qsizetype pongs = received.count(QString::fromLatin1(Pong));
        relay->pingClients();
        return QTest::qWaitFor([&] { return received.count(QString::fromLatin1(Pong)) > pongs; }, 5000);
    }

    DisplayFixture display;
    std::unique_ptr<RelayServer> relay;
    std::unique_ptr<DisplayChannel> channel;
    QStringList received;
    QStringList statuses;
    std::vector<State> states;
    int connections = 0;
};

TEST_F(ChannelOnRelay, SubscribesWithThePairingCodeAndAppliesPublishedOrders)
{
    EXPECT_EQ(received.value(0).toStdString(), Subscription);
    EXPECT_EQ(statuses, QStringList({QStringLiteral("reconnecting"), QStringLiteral("connected")}));

    ASSERT_EQ(publishOverHttp(relay->httpUrl(), QString::fromLatin1(Code), lunchCart()), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display.state().cartLines().empty(); }, 5000));
    EXPECT_EQ(display.state().cartLines().size(), lunchCartLines());
}

TEST_F(ChannelOnRelay, AnswersTheRelayPingWithTheExactPongAndNothingElse)
{
    InfoLog log;
    const int rebuilds = display.state().rebuildCount();
    received.clear();
    relay->pingClients();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(received, QStringList(QString::fromLatin1(Pong)));
    EXPECT_EQ(display.state().rebuildCount(), rebuilds);
    EXPECT_TRUE(log.lines.isEmpty());
}

// Protocol frames are ignored silently; frames that cannot be handled cost one log line each.
// Neither touches the display or the connection.
TEST_F(ChannelOnRelay, IgnoresProtocolFramesAndDropsBadOnesWithOneLineEach)
{
    // A line the display accepts, so that a frame handled by mistake would show in the cart.
    const QByteArray line = QByteArray::fromStdString(
        boost::json::serialize(boost::json::parse(lunchCart().toStdString()).at("orders").at(0)));
    struct Case
    {
        const char *name;
        QByteArray frame;
        bool binary;
        bool logged;
    };
    const std::vector<Case> cases{
        {"subscription confirmation",
         R"({"event":"pusher_internal:subscription_succeeded","channel":"4242","data":"{}"})", false, false},
        {"event named like a key", R"({"event":"orders","data":{}})", false, false},
        {"null event beside orders", R"({"event":null,"orders":[)" + line + "]}", false, false},
        {"binary frame", R"({"orders":[)" + line + "]}", true, true},
        {"not JSON", "orders please", false, true},
        {"truncated JSON", R"({"orders":[)", false, true},
        {"JSON array", R"([{"orders":[]}])", false, true},
        {"JSON text", R"("orders")", false, true},
        {"line event handling rejects", R"({"orders":[{"count":1,"menu":"tea"}]})", false, true},
    };
    InfoLog log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = log.lines.size();
        const int rebuilds = display.state().rebuildCount();
        ASSERT_EQ(c.binary ? relay->publishBinary(Code, c.frame) : relay->publish(Code, c.frame), 1);
        ASSERT_TRUE(barrier());
        EXPECT_EQ(log.lines.size() - before, c.logged ? 1 : 0) << log.lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(display.state().rebuildCount(), rebuilds);
        EXPECT_TRUE(display.state().cartLines().empty());
        EXPECT_EQ(display.state().fields().connectionStatus, "connected");
    }
    EXPECT_EQ(connections, 1) << "the connection was dropped";

    ASSERT_EQ(publishOverHttp(relay->httpUrl(), QString::fromLatin1(Code), lunchCart()), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display.state().cartLines().empty(); }, 5000));
}

// Messages over 8 MiB are never parsed: the socket discards them and closes, one line is logged,
// and the display connects and subscribes again at once.
TEST_F(ChannelOnRelay, DropsOversizedMessagesUnreadAndComesBack)
{
    InfoLog log;
    QByteArray huge = lunchCart();
    huge.append(QByteArray(9 * 1024 * 1024, ' '));
    ASSERT_EQ(relay->publish(Code, huge), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections == 2 && subscribed(); }, 10000));
    EXPECT_TRUE(display.state().cartLines().empty());
    // The drop, then the relay client's own lines on the loss (code 1009) and the new connection.
    ASSERT_EQ(log.lines.size(), 3) << log.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.lines[0].contains(QLatin1String("size limit"))) << log.lines[0].toStdString();
    EXPECT_TRUE(log.lines[1].startsWith(QLatin1String("relay: connection lost, closed with code 1009")))
        << log.lines[1].toStdString();
    EXPECT_TRUE(log.lines[2].startsWith(QLatin1String("relay: connected to"))) << log.lines[2].toStdString();
}

// The relay goes away and comes back on the same ports, twice: the display retries at once, then
// after 1 s (the backoff starts over once a connection has stayed up for 30 s), subscribes again
// and says so.
TEST_F(ChannelOnRelay, RelayRestartIsFollowedByResubscription)
{
    const quint16 webSocketPort = relay->webSocketPort();
    const quint16 httpPort = relay->httpPort();
    for (int cycle = 1; cycle <= 2; ++cycle) {
        SCOPED_TRACE("restart " + std::to_string(cycle));
        statuses.clear();
        states.clear();
        relay->close();
        // Lost, the immediate retry refused, now waiting.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return states.size() >= 3 && states.back() == State::Disconnected
                    && std::count(states.begin(), states.end(), State::Reconnecting) == 1;
            },
            5000));
        EXPECT_EQ(statuses, QStringList(QStringLiteral("reconnecting")));

        {
            InfoLog log;
            channel->sendMessage(ClientMessageEvent::pong());
            EXPECT_TRUE(log.lines.isEmpty()) << "a send while down is dropped silently";
        }
        received.clear();
        ASSERT_TRUE(relay->listen(QHostAddress::LocalHost, webSocketPort, httpPort)) << relay->errorString().toStdString();
        display.clock.advance(999);
        QCoreApplication::processEvents();
        EXPECT_EQ(channel->socket().state(), State::Disconnected);
        display.clock.advance(1);
        ASSERT_TRUE(subscribed());
        EXPECT_EQ(channel->socket().state(), State::Reconnected);
        EXPECT_EQ(statuses, QStringList({QStringLiteral("reconnecting"), QStringLiteral("connected")}));
        EXPECT_EQ(received, QStringList(QString::fromLatin1(Subscription))) << "nothing queued while down";
        display.clock.advance(30'000);
    }
    ASSERT_EQ(publishOverHttp(relay->httpUrl(), QString::fromLatin1(Code), lunchCart()), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !display.state().cartLines().empty(); }, 5000));
}

TEST_F(ChannelOnRelay, ClosedChannelStaysClosed)
{
    channel->close();
    EXPECT_EQ(display.state().fields().connectionStatus, "reconnecting");
    relay->disconnectClients();
    display.clock.advance(3'600'000);
    QTest::qWait(50);
    EXPECT_EQ(connections, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay->clientCount() == 0; }, 5000));
    const std::vector<State> tail(states.end() - 2, states.end());
    EXPECT_EQ(tail, (std::vector<State>{State::Disconnecting, State::Disconnected}));
}

// Frames that come together while the display draws: the first is handled at once, the rest
// are read ahead on the channel's reader thread, and so are those that come while the reader
// still holds frames; all are applied here in the order they came, pings
// answered and bad frames logged in their places. Frames of megabytes pass the bound on what
// may be held, and the socket waits for the reader instead of dropping any. A channel destroyed
// while its reader holds frames stops cleanly.
TEST_F(ChannelOnRelay, ReadsFramesAheadInOrderWhileTheDisplayIsBusy)
{
    const PairingPorts ports = displayPorts(display.state());
    std::mutex threadsMutex;
    std::map<std::string, std::thread::id> readOn; // by the cart's first line
    const std::thread::id mainThread = std::this_thread::get_id();
    channel->readAhead([&, read = ports.read](boost::json::object &&event) {
        if (const boost::json::value *orders = event.if_contains("orders"); orders && !orders->get_array().empty()) {
            const std::lock_guard lock(threadsMutex);
            readOn[boost::json::value_to<std::string>(orders->get_array().front().at("id"))] = std::this_thread::get_id();
        }
        // A slow reader: frames that come in later turns find it still holding earlier ones.
        if (std::this_thread::get_id() != mainThread)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        return read(std::move(event));
    });
    std::vector<std::string> carts; // the first line of each cart the state took, in order
    QObject::connect(&display.state(), &DisplayState::rebuildRequested, relay.get(), [&] {
        const auto &lines = display.state().cartLines();
        const std::string first = lines.empty() ? std::string() : lines.front().id.value_or(std::string());
        if (!first.empty() && (carts.empty() || carts.back() != first))
            carts.push_back(first);
    });
    const auto cart = [](int n, qsizetype padding) {
        boost::json::value update = boost::json::parse(lunchCart().toStdString());
        update.at("orders").as_array().at(0).as_object()["id"] = "c" + std::to_string(n);
        return QByteArray::fromStdString(boost::json::serialize(update)) + QByteArray(padding, ' ');
    };

    InfoLog log;
    received.clear();
    std::vector<std::string> sent;
    int pings = 0;
    int bad = 0;
    for (int n = 1; n <= 40; ++n) {
        // Three frames of 3 MB in a row: together past the 8 M characters a channel holds.
        ASSERT_EQ(relay->publish(Code, cart(n, n >= 6 && n <= 8 ? 3 * 1024 * 1024 : 0)), 1);
        sent.push_back("c" + std::to_string(n));
        if (n % 7 == 0) {
            ASSERT_EQ(relay->publish(Code, "orders please"), 1);
            ++bad;
        }
        if (n % 9 == 0) {
            relay->pingClients();
            ++pings;
        }
        if (n % 10 == 0) // the next ten in later turns
            QTest::qWait(10);
    }
    // Answered once every frame before it has been handled.
    relay->pingClients();
    ++pings;
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.count(QString::fromLatin1(Pong)) >= pings; }, 20000));
    EXPECT_EQ(carts, sent);
    // The first cart binds the store, which is logged too.
    EXPECT_EQ(log.lines.filter(QStringLiteral("frame is not JSON")).size(), bad)
        << log.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(received.count(QString::fromLatin1(Pong)), pings);
    {
        const std::lock_guard lock(threadsMutex);
        EXPECT_TRUE(std::any_of(readOn.begin(), readOn.end(), [&](const auto &cart) { return cart.second != mainThread; }))
            << "no frame was read ahead";
    }
    EXPECT_EQ(channel->waitingFrames(), 0u);
    EXPECT_EQ(connections, 1);

    // A lone frame, once the turn has ended, is handled at once.
    QTest::qWait(20);
    ASSERT_EQ(relay->publish(Code, cart(0, 0)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return carts.back() == "c0"; }, 5000));
    {
        const std::lock_guard lock(threadsMutex);
        EXPECT_EQ(readOn["c0"], mainThread) << "a lone frame went through the reader";
    }

    for (int n = 41; n <= 80; ++n)
        ASSERT_EQ(relay->publish(Code, cart(n, 0)), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel->waitingFrames() > 0; }, 5000));
    channel.reset();
}

} // namespace

namespace {

// A channel whose every frame takes 5 ms of the test's clock, and the frames it handled.
class ChannelTurns : public ::testing::Test
{
protected:
    ManualScheduler clock;
    std::vector<int> handled;
    DisplayChannel channel{Code,
                           [this](boost::json::object &&event) {
                               handled.push_back(int(event.at("n").as_int64()));
                               clock.advance(5);
                           },
                           [](const std::string &) {}, QUrl(QStringLiteral("ws://127.0.0.1:9/app/key")), clock};
};

// Frames that come faster than they can be handled take at most their share of each turn of the
// event loop; the rest wait, in order, while the loop runs whatever else is due (the screen's next
// frame). Past the bound on what may wait, frames are handled as they come, still in order.
TEST_F(ChannelTurns, framesTakeTheirShareOfEachTurnAndKeepTheirOrder)
{
    const auto frame = [](int n, qsizetype padding = 0) {
        return QStringLiteral(R"({"n":%1,"pad":"%2"})").arg(n).arg(QString(padding, QLatin1Char('x')));
    };

    for (int n = 1; n <= 10; ++n)
        emit channel.socket().textReceived(frame(n));
    EXPECT_EQ(handled, (std::vector<int>{1, 2})) << "two frames spend the share of this turn";
    EXPECT_EQ(channel.waitingFrames(), 8u);

    // Each later turn takes another share, and what else was posted meanwhile runs in between.
    std::vector<std::size_t> handledWhenOtherWorkRan;
    for (int turn = 0; turn < 20 && channel.waitingFrames() > 0; ++turn) {
        QMetaObject::invokeMethod(&channel, [&] { handledWhenOtherWorkRan.push_back(handled.size()); }, Qt::QueuedConnection);
        QTest::qWait(1);
    }
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_FALSE(handledWhenOtherWorkRan.empty());
    EXPECT_LT(handledWhenOtherWorkRan.front(), 10u) << "other work waited for the whole backlog";

    // A backlog past the bound: the waiting frames and the new one are handled at once, in order.
    handled.clear();
    QCoreApplication::processEvents(); // a new turn
    const qsizetype big = DisplayChannel::kMaxWaitingChars / 3;
    for (int n = 1; n <= 6; ++n)
        emit channel.socket().textReceived(frame(n, big));
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5})) << "the fifth frame would pass the bound";
    EXPECT_EQ(channel.waitingFrames(), 1u);
    for (int turn = 0; turn < 5 && channel.waitingFrames() > 0; ++turn)
        QTest::qWait(1);
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// The event loop may run a turn's socket reads before its due timers. Frames read from the socket
// that spend the share leave the rest to the drain, and the drain must wait for the next turn,
// even when some timer (the screen's next frame) is due in this one: two shares in one turn
// would hold the screen for twice the time.
TEST_F(ChannelTurns, framesReadInATurnLeaveNothingToItsTimers)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    QSocketNotifier readable(pipeEnds[0], QSocketNotifier::Read);
    std::optional<std::size_t> handledWhenTheTurnEnded;
    std::optional<std::size_t> handledWhenTheTimerRan;
    QObject::connect(&readable, &QSocketNotifier::activated, &channel, [&] {
        char byte;
        (void)!::read(pipeEnds[0], &byte, 1);
        readable.setEnabled(false);
        for (int n = 1; n <= 10; ++n)
            emit channel.socket().textReceived(QStringLiteral(R"({"n":%1})").arg(n));
        // Posted work runs first in the next turn.
        QMetaObject::invokeMethod(&channel, [&] { handledWhenTheTurnEnded = handled.size(); }, Qt::QueuedConnection);
    });
    // A timer due in the same turn as the read.
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, &channel, [&] { handledWhenTheTimerRan = handled.size(); });
    due.start(0);
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);

    // The display's own loop (timers at the priority it gives them), until the turn has ended.
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QTimer ended;
    ended.setInterval(1);
    QObject::connect(&ended, &QTimer::timeout, &loop, [&] {
        if (handledWhenTheTurnEnded && handledWhenTheTimerRan)
            loop.quit();
    });
    ended.start();
    loop.exec();
    ASSERT_TRUE(handledWhenTheTurnEnded.has_value());
    ASSERT_TRUE(handledWhenTheTimerRan.has_value());
    EXPECT_EQ(*handledWhenTheTurnEnded, 2u) << "the frames read spent the share of the turn; its timers took more";
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled.size() == 10; }, 5000));
    EXPECT_EQ(handled, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// As the display wires it: an orders update is read straight from its text, and what the text
// reader leaves (another event, an update with a line that cannot be read, a frame that is not
// JSON, the relay's ping) is parsed and read as before, in the order the frames came.
TEST_F(ChannelOnRelay, ReadsOrdersUpdatesFromTheirTextAndLeavesTheRestToTheEventReader)
{
    const PairingPorts ports = displayPorts(display.state());
    std::vector<std::string> readAsText; // the first line of each cart the text reader took
    std::vector<std::string> messages;   // the payment messages the state took, in order
    channel->readAhead(ports.read, [&, readText = ports.readText](std::string_view text) {
        std::optional<DisplayChannel::EventApply> apply = readText(text);
        if (apply) {
            const boost::json::value update = boost::json::parse(text);
            readAsText.push_back(boost::json::value_to<std::string>(update.at("orders").at(0).at("id")));
        }
        return apply;
    });
    std::vector<std::string> carts;
    QObject::connect(&display.state(), &DisplayState::rebuildRequested, relay.get(), [&] {
        const auto &lines = display.state().cartLines();
        const std::string first = lines.empty() ? std::string() : lines.front().id.value_or(std::string());
        if (!first.empty() && (carts.empty() || carts.back() != first))
            carts.push_back(first);
        const std::string &message = display.state().fields().paymentMessage;
        if (!message.empty() && (messages.empty() || messages.back() != message))
            messages.push_back(message);
    });
    const auto cart = [](const std::string &id, const char *badMember = nullptr) {
        boost::json::value update = boost::json::parse(lunchCart().toStdString());
        boost::json::object &first = update.at("orders").as_array().at(0).as_object();
        first["id"] = id;
        if (badMember)
            first[badMember] = "not a number";
        return QByteArray::fromStdString(boost::json::serialize(update));
    };

    InfoLog log;
    received.clear();
    ASSERT_EQ(relay->publish(Code, cart("t1")), 1);
    ASSERT_EQ(relay->publish(Code, cart("bad", "count")), 1);
    ASSERT_EQ(relay->publish(Code, R"({"status":"Payment Processing","message":"Insert card"})"), 1);
    ASSERT_EQ(relay->publish(Code, "orders please"), 1);
    ASSERT_EQ(relay->publish(Code, cart("t2")), 1);
    ASSERT_TRUE(barrier());

    EXPECT_EQ(readAsText, (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(carts, (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Insert card"}));
    // The update with a bad line is refused whole, with the line and the member named.
    EXPECT_EQ(log.lines.filter(QStringLiteral("orders[0].count: expected a number, got a string")).size(), 1)
        << log.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.lines.filter(QStringLiteral("frame is not JSON")).size(), 1);
}

} // namespace
