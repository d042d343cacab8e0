/*
 * Checks how a display obtains its pairing code and what happens to the pairing dialog afterwards.
 * Each case sets the environment and the stored settings first, then builds a LinkService over a
 * DisplayFixture and calls initSocket, which is where the code is settled and the dialog opened.
 * The first test connects to a relay inside the process, so the channel subscription can be
 * observed as well as the stored and shown code. The second needs no relay and moves the fixture's
 * manual clock instead of waiting.
 */
#include "link/pairing.h"
#include "app/displaywiring.h"
#include "relay/relayserver.h"

#include "link/linktestsupport.h"

#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Sets or removes SECOND_DISPLAY_CODE for one scope.
class HostCode
{
public:
    // No value removes the variable, so one set outside the test cannot leak into a case; an empty
    // value is still set, which is a case of its own.
    explicit HostCode(const std::optional<QByteArray> &code)
    {
        if (code)
            qputenv("SECOND_DISPLAY_CODE", *code);
        else
            qunsetenv("SECOND_DISPLAY_CODE");
    }
    ~HostCode() { qunsetenv("SECOND_DISPLAY_CODE"); }
};

// Which code wins among the host's, the stored one and a fresh draw; the winner is stored, shown
// and names the channel, and the stored store is loaded.
TEST(Pairing, CodeComesFromTheHostThenTheSettingsThenADraw)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> host;
        // A JSON value rather than a string, so that a case can store something that is not text,
        // such as 42.
        std::optional<boost::json::value> storedKey;
        std::optional<std::string> storedStore;
        std::optional<quint32> draw; // none: the system's generator
        std::string expected;        // empty: any drawn code
    };
    // The split literal ends the hex escape before the digit 5, which would otherwise be read as
    // part of it. Where a code should win over the draw, the draw is a different number (1 against
    // 555 or 999), so the result shows which source was used.
    const std::vector<Case> cases{
        {"host code beats a stored one", "555", boost::json::value("999"), "77", 1, "555"},
        {"empty host code counts as none", "", boost::json::value("999"), std::nullopt, 1, "999"},
        {"host code that is not UTF-8 counts as none", QByteArray("\xff\xfe" "5"), boost::json::value("999"),
         std::nullopt, 1, "999"},
        {"stored code without a host", std::nullopt, boost::json::value("999"), std::nullopt, 1, "999"},
        {"empty stored code is drawn anew", std::nullopt, boost::json::value(""), "77", 0, "0"},
        {"nothing stored", std::nullopt, std::nullopt, std::nullopt, 9'999'999, "9999999"},
        {"stored code that is not text", std::nullopt, boost::json::value(42), std::nullopt, 123, "123"},
        {"the system's generator", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
    };

    RelayOptions options;
    options.pingInterval = std::chrono::hours(1);
    RelayServer relay(options);
    ASSERT_TRUE(relay.listen());
    QStringList subscriptions;
    QObject::connect(&relay, &RelayServer::subscribed, &relay,
                     [&](const QString &, const QString &channel) { subscriptions.append(channel); });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostCode host(c.host);
        DisplayFixture display;
        // Settings go in before the first call of state(), which creates and initialises the
        // display state.
        if (c.storedKey)
            display.settings.write("KEY", *c.storedKey);
        if (c.storedStore)
            display.settings.write("RES_ID", boost::json::value(*c.storedStore));
        PairingSources sources;
        int draws = 0;
        // The comma expression counts the call and then returns the case's number. Without a draw,
        // drawCode keeps its default.
        if (c.draw)
            sources.drawCode = [&] { return ++draws, *c.draw; };
        // Several cases expect 999, so a subscription left from an earlier one would satisfy the
        // wait below.
        subscriptions.clear();

        LinkService link(displayPorts(display.state()), relay.appUrl(), display.clock, sources);
        link.initSocket();

        const std::string code = display.state().fields().pairingCode;
        // Accepts 0 to 9999999 without leading zeros.
        if (c.expected.empty())
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,6})$")).match(QString::fromStdString(code)).hasMatch())
                << code;
        else
            EXPECT_EQ(code, c.expected);
        // One draw if the drawn number is the expected code, else none: draw 0 with "0" expects 1,
        // draw 1 with "555" expects 0.
        EXPECT_EQ(draws, c.draw && c.expected == std::to_string(*c.draw) ? 1 : 0);
        EXPECT_EQ(display.settings.readText("KEY"), code);
        EXPECT_EQ(display.state().fields().currentStoreId, c.storedStore.value_or(""));
        std::vector<std::string> expectedCalls{"openPairingDialog " + code};
        if (c.storedStore)
            expectedCalls.push_back("getImages");
        // Compares the whole log, so the order counts and an extra dialog or image call fails too.
        EXPECT_EQ(display.log.calls, expectedCalls);
        // The sockets work asynchronously, and qWaitFor runs the event loop while it waits.
        EXPECT_TRUE(QTest::qWaitFor([&] { return subscriptions.contains(QString::fromStdString(code)); }, 5000))
            << "the channel is not named by the code";
    }
}

// Five seconds after pairing the dialog on top is closed, whichever it is, if one is open.
TEST(Pairing, FiveSecondCheckClosesTheTopmostDialogOnlyIfOneIsOpen)
{
    struct Case
    {
        const char *name;
        // Edits the fake's list of open dialogs directly; the last entry is the topmost.
        std::function<void(std::vector<std::string> &)> meanwhile;
        std::vector<std::string> calls;
        std::vector<std::string> stillOpen;
    };
    const std::vector<Case> cases{
        {"pairing dialog still open", [](auto &) {}, {"closeTopmost pairing"}, {}},
        {"dismissed by a tap", [](auto &open) { open.clear(); }, {}, {}},
        {"dismissed, device information open",
         [](auto &open) { open = {"device"}; }, {"closeTopmost device"}, {}},
        {"weight dialog over it", [](auto &open) { open.push_back("weight"); }, {"closeTopmost weight"}, {"pairing"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostCode host(QByteArray("31"));
        DisplayFixture display;
        // Nothing listens on this port, so the dialog has to open and close without a connection.
        LinkService link(displayPorts(display.state()), QUrl(QStringLiteral("ws://127.0.0.1:%1/app/key").arg(closedPort())),
                         display.clock);
        link.initSocket();
        ASSERT_EQ(display.dialogs.open, std::vector<std::string>{"pairing"});
        c.meanwhile(display.dialogs.open);
        // Drops the opening of the pairing dialog, leaving only what the timed check does.
        display.log.clear();

        // Stops 1 ms short of the limit to show that nothing closes early; the next single
        // millisecond reaches it.
        display.clock.advance(LinkService::pairingDialogMs - 1);
        EXPECT_TRUE(display.log.calls.empty());
        display.clock.advance(1);
        EXPECT_EQ(display.log.calls, c.calls);
        EXPECT_EQ(display.dialogs.open, c.stillOpen);
        link.closeSocket();
    }
}

} // namespace
