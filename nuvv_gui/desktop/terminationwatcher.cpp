/*
 * Turns SIGTERM and SIGINT into a Qt signal by way of a socket pair. The handler only writes a
 * byte to one end; the notifier on the other wakes the event loop, where the byte is read and
 * terminationRequested emitted. The pair is static because a signal handler is given no object, so
 * only one watcher may exist at a time.
 */
#include "desktop/terminationwatcher.h"

#include "util/logging.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qCWarning(lcGui) << "[ERR] No pipe for SIGTERM and SIGINT; they end the program at once";
        return;
    }
    ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        // Reads until the non-blocking socket is empty, so signals arriving close together may
        // give a single request.
        while (::read(signalPipe[1], &byte, 1) > 0) {
        }
        qCDebug(lcGui) << "SIGTERM or SIGINT received";
        emit terminationRequested();
    });
    struct sigaction action = {};
    action.sa_handler = &TerminationWatcher::handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    // Ctrl+C in the terminal that started the program: the first ends it in order, like SIGTERM;
    // a second, should that hang, ends it at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationWatcher::~TerminationWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // Closed only after the default handlers are back, so a later signal does not write to a
    // closed descriptor.
    for (int& fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationWatcher::handleSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}
