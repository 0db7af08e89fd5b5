/*
 * Turns an on/off wish into blocking D-Bus calls. An accepted Inhibit yields a cookie, which the
 * later UnInhibit hands back; the destructor takes the same path as an ordinary switch-off.
 */
#include "widgets/sleepinhibitor.h"

#include "util/logging.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

SleepInhibitor::SleepInhibitor(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

SleepInhibitor::~SleepInhibitor()
{
    setInhibited(false);
}

void SleepInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == m_inhibited)
        return;
    // Set before the bus is tried, so asking again for the same state sends nothing, even after a
    // refusal.
    m_inhibited = inhibited;
    if (!m_bus.isConnected()) {
        qCInfo(lcGui) << "No session bus: sleep inhibition" << inhibited << "not passed on";
        return;
    }
    if (inhibited) {
        QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << QStringLiteral("A call is in progress");
        // The calling thread waits here for the answer, 3 seconds at most.
        const QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, 3000);
        // Only a valid reply brings a cookie to give back; after a refusal, switching off makes no
        // call.
        m_held = reply.isValid();
        if (m_held)
            m_cookie = reply.value();
        else
            qCWarning(lcGui) << "[WRN] Sleep inhibition refused:" << reply.error().message();
    } else if (m_held) {
        QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
        call << m_cookie;
        m_held = false;
        const QDBusReply<void> reply = m_bus.call(call, QDBus::Block, 3000);
        if (!reply.isValid())
            qCWarning(lcGui) << "[WRN] Sleep inhibition not released:" << reply.error().message();
    }
}
