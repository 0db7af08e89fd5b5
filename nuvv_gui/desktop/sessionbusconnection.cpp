/*
 * Opens the shared session bus on a second thread and keeps the future. isSettled polls it without
 * blocking, and is also true when no thread could be started.
 */
#include "desktop/sessionbusconnection.h"

#include <QDBusConnection>

#include <chrono>
#include <system_error>

SessionBusConnection::SessionBusConnection()
{
    try {
        m_attempt = std::async(std::launch::async, [] { QDBusConnection::sessionBus(); });
    } catch (const std::system_error&) {
        // Without a thread the bus's first user connects.
    }
}

SessionBusConnection::~SessionBusConnection()
{
    if (m_attempt.valid())
        m_attempt.wait();
}

bool SessionBusConnection::isSettled() const
{
    return !m_attempt.valid() || m_attempt.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
