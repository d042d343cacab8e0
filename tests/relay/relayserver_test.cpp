/*
 * Drives a running RelayServer through both of its sides: WebSocket clients subscribe to channels,
 * and HTTP requests publish events that the relay passes on to them. Results are read from the
 * HTTP replies, from the frames each client collected and from the relay's signals, recorded by
 * QSignalSpy. Relay, clients and spies share one thread, so a test has to wait by running the
 * event loop; a blocking wait for the relay's answer would keep the relay from giving it. Tests
 * that need other limits call start() again before they create clients, since that replaces the
 * relay and its ports.
 */
#include "relay/relayserver.h"

#include "relay/httptestclient.h"
#include "relay/relaytestclient.h"

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

namespace {

const QString Key = QStringLiteral("relaytestkey00000001");

// The common base for the tests: a test copies it, changes the limit it is about and hands it to
// start(), so everything else keeps the defaults of RelayOptions.
RelayOptions testOptions()
{
    RelayOptions options;
    options.appKey = Key;
    // Long enough that keep-alive pings never show up in tests about something else.
    options.pingInterval = std::chrono::minutes(10);
    return options;
}

// Splits at the first question mark, because setPath() would take it as part of the path and
// percent-encode it: "/app/k?protocol=7" becomes path "/app/k" and query "protocol=7". Without
// one, indexOf() returns -1 and left(-1) yields the whole text. The URL is taken by value, so the
// caller's copy stays as it was.
QUrl withPath(QUrl url, const QString &pathAndQuery)
{
    const qsizetype question = pathAndQuery.indexOf(QLatin1Char('?'));
    url.setPath(pathAndQuery.left(question));
    if (question >= 0)
        url.setQuery(pathAndQuery.mid(question + 1));
    return url;
}

// Gives each test a relay of its own, started with the default options in SetUp(). Clients are
// locals of the test body and therefore go before the relay does.
class RelayServerTest : public ::testing::Test
{
protected:
    // The assignment destroys a relay started earlier. Clients, spies and port numbers taken from
    // that one are of no use afterwards, so they must be created after the last start().
    void start(RelayOptions options = testOptions())
    {
        relay = std::make_unique<RelayServer>(options);
        ASSERT_TRUE(relay->listen()) << relay->errorString().toStdString();
        ASSERT_NE(relay->webSocketPort(), 0);
        ASSERT_NE(relay->httpPort(), 0);
        ASSERT_NE(relay->webSocketPort(), relay->httpPort());
    }

    void SetUp() override { start(); }

    // A connected client subscribed to `channel` (none for an empty name).
    std::unique_ptr<RelayTestClient> subscriber(const QString &channel, bool answerPings = true)
    {
        auto client = std::make_unique<RelayTestClient>(answerPings);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in
        // a function that returns one. After a failure the client is still handed back and the
        // test goes on.
        EXPECT_TRUE(client->open(relay->appUrl()));
        if (!channel.isEmpty()) {
            EXPECT_TRUE(client->subscribe(channel));
        }
        return client;
    }

    // The channel goes into the path as given, so a name with reserved characters has to be
    // percent-encoded by the caller.
    RawHttpReply post(const QByteArray &channel, const QByteArray &body)
    {
        return rawHttp(relay->httpPort(), httpRequest("POST", "/channels/" + channel + "/events", body));
    }

    std::unique_ptr<RelayServer> relay;
};

// Takes one client per path through its whole life: connect, subscribe, subscribe again,
// unsubscribe, close. Both runs use the same relay, so each must leave it without clients before
// the next begins.
TEST_F(RelayServerTest, ConnectsWithOrWithoutQueryStringAndSubscribes)
{
    const std::vector<QString> paths = {
        QStringLiteral("/app/") + Key,
        QStringLiteral("/app/") + Key + QStringLiteral("?protocol=7&client=js&version=8.4.0&flash=false"),
    };
    QStringList socketIds;
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        RelayTestClient client;
        ASSERT_TRUE(client.open(withPath(relay->baseUrl(), path)));

        // The first frame announces the connection; its data is JSON text, not an object.
        const auto first = RelayTestClient::parse(client.texts.value(0));
        ASSERT_TRUE(first);
        EXPECT_EQ(RelayTestClient::eventName(client.texts.value(0)), "pusher:connection_established");
        const boost::json::value *data = first->if_contains("data");
        ASSERT_TRUE(data && data->is_string());
        // The second parse is needed because the data member is a string that itself holds JSON;
        // the socket id and the timeout are inside that inner object.
        const auto established = RelayTestClient::parse(QString::fromStdString(std::string(data->as_string())));
        ASSERT_TRUE(established);
        const boost::json::value *socketId = established->if_contains("socket_id");
        ASSERT_TRUE(socketId && socketId->is_string());
        const QString id = QString::fromStdString(std::string(socketId->as_string()));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(id).hasMatch()) << id.toStdString();
        socketIds.append(id);
        const boost::json::value *timeout = established->if_contains("activity_timeout");
        ASSERT_TRUE(timeout && timeout->is_int64());
        EXPECT_GT(timeout->as_int64(), 0);

        // Created after the connection and read before the repeated subscribe, so its count of 1
        // stands for the first subscription alone.
        QSignalSpy subscribed(relay.get(), &RelayServer::subscribed);
        ASSERT_TRUE(client.subscribe(QStringLiteral("123")));
        const auto succeeded = RelayTestClient::parse(client.texts.constLast());
        ASSERT_TRUE(succeeded);
        // Boost.JSON objects keep their insertion order, so comparing the serialized text also
        // fixes the order of the members, and shows that data is the text "{}" and not an empty
        // object.
        EXPECT_EQ(boost::json::serialize(*succeeded),
                  R"({"event":"pusher_internal:subscription_succeeded","channel":"123","data":"{}"})");
        EXPECT_EQ(relay->subscriberCount(QStringLiteral("123")), 1);
        ASSERT_EQ(subscribed.count(), 1);
        EXPECT_EQ(subscribed.at(0).at(0).toString(), id);

