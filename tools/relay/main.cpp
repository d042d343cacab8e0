// The reference relay: serves display clients over WebSocket and takes events from POS
// senders over loopback HTTP.
#include "relay/quitonsignal.h"
#include "relay/relayserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <cstdio>

namespace {

// The stream is built on the first call and kept until the program ends; callers finish a line
// with Qt::endl, which also flushes it, so output shows up at once even through a pipe.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// main returns this value directly, so a refused option or a failed listen ends the program with
// status 2 and one line on stderr.
int fail(const QString &message)
{
    std::fprintf(stderr, "relay: %s\n", qPrintable(message));
    return 2;
}

// Writes `port` only on success. "0" passes and lets the system pick a port, "65536" fails the
// range check, and "-1" or an empty value already fails the conversion.
bool readPort(const QCommandLineParser &parser, const QString &name, quint16 &port)
{
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    // The range check above has to come first: the cast alone would turn 65537 into 1.
    port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("relay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Relays POS events to customer displays. Displays connect over WebSocket to /app/<key> and "
        "subscribe to their channel; POS senders publish with POST /channels/<channel>/events on the "
        "loopback HTTP port."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("WebSocket port, 0 for any free one (default 6001)."),
                                        QStringLiteral("port"), QStringLiteral("6001"));
    const QCommandLineOption httpPortOption(QStringLiteral("http-port"),
                                            QStringLiteral("Loopback HTTP port for publishing, 0 for any free one (default 6002)."),
                                            QStringLiteral("port"), QStringLiteral("6002"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address the WebSocket side listens on (default 127.0.0.1)."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("Application key clients must use (default localdevrelaykey0001)."),
                                       QStringLiteral("key"), QStringLiteral("localdevrelaykey0001"));
    const QCommandLineOption pingOption(QStringLiteral("ping-interval"),
                                        QStringLiteral("Seconds between pings; a client must answer before the next (default 30)."),
                                        QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QStringLiteral("Also log pings and pongs."));
    const QCommandLineOption closeAtOnceOption(
        QStringLiteral("close-at-once"),
        QStringLiteral("Close every connection right after it is established, with this close code (for trying clients "
                       "against a relay that refuses them)."),
        QStringLiteral("code"));
    const QCommandLineOption allowHostOption(
        QStringLiteral("allow-host"),
        QStringLiteral("A host name WebSocket clients may use besides the listening address, e.g. the one a reverse proxy forwards (repeatable)."),
        QStringLiteral("name"));
    const QCommandLineOption allowOriginOption(
        QStringLiteral("allow-origin"),
        QStringLiteral("A web origin (e.g. https://pos.example) allowed to connect and publish; browsers are refused otherwise (repeatable)."),
        QStringLiteral("origin"));
    parser.addOptions({portOption, httpPortOption, listenOption, keyOption, pingOption, verboseOption, allowHostOption,
                       allowOriginOption, closeAtOnceOption});
    // Handles --help and unknown options by itself and exits the process there, so the code below
    // sees only options declared above.
    parser.process(app);

    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst()));
    quint16 port = 0;
    quint16 httpPort = 0;
    if (!readPort(parser, portOption.names().constFirst(), port))
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));
    if (!readPort(parser, httpPortOption.names().constFirst(), httpPort))
        return fail(QStringLiteral("--http-port needs a number from 0 to 65535"));
    // QHostAddress parses address literals and does no name lookup, so "localhost" gives a null
    // address and is refused here.
    const QHostAddress address(parser.value(listenOption));
    if (address.isNull())
        return fail(QStringLiteral("--listen needs an IP address, not \"%1\"").arg(parser.value(listenOption)));
    bool ok = false;
    const double pingSeconds = parser.value(pingOption).toDouble(&ok);
    // The bounds also keep the millisecond value below sensible: 0.05 becomes a 50 ms timer and
    // 3600 becomes 3600000 ms.
    if (!ok || pingSeconds < 0.05 || pingSeconds > 3600)
        return fail(QStringLiteral("--ping-interval needs a number of seconds from 0.05 to 3600"));
    const QString key = parser.value(keyOption);
    // Percent-encoding leaves just the unreserved characters alone, so a key that changes is
    // refused: "a/b" would become "a%2Fb". RelayServer compares the key with the encoded request
    // path and relies on the two spellings being equal.
    if (key.isEmpty() || QUrl::toPercentEncoding(key) != key.toUtf8())
        return fail(QStringLiteral("--key needs letters, digits and - . _ ~ only"));

    RelayOptions options;
    options.appKey = key;
    options.pingInterval = std::chrono::milliseconds(qRound64(pingSeconds * 1000));
    options.logKeepAlive = parser.isSet(verboseOption);
    if (parser.isSet(closeAtOnceOption)) {
        const int code = parser.value(closeAtOnceOption).toInt(&ok);
        // 1005, 1006 and 1015 are reserved by the WebSocket standard for reporting a close locally
        // and may not appear in a close frame.
        if (!ok || code < 1000 || code > 4999 || code == 1005 || code == 1006 || code == 1015)
            return fail(QStringLiteral("--close-at-once needs a close code from 1000 to 4999 that may be sent"));
        options.closeAtOnceCode = code;
    }
    // values() collects each occurrence of a repeated option, while value(), used for the others,
    // takes the last one.
    options.allowedHosts = parser.values(allowHostOption);
    options.allowedOrigins = parser.values(allowOriginOption);
    RelayServer relay(options);
    // Connected before listen(), so nothing the relay logs about its first clients is lost.
    QObject::connect(&relay, &RelayServer::logLine, &relay, [](const QString &line) {
        out() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) << line << Qt::endl;
    });
    if (!relay.listen(address, port, httpPort))
        return fail(relay.errorString());

    // Comes after QCoreApplication exists, because the handler ends that object's event loop. From
    // here on SIGINT and SIGTERM make exec() return, so the closing steps below run.
    quitOnTerminationSignals();
    QUrl clients;
    clients.setScheme(QStringLiteral("ws"));
    clients.setHost(address.toString());
    // Read back from the server rather than from the option: with --port 0 the real number is
    // known only after listen().
    clients.setPort(relay.webSocketPort());
    clients.setPath(QStringLiteral("/app/") + key);
    out() << "relay: clients at " << clients.toString() << ", publish at " << relay.httpUrl().toString()
          << "/channels/<channel>/events, key " << key << ", ping every " << pingSeconds << " s" << Qt::endl;
    const int status = app.exec();
    // Closed here rather than left to the destructor, so the lines about disconnecting clients
    // come before the final "stopped" line.
    relay.close();
    out() << "relay: stopped" << Qt::endl;
    return status;
}
