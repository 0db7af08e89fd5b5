#pragma once

namespace Util {

// The ordinary scheduling for the calling thread while an object of this class lives; the
// thread's own comes back with its end. A thread's policy passes to the programs it starts: a
// batch thread (the monitor's, see yieldToWaker) would hand its policy on to the browser it opens.
class OrdinaryScheduling
{
public:
    OrdinaryScheduling();
    ~OrdinaryScheduling();
    OrdinaryScheduling(const OrdinaryScheduling&) = delete;
    OrdinaryScheduling& operator=(const OrdinaryScheduling&) = delete;

    // The ordinary scheduling for the calling thread from now on: for a program that a batch
    // thread may have started (the client, restarted by its monitor), before it starts any
    // thread of its own.
    static void take();

private:
    int m_policy;
    int m_priority = 0;
};

} // namespace Util
