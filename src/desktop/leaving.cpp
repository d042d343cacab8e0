/*
 * Ends the process after giving pending settings writes a bounded chance to finish. leave() runs
 * flush() and then the injected callback, whatever flush() returned. On Unix, watchSignals()
 * brings SIGTERM and SIGINT onto the same path: the handler writes a byte to one end of a socket
 * pair, and a notifier on the other end calls leave() from the event loop. The pair and the
 * earlier signal actions are file-level state, so one object at a time can hold them.
 */
#include "desktop/leaving.h"

#include "base/settingsstore.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A signal handler may only write to a descriptor; the event loop reads the other end.
int signalPipe[2] = {-1, -1};
struct sigaction previousTerm;
struct sigaction previousInt;

void onExitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}
#endif

} // namespace

Leaving::Leaving(SettingsStore &settings, std::function<void(int)> endProcess, QObject *parent)
    : QObject(parent), m_settings(settings), m_endProcess(std::move(endProcess))
{
}

Leaving::~Leaving()
{
#ifdef Q_OS_UNIX
    // Set only by a successful watchSignals(), so an object that never took the signals leaves
    // another one's alone. The earlier actions return before the descriptors close, or a late
    // signal would write to a closed one.
    if (m_signalNotifier) {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::sigaction(SIGINT, &previousInt, nullptr);
        delete m_signalNotifier;
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
#endif
}

bool Leaving::flush()
{
    if (m_settings.flushWithin(flushLimit))
        return true;
    qInfo().noquote() << "leaving before the settings reached the disk: it did not answer within"
                      << flushLimit.count() << "ms";
    return false;
}

void Leaving::leave()
{
    flush();
    m_endProcess(0);
}

void Leaving::endProcessNow(int code)
{
    // _Exit need not write out stdio buffers, so the last log lines could be lost without this.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

bool Leaving::watchSignals()
{
#ifdef Q_OS_UNIX
    if (signalPipe[0] != -1)
        return false;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qInfo().noquote() << "cannot watch SIGTERM and SIGINT:" << qt_error_string(errno);
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }
    // A full buffer must never block the handler; one byte pending is enough.
    ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
    m_signalNotifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Takes up to 16 waiting bytes at once; a byte left unread would fire the notifier again.
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[1], bytes, sizeof bytes);
        leave();
    });
    struct sigaction action = {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
    return true;
#else
    // Windows has no SIGTERM: a session that ends emits QCoreApplication::aboutToQuit, which
    // the composition connects to flush().
    return false;
#endif
}