        // Subscribing twice keeps one subscription.
        ASSERT_TRUE(client.subscribe(QStringLiteral("123")));
        EXPECT_EQ(relay->subscriberCount(QStringLiteral("123")), 1);

        client.send(R"({"event":"pusher:unsubscribe","data":{"channel":"123"}})");
        // The test waits for no reply to an unsubscribe; it polls the relay's own count until the
        // message has been handled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return relay->subscriberCount(QStringLiteral("123")) == 0; }, 5000));
        client.socket.close();
        EXPECT_TRUE(client.waitForClose());
        EXPECT_TRUE(QTest::qWaitFor([&] { return relay->clientCount() == 0; }, 5000));
    }
    // Both ids come from the same relay, so an id must not be used again for the second connection
    // even though the first is already closed.
    EXPECT_NE(socketIds.value(0), socketIds.value(1));
}

// A refused client still gets as far as a WebSocket: it receives one error frame and is then
// closed with the same code. A path below /app/ that does not match the key gives 4001, even when
// the key is followed by "/extra"; a path outside /app/ gives 4005, and protocol=3 with the right
// key gives 4007.
TEST_F(RelayServerTest, RefusesUnknownKeysAndPaths)
{
    struct Case
    {
        QString path;
        int code;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("/app/someotherkey0000001"), 4001},
        {QStringLiteral("/app/someotherkey0000001?protocol=7&client=js&version=8.4.0&flash=false"), 4001},
        {QStringLiteral("/app/") + Key + QStringLiteral("/extra"), 4001},
        {QStringLiteral("/app/"), 4001},
        {QStringLiteral("/"), 4005},
        {QStringLiteral("/apps/") + Key, 4005},
        {QStringLiteral("/app/") + Key + QStringLiteral("?protocol=3"), 4007},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        RelayTestClient client;
        // Opens the socket itself and waits for the close, since no established connection is
        // expected here.
        client.socket.open(withPath(relay->baseUrl(), c.path));
        ASSERT_TRUE(client.waitForClose());
        EXPECT_EQ(client.closeCode, c.code);
        // Exactly one frame: the error must not be preceded by a connection_established, which
        // would make the client believe it was accepted.
        ASSERT_EQ(client.texts.size(), 1);
        EXPECT_EQ(RelayTestClient::eventName(client.texts[0]), "pusher:error");
        const auto error = RelayTestClient::parse(client.texts[0]);
        ASSERT_TRUE(error);
        const boost::json::value &data = error->at("data");
        ASSERT_TRUE(data.is_object());
        EXPECT_EQ(data.as_object().at("code"), boost::json::value(c.code));
        EXPECT_FALSE(data.as_object().at("message").as_string().empty());
        EXPECT_EQ(relay->clientCount(), 0);
    }
}

// All rows go through one connection in turn. A message that closed it, or left a channel behind,
// would therefore show up at once in the checks at the end of its row.
TEST_F(RelayServerTest, RejectsBadClientMessagesAndKeepsTheConnection)
{
    struct Case
    {
        const char *name;
        QByteArray message;
        // Without a value the error must carry "code": null. The member has to be present all the
        // same, because at() throws when it is missing.
        std::optional<int> code;
    };
    // Private and presence channels are the two rows with a code, 4009. Malformed names, a name of
    // 165 letters, wrong JSON shapes and client events are all answered with a null code.
    const std::vector<Case> cases = {
        {"private channel", R"({"event":"pusher:subscribe","data":{"channel":"private-123"}})", 4009},
        {"presence channel", R"({"event":"pusher:subscribe","data":{"channel":"presence-123"}})", 4009},
        {"space in name", R"({"event":"pusher:subscribe","data":{"channel":"bad name"}})", std::nullopt},
        {"slash in name", R"({"event":"pusher:subscribe","data":{"channel":"a/b"}})", std::nullopt},
        {"empty name", R"({"event":"pusher:subscribe","data":{"channel":""}})", std::nullopt},
        {"name too long", R"({"event":"pusher:subscribe","data":{"channel":")" + QByteArray(165, 'a') + R"("}})",
         std::nullopt},
        {"name not text", R"({"event":"pusher:subscribe","data":{"channel":123}})", std::nullopt},
        {"no data", R"({"event":"pusher:subscribe"})", std::nullopt},
        {"data not an object", R"({"event":"pusher:subscribe","data":[1]})", std::nullopt},
        {"not JSON", "hello", std::nullopt},
        {"JSON array", "[1,2]", std::nullopt},
        {"no event name", R"({"data":{}})", std::nullopt},
        {"client event", R"({"event":"client-note","channel":"123","data":{}})", std::nullopt},
    };
    auto client = subscriber(QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Remembers how many frames have come so far, so that the search below finds the error for
        // this row and not the one left from the row before.
        const qsizetype from = client->texts.size();
        client->send(c.message);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->indexOf("pusher:error", from) >= 0; }, 5000));
        const auto error = RelayTestClient::parse(client->texts[client->indexOf("pusher:error", from)]);
        ASSERT_TRUE(error);
        const boost::json::value &code = error->at("data").as_object().at("code");
        EXPECT_EQ(code, c.code ? boost::json::value(*c.code) : boost::json::value(nullptr));
        // A refused subscribe must not create the channel either, not even an empty one.
        EXPECT_TRUE(relay->channels().isEmpty());
        EXPECT_FALSE(client->closed);
    }
    // Data as JSON text, as some clients send it, still subscribes.
    client->send(R"({"event":"pusher:subscribe","data":"{\"channel\":\"123\"}"})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay->subscriberCount(QStringLiteral("123")) == 1; }, 5000));
}

