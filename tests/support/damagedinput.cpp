/*
 * Runs a test body in a forked child under an address-space ceiling, and builds zlib data whose
 * length word is chosen apart from its real size. The parent learns the outcome from the child's
 * exit status alone, so nothing the body changes in memory reaches it.
 */
#include "damagedinput.h"

#include <QFile>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
#define NUVV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NUVV_ADDRESS_SANITIZER 1
#endif
#endif

namespace NuvvTest {

namespace {

// The address space mapped now: the first field of /proc/self/statm, in pages.
qint64 mappedBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pages = statm.readAll().split(' ').value(0);
    return pages.toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

bool runsWithinMemory(qint64 bytes, const std::function<bool()>& body)
{
    const qint64 mapped = mappedBytes();
    if (mapped < 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
#ifndef NUVV_ADDRESS_SANITIZER
        // The limit covers the whole address space, so the allowance is added to what was mapped
        // before the fork: 300 MB mapped and 64 MB allowed give 364 MB.
        const rlimit limit{rlim_t(mapped + bytes), rlim_t(mapped + bytes)};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
#endif
        // _exit skips the exit handlers inherited from the test process.
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return false;
    // A child ended by a signal did not exit normally, so a crash counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QByteArray compressedZeros(qint64 size, quint32 claimed)
{
    z_stream stream = {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out(4, '\0');
    qToBigEndian(claimed, out.data());
    char buffer[64 * 1024];
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const int piece = int(qMin<qint64>(left, zeros.size()));
        left -= piece;
        // A size of 2.5 MiB goes in as 1, 1 and 0.5 MiB, the last with Z_FINISH; size 0 still
        // makes one finishing pass.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            deflate(&stream, flush);
            out.append(buffer, int(sizeof(buffer) - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

} // namespace NuvvTest
