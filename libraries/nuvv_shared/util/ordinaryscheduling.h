#pragma once

namespace Util {

// While an object of this class lives, a thread that yielded to its waker (yieldToWaker) has
// the scheduling it had before, the one it was started with; other threads keep theirs. A
// thread's policy passes to the programs it starts: the monitor's batch policy would reach the
// client it restarts and the browser it opens, which are no batch programs, while a policy the
// user gave the client (chrt) is the one they should keep.
class OrdinaryScheduling
{
public:
    OrdinaryScheduling();
    ~OrdinaryScheduling();
    OrdinaryScheduling(const OrdinaryScheduling&) = delete;
    OrdinaryScheduling& operator=(const OrdinaryScheduling&) = delete;

private:
    friend bool yieldToWaker();
    // The calling thread's scheduling before its first yield.
    static void remember(int policy, int priority);

    bool m_changed = false;
    int m_policy = 0;
    int m_priority = 0;
};

} // namespace Util