TEST_F(RelayServerTest, AnswersAClientPing)
{
    auto client = subscriber(QString());
    client->send(R"({"event":"pusher:ping","data":{}})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->indexOf("pusher:pong") >= 0; }, 5000));
    // The count is checked as well as the presence, so one ping is not answered twice. The long
    // ping interval keeps the relay's own keep-alive out of the exchange.
    EXPECT_EQ(client->count("pusher:pong"), 1);
}

TEST_F(RelayServerTest, PublishesTheBodyAsItIsToSubscribersOfThatChannelOnly)
{
    auto first = subscriber(QStringLiteral("123"));
    auto second = subscriber(QStringLiteral("123"));
    auto other = subscriber(QStringLiteral("456"));

    // Whitespace, key order, escapes, non-ASCII text and number forms must all survive.
    const QByteArray body = " {\"orders\":[{\"name\":\"Caf\xC3\xA9 \\u00e9\\n\",\"qty\":1.50,\"price\":2E1}],"
                            "\"b\":1,\"a\":null}\n";
    // Created once the three clients are subscribed and before the post, so it records this
    // publish from the start.
    QSignalSpy published(relay.get(), &RelayServer::published);
    const RawHttpReply reply = post("123", body);
    ASSERT_EQ(reply.status, 200) << reply.all.toStdString();
    // Two of the three clients are on channel 123, and the reply counts those two. The published
    // signal has to report the same number as its second argument.
    EXPECT_EQ(reply.body, R"({"subscribers":2})");
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(published.at(0).at(1).toInt(), 2);

    // A marker published afterwards arrives after anything sent before it on the same connection,
    // so once it is there, what came before is all there is.
    const QByteArray marker = R"({"marker":true})";
    ASSERT_EQ(post("123", marker).status, 200);
    ASSERT_EQ(post("456", marker).status, 200);
    ASSERT_TRUE(first->waitForEvents(2));
    ASSERT_TRUE(second->waitForEvents(2));
    ASSERT_TRUE(other->waitForEvents(1));
    for (RelayTestClient *client : {first.get(), second.get()}) {
        ASSERT_EQ(client->events.size(), 2);
        // The text is turned back into UTF-8 and compared byte for byte. Parsing and serializing
        // the body again would turn 1.50 into another form and lose the spaces around the object.
        EXPECT_EQ(client->events[0].toUtf8(), body);
        EXPECT_EQ(client->events[1].toUtf8(), marker);
    }
    // The marker is the whole list, so the event published earlier on 123 did not reach the client
    // on 456.
    EXPECT_EQ(other->events, QStringList{QString::fromUtf8(marker)});

    // Nobody on the channel: accepted, delivered to none.
    const RawHttpReply none = post("789", marker);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.body, R"({"subscribers":0})");
}

// Several events in one request, one JSON object a line, each published as it stands and in
// order; one bad line refuses the whole request.
TEST_F(RelayServerTest, PublishesEachLineOfABatchInOrderOrNoneOfThem)
{
    auto client = subscriber(QStringLiteral("123"));
    // Writes the request by hand because the content type is what asks for a batch: with
    // application/x-ndjson each line is an event of its own, whereas two objects in a plain JSON
    // body are refused.
    const auto postLines = [this](const QByteArray &body) {
        return rawHttp(relay->httpPort(), "POST /channels/123/events HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/x-ndjson; charset=utf-8\r\nContent-Length: "
                                              + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    };
    QSignalSpy published(relay.get(), &RelayServer::published);

    QByteArray tooMany;
    // Runs up to and including the limit, which makes kMaxBatchEvents + 1 lines, one more than a
    // batch may hold. Each line is a valid event, so the number alone is the reason for the
    // refusal.
    for (int i = 0; i <= RelayServer::kMaxBatchEvents; ++i)
        tooMany += "{}\n";
    const struct
    {
        const char *name;
        QByteArray body;
    } refused[] = {
        {"a bad line among good ones", "{\"a\":1}\n{\"b\":\n{\"c\":3}\n"},
        {"an array line", "{\"a\":1}\n[{\"b\":2}]\n"},
        {"an object over two lines", "{\"a\":\n1}\n"},
        {"no event", ""},
        {"only blank lines", "\n \r\n\n"},
        {"too many events", tooMany},
    };
    // Blank lines are no events, so a body made of nothing else is refused like an empty one. An
    // object has to end on the line it began on.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const RawHttpReply reply = postLines(c.body);
        EXPECT_EQ(reply.status, 400) << reply.all.left(300).toStdString();
        EXPECT_FALSE(reply.error().empty()) << reply.body.toStdString();
    }
    // Counted after all rows: even {"a":1}, which stands before the bad line in the first row,
    // must not have gone out. The whole batch has to be checked before its first event is
    // published.
    EXPECT_EQ(published.count(), 0);

    const QByteArray events[] = {R"({"orders":[{"qty":1.50}]})", R"({"status":"Payment Processing"})",
                                 R"( {"Weight":0.25, "price":2E1} )"};
    // Mixes the separators on purpose: a blank line after the first event, CRLF after the second
    // and no line end after the third. The blank line is skipped and the CR is not part of the
    // event, but the spaces around the third object are kept.
    const RawHttpReply reply = postLines(events[0] + "\n\n" + events[1] + "\r\n" + events[2]);
    ASSERT_EQ(reply.status, 200) << reply.all.toStdString();
    EXPECT_EQ(reply.body, R"({"subscribers":1,"events":3})");
    ASSERT_TRUE(client->waitForEvents(3));
    ASSERT_EQ(client->events.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client->events[i].toUtf8(), events[i]);
}

