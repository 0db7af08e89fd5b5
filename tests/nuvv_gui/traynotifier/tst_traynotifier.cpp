#include "testmain.h"

#include "shell/systemtrayicon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMutex>
#include <QThread>

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// A connection of its own to the private session bus, for what another process would do.
QDBusConnection otherBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
}

// Stands in for the desktop's tray: a watcher with a host, recording the items that
// register with it.
class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service)
    {
        QMutexLocker lock(&m_mutex);
        m_items << service;
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

// The reply to a call made without blocking this thread, which serves the item.
QDBusMessage callItem(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = otherBus().asyncCall(call, 5000);
    // A call still unfinished then gives an error reply, which the callers check.
    static_cast<void>(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
    return pending.reply();
}

QVariant itemProperty(const QString& service, const QString& name)
{
    const QDBusMessage reply =
        callItem(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// Every string a D-Bus value holds, however deeply nested.
void collectStrings(const QVariant& value, QStringList* strings);

void collectStrings(const QDBusArgument& argument, QStringList* strings)
{
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        collectStrings(argument.asVariant(), strings);
        break;
    case QDBusArgument::ArrayType:
        argument.beginArray();
        while (!argument.atEnd())
            collectStrings(argument, strings);
        argument.endArray();
        break;
    case QDBusArgument::StructureType:
        argument.beginStructure();
        while (!argument.atEnd())
            collectStrings(argument, strings);
        argument.endStructure();
        break;
    case QDBusArgument::MapType:
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            collectStrings(argument, strings);
            collectStrings(argument, strings);
            argument.endMapEntry();
        }
        argument.endMap();
        break;
    default:
        argument.asVariant();
        break;
    }
}

void collectStrings(const QVariant& value, QStringList* strings)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        collectStrings(value.value<QDBusArgument>(), strings);
    else if (value.userType() == qMetaTypeId<QDBusVariant>())
        collectStrings(value.value<QDBusVariant>().variant(), strings);
    else if (value.userType() == QMetaType::QString)
        *strings << value.toString();
}

// The sizes of the pictures of an IconPixmap value, a(iiay).
QList<QSize> pixmapSizes(const QVariant& value)
{
    QList<QSize> sizes;
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return sizes;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        if (bytes.size() == width * height * 4)
            sizes << QSize(width, height);
    }
    argument.endArray();
    return sizes;
}

} // namespace

// The tray icon on an X server whose desktop runs a StatusNotifier watcher: the item
// registers with it and offers its picture and its menu over the bus.
class TestTrayNotifier : public QObject
{
    Q_OBJECT

private slots:
    // Before any tray icon: Qt looks for the watcher once per process.
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_watcher.moveToThread(&m_serviceThread);
        m_serviceThread.start();
        QDBusConnection bus = otherBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(bus.registerService(watcherService));
    }

    void cleanupTestCase()
    {
        QDBusConnection bus = otherBus();
        bus.unregisterService(watcherService);
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        m_serviceThread.quit();
        m_serviceThread.wait();
    }

    void itemRegistersWithPictureAndMenu()
    {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        SystemTrayIcon tray;
        tray.setSessionState(SessionManager::Connected);
        tray.setPresence(nuvv::STATUS_AVAILABLE);
        tray.setUnreadCount(3);
        QVERIFY(tray.trayIcon()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(m_watcher.items().size(), 1, 5000);
        const QString service = m_watcher.items().first();

        QCOMPARE(itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        const QList<QSize> sizes = pixmapSizes(itemProperty(service, QStringLiteral("IconPixmap")));
        QVERIFY(!sizes.isEmpty());

        const QString menuPath = itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        QVERIFY(!menuPath.isEmpty());
        const QDBusMessage layout =
            callItem(service, menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"),
                     {0, -1, QStringList()});
        QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
        QStringList strings;
        for (const QVariant& value : layout.arguments())
            collectStrings(value, &strings);
        for (const QString& entry : {QStringLiteral("Open %1").arg(QCoreApplication::applicationName()),
                                     QStringLiteral("Close"), QStringLiteral("Sign Out"), QStringLiteral("Quit")})
            QVERIFY2(strings.contains(entry), qPrintable(strings.join(QLatin1Char('|'))));
    }

    // Hidden, the item leaves the bus.
    void hiddenItemLeavesTheBus()
    {
        const int before = m_watcher.items().size();
        SystemTrayIcon tray;
        tray.setSessionState(SessionManager::Connected);
        QTRY_COMPARE_WITH_TIMEOUT(m_watcher.items().size(), before + 1, 5000);
        const QString service = m_watcher.items().last();
        QVERIFY(itemProperty(service, QStringLiteral("Status")).isValid());
        tray.hide();
        QTRY_VERIFY_WITH_TIMEOUT(!itemProperty(service, QStringLiteral("Status")).isValid(), 5000);
    }

private:
    QThread m_serviceThread;
    FakeWatcher m_watcher;
};

NUVV_TEST_MAIN(TestTrayNotifier)
#include "tst_traynotifier.moc"
