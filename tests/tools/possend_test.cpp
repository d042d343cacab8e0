/*
 * Runs pos-send as a child process against a real relay and checks its exit code, its messages and
 * the events that reach a subscribed client. The fixture starts the relay and subscribes the
 * client to channel 123 before a test sends anything. Relay and client live in the test's own
 * process, so the event loop has to turn while pos-send runs; a blocking wait would leave it
 * without an answer. The tests expect 0 for a delivered event or script, 1 when the relay cannot
 * be reached or refuses, and 2 for input rejected before sending.
 */
#include "relay/relayserver.h"

#include "relay/relaytestclient.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Output is kept as text decoded from UTF-8. An exit code of -1 stands for a crash.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class PosSendTest : public ::testing::Test
{
protected:
    void SetUp() override { start(RelayOptions{}); }

    // Also called from a test body to replace the relay with one of other options. The client is
    // made anew after it, since the old one was connected to the old relay. An ASSERT here leaves
    // this function, not the test that called it.
    void start(RelayOptions options)
    {
        relay = std::make_unique<RelayServer>(options);
        ASSERT_TRUE(relay->listen()) << relay->errorString().toStdString();
        display = std::make_unique<RelayTestClient>();
        ASSERT_TRUE(display->open(relay->appUrl()));
        ASSERT_TRUE(display->subscribe(QStringLiteral("123")));
    }

    // Runs pos-send while the relay keeps serving: the event loop turns until it exits.
    ToolRun posSend(QStringList arguments, const QByteArray &input = {}, bool withRelay = true)
    {
        // The address is read at call time, so it belongs to the relay started last. Pass false
        // when the arguments already carry a `--relay`.
        if (withRelay)
            arguments << QStringLiteral("--relay") << relay->httpUrl().toString();
        QProcess process;
        process.start(QStringLiteral(POS_SEND_PATH), arguments);
        EXPECT_TRUE(process.waitForStarted(5000));
        process.write(input);
        process.closeWriteChannel();
        // qWaitFor processes events while it waits, which lets the relay answer the child;
        // waitForFinished would block the thread that serves it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
        ToolRun run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // Opening for writing empties an existing file, so a name can be used again. The file is
    // closed on return, before pos-send reads it.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir dir;
    // Members are destroyed in reverse order: the client goes before the relay it is connected to.
    std::unique_ptr<RelayServer> relay;
    std::unique_ptr<RelayTestClient> display;
};

TEST_F(PosSendTest, PublishesOneEventInlineFromAFileOrFromStandardInput)
{
    // The bytes of é stand in an ordinary literal because a raw one keeps escapes as typed. They
    // and the trailing zero of 1.50 show that the event is passed on unchanged: writing the number
    // out afresh could give 1.5.
    const QByteArray event = R"({"orders":[{"name":"Caf)" "\xC3\xA9" R"(","qty":1.50}],"status":"ok"})";
    struct Case
    {
        const char *name;
        QStringList arguments;
        QByteArray input;
    };
    const std::vector<Case> cases = {
        {"inline", {QStringLiteral("--channel"), QStringLiteral("123"), QString::fromUtf8(event)}, {}},
        {"file", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("--file"), writeFile(QStringLiteral("e.json"), event + "\n")}, {}},
        {"standard input", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("-")}, "\n  " + event + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The client is shared by the cases; events left from the one before would spoil the
        // comparison below.
        display->events.clear();
        const ToolRun run = posSend(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("1 subscriber"))) << run.out.toStdString();
        ASSERT_TRUE(display->waitForEvents(1));
        // Surrounding whitespace aside, the display gets the event exactly as written.
        EXPECT_EQ(display->events, QStringList{QString::fromUtf8(event)});
    }
}

TEST_F(PosSendTest, RefusesWhatIsNotOneEventObjectAndSendsNothing)
{
    // Counts publications over the whole loop. It watches this relay object, so the relay must not
    // be restarted while the spy is in use.
    QSignalSpy published(relay.get(), &RelayServer::published);
    struct Case
    {
        const char *name;
        QStringList arguments;
        QByteArray input;
    };
    const std::vector<Case> cases = {
        {"array", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("[{}]")}, {}},
        {"broken JSON", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("{\"orders\":")}, {}},
        {"two objects", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("{} {}")}, {}},
        {"empty input", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("-")}, ""},
        {"missing file", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("-f"), dir.filePath(QStringLiteral("none.json"))}, {}},
        {"no channel", {QStringLiteral("{}")}, {}},
        {"bad channel", {QStringLiteral("-c"), QStringLiteral("private channel"), QStringLiteral("{}")}, {}},
        {"two sources", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("{}"), QStringLiteral("-f"), QStringLiteral("x")}, {}},
        {"loop without script", {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("--loop"), QStringLiteral("{}")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = posSend(c.arguments, c.input);
        // Exit code 2 sets these apart from a relay failure, although the relay is running and its
        // address is passed in each case.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("pos-send: "))) << run.err.toStdString();
    }
    EXPECT_EQ(published.count(), 0);
}