TEST_F(RelayServerTest, ListsChannelsWithTheirSubscriberCounts)
{
    auto first = subscriber(QStringLiteral("123"));
    auto second = subscriber(QStringLiteral("123"));
    auto other = subscriber(QStringLiteral("456"));
    // Puts a second subscription on the same client, under a name that uses the punctuation a
    // channel name may hold. The list must show it unescaped and as a channel of its own.
    ASSERT_TRUE(other->subscribe(QStringLiteral("a-b_c=d@e,f.g;h")));

    RawHttpReply reply = rawHttp(relay->httpPort(), httpRequest("GET", "/channels"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"channels":{"123":{"subscription_count":2},"456":{"subscription_count":1},)"
                          R"("a-b_c=d@e,f.g;h":{"subscription_count":1}}})");

    other->socket.close();
    // The close reaches the relay through the event loop, so the list is asked for after the relay
    // has dropped the client. Both of its channels then vanish from the reply, since a channel
    // without subscribers is not listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->clientCount() == 2; }, 5000));
    // A query string on the path must not turn the request into an unknown path.
    reply = rawHttp(relay->httpPort(), httpRequest("GET", "/channels?with_count=1"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"channels":{"123":{"subscription_count":2}}})");
}

// Sends each bad request on a connection of its own and expects a fitting status with an error
// text. One client stays subscribed throughout, so at the end it can show that the relay still
// works.
TEST_F(RelayServerTest, AnswersBadHttpRequestsWithAClientErrorAndPublishesNothing)
{
    auto client = subscriber(QStringLiteral("123"));
    QSignalSpy published(relay.get(), &RelayServer::published);
    // The body limit is 8 MiB, 8388608 bytes, and this is one byte more, 8388609.
    const QByteArray tooLong = QByteArray::number(8 * 1024 * 1024 + 1);

    struct Case
    {
        const char *name;
        QByteArray request;
        int status;
    };
    // In the row sent whole, the JSON around the filler takes 8 bytes, six before it and two
    // after, so 8388601 letters make a body of exactly 8388609 bytes. The length of twenty nines
    // does not fit into 64 bits and still has to count as too large, 413, and not as malformed.
    // The binary row passes its length explicitly because a zero byte would otherwise end the
    // literal early.
    const std::vector<Case> cases = {
        {"not JSON", httpRequest("POST", "/channels/123/events", "{\"orders\":"), 400},
        {"array", httpRequest("POST", "/channels/123/events", "[{\"orders\":[]}]"), 400},
        {"string", httpRequest("POST", "/channels/123/events", "\"orders\""), 400},
        {"two objects", httpRequest("POST", "/channels/123/events", "{} {}"), 400},
        {"invalid UTF-8", httpRequest("POST", "/channels/123/events", "{\"name\":\"\xC3\x28\"}"), 400},
        {"empty body", httpRequest("POST", "/channels/123/events", ""), 400},
        {"bad channel name", httpRequest("POST", "/channels/bad%20name/events", "{}"), 400},
        {"encoded slash in channel name", httpRequest("POST", "/channels/a%2Fb/events", "{}"), 400},
        {"body over the limit, announced with Expect",
         "POST /channels/123/events HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " + tooLong
             + "\r\n\r\n",
         413},
        {"body over the limit, sent whole",
         "POST /channels/123/events HTTP/1.1\r\nHost: x\r\nContent-Length: " + tooLong + "\r\n\r\n{\"a\":\""
             + QByteArray(8 * 1024 * 1024 + 1 - 8, 'x') + "\"}",
         413},
        {"absurd length", "POST /channels/123/events HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999\r\n\r\n",
         413},
        {"unknown path", httpRequest("POST", "/publish", "{}"), 404},
        {"unknown sub-path", httpRequest("POST", "/channels/123/events/x", "{}"), 404},
        {"GET on events", httpRequest("GET", "/channels/123/events"), 405},
        {"PUT on events", httpRequest("PUT", "/channels/123/events", "{}"), 405},
        {"POST on channels", httpRequest("POST", "/channels", "{}"), 405},
        {"garbage request line", "HELLO\r\n\r\n", 400},
        {"binary garbage", QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 16), 400},
        {"bare LF", "GET /channels HTTP/1.1\nHost: x\n\n", 400},
        {"absolute target", "GET http://x/channels HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"space in target", "GET /chan nels HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"no Host", "GET /channels HTTP/1.1\r\n\r\n", 400},
        {"header without colon", "GET /channels HTTP/1.1\r\nHost: x\r\nBroken\r\n\r\n", 400},
        {"space before colon", "GET /channels HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"folded header", "GET /channels HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n 2\r\n\r\n", 400},
        {"length not a number", "POST /channels/123/events HTTP/1.1\r\nHost: x\r\nContent-Length: 2a\r\n\r\n{}", 400},
        {"conflicting lengths",
         "POST /channels/123/events HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{} ", 400},
        {"no length", "POST /channels/123/events HTTP/1.1\r\nHost: x\r\n\r\n{}", 411},
        {"chunked", "POST /channels/123/events HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
         501},
        {"head too large", "GET /channels HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n", 431},
        {"HTTP/2", "GET /channels HTTP/2.0\r\nHost: x\r\n\r\n", 505},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RawHttpReply reply = rawHttp(relay->httpPort(), c.request);
        EXPECT_EQ(reply.status, c.status) << reply.all.left(300).toStdString();
        EXPECT_FALSE(reply.error().empty()) << reply.body.toStdString();
        // HTTP requires a 405 to name the methods the path does accept, in an Allow header.
        if (c.status == 405) {
            EXPECT_TRUE(reply.head.contains("\r\nAllow: ")) << reply.head.toStdString();
        }
    }
    // One check for all rows, including those whose body {} would be a valid event if the path,
    // the method or the headers were right.
    EXPECT_EQ(published.count(), 0);

    // The connection of every rejected request is gone and the relay still publishes.
    const QByteArray marker = R"({"marker":true})";
    ASSERT_EQ(post("123", marker).status, 200);
    ASSERT_TRUE(client->waitForEvents(1));
    EXPECT_EQ(client->events, QStringList{QString::fromUtf8(marker)});
}

TEST_F(RelayServerTest, AnswersExpectContinueBeforeTheBody)
{
    auto client = subscriber(QStringLiteral("123"));
    // A socket of its own, because this test has to stop between the head and the body, while
    // rawHttp takes the request as one piece.
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, relay->httpPort());
    // May block although the relay runs on this thread: the system completes the TCP connection
    // for a listening port before the relay accepts it.
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write("POST /channels/123/events HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.contains("\r\n\r\n"); }, 5000));
    // The interim answer must be all there is at this point. A final status sent now would mean
    // that the relay had not waited for the two bytes announced.
    EXPECT_EQ(received, "HTTP/1.1 100 Continue\r\n\r\n");
    socket.write("{}");
    // The relay closes the connection after its reply, so once the socket is unconnected the reply
    // has arrived in full.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_TRUE(received.contains("HTTP/1.1 200 OK\r\n")) << received.toStdString();
    EXPECT_TRUE(client->waitForEvents(1));
}

TEST_F(RelayServerTest, AnswersASlowRequestWithATimeout)
{
    RelayOptions options = testOptions();
    options.httpRequestTimeout = std::chrono::milliseconds(300);
    start(options);
    // The head lacks its closing empty line, so the request stays incomplete until the 300 ms set
    // above have run out. The client must get a 408 then, not a silent close.
    const RawHttpReply reply = rawHttp(relay->httpPort(), "POST /channels/123/events HTTP/1.1\r\nHost: x\r\n");
    EXPECT_EQ(reply.status, 408) << reply.all.toStdString();
}

TEST_F(RelayServerTest, ClosesAClientThatSendsAnOversizedMessage)
{
    RelayOptions options = testOptions();
    // Small enough that the message of more than 2000 bytes below exceeds it. The size is judged
    // before the content: the overlong name would otherwise earn an error frame and leave the
    // connection open.
    options.maxClientMessageBytes = 1024;
    start(options);
    auto client = subscriber(QStringLiteral("123"));
    client->send(R"({"event":"pusher:subscribe","data":{"channel":")" + QByteArray(2000, 'a') + R"("}})");
    ASSERT_TRUE(client->waitForClose());
    EXPECT_EQ(client->closeCode, int(QWebSocketProtocol::CloseCodeTooMuchData));
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay->clientCount() == 0; }, 5000));
    // Closing for size has to clean up like any other close, so the subscription to 123 made
    // earlier goes with the client.
    EXPECT_TRUE(relay->channels().isEmpty());
}

