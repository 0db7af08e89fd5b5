#pragma once

#include <QString>

// The entry that makes the desktop session start the program when the user signs in.
class AutostartEntry
{
public:
    virtual ~AutostartEntry() = default;

    // Starts `programPath` at sign-in. Failures are logged, not reported.
    virtual void install(const QString& programPath) = 0;
    // Removes the entry; a missing entry is fine.
    virtual void remove() = 0;

    // The platform's implementation.
    static AutostartEntry& system();
};

namespace Util {

// Starts the running program at sign-in, or no longer. GUI thread. A client pointed at a
// development service (ZUBB_SERVICE_URL) adds no entry; removing one still works.
void setAutostart(bool enable);

} // namespace Util
