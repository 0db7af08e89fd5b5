#include "testmain.h"

#include "logcapture.h"
#include "widgets/sleepinhibitor.h"
#include "widgets/sleepwatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

namespace {

// A second connection to the private session bus: the services below live there, as
// another process's would.
QDBusConnection serviceBus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-services"));
}

// Stands in for the desktop's screen saver: hands out cookies and records the calls.
class FakeScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    bool failing = false;

public slots:
    uint Inhibit(const QString& application, const QString& reason)
    {
        calls << QStringLiteral("Inhibit %1").arg(!application.isEmpty() && !reason.isEmpty());
        if (failing)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not now"));
        return 4711;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// A message of the login manager that the system bus would carry.
void prepareForSleep(bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    QVERIFY(serviceBus().send(signal));
}

} // namespace

class TestDesktopEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QDBusConnection bus = serviceBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void sleepAndWakeUpFollowTheLoginManager()
    {
        SleepWatcher watcher(QDBusConnection::sessionBus());
        QVERIFY(watcher.isWatching());
        QSignalSpy sleeping(&watcher, &SleepWatcher::goingToSleep);
        QSignalSpy waking(&watcher, &SleepWatcher::wakeUp);
        prepareForSleep(true);
        QVERIFY(sleeping.wait(5000));
        QCOMPARE(waking.size(), 0);
        prepareForSleep(false);
        QVERIFY(waking.wait(5000));
        QCOMPARE(sleeping.size(), 1);
        QCOMPARE(waking.size(), 1);
    }

    void withoutBusNothingIsWatched()
    {
        NuvvTest::LogCapture log;
        SleepWatcher watcher(QDBusConnection(QStringLiteral("no such bus")));
        QVERIFY(!watcher.isWatching());
        QCOMPARE(log.messages().filter(QRegularExpression("^(info|warning): ")).size(), 1);
    }

    // The first call inhibits, the end of the last releases the same cookie; the
    // destructor releases what is still held.
    void inhibitionKeepsItsCookie()
    {
        QDBusConnection bus = serviceBus();
        // The calls block the caller's thread, as a service of another process does not.
        QThread serviceThread;
        serviceThread.start();
        FakeScreenSaver saver;
        saver.moveToThread(&serviceThread);
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
        {
            SleepInhibitor inhibitor(QDBusConnection::sessionBus());
            inhibitor.setInhibited(true);
            inhibitor.setInhibited(true);
            QVERIFY(inhibitor.isInhibited());
            QCOMPARE(saver.calls, QStringList{QStringLiteral("Inhibit 1")});
            inhibitor.setInhibited(false);
            QVERIFY(!inhibitor.isInhibited());
            QCOMPARE(saver.calls, (QStringList{QStringLiteral("Inhibit 1"), QStringLiteral("UnInhibit 4711")}));
            inhibitor.setInhibited(true);
        }
        QCOMPARE(saver.calls.size(), 4);
        QCOMPARE(saver.calls.last(), QStringLiteral("UnInhibit 4711"));

        // An error reply is logged; the flag still says what was asked, and nothing is released.
        saver.calls.clear();
        saver.failing = true;
        {
            NuvvTest::LogCapture log;
            SleepInhibitor inhibitor(QDBusConnection::sessionBus());
            inhibitor.setInhibited(true);
            QVERIFY(inhibitor.isInhibited());
            QCOMPARE(log.messages().filter(QRegularExpression("^(info|warning): ")).size(), 1);
        }
        QCOMPARE(saver.calls, QStringList{QStringLiteral("Inhibit 1")});
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        serviceThread.quit();
        serviceThread.wait();
    }

    void withoutBusTheFlagIsKept()
    {
        SleepInhibitor inhibitor(QDBusConnection(QStringLiteral("no such bus")));
        inhibitor.setInhibited(true);
        QVERIFY(inhibitor.isInhibited());
        inhibitor.setInhibited(false);
        QVERIFY(!inhibitor.isInhibited());
    }
};

NUVV_TEST_MAIN(TestDesktopEvents)
#include "tst_desktopevents.moc"