// Two clients on the same channel differ in one thing, whether they answer pings. The relay must
// tell them apart by connection and close the silent one with 4201.
TEST_F(RelayServerTest, PingsClientsAndClosesThoseThatDoNotAnswer)
{
    RelayOptions options = testOptions();
    options.pingInterval = std::chrono::milliseconds(200);
    start(options);
    auto answering = subscriber(QStringLiteral("123"), true);
    auto silent = subscriber(QStringLiteral("123"), false);
    QSignalSpy pongs(relay.get(), &RelayServer::pongReceived);
    // Two steps, because the data of the first frame is JSON text: the outer call extracts the
    // socket id from what the inner call returned.
    const QString answeringId = QString::fromStdString(
        RelayTestClient::field(QString::fromStdString(RelayTestClient::field(answering->texts[0], "data")), "socket_id"));

    ASSERT_TRUE(silent->waitForClose(5000));
    EXPECT_EQ(silent->closeCode, 4201);
    // It must have been asked at least once before it was closed; a client that was not pinged had
    // nothing to answer.
    EXPECT_GE(silent->count("pusher:ping"), 1);
    EXPECT_EQ(relay->subscriberCount(QStringLiteral("123")), 1);

    // Three more rounds: the relay gets each answer and keeps the answering client.
    const qsizetype pongsBefore = pongs.count();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pongs.count() >= pongsBefore + 3; }, 5000));
    EXPECT_FALSE(answering->closed);
    EXPECT_EQ(relay->subscriberCount(QStringLiteral("123")), 1);
    // The spy was set up after both clients had connected, and each pong it recorded must bear the
    // id of the answering one.
    for (const auto &pong : pongs)
        EXPECT_EQ(pong.at(0).toString(), answeringId);
}

