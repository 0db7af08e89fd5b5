#include "util/ordinaryscheduling.h"

#include <sched.h>

namespace Util {

OrdinaryScheduling::OrdinaryScheduling()
    : m_policy(sched_getscheduler(0))
{
    sched_param parameters{};
    if (m_policy < 0 || m_policy == SCHED_OTHER || sched_getparam(0, &parameters) != 0) {
        m_policy = SCHED_OTHER;
        return;
    }
    m_priority = parameters.sched_priority;
    take();
}

OrdinaryScheduling::~OrdinaryScheduling()
{
    if (m_policy == SCHED_OTHER)
        return;
    sched_param parameters{};
    parameters.sched_priority = m_priority;
    sched_setscheduler(0, m_policy, &parameters);
}

void OrdinaryScheduling::take()
{
    const sched_param parameters{};
    if (sched_getscheduler(0) != SCHED_OTHER)
        sched_setscheduler(0, SCHED_OTHER, &parameters);
}

} // namespace Util
