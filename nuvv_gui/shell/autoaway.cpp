#include "shell/autoaway.h"

#include "settings/settings.h"
#include "statuscontroller.h"
#include "util/idletimesource.h"
#include "util/timing.h"

#include "nuvv/types.h"

AutoAway::AutoAway(Settings* settings, StatusController* statuses, const IdleTimeSource* source, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_statuses(statuses)
{
    setIdleTimeSource(source);
    m_timer.setInterval(Timing::scaled(1000));
    connect(&m_timer, &QTimer::timeout, this, &AutoAway::check);
}

void AutoAway::setIdleTimeSource(const IdleTimeSource* source)
{
    m_source = source ? source : &IdleTimeSource::system();
}

void AutoAway::restart()
{
    m_timer.stop();
    if (!m_settings || !m_statuses)
        return;
    const int presence = m_statuses->loggedUserStatus().status().presence();
    if (m_settings->awayAuto() && (presence == nuvv::STATUS_AVAILABLE || presence == nuvv::STATUS_AWAY)) {
        // The source answers each ask with what it learnt at the one before: asked now, its
        // first tick tells the idle time of now, not of when the timer last ran.
        m_source->idleSeconds();
        m_timer.start();
    }
}

void AutoAway::check()
{
    if (!m_settings || !m_statuses)
        return;
    const unsigned int limit = m_settings->awayAutoMinutes() * 60u;
    const bool idle = m_source->idleSeconds() >= limit;
    if (idle == m_idle)
        return;
    m_idle = idle;
    m_statuses->setIdleState(idle);
    emit idleChanged(idle);
}
