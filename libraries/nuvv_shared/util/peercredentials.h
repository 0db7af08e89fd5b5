#pragma once

#include <QtGlobal>

namespace Util {

// True when the other end of the connected local socket runs as this process's user,
// as the kernel recorded it when the connection was made.
bool peerIsOwnUser(qintptr socketDescriptor);

} // namespace Util