// Uses the relay's methods directly instead of HTTP. publish() sends text that the HTTP side would
// refuse with 400, which lets other tests feed a client bad data.
TEST_F(RelayServerTest, InProcessControlsReachClients)
{
    auto client = subscriber(QStringLiteral("123"));
    QSignalSpy messages(relay.get(), &RelayServer::messageReceived);

    // Unchecked text and binary frames, as a hostile relay could send them.
    EXPECT_EQ(relay->publish(QStringLiteral("123"), "not json"), 1);
    // The length is passed because the first byte is zero; without it the array would be empty.
    EXPECT_EQ(relay->publishBinary(QStringLiteral("123"), QByteArray("\x00\x01", 2)), 1);
    relay->pingClients();
    // With a ping interval of ten minutes, the single ping counted here is the one pingClients()
    // sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->binaries.isEmpty() && client->count("pusher:ping") == 1; }, 5000));
    EXPECT_EQ(client->events, QStringList{QStringLiteral("not json")});
    EXPECT_EQ(client->binaries, QList<QByteArray>{QByteArray("\x00\x01", 2)});

    // The client's pong is reported as sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    // The second argument of the signal is the message text, which must be passed on unchanged.
    EXPECT_EQ(messages.constLast().at(1).toString(), QString::fromLatin1(RelayTestClient::DisplayPong));

    relay->disconnectClients();
    ASSERT_TRUE(client->waitForClose());
    // Going away is the WebSocket code for an endpoint that is shutting down, so a client can tell
    // this from a refusal of its own doing.
    EXPECT_EQ(client->closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    EXPECT_TRUE(QTest::qWaitFor([&] { return relay->clientCount() == 0; }, 5000));
}

// An object nested `depth` levels deep.
QByteArray nested(int depth)
{
    // The innermost object is the plain {}, so one level fewer is wrapped around it: nested(1) is
    // {} and nested(3) is {"a":{"a":{}}}.
    return QByteArray("{\"a\":").repeated(depth - 1) + "{}" + QByteArray("}").repeated(depth - 1);
}

// Tests both sides of the limit: 32 levels are published, 33 are refused with 400.
TEST_F(RelayServerTest, PublishesEventsExactlyAsDeepAsTheDisplayReads)
{
    auto client = subscriber(QStringLiteral("123"));
    EXPECT_EQ(post("123", nested(32)).status, 200);
    const RawHttpReply tooDeep = post("123", nested(33));
    EXPECT_EQ(tooDeep.status, 400);
    EXPECT_NE(tooDeep.error().find("JSON"), std::string::npos) << tooDeep.body.toStdString();
    ASSERT_TRUE(client->waitForEvents(1));
    // Gives a wrongly published second event time to arrive. Without the pause the list could be
    // compared before such an event was read.
    QTest::qWait(50);
    EXPECT_EQ(client->events, QStringList{QString::fromUtf8(nested(32))});
}

// A browser lets any page send a form-like POST to a local address without asking first, so the
// relay has to judge the request by its headers: a Host that names it, no foreign Origin, and a
// JSON content type, which a page cannot send to another origin without a preflight request.
TEST_F(RelayServerTest, RefusesPublishesAWebPageCouldSend)
{
    RelayOptions options = testOptions();
    options.allowedOrigins = {QStringLiteral("https://pos.example")};
    start(options);
    auto client = subscriber(QStringLiteral("123"));
    QSignalSpy published(relay.get(), &RelayServer::published);
    const QByteArray port = QByteArray::number(relay->httpPort());
    const QByteArray json = "Content-Type: application/json\r\n";

    struct Case
    {
        const char *name;
        QByteArray method;
        QByteArray headers;
        int status;
    };
    // Each refused row spoils one header and leaves the others acceptable, so its status shows
    // which check fired: 421 for Host, 403 for Origin, 415 for the content type. A missing Origin
    // is fine, as programs other than browsers send none, but the literal "null" counts as a
    // foreign one. The media type is matched in full, ignoring case and parameters, so
    // application/jsonp does not pass.
    const std::vector<Case> cases = {
        {"a publisher on this machine", "POST", "Host: 127.0.0.1\r\n" + json, 200},
        {"host with the port", "POST", "Host: 127.0.0.1:" + port + "\r\n" + json, 200},
        {"localhost", "POST", "Host: LocalHost:" + port + "\r\n" + json, 200},
        {"JSON with a charset", "POST", "Host: 127.0.0.1\r\nContent-Type: Application/JSON; charset=utf-8\r\n", 200},
        {"an allowed origin", "POST", "Host: 127.0.0.1\r\nOrigin: https://pos.example\r\n" + json, 200},
        {"a foreign name (DNS rebinding)", "POST", "Host: attacker.example:" + port + "\r\n" + json, 421},
        {"a loopback address inside a foreign name", "POST", "Host: 127.0.0.1.attacker.example\r\n" + json, 421},
        {"another address", "POST", "Host: 10.0.0.1\r\n" + json, 421},
        {"a port that is not a number", "POST", "Host: 127.0.0.1:x\r\n" + json, 421},
        {"an empty host", "POST", "Host: \r\n" + json, 421},
        {"listing channels by a foreign name", "GET", "Host: attacker.example\r\n", 421},
        {"a web page", "POST", "Host: 127.0.0.1\r\nOrigin: http://attacker.example\r\n" + json, 403},
        {"a sandboxed page", "POST", "Host: 127.0.0.1\r\nOrigin: null\r\n" + json, 403},
        {"a web page listing channels", "GET", "Host: 127.0.0.1\r\nOrigin: http://attacker.example\r\n", 403},
        {"a form post", "POST", "Host: 127.0.0.1\r\nContent-Type: text/plain\r\n", 415},
        {"an urlencoded form", "POST", "Host: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n", 415},
        {"a lookalike type", "POST", "Host: 127.0.0.1\r\nContent-Type: application/jsonp\r\n", 415},
        {"no type", "POST", "Host: 127.0.0.1\r\n", 415},
    };
    int accepted = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray target = c.method == "GET" ? "/channels" : "/channels/123/events";
        const QByteArray body = c.method == "GET" ? QByteArray() : QByteArray(R"({"n":1})");
        const QByteArray length = c.method == "GET" ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        // Each header in the table ends with its own CRLF, so the single CRLF added after the
        // length closes the head.
        const RawHttpReply reply = rawHttp(relay->httpPort(), c.method + ' ' + target + " HTTP/1.1\r\n" + c.headers + length + "\r\n" + body);
        EXPECT_EQ(reply.status, c.status) << reply.all.toStdString();
        if (c.status == 200)
            ++accepted;
        else
            EXPECT_FALSE(reply.error().empty()) << reply.body.toStdString();
    }
    // Five rows expect 200, and the number of published events must equal that, so no refused
    // request was published before its error was sent.
    EXPECT_EQ(published.count(), accepted);
    ASSERT_TRUE(client->waitForEvents(accepted));
}

