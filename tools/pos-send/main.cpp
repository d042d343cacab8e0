// Sends POS events to a channel through the reference relay: one event, or a script of them.
#include "eventpublisher.h"
#include "eventscript.h"

#include "relay/relayprotocol.h"
#include "readinput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

// More than any event a relay takes; keeps a runaway pipe from filling memory.
constexpr qint64 MaxInputBytes = 64 * 1024 * 1024;

// Sent means that the relay accepted every event; BadInput is returned before anything is sent.
enum ExitCode { Sent = 0, SendFailed = 1, BadInput = 2 };

void say(const QString &line)
{
    // Flushed per line, so progress shows at once even when stdout is a pipe or a file and would
    // otherwise be buffered.
    std::fprintf(stdout, "pos-send: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// Hands the code back as an int, so main can report a problem and leave in one statement.
int fail(ExitCode code, const QString &line)
{
    std::fprintf(stderr, "pos-send: %s\n", qPrintable(line));
    return code;
}

// Waits in an event loop instead of sleeping, so the publisher's network objects still get their
// events during a pause. The timer has the loop as its context and quits it after ms; with 0 the
// loop returns almost at once.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A negative count means the relay accepted the event but gave no number, so it must not be shown
// as zero subscribers.
QString outcome(const EventPublisher::Result &result)
{
    if (result.subscribers < 0)
        return QStringLiteral("accepted");
    if (result.subscribers == 0)
        return QStringLiteral("0 subscribers (no display is on this channel)");
    return result.subscribers == 1 ? QStringLiteral("1 subscriber")
                                   : QStringLiteral("%1 subscribers").arg(result.subscribers);
}

} // namespace

// Checks all options and reads all input before the publisher exists, so a usage mistake never
// leaves a script half sent. A single event and a script both end up as a list of steps, which one
// loop then plays in order.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pos-send"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Publishes POS events to a display's channel through the relay.\n"
        "The event is a JSON object given inline, in a file (--file), on standard input (-), or a\n"
        "script of JSON lines (--script) where {\"_delay_ms\": N} pauses and lines starting with #\n"
        "are comments."));
    parser.addHelpOption();
    const QCommandLineOption channelOption({QStringLiteral("c"), QStringLiteral("channel")},
                                           QStringLiteral("Channel to publish to (the display's pairing code)."),
                                           QStringLiteral("channel"));
    const QCommandLineOption relayOption({QStringLiteral("r"), QStringLiteral("relay")},
                                         QStringLiteral("The relay's HTTP address (default http://127.0.0.1:6002)."), QStringLiteral("url"),
                                         QStringLiteral("http://127.0.0.1:6002"));
    const QCommandLineOption fileOption({QStringLiteral("f"), QStringLiteral("file")},
                                        QStringLiteral("Read the event from a file."), QStringLiteral("path"));
    const QCommandLineOption scriptOption({QStringLiteral("s"), QStringLiteral("script")},
                                          QStringLiteral("Play a script of JSON lines."), QStringLiteral("path"));
    const QCommandLineOption loopOption(QStringLiteral("loop"), QStringLiteral("Play the script again and again."));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("Seconds to wait for the relay's answer (default 5)."),
                                           QStringLiteral("seconds"), QStringLiteral("5"));
    parser.addOptions({channelOption, relayOption, fileOption, scriptOption, loopOption, timeoutOption});
    parser.addPositionalArgument(QStringLiteral("event"), QStringLiteral("The event as JSON text, or - for standard input."),
                                 QStringLiteral("[event]"));
    // Ends the program itself for --help and for unknown options, so the code below sees only
    // options that were declared above.
    parser.process(app);

    const QString channel = parser.value(channelOption);
    if (channel.isEmpty())
        return fail(BadInput, QStringLiteral("--channel is required"));
    if (!relayprotocol::isValidChannelName(channel))
        return fail(BadInput, QStringLiteral("invalid channel name \"%1\"; use 1 to 164 of A-Z a-z 0-9 _ - = @ , . ;").arg(channel));
    const QUrl relay(parser.value(relayOption), QUrl::StrictMode);
    if (!relay.isValid() || relay.host().isEmpty()
        || (relay.scheme() != QLatin1String("http") && relay.scheme() != QLatin1String("https")))
        return fail(BadInput, QStringLiteral("--relay needs an http:// address, not \"%1\"").arg(parser.value(relayOption)));
    bool ok = false;
    const double timeoutSeconds = parser.value(timeoutOption).toDouble(&ok);
    if (!ok || timeoutSeconds <= 0 || timeoutSeconds > 3600)
        return fail(BadInput, QStringLiteral("--timeout needs a number of seconds from 0 to 3600"));

    const QStringList positional = parser.positionalArguments();
    // Each way of giving the event counts as one source. With --file a.json and an inline event
    // the sum is 2, and with nothing given it is 0; both are refused, so no input is silently
    // ignored.
    const int sources = int(positional.size()) + int(parser.isSet(fileOption)) + int(parser.isSet(scriptOption));
    if (sources != 1 || positional.size() > 1)
        return fail(BadInput, QStringLiteral("give exactly one of: an event, -, --file or --script (see --help)"));
    if (parser.isSet(loopOption) && !parser.isSet(scriptOption))
        return fail(BadInput, QStringLiteral("--loop goes with --script"));

    EventScript script;
    if (parser.isSet(scriptOption)) {
        QByteArray content;
        QString error;
        // The reader gets the size limit and fills either content or error; its error text is
        // passed on as it is.
        if (!readInput(parser.value(scriptOption), MaxInputBytes, content, error))
            return fail(BadInput, error);
        script = EventScript::parse(content, parser.value(scriptOption));
        // An error in the last line of a script stops the run here, before its first event goes
        // out.
        if (!script.error.isEmpty())
            return fail(BadInput, script.error);
    } else {
        QByteArray event;
        QString error;
        if (parser.isSet(fileOption)) {
            if (!readInput(parser.value(fileOption), MaxInputBytes, event, error))
                return fail(BadInput, error);
        } else if (positional.constFirst() == QLatin1String("-")) {
            if (!readInput(QStringLiteral("-"), MaxInputBytes, event, error))
                return fail(BadInput, error);
        } else {
            event = positional.constFirst().toUtf8();
        }
        // Drops the newline that usually ends a file or piped text, so it is neither published nor
        // counted in the byte total printed later.
        event = event.trimmed();
        // The parsed object is thrown away; only the check matters, since the original bytes are
        // what gets published. On failure, error holds the reason used in the message.
        if (!relayprotocol::parseObject(event, &error))
            return fail(BadInput, QStringLiteral("the event is %1; it must be one JSON object").arg(error));
        script.steps.append({ScriptStep::Kind::Event, event, 0, 0});
    }

    // Fractions of a second survive the conversion: 2.5 becomes 2500 ms. The upper limit of 3600
    // gives 3,600,000 ms.
    EventPublisher publisher(relay, channel, std::chrono::milliseconds(qRound64(timeoutSeconds * 1000)));
    // The body runs once without --loop. With it, the script restarts right after its last step,
    // so a pause between rounds has to be a delay line in the script, and only a failed event or
    // an outside stop ends the run.
    do {
        for (const ScriptStep &step : std::as_const(script.steps)) {
            if (step.kind == ScriptStep::Kind::Delay) {
                pause(step.delayMs);
                continue;
            }
            const EventPublisher::Result result = publisher.publish(step.event);
            const QString where = step.line > 0 ? QStringLiteral("line %1: ").arg(step.line) : QString();
            // The first failure ends the run, also under --loop. Events sent before it stay
            // published, and the line number tells where to resume.
            if (!result.ok)
                return fail(SendFailed, where + result.error);
            say(QStringLiteral("%1%2 bytes to channel %3: %4").arg(where).arg(step.event.size()).arg(channel, outcome(result)));
        }
    } while (parser.isSet(loopOption));
    return Sent;
}
