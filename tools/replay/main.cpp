// Replays a script of POS events on a display state without a window or network and prints
// the resulting state as one JSON object; see docs/replay.md.
#include "eventreplay.h"
#include "readinput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Far more than any script a person writes; keeps a runaway pipe from filling memory.
constexpr qint64 MaxInputBytes = 256 * 1024 * 1024;

// Process exit codes: CannotRun covers input, temporary folder and settings failures, BadUsage a
// wrong command line.
enum ExitCode { Replayed = 0, CannotRun = 1, BadUsage = 2 };

// Hands the code back so that main can report and leave in one return statement, which still runs
// the destructors of its locals.
int fail(ExitCode code, const QString &line)
{
    std::fprintf(stderr, "replay: %s\n", qPrintable(line));
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("replay"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Applies a script of POS events (one JSON object per line; blank lines and lines starting\n"
        "with # are skipped) to a fresh display state, with no window and no network, and prints\n"
        "the resulting state and the side effects it asked for as one JSON object on standard\n"
        "output. Rejected lines and the program's own messages go to standard error."));
    parser.addHelpOption();
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("Folder of the settings store (default: a temporary folder)."),
                                            QStringLiteral("DIR"));
    parser.addOption(settingsOption);
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("The script, or - for standard input."));
    // parse, unlike process, neither exits on an error nor acts on --help, so bad options leave
    // through fail with BadUsage and help is handled just below.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(BadUsage, parser.errorText());
    // showHelp ends the process. It comes before the argument count check so that --help works
    // without a script.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(Replayed);
    if (parser.positionalArguments().size() != 1)
        return fail(BadUsage, QStringLiteral("expected one script; see --help"));

    QByteArray script;
    QString error;
    // The whole script is read before the replay is created, so unreadable input leaves the
    // settings folder untouched.
    if (!readInput(parser.positionalArguments().front(), MaxInputBytes, script, error))
        return fail(CannotRun, error);

    // Declared before the replay so that the folder outlives the store using it; it is deleted
    // when main returns. It is created even when --settings names another folder, but its validity
    // matters only when it is used.
    QTemporaryDir temporary;
    QString folder = parser.value(settingsOption);
    if (folder.isEmpty()) {
        if (!temporary.isValid())
            return fail(CannotRun, QStringLiteral("cannot create a temporary folder: %1").arg(temporary.errorString()));
        folder = temporary.path();
    }

    std::unique_ptr<EventReplay> replay = EventReplay::create(folder, &error);
    if (!replay)
        return fail(CannotRun, QStringLiteral("settings: %1").arg(error));
    replay->setLogSink([](const std::string &line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    replay->applyScript(std::string_view(script.constData(), std::size_t(script.size())));

    const std::string out = replay->outputText() + "\n";
    // Written by length, and only after the last line has been applied, so standard output carries
    // nothing but the one JSON object.
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    // The store writes what it still holds to its folder when the replay ends.
    replay.reset();
    // Rejected lines do not change the exit code; they show only on standard error.
    return Replayed;
}
