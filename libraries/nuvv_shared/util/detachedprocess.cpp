#include "util/detachedprocess.h"

#include <QFile>
#include <QVector>

#include <cerrno>
#include <cstdint>

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

void* reap(void* child)
{
    while (waitpid(pid_t(reinterpret_cast<intptr_t>(child)), nullptr, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

} // namespace

namespace Util {

bool startDetached(const QString& program, const QStringList& arguments)
{
    const QByteArray path = QFile::encodeName(program);
    QVector<QByteArray> encoded{path};
    for (const QString& argument : arguments)
        encoded.append(argument.toLocal8Bit());
    QVector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.append(argument.data());
    argv.append(nullptr);

    // The child starts clean of this program's blocked and ignored signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t set;
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attributes, &set);
    sigfillset(&set);
    posix_spawnattr_setsigdefault(&attributes, &set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t child = -1;
    const int failure = posix_spawnp(&child, path.constData(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failure != 0)
        return false;
    // No double fork to hand the child to init: a thread of its own reaps it, so that it
    // leaves no zombie and nothing here needs SIGCHLD. Without that thread (the crash path
    // starts the monitor too) the child stays a zombie until this process ends.
    pthread_t reaper;
    if (pthread_create(&reaper, nullptr, reap, reinterpret_cast<void*>(intptr_t(child))) == 0)
        pthread_detach(reaper);
    return true;
}

} // namespace Util
