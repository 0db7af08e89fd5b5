/*
 * Compares the peer's user id from SO_PEERCRED with this process's effective one; a negative
 * descriptor or a failed query gives false.
 */
#include "util/peercredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace Util {

bool peerIsOwnUser(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return socketDescriptor >= 0
        && ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && length == sizeof credentials && credentials.uid == ::geteuid();
}

} // namespace Util
