/*
 * Gives a thread back its remembered policy and priority while an object lives, then restores the
 * ones read in the constructor; remember fills the thread-local record this relies on.
 */
#include "util/ordinaryscheduling.h"

#include <sched.h>

namespace Util {

namespace {

struct Remembered
{
    bool yielded = false;
    int policy = SCHED_OTHER;
    int priority = 0;
};

thread_local Remembered before;

} // namespace

void OrdinaryScheduling::remember(int policy, int priority)
{
    // The first call wins, so a later yield cannot replace the starting policy with the yielded
    // one.
    if (!before.yielded)
        before = {true, policy, priority};
}

OrdinaryScheduling::OrdinaryScheduling()
{
    if (!before.yielded)
        return;
    sched_param own{};
    m_policy = sched_getscheduler(0);
    if (m_policy < 0 || m_policy == before.policy || sched_getparam(0, &own) != 0)
        return;
    m_priority = own.sched_priority;
    sched_param parameters{};
    parameters.sched_priority = before.priority;
    m_changed = sched_setscheduler(0, before.policy, &parameters) == 0;
}

OrdinaryScheduling::~OrdinaryScheduling()
{
    if (!m_changed)
        return;
    sched_param parameters{};
    parameters.sched_priority = m_priority;
    sched_setscheduler(0, m_policy, &parameters);
}

} // namespace Util
