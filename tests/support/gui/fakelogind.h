#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

// The session's properties as logind shows them: LockedHint only.
class FakeLogindSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint MEMBER lockedHint)

public:
    bool lockedHint = false;
};

// Plays logind on a bus of the test's own: owns its name on a connection of its own, as
// another process would, answers GetSession with one session and sends the manager's and
// that session's signals when told.
class FakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    static QString sessionPath() { return QStringLiteral("/org/freedesktop/login1/session/_3"); }

    // On the test's session bus, which a client under test takes for its system bus.
    FakeLogind()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind")))
    {
        m_registered = m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                            QDBusConnection::ExportAllSlots)
                       && m_bus.registerObject(sessionPath(), &m_session, QDBusConnection::ExportAllProperties)
                       && m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }

    ~FakeLogind() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        m_bus.unregisterObject(sessionPath());
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    }

    bool isRegistered() const { return m_registered; }

    // The signal rules a watcher on `bus` added are in force once a call of that connection has
    // had its answer: the bus takes each connection's messages in order. Without this, a signal
    // sent right after the watcher said it watches may pass before its rules.
    static bool rulesInForce(const QDBusConnection& bus)
    {
        return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value();
    }
    // The session's LockedHint as a Get reads it; no signal is sent.
    void setLockedHintProperty(bool locked) { m_session.lockedHint = locked; }
    // GetSession answers with logind's error from now on.
    void setWithoutSession(bool without) { m_withoutSession = without; }
    int sessionRequests() const { return m_sessionRequests; }

    bool prepareForSleep(bool sleeping)
    {
        return send(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), {sleeping});
    }

    // Lock or Unlock of the session at `path`.
    bool lockRequest(bool lock, const QString& path = sessionPath())
    {
        return send(path, QStringLiteral("org.freedesktop.login1.Session"),
                    lock ? QStringLiteral("Lock") : QStringLiteral("Unlock"), {});
    }

    // A PropertiesChanged of `interfaceName` at the session that carries LockedHint as `hint`.
    bool lockedHint(const QVariant& hint,
                    const QString& interfaceName = QStringLiteral("org.freedesktop.login1.Session"))
    {
        const QVariantMap changed{{QStringLiteral("LockedHint"), hint}};
        return send(sessionPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("PropertiesChanged"), {interfaceName, changed, QStringList()});
    }

public slots:
    QDBusObjectPath GetSession(const QString& id)
    {
        ++m_sessionRequests;
        if (m_withoutSession || id != QLatin1String("auto")) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"), QStringLiteral("No session"));
            return QDBusObjectPath();
        }
        return QDBusObjectPath(sessionPath());
    }

private:
    bool send(const QString& path, const QString& interfaceName, const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interfaceName, name);
        signal.setArguments(arguments);
        return m_bus.send(signal);
    }

    FakeLogindSession m_session;
    QDBusConnection m_bus;
    bool m_registered = false;
    bool m_withoutSession = false;
    int m_sessionRequests = 0;
};
