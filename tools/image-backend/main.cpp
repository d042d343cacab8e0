// The reference image back end: serves a folder of promotional pictures as the stores' image
// catalogs on loopback, for development, tests and the demo.
#include "image-backend/imagebackend.h"
#include "relay/quitonsignal.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Gives main() its exit status, 2, for bad options, an unusable folder and a failed listen alike.
int fail(const QString &message)
{
    std::fprintf(stderr, "image-backend: %s\n", qPrintable(message));
    return 2;
}

// "PATH=MODE" with MODE one of 404, html, truncate, slow:<ms>, huge:<bytes>.
bool readFault(const QString &text, QString &path, ImageBackend::Fault &fault)
{
    // Splits at the last "=", so the path may contain one: "/media/a=b.png=404" faults
    // /media/a=b.png. A missing "=" or an empty path is refused.
    const qsizetype eq = text.lastIndexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    path = text.left(eq);
    const QString mode = text.mid(eq + 1);
    // Starts true because the modes without a number never touch it; only slow: and huge: can turn
    // it false.
    bool ok = true;
    if (mode == QLatin1String("404"))
        fault.kind = ImageBackend::Fault::Kind::NotFound;
    else if (mode == QLatin1String("html"))
        fault.kind = ImageBackend::Fault::Kind::Html;
    else if (mode == QLatin1String("truncate"))
        fault.kind = ImageBackend::Fault::Kind::Truncated;
    else if (mode.startsWith(QLatin1String("slow:"))) {
        fault.kind = ImageBackend::Fault::Kind::Slow;
        // Skips the five characters of "slow:". Text that is not a number, or nothing after the
        // colon, clears `ok` and the whole fault is refused.
        fault.delayMs = mode.mid(5).toInt(&ok);
    } else if (mode.startsWith(QLatin1String("huge:"))) {
        fault.kind = ImageBackend::Fault::Kind::Huge;
        fault.bytes = mode.mid(5).toLongLong(&ok);
    } else
        return false;
    return ok && path.startsWith(QLatin1Char('/'));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("image-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves GET /customer-display/stores/<id>/images and the pictures under /media/ from a folder "
        "holding catalog.json ({\"stores\": {\"<id>\": {\"name\", \"logo\", \"images\"}}}) and the pictures."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("Folder with catalog.json and the pictures."),
                                          QStringLiteral("folder"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Loopback port, 0 for any free one (default 6003)."),
                                        QStringLiteral("port"), QStringLiteral("6003"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Misbehave on a path: PATH=404|html|truncate|slow:<ms>|huge:<bytes>. Repeatable."),
                                         QStringLiteral("fault"));
    parser.addOptions({folderOption, portOption, faultOption});
    // Handles --help and unknown options itself by ending the program, so the code below sees only
    // options it knows.
    parser.process(app);

    if (!parser.isSet(folderOption))
        return fail(QStringLiteral("--folder is required"));
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The range is checked before the cast to 16 bits below, where 70000 would wrap round to 4464.
    if (!ok || port > 65535)
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));

    ImageBackend backend;
    QString error;
    if (!backend.loadFolder(parser.value(folderOption), &error))
        return fail(error);
    // Folder and faults are in place before listening starts, so even the first request sees them.
    // If a path is given twice, the last fault counts.
    for (const QString &text : parser.values(faultOption)) {
        QString path;
        ImageBackend::Fault fault;
        if (!readFault(text, path, fault))
            return fail(QStringLiteral("--fault needs PATH=404|html|truncate|slow:<ms>|huge:<bytes>, not \"%1\"").arg(text));
        backend.setFault(path, fault);
    }
    if (!backend.listen(QHostAddress::LocalHost, quint16(port)))
        return fail(backend.errorString());

    quitOnTerminationSignals();
    // Printed after listen() because with --port 0 the real port is known only then.
    std::printf("image-backend: serving %s at %s\n", qPrintable(parser.value(folderOption)),
                qPrintable(backend.baseUrl().toString()));
    // Output to a pipe is normally held back in a buffer, and exec() does not return while the
    // server runs; without the flush, a script waiting for the address would not see it.
    std::fflush(stdout);
    return app.exec();
}