// Browsers do not apply the same-origin policy to WebSockets but do send an Origin, so the relay
// has to check it. The two refusals differ: a foreign origin is turned away with HTTP 403 during
// the handshake, while a foreign host is told in a pusher:error with code 4009.
TEST_F(RelayServerTest, RefusesWebSocketsFromForeignHostsAndWebOrigins)
{
    RelayOptions options = testOptions();
    options.allowedHosts = {QStringLiteral("relay.store.example")};
    options.allowedOrigins = {QStringLiteral("https://pos.example")};
    start(options);
    const QByteArray port = QByteArray::number(relay->webSocketPort());
    const QByteArray path = "/app/" + Key.toLatin1() + "?protocol=7";

    enum class Outcome { Connected, RefusedHost, RefusedOrigin };
    struct Case
    {
        const char *name;
        QByteArray host;
        QByteArray moreHeaders;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"the listening address", "127.0.0.1:" + port, {}, Outcome::Connected},
        {"localhost", "localhost:" + port, {}, Outcome::Connected},
        {"a name the proxy forwards", "Relay.Store.Example", {}, Outcome::Connected},
        {"an allowed origin", "127.0.0.1:" + port, "Origin: https://pos.example\r\n", Outcome::Connected},
        {"a foreign name (DNS rebinding)", "attacker.example:" + port, {}, Outcome::RefusedHost},
        {"another address", "10.0.0.1:" + port, {}, Outcome::RefusedHost},
        {"a web page", "127.0.0.1:" + port, "Origin: http://attacker.example\r\n", Outcome::RefusedOrigin},
        {"an allowed origin's lookalike", "127.0.0.1:" + port, "Origin: https://pos.example.attacker.example\r\n",
         Outcome::RefusedOrigin},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New spies for each row, so their counts start at zero and belong to this connection.
        QSignalSpy connected(relay.get(), &RelayServer::clientConnected);
        QSignalSpy refused(relay.get(), &RelayServer::clientRefused);
        QTcpSocket socket;
        QByteArray received;
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, relay->webSocketPort());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(webSocketUpgrade(path, c.host, c.moreHeaders));
        // Ends on any of the three outcomes; the lost connection covers the 403, after which no
        // pusher message comes. Searching the raw bytes works because a WebSocket server sends its
        // frames unmasked.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return received.contains("pusher:connection_established") || received.contains("pusher:error")
                    || socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000));
        switch (c.outcome) {
        case Outcome::Connected:
            EXPECT_TRUE(received.startsWith("HTTP/1.1 101")) << received.toStdString();
            EXPECT_TRUE(received.contains("pusher:connection_established")) << received.toStdString();
            EXPECT_EQ(connected.count(), 1);
            break;
        case Outcome::RefusedHost:
            EXPECT_TRUE(received.contains("pusher:error") && received.contains("4009")) << received.toStdString();
            ASSERT_EQ(refused.count(), 1);
            EXPECT_EQ(refused.at(0).at(0).toInt(), 4009);
            EXPECT_EQ(connected.count(), 0);
            break;
        case Outcome::RefusedOrigin:
            EXPECT_TRUE(received.startsWith("HTTP/1.1 403")) << received.toStdString();
            // No pusher message at all may follow, since the connection did not become a
            // WebSocket.
            EXPECT_FALSE(received.contains("pusher:")) << received.toStdString();
            EXPECT_EQ(connected.count(), 0);
            break;
        }
        // Drops the connection without a closing handshake, then waits until the relay has
        // noticed, so the next row starts with no client.
        socket.abort();
        EXPECT_TRUE(QTest::qWaitFor([&] { return relay->clientCount() == 0; }, 5000));
    }
}

