/*
 * Subscribes once, in the constructor, to logind's PrepareForSleep signal and turns its flag into
 * goingToSleep or wakeUp. isWatching stays false when the bus is not connected or the subscription
 * fails; there is no second try.
 */
#include "desktop/sleepwatcher.h"

#include "util/logging.h"

#include <QDBusError>

SleepWatcher::SleepWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
{
    if (!bus.isConnected()) {
        qCInfo(lcGui) << "No system bus: sleep and wake-up are not watched";
        return;
    }
    // connect() is not const, hence the copy, which refers to the same underlying connection.
    QDBusConnection connection(bus);
    m_watching = connection.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                    QStringLiteral("org.freedesktop.login1.Manager"),
                                    QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    if (!m_watching)
        qCInfo(lcGui) << "Sleep and wake-up are not watched:" << connection.lastError().message();
}

void SleepWatcher::prepareForSleep(bool sleeping)
{
    qCDebug(lcGui) << "PrepareForSleep" << sleeping;
    if (sleeping)
        emit goingToSleep();
    else
        emit wakeUp();
}
