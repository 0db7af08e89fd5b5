#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// The user's desktop session being locked and unlocked, as logind tells it on the bus it is
// given: the session's Lock and Unlock requests and its LockedHint, which the screen locker
// sets. Each change of the state is announced once. A bus without logind announces nothing.
class SessionLockWatcher : public QObject
{
    Q_OBJECT

public:
    explicit SessionLockWatcher(const QDBusConnection& bus, QObject* parent = nullptr);

    // The logind object of the watched session once it is known, else empty.
    QString sessionPath() const { return m_sessionPath; }
    bool isLocked() const { return m_locked; }

signals:
    // The session's object is known and its signals are followed.
    void watching();
    void lockChanged(bool locked);

private slots:
    void locked();
    void unlocked();
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changed, const QStringList& invalidated);

private:
    void sessionFound(QDBusPendingCallWatcher* call);
    void setLocked(bool locked);

    QDBusConnection m_bus;
    QString m_sessionPath;
    bool m_locked = false;
    // A change came by signal: the state read at the start is older.
    bool m_signalled = false;
};