TEST_F(PosSendTest, FailsWhenTheRelayIsUnreachable)
{
    // Listening without a port number gets a free one from the system. The number is read before
    // close(), after which nothing listens there and a connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const ToolRun run = posSend({QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("--relay"),
                             QStringLiteral("http://127.0.0.1:%1").arg(closedPort), QStringLiteral("{}")},
                            {}, false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot reach the relay"))) << run.err.toStdString();
}

TEST_F(PosSendTest, PrintsTheRelaysReasonWhenItRefuses)
{
    RelayOptions options;
    options.maxEventBytes = 64;
    start(options);
    // 9 bytes before the filler, 100 of filler and 2 after it make 111, over the limit of 64. The
    // JSON itself is valid, so the refusal has to come from the relay.
    const QByteArray event = R"({"note":")" + QByteArray(100, 'x') + R"("})";
    const ToolRun run = posSend({QStringLiteral("-c"), QStringLiteral("123"), QString::fromUtf8(event)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("HTTP 413"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("body exceeds 64 bytes"))) << run.err.toStdString();
    EXPECT_TRUE(display->events.isEmpty());
}

TEST_F(PosSendTest, PlaysAScriptInOrderWithItsDelays)
{
    // Three events among a comment, an empty line, a delay ending in CRLF, padding spaces and a
    // last line without a line break. The delay stands between the first and second event, whose
    // arrival times are compared below.
    const QString script = writeFile(QStringLiteral("demo.jsonl"),
                                     "# a demo\n"
                                     "{\"orders\":[],\"n\":1}\n"
                                     "\n"
                                     "{\"_delay_ms\": 400}\r\n"
                                     "  {\"n\":2}  \n"
                                     "{\"n\":3}");
    const ToolRun run = posSend({QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("--script"), script});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(display->waitForEvents(3));
    EXPECT_EQ(display->events, (QStringList{QStringLiteral("{\"orders\":[],\"n\":1}"), QStringLiteral("{\"n\":2}"),
                                            QStringLiteral("{\"n\":3}")}));
    // The first arrival may be noticed a few milliseconds late; the pause itself is 400.
    EXPECT_GE(display->eventMs[1] - display->eventMs[0], 350);
}

TEST_F(PosSendTest, ChecksTheWholeScriptBeforeSendingAnything)
{
    QSignalSpy published(relay.get(), &RelayServer::published);
    struct Case
    {
        const char *name;
        QByteArray content;
        QString where;
    };
    // In the first three cases a valid event precedes the bad line, so a tool that sent while
    // reading would publish it. The expected text holds the number of the bad line, such as `:3:`
    // for the array; a script without events has no such line.
    const std::vector<Case> cases = {
        {"array line", "{\"n\":1}\n{\"_delay_ms\":10}\n[1]\n", QStringLiteral(":3:")},
        {"negative delay", "{\"n\":1}\n{\"_delay_ms\":-5}\n", QStringLiteral(":2:")},
        {"fractional delay", "{\"n\":1}\n{\"_delay_ms\":1.5}\n", QStringLiteral(":2:")},
        {"delay with other keys", "{\"_delay_ms\":5,\"n\":1}\n", QStringLiteral(":1:")},
        {"only comments and delays", "# nothing\n{\"_delay_ms\":5}\n", QStringLiteral("no events")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = writeFile(QStringLiteral("bad.jsonl"), c.content);
        const ToolRun run = posSend({QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("-s"), script});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(c.where)) << run.err.toStdString();
    }
    EXPECT_EQ(published.count(), 0);
}

TEST_F(PosSendTest, LoopsAScriptUntilStopped)
{
    const QString script = writeFile(QStringLiteral("loop.jsonl"), "{\"n\":1}\n{\"_delay_ms\":30}\n{\"n\":2}\n");
    // Started directly because posSend waits for an exit, which a looping script does not reach by
    // itself.
    QProcess process;
    process.start(QStringLiteral(POS_SEND_PATH), {QStringLiteral("-c"), QStringLiteral("123"), QStringLiteral("-r"),
                                                  relay->httpUrl().toString(), QStringLiteral("-s"), script,
                                                  QStringLiteral("--loop")});
    ASSERT_TRUE(process.waitForStarted(5000));
    // Two events a round, so six arrivals prove three rounds, and the process must still be
    // running after them.
    EXPECT_TRUE(display->waitForEvents(6, 10000));
    EXPECT_EQ(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished(5000);
    // More rounds may arrive before the kill takes effect, so the first six are compared and the
    // rest ignored.
    const QStringList firstRounds = display->events.mid(0, 6);
    EXPECT_EQ(firstRounds, (QStringList{QStringLiteral("{\"n\":1}"), QStringLiteral("{\"n\":2}"),
                                        QStringLiteral("{\"n\":1}"), QStringLiteral("{\"n\":2}"),
                                        QStringLiteral("{\"n\":1}"), QStringLiteral("{\"n\":2}")}));
}

} // namespace