TEST_F(RelayServerTest, DropsASubscriberThatStopsReadingAndKeepsServingTheOthers)
{
    RelayOptions options = testOptions();
    // 1 MiB is about eight of the 128 KiB events sent below. What the system's socket buffers hold
    // comes on top, so the drop happens somewhat later than the eighth.
    options.maxQueuedBytesPerClient = 1024 * 1024;
    start(options);
    auto healthy = subscriber(QStringLiteral("123"));

    // A client that subscribes, then reads nothing more: its socket takes at most 4 KiB from
    // the system, so what the relay sends it piles up in the relay.
    QTcpSocket stalled;
    stalled.setReadBufferSize(4096);
    QByteArray received;
    stalled.connectToHost(QHostAddress::LocalHost, relay->webSocketPort());
    ASSERT_TRUE(stalled.waitForConnected(5000));
    stalled.write(webSocketUpgrade("/app/" + Key.toLatin1(), "127.0.0.1"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Reads inside the condition instead of in a readyRead handler. Reading therefore
            // stops as soon as the handshake is done, which is what makes this client stall.
            received += stalled.readAll();
            return received.contains("pusher:connection_established");
        },
        5000));
    stalled.write(clientTextFrame(R"({"event":"pusher:subscribe","data":{"channel":"123"}})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return relay->subscriberCount(QStringLiteral("123")) == 2; }, 5000));
    QSignalSpy disconnected(relay.get(), &RelayServer::clientDisconnected);

    // Events of 128 KiB, each after the last went out: the healthy client keeps up, the stalled
    // one must be dropped long before the relay has queued the lot for it (50 MiB).
    int sent = 0;
    int sentAfterDrop = 0;
    // Goes on for five events after the drop, to show that the remaining client is still served.
    // The 400 bounds the loop in case the drop does not come.
    while (sent < 400 && sentAfterDrop < 5) {
        const QByteArray event = R"({"n":)" + QByteArray::number(sent) + R"(,"pad":")" + QByteArray(128 * 1024, 'x') + "\"}";
        // Returns 2 while the stalled client is still subscribed and 1 after it is gone, so the
        // check asks for at least one.
        const int delivered = relay->publish(QStringLiteral("123"), event);
        ASSERT_GE(delivered, 1);
        ++sent;
        if (!disconnected.isEmpty())
            ++sentAfterDrop;
        // Waiting for each event keeps the healthy client's queue short, so it does not run into
        // the same limit. It also runs the event loop, in which the relay writes and notices
        // closed connections.
        ASSERT_TRUE(QTest::qWaitFor([&] { return healthy->events.size() == sent; }, 5000)) << sent;
    }
    ASSERT_EQ(disconnected.count(), 1) << "sent " << sent;
    EXPECT_EQ(relay->subscriberCount(QStringLiteral("123")), 1);
    EXPECT_EQ(relay->clientCount(), 1);
    EXPECT_FALSE(healthy->closed);
    // Event i must be at place i, so nothing was lost or reordered. The comma in the pattern keeps
    // 1 from matching 10.
    for (int i = 0; i < sent; ++i)
        ASSERT_TRUE(healthy->events[i].startsWith(QStringLiteral(R"({"n":%1,)").arg(i))) << i;
    // Reading again, it finds the connection gone.
    stalled.setReadBufferSize(0);
    // The condition keeps reading because the data still waiting has to be taken out before the
    // socket reports the end of the connection.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            stalled.readAll();
            return stalled.state() == QAbstractSocket::UnconnectedState;
        },
        5000));
}

TEST_F(RelayServerTest, HandsEventsPublishedTogetherToTheSystemAtOnce)
{
    // Forty events of 1 KiB published in one go, before the subscriber (on this thread) can read
    // any: the system's socket buffers take them all, so nothing waits in the relay and the
    // subscriber is kept. Left for the event loop to write one at a time, they pile up in the
    // relay past its 16 KiB bound.
    RelayOptions options = testOptions();
    options.maxQueuedBytesPerClient = 16 * 1024;
    start(options);
    auto client = subscriber(QStringLiteral("123"));
    QSignalSpy disconnected(relay.get(), &RelayServer::clientDisconnected);
    // Nothing in this loop waits, so the event loop does not turn between two publishes. A wait
    // added here would let the relay write in between and take away what the test is about.
    for (int i = 0; i < 40; ++i) {
        const QByteArray event = R"({"n":)" + QByteArray::number(i) + R"(,"pad":")" + QByteArray(1024, 'x') + "\"}";
        // Each publish must still count the subscriber: dropping it for a full queue would make
        // this 0.
        ASSERT_EQ(relay->publish(QStringLiteral("123"), event), 1) << i;
    }
    ASSERT_TRUE(client->waitForEvents(40));
    EXPECT_EQ(disconnected.count(), 0);
    EXPECT_FALSE(client->closed);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(client->events[i].startsWith(QStringLiteral(R"({"n":%1,)").arg(i))) << i;
}

TEST_F(RelayServerTest, CapsPublishConnectionsOpenAtOnce)
{
    RelayOptions options = testOptions();
    // Two places are enough to show the cap: two connections fill them and the third is the one
    // refused.
    options.maxHttpConnections = 2;
    start(options);
    auto client = subscriber(QStringLiteral("123"));

    // Two publishers that announce a body and never send it hold both places.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 2; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, relay->httpPort());
        ASSERT_TRUE(socket->waitForConnected(5000));
        // The 8000000 bytes announced stay below the limit of 8388608, so the request is not
        // refused with 413. One byte of the body is sent, and the relay goes on waiting for the
        // rest.
        socket->write("POST /channels/123/events HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: 8000000\r\n\r\n{");
        held.push_back(std::move(socket));
    }
    const RawHttpReply busy = post("123", R"({"n":1})");
    // A full relay answers 503 with Retry-After instead of leaving the publisher without a reply,
    // so it knows to try again.
    EXPECT_EQ(busy.status, 503) << busy.all.toStdString();
    EXPECT_TRUE(busy.head.contains("\r\nRetry-After: ")) << busy.head.toStdString();
    EXPECT_FALSE(busy.error().empty());

    // A place that comes free serves the next publisher.
    held.front()->abort();
    // Posts anew on each turn, because the relay learns of the aborted connection through the
    // event loop and may answer 503 until then. The first 200 ends the wait, so the event is
    // published once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return post("123", R"({"n":2})").status == 200; }, 5000));
    ASSERT_TRUE(client->waitForEvents(1));
    // The event with n 1 is missing from the list: the 503 also meant that it was not published.
    EXPECT_EQ(client->events, QStringList{QStringLiteral(R"({"n":2})")});
}

// Needs no fixture, as it makes its own two relays. The first one holds both ports while the
// second tries to take them one after the other.
TEST(RelayServerListen, ReportsAPortInUse)
{
    RelayServer first(testOptions());
    ASSERT_TRUE(first.listen());
    RelayServer second(testOptions());
    EXPECT_FALSE(second.listen(QHostAddress::LocalHost, first.webSocketPort()));
    EXPECT_FALSE(second.errorString().isEmpty());
    // Port 0 lets the system choose a free WebSocket port, so the HTTP port is what makes this
    // call fail. The same object is used again after its first failure.
    EXPECT_FALSE(second.listen(QHostAddress::LocalHost, 0, first.httpPort()));
    EXPECT_FALSE(second.errorString().isEmpty());
}

} // namespace
