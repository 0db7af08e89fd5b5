#include "desktop/sessionlockwatcher.h"

#include "util/logging.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

// Named apart from the sleep watcher's: both may share one batched unit.
const char* const lockLogindService = "org.freedesktop.login1";
const char* const lockSessionInterface = "org.freedesktop.login1.Session";

} // namespace

SessionLockWatcher::SessionLockWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        qCInfo(lcGui) << "No system bus: session locks are not watched";
        return;
    }
    // "auto" is the caller's own session, or the user's graphical one when the client was
    // started outside any session. Asked without waiting: a busy logind must not hold the start.
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(lockLogindService), QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, &SessionLockWatcher::sessionFound);
}

void SessionLockWatcher::sessionFound(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (reply.isError()) {
        qCInfo(lcGui) << "Session locks are not watched:" << reply.error().message();
        return;
    }
    const QString path = reply.value().path();
    const bool following =
        m_bus.connect(QLatin1String(lockLogindService), path, QLatin1String(lockSessionInterface), QStringLiteral("Lock"), this, SLOT(locked()))
        && m_bus.connect(QLatin1String(lockLogindService), path, QLatin1String(lockSessionInterface), QStringLiteral("Unlock"), this, SLOT(unlocked()))
        && m_bus.connect(QLatin1String(lockLogindService), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    if (!following) {
        qCInfo(lcGui) << "Session locks are not watched:" << m_bus.lastError().message();
        return;
    }
    m_sessionPath = path;
    qCDebug(lcGui) << "Watching the session lock of" << path;
    // Watched from now on; a session locked before is read once. A lock request or hint signalled
    // meanwhile is newer than the hint read, which then changes nothing.
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(lockLogindService), path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QLatin1String(lockSessionInterface) << QStringLiteral("LockedHint");
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *answer;
        if (!m_signalled && !reply.isError() && reply.value().variant().type() == QVariant::Bool)
            setLocked(reply.value().variant().toBool());
    });
    emit watching();
}

void SessionLockWatcher::locked()
{
    m_signalled = true;
    setLocked(true);
}

void SessionLockWatcher::unlocked()
{
    m_signalled = true;
    setLocked(false);
}

void SessionLockWatcher::propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                           const QStringList& invalidated)
{
    Q_UNUSED(invalidated)
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (interfaceName != QLatin1String(lockSessionInterface) || hint == changed.constEnd())
        return;
    // Only a real boolean counts: anything else on the bus is not logind's doing.
    if (hint->userType() == QMetaType::Bool) {
        m_signalled = true;
        setLocked(hint->toBool());
    }
}

void SessionLockWatcher::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    qCDebug(lcGui) << "Session locked:" << locked;
    emit lockChanged(locked);
}
